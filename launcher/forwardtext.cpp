#include "forwardtext.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

/* Size of the forwarded text: each entry and its line feed, then a NUL. */
size_t forwardedTextSize(int argc, char *const *argv)
{
    size_t size = 1;
    for (int i = 0; i < argc; i++)
        size += strlen(argv[i]) + 1;
    return size;
}

/* Appends each entry and a line feed to a zero-filled buffer; the zero
   fill supplies the final NUL. */
char *buildForwardedText(int argc, char *const *argv, size_t *size)
{
    size_t total = forwardedTextSize(argc, argv);
    char *text = static_cast<char *>(calloc(total, 1));
    if (text == NULL)
        return NULL;
    size_t used = 0;
    for (int i = 0; i < argc; i++) {
        size_t length = strlen(argv[i]);
        memcpy(text + used, argv[i], length);
        used += length;
        text[used++] = '\n';
    }
    *size = total;
    return text;
}

/* The last byte must be the NUL so that nothing reads past the data. The
   line feed must come before the first NUL, where splitLines stops: a
   text with no line feed would make a line count of 0 and an argument
   array of -1 elements. */
bool isForwardedText(const char *data, size_t size)
{
    if (size == 0 || data[size - 1] != '\0')
        return false;
    return memchr(data, '\n', strlen(data)) != NULL;
}

/* Counts the line feeds first so the array has exactly one entry per line. */
char **splitLines(char *text, int *count)
{
    *count = 0;
    size_t lines = 0;
    for (const char *p = text; *p != '\0'; p++) {
        if (*p == '\n')
            lines++;
    }
    /* More lines than an int holds would turn the count negative. */
    if (lines == 0 || lines > INT_MAX)
        return NULL;
    char **result = static_cast<char **>(malloc(lines * sizeof(char *)));
    if (result == NULL)
        return NULL;
    char *start = text;
    size_t index = 0;
    for (char *p = text; index < lines; p++) {
        if (*p == '\n') {
            *p = '\0';
            result[index++] = start;
            start = p + 1;
        }
    }
    *count = static_cast<int>(lines);
    return result;
}
