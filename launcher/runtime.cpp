/* Locating a Java runtime and creating the VM in this process.
 *
 * Nothing here writes a message: every failure shows to the launch sequence
 * only as a missing main environment. Every text lives in a buffer of fixed
 * capacity; a text that would not fit (a very long executable path, PATH or
 * registry value, too many options) makes VM creation fail rather than
 * hand the VM a path that was cut short.
 */
#include <windows.h>
#include <string.h>

#include "launcher.h"
#include "options.h"
#include "text.h"

JavaVM *vmHandle = NULL;
JNIEnv *mainEnv = NULL;

static OptionTexts optionTexts;
static HMODULE runtimeLibrary = NULL;

static const char JAVASOFT_KEY[] = "SOFTWARE\\JavaSoft\\Java Runtime Environment";

typedef jint(JNICALL *GetDefaultArgsFunction)(void *args);
typedef jint(JNICALL *CreateVmFunction)(JavaVM **vm, void **env, void *args);

/* Fills buffer with the executable's full path; false if it does not fit. */
bool getModulePath(char *buffer, size_t capacity)
{
    DWORD length = GetModuleFileNameA(NULL, buffer, static_cast<DWORD>(capacity));
    /* A path that fills the buffer may have been cut: refuse it. */
    return length > 0 && length < capacity;
}

/* Fills buffer with the executable folder; false if it does not fit. */
bool getModuleDir(char *buffer, size_t capacity)
{
    char path[PATH_CAPACITY];
    return getModulePath(path, sizeof path) &&
           executableFolder(path, buffer, capacity);
}

/* True when the path exists and is a directory. */
bool isDirectory(const char *path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

/* Reads PATH into buffer; an unset PATH reads as empty. False when the
   value does not fit. */
static bool readPath(char *buffer, size_t capacity)
{
    SetLastError(ERROR_SUCCESS);
    DWORD length = GetEnvironmentVariableA("PATH", buffer, static_cast<DWORD>(capacity));
    if (length == 0) {
        buffer[0] = '\0';
        return GetLastError() == ERROR_SUCCESS ||
               GetLastError() == ERROR_ENVVAR_NOT_FOUND;
    }
    return length < capacity;
}

/* Puts folder + ";" in front of PATH; false if the result would not fit. */
bool prependToPath(const char *folder)
{
    char oldPath[LIST_CAPACITY];
    char newPath[LIST_CAPACITY];
    return readPath(oldPath, sizeof oldPath) &&
           copyText(newPath, sizeof newPath, folder) &&
           appendText(newPath, sizeof newPath, ";") &&
           appendText(newPath, sizeof newPath, oldPath) &&
           SetEnvironmentVariableA("PATH", newPath) != 0;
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

/* Reads the registered runtime. Fills the runtime directory and home when
   the registry names them; a missing key or value leaves them as they are
   (not a failure). False only when the version text is too long for the
   key path. */
static bool readRegisteredRuntime(char *home, size_t homeCapacity)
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
    if (queryText(key, "RuntimeLib", value) &&
        runtimeDirFromLibrary(optionTexts.runtimeDir, PATH_CAPACITY, value) &&
        queryText(key, "JavaHome", value))
        copyText(home, homeCapacity, value);
    RegCloseKey(key);
    return true;
}

/* Fills the option texts, sets JAVA_HOME for a private runtime and puts
   the lib folders in front of PATH. False only when a text does not fit. */
bool locateRuntime(void)
{
    char exePath[PATH_CAPACITY];
    char folder[PATH_CAPACITY];
    char parent[PATH_CAPACITY];
    char candidate[PATH_CAPACITY];
    char home[PATH_CAPACITY] = "";
    char pathValue[LIST_CAPACITY];

    memset(&optionTexts, 0, sizeof optionTexts);
    if (!getModulePath(exePath, sizeof exePath) ||
        !executableFolder(exePath, folder, sizeof folder) ||
        !composeApplicationOptions(&optionTexts, exePath))
        return false;
    bool hasParent = parentFolder(folder, parent, sizeof parent);

    /* Only existence counts: a folder of that name keeps the option too. */
    if (GetFileAttributesA(policyFilePath(&optionTexts)) == INVALID_FILE_ATTRIBUTES)
        optionTexts.policy[0] = '\0';

    /* A private runtime: jre beside the executable, else in the parent. */
    if (!joinPath(candidate, sizeof candidate, folder, "\\jre"))
        return false;
    if (!isDirectory(candidate) && hasParent &&
        !joinPath(candidate, sizeof candidate, parent, "\\jre"))
        return false;
    if (isDirectory(candidate)) {
        if (!joinPath(optionTexts.runtimeDir, PATH_CAPACITY, candidate, "\\bin\\client") ||
            !SetEnvironmentVariableA("JAVA_HOME", candidate))
            return false;
        copyText(home, sizeof home, candidate);
    } else {
        if (!readRegisteredRuntime(home, sizeof home))
            return false;
        if (home[0] == '\0')
            return true; /* the registry named no complete runtime */
    }

    /* Lib folders beside the executable and in the parent, in that order. */
    char libFolders[2][PATH_CAPACITY];
    const char *found[2];
    int libCount = 0;
    for (int i = 0; i < (hasParent ? 2 : 1); i++) {
        if (!joinPath(libFolders[i], PATH_CAPACITY, i == 0 ? folder : parent, "\\lib"))
            return false;
        if (isDirectory(libFolders[i])) {
            if (!prependToPath(libFolders[i]))
                return false;
            found[libCount++] = libFolders[i];
        }
    }
    return readPath(pathValue, sizeof pathValue) &&
           composeRuntimeOptions(&optionTexts, found, libCount, home, pathValue);
}

/* Loads jvm.dll with the current folder taken out of the search order. */
static HMODULE loadRuntimeLibrary(void)
{
    char folder[PATH_CAPACITY];
    if (!getModuleDir(folder, sizeof folder))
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

/* Locates a runtime, loads jvm.dll and creates the VM. */
JNIEnv *createJavaVMInstance(char *vmargs)
{
    JavaVMOption options[MAX_VM_OPTIONS];
    JavaVMInitArgs args;

    if (!locateRuntime())
        return NULL;
    /* With no runtime directory nothing is put in front of PATH: an empty
       entry there would make the DLL search look in the current folder. */
    if (optionTexts.runtimeDir[0] != '\0' && !prependToPath(optionTexts.runtimeDir))
        return NULL;

    runtimeLibrary = loadRuntimeLibrary();
    if (runtimeLibrary == NULL)
        return NULL;
    GetDefaultArgsFunction getDefaultArgs = reinterpret_cast<GetDefaultArgsFunction>(
        reinterpret_cast<void (*)(void)>(
            GetProcAddress(runtimeLibrary, "JNI_GetDefaultJavaVMInitArgs")));
    CreateVmFunction createVm = reinterpret_cast<CreateVmFunction>(
        reinterpret_cast<void (*)(void)>(GetProcAddress(runtimeLibrary, "JNI_CreateJavaVM")));
    if (getDefaultArgs == NULL || createVm == NULL)
        return NULL;

    int count = buildOptionList(options, MAX_VM_OPTIONS, &optionTexts, vmargs);
    if (count < 0)
        return NULL;
    args.version = JNI_VERSION_1_2;
    args.nOptions = count;
    args.options = options;
    args.ignoreUnrecognized = JNI_TRUE;

    getDefaultArgs(&args);
    createVm(&vmHandle, reinterpret_cast<void **>(&mainEnv), &args);
    return mainEnv;
}
