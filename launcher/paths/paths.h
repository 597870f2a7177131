/*
 * The path layer: paths read from the system exactly, through the wide
 * functions, and kept in their ANSI form (pathform.h), which the narrow
 * functions and the VM can take. The choice of a form is pathform.h's,
 * code pages are codepage.h's, bounded texts text.h's.
 */
#ifndef LAUNCHER_PATHS_H
#define LAUNCHER_PATHS_H

#include <windows.h>
#include <stddef.h>

#include "capacities.h"
#include "paths/pathform.h"

/* ---- Files and folders (widepath.cpp) --------------------------------- */

/* True when the path exists and is a directory. */
bool isDirectory(const char *path);
/* True when the path exists and is not a directory. */
bool isFile(const char *path);

/* ---- Paths through the wide functions (widepath.cpp) ------------------ */

/* Paths are read from the system through the wide functions, exactly
   whatever their characters, and kept in their ANSI form (pathform.h):
   byte for byte what the narrow functions gave for a path that fits the
   code page, with short names for the names that do not. That form is
   what the narrow functions, the VM's options and a real jvm.dll (which
   reads its own path with the narrow functions to find its runtime) can
   take. A PathForm of PATH_FITS or PATH_SHORTENED filled the buffer. The
   names of variables and registry values are ASCII texts. */

/* Fills buffer (capacity in UTF-16 units) with the executable's full path
   as the system names it, whatever its characters; false if it does not
   fit. */
bool getModulePathWide(wchar_t *buffer, size_t capacity);
/* The ANSI form of path in buffer (capacity in bytes). */
PathForm ansiPathForm(const wchar_t *path, char *buffer, size_t capacity);
/* The folder or file that the last PATH_NO_SHORT_NAME was about, exactly
   ("" before any): the one to name to the user. */
const wchar_t *pathWithoutForm(void);
/* The executable's full path in its ANSI form. */
PathForm modulePathForm(char *buffer, size_t capacity);
/* The full path of a loaded module (NULL: the executable) in its ANSI
   form. */
PathForm moduleFileForm(HMODULE module, char *buffer, size_t capacity);
/* The file beside the executable named after it with extension (".policy")
   in place of its last one, exactly, in new memory owned by the caller;
   NULL when the executable's path cannot be read (or without memory). */
wchar_t *executableSiblingPath(const wchar_t *extension);
/* The file beside the executable named after it with extension (".policy")
   in place of its last one, in its ANSI form: when it fits the code page,
   the text the narrow functions composed, whether or not the file exists;
   otherwise the file's short form, which only an existing file has
   (PATH_ABSENT). */
PathForm executableSiblingForm(const wchar_t *extension, char *buffer, size_t capacity);
/* The value of environment variable name, a path, in its ANSI form;
   PATH_ABSENT also when it is not set. A value in quotes is looked up
   without them. */
PathForm environmentPathForm(const char *name, char *buffer, size_t capacity);
/* A text value (REG_SZ, REG_EXPAND_SZ) of an open registry key, a path, in
   its ANSI form (capacity PATH_CAPACITY, as queryText); PATH_ABSENT when
   it is missing or of another type. */
PathForm registryPathForm(HKEY key, const char *name, char *buffer);
/* The name of a folder entry (from FindFirstFileW or FindNextFileW) in its
   ANSI form: the name, or its short name. When it has neither, the entry
   in folder (given in its ANSI form) is the one pathWithoutForm names,
   exactly. */
PathForm entryNameForm(const char *folder, const WIN32_FIND_DATAW *entry, char *buffer,
                       size_t capacity);
/* A list of paths (PATH) in its ANSI form: each entry in its form, and an
   entry that has none (a folder outside the code page that does not
   exist, or has no short name) left out. False when it does not fit. */
bool pathListForm(const wchar_t *list, char *buffer, size_t capacity);
/* Reads environment variable name into buffer (capacity in units) as it
   is; an unset one reads as empty (*isSet false). False when it does not
   fit buffer, or takes ansiCapacity bytes or more in the code page: the
   room the narrow functions gave it. */
bool readVariableWide(const char *name, wchar_t *buffer, size_t capacity,
                      size_t ansiCapacity, bool *isSet);
/* Sets environment variable name to path, a path in its ANSI form, with
   the names the launcher shortened named again in full; false when it
   cannot be set. */
bool setEnvironmentPath(const char *name, const char *path);
/* The exact form of path, a path in its ANSI form, in new memory owned by
   the caller: the names the launcher shortened named again in full, and
   a path that does not exist as it is given; NULL without memory. The
   name to show the user. */
wchar_t *exactPath(const char *path);
/* FindFirstFileW of folder (in its ANSI form) + "\*": its entries with
   their exact names (and short names); INVALID_HANDLE_VALUE when it cannot
   be read. */
HANDLE findFirstEntry(const char *folder, WIN32_FIND_DATAW *entry);

/* Short names as the system keeps them (shortname.cpp): the short form of
   an existing path in new memory owned by the caller (NULL when it does
   not exist), and the short name of a folder entry ("" when it has none
   besides its name). */
wchar_t *systemShortPath(const wchar_t *path);
const wchar_t *systemShortName(const WIN32_FIND_DATAW *entry);

#endif
