/* Java version texts: the feature version that a runtime's release file
   names, what each generation of runtimes accepts, and the order of
   version names (the subkeys of a registry key). No operating-system
   calls, so it is tested on the host. */
#ifndef VERSIONS_H
#define VERSIONS_H

#include <stddef.h>

#include "capacities.h"

/* Longest version text kept from a release file, with its NUL. */
enum { VERSION_TEXT_CAPACITY = 64 };

/* Feature version of a version text: "1.7.0_80" gives 7, "1.8.0_392" 8,
   "9" 9, "17.0.9" 17, "25-ea" 25. 0 when the text starts with no number. */
int featureVersion(const char *version);

/* Feature version that the JAVA_VERSION line of a release file names
   (text of length bytes, not necessarily NUL-terminated); 0 when no such
   line holds a version. Runtimes 7 and later carry a release file; 0
   stands for an older runtime, or one that does not say. */
int releaseFeatureVersion(const char *text, size_t length);

/* The JAVA_VERSION value of a release file (text of length bytes, not
   necessarily NUL-terminated) into version (capacity bytes; a longer value
   is cut). False, and version empty, when no such line holds a value. */
bool releaseVersion(const char *text, size_t length, char *version, size_t capacity);

/* Update number of a version text: "1.8.0_191" gives 191, "1.7.0_80" 80,
   "17.0.9" 9; 0 when it names none ("9", "25-ea", ""). */
int updateVersion(const char *version);

/* Where a runtime stands against the application's bounds. */
enum BoundsVerdict {
    WITHIN_BOUNDS,
    OLDER_THAN_BOUNDS, /* older than the minimum */
    NEWER_THAN_BOUNDS  /* newer than the maximum */
};
/* The oldest Java the launcher starts; a runtime that does not say its
   version (no release file) counts as this one. */
enum { OLDEST_JAVA = 6 };
/* Where a runtime of this feature version (0: unknown) stands against the
   bounds minJava and maxJava (0: no bound at that end). */
BoundsVerdict boundsVerdict(int feature, int minJava, int maxJava);

/* What a runtime of a feature version accepts; 0 counts as 6 or older. */
/* A class may extend its Windows toolkit (final from 7 on). */
bool acceptsToolkitSubclass(int feature);
/* -Djava.ext.dirs (refused at VM creation from 9 on). */
bool acceptsExtensionDirs(int feature);
/* A security manager (refused at start from 24 on). */
bool offersSecurityManager(int feature);
/* Heap sizes as a share of memory, -XX:MaxRAMPercentage and
   -XX:InitialRAMPercentage (from 10 on, and in 8 from update 191). */
bool acceptsRamPercentage(int feature, int update);
/* A class-data archive made and kept by the VM itself
   (-XX:+AutoCreateSharedArchive, from 19 on). */
bool keepsClassDataArchive(int feature);
/* A class-data archive that the VM writes at exit when told to
   (-XX:ArchiveClassesAtExit) and reads at later starts when named
   (-XX:SharedArchiveFile): the launcher says which, from 13 to 18. */
bool writesClassDataAtExit(int feature);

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

/* A folder and the version it holds, as the folder search orders them. */
struct VersionedFolder {
    char version[VERSION_TEXT_CAPACITY];
    char name[PATH_CAPACITY];
};

/* Adds a folder to a list kept newest first by version (compared as
   compareVersionNames compares; of equal versions the one added first
   comes first): list holds max entries, *count in use. When the list is
   full the oldest of them all is left out. False (nothing changed) when
   version or name does not fit its field. */
bool insertVersionedFolder(VersionedFolder *list, int max, int *count, const char *version,
                           const char *name);

#endif
