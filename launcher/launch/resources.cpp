/* The executable's RCDATA resources, read in place behind a one-entry
   cache: the launch sequence asks for the size and then the data of the
   same resource, which makes one lookup. */
#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include "launch/launch.h"
#include "paths/text.h"

/* No resource bears this name, so the first lookup always searches. */
static const char INITIAL_CACHE_NAME[] = "12345678901234567890123456789012";

static struct {
    char name[RESOURCE_NAME_CAPACITY];
    uint32_t size;
    const void *data;
} cache = {"12345678901234567890123456789012", 0, NULL};

/* True when size bytes at data lie inside this executable's image. A size
   field that claims more than the file holds would make every reader run
   past the image; 0xFFFFFFFF would also wrap the text copy's size (size
   plus its NUL) to 0 on 32-bit systems. */
static bool insideImage(const void *data, uint32_t size)
{
    const BYTE *base = reinterpret_cast<const BYTE *>(GetModuleHandleA(NULL));
    const IMAGE_DOS_HEADER *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const IMAGE_NT_HEADERS *headers =
        reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const BYTE *end = base + headers->OptionalHeader.SizeOfImage;
    const BYTE *start = static_cast<const BYTE *>(data);
    return start >= base && start <= end && size <= static_cast<size_t>(end - start);
}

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
    /* A resource whose bytes are not all in the image counts as absent. */
    if (cache.data == NULL || !insideImage(cache.data, cache.size)) {
        cache.size = 0;
        cache.data = NULL;
    }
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
