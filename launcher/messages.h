/* Every fixed message of the launcher. They are written unchanged with
   fputs on the text-mode standard error stream, which turns the final LF
   into CR LF, so each arrives ending in CR CR LF. The Japanese ones are
   stored as Shift_JIS (code page 932) bytes, whatever the console uses. */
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
extern const char MSG_ANSWER_NONE_64[];
extern const char MSG_ANSWER_NONE_32[];
extern const char MSG_ANSWER_LIST_SEPARATOR[];
extern const char MSG_ANSWER_JAVA_HOME[];
extern const char MSG_ANSWER_JAVA_HOME_UNSET[];
extern const char MSG_ANSWER_JAVA_HOME_VALUE[];
extern const char MSG_ANSWER_JAVA_HOME_VALUE_END[];
extern const char MSG_ANSWER_NONE_END[];
extern const char MSG_ANSWER_OPTIONS[];
extern const char MSG_ANSWER_OPTIONS_OWN[];
extern const char MSG_ANSWER_OPTIONS_MOST[];
extern const char MSG_ANSWER_OPTIONS_END[];

#endif
