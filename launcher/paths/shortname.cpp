/* Short (8.3) names as the system keeps them. This file is the one place
   the launcher asks for them, so that a test build can link in its stead
   a volume that keeps none (Wine makes a short name for every file). */
#include <windows.h>
#include <stdlib.h>

#include "paths/paths.h"

/* The short form of an existing path, in new memory. */
wchar_t *systemShortPath(const wchar_t *path)
{
    DWORD needed = GetShortPathNameW(path, NULL, 0);
    if (needed == 0)
        return NULL;
    wchar_t *shortPath = static_cast<wchar_t *>(malloc(needed * sizeof(wchar_t)));
    if (shortPath == NULL)
        return NULL;
    DWORD length = GetShortPathNameW(path, shortPath, needed);
    if (length == 0 || length >= needed) {
        free(shortPath);
        return NULL;
    }
    return shortPath;
}

/* The short name of a folder entry; empty when it has none. */
const wchar_t *systemShortName(const WIN32_FIND_DATAW *entry)
{
    return entry->cAlternateFileName;
}
