/* Options a user adjusts without repacking, in executables with launch
   settings: the options file beside the executable (App.vmoptions for
   App.exe), one option a line, and the %NAME% references in it and in the
   VM options packed in the executable. No operating-system calls: the
   caller hands in how a line is decoded into the process's code page and
   how an environment variable is read, so it is tested on the host. */
#ifndef USEROPTIONS_H
#define USEROPTIONS_H

#include <stddef.h>

#include "capacities.h"

enum {
    VARIABLE_NAME_CAPACITY = 256, /* a longer name counts as unset */
    OPTIONS_FILE_LIMIT = 65536    /* the largest options file read, in bytes */
};

/* Why an option cannot be used. */
enum OptionsProblem {
    OPTIONS_FINE = 0,
    OPTIONS_NOT_UTF8,                 /* the line is not UTF-8 text */
    OPTIONS_NOT_IN_CODE_PAGE,         /* it holds a character the VM cannot receive */
    OPTIONS_UNSET_VARIABLE,           /* %NAME% names a variable that is not set */
    OPTIONS_VARIABLE_NOT_IN_CODE_PAGE, /* the variable's value holds such a character */
    OPTIONS_TOO_LONG,                 /* longer than an option can be */
    OPTIONS_TOO_MANY,                 /* more options than the VM can be given */
    OPTIONS_FILE_TOO_LARGE,           /* the file is larger than OPTIONS_FILE_LIMIT */
    OPTIONS_FILE_UNREADABLE,          /* the file exists but cannot be read */
    OPTIONS_NO_MEMORY                 /* no memory for the expanded packed options */
};

struct OptionsReport {
    OptionsProblem problem;
    int line;                          /* the file's line, from 1; 0: the whole text */
    char name[VARIABLE_NAME_CAPACITY]; /* the variable of a variable problem */
    unsigned long error;               /* the Windows error of an unreadable file */
};

/* What reading a variable gave. */
enum LookupResult {
    VARIABLE_FOUND,
    VARIABLE_UNSET,
    VARIABLE_NOT_IN_CODE_PAGE /* its value cannot be written in the code page */
};

/* Reads the environment variable name: sets *length to its value's length
   in bytes (without the NUL) and, when the value fits capacity with its
   NUL, writes it into value. */
typedef LookupResult (*VariableLookup)(void *context, const char *name, char *value,
                                       size_t capacity, size_t *length);

/* Decodes the length bytes of a UTF-8 line into text (capacity bytes, in
   the process's code page, NUL-terminated). OPTIONS_FINE, or why not:
   OPTIONS_NOT_UTF8, OPTIONS_NOT_IN_CODE_PAGE, OPTIONS_TOO_LONG. */
typedef OptionsProblem (*LineDecoder)(void *context, const char *utf8, size_t length, char *text,
                                      size_t capacity);

/* What a %NAME% stands for. */
struct Expansion {
    const char *exeDir;    /* %EXEDIR%: the executable's folder */
    VariableLookup lookup; /* any other name */
    void *context;         /* handed to lookup */
};

/* Expands text (NUL-terminated) into out (capacity bytes; out may be NULL
   when capacity is 0): %NAME%, with a name of letters, digits and "_",
   becomes the executable's folder for EXEDIR and the environment variable
   of that name otherwise; %% becomes %; any other % stays as written (so
   HotSpot's own %p and %t keep working). Sets *needed to the length of the
   whole expansion (without its NUL), also when it does not fit. False, with
   report's problem (and name), when a variable is unset or its value
   cannot be received, or (OPTIONS_TOO_LONG) when the result does not fit. */
bool expandVariables(const char *text, char *out, size_t capacity, size_t *needed,
                     const Expansion *expansion, OptionsReport *report);

/* Reads the text of an options file (length bytes): a UTF-8 byte-order
   mark at its start is skipped; each line (ending in LF or CR LF) is one
   option, spaces and all, but for the spaces and tabs at its two ends;
   blank lines and lines whose first character is "#" are left out. Each
   option is decoded, expanded and stored in options[*count] (at most
   maxOptions of LIST_CAPACITY bytes). False, with report (and its line),
   at the first line that cannot be used: none is ever left out. */
bool readOptionsFile(const char *text, size_t length, LineDecoder decode, void *decodeContext,
                     const Expansion *expansion, char (*options)[LIST_CAPACITY], int maxOptions,
                     int *count, OptionsReport *report);

/* The line (ending in CR LF) that reports a problem: of the options file at
   source (with its line number when the report has one), or, with source
   NULL, of the VM options packed in the executable. False when it does not
   fit capacity. */
bool composeOptionsReport(char *buffer, size_t capacity, const char *source,
                          const OptionsReport *report);

#endif
