/* Java version texts: the feature version that a runtime's release file
   names, what each generation of runtimes accepts, and the order of
   version names (the subkeys of a registry key). No operating-system
   calls, so it is tested on the host. */
#ifndef VERSIONS_H
#define VERSIONS_H

#include <stddef.h>

/* Feature version of a version text: "1.7.0_80" gives 7, "1.8.0_392" 8,
   "9" 9, "17.0.9" 17, "25-ea" 25. 0 when the text starts with no number. */
int featureVersion(const char *version);

/* Feature version that the JAVA_VERSION line of a release file names
   (text of length bytes, not necessarily NUL-terminated); 0 when no such
   line holds a version. Runtimes 7 and later carry a release file; 0
   stands for an older runtime, or one that does not say. */
int releaseFeatureVersion(const char *text, size_t length);

/* What a runtime of a feature version accepts; 0 counts as 6 or older. */
/* A class may extend its Windows toolkit (final from 7 on). */
bool acceptsToolkitSubclass(int feature);
/* -Djava.ext.dirs (refused at VM creation from 9 on). */
bool acceptsExtensionDirs(int feature);
/* A security manager (refused at start from 24 on). */
bool offersSecurityManager(int feature);
/* A class-data archive made and kept by the VM itself
   (-XX:+AutoCreateSharedArchive, from 19 on). */
bool keepsClassDataArchive(int feature);

/* Orders two version names: negative when a is older than b, positive
   when newer, 0 when they are the same text. The numbers in a name are
   compared one by one as numbers ("17.0.10" is newer than "17.0.9"), a
   leading "1." is dropped ("1.8.0_392" is older than "11.0.2"), a name
   that goes on where the other ends is the newer, and a name without
   numbers is older than any with. */
int compareVersionNames(const char *a, const char *b);

/* Adds name to a list kept newest first: names holds max slots of
   nameCapacity bytes each, *count of them in use. When the list is full
   the oldest of them all is left out. False (nothing changed) when name
   does not fit a slot. */
bool insertVersionName(char *names, size_t nameCapacity, int max, int *count,
                       const char *name);

#endif
