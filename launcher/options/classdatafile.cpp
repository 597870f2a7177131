/* Where a class-path product's class-data archive lives: for the user, in
 * %LOCALAPPDATA%\Quelvan\cds, one per executable, runtime and build of the
 * executable and its class path (classdata.cpp names it). The VM writes
 * the archive at the end of a start that found none and reads it at later
 * starts: from 19 on by itself, from 13 to 18 as the launcher says
 * (-XX:ArchiveClassesAtExit when there is none, -XX:SharedArchiveFile
 * when there is). It ends the process with 1 when it cannot write the
 * archive or when a folder on the class path holds anything, it never
 * replaces a file that is no archive, it keeps (warning at every start) an
 * archive made by another Java version, it dies of an archive cut short
 * (Java 17: SIGBUS), it uses an archive changed inside unchecked (it
 * checks the CRC-32 it wrote for each region only with
 * -XX:+VerifySharedSpaces), and it passes over (warning) an archive whose
 * class path's files have changed, at every start; so the
 * launcher names an archive only where the VM can write it, on a runtime
 * that has its own base archive, with no such folder on the class path,
 * under a name that changes with the files, and clears away what the VM
 * would stumble over. Any doubt leaves the start without an archive, never
 * without its application.
 */
#include <windows.h>
#include <string.h>

#include "options/classdata.h"
#include "paths/paths.h"
#include "options/vmoptions.h"
#include "options/options.h"
#include "options/versions.h"
#include "paths/text.h"

/* A check record: the size and last write time of the archive whose
   regions were last found to match their CRC-32, as four 32-bit words. */
enum { CHECK_RECORD_SIZE = 16 };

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

/* Removes the files of other builds of this executable on this runtime
   (folder\prefix-*suffix but keep), read-only as Java 17 writes archives
   or not; one in use by a running start stays. */
static void removeOtherBuilds(const char *folder, const char *prefix, const char *suffix,
                              const char *keep)
{
    char pattern[PATH_CAPACITY];
    char path[PATH_CAPACITY];
    if (!joinPath(pattern, sizeof pattern, folder, "\\") ||
        !appendText(pattern, sizeof pattern, prefix) ||
        !appendText(pattern, sizeof pattern, "-*") ||
        !appendText(pattern, sizeof pattern, suffix))
        return;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            !equalsIgnoringCase(entry.cFileName, keep) &&
            joinPath(path, sizeof path, folder, "\\") &&
            appendText(path, sizeof path, entry.cFileName) &&
            SetFileAttributesA(path, entry.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY))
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

/* The size and last write time of an open file, as a check record holds
   them. */
static bool fileStamp(HANDLE file, unsigned char *stamp)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info))
        return false;
    const DWORD fields[] = {info.nFileSizeLow, info.nFileSizeHigh,
                            info.ftLastWriteTime.dwLowDateTime,
                            info.ftLastWriteTime.dwHighDateTime};
    memcpy(stamp, fields, sizeof fields);
    return true;
}

/* True when the check record at marker holds stamp: the archive was
   checked whole as it is now. */
static bool checkedBefore(const char *marker, const unsigned char *stamp)
{
    unsigned char recorded[CHECK_RECORD_SIZE];
    HANDLE file = CreateFileA(marker, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE |
                              FILE_SHARE_DELETE, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD read = 0;
    bool same = ReadFile(file, recorded, sizeof recorded, &read, NULL) &&
                read == sizeof recorded && memcmp(recorded, stamp, sizeof recorded) == 0;
    CloseHandle(file);
    return same;
}

/* Writes stamp as the check record at marker; a record that cannot be
   written only means the archive is checked again at the next start. */
static void recordChecked(const char *marker, const unsigned char *stamp)
{
    HANDLE file = CreateFileA(marker, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    bool whole = WriteFile(file, stamp, CHECK_RECORD_SIZE, &written, NULL) &&
                 written == CHECK_RECORD_SIZE;
    CloseHandle(file);
    if (!whole)
        DeleteFileA(marker);
}

/* True when each region's bytes in file match the CRC-32 the VM wrote for
   them; false at the first that does not, or cannot be read. */
static bool regionsMatch(HANDLE file, const ClassDataRegion *regions, size_t count)
{
    static unsigned char chunk[64 * 1024];
    for (size_t i = 0; i < count; i++) {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(regions[i].offset);
        if (!SetFilePointerEx(file, at, NULL, FILE_BEGIN))
            return false;
        unsigned long crc = 0;
        for (unsigned long long left = regions[i].length; left > 0;) {
            DWORD want = left < sizeof chunk ? static_cast<DWORD>(left) : sizeof chunk;
            DWORD read = 0;
            if (!ReadFile(file, chunk, want, &read, NULL) || read != want)
                return false;
            crc = classDataCrc(crc, chunk, read);
            left -= read;
        }
        if (crc != regions[i].crc)
            return false;
    }
    return true;
}

/* Makes an existing file at path one that the VM can read and rewrite:
   anything but a dynamic archive of the runtime's format (base: the
   beginning of its base archive), whole and with the bytes the VM wrote,
   goes. The bytes are read once for each size and write time of the file
   (marker records the last one checked): an archive the VM has just
   written is read whole at the next start, and then no more. True when
   the VM can write at path. */
static bool readyForTheVm(const char *path, const unsigned char *base, const char *marker)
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
    unsigned char head[CLASS_DATA_HEADER_SIZE];
    DWORD read = 0;
    LARGE_INTEGER size;
    /* A file cut short would be mapped past its end. The runtime is of
       this process's bitness, and so is the header it wrote. */
    const int bits = sizeof(void *) == 8 ? 64 : 32;
    bool fits = ReadFile(file, head, sizeof head, &read, NULL) && GetFileSizeEx(file, &size) &&
                fitsClassDataFormat(head, read, base, CLASS_DATA_HEAD_SIZE) &&
                classDataArchiveWhole(head, read, static_cast<unsigned long long>(size.QuadPart),
                                      bits);
    /* A byte changed inside a region: the VM would use it unchecked. */
    ClassDataRegion regions[CLASS_DATA_MOST_REGIONS];
    size_t count = 0;
    unsigned char stamp[CHECK_RECORD_SIZE];
    if (fits && classDataRegions(head, read, bits, regions, &count) && fileStamp(file, stamp) &&
        !checkedBefore(marker, stamp)) {
        fits = regionsMatch(file, regions, count);
        if (fits)
            recordChecked(marker, stamp);
    }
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

/* True when folder holds a file or a folder. */
static bool holdsAnything(const char *folder)
{
    char pattern[PATH_CAPACITY];
    if (!joinPath(pattern, sizeof pattern, folder, "\\*"))
        return true;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    do {
        found = strcmp(entry.cFileName, ".") != 0 && strcmp(entry.cFileName, "..") != 0;
    } while (!found && FindNextFileA(search, &entry));
    FindClose(search);
    return found;
}

/* Folds into *stamp the size and last write time of the file at path, or
   that it is missing or an empty folder; false for a folder that holds
   anything. */
static bool stampEntry(const char *path, unsigned long long *stamp)
{
    WIN32_FILE_ATTRIBUTE_DATA file;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &file)) {
        *stamp = addToStamp(*stamp, 0);
    } else if ((file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        if (holdsAnything(path))
            return false;
        *stamp = addToStamp(*stamp, 1);
    } else {
        *stamp = addToStamp(*stamp, (static_cast<unsigned long long>(file.nFileSizeHigh) << 32) |
                                        file.nFileSizeLow);
        *stamp = addToStamp(
            *stamp, (static_cast<unsigned long long>(file.ftLastWriteTime.dwHighDateTime) << 32) |
                        file.ftLastWriteTime.dwLowDateTime);
    }
    return true;
}

/* Folds into *stamp each entry of the class path option after the first
   (the executable, which the name counts by itself); false when an entry
   is a folder that holds anything, or does not fit a path. */
static bool stampClassPath(const char *classPathOption, unsigned long long *stamp)
{
    const char *entry = strchr(classPathOption, '=');
    if (entry == NULL)
        return false;
    entry++;
    for (bool first = true; ; first = false) {
        const char *end = strchr(entry, ';');
        size_t length = end != NULL ? static_cast<size_t>(end - entry) : strlen(entry);
        char path[PATH_CAPACITY];
        if (length >= sizeof path)
            return false;
        memcpy(path, entry, length);
        path[length] = '\0';
        /* The first is counted elsewhere; an empty one is nothing. */
        if (!first && length != 0 && !stampEntry(path, stamp))
            return false;
        if (end == NULL)
            return true;
        entry = end + 1;
    }
}

/* Folds into *stamp each JAR that the executable's manifest names in its
   Class-Path (classPathJars), found where the VM looks for it; false when
   one cannot be named as the VM names it, or is a folder that holds
   anything. */
static bool stampClassPathJars(const char *exePath, const char *classPathJars,
                               unsigned long long *stamp)
{
    const char *rest = classPathJars;
    for (;;) {
        char path[PATH_CAPACITY];
        bool found = false;
        if (!nextClassPathJar(path, sizeof path, exePath, &rest, &found))
            return false;
        if (!found)
            return true;
        if (!stampEntry(path, stamp))
            return false;
    }
}

/* The class-data archive option; see vmoptions.h. */
bool prepareClassDataArchive(char *option, size_t capacity, const char *exePath,
                             HMODULE module, const char *classPathOption,
                             const char *classPathJars, int feature)
{
    char folder[PATH_CAPACITY];
    char library[PATH_CAPACITY];
    char prefix[PATH_CAPACITY];
    char name[PATH_CAPACITY];
    char archive[PATH_CAPACITY];
    char markerName[PATH_CAPACITY];
    char marker[PATH_CAPACITY];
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
    /* The base archive's magic, checksum and version: another runtime
       build in the same place has another. */
    unsigned long long stamp = 0;
    for (size_t i = 0; i < CLASS_DATA_HEAD_SIZE; i++)
        stamp = addToStamp(stamp, base[i]);
    if (!stampClassPath(classPathOption, &stamp) ||
        !stampClassPathJars(exePath, classPathJars, &stamp))
        return false;

    if (!appendText(folder, sizeof folder, "\\Quelvan") || !makeFolder(folder) ||
        !appendText(folder, sizeof folder, "\\cds") || !makeFolder(folder) ||
        !classDataArchivePrefix(prefix, sizeof prefix, exePath, library) ||
        !classDataArchiveName(name, sizeof name, exePath, library, size, written,
                              classPathOption, stamp) ||
        !joinPath(archive, sizeof archive, folder, "\\") ||
        !appendText(archive, sizeof archive, name))
        return false;
    /* The check record beside it: its name with ".checked" for ".jsa". */
    if (!copyText(markerName, sizeof markerName, name))
        return false;
    *findLastChar(markerName, '.') = '\0';
    if (!appendText(markerName, sizeof markerName, ".checked") ||
        !joinPath(marker, sizeof marker, folder, "\\") ||
        !appendText(marker, sizeof marker, markerName))
        return false;
    removeOtherBuilds(folder, prefix, ".jsa", name);
    removeOtherBuilds(folder, prefix, ".checked", markerName);
    if (!readyForTheVm(archive, base, marker) || !writableFolder(folder))
        return false;
    /* What is left at the archive's place is an archive of this runtime's
       format; from 13 to 18 the VM writes one at exit where there is none. */
    const char *kind = writesClassDataAtExit(feature) && !isFile(archive)
                           ? CDS_DUMP_OPTION_PREFIX
                           : CDS_ARCHIVE_OPTION_PREFIX;
    return joinPath(option, capacity, kind, archive);
}
