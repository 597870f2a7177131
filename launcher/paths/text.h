/* Bounded text helpers: the caller owns every buffer and passes its
   capacity; nothing is ever cut, a text that does not fit is refused. */
#ifndef TEXT_H
#define TEXT_H

#include <stddef.h>

/* Copies text into buffer; false (buffer emptied) if it does not fit. */
bool copyText(char *buffer, size_t capacity, const char *text);
/* Appends text to the text in buffer; false (buffer unchanged) if the
   result would not fit. */
bool appendText(char *buffer, size_t capacity, const char *text);
/* Appends number in decimal, as appendText appends a text. */
bool appendNumber(char *buffer, size_t capacity, unsigned long number);
/* Position of the last c in text, or NULL (also for an empty text). */
const char *findLastChar(const char *text, char c);
char *findLastChar(char *text, char c);

/* True when a and b are the same text with ASCII letters folded to one
   case, as Windows compares the names of files and folders. */
bool equalsIgnoringCase(const char *a, const char *b);

#endif
