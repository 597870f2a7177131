#include "report/usermessages.h"

#include <string.h>

#include "paths/text.h"
#include "report/messages.h"

/* True when the length bytes at a are the text b with ASCII letters folded
   to one case. */
static bool sameTextIgnoringCase(const char *a, size_t length, const char *b)
{
    for (size_t i = 0; i < length; i++) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (b[i] == '\0' || x != y)
            return false;
    }
    return b[length] == '\0';
}

/* The set headed "[tag]" (tagLength bytes) in the MESSAGES text; an empty
   one when there is none. */
static MessageSection findSet(const char *text, size_t size, const char *tag, size_t tagLength)
{
    MessageSection set = {NULL, 0};
    const char *end = text + size;
    for (const char *line = text; line < end;) {
        const char *next = static_cast<const char *>(memchr(line, '\n', end - line));
        next = next == NULL ? end : next + 1;
        bool header = line[0] == '[';
        if (set.text != NULL && header)
            break;
        if (set.text == NULL && header && next - line >= 3) {
            const char *close = static_cast<const char *>(memchr(line, ']', next - line));
            char name[32];
            size_t length = close == NULL ? 0 : static_cast<size_t>(close - line - 1);
            if (length > 0 && length < sizeof name && length == tagLength) {
                memcpy(name, line + 1, length);
                name[length] = '\0';
                if (sameTextIgnoringCase(tag, tagLength, name))
                    set.text = next;
            }
        } else if (set.text != NULL) {
            set.size = static_cast<size_t>(next - set.text);
        }
        line = next;
    }
    return set;
}

void chooseMessageSets(const char *text, size_t size, const char *uiTag, MessageChoice *sets)
{
    MessageSection none = {NULL, 0};
    sets->chosen = none;
    sets->fallback = none;
    sets->translated = false;
    if (text == NULL || size == 0)
        return;
    size_t tagLength = uiTag != NULL ? strlen(uiTag) : 0;
    if (tagLength > 0) {
        sets->chosen = findSet(text, size, uiTag, tagLength);
        const char *dash = static_cast<const char *>(memchr(uiTag, '-', tagLength));
        if (sets->chosen.text == NULL && dash != NULL)
            sets->chosen = findSet(text, size, uiTag, static_cast<size_t>(dash - uiTag));
    }
    sets->fallback = findSet(text, size, "default", 7);
}

/* The text of key in set, or NULL. */
static const char *findText(const MessageSection *set, const char *key, size_t *length)
{
    size_t keyLength = strlen(key);
    const char *end = set->text + set->size;
    for (const char *line = set->text; line != NULL && line < end;) {
        const char *next = static_cast<const char *>(memchr(line, '\n', end - line));
        const char *lineEnd = next == NULL ? end : next;
        if (static_cast<size_t>(lineEnd - line) > keyLength && line[keyLength] == '=' &&
            memcmp(line, key, keyLength) == 0) {
            *length = static_cast<size_t>(lineEnd - line) - keyLength - 1;
            return line + keyLength + 1;
        }
        line = next == NULL ? end : next + 1;
    }
    return NULL;
}

const char *userMessageText(const MessageChoice *sets, UserMessage message, size_t *length,
                            bool *fromSet)
{
    const char *key = USER_MESSAGE_KEYS[message];
    const MessageSection *order[] = {&sets->chosen, &sets->fallback};
    for (size_t i = 0; i < 2; i++) {
        const char *text = order[i]->text != NULL ? findText(order[i], key, length) : NULL;
        if (text != NULL) {
            *fromSet = true;
            return text;
        }
    }
    *fromSet = false;
    *length = strlen(USER_MESSAGE_TEXTS[message]);
    return USER_MESSAGE_TEXTS[message];
}

/* Appends length bytes of text to buffer (capacity, *used of them taken,
   NUL kept after them); false when they do not fit. */
static bool appendBytes(char *buffer, size_t capacity, size_t *used, const char *text,
                        size_t length)
{
    if (length >= capacity - *used)
        return false;
    memcpy(buffer + *used, text, length);
    *used += length;
    buffer[*used] = '\0';
    return true;
}

bool expandUserText(char *buffer, size_t capacity, const char *text, size_t length,
                    const Placeholder *values, size_t count)
{
    if (capacity == 0)
        return false;
    size_t used = 0;
    buffer[0] = '\0';
    for (size_t i = 0; i < length; i++) {
        if (text[i] == '\\' && i + 1 < length && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
            i++;
            if (!appendBytes(buffer, capacity, &used, text[i] == 'n' ? "\n" : "\\", 1))
                return false;
            continue;
        }
        const Placeholder *found = NULL;
        for (size_t k = 0; text[i] == '{' && found == NULL && k < count; k++) {
            size_t nameLength = strlen(values[k].name);
            if (i + nameLength + 1 < length && text[i + nameLength + 1] == '}' &&
                memcmp(text + i + 1, values[k].name, nameLength) == 0)
                found = &values[k];
        }
        if (found != NULL) {
            if (!appendBytes(buffer, capacity, &used, found->value, strlen(found->value)))
                return false;
            i += strlen(found->name) + 1;
        } else if (!appendBytes(buffer, capacity, &used, text + i, 1)) {
            return false;
        }
    }
    return true;
}

bool composeJavaVersions(char *buffer, size_t capacity, const MessageChoice *sets, int minJava,
                         int maxJava, int oldest)
{
    char least[12] = "", most[12] = "";
    int lower = minJava != 0 ? minJava : oldest;
    appendNumber(least, sizeof least, static_cast<unsigned long>(lower));
    if (maxJava != 0)
        appendNumber(most, sizeof most, static_cast<unsigned long>(maxJava));
    UserMessage phrase = maxJava == 0        ? USER_JAVA_AT_LEAST
                         : lower == maxJava  ? USER_JAVA_EXACTLY
                         : minJava == 0      ? USER_JAVA_AT_MOST
                                             : USER_JAVA_BETWEEN;
    Placeholder values[] = {{"min", least}, {"max", most}};
    size_t length;
    bool fromSet;
    const char *text = userMessageText(sets, phrase, &length, &fromSet);
    return expandUserText(buffer, capacity, text, length, values, 2);
}
