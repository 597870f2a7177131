/* The answer a user gets when no Java runtime could be used: the one
   line written after the VM message, naming the most telling runtime that
   was found and why it could not be used, or, when none was found, where
   the launcher looked. No operating-system calls, so it is tested on the
   host; every fixed text comes from messages.cpp. The paths it is given
   are UTF-8 texts that name each folder exactly, as the user named it, so
   the line is UTF-8 too. */
#ifndef ANSWER_H
#define ANSWER_H

#include <stddef.h>

#include "capacities.h"

/* Why a runtime found was passed over, from the least to the most telling:
   a later reason tells the user more about what to do. */
enum RejectionReason {
    REJECTED_NONE = 0,   /* nothing was passed over */
    NOT_A_RUNTIME,       /* its jvm.dll loads but lacks the JNI entry points */
    DOES_NOT_LOAD,       /* its jvm.dll would not load (a Windows error) */
    NO_SHORT_NAME,       /* it lies in a folder whose name has characters outside
                            the code page and no short name, so the VM cannot be
                            given its path; library names that folder */
    OUTSIDE_BOUNDS,      /* older or newer than the Java the application runs on */
    WRONG_BITNESS,       /* its jvm.dll is built for the other bitness (error 193);
                            it was within the bounds, so the other executable
                            would run on it */
    TOO_NEW_FOR_POLICY   /* 24 or later, and the policy file asks for a security manager */
};

/* The runtime passed over that the answer names. */
struct Rejection {
    RejectionReason reason;
    char library[LIST_CAPACITY]; /* its jvm.dll, exactly */
    int feature;                 /* its feature version, for TOO_NEW_FOR_POLICY and
                                    OUTSIDE_BOUNDS (0: it does not say) */
    unsigned long error;         /* the Windows error, for DOES_NOT_LOAD */
    int bound;                   /* for OUTSIDE_BOUNDS: the minimum it is older than,
                                    or the maximum it is newer than */
};

/* Where the launcher looked, for the answer when it found nothing. */
struct SearchPlaces {
    const char *privateRuntimes[2]; /* the jre folders beside the executable and its parent */
    int privateCount;
    const char *javaHome; /* the inherited JAVA_HOME; NULL when it is not set */
};

/* Keeps in best the more telling of best and this rejection; of two
   equally telling ones, the one found first. */
void noteRejection(Rejection *best, RejectionReason reason, const char *library, int feature,
                   unsigned long error);
/* The same for a runtime of this feature version outside the bounds: bound
   is the end it lies beyond. */
void noteBoundsRejection(Rejection *best, const char *library, int feature, int bound);

/* Composes the line (ending in CR LF) that ends a start whose executable,
   policy file or lib JAR lies at path, which has characters outside the
   code page and no short name: the VM could not be given its path. False
   when it does not fit capacity. */
bool composeUnnamedAnswer(char *buffer, size_t capacity, const char *path);
/* Composes the answer line (ending in CR LF, like every launcher message)
   for a product of productBits (32 or 64): about best when it holds a
   rejection, else where the launcher looked. policyFile names the policy
   file. False when the line would not fit capacity. */
bool composeAnswer(char *buffer, size_t capacity, const Rejection *best,
                   const SearchPlaces *places, const char *policyFile, int productBits);

/* Composes the line (ending in CR LF) for a runtime that was found but on
   which the options do not fit: the launcher's `own` for that runtime, the
   executable's `vmargs` and the options file's `file` (0: none) are more
   than the `most` it can pass. False when the line would not fit
   capacity. */
bool composeTooManyOptions(char *buffer, size_t capacity, int own, int vmargs, int file,
                           int most);

#endif
