/* Runtimes that no installer registered: the folders where installers and
 * developer tools put JDKs, each child of which may be a runtime home (a
 * JDK unpacked from a ZIP archive beside the installed ones, one that an
 * IDE downloaded into the user's profile). A child counts when it has a
 * release file and a jvm.dll where the wider search looks for one; it is
 * judged as any other runtime. The roots come from the environment, as
 * this process's bitness sees them: %ProgramFiles% is "C:\Program Files"
 * for a 64-bit process and "C:\Program Files (x86)" for a 32-bit one.
 */
#include <windows.h>
#include <string.h>

#include "launcher.h"
#include "options.h"
#include "text.h"
#include "versions.h"

/* The folders searched, in this order: a root that an environment
   variable names and the folder below it whose children are runtime
   homes. The program-files rows are searched again, last, in the other
   bitness's program-files folder. */
static const struct {
    const char *variable;
    const char *folder;
} FOLDERS[] = {
    {"ProgramFiles", "\\Java"},
    {"ProgramFiles", "\\Eclipse Adoptium"},
    {"ProgramFiles", "\\Eclipse Foundation"},
    {"ProgramFiles", "\\AdoptOpenJDK"},
    {"ProgramFiles", "\\Microsoft"},
    {"ProgramFiles", "\\Zulu"},
    {"ProgramFiles", "\\Amazon Corretto"},
    {"ProgramFiles", "\\BellSoft"},
    {"ProgramFiles", "\\SapMachine\\JDK"},
    {"ProgramFiles", "\\SapMachine\\JRE"},
    {"ProgramFiles", "\\Semeru"},
    {"ProgramFiles", "\\RedHat"},
    /* Per-user installs of the Temurin family of installers. */
    {"LOCALAPPDATA", "\\Programs\\Eclipse Adoptium"},
    /* JDKs that IntelliJ IDEA downloads. */
    {"USERPROFILE", "\\.jdks"},
};

/* The program-files folder as the other bitness sees it. */
#ifdef _WIN64
static const char OTHER_PROGRAM_FILES[] = "ProgramFiles(x86)";
#else
static const char OTHER_PROGRAM_FILES[] = "ProgramW6432";
#endif

enum { MAX_FOLDER_RUNTIMES = 32 }; /* the newest tried within a folder */

/* Tries the runtime homes among the children of folder, newest version
   first. */
static TryOutcome searchFolder(const char *folder)
{
    char pattern[PATH_CAPACITY];
    if (!joinPath(pattern, sizeof pattern, folder, "\\*"))
        return TRY_PASSED_OVER;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return TRY_PASSED_OVER;
    VersionedFolder found[MAX_FOLDER_RUNTIMES];
    int count = 0;
    do {
        char home[PATH_CAPACITY];
        char release[PATH_CAPACITY];
        char version[VERSION_TEXT_CAPACITY];
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            strcmp(entry.cFileName, ".") == 0 || strcmp(entry.cFileName, "..") == 0 ||
            !joinPath(home, sizeof home, folder, "\\") ||
            !appendText(home, sizeof home, entry.cFileName) ||
            !joinPath(release, sizeof release, home, "\\release") || !isFile(release))
            continue;
        /* A release file that names no version makes the oldest of all. */
        readReleaseVersion(home, version, sizeof version);
        insertVersionedFolder(found, MAX_FOLDER_RUNTIMES, &count, version, entry.cFileName);
    } while (FindNextFileA(search, &entry));
    FindClose(search);

    for (int i = 0; i < count; i++) {
        char home[PATH_CAPACITY];
        if (!joinPath(home, sizeof home, folder, "\\") ||
            !appendText(home, sizeof home, found[i].name))
            continue;
        TryOutcome outcome = tryRuntimeHome(home, false);
        if (outcome != TRY_PASSED_OVER)
            return outcome;
    }
    return TRY_PASSED_OVER;
}

/* The installation folders; see launcher.h. */
TryOutcome searchFolders(bool otherBitness)
{
    for (size_t i = 0; i < sizeof FOLDERS / sizeof *FOLDERS; i++) {
        bool programFiles = strcmp(FOLDERS[i].variable, "ProgramFiles") == 0;
        if (otherBitness && !programFiles)
            continue;
        const char *variable = otherBitness ? OTHER_PROGRAM_FILES : FOLDERS[i].variable;
        char folder[PATH_CAPACITY];
        DWORD length = GetEnvironmentVariableA(variable, folder, sizeof folder);
        if (length == 0 || length >= sizeof folder)
            continue;
        /* "C:\" names the drive's root as "C:" does. */
        while (length > 0 && folder[length - 1] == '\\')
            folder[--length] = '\0';
        if (length == 0 || !appendText(folder, sizeof folder, FOLDERS[i].folder))
            continue;
        TryOutcome outcome = searchFolder(folder);
        if (outcome != TRY_PASSED_OVER)
            return outcome;
    }
    return TRY_PASSED_OVER;
}
