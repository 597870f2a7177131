/*
 * Choosing a runtime and creating its VM: the classic search, the wider
 * search across installers' registry keys and folders, the runtime's
 * version and lib folders, and the answer line when none fits. The
 * decisions on plain inputs are versions.h's, libjars.h's and answer.h's.
 */
#ifndef LAUNCHER_RUNTIME_H
#define LAUNCHER_RUNTIME_H

#include <windows.h>
#include <stddef.h>
#include <jni.h>

#include "capacities.h"
#include "options/options.h"
#include "runtime/answer.h"

/* ---- Runtime location and VM creation --------------------------------- */

/* Feature version of the runtime in use, from its release file (0 when it
   has none: 6 or older, or a runtime that does not say); set when its
   jvm.dll is taken. */
extern int runtimeFeature;

/* Locates a runtime, loads jvm.dll and creates the VM with the options
   that runtime takes plus those cut from vmargs (may be NULL), on the
   calling thread. Returns the main environment, or NULL when no VM was
   created. The same as loadJavaVM for an in-memory product,
   composeJavaVMOptions and then startJavaVM. */
JNIEnv *createJavaVMInstance(char *vmargs);
/* Locates a runtime for this kind of product (whose option texts it
   composes for each runtime it takes) and loads its jvm.dll, without
   creating the VM yet. False when no VM can be created (runtimeAnswer may
   say why). */
bool loadJavaVM(const ProductOptions *product);
/* After loadJavaVM: the option texts composed for the runtime taken, which
   the product's unit may complete before composeJavaVMOptions; the
   executable's path in its ANSI form; the jvm.dll taken (still loaded). */
OptionTexts *takenOptionTexts(void);
const char *executablePathForm(void);
HMODULE takenRuntimeLibrary(void);
/* After loadJavaVM: composes the option list, with the heap shares, the
   options cut from vmargs (may be NULL) and the options file's. False when
   the options do not fit (runtimeAnswer then says so). */
bool composeJavaVMOptions(char *vmargs);
/* After composeJavaVMOptions: the composed options' texts (pointers into
   the option list) in texts, at most capacity of them; their number. */
int composedOptionTexts(char **texts, int capacity);
/* After composeJavaVMOptions: the stack size that the thread running main gets,
   as java chooses it: what the options ask for (-Xss), else the runtime's
   default; 0 when neither says. */
unsigned long long mainThreadStackSize(void);
/* After composeJavaVMOptions: creates the VM; the calling thread becomes its main
   thread. Returns the main environment, or NULL. */
JNIEnv *startJavaVM(void);
/* After createJavaVMInstance returned NULL: the line that says why no
   runtime could be used, or why the application cannot be started from
   where it is (ending in CR LF, naming paths exactly), or NULL when a
   runtime was taken and its VM refused to start, or a text did not fit its
   buffer. */
const wchar_t *runtimeAnswer(void);
/* What kept the VM from starting, after createJavaVMInstance returned
   NULL: no runtime found, only runtimes of the other bitness or outside
   the bounds, one found that cannot be used; or none of these (the VM
   refused, or the options or the application's own path cannot be given
   to it). */
enum NoVmReason {
    NO_VM_NO_RUNTIME,
    NO_VM_WRONG_BITNESS,
    NO_VM_WRONG_VERSION,
    NO_VM_UNUSABLE_RUNTIME,
    NO_VM_REFUSED
};
NoVmReason noVmReason(void);
/* True when the runtime in use lets Toolkit extend its Windows toolkit,
   which is final from Java 7 on; Toolkit is then defined. */
bool runtimeTakesToolkit(void);
/* The classic search: a private jre (bin\client) beside the executable or
   its parent, else the runtime registered under "Java Runtime
   Environment". Fills the option texts and puts the lib folders in front
   of PATH, unless the runtime found cannot run this application (then it
   is noted and nothing is changed). False when a text would not fit its
   buffer, or when the executable, its policy file or a lib JAR has a path
   without a form (runtimeAnswer then names it); a runtime that cannot be
   found is not a failure here. */
bool locateRuntime(void);
/* Puts folder (in its ANSI form) + ";" in front of PATH, read and written
   wide so that the entries already there stay exactly as they are; false
   if the result would not fit. */
bool prependToPath(const char *folder);

/* Reads a text value of an open registry key that names a path into
   buffer (capacity PATH_CAPACITY), in its ANSI form; a value of another
   type, or whose form needs more room, counts as missing, and so does one
   whose path has no form (the runtime it names is noted for the answer). */
bool queryPath(HKEY key, const char *name, char *buffer);
/* Notes for the answer a runtime that lies in folder (exactly; usually
   pathWithoutForm), which has no form: the VM cannot be given its path. */
void noteRuntimeWithoutForm(const wchar_t *folder);
/* Reads the JAVA_VERSION of the release file in folder into version
   (capacity bytes); false, version empty, when there is none. */
bool readReleaseVersion(const char *folder, char *version, size_t capacity);

/* ---- The wider runtime search (search.cpp) ---------------------------- */

/* A runtime found by the wider search. */
struct RuntimeCandidate {
    const char *home;        /* its home: extension directories, JAVA_HOME */
    const char *releaseHome; /* the folder whose release file gives its version */
    const char *library;     /* the full path of its jvm.dll */
    bool isPrivate;          /* a private runtime: JAVA_HOME is set to its home */
};

/* What became of a runtime tried. */
enum TryOutcome {
    TRY_PASSED_OVER, /* not usable here; the search goes on */
    TRY_TAKEN,       /* jvm.dll loaded and the options composed */
    TRY_FAILED       /* a text did not fit its buffer: no VM */
};

/* Judges a runtime (trial.cpp): its version against what this
   application needs (the bounds of its launch settings, the policy file),
   then whether its jvm.dll loads in this process with the JNI entry
   points. A runtime passed over is noted for the answer and
   leaves nothing loaded and nothing changed; one taken stays loaded, with
   the option texts, PATH and JAVA_HOME set for it. */
TryOutcome tryRuntime(const RuntimeCandidate *candidate);
/* The wider search, used when the classic one found nothing usable:
   private runtimes with bin\client or bin\server (the 64-bit product
   looks in bin\server first) in folder and then in parent (parent may be
   NULL), the runtime named by javaHome (the inherited JAVA_HOME in its
   ANSI form, without quotes; may be NULL), then the keys that Java installers write in the registry (HKLM,
   then HKCU), newest version first within a key, then the installation
   folders (searchFolders), and last what the other bitness sees: HKLM and
   its installation folders. Hands each runtime found to tryRuntime until
   one is taken or fails; TRY_PASSED_OVER when none was taken. */
TryOutcome searchWider(const char *folder, const char *parent, const char *javaHome);
/* Tries the runtime in home (trial.cpp): the first jvm.dll found in its
   bin\<vm> folders, or in jre\bin\<vm> for a JDK of Java 8 and older. */
TryOutcome tryRuntimeHome(const char *home, bool isPrivate);
/* The runtimes in the folders where installers and developer tools put
   JDKs (folders.cpp): each child of such a folder with a release file and
   a jvm.dll, folder by folder, newest version first within a folder. With
   otherBitness, the program-files folders that the other bitness sees. */
TryOutcome searchFolders(bool otherBitness);

/* ---- Between the files of this room ------------------------------------
   The runtime's files call only downwards: runtime.cpp (the classic
   search, VM creation) > search.cpp > folders.cpp > trial.cpp (judging
   one runtime) > setup.cpp (the runtime taken, PATH) > release.cpp (the
   release file, registry values) > notes.cpp (the answer line). */

/* notes.cpp: a runtime passed over for reason, named exactly (library in
   its ANSI form), with its feature version and load error. */
void notePassedOver(RejectionReason reason, const char *library, int feature,
                    unsigned long error);
/* notes.cpp: library passed over, its feature version outside the
   launch settings' bounds, beyond bound. */
void noteOutsideBounds(const char *library, int feature, int bound);
/* notes.cpp: the answer that the options do not fit the VM's list (own,
   packed and options-file options counted). */
void composeOptionsAnswer(int own, int vmargs, int file);
/* notes.cpp: ends the start, path (exactly) having no form the VM can
   take; composes the answer that names it. Always false. */
bool refuseUnnamed(const wchar_t *path);
/* notes.cpp: the answer for a search that found nothing usable; javaHome
   is the inherited JAVA_HOME (UTF-8, NULL when unset), folder and parent
   (NULL: none) the executable's folder and its parent. */
void composeRuntimeAnswer(const char *javaHome, const char *folder, const char *parent);

/* release.cpp: reads a text value of an open key into buffer (capacity
   PATH_CAPACITY); a value of another type, or one that needs more room,
   counts as missing. */
bool queryText(HKEY key, const char *name, char *buffer);
/* release.cpp: the feature and update version of the runtime in home,
   from its release file or, for the jre of a JDK of Java 8 and older, the
   JDK's; both 0 when neither says. */
void readRuntimeVersion(const char *home, int *feature, int *update);

/* setup.cpp: the update number of the runtime taken (for Java 8). */
extern int runtimeUpdate;
/* setup.cpp: the option texts composed for the runtime taken. */
extern OptionTexts optionTexts;
/* setup.cpp: the kind of product whose option texts are composed. */
extern const ProductOptions *productOptions;
/* setup.cpp: the jvm.dll taken, loaded. */
extern HMODULE runtimeLibrary;
/* setup.cpp, set by locateRuntime: the executable's path and folder E,
   its parent P (when hasParent), and whether its policy file exists. */
extern char exePathText[PATH_CAPACITY];
extern char exeFolder[PATH_CAPACITY];
extern char parentOfExeFolder[PATH_CAPACITY];
extern bool hasParent;
extern bool policyExists;
/* setup.cpp: gives PATH back its inherited value, if it was changed. */
void restoreInheritedPath(void);
/* setup.cpp: puts the lib folders that exist in front of PATH (E\lib,
   then P\lib) and composes the class-path, extension-directories and
   library-path options for a runtime with this home and feature version. */
bool composeRuntimeTexts(const char *home, int feature);

/* trial.cpp: true when a runtime of this feature version may run this
   application (the bounds of the launch settings, a policy file); when
   not, it is noted under library (NULL: not noted). */
bool versionAccepted(const char *library, int feature);
/* trial.cpp: true when module has both JNI invocation entry points;
   otherwise unloads it and notes library as no Java runtime. */
bool keepIfRuntime(HMODULE module, const char *library);
/* trial.cpp: notes a jvm.dll that would not load with error. */
void noteLoadFailure(const char *library, DWORD error);

#endif
