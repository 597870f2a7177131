#include "options/versions.h"

#include <string.h>

enum { MAX_VERSION_NUMBERS = 8 };

/* Reads up to MAX_VERSION_NUMBERS numbers out of text: runs of digits,
   whatever separates them; a number too large to hold stays at the
   largest value. A leading 1 before another number is dropped, so that
   "1.8" reads like "8". Returns how many numbers were read. */
static int versionNumbers(const char *text, unsigned long *numbers)
{
    int count = 0;
    const char *p = text;
    while (*p != '\0' && count < MAX_VERSION_NUMBERS) {
        if (*p < '0' || *p > '9') {
            p++;
            continue;
        }
        unsigned long value = 0;
        for (; *p >= '0' && *p <= '9'; p++)
            value = value > 99999999UL ? 999999999UL : value * 10 + (unsigned long)(*p - '0');
        numbers[count++] = value;
    }
    if (count >= 2 && numbers[0] == 1 && text[0] == '1' && text[1] == '.') {
        memmove(numbers, numbers + 1, (size_t)(count - 1) * sizeof *numbers);
        count--;
    }
    return count;
}

/* Feature version of a version text; 0 when it starts with no number. */
int featureVersion(const char *version)
{
    unsigned long numbers[MAX_VERSION_NUMBERS];
    if (version[0] < '0' || version[0] > '9' || versionNumbers(version, numbers) == 0)
        return 0;
    return numbers[0] > 9999 ? 9999 : static_cast<int>(numbers[0]);
}

/* The JAVA_VERSION line of a release file: JAVA_VERSION="17.0.9". */
bool releaseVersion(const char *text, size_t length, char *version, size_t capacity)
{
    static const char KEY[] = "JAVA_VERSION=";
    const size_t keyLength = sizeof KEY - 1;
    size_t line = 0;
    if (capacity == 0)
        return false;
    version[0] = '\0';
    while (line < length) {
        size_t end = line;
        while (end < length && text[end] != '\n' && text[end] != '\r')
            end++;
        if (end - line > keyLength && memcmp(text + line, KEY, keyLength) == 0) {
            size_t start = line + keyLength;
            if (text[start] == '"')
                start++;
            size_t size = 0;
            while (start + size < end && text[start + size] != '"' && size < capacity - 1) {
                version[size] = text[start + size];
                size++;
            }
            version[size] = '\0';
            return size > 0;
        }
        line = end + 1;
    }
    return false;
}

int releaseFeatureVersion(const char *text, size_t length)
{
    char value[VERSION_TEXT_CAPACITY];
    return releaseVersion(text, length, value, sizeof value) ? featureVersion(value) : 0;
}

/* The third number: 1.8.0_191 reads as 8, 0, 191. */
int updateVersion(const char *version)
{
    unsigned long numbers[MAX_VERSION_NUMBERS];
    if (versionNumbers(version, numbers) < 3)
        return 0;
    return numbers[2] > 99999 ? 99999 : static_cast<int>(numbers[2]);
}

BoundsVerdict boundsVerdict(int feature, int minJava, int maxJava)
{
    int known = feature > 0 ? feature : OLDEST_JAVA;
    if (minJava > 0 && known < minJava)
        return OLDER_THAN_BOUNDS;
    if (maxJava > 0 && known > maxJava)
        return NEWER_THAN_BOUNDS;
    return WITHIN_BOUNDS;
}

bool acceptsToolkitSubclass(int feature)
{
    return feature < 7;
}

bool acceptsExtensionDirs(int feature)
{
    return feature < 9;
}

bool offersSecurityManager(int feature)
{
    return feature < 24;
}

bool acceptsRamPercentage(int feature, int update)
{
    return feature >= 10 || (feature == 8 && update >= 191);
}

bool keepsClassDataArchive(int feature)
{
    return feature >= 19;
}

bool writesClassDataAtExit(int feature)
{
    return feature >= 13 && feature < 19;
}

/* Newest-first order of version names, number by number. */
int compareVersionNames(const char *a, const char *b)
{
    unsigned long left[MAX_VERSION_NUMBERS];
    unsigned long right[MAX_VERSION_NUMBERS];
    int leftCount = versionNumbers(a, left);
    int rightCount = versionNumbers(b, right);
    for (int i = 0; i < leftCount && i < rightCount; i++) {
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    }
    if (leftCount != rightCount)
        return leftCount < rightCount ? -1 : 1;
    /* Same numbers ("17" and "17-ea"): any fixed order will do. */
    int order = strcmp(a, b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

bool insertVersionName(char *names, size_t nameCapacity, int max, int *count,
                       const char *name)
{
    size_t size = strlen(name) + 1;
    if (size > nameCapacity || max <= 0)
        return false;
    /* The slot it goes to: after every name at least as new. */
    int at = 0;
    while (at < *count && compareVersionNames(names + (size_t)at * nameCapacity, name) >= 0)
        at++;
    if (at == max)
        return true; /* older than a full list */
    int last = *count < max ? *count : max - 1;
    for (int i = last; i > at; i--)
        memcpy(names + (size_t)i * nameCapacity, names + (size_t)(i - 1) * nameCapacity,
               nameCapacity);
    memcpy(names + (size_t)at * nameCapacity, name, size);
    if (*count < max)
        (*count)++;
    return true;
}

bool insertVersionedFolder(VersionedFolder *list, int max, int *count, const char *version,
                           const char *name)
{
    if (strlen(version) >= sizeof list->version || strlen(name) >= sizeof list->name ||
        max <= 0)
        return false;
    int at = 0;
    while (at < *count && compareVersionNames(list[at].version, version) >= 0)
        at++;
    if (at == max)
        return true; /* older than a full list */
    int last = *count < max ? *count : max - 1;
    for (int i = last; i > at; i--)
        list[i] = list[i - 1];
    strcpy(list[at].version, version);
    strcpy(list[at].name, name);
    if (*count < max)
        (*count)++;
    return true;
}
