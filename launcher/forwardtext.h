/* The forwarded text: a second instance's argument vector as one line per
   entry (program name first), each ending in a line feed, then one NUL.
   There is no count and no escaping: the line feeds alone delimit the
   entries. Nothing here needs the operating system. */
#ifndef FORWARDTEXT_H
#define FORWARDTEXT_H

#include <stddef.h>

/* The DDE topic and item under which the text travels; both sides must
   name them alike. */
static const char COMMAND_LINE[] = "COMMAND_LINE";

/* Size in bytes of the forwarded text of argv: 1 + sum(length + 1). */
size_t forwardedTextSize(int argc, char *const *argv);
/* Builds the forwarded text of argv in new zero-filled memory of exactly
   forwardedTextSize bytes, stored in *size; NULL when out of memory. */
char *buildForwardedText(int argc, char *const *argv, size_t *size);
/* True when size received bytes can be run as a forwarded text: they end
   in a NUL and hold at least one line feed before it. */
bool isForwardedText(const char *data, size_t size);
/* Cuts a NUL-terminated text in place at each line feed and returns the
   lines in new memory (owned by the caller), their number in *count.
   Text after the last line feed is no line. NULL (count 0) when the text
   holds no line feed or the array cannot be made. */
char **splitLines(char *text, int *count);

#endif
