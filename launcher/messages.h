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

#endif
