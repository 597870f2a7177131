/* A service's logs. A service has no console: what the process writes on
   its standard output and error (the VM's System.out and System.err, the
   launcher's own lines) goes through a pipe into NAME.log in the log
   folder, which a thread of its own copies, starting a new log as
   servicetext.h says and keeping the last SERVICE_LOGS_KEPT. The
   launcher's failure lines go to the Application event log too. */
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include "capacities.h"
#include "vmstate.h"
#include "paths/text.h"
#include "report/messages.h"
#include "service/service.h"
#include "service/servicetext.h"

/* UTF-16 units of a log's path: the folder and its name. */
enum { LOG_PATH_UNITS = 32768 };
/* The bytes copied at once, and the wait between looks at an empty pipe,
   in milliseconds. */
enum { COPY_BYTES = 64 * 1024, IDLE_MILLISECONDS = 50 };
/* The longest the last lines are copied at the end, while other threads
   may still write, in milliseconds. */
enum { FLUSH_MILLISECONDS = 2000 };

static WCHAR folder[LOG_PATH_UNITS];
static WCHAR name[SERVICE_NAME_CAPACITY];
static HANDLE pipeRead = NULL;
static HANDLE logFile = INVALID_HANDLE_VALUE;
static unsigned long long logSize = 0;
/* Every read of the pipe and write of the log, by the copying thread or
   by flushServiceLogs: a read takes only what the pipe holds, so that it
   never waits while holding the lock. */
static CRITICAL_SECTION copyLock;
static bool started = false;

bool serviceLogFolder(WCHAR *buffer, DWORD capacity)
{
    static WCHAR packed[LOG_PATH_UNITS];
    WCHAR serviceName[SERVICE_NAME_CAPACITY];
    size_t composed = 0;
    packed[0] = L'\0';
    if (launchConfig.serviceLogFolder[0] != '\0') {
        if (MultiByteToWideChar(CP_UTF8, 0, launchConfig.serviceLogFolder, -1, packed,
                                LOG_PATH_UNITS) <= 0)
            return false;
    } else if (MultiByteToWideChar(CP_UTF8, 0, launchConfig.serviceName, -1, serviceName,
                                   SERVICE_NAME_CAPACITY) <= 0 ||
               !composeDefaultLogFolder(serviceName, packed, LOG_PATH_UNITS, &composed)) {
        return false;
    }
    static WCHAR expanded[LOG_PATH_UNITS];
    DWORD units = ExpandEnvironmentStringsW(packed, expanded, LOG_PATH_UNITS);
    if (units == 0 || units > LOG_PATH_UNITS)
        return false;
    /* A relative folder is the executable's folder's, where the service
       runs: install, run from any folder, makes the same one. */
    bool absolute = (expanded[0] != L'\0' && expanded[1] == L':' &&
                     (expanded[2] == L'\\' || expanded[2] == L'/')) ||
                    (expanded[0] == L'\\' && expanded[1] == L'\\');
    size_t used = 0;
    if (!absolute) {
        DWORD module = GetModuleFileNameW(NULL, buffer, capacity);
        WCHAR *slash = module > 0 && module < capacity ? wcsrchr(buffer, L'\\') : NULL;
        if (slash == NULL)
            return false;
        slash[1] = L'\0';
        used = static_cast<size_t>(slash + 1 - buffer);
    }
    size_t length = wcslen(expanded);
    if (used + length >= capacity)
        return false;
    wmemcpy(buffer + used, expanded, length + 1);
    return true;
}

/* The service's key of the service manager, and its value that names
   the log folder install made. */
static const WCHAR SERVICES_KEY[] = L"SYSTEM\\CurrentControlSet\\Services\\";
static const WCHAR PARAMETERS[] = L"\\Parameters";
static const WCHAR LOG_FOLDER_VALUE[] = L"LogFolder";

/* The path of the service's Parameters key into buffer; false when it
   does not fit. */
static bool parametersKey(WCHAR *buffer, size_t capacity)
{
    WCHAR serviceName[SERVICE_NAME_CAPACITY];
    if (MultiByteToWideChar(CP_UTF8, 0, launchConfig.serviceName, -1, serviceName,
                            SERVICE_NAME_CAPACITY) <= 0)
        return false;
    size_t units = wcslen(SERVICES_KEY) + wcslen(serviceName) + wcslen(PARAMETERS);
    if (units >= capacity)
        return false;
    wcscpy(buffer, SERVICES_KEY);
    wcscat(buffer, serviceName);
    wcscat(buffer, PARAMETERS);
    return true;
}

bool keepLogFolder(const WCHAR *path)
{
    WCHAR keyPath[SERVICE_NAME_CAPACITY + 64];
    HKEY key = NULL;
    if (!parametersKey(keyPath, sizeof keyPath / sizeof keyPath[0]))
        return false;
    LONG error = RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, NULL, 0, KEY_SET_VALUE, NULL,
                                 &key, NULL);
    if (error == ERROR_SUCCESS) {
        error = RegSetValueExW(key, LOG_FOLDER_VALUE, 0, REG_SZ,
                               reinterpret_cast<const BYTE *>(path),
                               static_cast<DWORD>((wcslen(path) + 1) * sizeof(WCHAR)));
        RegCloseKey(key);
    }
    SetLastError(static_cast<DWORD>(error));
    return error == ERROR_SUCCESS;
}

/* The log folder install kept, into buffer (capacity units); false when
   there is none. */
static bool keptLogFolder(WCHAR *buffer, DWORD capacity)
{
    WCHAR keyPath[SERVICE_NAME_CAPACITY + 64];
    DWORD type = 0, bytes = (capacity - 1) * sizeof(WCHAR);
    if (!parametersKey(keyPath, sizeof keyPath / sizeof keyPath[0]) ||
        RegGetValueW(HKEY_LOCAL_MACHINE, keyPath, LOG_FOLDER_VALUE, RRF_RT_REG_SZ, &type, buffer,
                     &bytes) != ERROR_SUCCESS)
        return false;
    buffer[bytes / sizeof(WCHAR) < capacity ? bytes / sizeof(WCHAR) : capacity - 1] = L'\0';
    return buffer[0] != L'\0';
}

bool makeFolders(const WCHAR *path)
{
    static WCHAR part[LOG_PATH_UNITS];
    size_t length = wcslen(path);
    if (length >= LOG_PATH_UNITS) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    wmemcpy(part, path, length + 1);
    /* Each level from the top; one that cannot be made (a drive, a share,
       a folder there already) is left to the last, which decides. */
    DWORD error = ERROR_SUCCESS;
    for (size_t i = 1; i <= length; i++) {
        if (i < length && part[i] != L'\\' && part[i] != L'/')
            continue;
        WCHAR kept = part[i];
        part[i] = L'\0';
        error = CreateDirectoryW(part, NULL) ? ERROR_SUCCESS : GetLastError();
        part[i] = kept;
    }
    DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return true;
    SetLastError(error);
    return false;
}

/* The path of the log of this generation into buffer; false when it does
   not fit. */
static bool logName(int generation, WCHAR *buffer)
{
    size_t length = 0;
    buffer[0] = L'\0';
    return composeLogName(folder, name, generation, buffer, LOG_PATH_UNITS, &length);
}

/* Opens the current log for appending, its size read. */
static bool openLog(void)
{
    static WCHAR path[LOG_PATH_UNITS];
    if (!logName(0, path))
        return false;
    if (logFile != INVALID_HANDLE_VALUE)
        CloseHandle(logFile);
    logFile = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    LARGE_INTEGER size;
    if (logFile != INVALID_HANDLE_VALUE && !GetFileSizeEx(logFile, &size)) {
        CloseHandle(logFile);
        logFile = INVALID_HANDLE_VALUE;
    }
    if (logFile == INVALID_HANDLE_VALUE)
        return false;
    logSize = static_cast<unsigned long long>(size.QuadPart);
    return true;
}

/* Ends the current log: the oldest is deleted, each other one becomes the
   next older, and a new one begins. */
static void startNewLog(void)
{
    static WCHAR older[LOG_PATH_UNITS], newer[LOG_PATH_UNITS];
    CloseHandle(logFile);
    logFile = INVALID_HANDLE_VALUE;
    if (logName(SERVICE_LOGS_KEPT - 1, older))
        DeleteFileW(older);
    for (int generation = SERVICE_LOGS_KEPT - 1; generation > 0; generation--) {
        if (logName(generation, older) && logName(generation - 1, newer))
            MoveFileExW(newer, older, MOVEFILE_REPLACE_EXISTING);
    }
    openLog();
}

/* Writes the bytes to the logs, a new log beginning where one ends. */
static void writeLogs(const char *bytes, size_t count)
{
    while (count > 0) {
        /* Lines that find no log are lost; the next ones try again. */
        if (logFile == INVALID_HANDLE_VALUE && !openLog())
            return;
        size_t take = 0;
        bool ends = logEndsWithin(logSize, bytes, count, &take);
        DWORD written = 0;
        WriteFile(logFile, bytes, static_cast<DWORD>(take), &written, NULL);
        logSize += take;
        bytes += take;
        count -= take;
        if (ends)
            startNewLog();
    }
}

/* Copies what the pipe holds into the logs; false when it holds nothing
   or has ended. */
static bool copyWhatIsThere(void)
{
    static char buffer[COPY_BYTES];
    EnterCriticalSection(&copyLock);
    DWORD available = 0, read = 0;
    bool some = PeekNamedPipe(pipeRead, NULL, 0, NULL, &available, NULL) && available > 0 &&
                ReadFile(pipeRead, buffer, available < sizeof buffer ? available : static_cast<DWORD>(sizeof buffer),
                         &read, NULL) &&
                read > 0;
    if (some)
        writeLogs(buffer, read);
    LeaveCriticalSection(&copyLock);
    return some;
}

/* The copying thread: as long as the process lives. */
static DWORD WINAPI copyThread(void *)
{
    for (;;) {
        if (!copyWhatIsThere())
            Sleep(IDLE_MILLISECONDS);
    }
}

/* Makes the handle the C run-time's stream's file too. A process started
   without the handle (a service, by Windows and by Wine) has a stream
   without a file, which cannot be given one: report/ then writes through
   the handle itself. */
static bool becomeStream(HANDLE handle, FILE *stream)
{
    if (_fileno(stream) < 0)
        return true;
    HANDLE copy = NULL;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return false;
    int opened = _open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_WRONLY | _O_TEXT);
    if (opened < 0) {
        CloseHandle(copy);
        return false;
    }
    bool done = _dup2(opened, _fileno(stream)) == 0;
    _close(opened);
    return done;
}

/* Says in the event log that the service runs without its logs. */
static void reportNoLogs(DWORD error)
{
    WCHAR line[SERVICE_NAME_CAPACITY + 256];
    char digits[24] = "";
    appendNumber(digits, sizeof digits, error);
    const char *pieces[] = {MSG_SERVICE, NULL, MSG_SERVICE_NO_LOGS, digits,
                            MSG_SERVICE_REFUSED_END};
    size_t length = 0;
    line[0] = L'\0';
    for (const char *piece : pieces) {
        if (piece == NULL) {
            size_t units = wcslen(name);
            if (length + units < sizeof line / sizeof line[0]) {
                wmemcpy(line + length, name, units + 1);
                length += units;
            }
            continue;
        }
        for (const char *c = piece; *c != '\0' && length + 1 < sizeof line / sizeof line[0]; c++)
            line[length++] = static_cast<WCHAR>(static_cast<unsigned char>(*c));
        line[length] = L'\0';
    }
    logServiceFailure(line);
}

bool startServiceLogs(void)
{
    if (MultiByteToWideChar(CP_UTF8, 0, launchConfig.serviceName, -1, name,
                            SERVICE_NAME_CAPACITY) <= 0)
        return false;
    HANDLE pipeWrite = NULL;
    /* The folder install made: the service's environment may name
       another %ProgramData% (Wine's does). */
    bool ready = (keptLogFolder(folder, LOG_PATH_UNITS) ||
                  serviceLogFolder(folder, LOG_PATH_UNITS)) &&
                 makeFolders(folder) && openLog() &&
                 CreatePipe(&pipeRead, &pipeWrite, NULL, COPY_BYTES);
    if (ready)
        InitializeCriticalSection(&copyLock);
    HANDLE thread = ready ? CreateThread(NULL, 0, copyThread, NULL, 0, NULL) : NULL;
    if (thread == NULL) {
        reportNoLogs(GetLastError());
        return false;
    }
    CloseHandle(thread);
    started = true;
    fflush(stdout);
    fflush(stderr);
    /* The handles first: a VM of Windows takes System.out and System.err
       from them when it is created. */
    SetStdHandle(STD_OUTPUT_HANDLE, pipeWrite);
    SetStdHandle(STD_ERROR_HANDLE, pipeWrite);
    return becomeStream(pipeWrite, stdout) && becomeStream(pipeWrite, stderr);
}

void flushServiceLogs(void)
{
    if (!started)
        return;
    fflush(stdout);
    fflush(stderr);
    DWORD begun = GetTickCount();
    while (copyWhatIsThere() && GetTickCount() - begun < FLUSH_MILLISECONDS) {
    }
}

void logServiceFailure(const WCHAR *line)
{
    WCHAR source[SERVICE_NAME_CAPACITY];
    if (MultiByteToWideChar(CP_UTF8, 0, launchConfig.serviceName, -1, source,
                            SERVICE_NAME_CAPACITY) > 0)
        reportServiceEvent(source, line);
}
