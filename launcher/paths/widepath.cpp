/* Paths read through the wide functions, so that a folder named in any
   script is read exactly, and given in their ANSI form (see paths.h and
   pathform.h): a path that fits the code page as the narrow functions gave
   it, one that does not with short names where it needs them. */
#include <windows.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "paths/codepage.h"
#include "paths/paths.h"
#include "paths/text.h"

/* The longest path Windows names (with the \\?\ prefix), in units. */
enum { LONGEST_PATH = 32768 };

/* The folder or file that the last PATH_NO_SHORT_NAME was about. */
static wchar_t *withoutForm = NULL;

/* Notes the first length units of path as the one without a form. */
static void noteWithoutForm(const wchar_t *path, size_t length)
{
    wchar_t *copy = static_cast<wchar_t *>(malloc((length + 1) * sizeof(wchar_t)));
    if (copy == NULL)
        return;
    wmemcpy(copy, path, length);
    copy[length] = L'\0';
    free(withoutForm);
    withoutForm = copy;
}

/* The folder or file that the last PATH_NO_SHORT_NAME was about. */
const wchar_t *pathWithoutForm(void)
{
    return withoutForm != NULL ? withoutForm : L"";
}

/* The executable's full path; a path that fills the buffer may have been
   cut, so it is refused. */
bool getModulePathWide(wchar_t *buffer, size_t capacity)
{
    DWORD length = GetModuleFileNameW(NULL, buffer, static_cast<DWORD>(capacity));
    return length > 0 && length < capacity;
}

/* Copies ANSI text into buffer: form, or PATH_TOO_LONG when it does not
   fit. */
static PathForm copyForm(const char *text, char *buffer, size_t capacity, PathForm form)
{
    return copyText(buffer, capacity, text) ? form : PATH_TOO_LONG;
}

/* A path that fits is converted as it is; any other takes the short
   names of the names that need them, which only an existing path has. */
PathForm ansiPathForm(const wchar_t *path, char *buffer, size_t capacity)
{
    char *exact = exactAnsiText(path);
    if (exact != NULL) {
        PathForm form = copyForm(exact, buffer, capacity, PATH_FITS);
        free(exact);
        return form;
    }
    wchar_t *shortPath = systemShortPath(path);
    if (shortPath == NULL)
        return PATH_ABSENT;
    /* Each name comes from one of the two paths, with its backslash. */
    size_t units = wcslen(path) + wcslen(shortPath) + 1;
    wchar_t *chosen = static_cast<wchar_t *>(malloc(units * sizeof(wchar_t)));
    size_t nameEnd = 0;
    PathForm form = chosen == NULL ? PATH_TOO_LONG
                                   : choosePathForm(path, shortPath, fitsCodePage, chosen, units,
                                                    &nameEnd);
    if (form == PATH_NO_SHORT_NAME)
        noteWithoutForm(path, nameEnd);
    if (hasForm(form)) {
        char *ansi = exactAnsiText(chosen);
        form = ansi == NULL ? PATH_NO_SHORT_NAME : copyForm(ansi, buffer, capacity, form);
        free(ansi);
    }
    free(chosen);
    free(shortPath);
    return form;
}

/* The full path of a loaded module (NULL: the executable) in its ANSI
   form. A module loaded by its short form is named so. */
PathForm moduleFileForm(HMODULE module, char *buffer, size_t capacity)
{
    wchar_t *path = static_cast<wchar_t *>(malloc(LONGEST_PATH * sizeof(wchar_t)));
    PathForm form = PATH_TOO_LONG;
    DWORD length = path != NULL ? GetModuleFileNameW(module, path, LONGEST_PATH) : 0;
    if (length > 0 && length < LONGEST_PATH)
        form = ansiPathForm(path, buffer, capacity);
    free(path);
    return form;
}

/* The executable's full path in its ANSI form. */
PathForm modulePathForm(char *buffer, size_t capacity)
{
    return moduleFileForm(NULL, buffer, capacity);
}

/* The executable's path with extension in place of its file name's last
   one (a name without a dot gets it appended). */
wchar_t *executableSiblingPath(const wchar_t *extension)
{
    size_t extensionLength = wcslen(extension);
    wchar_t *path =
        static_cast<wchar_t *>(malloc((LONGEST_PATH + extensionLength) * sizeof(wchar_t)));
    if (path == NULL || !getModulePathWide(path, LONGEST_PATH)) {
        free(path);
        return NULL;
    }
    wchar_t *slash = wcsrchr(path, L'\\');
    wchar_t *dot = wcsrchr(slash == NULL ? path : slash + 1, L'.');
    wmemcpy(dot != NULL ? dot : path + wcslen(path), extension, extensionLength + 1);
    return path;
}

/* The file beside the executable named after it, in its ANSI form. A
   text that fits is the one earlier versions composed, given whether or
   not the file exists, as ansiPathForm gives it. */
PathForm executableSiblingForm(const wchar_t *extension, char *buffer, size_t capacity)
{
    wchar_t *path = executableSiblingPath(extension);
    if (path == NULL)
        return PATH_TOO_LONG;
    PathForm form = ansiPathForm(path, buffer, capacity);
    free(path);
    return form;
}

/* Reads a variable of any length into new memory; NULL when it is not
   set (or without memory). */
static wchar_t *newVariable(const char *name)
{
    wchar_t *wideName = wideFromAnsi(name);
    if (wideName == NULL)
        return NULL;
    wchar_t *value = NULL;
    DWORD needed = GetEnvironmentVariableW(wideName, NULL, 0);
    if (needed > 0) {
        value = static_cast<wchar_t *>(malloc(needed * sizeof(wchar_t)));
        DWORD length = value == NULL ? 0 : GetEnvironmentVariableW(wideName, value, needed);
        /* An empty value reads as 0 units, as does a failure. */
        if (value != NULL && (length >= needed || (length == 0 && needed > 1))) {
            free(value);
            value = NULL;
        }
    }
    free(wideName);
    return value;
}

/* An environment variable naming a path, in its ANSI form. People set
   some in quotes; no file name holds one. */
PathForm environmentPathForm(const char *name, char *buffer, size_t capacity)
{
    wchar_t *value = newVariable(name);
    if (value == NULL)
        return PATH_ABSENT;
    size_t length = wcslen(value);
    bool quoted = length >= 2 && value[0] == L'"' && value[length - 1] == L'"';
    if (quoted)
        value[length - 1] = L'\0';
    PathForm form = ansiPathForm(quoted ? value + 1 : value, buffer, capacity);
    free(value);
    return form;
}

/* A registry text value naming a path, in its ANSI form. The value is
   read with room for its form to need more than PATH_CAPACITY units: a
   long name may have a short one. */
PathForm registryPathForm(HKEY key, const char *name, char *buffer)
{
    enum { VALUE_UNITS = 4 * PATH_CAPACITY };
    wchar_t *wideName = wideFromAnsi(name);
    wchar_t *value = static_cast<wchar_t *>(malloc(VALUE_UNITS * sizeof(wchar_t)));
    DWORD type = 0;
    DWORD size = (VALUE_UNITS - 1) * sizeof(wchar_t);
    PathForm form = PATH_ABSENT;
    if (wideName != NULL && value != NULL &&
        RegQueryValueExW(key, wideName, NULL, &type, reinterpret_cast<BYTE *>(value), &size) ==
            ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        /* A stored text need not carry its NUL; there is room for one. */
        value[size / sizeof(wchar_t)] = L'\0';
        form = ansiPathForm(value, buffer, PATH_CAPACITY);
    }
    free(value);
    free(wideName);
    return form;
}

/* A folder entry's name, or its short name. */
PathForm entryNameForm(const char *folder, const WIN32_FIND_DATAW *entry, char *buffer,
                       size_t capacity)
{
    char *exact = exactAnsiText(entry->cFileName);
    if (exact != NULL) {
        PathForm form = copyForm(exact, buffer, capacity, PATH_FITS);
        free(exact);
        return form;
    }
    const wchar_t *shortName = systemShortName(entry);
    char *ansi = shortName[0] != L'\0' ? exactAnsiText(shortName) : NULL;
    if (ansi != NULL) {
        PathForm form = copyForm(ansi, buffer, capacity, PATH_SHORTENED);
        free(ansi);
        return form;
    }
    /* Named to the user as folder\name, the folder as its user named it. */
    wchar_t *wideFolder = exactPath(folder);
    if (wideFolder != NULL) {
        size_t folderLength = wcslen(wideFolder);
        size_t nameLength = wcslen(entry->cFileName);
        wchar_t *named =
            static_cast<wchar_t *>(malloc((folderLength + nameLength + 2) * sizeof(wchar_t)));
        if (named != NULL) {
            wmemcpy(named, wideFolder, folderLength);
            named[folderLength] = L'\\';
            wmemcpy(named + folderLength + 1, entry->cFileName, nameLength + 1);
            noteWithoutForm(named, folderLength + 1 + nameLength);
        }
        free(named);
        free(wideFolder);
    }
    return PATH_NO_SHORT_NAME;
}

/* One entry of a path list for composePathList: its ANSI form, or left
   out when it has none. */
static bool listEntryForm(const wchar_t *entry, size_t length, char *buffer, size_t capacity,
                          size_t *written, void *context)
{
    wchar_t *copy = static_cast<wchar_t *>(malloc((length + 1) * sizeof(wchar_t)));
    if (copy == NULL) {
        /* Not left out: the list fails as one that does not fit. */
        *written = capacity;
        return true;
    }
    wmemcpy(copy, entry, length);
    copy[length] = L'\0';
    /* The form is written with its NUL, which the capacity leaves room
       for; one that does not fit is reported as too long. */
    PathForm form = ansiPathForm(copy, buffer, capacity);
    free(copy);
    switch (form) {
    case PATH_FITS:
    case PATH_SHORTENED:
        *written = strlen(buffer);
        return true;
    case PATH_TOO_LONG:
        *written = capacity;
        return true;
    case PATH_NO_SHORT_NAME:
    case PATH_ABSENT:
        break;
    }
    return false;
}

/* A list of paths in its ANSI form. */
bool pathListForm(const wchar_t *list, char *buffer, size_t capacity)
{
    return composePathList(list, listEntryForm, NULL, buffer, capacity);
}

/* An environment variable, exactly, measured also as the narrow functions
   measured it. */
bool readVariableWide(const char *name, wchar_t *buffer, size_t capacity, size_t ansiCapacity,
                      bool *isSet)
{
    wchar_t *value = newVariable(name);
    *isSet = value != NULL;
    const wchar_t *text = value != NULL ? value : L"";
    size_t length = wcslen(text);
    bool fits = length < capacity && ansiLength(text) < ansiCapacity;
    if (fits)
        wmemcpy(buffer, text, length + 1);
    free(value);
    return fits;
}

/* The exact form of a path in its ANSI form: its long form read from the
   system, with only the names that do not fit the code page taken from
   it. */
wchar_t *exactPath(const char *path)
{
    wchar_t *given = wideFromAnsi(path);
    if (given == NULL)
        return NULL;
    DWORD needed = GetLongPathNameW(given, NULL, 0);
    if (needed == 0)
        return given;
    size_t capacity = wcslen(given) + needed + 1;
    wchar_t *longPath = static_cast<wchar_t *>(malloc(needed * sizeof(wchar_t)));
    wchar_t *exact = static_cast<wchar_t *>(malloc(capacity * sizeof(wchar_t)));
    /* A path whose long form cannot be read is given as it is. */
    if (longPath != NULL && exact != NULL && GetLongPathNameW(given, longPath, needed) < needed &&
        restoreLongNames(given, longPath, fitsCodePage, exact, capacity)) {
        free(given);
        given = exact;
        exact = NULL;
    }
    free(exact);
    free(longPath);
    return given;
}

/* Sets a variable to the exact form of a path in its ANSI form. */
bool setEnvironmentPath(const char *name, const char *path)
{
    wchar_t *wideName = wideFromAnsi(name);
    wchar_t *value = exactPath(path);
    bool set = wideName != NULL && value != NULL && SetEnvironmentVariableW(wideName, value) != 0;
    free(value);
    free(wideName);
    return set;
}

/* The entries of a folder in its ANSI form, read wide. */
HANDLE findFirstEntry(const char *folder, WIN32_FIND_DATAW *entry)
{
    wchar_t *wide = wideFromAnsi(folder);
    size_t length = wide != NULL ? wcslen(wide) : 0;
    wchar_t *pattern =
        wide != NULL ? static_cast<wchar_t *>(malloc((length + 3) * sizeof(wchar_t))) : NULL;
    HANDLE search = INVALID_HANDLE_VALUE;
    if (pattern != NULL) {
        wmemcpy(pattern, wide, length);
        wmemcpy(pattern + length, L"\\*", 3);
        search = FindFirstFileW(pattern, entry);
    }
    free(pattern);
    free(wide);
    return search;
}

/* True when the path exists and is a directory. */
bool isDirectory(const char *path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

/* True when the path exists and is not a directory. */
bool isFile(const char *path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
