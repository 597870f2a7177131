/* The executable's RCDATA resources, read in place behind a one-entry
   cache: the launch sequence asks for the size and then the data of the
   same resource, which makes one lookup. */
#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include "launcher.h"
#include "text.h"

/* No resource bears this name, so the first lookup always searches. */
static const char INITIAL_CACHE_NAME[] = "12345678901234567890123456789012";

static struct {
    char name[RESOURCE_NAME_CAPACITY];
    uint32_t size;
    const void *data;
} cache = {"12345678901234567890123456789012", 0, NULL};

/* Looks name up among the module's RCDATA resources and fills the cache. */
static void loadResource(const char *name)
{
    cache.size = 0;
    cache.data = NULL;
    if (!copyText(cache.name, sizeof cache.name, name)) {
        /* Longer than any resource name; it stays absent and uncached. */
        copyText(cache.name, sizeof cache.name, INITIAL_CACHE_NAME);
        return;
    }
    HRSRC found = FindResourceA(NULL, name, MAKEINTRESOURCEA(10) /* RT_RCDATA */);
    if (found == NULL)
        return;
    HGLOBAL loaded = LoadResource(NULL, found);
    if (loaded == NULL)
        return;
    cache.size = SizeofResource(NULL, found);
    cache.data = LockResource(loaded);
    if (cache.data == NULL)
        cache.size = 0;
}

/* Size of the RCDATA resource of that name; 0 when it is absent. */
uint32_t resourceSize(const char *name)
{
    if (strcmp(name, cache.name) != 0)
        loadResource(name);
    return cache.size;
}

/* Bytes of the RCDATA resource of that name; NULL when it is absent. */
const void *resourceData(const char *name)
{
    if (strcmp(name, cache.name) != 0)
        loadResource(name);
    return cache.data;
}

/* A writable NUL-terminated copy of a text resource, kept for the life of
   the process: the resource section may be read-only, and a text stored
   without its NUL is still read only up to its own size. */
char *resourceText(const char *name)
{
    uint32_t size = resourceSize(name);
    const void *data = resourceData(name);
    if (size == 0 || data == NULL)
        return NULL;
    char *copy = static_cast<char *>(malloc(static_cast<size_t>(size) + 1));
    if (copy == NULL)
        return NULL;
    memcpy(copy, data, size);
    copy[size] = '\0';
    return copy;
}
