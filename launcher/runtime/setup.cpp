/* The runtime taken and the executable's place: the option texts made for
 * that runtime, its lib JARs, and PATH with the lib folders and the
 * runtime directory in front, given back as inherited when a runtime is
 * passed over.
 */
#include <windows.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "paths/codepage.h"
#include "paths/paths.h"
#include "paths/text.h"
#include "options/options.h"
#include "options/versions.h"
#include "runtime/libjars.h"
#include "runtime/runtime.h"

int runtimeFeature = 0;
/* Update number of the runtime in use (for Java 8), from its release file. */
int runtimeUpdate = 0;

OptionTexts optionTexts;
const ProductOptions *productOptions = &IN_MEMORY_PRODUCT;
HMODULE runtimeLibrary = NULL;

/* The executable folder E and its parent P (none when E holds no
   backslash), and whether the policy file exists; set by locateRuntime. */
char exePathText[PATH_CAPACITY];
char exeFolder[PATH_CAPACITY];
char parentOfExeFolder[PATH_CAPACITY];
bool hasParent = false;
bool policyExists = false;

/* PATH as the process inherited it, exactly, saved before the first
   change, so that a runtime passed over leaves it as it was. */
static wchar_t inheritedPath[LIST_CAPACITY];
static bool inheritedPathSaved = false;
static bool inheritedPathSet = false;

/* Reads PATH exactly into buffer (capacity units); an unset PATH reads as
   empty. False when the value does not fit, or would not have fitted the
   narrow functions' LIST_CAPACITY bytes. */
static bool readPath(wchar_t *buffer, size_t capacity, bool *isSet)
{
    return readVariableWide("PATH", buffer, capacity, LIST_CAPACITY, isSet);
}

/* Saves PATH as inherited, once, before the first change; false when it
   does not fit (a change could not have been made either). */
static bool saveInheritedPath(void)
{
    if (inheritedPathSaved)
        return true;
    if (!readPath(inheritedPath, LIST_CAPACITY, &inheritedPathSet))
        return false;
    inheritedPathSaved = true;
    return true;
}

/* Gives PATH back its inherited value, if it was changed. */
void restoreInheritedPath(void)
{
    if (inheritedPathSaved)
        SetEnvironmentVariableW(L"PATH", inheritedPathSet ? inheritedPath : NULL);
}

/* Puts folder (in its ANSI form) + ";" in front of PATH; the entries
   already there stay exactly as they are. False if the result would not
   fit. */
bool prependToPath(const char *folder)
{
    wchar_t oldPath[LIST_CAPACITY];
    bool isSet = false;
    wchar_t *wideFolder = wideFromAnsi(folder);
    size_t folderLength = wideFolder != NULL ? wcslen(wideFolder) : 0;
    bool done = false;
    if (wideFolder != NULL && saveInheritedPath() && readPath(oldPath, LIST_CAPACITY, &isSet)) {
        size_t oldLength = wcslen(oldPath);
        wchar_t newPath[LIST_CAPACITY];
        /* Measured as the narrow functions measured it, in bytes. */
        if (folderLength + 1 + oldLength < LIST_CAPACITY &&
            strlen(folder) + 1 + ansiLength(oldPath) < LIST_CAPACITY) {
            wmemcpy(newPath, wideFolder, folderLength);
            newPath[folderLength] = L';';
            wmemcpy(newPath + folderLength + 1, oldPath, oldLength + 1);
            done = SetEnvironmentVariableW(L"PATH", newPath) != 0;
        }
    }
    free(wideFolder);
    return done;
}

/* Appends the JAR files of each lib folder to the class-path option: for a
   runtime without extension directories, what it would have loaded from
   them is still found. Folder by folder, each in name order: the order of
   the names as the narrow functions listed them ("?" for a character the
   code page lacks). Each JAR is named by its form; one that has none ends
   the start (the answer names it). */
static bool appendLibJars(const char *const *folders, int count)
{
    enum { MAX_JARS = 256 };
    for (int i = 0; i < count; i++) {
        /* Each JAR's name as sorted, then its form, one after the other. */
        char pool[2 * LIST_CAPACITY];
        const char *names[MAX_JARS];
        const char *forms[MAX_JARS];
        int found = 0;
        size_t used = 0;
        WIN32_FIND_DATAW entry;
        HANDLE search = findFirstEntry(folders[i], &entry);
        if (search == INVALID_HANDLE_VALUE)
            continue;
        bool fits = true;
        bool named = true;
        do {
            char *key = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0
                            ? ansiText(entry.cFileName)
                            : NULL;
            if (key == NULL || !isJarName(key)) {
                free(key);
                continue;
            }
            char form[PATH_CAPACITY];
            PathForm given = entryNameForm(folders[i], &entry, form, sizeof form);
            bool hasName = hasForm(given);
            size_t keySize = strlen(key) + 1;
            size_t formSize = hasName ? strlen(form) + 1 : 0;
            if (given == PATH_NO_SHORT_NAME) {
                named = false;
            } else if (!hasName || found == MAX_JARS || keySize + formSize > sizeof pool - used) {
                /* More names than the class path could ever hold. */
                fits = false;
            } else {
                memcpy(pool + used, key, keySize);
                memcpy(pool + used + keySize, form, formSize);
                names[found++] = pool + used;
                used += keySize + formSize;
            }
            free(key);
        } while (fits && named && FindNextFileW(search, &entry));
        FindClose(search);
        if (!named)
            return refuseUnnamed(pathWithoutForm());
        if (!fits)
            return false;
        sortJarNames(names, found);
        for (int j = 0; j < found; j++)
            forms[j] = names[j] + strlen(names[j]) + 1;
        if (!appendJarsToClassPath(optionTexts.classPath, LIST_CAPACITY, folders[i], forms,
                                   found))
            return false;
    }
    return true;
}

/* Puts the lib folders that exist in front of PATH (E\lib, then P\lib)
   and composes the class-path, extension-directories and library-path
   options for a runtime with this home and feature version. */
bool composeRuntimeTexts(const char *home, int feature)
{
    char libFolders[2][PATH_CAPACITY];
    const char *found[2];
    wchar_t pathList[LIST_CAPACITY];
    char pathValue[LIST_CAPACITY];
    bool pathSet = false;
    int libCount = 0;
    for (int i = 0; i < (hasParent ? 2 : 1); i++) {
        if (!joinPath(libFolders[i], PATH_CAPACITY, i == 0 ? exeFolder : parentOfExeFolder,
                      "\\lib"))
            return false;
        if (isDirectory(libFolders[i])) {
            if (!prependToPath(libFolders[i]))
                return false;
            found[libCount++] = libFolders[i];
        }
    }
    /* The library path takes PATH in its ANSI form: an entry that has none
       is left out of it (PATH itself keeps it, for the DLL search). */
    if (!readPath(pathList, LIST_CAPACITY, &pathSet) ||
        !pathListForm(pathList, pathValue, sizeof pathValue))
        return false;
    bool composed = productOptions->composeLists(&optionTexts, exePathText, found, libCount,
                                                 home, pathValue);
    return composed && (acceptsExtensionDirs(feature) || appendLibJars(found, libCount));
}
