/* Conversions between UTF-16 and the process's ANSI code page (CP_ACP),
   made with flags 0 as the narrow functions make them. */
#include <windows.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "paths/codepage.h"

/* The bytes of text in codePage, converted with flags, NUL-terminated, in
   new memory; NULL when they cannot be made. No unit takes more than three
   bytes in the code pages used here, so the size always fits an int. */
static char *multiByteText(UINT codePage, DWORD flags, const wchar_t *text)
{
    size_t length = wcslen(text);
    if (length >= INT_MAX / 3)
        return NULL;
    int units = static_cast<int>(length);
    int bytes = units == 0 ? 0 : WideCharToMultiByte(codePage, flags, text, units, NULL, 0, NULL, NULL);
    if (units > 0 && bytes <= 0)
        return NULL;
    char *converted = static_cast<char *>(malloc(static_cast<size_t>(bytes) + 1));
    if (converted == NULL)
        return NULL;
    if (bytes > 0)
        WideCharToMultiByte(codePage, flags, text, units, converted, bytes, NULL, NULL);
    converted[bytes] = '\0';
    return converted;
}

/* The ANSI bytes of text when it fits the code page, else NULL. Whether
   it fits is judged by converting the bytes back: only a text that comes
   back unchanged had an exact form for every character, whatever the code
   page (a single-byte one, a double-byte one, or UTF-8, where an unpaired
   surrogate has none). */
char *exactAnsiText(const wchar_t *text)
{
    char *ansi = multiByteText(CP_ACP, 0, text);
    if (ansi == NULL)
        return NULL;
    wchar_t *back = wideFromAnsi(ansi);
    bool same = back != NULL && wcscmp(back, text) == 0;
    free(back);
    if (!same) {
        free(ansi);
        return NULL;
    }
    return ansi;
}

/* ANSI bytes with "?" for what has no exact form. Best fit is asked off,
   which the UTF-8 code page does not allow (it has no look-alikes and
   gives an unpaired surrogate as U+FFFD). */
char *ansiText(const wchar_t *text)
{
    return multiByteText(CP_ACP, GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS, text);
}

/* The UTF-16 text of ANSI bytes, as the narrow functions read them. */
wchar_t *wideFromAnsi(const char *text)
{
    size_t length = strlen(text);
    if (length >= INT_MAX)
        return NULL;
    int bytes = static_cast<int>(length);
    int units = bytes == 0 ? 0 : MultiByteToWideChar(CP_ACP, 0, text, bytes, NULL, 0);
    if (bytes > 0 && units <= 0)
        return NULL;
    wchar_t *wide = static_cast<wchar_t *>(malloc((static_cast<size_t>(units) + 1) * sizeof(wchar_t)));
    if (wide == NULL)
        return NULL;
    if (units > 0)
        MultiByteToWideChar(CP_ACP, 0, text, bytes, wide, units);
    wide[units] = L'\0';
    return wide;
}

/* UTF-8 bytes of a UTF-16 text; an unpaired surrogate becomes U+FFFD. */
char *utf8Text(const wchar_t *text)
{
    return multiByteText(CP_UTF8, 0, text);
}

/* Bytes of text in the code page as the narrow functions write it. */
size_t ansiLength(const wchar_t *text)
{
    size_t length = wcslen(text);
    if (length == 0)
        return 0;
    if (length >= INT_MAX)
        return SIZE_MAX;
    int bytes = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), NULL, 0, NULL, NULL);
    return bytes > 0 ? static_cast<size_t>(bytes) : SIZE_MAX;
}

/* Whether length units fit: the same round trip as exactAnsiText, on a
   copy that ends after them. */
bool fitsCodePage(const wchar_t *text, size_t length)
{
    if (length == 0)
        return true;
    wchar_t *copy = static_cast<wchar_t *>(malloc((length + 1) * sizeof(wchar_t)));
    if (copy == NULL)
        return false;
    wmemcpy(copy, text, length);
    copy[length] = L'\0';
    char *ansi = exactAnsiText(copy);
    bool fits = ansi != NULL;
    free(copy);
    free(ansi);
    return fits;
}
