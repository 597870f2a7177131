/*
 * A test program for the path layer of the launcher (widepath.cpp): it
 * calls one function of the layer as the launcher does and prints what it
 * gave, so that the Wine tests see what Wine's short names make of paths.
 * Test code only. Built twice: with the system's short names, and with a
 * volume that keeps none (noshortname.cpp).
 *
 *   pathprobe short <path>              the system's short form of the path
 *                                       (the hex of its UTF-8)
 *   pathprobe form <path>               ansiPathForm
 *   pathprobe module                    modulePathForm
 *   pathprobe sibling <extension>       executableSiblingForm
 *   pathprobe env <name>                environmentPathForm
 *   pathprobe registry <HKCU key> <value name>
 *                                       registryPathForm
 *   pathprobe entries <folder>          entryNameForm of each entry of the
 *                                       folder (which fits the code page),
 *                                       one line each
 *   pathprobe list <paths>              pathListForm
 *   pathprobe variable <name> <ansi capacity>
 *                                       readVariableWide (capacity 32768)
 *   pathprobe setenv <name> <path>      setEnvironmentPath with the path's
 *                                       ANSI form, then the variable read
 *                                       back
 *
 * Output: one line per answer. A form is "fits <hex>" or "shortened <hex>"
 * (the ANSI bytes), then " same" when the form names the file that the
 * layer was asked about (the narrow functions find it, and its long form
 * is that file's): the module, the sibling of the module, the variable's
 * value, the folder entry (as folder
ame); or
 * "no-short-name <hex>" (the UTF-8 of the folder or file named), "absent",
 * "too-long". Other answers: "fits"/"refused", "set <hex>" (UTF-8).
 */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "paths/codepage.h"
#include "paths/paths.h"

/* Prints bytes as hex. */
static void printHex(const char *bytes, size_t length)
{
    for (size_t i = 0; i < length; i++)
        printf("%02x", static_cast<unsigned char>(bytes[i]));
}

/* Prints the UTF-8 of a wide text as hex. */
static void printWideHex(const wchar_t *text)
{
    int length = static_cast<int>(wcslen(text));
    int bytes = length == 0 ? 0 : WideCharToMultiByte(CP_UTF8, 0, text, length, NULL, 0, NULL, NULL);
    char *utf8 = static_cast<char *>(malloc(static_cast<size_t>(bytes) + 1));
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, length, utf8, bytes, NULL, NULL);
    printHex(utf8, static_cast<size_t>(bytes));
    free(utf8);
}

/* True when form names the file at path: the narrow functions find it and
   its long form is path's (compared without regard to case, as Windows
   compares names). */
static bool namesSameFile(const char *form, const wchar_t *path)
{
    if (path == NULL || GetFileAttributesA(form) == INVALID_FILE_ATTRIBUTES)
        return false;
    wchar_t *wide = wideFromAnsi(form);
    wchar_t formLong[MAX_PATH * 4];
    wchar_t pathLong[MAX_PATH * 4];
    bool same = wide != NULL && GetLongPathNameW(wide, formLong, MAX_PATH * 4) > 0 &&
                GetLongPathNameW(path, pathLong, MAX_PATH * 4) > 0 &&
                CompareStringOrdinal(formLong, -1, pathLong, -1, TRUE) == CSTR_EQUAL;
    free(wide);
    return same;
}

/* Prints one answer of the layer; same tells whether a form names the
   file asked about. */
static void printForm(PathForm form, const char *buffer, bool same)
{
    switch (form) {
    case PATH_FITS:
    case PATH_SHORTENED:
        printf(form == PATH_FITS ? "fits " : "shortened ");
        printHex(buffer, strlen(buffer));
        if (same)
            printf(" same");
        break;
    case PATH_NO_SHORT_NAME:
        printf("no-short-name ");
        printWideHex(pathWithoutForm());
        break;
    case PATH_ABSENT:
        printf("absent");
        break;
    case PATH_TOO_LONG:
        printf("too-long");
        break;
    }
    printf("\n");
}

/* The ASCII text of a wide argument (names of variables and values). */
static char *asciiArgument(const wchar_t *argument)
{
    char *text = exactAnsiText(argument);
    if (text == NULL) {
        fputs("pathprobe: names are ASCII\n", stderr);
        exit(2);
    }
    return text;
}

/* The entries of folder, one line each. */
static int listEntries(const wchar_t *folder)
{
    char *ansiFolder = exactAnsiText(folder);
    if (ansiFolder == NULL)
        return 2;
    wchar_t pattern[MAX_PATH * 4];
    swprintf(pattern, MAX_PATH * 4, L"%ls\\*", folder);
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return 2;
    do {
        if (wcscmp(entry.cFileName, L".") == 0 || wcscmp(entry.cFileName, L"..") == 0)
            continue;
        char buffer[PATH_CAPACITY];
        wchar_t path[MAX_PATH * 4];
        swprintf(path, MAX_PATH * 4, L"%ls\\%ls", folder, entry.cFileName);
        PathForm form = entryNameForm(ansiFolder, &entry, buffer, sizeof buffer);
        /* The name is checked as folder\name; what is printed is the name. */
        char joined[PATH_CAPACITY * 2];
        snprintf(joined, sizeof joined, "%s\\%s", ansiFolder, buffer);
        printForm(form, buffer, namesSameFile(joined, path));
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    free(ansiFolder);
    return 0;
}

int wmain(int argc, wchar_t **argv)
{
    if (argc < 2) {
        fputs("usage: pathprobe form|module|sibling|env|registry|entries|list|variable|setenv"
              " ...\n", stderr);
        return 2;
    }
    const wchar_t *command = argv[1];
    char buffer[LIST_CAPACITY];
    static wchar_t path[32768];
    if (wcscmp(command, L"short") == 0 && argc == 3) {
        wchar_t *shortPath = systemShortPath(argv[2]);
        if (shortPath == NULL)
            return 2;
        printWideHex(shortPath);
        printf("\n");
    } else if (wcscmp(command, L"form") == 0 && argc == 3) {
        PathForm form = ansiPathForm(argv[2], buffer, PATH_CAPACITY);
        printForm(form, buffer, namesSameFile(buffer, argv[2]));
    } else if (wcscmp(command, L"module") == 0 && argc == 2) {
        getModulePathWide(path, 32768);
        PathForm form = modulePathForm(buffer, PATH_CAPACITY);
        printForm(form, buffer, namesSameFile(buffer, path));
    } else if (wcscmp(command, L"sibling") == 0 && argc == 3) {
        /* The file asked about: the module's name with the extension in
           place of its last one. */
        getModulePathWide(path, 32768);
        wcscpy(wcsrchr(path, L'.'), argv[2]);
        PathForm form = executableSiblingForm(argv[2], buffer, PATH_CAPACITY);
        printForm(form, buffer, namesSameFile(buffer, path));
    } else if (wcscmp(command, L"env") == 0 && argc == 3) {
        const char *name = asciiArgument(argv[2]);
        PathForm form = environmentPathForm(name, buffer, PATH_CAPACITY);
        wchar_t *wideName = wideFromAnsi(name);
        DWORD length = GetEnvironmentVariableW(wideName, path, 32768);
        /* The value asked about, without quotes around it. */
        const wchar_t *value = path;
        if (length >= 2 && path[0] == L'"' && path[length - 1] == L'"') {
            path[length - 1] = L'\0';
            value = path + 1;
        }
        printForm(form, buffer, length > 0 && namesSameFile(buffer, value));
    } else if (wcscmp(command, L"registry") == 0 && argc == 4) {
        HKEY key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, argv[2], 0, KEY_READ, &key) != ERROR_SUCCESS)
            return 2;
        PathForm form = registryPathForm(key, asciiArgument(argv[3]), buffer);
        DWORD size = sizeof path - sizeof(wchar_t);
        wchar_t *wideName = wideFromAnsi(asciiArgument(argv[3]));
        bool read = RegQueryValueExW(key, wideName, NULL, NULL, reinterpret_cast<BYTE *>(path),
                                     &size) == ERROR_SUCCESS;
        path[size / sizeof(wchar_t)] = L'\0';
        printForm(form, buffer, read && namesSameFile(buffer, path));
        RegCloseKey(key);
    } else if (wcscmp(command, L"entries") == 0 && argc == 3) {
        return listEntries(argv[2]);
    } else if (wcscmp(command, L"list") == 0 && argc == 3) {
        if (pathListForm(argv[2], buffer, sizeof buffer)) {
            printf("fits ");
            printHex(buffer, strlen(buffer));
            printf("\n");
        } else {
            printf("too-long\n");
        }
    } else if (wcscmp(command, L"variable") == 0 && argc == 4) {
        bool isSet = false;
        bool fits = readVariableWide(asciiArgument(argv[2]), path, 32768,
                                     wcstoul(argv[3], NULL, 10), &isSet);
        printf("%s %s", fits ? "fits" : "refused", isSet ? "set " : "unset ");
        if (fits)
            printWideHex(path);
        printf("\n");
    } else if (wcscmp(command, L"setenv") == 0 && argc == 4) {
        const char *name = asciiArgument(argv[2]);
        PathForm form = ansiPathForm(argv[3], buffer, PATH_CAPACITY);
        if ((form != PATH_FITS && form != PATH_SHORTENED) || !setEnvironmentPath(name, buffer))
            return 2;
        wchar_t *wideName = wideFromAnsi(name);
        GetEnvironmentVariableW(wideName, path, 32768);
        printf("set ");
        printWideHex(path);
        printf("\n");
    } else {
        fputs("pathprobe: unknown command\n", stderr);
        return 2;
    }
    return 0;
}
