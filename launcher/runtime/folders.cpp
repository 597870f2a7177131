/* Runtimes that no installer registered: the folders where installers and
 * developer tools put JDKs, each child of which may be a runtime home (a
 * JDK unpacked from a ZIP archive beside the installed ones, one that an
 * IDE downloaded into the user's profile). A child counts when it has a
 * release file and a jvm.dll where the wider search looks for one; it is
 * judged as any other runtime. The roots come from the environment, as
 * this process's bitness sees them: %ProgramFiles% is "C:\Program Files"
 * for a 64-bit process and "C:\Program Files (x86)" for a 32-bit one. They
 * are read exactly (a user's profile may be named in any script) and each
 * runtime is named by its ANSI form (widepath.cpp); one that has none is
 * noted and passed over.
 */
#include <windows.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "paths/paths.h"
#include "runtime/runtime.h"
#include "options/options.h"
#include "paths/text.h"
#include "options/versions.h"

/* The folders searched, in this order: a root that an environment
   variable names and the folder below it whose children are runtime
   homes. The program-files rows are searched again, last, in the other
   bitness's program-files folder. */
static const struct {
    const char *variable;
    const wchar_t *folder;
} FOLDERS[] = {
    {"ProgramFiles", L"\\Java"},
    {"ProgramFiles", L"\\Eclipse Adoptium"},
    {"ProgramFiles", L"\\Eclipse Foundation"},
    {"ProgramFiles", L"\\AdoptOpenJDK"},
    {"ProgramFiles", L"\\Microsoft"},
    {"ProgramFiles", L"\\Zulu"},
    {"ProgramFiles", L"\\Amazon Corretto"},
    {"ProgramFiles", L"\\BellSoft"},
    {"ProgramFiles", L"\\SapMachine\\JDK"},
    {"ProgramFiles", L"\\SapMachine\\JRE"},
    {"ProgramFiles", L"\\Semeru"},
    {"ProgramFiles", L"\\RedHat"},
    /* Per-user installs of the Temurin family of installers. */
    {"LOCALAPPDATA", L"\\Programs\\Eclipse Adoptium"},
    /* JDKs that IntelliJ IDEA downloads. */
    {"USERPROFILE", L"\\.jdks"},
};

/* The program-files folder as the other bitness sees it. */
#ifdef _WIN64
static const char OTHER_PROGRAM_FILES[] = "ProgramFiles(x86)";
#else
static const char OTHER_PROGRAM_FILES[] = "ProgramW6432";
#endif

enum { MAX_FOLDER_RUNTIMES = 32 }; /* the newest tried within a folder */

/* The exact path folder + "\\" + the entry's name + tail, in a buffer
   that lives until the next call (a runtime home holds few characters
   more than a path buffer's). */
static const wchar_t *homePath(const wchar_t *folder, const WIN32_FIND_DATAW *entry,
                               const wchar_t *tail = L"")
{
    static wchar_t path[2 * PATH_CAPACITY + MAX_PATH + 16];
    size_t folderLength = wcslen(folder);
    size_t nameLength = wcslen(entry->cFileName);
    size_t tailLength = wcslen(tail);
    /* folder came from a buffer of PATH_CAPACITY units, a name has at most
       MAX_PATH, and the tails are short. */
    if (folderLength + 1 + nameLength + tailLength >= sizeof path / sizeof *path)
        return L"";
    wmemcpy(path, folder, folderLength);
    path[folderLength] = L'\\';
    wmemcpy(path + folderLength + 1, entry->cFileName, nameLength);
    wmemcpy(path + folderLength + 1 + nameLength, tail, tailLength + 1);
    return path;
}

/* True when the folder entry found in folder (exactly) is a folder with a
   release file. */
static bool hasReleaseFile(const wchar_t *folder, const WIN32_FIND_DATAW *entry)
{
    if ((entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        wcscmp(entry->cFileName, L".") == 0 || wcscmp(entry->cFileName, L"..") == 0)
        return false;
    DWORD attributes = GetFileAttributesW(homePath(folder, entry, L"\\release"));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

/* Tries the runtime homes among the children of folder (exactly), newest
   version first. A runtime whose path has no form is noted. */
static TryOutcome searchFolder(const wchar_t *folder)
{
    char folderForm[PATH_CAPACITY];
    PathForm form = ansiPathForm(folder, folderForm, sizeof folderForm);
    /* A folder that does not exist has no entries; one too long for a
       path buffer has none that could be named. */
    if (form == PATH_ABSENT || form == PATH_TOO_LONG)
        return TRY_PASSED_OVER;
    bool named = hasForm(form);
    size_t length = wcslen(folder);
    wchar_t *pattern = static_cast<wchar_t *>(malloc((length + 3) * sizeof(wchar_t)));
    if (pattern == NULL)
        return TRY_PASSED_OVER;
    wmemcpy(pattern, folder, length);
    wmemcpy(pattern + length, L"\\*", 3);
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(pattern, &entry);
    free(pattern);
    if (search == INVALID_HANDLE_VALUE)
        return TRY_PASSED_OVER;
    VersionedFolder found[MAX_FOLDER_RUNTIMES];
    int count = 0;
    do {
        char name[PATH_CAPACITY];
        char home[PATH_CAPACITY];
        char version[VERSION_TEXT_CAPACITY];
        if (!hasReleaseFile(folder, &entry))
            continue;
        if (!named) {
            noteRuntimeWithoutForm(pathWithoutForm());
            continue;
        }
        PathForm nameForm = entryNameForm(folderForm, &entry, name, sizeof name);
        if (nameForm == PATH_NO_SHORT_NAME) {
            noteRuntimeWithoutForm(homePath(folder, &entry));
            continue;
        }
        if (!hasForm(nameForm) ||
            !joinPath(home, sizeof home, folderForm, "\\") ||
            !appendText(home, sizeof home, name))
            continue;
        /* A release file that names no version makes the oldest of all. */
        readReleaseVersion(home, version, sizeof version);
        insertVersionedFolder(found, MAX_FOLDER_RUNTIMES, &count, version, name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);

    for (int i = 0; i < count; i++) {
        char home[PATH_CAPACITY];
        if (!joinPath(home, sizeof home, folderForm, "\\") ||
            !appendText(home, sizeof home, found[i].name))
            continue;
        TryOutcome outcome = tryRuntimeHome(home, false);
        if (outcome != TRY_PASSED_OVER)
            return outcome;
    }
    return TRY_PASSED_OVER;
}

/* The installation folders; see runtime.h. */
TryOutcome searchFolders(bool otherBitness)
{
    for (size_t i = 0; i < sizeof FOLDERS / sizeof *FOLDERS; i++) {
        bool programFiles = strcmp(FOLDERS[i].variable, "ProgramFiles") == 0;
        if (otherBitness && !programFiles)
            continue;
        const char *variable = otherBitness ? OTHER_PROGRAM_FILES : FOLDERS[i].variable;
        /* Read as the narrow functions read it, with as much room. */
        wchar_t folder[PATH_CAPACITY];
        bool isSet = false;
        if (!readVariableWide(variable, folder, PATH_CAPACITY, PATH_CAPACITY, &isSet))
            continue;
        size_t length = wcslen(folder);
        /* "C:\" names the drive's root as "C:" does. */
        while (length > 0 && folder[length - 1] == L'\\')
            folder[--length] = L'\0';
        size_t belowLength = wcslen(FOLDERS[i].folder);
        if (length == 0 || length + belowLength >= PATH_CAPACITY)
            continue;
        wmemcpy(folder + length, FOLDERS[i].folder, belowLength + 1);
        TryOutcome outcome = searchFolder(folder);
        if (outcome != TRY_PASSED_OVER)
            return outcome;
    }
    return TRY_PASSED_OVER;
}
