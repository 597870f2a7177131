#include "report/messages.h"

#include "report/usermessages.h"

/* "JavaVM を作成できませんでした。" */
const char MSG_VM_NOT_CREATED[] =
    "JavaVM \x82\xf0\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1"
    "\x82\xc5\x82\xb5\x82\xbd\x81" "B\r\n";
/* "ClassLoader が見つかりません。" */
const char MSG_CLASSLOADER_NOT_FOUND[] =
    "ClassLoader \x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1"
    "\x81" "B\r\n";
const char MSG_GET_SYSTEM_LOADER_NOT_FOUND[] =
    "Fail to find method: ClassLoader#getSystemClassLoader()\r\n";
const char MSG_GET_SYSTEM_LOADER_FAILED[] =
    "Fail to execute method: ClassLoader#getSystemClassLoader()\r\n";
/* The misspelling is part of the message that users and scripts know. */
const char MSG_TOOLKIT_NOT_DEFINED[] = "Fialed to define class: Toolkit\r\n";
const char MSG_LOADER_NOT_DEFINED[] = "Fail to define class: Loader\r\n";
const char MSG_LOAD_NOT_FOUND[] = "Fail to find method: Loader#load(byte[])\r\n";
/* "main が実装されていません。" */
const char MSG_MAIN_NOT_FOUND[] =
    "main \x82\xaa\x8e\xc0\x91\x95\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9"
    "\x82\xf1\x81" "B\r\n";
/* DDE_CONNECT: the running instance did not acknowledge this start's
   command line within the wait; the line is not run. */
const char MSG_NOT_FORWARDED[] = "Fail to forward command line to the running instance\r\n";
/* DDE_CONNECT: the command line holds characters outside the system's
   code page, and the running instance is of an earlier version, which
   takes only text in it; nothing was sent. */
const char MSG_NOT_TAKEN[] =
    "Fail to forward command line to the running instance: it is of an earlier version, "
    "which takes only characters of the system code page\r\n";
/* The LAUNCH resource that the packing tool wrote cannot be read: the
   file was changed after packing. */
const char MSG_LAUNCH_DAMAGED[] =
    "The executable's launch settings are damaged: pack the application again\r\n";

/* The line after the VM message when no runtime could be used, e.g.
   "Java runtime C:\Java\bin\server\jvm.dll is 64-bit: use the 64-bit
   executable." or "No 32-bit Java runtime found; looked in C:\App\jre,
   C:\jre, JAVA_HOME (not set), the registry, the installation folders and
   the DLL search path." */
const char MSG_ANSWER_RUNTIME[] = "Java runtime ";
/* The name of a jvm.dll that the standard DLL search found. */
const char MSG_ANSWER_SEARCHED_DLL[] = "jvm.dll on the DLL search path";
const char MSG_ANSWER_IS_64_BIT[] = " is 64-bit: use the 64-bit executable.\r\n";
const char MSG_ANSWER_IS_32_BIT[] = " is 32-bit: use the 32-bit executable.\r\n";
const char MSG_ANSWER_POLICY_VERSION[] = " is Java ";
const char MSG_ANSWER_POLICY_FILE[] = ", too new for the policy file ";
const char MSG_ANSWER_POLICY_END[] =
    ": Java 24 and later cannot run an application under a security manager.\r\n";
const char MSG_ANSWER_NOT_LOADED[] = " would not load (Windows error ";
const char MSG_ANSWER_NOT_LOADED_END[] = ").\r\n";
const char MSG_ANSWER_NOT_A_RUNTIME[] = " lacks the JNI entry points (JNI_CreateJavaVM).\r\n";
/* A runtime outside the application's bounds, e.g. "Java runtime
   C:\jdk8\bin\server\jvm.dll is Java 8, older than the 11 this
   application needs." */
const char MSG_ANSWER_BOUNDS_VERSION[] = " is Java ";
const char MSG_ANSWER_NO_RELEASE[] = " has no release file (Java 6 or older)";
const char MSG_ANSWER_OLDER_THAN[] = ", older than the ";
const char MSG_ANSWER_NEWER_THAN[] = ", newer than the ";
const char MSG_ANSWER_NEEDS[] = " this application needs.\r\n";
const char MSG_ANSWER_RUNS_ON[] = " this application runs on.\r\n";
const char MSG_ANSWER_NONE_64[] = "No 64-bit Java runtime found; looked in ";
const char MSG_ANSWER_NONE_32[] = "No 32-bit Java runtime found; looked in ";
const char MSG_ANSWER_LIST_SEPARATOR[] = ", ";
const char MSG_ANSWER_JAVA_HOME[] = "JAVA_HOME";
const char MSG_ANSWER_JAVA_HOME_UNSET[] = " (not set)";
const char MSG_ANSWER_JAVA_HOME_VALUE[] = " (";
const char MSG_ANSWER_JAVA_HOME_VALUE_END[] = ")";
const char MSG_ANSWER_NONE_END[] =
    ", the registry, the installation folders and the DLL search path.\r\n";
/* A runtime in a folder that the VM cannot be given (a name outside the
   code page, on a volume that keeps no short names), e.g. "Java runtime in
   D:\Java\日本 cannot be used: ..."; and the line that ends a start whose
   own folder or file (the executable, its policy file, a JAR of its lib
   folders) is such a one, e.g. "D:\Apps\日本 has characters ...". The
   paths are named exactly. */
const char MSG_ANSWER_RUNTIME_IN[] = "Java runtime in ";
const char MSG_ANSWER_RUNTIME_UNNAMED[] =
    " cannot be used: that folder's name has characters outside the system's code page and "
    "no short (8.3) name.\r\n";
const char MSG_ANSWER_APPLICATION_UNNAMED[] =
    " has characters outside the system's code page and no short (8.3) name: Java cannot be "
    "given its path.\r\n";


/* The line after the VM message when a runtime was found but the VM
   options do not fit, e.g. "The executable asks for 61 VM options and the
   launcher needs 8 of its own on this runtime: more than the 64 it can
   pass; pack the application with fewer --vmargs options." With an options
   file: "The executable asks for 50 VM options, its options file for 10,
   and the launcher needs 8 ..." */
const char MSG_ANSWER_OPTIONS[] = "The executable asks for ";
const char MSG_ANSWER_OPTIONS_FILE[] = " VM options, its options file for ";
const char MSG_ANSWER_OPTIONS_FILE_OWN[] = ", and the launcher needs ";
const char MSG_ANSWER_OPTIONS_OWN[] = " VM options and the launcher needs ";
const char MSG_ANSWER_OPTIONS_MOST[] = " of its own on this runtime: more than the ";
const char MSG_ANSWER_OPTIONS_END[] =
    " it can pass; pack the application with fewer --vmargs options.\r\n";
const char MSG_ANSWER_OPTIONS_FILE_END[] =
    " it can pass; use fewer options in the options file or in --vmargs.\r\n";

/* An option the user adjusted that cannot be used, e.g. "C:\App\App.vmoptions,
   line 3: the environment variable LOGS is not set (write %% for a percent
   sign)." or "The VM options packed in the executable: ..." */
const char MSG_OPTIONS_PACKED[] = "The VM options packed in the executable: ";
const char MSG_OPTIONS_LINE[] = ", line ";
const char MSG_OPTIONS_SEPARATOR[] = ": ";
const char MSG_OPTIONS_NOT_UTF8[] = "not UTF-8 text.\r\n";
const char MSG_OPTIONS_NOT_IN_CODE_PAGE[] =
    "a character outside the system's code page, which Java cannot receive.\r\n";
const char MSG_OPTIONS_VARIABLE[] = "the environment variable ";
const char MSG_OPTIONS_UNSET[] = " is not set (write %% for a percent sign).\r\n";
const char MSG_OPTIONS_VARIABLE_NOT_IN_CODE_PAGE[] =
    " holds a character outside the system's code page, which Java cannot receive.\r\n";
const char MSG_OPTIONS_TOO_LONG[] = "longer than the ";
const char MSG_OPTIONS_TOO_LONG_END[] = " bytes a VM option can have.\r\n";
const char MSG_OPTIONS_TOO_MANY[] = "more options than the launcher can give the VM (";
const char MSG_OPTIONS_TOO_MANY_END[] = " in all).\r\n";
const char MSG_OPTIONS_FILE_TOO_LARGE[] = "larger than the ";
const char MSG_OPTIONS_FILE_TOO_LARGE_END[] = " bytes the launcher reads.\r\n";
const char MSG_OPTIONS_FILE_UNREADABLE[] = "cannot be read (Windows error ";
const char MSG_OPTIONS_FILE_UNREADABLE_END[] = ").\r\n";
const char MSG_OPTIONS_NO_MEMORY[] = "not enough memory to expand them.\r\n";

/* A service executable started by a person. */
const char MSG_SERVICE_USAGE[] =
    "Usage: this executable manages its Windows service:\r\n"
    "  install [--start auto|delayed|manual] [--account LocalService|NetworkService|LocalSystem]\r\n"
    "          [--account NAME --password-env VARIABLE | --password-file FILE] [-- ARGUMENTS]\r\n"
    "  uninstall | start | stop\r\n"
    "  status    exit status 0 running, 3 stopped, 1 anything else\r\n"
    "  run [-- ARGUMENTS]  runs the service here, in the console; Ctrl+C stops it\r\n";
const char MSG_SERVICE_WRONG_ARGUMENT[] = "Unknown command or option: ";
/* "Service NAME is installed.": the name goes between the pieces. */
const char MSG_SERVICE[] = "Service ";
const char MSG_SERVICE_INSTALLED[] = " is installed.\r\n";
const char MSG_SERVICE_UNINSTALLED[] = " is uninstalled.\r\n";
const char MSG_SERVICE_RUNNING[] = " is running.\r\n";
const char MSG_SERVICE_STOPPED[] = " is stopped.\r\n";
const char MSG_SERVICE_STARTING[] = " is starting.\r\n";
const char MSG_SERVICE_STOPPING[] = " is stopping.\r\n";
const char MSG_SERVICE_PAUSED[] = " is paused or pausing.\r\n";
const char MSG_SERVICE_NOT_INSTALLED[] = " is not installed.\r\n";
const char MSG_SERVICE_EXISTS[] = " is installed already: uninstall it first.\r\n";
const char MSG_SERVICE_NEEDS_ADMINISTRATOR[] =
    ": managing a service needs an administrator's console (Run as administrator).\r\n";
const char MSG_SERVICE_REFUSED[] = ": the service manager refused (Windows error ";
const char MSG_SERVICE_REFUSED_END[] = ").\r\n";
const char MSG_SERVICE_ENDED_STARTING[] = " stopped while starting (exit code ";
const char MSG_SERVICE_ENDED_STARTING_END[] = ").\r\n";
const char MSG_SERVICE_NOT_STOPPED[] = " did not stop in time.\r\n";
const char MSG_SERVICE_NOT_STARTED[] = " did not start in time.\r\n";
const char MSG_SERVICE_PASSWORD_UNSET[] = ": the variable that holds the password is not set.\r\n";
const char MSG_SERVICE_PASSWORD_UNREADABLE[] = ": the password file cannot be read.\r\n";
const char MSG_SERVICE_NO_LOG_FOLDER[] =
    ": the log folder cannot be made or given to the service's account (Windows error ";
const char MSG_SERVICE_NO_LOG_FOLDER_END[] = "): give the account write rights on it.\r\n";
/* "Service NAME: its logs cannot be written (Windows error N)." in the
   event log, when the service runs without them. */
const char MSG_SERVICE_NO_LOGS[] = ": its logs cannot be written (Windows error ";
const char MSG_SERVICE_TOO_LONG[] = ": the command line is too long for the service manager.\r\n";
/* A service manager older than Windows Vista's, or Wine's, does not know
   these settings; the service is installed without them. */
const char MSG_SERVICE_NO_FAILURE_FLAG[] =
    ": this service manager does not keep the failure-actions flag: a non-zero exit is not "
    "counted as a failure.\r\n";
const char MSG_SERVICE_NO_DELAYED_START[] =
    ": this service manager does not keep a delayed start: the service starts with the "
    "automatic ones.\r\n";
const char *const USER_MESSAGE_KEYS[USER_MESSAGE_COUNT] = {
    "no-runtime", "wrong-bitness", "wrong-version", "unusable-runtime", "vm-failed",
    "damaged", "options-file", "not-forwarded", "start-failed", "download-question",
    "java-at-least", "java-at-most", "java-between", "java-exactly",
};
const char *const USER_MESSAGE_TEXTS[USER_MESSAGE_COUNT] = {
    "{app} needs Java {java}, and none was found on this computer. Install it, then start "
    "{app} again.\\n{details}",
    "The Java on this computer does not match this edition of {app}: one is 32-bit, the "
    "other 64-bit. Install Java {java} of the other kind, or use the other edition of "
    "{app}.\\n{details}",
    "{app} needs Java {java}, and the Java on this computer is another version. Install Java "
    "{java}, then start {app} again.\\n{details}",
    "{app} found Java on this computer but cannot use it. Installing Java {java} again may "
    "help.\\n{details}",
    "Java could not start {app}. Installing {app} again may help.\\n{details}",
    "{app} cannot start because its program file is damaged. Install {app} again.\\n{details}",
    "{app} cannot start because one of its Java options cannot be used. If you changed its "
    "options file, correct or remove that line, then start {app} again.\\n{details}",
    "{app} is running already, but it did not take this request. Wait a moment, then try "
    "again.\\n{details}",
    "{app} could not start: part of it is missing or damaged. Install {app} again.\\n{details}",
    "Open the web page where you can get Java {java}?",
    "{min} or later",
    "{max} or earlier",
    "{min} to {max}",
    "{min}",
};

const char MSG_DETAIL_NO_CLASSLOADER[] = "The Java runtime has no java.lang.ClassLoader.";
const char MSG_DETAIL_NO_MAIN[] = "The main class has no main(String[]) method.";
const char MSG_DETAIL_VM_REFUSED[] = "The Java runtime refused to create its VM.";

unsigned messageCodePage(const char *text)
{
    if (text == MSG_VM_NOT_CREATED || text == MSG_CLASSLOADER_NOT_FOUND ||
        text == MSG_MAIN_NOT_FOUND)
        return SHIFT_JIS_CODE_PAGE;
    return ANSI_CODE_PAGE;
}
