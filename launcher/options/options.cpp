#include "options/options.h"

#include <string.h>

#include "paths/text.h"
#include "options/versions.h"
#include "options/vmargs.h"

/* The folder part of exePath, without a trailing backslash. */
bool executableFolder(const char *exePath, char *folder, size_t capacity)
{
    const char *slash = findLastChar(exePath, '\\');
    size_t length = slash == NULL ? 0 : static_cast<size_t>(slash - exePath);
    if (slash == NULL || length >= capacity)
        return false;
    memcpy(folder, exePath, length);
    folder[length] = '\0';
    return true;
}

/* The parent of folder; false when folder holds no backslash. */
bool parentFolder(const char *folder, char *parent, size_t capacity)
{
    return executableFolder(folder, parent, capacity);
}

/* folder + tail into buffer; false if it does not fit. */
bool joinPath(char *buffer, size_t capacity, const char *folder, const char *tail)
{
    return copyText(buffer, capacity, folder) && appendText(buffer, capacity, tail);
}

/* The executable's base name: its file name less the last extension. A name
   without a dot is its own base name; a dot in a folder name never counts. */
static bool executableBaseName(const char *exePath, char *baseName, size_t capacity)
{
    const char *slash = findLastChar(exePath, '\\');
    const char *fileName = slash == NULL ? exePath : slash + 1;
    if (!copyText(baseName, capacity, fileName))
        return false;
    char *dot = findLastChar(baseName, '.');
    if (dot != NULL)
        *dot = '\0';
    return true;
}

/* Application path, name and policy options from the executable's path. */
bool composeApplicationOptions(OptionTexts *texts, const char *exePath)
{
    char folder[PATH_CAPACITY];
    char baseName[PATH_CAPACITY];
    const char *slash = findLastChar(exePath, '\\');
    if (slash == NULL || !executableFolder(exePath, folder, sizeof folder) ||
        !executableBaseName(exePath, baseName, sizeof baseName))
        return false;

    texts->product = &IN_MEMORY_PRODUCT;
    return joinPath(texts->applicationPath, OPTION_CAPACITY,
                    "-Djava.application.path=", folder) &&
           joinPath(texts->applicationName, OPTION_CAPACITY,
                    "-Djava.application.name=", slash + 1) &&
           joinPath(texts->policy, OPTION_CAPACITY, POLICY_OPTION_PREFIX, folder) &&
           appendText(texts->policy, OPTION_CAPACITY, "\\") &&
           appendText(texts->policy, OPTION_CAPACITY, baseName) &&
           appendText(texts->policy, OPTION_CAPACITY, ".policy");
}

/* The policy file's path inside the policy option. */
const char *policyFilePath(const OptionTexts *texts)
{
    return texts->policy + strlen(POLICY_OPTION_PREFIX);
}

/* The three list options, each from its head, the lib folders, the home's
   extension folder and PATH. */
bool composeListOptions(OptionTexts *texts, const char *classPathHead, const char *listHead,
                        const char *const *libFolders, int libCount, const char *home,
                        const char *pathValue)
{
    const size_t cap = LIST_CAPACITY;
    bool ok = joinPath(texts->classPath, cap, "-Djava.class.path=", classPathHead) &&
              joinPath(texts->extensionDirs, cap, "-Djava.ext.dirs=", listHead) &&
              joinPath(texts->libraryPath, cap, "-Djava.library.path=", listHead);
    for (int i = 0; ok && i < libCount; i++) {
        ok = appendText(texts->classPath, cap, ";") &&
             appendText(texts->classPath, cap, libFolders[i]) &&
             appendText(texts->extensionDirs, cap, libFolders[i]) &&
             appendText(texts->extensionDirs, cap, ";") &&
             appendText(texts->libraryPath, cap, libFolders[i]) &&
             appendText(texts->libraryPath, cap, ";");
    }
    /* An empty home (a JavaHome value stored empty) names no folder:
       "\lib\ext" alone would be that folder at the root of whatever drive
       is current, where anyone may put JARs the VM would trust. */
    if (ok && home[0] != '\0')
        ok = appendText(texts->extensionDirs, cap, home) &&
             appendText(texts->extensionDirs, cap, "\\lib\\ext");
    return ok && appendText(texts->libraryPath, cap, pathValue);
}

/* Class path, extension directories and library path from the lib folders
   found, the runtime home and PATH as it stands after the lib folders were
   put in front of it; each begins with the current folder. */
bool composeRuntimeOptions(OptionTexts *texts, const char *const *libFolders,
                           int libCount, const char *home, const char *pathValue)
{
    return composeListOptions(texts, ".", ".;", libFolders, libCount, home, pathValue);
}

/* The folder of a "RuntimeLib" value. */
bool runtimeDirFromLibrary(char *dir, size_t capacity, const char *runtimeLib)
{
    return executableFolder(runtimeLib, dir, capacity);
}

/* <home>\bin\<vm>\jvm.dll gives <home>. */
bool runtimeHomeOfLibrary(const char *library, char *home, size_t capacity)
{
    char vmFolder[PATH_CAPACITY];
    char binFolder[PATH_CAPACITY];
    if (!executableFolder(library, vmFolder, sizeof vmFolder) ||
        !executableFolder(vmFolder, binFolder, sizeof binFolder))
        return false;
    const char *bin = findLastChar(binFolder, '\\');
    if (bin == NULL || !equalsIgnoringCase(bin, "\\bin"))
        return false;
    return executableFolder(binFolder, home, capacity);
}

/* Appends a list of options; false when they would be more than capacity. */
static bool appendOptions(JavaVMOption *options, int capacity, int *count, char *const *list,
                          int listCount)
{
    if (listCount > capacity - *count)
        return false;
    for (int i = 0; i < listCount; i++) {
        options[*count].optionString = list[i];
        options[*count].extraInfo = NULL;
        (*count)++;
    }
    return true;
}

/* The in-memory product's lists, each beginning with the current folder;
   the executable is no JAR on them. */
static bool inMemoryLists(OptionTexts *texts, const char *, const char *const *libFolders,
                          int libCount, const char *home, const char *pathValue)
{
    return composeRuntimeOptions(texts, libFolders, libCount, home, pathValue);
}

/* The toolkit option, where the runtime takes Toolkit as a subclass of
   its Windows toolkit; a runtime that refuses it keeps its own. */
static int inMemoryLeading(char **fixed, const OptionTexts *, int feature)
{
    int count = 0;
    if (acceptsToolkitSubclass(feature))
        fixed[count++] = const_cast<char *>(TOOLKIT_OPTION);
    return count;
}

/* Nothing after the policy pair. */
static int inMemoryTrailing(char **, const OptionTexts *, int)
{
    return 0;
}

const ProductOptions IN_MEMORY_PRODUCT = {inMemoryLists, inMemoryLeading, inMemoryTrailing};

/* Fixed options first, then the extra ones before, the VMARGS tokens and
   the extra ones after; -1 if they are too many. */
int buildOptionList(JavaVMOption *options, int capacity, OptionTexts *texts,
                    char *vmargs, int feature, const ExtraOptions *extra, OptionTally *tally)
{
    /* The shared options (application path and name, the three lists,
       the policy pair) and the kind's own on either side. */
    enum { SHARED_OPTIONS_MOST = 7 };
    char *fixed[SHARED_OPTIONS_MOST + 2 * PRODUCT_OPTIONS_MOST];
    int count = texts->product->leadingOptions(fixed, texts, feature);
    /* A runtime that refuses extension directories gets the lib folders'
       JARs on the class path instead. */
    fixed[count++] = texts->applicationPath;
    fixed[count++] = texts->applicationName;
    fixed[count++] = texts->classPath;
    if (acceptsExtensionDirs(feature))
        fixed[count++] = texts->extensionDirs;
    fixed[count++] = texts->libraryPath;
    if (texts->policy[0] != '\0') {
        fixed[count++] = const_cast<char *>(SECURITY_MANAGER_OPTION);
        fixed[count++] = texts->policy;
    }
    count += texts->product->trailingOptions(fixed + count, texts, feature);
    int fixedCount = count;
    count = 0;
    bool fits = appendOptions(options, capacity, &count, fixed, fixedCount) &&
                (extra == NULL ||
                 appendOptions(options, capacity, &count, extra->before, extra->beforeCount));
    tally->own = fixedCount + (extra != NULL ? extra->beforeCount : 0);
    tally->vmargs = 0;
    tally->file = extra != NULL ? extra->afterCount : 0;

    /* Every token is counted, those that do not fit too, so that the text
       is used up and the tokenizer left idle. */
    for (char *token = nextVMArg(vmargs); token != NULL; token = nextVMArg(vmargs)) {
        tally->vmargs++;
        if (fits && count == capacity)
            fits = false;
        if (!fits)
            continue;
        options[count].optionString = token;
        options[count].extraInfo = NULL;
        count++;
    }
    fits = fits && (extra == NULL ||
                    appendOptions(options, capacity, &count, extra->after, extra->afterCount));
    return fits ? count : -1;
}

/* A size as java reads -Xss: digits, then an optional k, m or g (either
   case); false for anything else or a value past 64 bits. */
static bool parseSize(const char *text, unsigned long long *bytes)
{
    unsigned long long value = 0;
    const char *p = text;
    if (*p < '0' || *p > '9')
        return false;
    for (; *p >= '0' && *p <= '9'; p++) {
        if (value > (~0ULL - 9) / 10)
            return false;
        value = value * 10 + static_cast<unsigned long long>(*p - '0');
    }
    unsigned shift = 0;
    switch (*p) {
    case '\0':
        break;
    case 'k': case 'K':
        shift = 10;
        break;
    case 'm': case 'M':
        shift = 20;
        break;
    case 'g': case 'G':
        shift = 30;
        break;
    default:
        return false;
    }
    if (shift != 0 && p[1] != '\0')
        return false;
    if (value > (~0ULL >> shift))
        return false;
    *bytes = value << shift;
    return true;
}

/* The last -Xss or -XX:ThreadStackSize= of the options. */
bool requestedStackSize(const JavaVMOption *options, int count, unsigned long long *bytes)
{
    static const char XSS[] = "-Xss";
    static const char THREAD_STACK_SIZE[] = "-XX:ThreadStackSize=";
    bool found = false;
    for (int i = 0; i < count; i++) {
        const char *text = options[i].optionString;
        unsigned long long size = 0;
        if (text == NULL)
            continue;
        if (strncmp(text, XSS, sizeof XSS - 1) == 0 && parseSize(text + sizeof XSS - 1, &size)) {
            *bytes = size;
            found = true;
        } else if (strncmp(text, THREAD_STACK_SIZE, sizeof THREAD_STACK_SIZE - 1) == 0 &&
                   parseSize(text + sizeof THREAD_STACK_SIZE - 1, &size) &&
                   size <= (~0ULL >> 10)) {
            /* The VM's flag counts kilobytes. */
            *bytes = size << 10;
            found = true;
        }
    }
    return found;
}
