/* The wider runtime search, for when the classic one (runtime.cpp) found
 * nothing usable. It looks, in this order:
 *  1. for private runtimes: jre beside the executable, then in its parent,
 *     with jvm.dll in bin\client or bin\server (the 64-bit product looks in
 *     bin\server first: every 64-bit runtime keeps it there);
 *  2. at the runtime that JAVA_HOME names;
 *  3. in the registry, in the view of this product's bitness: HKLM, then
 *     HKCU, each in the order of REGISTRY_KEYS, newest version first
 *     within a key;
 *  4. in the folders where installers and developer tools put JDKs
 *     (folders.cpp): what no installer registered, a JDK unpacked from a
 *     ZIP archive or downloaded by an IDE;
 *  5. in HKLM and the program-files folders as the other bitness sees
 *     them: those runtimes cannot load here, but trying them tells the
 *     user which executable to take.
 * Every runtime found goes to tryRuntime, which judges it; the search ends
 * at the first one taken, so a start reads only as much as it needs. Paths
 * come in their ANSI form (widepath.cpp); a runtime whose path has none is
 * noted and passed over.
 */
#include <windows.h>
#include <string.h>

#include "paths/paths.h"
#include "runtime/runtime.h"
#include "options/options.h"
#include "paths/text.h"
#include "options/versions.h"

/* The view of the registry that the other bitness sees. */
#ifdef _WIN64
static const REGSAM OTHER_VIEW = KEY_WOW64_32KEY;
#else
static const REGSAM OTHER_VIEW = KEY_WOW64_64KEY;
#endif

/* The keys that Java installers write, in the order they are searched.
   Below each: version subkeys (any name with a digit), and the version
   subkeys of its product keys JDK and JRE. */
static const char *const REGISTRY_KEYS[] = {
    "SOFTWARE\\JavaSoft\\Java Runtime Environment",
    "SOFTWARE\\JavaSoft\\JRE",
    "SOFTWARE\\JavaSoft\\JDK",
    "SOFTWARE\\JavaSoft\\Java Development Kit",
    "SOFTWARE\\Eclipse Adoptium",
    "SOFTWARE\\AdoptOpenJDK",
    "SOFTWARE\\Eclipse Foundation",
    "SOFTWARE\\Microsoft\\JDK",
    "SOFTWARE\\Amazon Corretto",
    "SOFTWARE\\Azul Systems\\Zulu",
    "SOFTWARE\\BellSoft\\Liberica",
    "SOFTWARE\\SapMachine",
    "SOFTWARE\\Semeru",
};
static const char *const PRODUCT_KEYS[] = {"JDK", "JRE"};

/* Where a version subkey names the runtime home: JavaHome (JavaSoft,
   SapMachine), InstallationPath (Azul Zulu, BellSoft Liberica), Path, or
   Path in a subkey of the VM's name (Eclipse Adoptium, AdoptOpenJDK,
   Eclipse Foundation, Microsoft, Amazon Corretto, IBM Semeru). The first
   found counts. */
static const struct {
    const char *subkey;
    const char *value;
} HOME_VALUES[] = {
    {"", "JavaHome"},
    {"", "InstallationPath"},
    {"", "Path"},
    {"hotspot\\MSI", "Path"},
    {"openj9\\MSI", "Path"},
};

enum {
    KEY_PATH_CAPACITY = 512,    /* a registry key path below the hive */
    MAX_VERSIONS = 32,          /* the newest versions tried within a key */
    VERSION_NAME_CAPACITY = 128 /* a version subkey's name */
};

/* Drops backslashes at the end of a folder path ("...\jdk-17\" as some
   installers write it); a drive root keeps "C:". */
static void trimTrailingBackslashes(char *path)
{
    size_t length = strlen(path);
    while (length > 0 && path[length - 1] == '\\')
        path[--length] = '\0';
}

/* Reads the runtime home that an open version key names into home
   (capacity PATH_CAPACITY); false when it names none. */
static bool readHomeValue(HKEY key, REGSAM view, char *home)
{
    for (size_t i = 0; i < sizeof HOME_VALUES / sizeof *HOME_VALUES; i++) {
        HKEY subkey = key;
        if (HOME_VALUES[i].subkey[0] != '\0' &&
            RegOpenKeyExA(key, HOME_VALUES[i].subkey, 0, KEY_READ | view, &subkey) !=
                ERROR_SUCCESS)
            continue;
        bool found = queryPath(subkey, HOME_VALUES[i].value, home);
        if (subkey != key)
            RegCloseKey(subkey);
        if (found) {
            trimTrailingBackslashes(home);
            if (home[0] != '\0')
                return true;
        }
    }
    return false;
}

/* Tries the runtime that one version key names: its RuntimeLib when that
   file exists, else the jvm.dll found in its home. */
static TryOutcome tryVersionKey(HKEY root, REGSAM view, const char *path)
{
    HKEY key;
    char library[PATH_CAPACITY];
    char named[PATH_CAPACITY];
    char home[PATH_CAPACITY];
    if (RegOpenKeyExA(root, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return TRY_PASSED_OVER;
    bool hasLibrary = queryPath(key, "RuntimeLib", library) && isFile(library);
    bool hasHome = readHomeValue(key, view, named);
    RegCloseKey(key);

    if (hasLibrary) {
        /* The runtime's home is where the library lies (a JDK's jre folder
           for Java 8 and older); the home named tells the version. */
        if (!runtimeHomeOfLibrary(library, home, sizeof home)) {
            if (!hasHome)
                return TRY_PASSED_OVER;
            copyText(home, sizeof home, named);
        }
        RuntimeCandidate candidate = {home, hasHome ? named : home, library, false};
        return tryRuntime(&candidate);
    }
    return hasHome ? tryRuntimeHome(named, false) : TRY_PASSED_OVER;
}

/* True when name holds a digit: a version, not a product or a VM. */
static bool isVersionName(const char *name)
{
    return strpbrk(name, "0123456789") != NULL;
}

/* Tries the versions below the key at path, newest first, then (when
   withProducts) those of its JDK and JRE subkeys. */
static TryOutcome tryVersionsOf(HKEY root, REGSAM view, const char *path, bool withProducts)
{
    HKEY key;
    char versions[MAX_VERSIONS * VERSION_NAME_CAPACITY];
    int count = 0;
    if (RegOpenKeyExA(root, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return TRY_PASSED_OVER;
    for (DWORD index = 0;; index++) {
        char name[256]; /* a key name has at most 255 characters */
        DWORD length = sizeof name;
        LONG status = RegEnumKeyExA(key, index, name, &length, NULL, NULL, NULL, NULL);
        if (status != ERROR_SUCCESS)
            break;
        /* A name too long for a slot is no version anyone installed. */
        if (isVersionName(name))
            insertVersionName(versions, VERSION_NAME_CAPACITY, MAX_VERSIONS, &count, name);
    }
    RegCloseKey(key);

    char versionPath[KEY_PATH_CAPACITY];
    for (int i = 0; i < count; i++) {
        if (!joinPath(versionPath, sizeof versionPath, path, "\\") ||
            !appendText(versionPath, sizeof versionPath,
                        versions + static_cast<size_t>(i) * VERSION_NAME_CAPACITY))
            continue;
        TryOutcome outcome = tryVersionKey(root, view, versionPath);
        if (outcome != TRY_PASSED_OVER)
            return outcome;
    }
    for (size_t p = 0; withProducts && p < sizeof PRODUCT_KEYS / sizeof *PRODUCT_KEYS; p++) {
        if (!joinPath(versionPath, sizeof versionPath, path, "\\") ||
            !appendText(versionPath, sizeof versionPath, PRODUCT_KEYS[p]))
            continue;
        TryOutcome outcome = tryVersionsOf(root, view, versionPath, false);
        if (outcome != TRY_PASSED_OVER)
            return outcome;
    }
    return TRY_PASSED_OVER;
}

/* The wider search; see runtime.h. */
TryOutcome searchWider(const char *folder, const char *parent, const char *javaHome)
{
    char home[PATH_CAPACITY];
    TryOutcome outcome = TRY_PASSED_OVER;

    const char *const privateFolders[] = {folder, parent};
    for (size_t i = 0; i < 2 && outcome == TRY_PASSED_OVER; i++) {
        if (privateFolders[i] != NULL &&
            joinPath(home, sizeof home, privateFolders[i], "\\jre"))
            outcome = tryRuntimeHome(home, true);
    }

    /* JAVA_HOME as people set it: sometimes with a backslash at the end. */
    if (outcome == TRY_PASSED_OVER && javaHome != NULL &&
        copyText(home, sizeof home, javaHome)) {
        trimTrailingBackslashes(home);
        if (home[0] != '\0')
            outcome = tryRuntimeHome(home, false);
    }

    /* The registry, the installation folders, then what the other
       bitness sees: its registry view and its program-files folders. */
    static const struct {
        HKEY root; /* NULL: the installation folders */
        bool otherView;
    } PLACES[] = {{HKEY_LOCAL_MACHINE, false}, {HKEY_CURRENT_USER, false}, {NULL, false},
                  {HKEY_LOCAL_MACHINE, true}, {NULL, true}};
    for (size_t h = 0; h < sizeof PLACES / sizeof *PLACES && outcome == TRY_PASSED_OVER; h++) {
        if (PLACES[h].root == NULL) {
            outcome = searchFolders(PLACES[h].otherView);
            continue;
        }
        REGSAM view = PLACES[h].otherView ? OTHER_VIEW : 0;
        for (size_t k = 0; k < sizeof REGISTRY_KEYS / sizeof *REGISTRY_KEYS &&
                           outcome == TRY_PASSED_OVER; k++)
            outcome = tryVersionsOf(PLACES[h].root, view, REGISTRY_KEYS[k], true);
    }
    return outcome;
}
