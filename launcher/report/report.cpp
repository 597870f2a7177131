/* How the launcher's own messages reach the user. Every message goes
   through reportText, which looks at what standard error is:

   - a file, a pipe or a device that the caller redirected it to: the
     message's bytes, through the C run-time's text-mode stream, exactly as
     the launcher has always written them (scripts and logs read them); a
     line that names paths exactly (UTF-16) in the code page, "?" for a
     character it lacks, which is all those bytes can hold;
   - a console: the text as Unicode (WriteConsoleW), so that it reads right
     whatever the console's code page (the Japanese texts are Shift_JIS);
   - nothing, in a windowed executable (one started from Explorer, say):
     one message box, titled with the product's name or else the
     executable's file name. A console executable without standard error
     writes its bytes as it always did, to nowhere.

   A windowed executable packed to attach to the console it was started
   from does so here too, before any VM exists, so that the VM's streams
   and the launcher's messages reach that console. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "paths/codepage.h"
#include "paths/text.h"
#include "vmstate.h"
#include "report/report.h"
#include "report/messages.h"
#include "report/usermessages.h"
#include "splash/splash.h"

/* UTF-16 units of a report's text: its two lines, the longer of which (the
   answer line) holds fewer than LIST_CAPACITY bytes, each at most a unit. */
enum { REPORT_UNITS = 2 * LIST_CAPACITY + 2 };
/* Bytes of a composed message: its text, with the technical line (at most
   a report's units, each at most three bytes) and the application's name
   filled in. */
enum { USER_TEXT_BYTES = 3 * REPORT_UNITS + 2 * PRODUCT_NAME_CAPACITY + 1024 };

/* UTF-16 units of the longest path Windows gives a module. */
enum { MODULE_PATH_UNITS = 32768 };

/* What a standard handle is. */
enum StreamKind {
    STREAM_ABSENT,    /* none: a windowed process started without one */
    STREAM_CONSOLE,
    STREAM_REDIRECTED /* a file, a pipe or a device */
};

/* The executable's full path, for the title of a message box. */
static WCHAR modulePath[MODULE_PATH_UNITS];

/* True when Windows started this executable without a console of its own:
   its image is made for the GUI subsystem. */
static bool windowedExecutable(void)
{
    const BYTE *base = reinterpret_cast<const BYTE *>(GetModuleHandleW(NULL));
    const IMAGE_DOS_HEADER *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const IMAGE_NT_HEADERS *headers =
        reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    return headers->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI;
}

/* True when handle is an open file, pipe, device or console: a windowed
   process that was handed no stream has NULL there. */
static bool usableHandle(HANDLE handle)
{
    if (handle == NULL || handle == INVALID_HANDLE_VALUE)
        return false;
    SetLastError(NO_ERROR);
    return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

/* What a standard handle is: none, a console, or anything else. */
static StreamKind streamKind(HANDLE handle)
{
    DWORD mode;
    if (!usableHandle(handle))
        return STREAM_ABSENT;
    if (GetConsoleMode(handle, &mode))
        return STREAM_CONSOLE;
    return STREAM_REDIRECTED;
}

/* Appends a launcher text, converted from its code page, to buffer (capacity
   units, *length of them used); with trim its line end (CR, LF) is left
   out. False when the text cannot be converted or does not fit. */
static bool appendText(WCHAR *buffer, size_t capacity, size_t *length, const char *text,
                       bool trim)
{
    int bytes = static_cast<int>(strlen(text));
    while (trim && bytes > 0 && (text[bytes - 1] == '\r' || text[bytes - 1] == '\n'))
        bytes--;
    if (bytes == 0)
        return true;
    /* Given no room at all, the conversion would only count the units. */
    if (*length >= capacity)
        return false;
    int units = MultiByteToWideChar(messageCodePage(text), 0, text, bytes, buffer + *length,
                                    static_cast<int>(capacity - *length));
    if (units <= 0)
        return false;
    *length += static_cast<size_t>(units);
    return true;
}

/* Appends a UTF-16 text to buffer as appendText does. */
static bool appendWide(WCHAR *buffer, size_t capacity, size_t *length, const WCHAR *text,
                       bool trim)
{
    size_t units = wcslen(text);
    while (trim && units > 0 && (text[units - 1] == L'\r' || text[units - 1] == L'\n'))
        units--;
    if (*length > capacity || units > capacity - *length)
        return false;
    wmemcpy(buffer + *length, text, units);
    *length += units;
    return true;
}

/* The lines of a report: a fixed message, then a UTF-16 line (either may
   be NULL). */
struct ReportText {
    const char *message;
    const WCHAR *wide;
};

/* Composes the lines into text (REPORT_UNITS units, NUL-terminated); with
   trim the line ends are left out and a line feed stands between the
   lines, as a message box shows them. False when a text cannot be
   converted or does not fit: what was composed stays. */
static bool composeReport(const ReportText *report, WCHAR *text, bool trim)
{
    size_t length = 0;
    /* Room for the NUL and a line feed between the lines. */
    size_t capacity = REPORT_UNITS - 2;
    bool whole = report->message == NULL ||
                 appendText(text, capacity, &length, report->message, trim);
    if (whole && report->wide != NULL && trim && report->message != NULL)
        text[length++] = L'\n';
    if (whole && report->wide != NULL)
        whole = appendWide(text, capacity, &length, report->wide, trim);
    text[length] = L'\0';
    return whole;
}

/* Writes the lines to a console as Unicode; false when they cannot be
   converted or written. */
static bool writeToConsole(HANDLE console, const ReportText *report)
{
    WCHAR text[REPORT_UNITS];
    if (!composeReport(report, text, false))
        return false;
    DWORD written;
    return WriteConsoleW(console, text, static_cast<DWORD>(wcslen(text)), &written, NULL) != 0;
}

/* The title of a message box: the product's name from the launch settings,
   else the executable's file name (in title, capacity units, or in
   modulePath). */
static const WCHAR *boxTitle(WCHAR *title, size_t capacity)
{
    if (launchConfig.productName[0] != '\0' &&
        MultiByteToWideChar(CP_UTF8, 0, launchConfig.productName, -1, title,
                            static_cast<int>(capacity)) > 0)
        return title;
    DWORD length = GetModuleFileNameW(NULL, modulePath, MODULE_PATH_UNITS);
    if (length == 0 || length >= MODULE_PATH_UNITS)
        return L"";
    const WCHAR *name = modulePath;
    for (const WCHAR *c = modulePath; *c != L'\0'; c++) {
        if (*c == L'\\' || *c == L'/')
            name = c + 1;
    }
    return name;
}

/* Shows the lines in one message box, one under the other; returns when
   the user has closed it. */
static void showMessageBox(const ReportText *report)
{
    WCHAR text[REPORT_UNITS];
    /* A text that cannot be converted whole shows what was converted: the
       box, with its title, still tells that the start failed. */
    composeReport(report, text, true);
    /* UTF-8 never takes fewer bytes than UTF-16 takes units. */
    WCHAR title[PRODUCT_NAME_CAPACITY];
    /* As java does: a splash would stay in front of the box. */
    closeSplash();
    MessageBoxW(NULL, text, boxTitle(title, PRODUCT_NAME_CAPACITY),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

/* Writes the bytes on standard error through the C run-time's stream, or,
   in a process started without standard error whose handle was set since
   (a service's log), through the handle: that stream has no file. */
static void writeStandardError(const char *bytes)
{
    if (_fileno(stderr) >= 0) {
        fputs(bytes, stderr);
        return;
    }
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), bytes, static_cast<DWORD>(strlen(bytes)), &written,
              NULL);
}

/* The text of the last report, kept for lastReport. */
static WCHAR lastText[USER_TEXT_BYTES];

/* Shows the lines as the user can read them, by what standard error is. */
static void reportText(const ReportText *report)
{
    static WCHAR kept[REPORT_UNITS];
    if (composeReport(report, kept, false))
        wmemcpy(lastText, kept, wcslen(kept) + 1);
    HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
    switch (streamKind(standardError)) {
    case STREAM_CONSOLE:
        /* Whatever the C run-time still holds goes first. */
        fflush(stderr);
        if (writeToConsole(standardError, report))
            return;
        break;
    case STREAM_ABSENT:
        if (windowedExecutable()) {
            showMessageBox(report);
            return;
        }
        break;
    case STREAM_REDIRECTED:
        break;
    }
    if (report->message != NULL)
        writeStandardError(report->message);
    if (report->wide != NULL) {
        char *bytes = ansiText(report->wide);
        if (bytes != NULL)
            writeStandardError(bytes);
        free(bytes);
    }
}

/* Shows the message (may be NULL) and a line that names paths exactly. */
void reportExactLine(const char *message, const wchar_t *line)
{
    ReportText report = {message, line};
    reportText(&report);
}

/* Shows one message. */
void report(const char *message)
{
    reportExactLine(message, NULL);
}

/* Attaches a windowed executable packed to do so to the console of the
   process that started it, for the standard streams it was not handed. */
void attachParentConsole(void)
{
    if (!launchConfig.attachConsole || !windowedExecutable())
        return;
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    /* Streams the caller redirected stay where they go. */
    bool outputGiven = usableHandle(output);
    bool errorGiven = usableHandle(error);
    if (outputGiven && errorGiven)
        return;
    /* Attaching fails with ERROR_ACCESS_DENIED in a process that has a
       console already (Wine hands a windowed process its parent's): that
       console serves as well. Without one (started from Explorer, say)
       opening the console's output fails below. */
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED)
        return;
    /* Read access too: GetConsoleMode needs it to recognise the console. */
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0,
                                 NULL);
    if (console == INVALID_HANDLE_VALUE)
        return;
    /* The VM takes its System.out and System.err from these handles when
       it starts; the launcher's messages find the console on the second. */
    if (!outputGiven)
        SetStdHandle(STD_OUTPUT_HANDLE, console);
    if (!errorGiven)
        SetStdHandle(STD_ERROR_HANDLE, console);
}

/* ---- The end user's messages of an executable with launch settings ---- */

/* The Java versions the bounds allow, as the set words them. */
enum { JAVA_VERSIONS_BYTES = 128 };

/* What the user reads: the message, and the question a windowed
   executable asks below it when it can offer the download page. */
struct UserReport {
    char text[USER_TEXT_BYTES];
    char question[USER_TEXT_BYTES];
    bool translated;   /* the text is a set's, not the built-in English one */
    bool offerDownload;
};

static UserReport userReport;

/* The sets of texts chosen for this start, and the Java a minimum of 0
   stands for. */
static struct {
    MessageChoice sets;
    int oldestJava;
} userMessages;

/* The user's UI language as a tag ("de-DE"), in tag (capacity bytes); ""
   when Windows does not name it. */
static void uiLanguageTag(char *tag, size_t capacity)
{
    WCHAR name[LOCALE_NAME_MAX_LENGTH];
    LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    if (LCIDToLocaleName(locale, name, LOCALE_NAME_MAX_LENGTH, 0) <= 0 ||
        WideCharToMultiByte(CP_UTF8, 0, name, -1, tag, static_cast<int>(capacity), NULL,
                            NULL) <= 0)
        tag[0] = '\0';
}

/* The application's name (UTF-8) in name: the product name of the launch
   settings, else the executable's file name; "" when neither is known. */
static void applicationName(char *name, size_t capacity)
{
    WCHAR title[PRODUCT_NAME_CAPACITY];
    if (launchConfig.productName[0] != '\0') {
        copyText(name, capacity, launchConfig.productName);
        return;
    }
    if (WideCharToMultiByte(CP_UTF8, 0, boxTitle(title, PRODUCT_NAME_CAPACITY), -1, name,
                            static_cast<int>(capacity), NULL, NULL) <= 0)
        name[0] = '\0';
}

/* The technical line as UTF-8, without its line end: the fixed message
   (ASCII) and the exact line, either of which may be NULL. */
static void technicalLine(char *line, size_t capacity, const char *message, const wchar_t *wide)
{
    line[0] = '\0';
    if (message != NULL)
        copyText(line, capacity, message);
    size_t used = strlen(line);
    if (wide != NULL && used < capacity &&
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, line + used, static_cast<int>(capacity - used),
                            NULL, NULL) <= 0)
        line[used] = '\0';
    for (size_t length = strlen(line);
         length > 0 && (line[length - 1] == '\r' || line[length - 1] == '\n'); length--)
        line[length - 1] = '\0';
}

/* Drops the line breaks at the end of text: a text whose technical line
   is empty ends in the break before it. */
static void trimLineEnds(char *text)
{
    for (size_t length = strlen(text); length > 0 && text[length - 1] == '\n'; length--)
        text[length - 1] = '\0';
}

/* Composes userReport for message, in the sets chosen for the user's UI
   language. */
static void composeUserReport(UserMessage message, const char *technical, const wchar_t *wide)
{
    const MessageChoice &sets = userMessages.sets;
    static char details[3 * REPORT_UNITS];
    technicalLine(details, sizeof details, technical, wide);
    char app[3 * PRODUCT_NAME_CAPACITY];
    applicationName(app, sizeof app);
    char java[JAVA_VERSIONS_BYTES];
    if (!composeJavaVersions(java, sizeof java, &sets, launchConfig.minJava, launchConfig.maxJava,
                             userMessages.oldestJava))
        java[0] = '\0';
    Placeholder values[] = {{"app", app}, {"java", java}, {"details", details}};
    size_t length;
    const char *text = userMessageText(&sets, message, &length, &userReport.translated);
    /* A text that does not fit shows what fitted: it still tells that the
       start failed. */
    expandUserText(userReport.text, sizeof userReport.text, text, length, values, 3);
    trimLineEnds(userReport.text);
    userReport.offerDownload = launchConfig.javaDownloadUrl[0] != '\0' &&
                               (message == USER_NO_RUNTIME || message == USER_WRONG_BITNESS ||
                                message == USER_WRONG_VERSION);
    bool fromSet;
    text = userMessageText(&sets, USER_DOWNLOAD_QUESTION, &length, &fromSet);
    expandUserText(userReport.question, sizeof userReport.question, text, length, values, 3);
}

/* Opens url (UTF-8) in the user's browser through the shell. Its library
   is loaded only now, by its full path in the system folder: the launcher
   does not import it, and no other folder can supply a library of that
   name. */
static void openInBrowser(const char *url)
{
    typedef HINSTANCE(WINAPI * ShellExecuteFunction)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR,
                                                     INT);
    static const WCHAR SHELL_LIBRARY[] = L"\\shell32.dll";
    WCHAR path[MAX_PATH + sizeof SHELL_LIBRARY / sizeof SHELL_LIBRARY[0]];
    UINT length = GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    wmemcpy(path + length, SHELL_LIBRARY, sizeof SHELL_LIBRARY / sizeof SHELL_LIBRARY[0]);
    static WCHAR wideUrl[DOWNLOAD_URL_CAPACITY];
    if (MultiByteToWideChar(CP_UTF8, 0, url, -1, wideUrl, DOWNLOAD_URL_CAPACITY) <= 0)
        return;
    HMODULE shell = LoadLibraryW(path);
    if (shell == NULL)
        return;
    ShellExecuteFunction shellExecute = reinterpret_cast<ShellExecuteFunction>(
        reinterpret_cast<void (*)(void)>(GetProcAddress(shell, "ShellExecuteW")));
    if (shellExecute != NULL)
        shellExecute(NULL, L"open", wideUrl, NULL, NULL, SW_SHOWNORMAL);
    /* The shell may still work for the browser's start on threads of its
       own: the library stays until the process ends. */
}

/* Appends UTF-8 text to buffer (capacity units, *used of them taken,
   NUL-terminated), each LF made lineEnd; false when it does not fit. */
static bool appendUserText(WCHAR *buffer, size_t capacity, size_t *used, const char *text,
                           const WCHAR *lineEnd)
{
    for (const char *line = text;;) {
        const char *end = strchr(line, '\n');
        size_t bytes = end != NULL ? static_cast<size_t>(end - line) : strlen(line);
        if (bytes > 0) {
            if (*used >= capacity)
                return false;
            int units = MultiByteToWideChar(CP_UTF8, 0, line, static_cast<int>(bytes),
                                            buffer + *used, static_cast<int>(capacity - *used));
            if (units <= 0)
                return false;
            *used += static_cast<size_t>(units);
        }
        if (end == NULL)
            break;
        if (!appendWide(buffer, capacity, used, lineEnd, false))
            return false;
        line = end + 1;
    }
    if (*used >= capacity)
        return false;
    buffer[*used] = L'\0';
    return true;
}

/* Writes userReport where standard error goes (console, or the C
   run-time's stream): its lines, then the download page on a line of its
   own when it is offered, each line ending in CR LF. A console gets them
   as Unicode; a stream gets a set's text as UTF-8, which holds any
   language exactly, and the built-in English text in the code page, as the
   fixed messages are written, so that the paths of its technical line
   arrive as they always did. False when the text cannot be converted or
   written. */
static bool writeUserReport(HANDLE console)
{
    static WCHAR text[USER_TEXT_BYTES];
    size_t used = 0;
    bool whole = appendUserText(text, USER_TEXT_BYTES - 1, &used, userReport.text, L"\r\n") &&
                 appendWide(text, USER_TEXT_BYTES - 1, &used, L"\r\n", false);
    if (whole && userReport.offerDownload)
        whole = appendUserText(text, USER_TEXT_BYTES - 1, &used, launchConfig.javaDownloadUrl,
                               L"") &&
                appendWide(text, USER_TEXT_BYTES - 1, &used, L"\r\n", false);
    text[used] = L'\0';
    if (!whole)
        return false;
    wmemcpy(lastText, text, used + 1);
    if (console != NULL) {
        DWORD written;
        return WriteConsoleW(console, text, static_cast<DWORD>(used), &written, NULL) != 0;
    }
    char *bytes = userReport.translated ? utf8Text(text) : ansiText(text);
    if (bytes == NULL)
        return false;
    writeStandardError(bytes);
    free(bytes);
    return true;
}

/* Shows userReport in one message box; with the download page offered the
   box asks whether to open it, and Yes opens it. Returns when the user
   has closed the box. */
static void showUserBox(void)
{
    static WCHAR text[USER_TEXT_BYTES];
    size_t used = 0;
    /* A text that cannot be converted whole shows what was converted. */
    bool whole = appendUserText(text, USER_TEXT_BYTES, &used, userReport.text, L"\n");
    if (whole && userReport.offerDownload)
        whole = appendWide(text, USER_TEXT_BYTES, &used, L"\n\n", false) &&
                appendUserText(text, USER_TEXT_BYTES, &used, userReport.question, L"\n");
    text[used < USER_TEXT_BYTES ? used : USER_TEXT_BYTES - 1] = L'\0';
    WCHAR title[PRODUCT_NAME_CAPACITY];
    UINT buttons = userReport.offerDownload ? MB_YESNO : MB_OK;
    /* As java does: a splash would stay in front of the box. */
    closeSplash();
    int answer = MessageBoxW(NULL, text, boxTitle(title, PRODUCT_NAME_CAPACITY),
                             buttons | MB_ICONERROR | MB_SETFOREGROUND);
    if (userReport.offerDownload && answer == IDYES)
        openInBrowser(launchConfig.javaDownloadUrl);
}

void chooseUserMessages(const char *text, size_t size, int oldestJava)
{
    char tag[LOCALE_NAME_MAX_LENGTH * 3];
    uiLanguageTag(tag, sizeof tag);
    chooseMessageSets(text, size, tag, &userMessages.sets);
    userMessages.oldestJava = oldestJava;
}

void reportForUser(UserMessage message, const char *technical, const wchar_t *line)
{
    composeUserReport(message, technical, line);
    HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
    switch (streamKind(standardError)) {
    case STREAM_CONSOLE:
        fflush(stderr);
        if (writeUserReport(standardError))
            return;
        break;
    case STREAM_ABSENT:
        if (windowedExecutable()) {
            showUserBox();
            return;
        }
        break;
    case STREAM_REDIRECTED:
        break;
    }
    writeUserReport(NULL);
}

const wchar_t *lastReport(void)
{
    return lastText;
}
