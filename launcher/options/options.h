/* Composing the VM option texts from folders and values that the caller
   has gathered; no operating-system calls, so it is tested on the host. */
#ifndef OPTIONS_H
#define OPTIONS_H

#include <stddef.h>
#include <jni.h>

#include "capacities.h"

#define TOOLKIT_OPTION "-Dawt.toolkit=Toolkit"
#define SECURITY_MANAGER_OPTION "-Djava.security.manager"
#define POLICY_OPTION_PREFIX "-Djava.security.policy="
/* What java itself tells the VM that started it. */
#define LAUNCHER_OPTION "-Dsun.java.launcher=SUN_STANDARD"
#define COMMAND_OPTION_PREFIX "-Dsun.java.command="
/* A class-data archive that the VM writes when it is missing or stale and
   reads at later starts (Java 19 and later). */
#define CDS_AUTO_OPTION "-XX:+AutoCreateSharedArchive"
#define CDS_ARCHIVE_OPTION_PREFIX "-XX:SharedArchiveFile="
/* The archive the VM writes at exit (Java 13 to 18, at a start that finds
   none; later starts name it with CDS_ARCHIVE_OPTION_PREFIX). */
#define CDS_DUMP_OPTION_PREFIX "-XX:ArchiveClassesAtExit="
/* The VM reports an archive that is missing, stale or not its own (and
   ends the process with 1 when it cannot write one); the launcher makes
   sure it can, and what java -jar would not print stays unprinted. */
#define CDS_QUIET_OPTION "-Xlog:cds*=off"

/* The option texts of the process, filled once by locateRuntime. They stay
   valid until VM creation returns, since the option array points at them. */
struct OptionTexts {
    char applicationPath[OPTION_CAPACITY];
    char applicationName[OPTION_CAPACITY];
    char policy[OPTION_CAPACITY]; /* empty when there is no policy file */
    char classPath[LIST_CAPACITY];
    char extensionDirs[LIST_CAPACITY];
    char libraryPath[LIST_CAPACITY];
    char runtimeDir[PATH_CAPACITY]; /* folder of jvm.dll; empty if unknown */
    /* The kind of product the texts are for: in memory, until
       composeClassPathOptions makes them a class-path product's. */
    const struct ProductOptions *product;
    char command[LIST_CAPACITY];        /* the command option; may be empty */
    char cdsArchive[OPTION_CAPACITY];   /* the archive option; may be empty */
};

/* The executable folder: the path cut at its last backslash ("C:" for a
   program in a drive's root). False if there is none or it does not fit. */
bool executableFolder(const char *exePath, char *folder, size_t capacity);
/* The parent of folder; false when folder holds no backslash. */
bool parentFolder(const char *folder, char *parent, size_t capacity);
/* folder + tail into buffer; false if it does not fit. */
bool joinPath(char *buffer, size_t capacity, const char *folder, const char *tail);

/* What a kind of product makes of the shared composition: its three list
   options, and its own fixed options before and after the shared ones.
   Each kind's unit supplies one; the shared code takes what it gets. */
struct ProductOptions {
    /* Sets the class-path, extension-directories and library-path options
       for the executable at exePath from the lib folders that exist (in
       order), the runtime home and the value of PATH (may be empty).
       False if a text does not fit. */
    bool (*composeLists)(OptionTexts *texts, const char *exePath,
                         const char *const *libFolders, int libCount, const char *home,
                         const char *pathValue);
    /* Puts the kind's fixed options for a runtime of this feature version
       that go before the shared ones, then those that go after the policy
       pair, into fixed (room for PRODUCT_OPTIONS_MOST each); returns how
       many it put. */
    int (*leadingOptions)(char **fixed, const OptionTexts *texts, int feature);
    int (*trailingOptions)(char **fixed, const OptionTexts *texts, int feature);
};

/* The most fixed options a kind puts on either side of the shared ones. */
enum { PRODUCT_OPTIONS_MOST = 5 };

/* The product that runs the application's JAR from memory: the toolkit
   option where the runtime takes it, and the current folder first on
   each list (options.cpp). */
extern const ProductOptions IN_MEMORY_PRODUCT;
/* The class-path product, whose executable is the first JAR of its class
   path, with the options java -jar gives (classpathoptions.cpp). */
extern const ProductOptions CLASS_PATH_PRODUCT;

/* Sets the application-path, application-name and policy options from the
   executable's path, and makes the texts an in-memory product's; the
   policy option names the policy file whether or not it exists. False if
   a text does not fit. */
bool composeApplicationOptions(OptionTexts *texts, const char *exePath);
/* The policy file's path inside the policy option. */
const char *policyFilePath(const OptionTexts *texts);
/* Sets the class-path, extension-directories and library-path options from
   the lib folders that exist (in order), the runtime home and the value of
   PATH (may be empty). False if a text does not fit. */
bool composeRuntimeOptions(OptionTexts *texts, const char *const *libFolders,
                           int libCount, const char *home, const char *pathValue);
/* The three list options: the class path begins with classPathHead, the
   other two with listHead; each lib folder follows, then the runtime
   home's extension folder and the value of PATH. False if a text does not
   fit. */
bool composeListOptions(OptionTexts *texts, const char *classPathHead, const char *listHead,
                        const char *const *libFolders, int libCount, const char *home,
                        const char *pathValue);

/* ---- The class-path product's options (classpathoptions.cpp) ----------- */

/* The same for a class-path product, whose executable ownJar is itself
   the application's JAR: the class path begins with ownJar, and none of
   the three options names the current folder, from which anyone could
   plant a class, an extension or a library. */
bool composeClassPathOptions(OptionTexts *texts, const char *ownJar,
                             const char *const *libFolders, int libCount, const char *home,
                             const char *pathValue);
/* The command option ("-Dsun.java.command=" + the executable's path and,
   when they all fit, the arguments after it, each after a space, as java
   names the command it runs); false if not even the path fits. */
bool composeCommandOption(OptionTexts *texts, const char *exePath, int argc,
                          const char *const *argv);

/* ---- Where a runtime keeps its parts ----------------------------------- */

/* The runtime directory from a "RuntimeLib" value: the value cut at its
   last backslash. False when it holds none or the folder does not fit. */
bool runtimeDirFromLibrary(char *dir, size_t capacity, const char *runtimeLib);

/* The home of the runtime whose jvm.dll is at library: the folder above
   its bin folder (<home>\bin\<vm>\jvm.dll). False when the path has not
   that shape or the home does not fit. */
bool runtimeHomeOfLibrary(const char *library, char *home, size_t capacity);

/* Options that go around the VMARGS tokens: before them the heap sizes,
   after them the options file's options (either list may be empty). */
struct ExtraOptions {
    char *const *before;
    int beforeCount;
    char *const *after;
    int afterCount;
};

/* How many options a list asked for: the launcher's own (with the heap
   sizes before the tokens), the VMARGS tokens and the options file's. */
struct OptionTally {
    int own;
    int vmargs;
    int file;
};

/* Fills options with the fixed entries that a runtime of this feature
   version takes (0: unknown, as for 6 and older), then extra's options
   before, the VMARGS tokens (vmargs may be NULL) and extra's options after
   (extra may be NULL). The kind of product of texts puts its own fixed
   options first and after the policy pair: an in-memory product the
   toolkit option up to 6; a class-path product the launcher and command
   options and, from 19 on, the class-data archive options when an archive
   is named. From 9 on the extension-directories option is left out. Returns the number of options, or -1 when they would be more than
   capacity; *tally counts them either way. */
int buildOptionList(JavaVMOption *options, int capacity, OptionTexts *texts,
                    char *vmargs, int feature, const ExtraOptions *extra, OptionTally *tally);

/* The thread stack size that the options ask for: the last -Xss<size>
   (or -XX:ThreadStackSize=<kilobytes>), as java reads it (a number with
   an optional k, m or g). False when no option asks for one. */
bool requestedStackSize(const JavaVMOption *options, int count, unsigned long long *bytes);

#endif
