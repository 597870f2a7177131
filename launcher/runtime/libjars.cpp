/*
 * Works purely on the caller's text and pointers: names are tested for their ending, sorted in
 * place by one shared comparison, then joined in the order given, so sorting must precede
 * appending.
 */
#include "runtime/libjars.h"

#include <string.h>

#include "paths/text.h"

/* ASCII upper case; other bytes stay. */
static unsigned char folded(char c)
{
    // Unsigned, so bytes from 0x80 up sort after ASCII instead of as negative values.
    unsigned char byte = static_cast<unsigned char>(c);
    return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

bool isJarName(const char *name)
{
    static const char SUFFIX[] = ".jar";
    size_t length = strlen(name);
    size_t suffix = sizeof SUFFIX - 1;
    // The length test comes first: it rejects a bare ".jar" (4 > 4 fails) and keeps the pointer
    // from starting before name.
    return length > suffix && equalsIgnoringCase(name + length - suffix, SUFFIX);
}

int compareJarNames(const char *a, const char *b)
{
    for (size_t i = 0;; i++) {
        unsigned char left = folded(a[i]);
        unsigned char right = folded(b[i]);
        if (left != right)
            return left < right ? -1 : 1;
        if (left == '\0')
            break;
    }
    // Reached only when the folded names match: "A.jar" precedes "a.jar", and 0 means identical
    // bytes.
    int order = strcmp(a, b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

/* Insertion sort: a lib folder holds a handful of JARs. */
void sortJarNames(const char **names, int count)
{
    for (int i = 1; i < count; i++) {
        const char *name = names[i];
        int j = i;
        for (; j > 0 && compareJarNames(names[j - 1], name) > 0; j--)
            names[j] = names[j - 1];
        names[j] = name;
    }
}

bool appendJarsToClassPath(char *classPath, size_t capacity, const char *folder,
                           const char *const *names, int count)
{
    size_t before = strlen(classPath);
    for (int i = 0; i < count; i++) {
        if (!appendText(classPath, capacity, ";") || !appendText(classPath, capacity, folder) ||
            !appendText(classPath, capacity, "\\") || !appendText(classPath, capacity, names[i])) {
            // Cuts off earlier names that did fit, too.
            classPath[before] = '\0';
            return false;
        }
    }
    return true;
}
