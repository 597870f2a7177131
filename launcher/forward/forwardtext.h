/* The forwarded text: a second instance's argument vector as one line per
   entry (program name first), each ending in a line feed, then one NUL.
   There is no count and no escaping: the line feeds alone delimit the
   entries. Nothing here needs the operating system.

   It travels in one of two forms. A command line whose every character
   fits the ANSI code page goes as ANSI bytes under the item COMMAND_LINE,
   exactly as every earlier version sent it, so that a running instance of
   an earlier version still takes it. Any other command line goes as UTF-16
   units (line feed and NUL each one unit) under the item
   COMMAND_LINE_UTF16, which an earlier version does not serve: before it
   pokes, the sender requests that item, and only a reply of the form below
   tells it that the running instance takes the text. An earlier version
   answers that request with no data (and would acknowledge a poke of any
   item without running it). */
#ifndef FORWARDTEXT_H
#define FORWARDTEXT_H

#include <stddef.h>
#include <stdint.h>

/* The DDE topic, and the item of the ANSI form; both sides must name them
   alike. */
static const char COMMAND_LINE[] = "COMMAND_LINE";
/* The item of the UTF-16 form, requested and poked on the same topic. */
static const char COMMAND_LINE_UTF16[] = "COMMAND_LINE_UTF16";

/* The reply to a request of COMMAND_LINE_UTF16: the running instance's
   process id, then the number of the text form it takes (8 bytes, in the
   machine's byte order). The reply to a request of COMMAND_LINE is the
   process id alone (4 bytes). */
struct Utf16FormReply {
    uint32_t processId;
    uint32_t form;
};
enum { UTF16_TEXT_FORM = 1 };

/* Size in bytes of the ANSI forwarded text of argv: 1 + sum(length + 1). */
size_t forwardedTextSize(int argc, char *const *argv);
/* Size in UTF-16 units of the UTF-16 forwarded text of argv. */
size_t forwardedTextSize(int argc, wchar_t *const *argv);
/* Builds the forwarded text of argv in new zero-filled memory of exactly
   forwardedTextSize bytes or units, stored in *size; NULL when out of
   memory. */
char *buildForwardedText(int argc, char *const *argv, size_t *size);
wchar_t *buildForwardedText(int argc, wchar_t *const *argv, size_t *size);
/* True when size received bytes or units can be run as a forwarded text:
   they end in a NUL and hold at least one line feed before it. */
bool isForwardedText(const char *data, size_t size);
bool isForwardedText(const wchar_t *data, size_t size);
/* Cuts a NUL-terminated text in place at each line feed and returns the
   lines in new memory (owned by the caller), their number in *count.
   Text after the last line feed is no line. NULL (count 0) when the text
   holds no line feed or the array cannot be made. */
char **splitLines(char *text, int *count);
wchar_t **splitLines(wchar_t *text, int *count);

#endif
