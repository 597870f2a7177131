/* Where a class-path product's class-data archive lives: for the user, in
 * %LOCALAPPDATA%\Quelvan\cds, one per executable, runtime and build of the
 * executable (classdata.cpp names it). The VM writes the archive at the
 * end of a start that found none and reads it at later starts. It ends the
 * process with 1 when it cannot write the archive, it never replaces a
 * file that is no archive, and it keeps (warning at every start) an archive
 * made by another Java version; so the launcher names an archive only where
 * the VM can write it, on a runtime that has its own base archive, and
 * clears away what the VM would stumble over. Any
 * doubt leaves the start without an archive, never without its
 * application.
 */
#include <windows.h>
#include <string.h>

#include "options/classdata.h"
#include "paths/paths.h"
#include "options/vmoptions.h"
#include "options/options.h"
#include "paths/text.h"

/* Makes a folder unless it exists; false when it cannot be had. */
static bool makeFolder(const char *folder)
{
    return CreateDirectoryA(folder, NULL) || (GetLastError() == ERROR_ALREADY_EXISTS &&
                                               isDirectory(folder));
}

/* True for "X:\..." and "\\server\...": a folder that names no place
   relative to the current folder. */
static bool isAbsolute(const char *path)
{
    return (path[0] != '\0' && path[1] == ':' && path[2] == '\\') ||
           (path[0] == '\\' && path[1] == '\\');
}

/* Removes the archives of other builds of this executable on this runtime
   (folder\prefix-*.jsa but keep); one in use by a running start stays. */
static void removeOtherBuilds(const char *folder, const char *prefix, const char *keep)
{
    char pattern[PATH_CAPACITY];
    char path[PATH_CAPACITY];
    if (!joinPath(pattern, sizeof pattern, folder, "\\") ||
        !appendText(pattern, sizeof pattern, prefix) ||
        !appendText(pattern, sizeof pattern, "-*.jsa"))
        return;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            !equalsIgnoringCase(entry.cFileName, keep) &&
            joinPath(path, sizeof path, folder, "\\") &&
            appendText(path, sizeof path, entry.cFileName))
            DeleteFileA(path);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
}

/* Reads the first CLASS_DATA_HEAD_SIZE bytes of the file at path into head;
   false when it cannot be read or is shorter. */
static bool readHead(const char *path, unsigned char *head)
{
    HANDLE file = CreateFileA(path, GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD read = 0;
    bool whole = ReadFile(file, head, CLASS_DATA_HEAD_SIZE, &read, NULL) &&
                 read == CLASS_DATA_HEAD_SIZE;
    CloseHandle(file);
    return whole;
}

/* The beginning of the runtime's own base archive, which the VM keeps
   beside jvm.dll (library); false for a runtime without one, on which the
   VM cannot keep an archive of the application. */
static bool readBaseArchiveHead(const char *library, unsigned char *head)
{
    char path[PATH_CAPACITY];
    if (!copyText(path, sizeof path, library))
        return false;
    char *slash = findLastChar(path, '\\');
    if (slash == NULL)
        return false;
    slash[1] = '\0';
    return appendText(path, sizeof path, "classes.jsa") && readHead(path, head);
}

/* Makes an existing file at path one that the VM can read and rewrite:
   anything but a dynamic archive of the runtime's format (base: the
   beginning of its base archive) goes; true when the VM can write at
   path. */
static bool readyForTheVm(const char *path, const unsigned char *base)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        !SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY))
        return false;
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    unsigned char head[CLASS_DATA_HEAD_SIZE];
    DWORD read = 0;
    bool fits = ReadFile(file, head, sizeof head, &read, NULL) &&
                fitsClassDataFormat(head, read, base, CLASS_DATA_HEAD_SIZE);
    CloseHandle(file);
    return fits || DeleteFileA(path);
}

/* True when a new file can be made in folder. */
static bool writableFolder(const char *folder)
{
    char probe[PATH_CAPACITY];
    if (!joinPath(probe, sizeof probe, folder, "\\write-probe.tmp"))
        return false;
    HANDLE file = CreateFileA(probe, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE |
                              FILE_SHARE_DELETE, NULL, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

/* The class-data archive option; see vmoptions.h. */
bool prepareClassDataArchive(char *option, size_t capacity, const char *exePath,
                             HMODULE module, const char *classPathOption)
{
    char folder[PATH_CAPACITY];
    char library[PATH_CAPACITY];
    char prefix[PATH_CAPACITY];
    char name[PATH_CAPACITY];
    char archive[PATH_CAPACITY];
    unsigned char base[CLASS_DATA_HEAD_SIZE];
    WIN32_FILE_ATTRIBUTE_DATA exe;

    /* In their ANSI form, as the VM takes the archive's path: a profile
       named outside the code page by its short name. */
    PathForm folderForm = environmentPathForm("LOCALAPPDATA", folder, sizeof folder);
    if (!hasForm(folderForm) || !isAbsolute(folder))
        return false;
    PathForm libraryForm = moduleFileForm(module, library, sizeof library);
    if (!hasForm(libraryForm) ||
        !readBaseArchiveHead(library, base) ||
        !GetFileAttributesExA(exePath, GetFileExInfoStandard, &exe))
        return false;
    unsigned long long size =
        (static_cast<unsigned long long>(exe.nFileSizeHigh) << 32) | exe.nFileSizeLow;
    unsigned long long written =
        (static_cast<unsigned long long>(exe.ftLastWriteTime.dwHighDateTime) << 32) |
        exe.ftLastWriteTime.dwLowDateTime;

    if (!appendText(folder, sizeof folder, "\\Quelvan") || !makeFolder(folder) ||
        !appendText(folder, sizeof folder, "\\cds") || !makeFolder(folder) ||
        !classDataArchivePrefix(prefix, sizeof prefix, exePath, library) ||
        !classDataArchiveName(name, sizeof name, exePath, library, size, written,
                              classPathOption) ||
        !joinPath(archive, sizeof archive, folder, "\\") ||
        !appendText(archive, sizeof archive, name))
        return false;
    removeOtherBuilds(folder, prefix, name);
    return readyForTheVm(archive, base) && writableFolder(folder) &&
           joinPath(option, capacity, CDS_ARCHIVE_OPTION_PREFIX, archive);
}
