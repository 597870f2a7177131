/* The answer line: the most telling runtime passed over, or the path that
 * keeps the application from starting, noted while the search runs and
 * composed (answer.cpp) when it found nothing usable. Every path is named
 * exactly, as the user knows it.
 */
#include <windows.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "paths/codepage.h"
#include "paths/paths.h"
#include "paths/text.h"
#include "options/options.h"
#include "runtime/answer.h"
#include "runtime/runtime.h"

/* The most telling runtime passed over, and the answer made of it (in
   UTF-8, then as the user is shown it). */
static Rejection bestRejection;
static char answerLine[LIST_CAPACITY];
static wchar_t answerText[LIST_CAPACITY];
static bool answerReady = false;
/* The answer is about a search that found no runtime to use (not about a
   runtime taken whose VM or options failed, nor about the application's
   own path). */
static bool runtimeSearched = false;

/* The exact name of path (in its ANSI form) in UTF-8, into buffer: the
   name the user knows. When that does not fit, the form itself, which
   names the same file. */
static void exactName(const char *path, char *buffer, size_t capacity)
{
    wchar_t *exact = exactPath(path);
    char *utf8 = exact != NULL ? utf8Text(exact) : NULL;
    if (utf8 == NULL || !copyText(buffer, capacity, utf8)) {
        wchar_t *wide = wideFromAnsi(path);
        char *given = wide != NULL ? utf8Text(wide) : NULL;
        if (given == NULL || !copyText(buffer, capacity, given))
            buffer[0] = '\0';
        free(given);
        free(wide);
    }
    free(utf8);
    free(exact);
}

/* Notes a runtime passed over for the answer, named exactly. */
void notePassedOver(RejectionReason reason, const char *library, int feature,
                        unsigned long error)
{
    char name[LIST_CAPACITY];
    exactName(library, name, sizeof name);
    noteRejection(&bestRejection, reason, name, feature, error);
}

/* Notes a runtime in a folder without a form; see runtime.h. */
void noteRuntimeWithoutForm(const wchar_t *folder)
{
    char *text = utf8Text(folder);
    char name[LIST_CAPACITY];
    if (text != NULL && copyText(name, sizeof name, text))
        noteRejection(&bestRejection, NO_SHORT_NAME, name, 0, 0);
    free(text);
}

/* Notes library passed over: its feature version lies outside the bounds
   of the launch settings, beyond bound. */
void noteOutsideBounds(const char *library, int feature, int bound)
{
    char name[LIST_CAPACITY];
    exactName(library, name, sizeof name);
    noteBoundsRejection(&bestRejection, name, feature, bound);
}

/* Composes the answer for options that do not fit the VM's list. */
void composeOptionsAnswer(int own, int vmargs, int file)
{
    answerReady = composeTooManyOptions(answerLine, sizeof answerLine, own, vmargs, file,
                                        MAX_VM_OPTIONS);
}

/* Ends the start: path, exactly, has no form the VM can take. Composes
   the answer that names it; always false. */
bool refuseUnnamed(const wchar_t *path)
{
    char *name = utf8Text(path);
    answerReady = name != NULL && composeUnnamedAnswer(answerLine, sizeof answerLine, name);
    free(name);
    return false;
}

/* Composes the answer for a search that found nothing usable, naming
   every path exactly; javaHome is the inherited JAVA_HOME (UTF-8, NULL
   when it is not set), folder and parent (NULL: none) the executable's
   folder and its parent. */
void composeRuntimeAnswer(const char *javaHome, const char *folder, const char *parent)
{
    char privateRuntimes[2][LIST_CAPACITY];
    char policyFile[LIST_CAPACITY];
    SearchPlaces places;
    places.privateCount = 0;
    for (int i = 0; i < (parent != NULL ? 2 : 1); i++) {
        exactName(i == 0 ? folder : parent, privateRuntimes[i], LIST_CAPACITY);
        if (appendText(privateRuntimes[i], LIST_CAPACITY, "\\jre"))
            places.privateRuntimes[places.privateCount++] = privateRuntimes[i];
    }
    places.javaHome = javaHome;
    wchar_t *policy = executableSiblingPath(L".policy");
    char *policyText = policy != NULL ? utf8Text(policy) : NULL;
    if (policyText == NULL || !copyText(policyFile, sizeof policyFile, policyText))
        policyFile[0] = '\0';
    free(policyText);
    free(policy);
    runtimeSearched = true;
    answerReady = composeAnswer(answerLine, sizeof answerLine, &bestRejection, &places,
                                policyFile, sizeof(void *) == 8 ? 64 : 32);
}

/* What kept the VM from starting; see runtime.h. */
NoVmReason noVmReason(void)
{
    if (!runtimeSearched)
        return NO_VM_REFUSED;
    switch (bestRejection.reason) {
    case REJECTED_NONE:
        return NO_VM_NO_RUNTIME;
    case WRONG_BITNESS:
        return NO_VM_WRONG_BITNESS;
    case OUTSIDE_BOUNDS:
        return NO_VM_WRONG_VERSION;
    case NOT_A_RUNTIME:
    case DOES_NOT_LOAD:
    case NO_SHORT_NAME:
    case TOO_NEW_FOR_POLICY:
        break;
    }
    return NO_VM_UNUSABLE_RUNTIME;
}

/* The line that says why no runtime could be used, or NULL. UTF-8 never
   takes fewer bytes than UTF-16 takes units, so it fits. */
const wchar_t *runtimeAnswer(void)
{
    if (!answerReady ||
        MultiByteToWideChar(CP_UTF8, 0, answerLine, -1, answerText, LIST_CAPACITY) <= 0)
        return NULL;
    return answerText;
}
