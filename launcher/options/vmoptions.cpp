/* The options a user adjusts without repacking, for executables with
 * launch settings: %NAME% in the VM options packed in the executable, and
 * the options file beside it (App.vmoptions for App.exe), read in UTF-8
 * and passed after the packed options so that the user's choice wins.
 * Executables without launch settings (the classic layout) read no such
 * file and keep their packed texts as they were written.
 *
 * The decisions are useroptions.cpp's; here are the Windows calls around
 * them: reading the file, decoding a line into the process's code page,
 * reading an environment variable.
 *
 * The VM reads its options in the process's code page. %EXEDIR% gives the
 * executable's folder in its ANSI form (widepath.cpp), and a variable
 * whose value the code page lacks but that names an existing path gives
 * that path's form; any other text the code page lacks cannot be used.
 * The packed options are stored in code page 1252: a process whose code
 * page is another (UTF-8, with the packing tool's --utf8-code-page) gets
 * them converted into it.
 */
#include <windows.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "paths/codepage.h"
#include "vmstate.h"
#include "paths/paths.h"
#include "options/vmoptions.h"
#include "options/options.h"
#include "options/useroptions.h"

/* The options file's options, expanded; they stay until the VM is made. */
static char fileOptions[MAX_VM_OPTIONS][LIST_CAPACITY];
static int fileOptionsRead = 0;
/* The file's text; one byte more than the limit tells a larger file. */
static char fileText[OPTIONS_FILE_LIMIT + 1];
/* The line about an option that cannot be used, in UTF-8 (it names the
   options file exactly), and as it is shown. */
static char reportLine[LIST_CAPACITY];
static wchar_t reportText[LIST_CAPACITY];

/* The code page in which the packing tool stores the packed options. */
enum { PACKED_CODE_PAGE = 1252 };

/* Converts a UTF-16 text into the process's code page (ANSI), into text
   (capacity bytes) when it fits; *length gets the bytes it takes, without
   the NUL. OPTIONS_NOT_IN_CODE_PAGE when a character has no exact form
   there (Windows would put "?" or a look-alike in its stead). */
static OptionsProblem toCodePage(const WCHAR *wide, char *text, size_t capacity, size_t *length)
{
    char *ansi = exactAnsiText(wide);
    if (ansi == NULL)
        return OPTIONS_NOT_IN_CODE_PAGE;
    *length = strlen(ansi);
    if (*length < capacity)
        memcpy(text, ansi, *length + 1);
    free(ansi);
    return OPTIONS_FINE;
}

/* Decodes a UTF-8 line of the options file into the process's code page. */
static OptionsProblem decodeLine(void *, const char *utf8, size_t length, char *text,
                                 size_t capacity)
{
    WCHAR wide[LIST_CAPACITY];
    /* No character takes less than one byte in the code page: a line of
       more characters than capacity holds could never fit. */
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, static_cast<int>(length),
                                    NULL, 0);
    if (units <= 0)
        return OPTIONS_NOT_UTF8;
    if (static_cast<size_t>(units) >= capacity)
        return OPTIONS_TOO_LONG;
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, static_cast<int>(length), wide, units);
    wide[units] = L'\0';
    size_t bytes = 0;
    OptionsProblem problem = toCodePage(wide, text, capacity, &bytes);
    if (problem == OPTIONS_FINE && bytes >= capacity)
        return OPTIONS_TOO_LONG;
    return problem;
}

/* A value that the code page lacks but that names an existing path: its
   ANSI form into value when it fits capacity, its length in *length (an
   option can hold no form of LIST_CAPACITY bytes or more). False when it
   names no path that has a form. */
static bool pathValueForm(const WCHAR *wide, char *value, size_t capacity, size_t *length)
{
    char form[LIST_CAPACITY];
    switch (ansiPathForm(wide, form, sizeof form)) {
    case PATH_FITS:
    case PATH_SHORTENED:
        *length = strlen(form);
        if (*length < capacity)
            memcpy(value, form, *length + 1);
        return true;
    case PATH_TOO_LONG:
        *length = LIST_CAPACITY;
        return true;
    case PATH_NO_SHORT_NAME:
    case PATH_ABSENT:
        break;
    }
    return false;
}

/* Reads an environment variable in the process's code page. It is read
   wide: the narrow call would hand back "?" for what the code page lacks. */
static LookupResult lookUpVariable(void *, const char *name, char *value, size_t capacity,
                                   size_t *length)
{
    WCHAR wideName[VARIABLE_NAME_CAPACITY];
    static WCHAR wide[32768]; /* the largest value Windows keeps */
    for (size_t i = 0;; i++) {
        wideName[i] = static_cast<WCHAR>(static_cast<unsigned char>(name[i]));
        if (name[i] == '\0')
            break;
    }
    SetLastError(ERROR_SUCCESS);
    DWORD units = GetEnvironmentVariableW(wideName, wide, sizeof wide / sizeof *wide);
    if (units == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND)
        return VARIABLE_UNSET;
    if (units >= sizeof wide / sizeof *wide)
        return VARIABLE_UNSET;
    /* An empty value, too, is a text of its own, not the last one read. */
    wide[units] = L'\0';
    if (toCodePage(wide, value, capacity, length) == OPTIONS_FINE ||
        pathValueForm(wide, value, capacity, length))
        return VARIABLE_FOUND;
    return VARIABLE_NOT_IN_CODE_PAGE;
}

/* Reports a problem of the options file at path (UTF-8; NULL: of the
   packed options); always false. The line always fits: a path, a
   variable's name and the longest text take far less than its buffer. */
static bool reportProblem(const char *path, const OptionsReport *report)
{
    composeOptionsReport(reportLine, sizeof reportLine, path, report);
    return false;
}

/* The packed options, stored in code page 1252, in the process's code
   page: a new text that replaces *vmargs, unless that code page is 1252
   itself. False (reported) when a character has no place there. */
static bool packedInCodePage(char **vmargs)
{
    if (*vmargs == NULL || GetACP() == PACKED_CODE_PAGE)
        return true;
    OptionsReport report = {};
    int bytes = static_cast<int>(strlen(*vmargs));
    int units = MultiByteToWideChar(PACKED_CODE_PAGE, 0, *vmargs, bytes, NULL, 0);
    WCHAR *wide = static_cast<WCHAR *>(malloc((static_cast<size_t>(units) + 1) * sizeof(WCHAR)));
    char *converted = NULL;
    if (wide != NULL) {
        MultiByteToWideChar(PACKED_CODE_PAGE, 0, *vmargs, bytes, wide, units);
        wide[units] = L'\0';
        converted = exactAnsiText(wide);
    }
    report.problem = wide == NULL ? OPTIONS_NO_MEMORY : OPTIONS_NOT_IN_CODE_PAGE;
    free(wide);
    if (converted == NULL)
        return reportProblem(NULL, &report);
    *vmargs = converted;
    return true;
}

/* Expands %NAME% in the packed options into a new text, which replaces
   *vmargs for the life of the process. */
static bool expandPackedOptions(char **vmargs, const Expansion *expansion)
{
    OptionsReport report = {};
    size_t needed = 0;
    /* A first pass measures; with no room it always ends as too long, but
       a variable that cannot be used ends it sooner. */
    if (!expandVariables(*vmargs, NULL, 0, &needed, expansion, &report) &&
        report.problem != OPTIONS_TOO_LONG)
        return reportProblem(NULL, &report);
    char *expanded = static_cast<char *>(malloc(needed + 1));
    if (expanded == NULL) {
        report.problem = OPTIONS_NO_MEMORY;
        return reportProblem(NULL, &report);
    }
    if (!expandVariables(*vmargs, expanded, needed + 1, &needed, expansion, &report)) {
        /* A variable changed between the two readings: not by this process. */
        free(expanded);
        return reportProblem(NULL, &report);
    }
    *vmargs = expanded;
    return true;
}

/* Reads the options file at path (exactly; name is its UTF-8 text), if
   there is one. */
static bool readOptionsFileAt(const wchar_t *path, const char *name, const Expansion *expansion)
{
    OptionsReport report = {};
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return true;
        report.problem = OPTIONS_FILE_UNREADABLE;
        report.error = error;
        return reportProblem(name, &report);
    }
    DWORD size = 0;
    BOOL read = ReadFile(file, fileText, sizeof fileText, &size, NULL);
    DWORD error = GetLastError();
    CloseHandle(file);
    if (!read) {
        report.problem = OPTIONS_FILE_UNREADABLE;
        report.error = error;
        return reportProblem(name, &report);
    }
    if (size > OPTIONS_FILE_LIMIT) {
        report.problem = OPTIONS_FILE_TOO_LARGE;
        return reportProblem(name, &report);
    }
    if (!readOptionsFile(fileText, size, decodeLine, NULL, expansion, fileOptions,
                         MAX_VM_OPTIONS, &fileOptionsRead, &report))
        return reportProblem(name, &report);
    return true;
}

/* Expands the packed options and reads the options file; see vmoptions.h. */
bool readUserOptions(char **vmargs)
{
    fileOptionsRead = 0;
    if (!launchConfig.present)
        return true;
    char exePath[PATH_CAPACITY];
    char exeDir[PATH_CAPACITY];
    /* An executable whose path has no form, or one that does not fit, is
       refused where its runtime is looked for. */
    PathForm form = modulePathForm(exePath, sizeof exePath);
    if (!hasForm(form) ||
        !executableFolder(exePath, exeDir, sizeof exeDir))
        return true;
    Expansion expansion = {exeDir, lookUpVariable, NULL};
    if (!packedInCodePage(vmargs) ||
        (*vmargs != NULL && !expandPackedOptions(vmargs, &expansion)))
        return false;

    /* The launcher reads the file itself: by its exact name, whatever its
       characters. */
    wchar_t *path = executableSiblingPath(L".vmoptions");
    char *name = path != NULL ? utf8Text(path) : NULL;
    bool read;
    if (name == NULL) {
        OptionsReport report = {};
        report.problem = OPTIONS_NO_MEMORY;
        read = reportProblem(NULL, &report);
    } else if (ansiLength(path) >= PATH_CAPACITY) {
        /* The executable's path fits, the file's name beside it does not
           fit where earlier versions composed it: whether the file is
           there cannot be known. */
        OptionsReport report = {};
        report.problem = OPTIONS_FILE_UNREADABLE;
        report.error = ERROR_FILENAME_EXCED_RANGE;
        read = reportProblem(name, &report);
    } else {
        read = readOptionsFileAt(path, name, &expansion);
    }
    free(name);
    free(path);
    return read;
}

/* The line that says which option cannot be used, as it is shown: UTF-8
   never takes fewer bytes than UTF-16 takes units, so it fits. */
const wchar_t *userOptionsReport(void)
{
    int units = MultiByteToWideChar(CP_UTF8, 0, reportLine, -1, reportText, LIST_CAPACITY);
    if (units <= 0)
        reportText[0] = L'\0';
    return reportText;
}

int fileOptionCount(void)
{
    return fileOptionsRead;
}

char *fileOption(int index)
{
    return fileOptions[index];
}
