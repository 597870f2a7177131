#include "runtime/answer.h"

#include "report/messages.h"
#include "paths/text.h"

void noteRejection(Rejection *best, RejectionReason reason, const char *library, int feature,
                   unsigned long error)
{
    if (reason <= best->reason)
        return;
    best->reason = reason;
    /* Every name the launcher gives here fits the buffer. */
    copyText(best->library, sizeof best->library, library);
    best->feature = feature;
    best->error = error;
    best->bound = 0;
}

void noteBoundsRejection(Rejection *best, const char *library, int feature, int bound)
{
    if (OUTSIDE_BOUNDS <= best->reason)
        return;
    noteRejection(best, OUTSIDE_BOUNDS, library, feature, 0);
    best->bound = bound;
}

/* "No 64-bit Java runtime found; looked in E\jre, P\jre, JAVA_HOME (...),
   the registry, the installation folders and the DLL search path." */
static bool composeNotFound(char *buffer, size_t capacity, const SearchPlaces *places,
                            int productBits)
{
    bool ok = copyText(buffer, capacity,
                       productBits == 64 ? MSG_ANSWER_NONE_64 : MSG_ANSWER_NONE_32);
    for (int i = 0; ok && i < places->privateCount; i++)
        ok = appendText(buffer, capacity, places->privateRuntimes[i]) &&
             appendText(buffer, capacity, MSG_ANSWER_LIST_SEPARATOR);
    ok = ok && appendText(buffer, capacity, MSG_ANSWER_JAVA_HOME);
    if (places->javaHome == NULL)
        ok = ok && appendText(buffer, capacity, MSG_ANSWER_JAVA_HOME_UNSET);
    else
        ok = ok && appendText(buffer, capacity, MSG_ANSWER_JAVA_HOME_VALUE) &&
             appendText(buffer, capacity, places->javaHome) &&
             appendText(buffer, capacity, MSG_ANSWER_JAVA_HOME_VALUE_END);
    return ok && appendText(buffer, capacity, MSG_ANSWER_NONE_END);
}

bool composeUnnamedAnswer(char *buffer, size_t capacity, const char *path)
{
    return copyText(buffer, capacity, path) &&
           appendText(buffer, capacity, MSG_ANSWER_APPLICATION_UNNAMED);
}

bool composeAnswer(char *buffer, size_t capacity, const Rejection *best,
                   const SearchPlaces *places, const char *policyFile, int productBits)
{
    if (best->reason == REJECTED_NONE)
        return composeNotFound(buffer, capacity, places, productBits);

    if (best->reason == NO_SHORT_NAME)
        return copyText(buffer, capacity, MSG_ANSWER_RUNTIME_IN) &&
               appendText(buffer, capacity, best->library) &&
               appendText(buffer, capacity, MSG_ANSWER_RUNTIME_UNNAMED);

    bool ok = copyText(buffer, capacity, MSG_ANSWER_RUNTIME) &&
              appendText(buffer, capacity, best->library);
    switch (best->reason) {
    case TOO_NEW_FOR_POLICY:
        return ok && appendText(buffer, capacity, MSG_ANSWER_POLICY_VERSION) &&
               appendNumber(buffer, capacity, static_cast<unsigned long>(best->feature)) &&
               appendText(buffer, capacity, MSG_ANSWER_POLICY_FILE) &&
               appendText(buffer, capacity, policyFile) &&
               appendText(buffer, capacity, MSG_ANSWER_POLICY_END);
    case OUTSIDE_BOUNDS:
        /* A runtime without a release file counts as Java 6. */
        if (best->feature == 0)
            ok = ok && appendText(buffer, capacity, MSG_ANSWER_NO_RELEASE);
        else
            ok = ok && appendText(buffer, capacity, MSG_ANSWER_BOUNDS_VERSION) &&
                 appendNumber(buffer, capacity, static_cast<unsigned long>(best->feature));
        return ok &&
               appendText(buffer, capacity,
                          best->feature < best->bound ? MSG_ANSWER_OLDER_THAN : MSG_ANSWER_NEWER_THAN) &&
               appendNumber(buffer, capacity, static_cast<unsigned long>(best->bound)) &&
               appendText(buffer, capacity,
                          best->feature < best->bound ? MSG_ANSWER_NEEDS : MSG_ANSWER_RUNS_ON);
    case WRONG_BITNESS:
        /* A 32-bit process fails to load a 64-bit DLL, and the reverse. */
        return ok && appendText(buffer, capacity,
                                productBits == 64 ? MSG_ANSWER_IS_32_BIT : MSG_ANSWER_IS_64_BIT);
    case DOES_NOT_LOAD:
        return ok && appendText(buffer, capacity, MSG_ANSWER_NOT_LOADED) &&
               appendNumber(buffer, capacity, best->error) &&
               appendText(buffer, capacity, MSG_ANSWER_NOT_LOADED_END);
    case NOT_A_RUNTIME:
        return ok && appendText(buffer, capacity, MSG_ANSWER_NOT_A_RUNTIME);
    default:
        return false;
    }
}

bool composeTooManyOptions(char *buffer, size_t capacity, int own, int vmargs, int file,
                           int most)
{
    bool ok = copyText(buffer, capacity, MSG_ANSWER_OPTIONS) &&
              appendNumber(buffer, capacity, static_cast<unsigned long>(vmargs));
    if (file > 0)
        ok = ok && appendText(buffer, capacity, MSG_ANSWER_OPTIONS_FILE) &&
             appendNumber(buffer, capacity, static_cast<unsigned long>(file)) &&
             appendText(buffer, capacity, MSG_ANSWER_OPTIONS_FILE_OWN);
    else
        ok = ok && appendText(buffer, capacity, MSG_ANSWER_OPTIONS_OWN);
    return ok && appendNumber(buffer, capacity, static_cast<unsigned long>(own)) &&
           appendText(buffer, capacity, MSG_ANSWER_OPTIONS_MOST) &&
           appendNumber(buffer, capacity, static_cast<unsigned long>(most)) &&
           appendText(buffer, capacity,
                      file > 0 ? MSG_ANSWER_OPTIONS_FILE_END : MSG_ANSWER_OPTIONS_END);
}
