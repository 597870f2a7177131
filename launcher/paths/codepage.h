/* Text between UTF-16, in which Windows and Java keep it, and the
   process's ANSI code page, in which the narrow (...A) functions, the VM's
   options and the forwarded text of earlier versions are written.

   A text fits the code page when each of its characters has an exact form
   there: converted to the code page and back it is the same text, with no
   look-alike put in (best fit turns "Ω" into "O") and no "?". The texts of
   a launch that fit are written in the code page exactly as the narrow
   functions always wrote them. */
#ifndef CODEPAGE_H
#define CODEPAGE_H

#include <stddef.h>

/* The ANSI bytes of text, NUL-terminated, in new memory owned by the
   caller, when text fits the code page; NULL when it does not (or without
   memory). */
char *exactAnsiText(const wchar_t *text);
/* The ANSI bytes of text in new memory owned by the caller, each
   character that has no exact form in the code page given as "?" (never
   a look-alike); NULL without memory. For texts the VM only shows. */
char *ansiText(const wchar_t *text);
/* The UTF-16 text of NUL-terminated ANSI bytes, read as the narrow
   functions read them, in new memory owned by the caller; NULL without
   memory. */
wchar_t *wideFromAnsi(const char *text);
/* The UTF-8 bytes of text, NUL-terminated, in new memory owned by the
   caller; NULL without memory. For lines that name paths exactly. */
char *utf8Text(const wchar_t *text);
/* True when the length units at text fit the code page (none always do). */
bool fitsCodePage(const wchar_t *text, size_t length);
/* The number of bytes text takes in the code page as the narrow functions
   write it (a character without an exact form takes the bytes of its
   stand-in): what a buffer of ANSI bytes had to hold for it. */
size_t ansiLength(const wchar_t *text);

#endif
