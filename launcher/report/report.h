/*
 * How the launcher's fixed messages (messages.h) reach the user: on
 * standard error, a console or in a message box. These calls never end the
 * process; only the launch sequence chooses an exit status.
 */
#ifndef LAUNCHER_REPORT_H
#define LAUNCHER_REPORT_H

#include <windows.h>

#include "report/usermessages.h"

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
/* ---- The end user's messages of an executable with launch settings ---- */

/* Chooses, once before any report, the sets of texts of the MESSAGES
   resource (text, size bytes; NULL for none) for the user's UI language:
   its own tag, else its language alone, and the default set
   (usermessages.h). oldestJava is the Java that a minimum of 0 in the
   launch settings stands for. */
void chooseUserMessages(const char *text, size_t size, int oldestJava);
/* Shows a failure in the end user's words: message in the chosen sets,
   else built in (messages.cpp), with {app} the product name of the launch
   settings or the file name, {java} the versions their bounds allow and
   {details} the technical line: the fixed message technical (ASCII) and
   then the exact line (either may be NULL). A console and a message box
   show the text exactly; redirected standard error gets a set's text in
   UTF-8 and the built-in English one in the code page, as the fixed
   messages. When the launch settings name a download page and message is
   no-runtime, wrong-bitness or wrong-version, a message box asks whether
   to open it (Yes opens it through the shell) and a stream gets the page
   on a line of its own. Never ends the process. */
void reportForUser(UserMessage message, const char *technical, const wchar_t *line);

/* In a windowed executable whose launch settings ask for it, and whose
   standard output or error the caller left unset: attaches to the console
   of the process that started it and makes that console the unset
   streams. Called first thing, before any VM takes the streams; does
   nothing without such a console. */
void attachParentConsole(void);

/* The text of the last message that the calls above showed (its lines,
   each ending as shown), "" before any: a service puts its failure in the
   event log too. */
const wchar_t *lastReport(void);

#endif
