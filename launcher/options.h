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
};

/* The executable folder: the path cut at its last backslash ("C:" for a
   program in a drive's root). False if there is none or it does not fit. */
bool executableFolder(const char *exePath, char *folder, size_t capacity);
/* The parent of folder; false when folder holds no backslash. */
bool parentFolder(const char *folder, char *parent, size_t capacity);
/* folder + tail into buffer; false if it does not fit. */
bool joinPath(char *buffer, size_t capacity, const char *folder, const char *tail);

/* Sets the application-path, application-name and policy options from the
   executable's path; the policy option names the policy file whether or
   not it exists. False if a text does not fit. */
bool composeApplicationOptions(OptionTexts *texts, const char *exePath);
/* The policy file's path inside the policy option. */
const char *policyFilePath(const OptionTexts *texts);
/* Sets the class-path, extension-directories and library-path options from
   the lib folders that exist (in order), the runtime home and the value of
   PATH (may be empty). False if a text does not fit. */
bool composeRuntimeOptions(OptionTexts *texts, const char *const *libFolders,
                           int libCount, const char *home, const char *pathValue);
/* The runtime directory from a "RuntimeLib" value: the value cut at its
   last backslash. False when it holds none or the folder does not fit. */
bool runtimeDirFromLibrary(char *dir, size_t capacity, const char *runtimeLib);

/* The home of the runtime whose jvm.dll is at library: the folder above
   its bin folder (<home>\bin\<vm>\jvm.dll). False when the path has not
   that shape or the home does not fit. */
bool runtimeHomeOfLibrary(const char *library, char *home, size_t capacity);

/* How many options a list asked for: the launcher's own and the VMARGS
   tokens. */
struct OptionTally {
    int own;
    int vmargs;
};

/* Fills options with the fixed entries that a runtime of this feature
   version takes (0: unknown, as for 6 and older), then the VMARGS tokens
   (vmargs may be NULL). From 7 on the toolkit option is left out, from 9
   on the extension-directories option. Returns the number of options, or
   -1 when they would be more than capacity; *tally counts them either
   way. */
int buildOptionList(JavaVMOption *options, int capacity, OptionTexts *texts,
                    char *vmargs, int feature, OptionTally *tally);

#endif
