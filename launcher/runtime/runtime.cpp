/* Locating a Java runtime and creating the VM in this process.
 *
 * First the classic search: a private jre folder (jvm.dll in bin\client)
 * beside the executable or in its parent, else the runtime registered
 * under "Java Runtime Environment", else jvm.dll by the standard DLL
 * search. A runtime found there that loads and can run this application is
 * used as it always was. When it yields nothing usable, the wider search
 * (search.cpp) looks further, and every runtime it finds is judged here by
 * tryRuntime. Whether a runtime may run the application (the bounds of
 * its launch settings, a policy file) and the options it gets depend on
 * its version, read from its release file (versions.cpp).
 *
 * Nothing here writes a message: a failure shows to the launch sequence
 * as a missing main environment, and when no runtime could be used, the
 * line that says why waits in runtimeAnswer. Every text lives in a buffer
 * of fixed capacity; a text that would not fit (a very long executable
 * path, PATH or registry value, too many options) makes VM creation fail
 * rather than hand the VM a path that was cut short.
 *
 * Paths are read through the wide functions and kept in their ANSI form
 * (widepath.cpp): what the narrow functions and the VM's options take, the
 * same bytes as ever for a path that fits the code page, short names for
 * the names that do not. A runtime whose path has no such form is passed
 * over; an executable (or policy file) whose path has none cannot be
 * started, and the answer names it. The answer names every path exactly.
 */
#include <windows.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "runtime/answer.h"
#include "paths/codepage.h"
#include "options/heap.h"
#include "vmstate.h"
#include "paths/paths.h"
#include "options/vmoptions.h"
#include "runtime/runtime.h"
#include "runtime/libjars.h"
#include "report/messages.h"
#include "options/options.h"
#include "paths/text.h"
#include "options/versions.h"

int runtimeFeature = 0;
/* Update number of the runtime in use (for Java 8), from its release file. */
static int runtimeUpdate = 0;

static OptionTexts optionTexts;
static HMODULE runtimeLibrary = NULL;

static const char JAVASOFT_KEY[] = "SOFTWARE\\JavaSoft\\Java Runtime Environment";

/* The executable folder E and its parent P (none when E holds no
   backslash), and whether the policy file exists; set by locateRuntime. */
static char exePathText[PATH_CAPACITY];
static char exeFolder[PATH_CAPACITY];
static char parentOfExeFolder[PATH_CAPACITY];
static bool hasParent = false;
static bool policyExists = false;

/* What the classic search found: the runtime home (empty when the registry
   named none), whether it is a private runtime, and whether it was passed
   over before anything was changed. */
static char classicHome[PATH_CAPACITY];
static bool classicIsPrivate = false;
static bool classicPassedOver = false;

/* PATH as the process inherited it, exactly, saved before the first
   change, so that a runtime passed over leaves it as it was. */
static wchar_t inheritedPath[LIST_CAPACITY];
static bool inheritedPathSaved = false;
static bool inheritedPathSet = false;

/* The most telling runtime passed over, and the answer made of it (in
   UTF-8, then as the user is shown it). */
static Rejection bestRejection;
static char answerLine[LIST_CAPACITY];
static wchar_t answerText[LIST_CAPACITY];
static bool answerReady = false;

/* Largest release file read: JAVA_VERSION stands in its first lines. */
enum { RELEASE_READ_SIZE = 4096 };

typedef jint(JNICALL *GetDefaultArgsFunction)(void *args);
typedef jint(JNICALL *CreateVmFunction)(JavaVM **vm, void **env, void *args);

/* The VM about to be created: its entry points and its complete option
   list, made by prepareJavaVM and used by startJavaVM. */
static GetDefaultArgsFunction getDefaultArgs = NULL;
static CreateVmFunction createVm = NULL;
static JavaVMOption preparedOptions[MAX_VM_OPTIONS];
static JavaVMInitArgs preparedArgs;
/* The heap options among them. */
static HeapOptions heapOptions;

/* The arguments of the JNI 1.1 invocation interface, which a VM still
   fills with its default thread stack size when asked with version 1.1
   (the java launcher asks so). Only the leading fields are read. */
struct Jdk11InitArgs {
    jint version;
    char **properties;
    jint checkSource;
    jint nativeStackSize;
    jint javaStackSize;
    jint minHeapSize;
    jint maxHeapSize;
    jint verifyMode;
    char *classpath;
    void *vfprintf;
    void *exit;
    void *abort;
    jint enableClassGC;
    jint enableVerboseGC;
    jint disableAsyncGC;
    jint verbose;
    jboolean debugging;
    jint debugPort;
};

/* The exact name of path (in its ANSI form) in UTF-8, into buffer: the
   name the user knows. When that does not fit, the form itself, which
   names the same file. */
static void exactName(const char *path, char *buffer, size_t capacity)
{
    wchar_t *exact = exactPath(path);
    char *utf8 = exact != NULL ? utf8Text(exact) : NULL;
    if (utf8 == NULL || !copyText(buffer, capacity, utf8)) {
        wchar_t *wide = wideFromAnsi(path);
        char *given = wide != NULL ? utf8Text(wide) : NULL;
        if (given == NULL || !copyText(buffer, capacity, given))
            buffer[0] = '\0';
        free(given);
        free(wide);
    }
    free(utf8);
    free(exact);
}

/* Notes a runtime passed over for the answer, named exactly. */
static void notePassedOver(RejectionReason reason, const char *library, int feature,
                           unsigned long error)
{
    char name[LIST_CAPACITY];
    exactName(library, name, sizeof name);
    noteRejection(&bestRejection, reason, name, feature, error);
}

/* Notes a runtime in a folder without a form; see launcher.h. */
void noteRuntimeWithoutForm(const wchar_t *folder)
{
    char *text = utf8Text(folder);
    char name[LIST_CAPACITY];
    if (text != NULL && copyText(name, sizeof name, text))
        noteRejection(&bestRejection, NO_SHORT_NAME, name, 0, 0);
    free(text);
}

/* Reads PATH exactly into buffer (capacity units); an unset PATH reads as
   empty. False when the value does not fit, or would not have fitted the
   narrow functions' LIST_CAPACITY bytes. */
static bool readPath(wchar_t *buffer, size_t capacity, bool *isSet)
{
    return readVariableWide("PATH", buffer, capacity, LIST_CAPACITY, isSet);
}

/* Saves PATH as inherited, once, before the first change; false when it
   does not fit (a change could not have been made either). */
static bool saveInheritedPath(void)
{
    if (inheritedPathSaved)
        return true;
    if (!readPath(inheritedPath, LIST_CAPACITY, &inheritedPathSet))
        return false;
    inheritedPathSaved = true;
    return true;
}

/* Gives PATH back its inherited value, if it was changed. */
static void restoreInheritedPath(void)
{
    if (inheritedPathSaved)
        SetEnvironmentVariableW(L"PATH", inheritedPathSet ? inheritedPath : NULL);
}

/* Puts folder (in its ANSI form) + ";" in front of PATH; the entries
   already there stay exactly as they are. False if the result would not
   fit. */
bool prependToPath(const char *folder)
{
    wchar_t oldPath[LIST_CAPACITY];
    bool isSet = false;
    wchar_t *wideFolder = wideFromAnsi(folder);
    size_t folderLength = wideFolder != NULL ? wcslen(wideFolder) : 0;
    bool done = false;
    if (wideFolder != NULL && saveInheritedPath() && readPath(oldPath, LIST_CAPACITY, &isSet)) {
        size_t oldLength = wcslen(oldPath);
        wchar_t newPath[LIST_CAPACITY];
        /* Measured as the narrow functions measured it, in bytes. */
        if (folderLength + 1 + oldLength < LIST_CAPACITY &&
            strlen(folder) + 1 + ansiLength(oldPath) < LIST_CAPACITY) {
            wmemcpy(newPath, wideFolder, folderLength);
            newPath[folderLength] = L';';
            wmemcpy(newPath + folderLength + 1, oldPath, oldLength + 1);
            done = SetEnvironmentVariableW(L"PATH", newPath) != 0;
        }
    }
    free(wideFolder);
    return done;
}

/* Reads a text value of an open key into buffer (capacity PATH_CAPACITY).
   A value of another type, or one that needs more room, counts as missing. */
static bool queryText(HKEY key, const char *name, char *buffer)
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

/* Reads a path value of an open key; see launcher.h. */
bool queryPath(HKEY key, const char *name, char *buffer)
{
    PathForm form = registryPathForm(key, name, buffer);
    if (form == PATH_NO_SHORT_NAME)
        noteRuntimeWithoutForm(pathWithoutForm());
    return hasForm(form);
}

/* Reads the registered runtime. Fills the runtime directory and home when
   the registry names them, and tells in *homeRead whether JavaHome was
   read (its value may be empty); a missing key or value leaves them as
   they are (not a failure). False only when the version text is too long
   for the key path. */
static bool readRegisteredRuntime(char *home, size_t homeCapacity, bool *homeRead)
{
    char keyPath[REGISTRY_KEY_CAPACITY] = {0};
    char value[PATH_CAPACITY];
    HKEY key;

    copyText(keyPath, sizeof keyPath, JAVASOFT_KEY);
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return true;
    bool found = queryText(key, "CurrentVersion", value);
    RegCloseKey(key);
    if (!found)
        return true;
    if (!appendText(keyPath, sizeof keyPath, "\\") ||
        !appendText(keyPath, sizeof keyPath, value))
        return false;

    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return true;
    if (queryPath(key, "RuntimeLib", value) &&
        runtimeDirFromLibrary(optionTexts.runtimeDir, PATH_CAPACITY, value) &&
        queryPath(key, "JavaHome", value))
        *homeRead = copyText(home, homeCapacity, value);
    RegCloseKey(key);
    return true;
}

/* Reads the JAVA_VERSION of the release file in folder; see launcher.h. */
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
static void readRuntimeVersion(const char *home, int *feature, int *update)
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

/* True when a runtime of this feature version may run this application:
   within the bounds of its launch settings, and able to give the security
   manager that a policy file asks for. When it may not, it is noted for
   the answer under library (NULL: not noted). */
static bool versionAccepted(const char *library, int feature)
{
    char name[LIST_CAPACITY];
    BoundsVerdict verdict = boundsVerdict(feature, launchConfig.minJava, launchConfig.maxJava);
    if (verdict != WITHIN_BOUNDS) {
        if (library != NULL) {
            exactName(library, name, sizeof name);
            noteBoundsRejection(&bestRejection, name, feature,
                                verdict == OLDER_THAN_BOUNDS ? launchConfig.minJava
                                                             : launchConfig.maxJava);
        }
        return false;
    }
    if (policyExists && !offersSecurityManager(feature)) {
        if (library != NULL)
            notePassedOver(TOO_NEW_FOR_POLICY, library, feature, 0);
        return false;
    }
    return true;
}

/* Ends the start: path, exactly, has no form the VM can take. Composes
   the answer that names it; always false. */
static bool refuseUnnamed(const wchar_t *path)
{
    char *name = utf8Text(path);
    answerReady = name != NULL && composeUnnamedAnswer(answerLine, sizeof answerLine, name);
    free(name);
    return false;
}

/* Appends the JAR files of each lib folder to the class-path option: for a
   runtime without extension directories, what it would have loaded from
   them is still found. Folder by folder, each in name order: the order of
   the names as the narrow functions listed them ("?" for a character the
   code page lacks). Each JAR is named by its form; one that has none ends
   the start (the answer names it). */
static bool appendLibJars(const char *const *folders, int count)
{
    enum { MAX_JARS = 256 };
    for (int i = 0; i < count; i++) {
        /* Each JAR's name as sorted, then its form, one after the other. */
        char pool[2 * LIST_CAPACITY];
        const char *names[MAX_JARS];
        const char *forms[MAX_JARS];
        int found = 0;
        size_t used = 0;
        WIN32_FIND_DATAW entry;
        HANDLE search = findFirstEntry(folders[i], &entry);
        if (search == INVALID_HANDLE_VALUE)
            continue;
        bool fits = true;
        bool named = true;
        do {
            char *key = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0
                            ? ansiText(entry.cFileName)
                            : NULL;
            if (key == NULL || !isJarName(key)) {
                free(key);
                continue;
            }
            char form[PATH_CAPACITY];
            PathForm given = entryNameForm(folders[i], &entry, form, sizeof form);
            bool hasName = hasForm(given);
            size_t keySize = strlen(key) + 1;
            size_t formSize = hasName ? strlen(form) + 1 : 0;
            if (given == PATH_NO_SHORT_NAME) {
                named = false;
            } else if (!hasName || found == MAX_JARS || keySize + formSize > sizeof pool - used) {
                /* More names than the class path could ever hold. */
                fits = false;
            } else {
                memcpy(pool + used, key, keySize);
                memcpy(pool + used + keySize, form, formSize);
                names[found++] = pool + used;
                used += keySize + formSize;
            }
            free(key);
        } while (fits && named && FindNextFileW(search, &entry));
        FindClose(search);
        if (!named)
            return refuseUnnamed(pathWithoutForm());
        if (!fits)
            return false;
        sortJarNames(names, found);
        for (int j = 0; j < found; j++)
            forms[j] = names[j] + strlen(names[j]) + 1;
        if (!appendJarsToClassPath(optionTexts.classPath, LIST_CAPACITY, folders[i], forms,
                                   found))
            return false;
    }
    return true;
}

/* Puts the lib folders that exist in front of PATH (E\lib, then P\lib)
   and composes the class-path, extension-directories and library-path
   options for a runtime with this home and feature version. */
static bool composeRuntimeTexts(const char *home, int feature)
{
    char libFolders[2][PATH_CAPACITY];
    const char *found[2];
    wchar_t pathList[LIST_CAPACITY];
    char pathValue[LIST_CAPACITY];
    bool pathSet = false;
    int libCount = 0;
    for (int i = 0; i < (hasParent ? 2 : 1); i++) {
        if (!joinPath(libFolders[i], PATH_CAPACITY, i == 0 ? exeFolder : parentOfExeFolder,
                      "\\lib"))
            return false;
        if (isDirectory(libFolders[i])) {
            if (!prependToPath(libFolders[i]))
                return false;
            found[libCount++] = libFolders[i];
        }
    }
    /* The library path takes PATH in its ANSI form: an entry that has none
       is left out of it (PATH itself keeps it, for the DLL search). */
    if (!readPath(pathList, LIST_CAPACITY, &pathSet) ||
        !pathListForm(pathList, pathValue, sizeof pathValue))
        return false;
    bool composed =
        launchConfig.kind == LAUNCH_CLASS_PATH
            ? composeClassPathOptions(&optionTexts, exePathText, found, libCount, home, pathValue)
            : composeRuntimeOptions(&optionTexts, found, libCount, home, pathValue);
    return composed && (acceptsExtensionDirs(feature) || appendLibJars(found, libCount));
}

/* The policy file's path in its ANSI form into the policy option, empty
   when there is none. False when it exists but has no form (the answer
   then names it) or does not fit. */
static bool locatePolicyFile(void)
{
    char path[OPTION_CAPACITY];
    size_t room = OPTION_CAPACITY - strlen(POLICY_OPTION_PREFIX);
    PathForm form = executableSiblingForm(L".policy", path, room);
    if (form == PATH_NO_SHORT_NAME)
        return refuseUnnamed(pathWithoutForm());
    if (form == PATH_TOO_LONG)
        return false;
    /* Only existence counts: a folder of that name keeps the option too. */
    policyExists = hasForm(form) && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
    if (policyExists)
        return joinPath(optionTexts.policy, OPTION_CAPACITY, POLICY_OPTION_PREFIX, path);
    optionTexts.policy[0] = '\0';
    return true;
}

/* The classic search. Fills the option texts and puts the lib folders in
   front of PATH, unless the runtime found cannot give the security
   manager that the policy file asks for: it is then noted and passed over
   with nothing changed. JAVA_HOME is set only once its jvm.dll is taken.
   An executable whose path has no form cannot be started (the answer says
   why). */
bool locateRuntime(void)
{
    char candidate[PATH_CAPACITY];

    memset(&optionTexts, 0, sizeof optionTexts);
    classicHome[0] = '\0';
    classicIsPrivate = false;
    classicPassedOver = false;
    PathForm form = modulePathForm(exePathText, sizeof exePathText);
    if (form == PATH_NO_SHORT_NAME)
        return refuseUnnamed(pathWithoutForm());
    if (!hasForm(form) || !executableFolder(exePathText, exeFolder, sizeof exeFolder) ||
        !composeApplicationOptions(&optionTexts, exePathText) || !locatePolicyFile())
        return false;
    hasParent = parentFolder(exeFolder, parentOfExeFolder, sizeof parentOfExeFolder);

    /* A private runtime: jre beside the executable, else in the parent. */
    if (!joinPath(candidate, sizeof candidate, exeFolder, "\\jre"))
        return false;
    if (!isDirectory(candidate) && hasParent &&
        !joinPath(candidate, sizeof candidate, parentOfExeFolder, "\\jre"))
        return false;
    if (isDirectory(candidate)) {
        if (!joinPath(optionTexts.runtimeDir, PATH_CAPACITY, candidate, "\\bin\\client"))
            return false;
        copyText(classicHome, sizeof classicHome, candidate);
        classicIsPrivate = true;
    } else {
        bool homeRead = false;
        if (!readRegisteredRuntime(classicHome, sizeof classicHome, &homeRead))
            return false;
        /* Only a JavaHome that could not be read means the registry named
           no complete runtime; an empty one is a home all the same. */
        if (!homeRead)
            return true;
    }

    /* An empty home has no release file to read ("\release" would be one
       at the root of the current drive): its version is unknown. */
    runtimeFeature = runtimeUpdate = 0;
    if (classicHome[0] != '\0')
        readRuntimeVersion(classicHome, &runtimeFeature, &runtimeUpdate);
    /* Named only when its jvm.dll is there: a 24+ home keeps it in
       bin\server, where the wider search finds it again. */
    char library[PATH_CAPACITY];
    bool named = joinPath(library, sizeof library, optionTexts.runtimeDir, "\\jvm.dll") &&
                 isFile(library);
    if (!versionAccepted(named ? library : NULL, runtimeFeature)) {
        classicPassedOver = true;
        return true;
    }
    return composeRuntimeTexts(classicHome, runtimeFeature);
}

/* Loads jvm.dll by its bare name with the current folder taken out of the
   search order. */
static HMODULE loadClassicLibrary(void)
{
    char folder[PATH_CAPACITY];
    if (!copyText(folder, sizeof folder, exeFolder))
        return NULL;
    /* A drive root ("C:") would name the drive's current folder: add the
       backslash. The executable's folder is searched first anyway, so
       naming it again changes nothing but dropping the current folder. */
    if (strchr(folder, '\\') == NULL && !appendText(folder, sizeof folder, "\\"))
        return NULL;
    if (!SetDllDirectoryA(folder))
        return NULL;
    return LoadLibraryA("jvm.dll");
}

/* True when the module has both JNI invocation entry points; otherwise
   unloads it and notes library as no Java runtime. */
static bool keepIfRuntime(HMODULE module, const char *library)
{
    if (GetProcAddress(module, "JNI_GetDefaultJavaVMInitArgs") != NULL &&
        GetProcAddress(module, "JNI_CreateJavaVM") != NULL)
        return true;
    FreeLibrary(module);
    notePassedOver(NOT_A_RUNTIME, library, 0, 0);
    return false;
}

/* Notes a jvm.dll that would not load: error 193 (ERROR_BAD_EXE_FORMAT)
   is what loading a DLL of the other bitness gives. */
static void noteLoadFailure(const char *library, DWORD error)
{
    notePassedOver(error == ERROR_BAD_EXE_FORMAT ? WRONG_BITNESS : DOES_NOT_LOAD, library, 0,
                   error);
}

/* The classic runtime: located, then its jvm.dll loaded by the standard
   search with the runtime directory first on PATH. */
static TryOutcome tryClassicRuntime(void)
{
    if (!locateRuntime())
        return TRY_FAILED;
    if (classicPassedOver)
        return TRY_PASSED_OVER;
    /* With no runtime directory nothing is put in front of PATH: an empty
       entry there would make the DLL search look in the current folder. */
    const char *runtimeDir = optionTexts.runtimeDir;
    if (runtimeDir[0] != '\0' && !prependToPath(runtimeDir))
        return TRY_FAILED;
    char library[PATH_CAPACITY] = "";
    if (runtimeDir[0] != '\0' && !joinPath(library, sizeof library, runtimeDir, "\\jvm.dll"))
        library[0] = '\0';

    HMODULE module = loadClassicLibrary();
    if (module == NULL) {
        DWORD error = GetLastError();
        /* A runtime directory without jvm.dll, and a search that found no
           jvm.dll at all, are no runtime found. */
        if (library[0] != '\0' && isFile(library))
            noteLoadFailure(library, error);
        else if (error != ERROR_MOD_NOT_FOUND)
            noteLoadFailure(MSG_ANSWER_SEARCHED_DLL, error);
        return TRY_PASSED_OVER;
    }

    /* The standard search may have found jvm.dll outside the runtime
       directory (beside the executable, on PATH): the version is then
       that of the runtime its own path shows. One in a folder that has no
       form is never used: the VM could not be given its own path. */
    char loaded[PATH_CAPACITY];
    char folder[PATH_CAPACITY];
    char home[PATH_CAPACITY];
    PathForm loadedForm = moduleFileForm(module, loaded, sizeof loaded);
    if (loadedForm == PATH_NO_SHORT_NAME) {
        FreeLibrary(module);
        noteRuntimeWithoutForm(pathWithoutForm());
        return TRY_PASSED_OVER;
    }
    if (!hasForm(loadedForm))
        copyText(loaded, sizeof loaded, library[0] != '\0' ? library : MSG_ANSWER_SEARCHED_DLL);
    else if (!executableFolder(loaded, folder, sizeof folder) ||
             !equalsIgnoringCase(folder, runtimeDir)) {
        runtimeFeature = runtimeUpdate = 0;
        if (runtimeHomeOfLibrary(loaded, home, sizeof home))
            readRuntimeVersion(home, &runtimeFeature, &runtimeUpdate);
        if (!versionAccepted(loaded, runtimeFeature)) {
            /* Never used, it goes: left loaded, it is the jvm.dll that the
               DLLs of whichever runtime is taken next would bind to. */
            FreeLibrary(module);
            return TRY_PASSED_OVER;
        }
    }
    if (!keepIfRuntime(module, loaded))
        return TRY_PASSED_OVER;
    runtimeLibrary = module;
    if (classicIsPrivate && !setEnvironmentPath("JAVA_HOME", classicHome))
        return TRY_FAILED;
    return TRY_TAKEN;
}

/* Judges a runtime of the wider search; see launcher.h. */
TryOutcome tryRuntime(const RuntimeCandidate *candidate)
{
    int feature = 0;
    int update = 0;
    readRuntimeVersion(candidate->releaseHome, &feature, &update);
    if (!versionAccepted(candidate->library, feature))
        return TRY_PASSED_OVER;
    char runtimeDir[PATH_CAPACITY];
    char binFolder[PATH_CAPACITY];
    if (!executableFolder(candidate->library, runtimeDir, sizeof runtimeDir) ||
        !executableFolder(runtimeDir, binFolder, sizeof binFolder))
        return TRY_PASSED_OVER;

    /* By its full path, with the DLLs it needs looked for beside it first
       (the altered search order), then in the runtime's bin folder, which
       also takes the current folder's place in the search. */
    if (!SetDllDirectoryA(binFolder)) {
        noteLoadFailure(candidate->library, GetLastError());
        return TRY_PASSED_OVER;
    }
    HMODULE module = LoadLibraryExA(candidate->library, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == NULL) {
        noteLoadFailure(candidate->library, GetLastError());
        return TRY_PASSED_OVER;
    }
    if (!keepIfRuntime(module, candidate->library))
        return TRY_PASSED_OVER;

    /* Taken: the environment and the options as for the classic runtime. */
    runtimeLibrary = module;
    runtimeFeature = feature;
    runtimeUpdate = update;
    if (candidate->isPrivate && !setEnvironmentPath("JAVA_HOME", candidate->home))
        return TRY_FAILED;
    if (!copyText(optionTexts.runtimeDir, PATH_CAPACITY, runtimeDir) ||
        !composeRuntimeTexts(candidate->home, feature) || !prependToPath(runtimeDir))
        return TRY_FAILED;
    return TRY_TAKEN;
}

/* Composes the answer for a search that found nothing usable, naming
   every path exactly; javaHome is the inherited JAVA_HOME (UTF-8, NULL
   when it is not set). */
static void composeRuntimeAnswer(const char *javaHome)
{
    char privateRuntimes[2][LIST_CAPACITY];
    char policyFile[LIST_CAPACITY];
    SearchPlaces places;
    places.privateCount = 0;
    for (int i = 0; i < (hasParent ? 2 : 1); i++) {
        exactName(i == 0 ? exeFolder : parentOfExeFolder, privateRuntimes[i], LIST_CAPACITY);
        if (appendText(privateRuntimes[i], LIST_CAPACITY, "\\jre"))
            places.privateRuntimes[places.privateCount++] = privateRuntimes[i];
    }
    places.javaHome = javaHome;
    wchar_t *policy = executableSiblingPath(L".policy");
    char *policyText = policy != NULL ? utf8Text(policy) : NULL;
    if (policyText == NULL || !copyText(policyFile, sizeof policyFile, policyText))
        policyFile[0] = '\0';
    free(policyText);
    free(policy);
    answerReady = composeAnswer(answerLine, sizeof answerLine, &bestRejection, &places,
                                policyFile, sizeof(void *) == 8 ? 64 : 32);
}

/* The line that says why no runtime could be used, or NULL. UTF-8 never
   takes fewer bytes than UTF-16 takes units, so it fits. */
const wchar_t *runtimeAnswer(void)
{
    if (!answerReady ||
        MultiByteToWideChar(CP_UTF8, 0, answerLine, -1, answerText, LIST_CAPACITY) <= 0)
        return NULL;
    return answerText;
}

/* True when the runtime in use lets Toolkit extend its Windows toolkit. */
bool runtimeTakesToolkit(void)
{
    return acceptsToolkitSubclass(runtimeFeature);
}

/* The heap options that the launch settings ask for, for the runtime
   taken and this machine's memory; vmargs (before it is cut) and the
   options file tell whether the user names a heap size. */
static void composeHeapOptionsFor(const char *vmargs, HeapOptions *options)
{
    HeapRequest heap;
    heap.maxPercent = launchConfig.maxHeapPercent;
    heap.initialPercent = launchConfig.initialHeapPercent;
    heap.feature = runtimeFeature;
    heap.update = runtimeUpdate;
    heap.memory = heap.maxPercent > 0 || heap.initialPercent > 0 ? physicalMemory() : 0;
    heap.productBits = sizeof(void *) == 8 ? 64 : 32;
    heap.userSetsHeap = vmargsNameHeapSize(vmargs);
    for (int i = 0; i < fileOptionCount(); i++)
        heap.userSetsHeap = heap.userSetsHeap || namesHeapSize(fileOption(i));
    composeHeapOptions(&heap, options);
}

/* Locates a runtime, loads jvm.dll and composes the option list. */
bool prepareJavaVM(char *vmargs, int argc, char **argv)
{
    /* JAVA_HOME as inherited, exactly, for the answer; the classic search
       sets it only for a runtime it takes. */
    wchar_t javaHome[LIST_CAPACITY];
    bool javaHomeSet = false;
    char *javaHomeText = readVariableWide("JAVA_HOME", javaHome, LIST_CAPACITY, LIST_CAPACITY,
                                          &javaHomeSet) && javaHome[0] != L'\0'
                             ? utf8Text(javaHome)
                             : NULL;

    TryOutcome outcome = tryClassicRuntime();
    if (outcome == TRY_PASSED_OVER) {
        restoreInheritedPath();
        /* The wider search takes it in its ANSI form. */
        char javaHomeForm[PATH_CAPACITY];
        PathForm form = environmentPathForm("JAVA_HOME", javaHomeForm, sizeof javaHomeForm);
        if (form == PATH_NO_SHORT_NAME)
            noteRuntimeWithoutForm(pathWithoutForm());
        outcome = searchWider(exeFolder, hasParent ? parentOfExeFolder : NULL,
                              hasForm(form) ? javaHomeForm : NULL);
        if (outcome == TRY_PASSED_OVER)
            composeRuntimeAnswer(javaHomeText);
    }
    free(javaHomeText);
    if (outcome != TRY_TAKEN)
        return false;

    getDefaultArgs = reinterpret_cast<GetDefaultArgsFunction>(reinterpret_cast<void (*)(void)>(
        GetProcAddress(runtimeLibrary, "JNI_GetDefaultJavaVMInitArgs")));
    createVm = reinterpret_cast<CreateVmFunction>(
        reinterpret_cast<void (*)(void)>(GetProcAddress(runtimeLibrary, "JNI_CreateJavaVM")));
    if (getDefaultArgs == NULL || createVm == NULL)
        return false;

    if (optionTexts.classPathProduct) {
        if (!composeCommandOption(&optionTexts, exePathText, argc, argv))
            return false;
        /* Without an archive the application starts all the same. */
        if (launchConfig.cds && keepsClassDataArchive(runtimeFeature) &&
            !prepareClassDataArchive(optionTexts.cdsArchive, sizeof optionTexts.cdsArchive,
                                     exePathText, runtimeLibrary, optionTexts.classPath))
            optionTexts.cdsArchive[0] = '\0';
    }
    /* Heap shares go ahead of the executable's options and the options
       file, which come after them and win. */
    composeHeapOptionsFor(vmargs, &heapOptions);
    char *before[HEAP_OPTIONS_MOST];
    char *after[MAX_VM_OPTIONS];
    ExtraOptions extra = {before, 0, after, 0};
    if (heapOptions.max[0] != '\0')
        before[extra.beforeCount++] = heapOptions.max;
    if (heapOptions.initial[0] != '\0')
        before[extra.beforeCount++] = heapOptions.initial;
    for (int i = 0; i < fileOptionCount() && i < MAX_VM_OPTIONS; i++)
        after[extra.afterCount++] = fileOption(i);
    OptionTally tally;
    int count = buildOptionList(preparedOptions, MAX_VM_OPTIONS, &optionTexts, vmargs,
                                runtimeFeature, &extra, &tally);
    if (count < 0) {
        /* The runtime is there but the options do not fit: say so. */
        answerReady = composeTooManyOptions(answerLine, sizeof answerLine, tally.own,
                                            tally.vmargs, tally.file, MAX_VM_OPTIONS);
        return false;
    }
    preparedArgs.version = JNI_VERSION_1_2;
    preparedArgs.nOptions = count;
    preparedArgs.options = preparedOptions;
    preparedArgs.ignoreUnrecognized = JNI_TRUE;
    return true;
}

/* The stack size of the thread that runs main, as java chooses it. */
unsigned long long mainThreadStackSize(void)
{
    unsigned long long bytes = 0;
    if (requestedStackSize(preparedArgs.options, preparedArgs.nOptions, &bytes))
        return bytes;
    /* A VM that no longer takes the 1.1 arguments refuses them, but still
       fills in its default stack size (0 on Windows: the system's). */
    Jdk11InitArgs defaults;
    memset(&defaults, 0, sizeof defaults);
    defaults.version = JNI_VERSION_1_1;
    getDefaultArgs(&defaults);
    return defaults.javaStackSize > 0 ? static_cast<unsigned long long>(defaults.javaStackSize)
                                      : 0;
}

/* Creates the prepared VM; the calling thread becomes its main thread. */
JNIEnv *startJavaVM(void)
{
    getDefaultArgs(&preparedArgs);
    createVm(&vmHandle, reinterpret_cast<void **>(&mainEnv), &preparedArgs);
    return mainEnv;
}

/* Locates a runtime, loads jvm.dll and creates the VM on this thread. */
JNIEnv *createJavaVMInstance(char *vmargs)
{
    return prepareJavaVM(vmargs, 0, NULL) ? startJavaVM() : NULL;
}
