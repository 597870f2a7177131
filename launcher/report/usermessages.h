/* The words of a failed start for the end user of an executable with
   launch settings: the set of texts for the user's UI language, chosen
   from the MESSAGES resource that quelvan-pack writes, each text falling
   back to the default set's and then to the built-in English one, with its
   placeholders filled in. No operating-system calls, so it is tested on
   the host; the built-in texts live in messages.cpp, and report.cpp shows
   the result.

   The MESSAGES text is UTF-8: for each set a "[tag]" line ("[default]"
   for the default set), then its "key=text" lines, in which "\n" stands
   for a line break, "\\" for a backslash and "{name}" for a placeholder. */
#ifndef LAUNCHER_USERMESSAGES_H
#define LAUNCHER_USERMESSAGES_H

#include <stddef.h>

/* The messages, in the order of USER_MESSAGE_KEYS and USER_MESSAGE_TEXTS
   (messages.cpp). */
enum UserMessage {
    USER_NO_RUNTIME,
    USER_WRONG_BITNESS,
    USER_WRONG_VERSION,
    USER_UNUSABLE_RUNTIME,
    USER_VM_FAILED,
    USER_DAMAGED,
    USER_OPTIONS_FILE,
    USER_NOT_FORWARDED,
    USER_START_FAILED,
    USER_DOWNLOAD_QUESTION,
    USER_JAVA_AT_LEAST,
    USER_JAVA_AT_MOST,
    USER_JAVA_BETWEEN,
    USER_JAVA_EXACTLY,
    USER_MESSAGE_COUNT
};

/* A set of the MESSAGES text: its lines, not NUL-terminated; size 0 for
   none. */
struct MessageSection {
    const char *text;
    size_t size;
};

/* The sets to read texts from: the one for the UI language, and the
   default set; either may be empty. */
struct MessageChoice {
    MessageSection chosen;
    MessageSection fallback;
    bool translated;  /* a text of either comes from the resource */
};

/* Picks from the MESSAGES text (size bytes; NULL for none) the set whose
   tag is uiTag ("pt-BR", any case), else the set of its language alone
   ("pt"), else none; and the default set. */
void chooseMessageSets(const char *text, size_t size, const char *uiTag, MessageChoice *sets);

/* The text of message (not NUL-terminated, escaped as in the resource):
   the chosen set's, else the default set's, else the built-in one;
   *fromSet tells whether it came from a set. */
const char *userMessageText(const MessageChoice *sets, UserMessage message, size_t *length,
                            bool *fromSet);

/* A placeholder's name and the text (UTF-8, NUL-terminated) it stands for. */
struct Placeholder {
    const char *name;
    const char *value;
};

/* Writes text (length bytes, escaped as in the resource) into buffer
   (capacity bytes, NUL-terminated) with its escapes undone and each
   placeholder of values replaced by its value; a placeholder not among
   values stays as written. False when the result does not fit: buffer
   then holds what fitted. */
bool expandUserText(char *buffer, size_t capacity, const char *text, size_t length,
                    const Placeholder *values, size_t count);

/* Writes into buffer the Java versions that the bounds (0 where there is
   none; a minimum of 0 counts as oldest) allow, in the words of the
   java-* texts of sets. False when they do not fit. */
bool composeJavaVersions(char *buffer, size_t capacity, const MessageChoice *sets, int minJava,
                         int maxJava, int oldest);

#endif
