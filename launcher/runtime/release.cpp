/* What a runtime says of itself: the version in its release file, and the
 * paths that the registry names for it.
 */
#include <windows.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "paths/paths.h"
#include "paths/text.h"
#include "options/options.h"
#include "options/versions.h"
#include "runtime/runtime.h"

/* Largest release file read: JAVA_VERSION stands in its first lines. */
enum { RELEASE_READ_SIZE = 4096 };

/* Reads a text value of an open key into buffer (capacity PATH_CAPACITY).
   A value of another type, or one that needs more room, counts as missing. */
bool queryText(HKEY key, const char *name, char *buffer)
{
    DWORD type = 0;
    DWORD size = PATH_CAPACITY;
    if (RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<BYTE *>(buffer),
                         &size) != ERROR_SUCCESS)
        return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return false;
    /* A stored text need not carry its NUL; one must fit after it. */
    if (size > 0 && buffer[size - 1] == '\0')
        return true;
    if (size >= PATH_CAPACITY)
        return false;
    buffer[size] = '\0';
    return true;
}

/* Reads a path value of an open key; see runtime.h. */
bool queryPath(HKEY key, const char *name, char *buffer)
{
    PathForm form = registryPathForm(key, name, buffer);
    if (form == PATH_NO_SHORT_NAME)
        noteRuntimeWithoutForm(pathWithoutForm());
    return hasForm(form);
}

/* Reads the JAVA_VERSION of the release file in folder; see runtime.h. */
bool readReleaseVersion(const char *folder, char *version, size_t capacity)
{
    char path[PATH_CAPACITY];
    char text[RELEASE_READ_SIZE];
    DWORD size = 0;
    version[0] = '\0';
    if (!joinPath(path, sizeof path, folder, "\\release"))
        return false;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BOOL read = ReadFile(file, text, sizeof text, &size, NULL);
    CloseHandle(file);
    return read && releaseVersion(text, size, version, capacity);
}

/* Feature and update version of the runtime in home: from its release
   file or, for the runtime inside a JDK of Java 8 and older (a folder jre
   without one), the JDK's. Both 0 when neither says. */
void readRuntimeVersion(const char *home, int *feature, int *update)
{
    char version[VERSION_TEXT_CAPACITY];
    const char *slash = findLastChar(home, '\\');
    char jdk[PATH_CAPACITY];
    if (!readReleaseVersion(home, version, sizeof version) && slash != NULL &&
        equalsIgnoringCase(slash, "\\jre") && executableFolder(home, jdk, sizeof jdk))
        readReleaseVersion(jdk, version, sizeof version);
    *feature = featureVersion(version);
    *update = updateVersion(version);
}
