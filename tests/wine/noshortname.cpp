/* A volume that keeps no short names, in place of shortname.cpp: the short
   form of a path is its long form (as GetShortPathNameW gives it on such a
   volume) and no entry has a short name. Wine makes a short name for every
   file, so only this shows what becomes of a path that has none. Test
   code only. */
#include <windows.h>
#include <stdlib.h>
#include <wchar.h>

#include "paths/paths.h"

/* The long form of an existing path, in new memory. */
wchar_t *systemShortPath(const wchar_t *path)
{
    DWORD needed = GetLongPathNameW(path, NULL, 0);
    if (needed == 0)
        return NULL;
    wchar_t *longPath = static_cast<wchar_t *>(malloc(needed * sizeof(wchar_t)));
    if (longPath == NULL)
        return NULL;
    DWORD length = GetLongPathNameW(path, longPath, needed);
    if (length == 0 || length >= needed) {
        free(longPath);
        return NULL;
    }
    return longPath;
}

/* No entry has a short name besides its name. */
const wchar_t *systemShortName(const WIN32_FIND_DATAW *entry)
{
    return L"";
}
