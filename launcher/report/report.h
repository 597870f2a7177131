/*
 * How the launcher's fixed messages (messages.h) reach the user: on
 * standard error, a console or in a message box. These calls never end the
 * process; only the launch sequence chooses an exit status.
 */
#ifndef LAUNCHER_REPORT_H
#define LAUNCHER_REPORT_H

#include <windows.h>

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

#endif
