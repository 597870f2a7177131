/* Every fixed message of the launcher. They reach the user through
   report.cpp: redirected standard error gets them unchanged through fputs
   on the text-mode stream, which turns the final LF into CR LF, so each
   arrives ending in CR CR LF. The Japanese ones are stored as Shift_JIS
   (code page 932) bytes, whatever the console uses; a console or a message
   box shows them converted from that code page. */
#ifndef MESSAGES_H
#define MESSAGES_H

extern const char MSG_VM_NOT_CREATED[];
extern const char MSG_CLASSLOADER_NOT_FOUND[];
extern const char MSG_GET_SYSTEM_LOADER_NOT_FOUND[];
extern const char MSG_GET_SYSTEM_LOADER_FAILED[];
extern const char MSG_TOOLKIT_NOT_DEFINED[];
extern const char MSG_LOADER_NOT_DEFINED[];
extern const char MSG_LOAD_NOT_FOUND[];
extern const char MSG_MAIN_NOT_FOUND[];
extern const char MSG_NOT_FORWARDED[];
extern const char MSG_NOT_TAKEN[];
extern const char MSG_LAUNCH_DAMAGED[];

/* Code page of a launcher text: SHIFT_JIS_CODE_PAGE for the three Japanese
   messages above, ANSI_CODE_PAGE (CP_ACP: the process's own) for every
   other text, the lines composed from Windows paths among them. */
enum { ANSI_CODE_PAGE = 0, SHIFT_JIS_CODE_PAGE = 932 };
unsigned messageCodePage(const char *text);

/* Pieces of the line that follows the VM message when no runtime could be
   used (composed in answer.cpp). */
extern const char MSG_ANSWER_RUNTIME[];
extern const char MSG_ANSWER_SEARCHED_DLL[];
extern const char MSG_ANSWER_IS_64_BIT[];
extern const char MSG_ANSWER_IS_32_BIT[];
extern const char MSG_ANSWER_POLICY_VERSION[];
extern const char MSG_ANSWER_POLICY_FILE[];
extern const char MSG_ANSWER_POLICY_END[];
extern const char MSG_ANSWER_NOT_LOADED[];
extern const char MSG_ANSWER_NOT_LOADED_END[];
extern const char MSG_ANSWER_NOT_A_RUNTIME[];
extern const char MSG_ANSWER_BOUNDS_VERSION[];
extern const char MSG_ANSWER_NO_RELEASE[];
extern const char MSG_ANSWER_OLDER_THAN[];
extern const char MSG_ANSWER_NEWER_THAN[];
extern const char MSG_ANSWER_NEEDS[];
extern const char MSG_ANSWER_RUNS_ON[];
extern const char MSG_ANSWER_NONE_64[];
extern const char MSG_ANSWER_NONE_32[];
extern const char MSG_ANSWER_LIST_SEPARATOR[];
extern const char MSG_ANSWER_JAVA_HOME[];
extern const char MSG_ANSWER_JAVA_HOME_UNSET[];
extern const char MSG_ANSWER_JAVA_HOME_VALUE[];
extern const char MSG_ANSWER_JAVA_HOME_VALUE_END[];
extern const char MSG_ANSWER_NONE_END[];
extern const char MSG_ANSWER_RUNTIME_IN[];
extern const char MSG_ANSWER_RUNTIME_UNNAMED[];
extern const char MSG_ANSWER_APPLICATION_UNNAMED[];
extern const char MSG_ANSWER_OPTIONS[];
extern const char MSG_ANSWER_OPTIONS_OWN[];
extern const char MSG_ANSWER_OPTIONS_FILE[];
extern const char MSG_ANSWER_OPTIONS_FILE_OWN[];
extern const char MSG_ANSWER_OPTIONS_MOST[];
extern const char MSG_ANSWER_OPTIONS_END[];
extern const char MSG_ANSWER_OPTIONS_FILE_END[];

/* Pieces of the line that reports an option the user adjusted that cannot
   be used (composed in useroptions.cpp). */
extern const char MSG_OPTIONS_PACKED[];
extern const char MSG_OPTIONS_LINE[];
extern const char MSG_OPTIONS_SEPARATOR[];
extern const char MSG_OPTIONS_NOT_UTF8[];
extern const char MSG_OPTIONS_NOT_IN_CODE_PAGE[];
extern const char MSG_OPTIONS_VARIABLE[];
extern const char MSG_OPTIONS_UNSET[];
extern const char MSG_OPTIONS_VARIABLE_NOT_IN_CODE_PAGE[];
extern const char MSG_OPTIONS_TOO_LONG[];
extern const char MSG_OPTIONS_TOO_LONG_END[];
extern const char MSG_OPTIONS_TOO_MANY[];
extern const char MSG_OPTIONS_TOO_MANY_END[];
extern const char MSG_OPTIONS_FILE_TOO_LARGE[];
extern const char MSG_OPTIONS_FILE_TOO_LARGE_END[];
extern const char MSG_OPTIONS_FILE_UNREADABLE[];
extern const char MSG_OPTIONS_FILE_UNREADABLE_END[];
extern const char MSG_OPTIONS_NO_MEMORY[];

/* A service executable started by a person: the usage text, and the
   pieces of the lines that name the service (composed in service/). */
extern const char MSG_SERVICE_USAGE[];
extern const char MSG_SERVICE_WRONG_ARGUMENT[];
extern const char MSG_SERVICE[];
extern const char MSG_SERVICE_INSTALLED[];
extern const char MSG_SERVICE_UNINSTALLED[];
extern const char MSG_SERVICE_RUNNING[];
extern const char MSG_SERVICE_STOPPED[];
extern const char MSG_SERVICE_STARTING[];
extern const char MSG_SERVICE_STOPPING[];
extern const char MSG_SERVICE_PAUSED[];
extern const char MSG_SERVICE_NOT_INSTALLED[];
extern const char MSG_SERVICE_EXISTS[];
extern const char MSG_SERVICE_NEEDS_ADMINISTRATOR[];
extern const char MSG_SERVICE_REFUSED[];
extern const char MSG_SERVICE_REFUSED_END[];
extern const char MSG_SERVICE_ENDED_STARTING[];
extern const char MSG_SERVICE_ENDED_STARTING_END[];
extern const char MSG_SERVICE_NOT_STOPPED[];
extern const char MSG_SERVICE_NOT_STARTED[];
extern const char MSG_SERVICE_PASSWORD_UNSET[];
extern const char MSG_SERVICE_PASSWORD_UNREADABLE[];
extern const char MSG_SERVICE_NO_LOG_FOLDER[];
extern const char MSG_SERVICE_NO_LOG_FOLDER_END[];
extern const char MSG_SERVICE_NO_LOGS[];
extern const char MSG_SERVICE_TOO_LONG[];
extern const char MSG_SERVICE_NO_FAILURE_FLAG[];
extern const char MSG_SERVICE_NO_DELAYED_START[];
/* The end user's messages of an executable with launch settings, by
   UserMessage (usermessages.h): their keys in the MESSAGES resource and
   their built-in English texts, plain ASCII, written as a messages file
   writes them ("\\n" a line break, "{app}" a placeholder). quelvan-pack
   reads these too: its template and its checks of a messages file. */
extern const char *const USER_MESSAGE_KEYS[];
extern const char *const USER_MESSAGE_TEXTS[];

/* Technical lines of an executable with launch settings where the fixed
   message is one of the Japanese ones. */
extern const char MSG_DETAIL_NO_CLASSLOADER[];
extern const char MSG_DETAIL_NO_MAIN[];
extern const char MSG_DETAIL_VM_REFUSED[];

#endif
