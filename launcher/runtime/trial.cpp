/* Judging one runtime: its version against what this application needs,
 * then whether its jvm.dll loads in this process with the JNI entry
 * points. A runtime passed over is noted for the answer (notes.cpp) and
 * leaves nothing loaded and nothing changed; one taken stays loaded, with
 * its option texts and PATH (setup.cpp) and JAVA_HOME set for it.
 */
#include <windows.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "vmstate.h"
#include "paths/paths.h"
#include "paths/text.h"
#include "options/options.h"
#include "options/versions.h"
#include "runtime/answer.h"
#include "runtime/runtime.h"

/* Where a runtime home keeps jvm.dll, in the order looked at. */
#ifdef _WIN64
static const char *const VM_FOLDERS[] = {"\\bin\\server", "\\bin\\client"};
#else
static const char *const VM_FOLDERS[] = {"\\bin\\client", "\\bin\\server"};
#endif

/* True when a runtime of this feature version may run this application:
   within the bounds of its launch settings, and able to give the security
   manager that a policy file asks for. When it may not, it is noted for
   the answer under library (NULL: not noted). */
bool versionAccepted(const char *library, int feature)
{
    BoundsVerdict verdict = boundsVerdict(feature, launchConfig.minJava, launchConfig.maxJava);
    if (verdict != WITHIN_BOUNDS) {
        if (library != NULL)
            noteOutsideBounds(library, feature,
                              verdict == OLDER_THAN_BOUNDS ? launchConfig.minJava
                                                           : launchConfig.maxJava);
        return false;
    }
    if (policyExists && !offersSecurityManager(feature)) {
        if (library != NULL)
            notePassedOver(TOO_NEW_FOR_POLICY, library, feature, 0);
        return false;
    }
    return true;
}

/* True when the module has both JNI invocation entry points; otherwise
   unloads it and notes library as no Java runtime. */
bool keepIfRuntime(HMODULE module, const char *library)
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
void noteLoadFailure(const char *library, DWORD error)
{
    notePassedOver(error == ERROR_BAD_EXE_FORMAT ? WRONG_BITNESS : DOES_NOT_LOAD, library, 0,
                   error);
}

/* Judges a runtime of the wider search; see runtime.h. */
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

/* Tries the runtime in home: the first jvm.dll found in its bin\<vm>
   folders, or, in a JDK of Java 8 and older, in jre\bin\<vm> (that jre
   folder is then the runtime's home; home's release file still tells
   the version). */
TryOutcome tryRuntimeHome(const char *home, bool isPrivate)
{
    static const char *const RUNTIME_FOLDERS[] = {"", "\\jre"};
    char runtimeHome[PATH_CAPACITY];
    char library[PATH_CAPACITY];
    for (size_t r = 0; r < sizeof RUNTIME_FOLDERS / sizeof *RUNTIME_FOLDERS; r++) {
        if (!joinPath(runtimeHome, sizeof runtimeHome, home, RUNTIME_FOLDERS[r]))
            continue;
        for (size_t v = 0; v < sizeof VM_FOLDERS / sizeof *VM_FOLDERS; v++) {
            if (!joinPath(library, sizeof library, runtimeHome, VM_FOLDERS[v]) ||
                !appendText(library, sizeof library, "\\jvm.dll") || !isFile(library))
                continue;
            RuntimeCandidate candidate = {runtimeHome, home, library, isPrivate};
            return tryRuntime(&candidate);
        }
    }
    return TRY_PASSED_OVER;
}
