/* The JAR files of the lib folders on the class path, for runtimes that
   no longer take extension directories (9 and later): what counts as a
   JAR file, their order, and the class-path text. No operating-system
   calls, so it is tested on the host; the caller lists the folders. */
#ifndef LIBJARS_H
#define LIBJARS_H

#include <stddef.h>

/* True when name ends in ".jar", in any letter case, and has more. */
bool isJarName(const char *name);
/* Name order: the names compared byte by byte with the ASCII letters
   folded to upper case (the order a Windows folder usually lists them
   in); names that differ only in letter case by their bytes. */
int compareJarNames(const char *a, const char *b);
/* Sorts count names in name order. */
void sortJarNames(const char **names, int count);
/* Appends ";" + folder + "\" + name for each name, in the given order, to
   the class-path text in classPath. False (nothing appended) when the
   result would not fit capacity. */
bool appendJarsToClassPath(char *classPath, size_t capacity, const char *folder,
                           const char *const *names, int count);

#endif
