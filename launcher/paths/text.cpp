#include "paths/text.h"

#include <stdio.h>
#include <string.h>

/* Copies text into buffer; false (buffer emptied) if it does not fit. */
bool copyText(char *buffer, size_t capacity, const char *text)
{
    if (capacity == 0)
        return false;
    buffer[0] = '\0';
    return appendText(buffer, capacity, text);
}

/* Appends text; false (buffer unchanged) if the result would not fit. */
bool appendText(char *buffer, size_t capacity, const char *text)
{
    size_t used = strnlen(buffer, capacity);
    size_t length = strlen(text);
    if (used >= capacity || length >= capacity - used)
        return false;
    memcpy(buffer + used, text, length + 1);
    return true;
}

/* Appends a number in decimal. */
bool appendNumber(char *buffer, size_t capacity, unsigned long number)
{
    char digits[24];
    snprintf(digits, sizeof digits, "%lu", number);
    return appendText(buffer, capacity, digits);
}

/* Position of the last c in text, or NULL; searches from the end. */
const char *findLastChar(const char *text, char c)
{
    for (size_t i = strlen(text); i > 0; i--) {
        if (text[i - 1] == c)
            return text + i - 1;
    }
    return NULL;
}

/* Writable twin of the above, for texts the caller cuts in place. */
char *findLastChar(char *text, char c)
{
    return const_cast<char *>(findLastChar(static_cast<const char *>(text), c));
}

/* ASCII letters folded to lower case; other bytes compared as they are. */
bool equalsIgnoringCase(const char *a, const char *b)
{
    for (;; a++, b++) {
        char left = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
        char right = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (left != right)
            return false;
        if (left == '\0')
            return true;
    }
}
