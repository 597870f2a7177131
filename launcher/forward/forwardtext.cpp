#include "forward/forwardtext.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

/* Both forms of the text differ only in the width of their units: each
   operation below is written once for a unit type and named twice. */

namespace {

/* Length of a NUL-terminated text in units. */
template <typename Unit> size_t textLength(const Unit *text)
{
    size_t length = 0;
    while (text[length] != 0)
        length++;
    return length;
}

/* Size of the forwarded text: each entry and its line feed, then a NUL. */
template <typename Unit> size_t textSize(int argc, Unit *const *argv)
{
    size_t size = 1;
    for (int i = 0; i < argc; i++)
        size += textLength(argv[i]) + 1;
    return size;
}

/* Appends each entry and a line feed to a zero-filled buffer; the zero
   fill supplies the final NUL. */
template <typename Unit> Unit *buildText(int argc, Unit *const *argv, size_t *size)
{
    size_t total = textSize(argc, argv);
    Unit *text = static_cast<Unit *>(calloc(total, sizeof(Unit)));
    if (text == NULL)
        return NULL;
    size_t used = 0;
    for (int i = 0; i < argc; i++) {
        size_t length = textLength(argv[i]);
        memcpy(text + used, argv[i], length * sizeof(Unit));
        used += length;
        text[used++] = '\n';
    }
    *size = total;
    return text;
}

/* The last unit must be the NUL so that nothing reads past the data. The
   line feed must come before the first NUL, where splitLines stops: a
   text with no line feed would make a line count of 0 and an argument
   array of -1 elements. */
template <typename Unit> bool isText(const Unit *data, size_t size)
{
    if (size == 0 || data[size - 1] != 0)
        return false;
    for (const Unit *p = data; *p != 0; p++) {
        if (*p == '\n')
            return true;
    }
    return false;
}

/* Counts the line feeds first so the array has exactly one entry per line. */
template <typename Unit> Unit **splitText(Unit *text, int *count)
{
    *count = 0;
    size_t lines = 0;
    for (const Unit *p = text; *p != 0; p++) {
        if (*p == '\n')
            lines++;
    }
    /* More lines than an int holds would turn the count negative. */
    if (lines == 0 || lines > INT_MAX)
        return NULL;
    Unit **result = static_cast<Unit **>(malloc(lines * sizeof(Unit *)));
    if (result == NULL)
        return NULL;
    Unit *start = text;
    size_t index = 0;
    for (Unit *p = text; index < lines; p++) {
        if (*p == '\n') {
            *p = 0;
            result[index++] = start;
            start = p + 1;
        }
    }
    *count = static_cast<int>(lines);
    return result;
}

} // namespace

size_t forwardedTextSize(int argc, char *const *argv)
{
    return textSize(argc, argv);
}

size_t forwardedTextSize(int argc, wchar_t *const *argv)
{
    return textSize(argc, argv);
}

char *buildForwardedText(int argc, char *const *argv, size_t *size)
{
    return buildText(argc, argv, size);
}

wchar_t *buildForwardedText(int argc, wchar_t *const *argv, size_t *size)
{
    return buildText(argc, argv, size);
}

bool isForwardedText(const char *data, size_t size)
{
    return isText(data, size);
}

bool isForwardedText(const wchar_t *data, size_t size)
{
    return isText(data, size);
}

char **splitLines(char *text, int *count)
{
    return splitText(text, count);
}

wchar_t **splitLines(wchar_t *text, int *count)
{
    return splitText(text, count);
}
