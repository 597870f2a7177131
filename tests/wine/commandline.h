/*
 * For the test programs that start another program with the rest of their
 * own command line (envrun.c, tests/windowed/startwindowed.c): that rest is
 * handed on as Windows passed it, so that the program started parses its
 * arguments from the very same text.
 */
#ifndef TESTS_COMMANDLINE_H
#define TESTS_COMMANDLINE_H

#include <wchar.h>

/* The command line after this program's own name and the given number of
   its arguments, as Windows passed it (quoted words skipped whole). */
static wchar_t *restOfCommandLine(wchar_t *line, int skip)
{
    for (int word = 0; word <= skip; word++) {
        int quoted = 0;
        while (*line == L' ' || *line == L'\t')
            line++;
        while (*line != L'\0' && (quoted || (*line != L' ' && *line != L'\t'))) {
            if (*line == L'"')
                quoted = !quoted;
            line++;
        }
    }
    while (*line == L' ' || *line == L'\t')
        line++;
    return line;
}

#endif
