#include "paths/pathform.h"

#include <wchar.h>

namespace {

/* Where the name that starts at text + start ends: the next backslash, or
   the end of the text. */
size_t endOfName(const wchar_t *text, size_t start)
{
    while (text[start] != L'\0' && text[start] != L'\\')
        start++;
    return start;
}

/* The number of names in a path: one more than its backslashes. */
size_t countNames(const wchar_t *path)
{
    size_t count = 1;
    for (; *path != L'\0'; path++) {
        if (*path == L'\\')
            count++;
    }
    return count;
}

/* Appends length units of text to the used units of buffer, keeping room
   for the NUL; false when they do not fit. */
bool appendUnits(wchar_t *buffer, size_t capacity, size_t *used, const wchar_t *text,
                 size_t length)
{
    if (length >= capacity - *used)
        return false;
    wmemcpy(buffer + *used, text, length);
    *used += length;
    buffer[*used] = L'\0';
    return true;
}

} // namespace

bool hasForm(PathForm form)
{
    return form == PATH_FITS || form == PATH_SHORTENED;
}

/* Walks both paths name by name. A short form of another shape (which a
   full path from the system does not have) gives no short names: then
   only a path whose names all fit has a form. */
PathForm choosePathForm(const wchar_t *longPath, const wchar_t *shortPath, FitsCodePage fits,
                        wchar_t *buffer, size_t capacity, size_t *nameEnd)
{
    if (capacity == 0)
        return PATH_TOO_LONG;
    buffer[0] = L'\0';
    bool sameShape = countNames(longPath) == countNames(shortPath);
    bool shortened = false;
    size_t used = 0;
    size_t longStart = 0;
    size_t shortStart = 0;
    for (;;) {
        size_t longEnd = endOfName(longPath, longStart);
        const wchar_t *name = longPath + longStart;
        size_t length = longEnd - longStart;
        size_t shortEnd = sameShape ? endOfName(shortPath, shortStart) : 0;
        if (!fits(name, length)) {
            if (!sameShape || !fits(shortPath + shortStart, shortEnd - shortStart)) {
                *nameEnd = longEnd;
                return PATH_NO_SHORT_NAME;
            }
            name = shortPath + shortStart;
            length = shortEnd - shortStart;
            shortened = true;
        }
        if (!appendUnits(buffer, capacity, &used, name, length))
            return PATH_TOO_LONG;
        if (longPath[longEnd] == L'\0')
            break;
        if (!appendUnits(buffer, capacity, &used, L"\\", 1))
            return PATH_TOO_LONG;
        longStart = longEnd + 1;
        shortStart = shortEnd + 1;
    }
    return shortened ? PATH_SHORTENED : PATH_FITS;
}

/* Walks both paths name by name, as choosePathForm does. */
bool restoreLongNames(const wchar_t *path, const wchar_t *longPath, FitsCodePage fits,
                      wchar_t *buffer, size_t capacity)
{
    if (capacity == 0)
        return false;
    buffer[0] = L'\0';
    size_t used = 0;
    if (countNames(path) != countNames(longPath))
        return false;
    size_t start = 0;
    size_t longStart = 0;
    for (;;) {
        size_t end = endOfName(path, start);
        size_t longEnd = endOfName(longPath, longStart);
        bool restore = !fits(longPath + longStart, longEnd - longStart);
        if (!appendUnits(buffer, capacity, &used, restore ? longPath + longStart : path + start,
                         restore ? longEnd - longStart : end - start))
            return false;
        if (path[end] == L'\0')
            return true;
        if (!appendUnits(buffer, capacity, &used, L"\\", 1))
            return false;
        start = end + 1;
        longStart = longEnd + 1;
    }
}

/* Each entry is written in place after what is kept so far (and the
   separator it would need); one that is left out writes nothing. */
bool composePathList(const wchar_t *list, EntryForm form, void *context, char *buffer,
                     size_t capacity)
{
    if (capacity == 0)
        return false;
    size_t used = 0;
    bool first = true;
    const wchar_t *entry = list;
    for (;;) {
        const wchar_t *end = entry;
        while (*end != L'\0' && *end != L';')
            end++;
        /* Room for the entry and the NUL after its separator; an entry
           left out needs none. The place given is at most one past the
           buffer's end, with no room. */
        size_t separator = first ? 0 : 1;
        size_t room = capacity - used > separator ? capacity - used - separator : 0;
        size_t written = 0;
        if (form(entry, static_cast<size_t>(end - entry), buffer + used + separator, room,
                 &written, context)) {
            if (written >= room)
                return false;
            if (separator != 0)
                buffer[used] = ';';
            used += separator + written;
            first = false;
        }
        if (*end == L'\0')
            break;
        entry = end + 1;
    }
    buffer[used] = '\0';
    return true;
}
