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

static const char JAVASOFT_KEY[] = "SOFTWARE\\JavaSoft\\Java Runtime Environment";

/* What the classic search found: the runtime home (empty when the registry
   named none), whether it is a private runtime, and whether it was passed
   over before anything was changed. */
static char classicHome[PATH_CAPACITY];
static bool classicIsPrivate = false;
static bool classicPassedOver = false;

typedef jint(JNICALL *GetDefaultArgsFunction)(void *args);
typedef jint(JNICALL *CreateVmFunction)(JavaVM **vm, void **env, void *args);

/* The VM about to be created: its entry points and its complete option
   list, made by loadJavaVM and composeJavaVMOptions and used by startJavaVM. */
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

/* Locates a runtime for this kind of product and loads its jvm.dll. */
bool loadJavaVM(const ProductOptions *product)
{
    productOptions = product;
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
            composeRuntimeAnswer(javaHomeText, exeFolder, hasParent ? parentOfExeFolder : NULL);
    }
    free(javaHomeText);
    if (outcome != TRY_TAKEN)
        return false;

    getDefaultArgs = reinterpret_cast<GetDefaultArgsFunction>(reinterpret_cast<void (*)(void)>(
        GetProcAddress(runtimeLibrary, "JNI_GetDefaultJavaVMInitArgs")));
    createVm = reinterpret_cast<CreateVmFunction>(
        reinterpret_cast<void (*)(void)>(GetProcAddress(runtimeLibrary, "JNI_CreateJavaVM")));
    return getDefaultArgs != NULL && createVm != NULL;
}

/* The option texts of the runtime taken. */
OptionTexts *takenOptionTexts(void)
{
    return &optionTexts;
}

/* The executable's path in its ANSI form. */
const char *executablePathForm(void)
{
    return exePathText;
}

/* The jvm.dll taken. */
HMODULE takenRuntimeLibrary(void)
{
    return runtimeLibrary;
}

/* Composes the option list of the VM about to be created. */
bool composeJavaVMOptions(char *vmargs)
{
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
        composeOptionsAnswer(tally.own, tally.vmargs, tally.file);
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

/* The option texts as the VM will get them. */
int composedOptionTexts(char **texts, int capacity)
{
    int count = 0;
    for (int i = 0; i < preparedArgs.nOptions && count < capacity; i++)
        texts[count++] = preparedArgs.options[i].optionString;
    return count;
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
    return loadJavaVM(&IN_MEMORY_PRODUCT) && composeJavaVMOptions(vmargs) ? startJavaVM() : NULL;
}
