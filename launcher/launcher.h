/*
 * The contract between the launch sequence and the Windows calls.
 *
 * The launcher is plain procedural code: launcherMain (launch.cpp) walks the
 * launch sequence and alone chooses the exit status; the helpers below
 * report success or failure and never end the process themselves.
 * The values shared by the whole process are gathered here.
 */
#ifndef LAUNCHER_H
#define LAUNCHER_H

#include <windows.h>
#include <stddef.h>
#include <stdint.h>
#include <jni.h>

#include "capacities.h"
#include "launchconfig.h"
#include "pathform.h"

/* ---- Process-wide values ---------------------------------------------- */

/* The one VM of the process; written once by createJavaVMInstance. */
extern JavaVM *vmHandle;
/* JNI environment of the main thread; used on the main thread only. */
extern JNIEnv *mainEnv;
/* The class Loader.load returned, as a global reference (valid in every
   thread), and its static main(String[]); written once by launcherMain
   before main is first called, read by the forwarding threads. */
extern jclass mainClass;
extern jmethodID mainMethod;

/* ---- Launch sequence (launch.cpp) ------------------------------------- */

/* The executable's launch settings (the LAUNCH resource written by the
   packing tool, or the defaults of an executable without one); read once,
   first thing in launcherMain, and only read afterwards. */
extern LaunchConfig launchConfig;

/* Runs the whole launch with the process's arguments, each the exact
   UTF-16 text of the command line, and returns the exit status. */
int launcherMain(int argc, wchar_t **argv);
/* Turns a UTF-16 text into a JVM string of exactly those units through
   the calling thread's own environment; NULL for NULL (or when the VM
   could not make the string). */
jstring toJavaString(JNIEnv *env, const wchar_t *text);
/* String[] of entries[1..count-1] through the calling thread's own
   environment; NULL (usually with an exception pending) on failure. */
jobjectArray argumentArray(JNIEnv *env, int count, wchar_t **entries);
/* Destroys the VM if there is one; waits for its non-daemon threads. */
void destroyVM(void);

/* ---- Class-path products (classpath.cpp) ------------------------------- */

/* What became of a class-path product's main. */
enum JavaMainOutcome {
    JAVA_MAIN_NO_VM, /* the prepared VM could not be created */
    JAVA_MAIN_ENDED  /* the VM ran: main returned or threw, or could not
                        be loaded (the VM said why), and the VM is gone */
};

/* After prepareJavaVM: creates the VM and runs the application's main as
   java -jar does (see classpath.cpp), on a thread of its own with the
   stack size that java would give it, and destroys the VM. *status is
   java's exit status: 0, or 1 when loading or running main ended with an
   exception (a System.exit ends the process with its own status before
   this returns). */
JavaMainOutcome runJavaMain(int argc, wchar_t **argv, int *status);

/* ---- How the launcher's messages reach the user (report.cpp) --------- */

/* Shows a fixed message of messages.cpp as the user can read it:
   standard error redirected gets its bytes as they always were; a console
   gets it as Unicode text; a windowed executable without standard error
   shows it in a message box and returns once it is closed. Never ends the
   process. */
void report(const char *message);
/* The same for the fixed message (NULL for none) and after it a line that
   names paths exactly, in UTF-16 (ending in CR LF; NULL for none), both in
   one message box: a console and a message box show the line as it is;
   redirected standard error gets it in the code page with "?" for each
   character the code page lacks, which is all that those bytes can hold (a
   line that fits has the bytes it always had). */
void reportExactLine(const char *message, const wchar_t *line);
/* In a windowed executable whose launch settings ask for it, and whose
   standard output or error the caller left unset: attaches to the console
   of the process that started it and makes that console the unset
   streams. Called first thing, before any VM takes the streams; does
   nothing without such a console. */
void attachParentConsole(void);

/* ---- Embedded resources (resources.cpp) ------------------------------- */

/* Size of the RCDATA resource of that name; 0 when it is absent. */
uint32_t resourceSize(const char *name);
/* Bytes of the RCDATA resource of that name in the module; NULL if absent. */
const void *resourceData(const char *name);
/* A writable, NUL-terminated copy of a text resource that lives as long as
   the process; NULL when the resource is absent or empty (or no memory). */
char *resourceText(const char *name);

/* ---- Runtime location and VM creation (runtime.cpp) ------------------- */

/* Feature version of the runtime in use, from its release file (0 when it
   has none: 6 or older, or a runtime that does not say); set when its
   jvm.dll is taken. */
extern int runtimeFeature;

/* Locates a runtime, loads jvm.dll and creates the VM with the options
   that runtime takes plus those cut from vmargs (may be NULL), on the
   calling thread. Returns the main environment, or NULL when no VM was
   created. The same as prepareJavaVM and then startJavaVM. */
JNIEnv *createJavaVMInstance(char *vmargs);
/* Locates a runtime, loads jvm.dll and composes the option list, without
   creating the VM yet. argc and argv (the process's arguments) name the
   command in a class-path product's options. False when no VM can be
   created (runtimeAnswer may say why). */
bool prepareJavaVM(char *vmargs, int argc, char **argv);
/* After prepareJavaVM: the stack size that the thread running main gets,
   as java chooses it: what the options ask for (-Xss), else the runtime's
   default; 0 when neither says. */
unsigned long long mainThreadStackSize(void);
/* After prepareJavaVM: creates the VM; the calling thread becomes its main
   thread. Returns the main environment, or NULL. */
JNIEnv *startJavaVM(void);
/* After createJavaVMInstance returned NULL: the line that says why no
   runtime could be used, or why the application cannot be started from
   where it is (ending in CR LF, naming paths exactly), or NULL when a
   runtime was taken and its VM refused to start, or a text did not fit its
   buffer. */
const wchar_t *runtimeAnswer(void);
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
/* True when the path exists and is a directory. */
bool isDirectory(const char *path);
/* True when the path exists and is not a directory. */
bool isFile(const char *path);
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

/* ---- Paths through the wide functions (widepath.cpp) ------------------ */

/* Paths are read from the system through the wide functions, exactly
   whatever their characters, and kept in their ANSI form (pathform.h):
   byte for byte what the narrow functions gave for a path that fits the
   code page, with short names for the names that do not. That form is
   what the narrow functions, the VM's options and a real jvm.dll (which
   reads its own path with the narrow functions to find its runtime) can
   take. A PathForm of PATH_FITS or PATH_SHORTENED filled the buffer. The
   names of variables and registry values are ASCII texts. */

/* Fills buffer (capacity in UTF-16 units) with the executable's full path
   as the system names it, whatever its characters; false if it does not
   fit. */
bool getModulePathWide(wchar_t *buffer, size_t capacity);
/* The ANSI form of path in buffer (capacity in bytes). */
PathForm ansiPathForm(const wchar_t *path, char *buffer, size_t capacity);
/* The folder or file that the last PATH_NO_SHORT_NAME was about, exactly
   ("" before any): the one to name to the user. */
const wchar_t *pathWithoutForm(void);
/* The executable's full path in its ANSI form. */
PathForm modulePathForm(char *buffer, size_t capacity);
/* The full path of a loaded module (NULL: the executable) in its ANSI
   form. */
PathForm moduleFileForm(HMODULE module, char *buffer, size_t capacity);
/* The file beside the executable named after it with extension (".policy")
   in place of its last one, exactly, in new memory owned by the caller;
   NULL when the executable's path cannot be read (or without memory). */
wchar_t *executableSiblingPath(const wchar_t *extension);
/* The file beside the executable named after it with extension (".policy")
   in place of its last one, in its ANSI form: when it fits the code page,
   the text the narrow functions composed, whether or not the file exists;
   otherwise the file's short form, which only an existing file has
   (PATH_ABSENT). */
PathForm executableSiblingForm(const wchar_t *extension, char *buffer, size_t capacity);
/* The value of environment variable name, a path, in its ANSI form;
   PATH_ABSENT also when it is not set. A value in quotes is looked up
   without them. */
PathForm environmentPathForm(const char *name, char *buffer, size_t capacity);
/* A text value (REG_SZ, REG_EXPAND_SZ) of an open registry key, a path, in
   its ANSI form (capacity PATH_CAPACITY, as queryText); PATH_ABSENT when
   it is missing or of another type. */
PathForm registryPathForm(HKEY key, const char *name, char *buffer);
/* The name of a folder entry (from FindFirstFileW or FindNextFileW) in its
   ANSI form: the name, or its short name. When it has neither, the entry
   in folder (given in its ANSI form) is the one pathWithoutForm names,
   exactly. */
PathForm entryNameForm(const char *folder, const WIN32_FIND_DATAW *entry, char *buffer,
                       size_t capacity);
/* A list of paths (PATH) in its ANSI form: each entry in its form, and an
   entry that has none (a folder outside the code page that does not
   exist, or has no short name) left out. False when it does not fit. */
bool pathListForm(const wchar_t *list, char *buffer, size_t capacity);
/* Reads environment variable name into buffer (capacity in units) as it
   is; an unset one reads as empty (*isSet false). False when it does not
   fit buffer, or takes ansiCapacity bytes or more in the code page: the
   room the narrow functions gave it. */
bool readVariableWide(const char *name, wchar_t *buffer, size_t capacity,
                      size_t ansiCapacity, bool *isSet);
/* Sets environment variable name to path, a path in its ANSI form, with
   the names the launcher shortened named again in full; false when it
   cannot be set. */
bool setEnvironmentPath(const char *name, const char *path);
/* The exact form of path, a path in its ANSI form, in new memory owned by
   the caller: the names the launcher shortened named again in full, and
   a path that does not exist as it is given; NULL without memory. The
   name to show the user. */
wchar_t *exactPath(const char *path);
/* FindFirstFileW of folder (in its ANSI form) + "\*": its entries with
   their exact names (and short names); INVALID_HANDLE_VALUE when it cannot
   be read. */
HANDLE findFirstEntry(const char *folder, WIN32_FIND_DATAW *entry);

/* Short names as the system keeps them (shortname.cpp): the short form of
   an existing path in new memory owned by the caller (NULL when it does
   not exist), and the short name of a folder entry ("" when it has none
   besides its name). */
wchar_t *systemShortPath(const wchar_t *path);
const wchar_t *systemShortName(const WIN32_FIND_DATAW *entry);

/* ---- Class-data archive (classdatafile.cpp) ---------------------------- */

/* Names, in option (capacity bytes), the class-data archive of this
   executable on the runtime of module, kept for the user under
   %LOCALAPPDATA% (never beside the executable): "-XX:SharedArchiveFile="
   and its path. Makes its folder, removes an archive that is no archive
   of this runtime's format and the archives of the executable's earlier
   builds. False when there is no place the VM could write it, or the
   runtime has no base archive of its own (classes.jsa beside jvm.dll):
   the start then goes on without one. */
bool prepareClassDataArchive(char *option, size_t capacity, const char *exePath,
                             HMODULE module, const char *classPathOption);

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

/* Judges a runtime (runtime.cpp): its version against what this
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
/* Tries the runtime in home (search.cpp): the first jvm.dll found in its
   bin\<vm> folders, or in jre\bin\<vm> for a JDK of Java 8 and older. */
TryOutcome tryRuntimeHome(const char *home, bool isPrivate);
/* The runtimes in the folders where installers and developer tools put
   JDKs (folders.cpp): each child of such a folder with a release file and
   a jvm.dll, folder by folder, newest version first within a folder. With
   otherBitness, the program-files folders that the other bitness sees. */
TryOutcome searchFolders(bool otherBitness);

/* ---- Options the user adjusts (vmoptions.cpp) ------------------------- */

/* For an executable with launch settings: expands %NAME% in the packed VM
   options (*vmargs, may be NULL, then points at the expanded text, owned
   by the process, in the process's code page) and reads the options file
   beside the executable. %EXEDIR% and a variable naming a path that the
   code page lacks give paths in their ANSI form. Without launch settings
   nothing is read or changed. False when an option cannot be used;
   userOptionsReport then gives the line that says which. */
bool readUserOptions(char **vmargs);
/* The line (ending in CR LF) about the option that cannot be used; it
   names the options file exactly. */
const wchar_t *userOptionsReport(void);
/* The options file's options, in its order, after readUserOptions; they
   stay valid for the life of the process. */
int fileOptionCount(void);
char *fileOption(int index);

/* ---- The machine (memory.cpp; the Wine tests link another) ------------ */

/* Physical memory in bytes; 0 when it is unknown. */
unsigned long long physicalMemory(void);

/* ---- Single instance and forwarding (forward.cpp) --------------------- */

/* Thread body started for each received forwarded text; owns the text. */
typedef void (*CommandHandler)(void *text);

/* What the forwarding gate made of this start. */
enum GateResult {
    GATE_FIRST_INSTANCE, /* go on with the launch (with a server if one
                            could be started) */
    GATE_FORWARDED,      /* a later start whose command line the running
                            instance acknowledged */
    GATE_NOT_FORWARDED,  /* a later start that could not hand it over:
                            not acknowledged within the wait, or the poke
                            went unanswered (it is never sent twice) */
    GATE_NOT_TAKEN       /* a later start whose command line (with
                            characters outside the ANSI code page) the
                            running instance, of an earlier version,
                            cannot take; nothing was sent */
};

/* The instance name: "QUELVAN:MUTEX:" + the executable's file name, which
   names the instance mutex and the DDE service. */
struct InstanceName {
    const wchar_t *wide; /* the exact name */
    /* The same name in ANSI bytes when it fits the code page, as earlier
       versions named the mutex and the service with the narrow functions
       (so that such a running instance and this one meet); NULL when it
       does not fit, and the exact name is used instead. */
    const char *ansi;
};

/* The instance name in new memory owned by the caller (one block); NULL
   when it cannot be built. */
InstanceName *instanceName(void);
/* CreateMutex of the instance name (initial ownership, no security
   attributes), by its ANSI bytes when it has them; GetLastError tells
   afterwards whether it already existed. NULL name: an unnamed mutex. */
HANDLE createInstanceMutex(const InstanceName *name);
/* The forwarding gate: takes the instance mutex of name, or hands argv
   over to the start that holds it, waiting a few seconds for it to serve. */
GateResult forwardCommandLine(CommandHandler handler, const InstanceName *name,
                              int argc, wchar_t **argv);
/* Hands argv to the instance that holds mutex (the HANDLE of the instance
   mutex, named name), waiting for its service (forwardclient.cpp): in the
   ANSI form when every argument fits the code page, else in the UTF-16
   form, and only to an instance that takes it. When the holder ends before
   it serves, this start takes the mutex over and the answer is
   GATE_FIRST_INSTANCE. */
GateResult sendCommandLine(void *mutex, const InstanceName *name, int argc, wchar_t **argv);
/* Forwarding-thread body: runs main once more with a forwarded text in
   the UTF-16 form (the server converts the ANSI form first). */
void runForwardedMain(void *text);
/* Tells waiting forwarding threads that the VM handle, the main class and
   the main method are published. */
void signalLaunchPublished(void);

#endif
