/* The management commands of a service executable: install, uninstall,
   start, stop and status, each a few calls to the service manager, and
   one line on standard error that says what came of it. */
#include <windows.h>
#include <string.h>
#include <wchar.h>

#include "capacities.h"
#include "vmstate.h"
#include "paths/text.h"
#include "report/report.h"
#include "report/messages.h"
#include "service/service.h"
#include "service/servicetext.h"

static_assert(SERVICE_RUNNING == 4 && SERVICE_STOPPED == 1 && SERVICE_START_PENDING == 2 &&
                  SERVICE_STOP_PENDING == 3,
              "servicetext.cpp reads the service manager's state numbers");

/* UTF-16 units of a line that names the service: the name and a message,
   or the longest path Windows gives a module and its arguments. */
enum { LINE_UNITS = SERVICE_NAME_CAPACITY + 512 };
/* The wait between two looks at a service's state, in milliseconds, and
   the longest wait for a start. */
enum { POLL_MILLISECONDS = 200, START_WAIT_MILLISECONDS = 60 * 1000 };
/* What a stop may take by default, and the service manager's own margin
   on top of it, in seconds. */
enum { DEFAULT_STOP_TIMEOUT = 20, STOP_MARGIN = 10 };
/* The failure actions: restart after 10 s, twice; the count of failures
   starts again after a day without one. */
enum { RESTART_DELAY_MILLISECONDS = 10 * 1000, FAILURE_RESET_SECONDS = 24 * 60 * 60 };
/* A password file's first line is read up to this many bytes. */
enum { PASSWORD_CAPACITY = 1024 };

/* The service's name and texts as UTF-16, from the launch settings. */
static WCHAR serviceName[SERVICE_NAME_CAPACITY];
static WCHAR displayName[SERVICE_TEXT_CAPACITY];
static WCHAR description[SERVICE_TEXT_CAPACITY];
/* The ImagePath: a command line. */
static WCHAR imagePath[32768];
static WCHAR modulePath[32768];

/* Converts a UTF-8 text of the launch settings into buffer (capacity
   units); "" when it is empty or cannot be converted. */
static void wideText(const char *text, WCHAR *buffer, size_t capacity)
{
    buffer[0] = L'\0';
    if (text[0] != '\0' &&
        MultiByteToWideChar(CP_UTF8, 0, text, -1, buffer, static_cast<int>(capacity)) <= 0)
        buffer[0] = L'\0';
}

/* Appends an ASCII message, its line end left out; false when it does not
   fit. */
static bool appendMessage(WCHAR *line, size_t capacity, size_t *length, const char *message)
{
    for (const char *c = message; *c != '\0' && *c != '\r' && *c != '\n'; c++) {
        if (*length + 1 >= capacity)
            return false;
        line[(*length)++] = static_cast<WCHAR>(static_cast<unsigned char>(*c));
    }
    line[*length] = L'\0';
    return true;
}

/* Says "Service NAME<message>", with a number and the message's end when
   `end` is given. */
static void reportService(const char *message, const char *end = NULL, unsigned long number = 0)
{
    WCHAR line[LINE_UNITS];
    size_t length = 0;
    line[0] = L'\0';
    appendMessage(line, LINE_UNITS, &length, MSG_SERVICE);
    size_t units = wcslen(serviceName);
    if (length + units < LINE_UNITS) {
        wmemcpy(line + length, serviceName, units);
        length += units;
        line[length] = L'\0';
    }
    appendMessage(line, LINE_UNITS, &length, message);
    if (end != NULL) {
        char digits[24] = "";
        appendNumber(digits, sizeof digits, number);
        appendMessage(line, LINE_UNITS, &length, digits);
        appendMessage(line, LINE_UNITS, &length, end);
    }
    if (length + 3 <= LINE_UNITS)
        wcscat(line, L"\r\n");
    reportExactLine(NULL, line);
}

/* Says why the service manager refused the last call: an administrator's
   console is needed, the service does not exist or is there already, or
   the Windows error. */
static ManageOutcome refused(DWORD error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
        reportService(MSG_SERVICE_NEEDS_ADMINISTRATOR);
        break;
    case ERROR_SERVICE_DOES_NOT_EXIST:
        reportService(MSG_SERVICE_NOT_INSTALLED);
        break;
    case ERROR_SERVICE_EXISTS:
        reportService(MSG_SERVICE_EXISTS);
        break;
    default:
        reportService(MSG_SERVICE_REFUSED, MSG_SERVICE_REFUSED_END, error);
        break;
    }
    return MANAGE_FAILED;
}

/* Opens the service with the access asked for; NULL with the last error
   set when the manager or the service refuses. */
static SC_HANDLE openService(DWORD access)
{
    SC_HANDLE manager = openServiceManager(SC_MANAGER_CONNECT);
    if (manager == NULL)
        return NULL;
    SC_HANDLE service = OpenServiceW(manager, serviceName, access);
    DWORD error = GetLastError();
    CloseServiceHandle(manager);
    SetLastError(error);
    return service;
}

/* Waits until the service leaves `pending` or the wait ends; *status gets
   the last state read. False when the state cannot be read. */
static bool waitWhile(SC_HANDLE service, DWORD pending, DWORD milliseconds,
                      SERVICE_STATUS *status)
{
    DWORD waited = 0;
    for (;;) {
        if (!QueryServiceStatus(service, status))
            return false;
        if (status->dwCurrentState != pending || waited >= milliseconds)
            return true;
        Sleep(POLL_MILLISECONDS);
        waited += POLL_MILLISECONDS;
    }
}

/* How long a stop may take before the service manager's margin. */
static DWORD stopWaitMilliseconds(void)
{
    int seconds = launchConfig.serviceStopTimeout != 0 ? launchConfig.serviceStopTimeout
                                                       : DEFAULT_STOP_TIMEOUT;
    return static_cast<DWORD>(seconds + STOP_MARGIN) * 1000;
}

/* Stops a running service and waits until it is stopped; *stopped false
   when it was not stopped in time. False when a call failed. */
static bool stopAndWait(SC_HANDLE service, bool *stopped)
{
    SERVICE_STATUS status;
    *stopped = false;
    if (!QueryServiceStatus(service, &status))
        return false;
    if (status.dwCurrentState == SERVICE_STOPPED) {
        *stopped = true;
        return true;
    }
    if (status.dwCurrentState != SERVICE_STOP_PENDING &&
        !ControlService(service, SERVICE_CONTROL_STOP, &status) &&
        GetLastError() != ERROR_SERVICE_NOT_ACTIVE)
        return false;
    if (!waitWhile(service, SERVICE_STOP_PENDING, stopWaitMilliseconds(), &status))
        return false;
    /* A service that had not reported its stop yet is read once more. */
    if (status.dwCurrentState != SERVICE_STOPPED &&
        !waitWhile(service, status.dwCurrentState, stopWaitMilliseconds(), &status))
        return false;
    *stopped = status.dwCurrentState == SERVICE_STOPPED;
    return true;
}

/* A named account's password, from the variable or the first line of the
   file the command names, into buffer (capacity units). False, having
   said why, when there is none. */
static bool readPassword(const ServiceCommand *command, WCHAR *buffer, size_t capacity)
{
    if (command->passwordVariable != NULL) {
        DWORD units = GetEnvironmentVariableW(command->passwordVariable, buffer,
                                              static_cast<DWORD>(capacity));
        if (units == 0 || units >= capacity) {
            reportService(MSG_SERVICE_PASSWORD_UNSET);
            return false;
        }
        return true;
    }
    char bytes[PASSWORD_CAPACITY];
    DWORD read = 0;
    HANDLE file = CreateFileW(command->passwordFile, GENERIC_READ, FILE_SHARE_READ, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    bool ok = file != INVALID_HANDLE_VALUE && ReadFile(file, bytes, sizeof bytes - 1, &read, NULL);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    size_t length = 0;
    while (ok && length < read && bytes[length] != '\r' && bytes[length] != '\n')
        length++;
    bytes[length] = '\0';
    ok = ok && length > 0 &&
         MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, -1, buffer,
                             static_cast<int>(capacity)) > 0;
    SecureZeroMemory(bytes, sizeof bytes);
    if (!ok)
        reportService(MSG_SERVICE_PASSWORD_UNREADABLE);
    return ok;
}

/* Sets what CreateServiceW cannot: the description, the failure actions
   (a restart after 10 s, twice, a non-zero exit counting as a failure)
   and a delayed start. A service manager that does not know the last two
   (ERROR_INVALID_LEVEL: Wine 8 knows neither) gets a line each that says
   what the service goes without. False with the last error set when a
   setting is refused otherwise. */
static bool configureService(SC_HANDLE service, const ServiceCommand *command)
{
    if (description[0] != L'\0') {
        SERVICE_DESCRIPTIONW text = {description};
        if (!changeServiceSetting(service, SERVICE_CONFIG_DESCRIPTION, &text))
            return false;
    }
    SC_ACTION actions[] = {{SC_ACTION_RESTART, RESTART_DELAY_MILLISECONDS},
                           {SC_ACTION_RESTART, RESTART_DELAY_MILLISECONDS},
                           {SC_ACTION_NONE, 0}};
    SERVICE_FAILURE_ACTIONSW failure = {};
    failure.dwResetPeriod = FAILURE_RESET_SECONDS;
    failure.cActions = sizeof actions / sizeof actions[0];
    failure.lpsaActions = actions;
    if (!changeServiceSetting(service, SERVICE_CONFIG_FAILURE_ACTIONS, &failure))
        return false;
    SERVICE_FAILURE_ACTIONS_FLAG onExit = {TRUE};
    if (!changeServiceSetting(service, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &onExit)) {
        if (GetLastError() != ERROR_INVALID_LEVEL)
            return false;
        reportService(MSG_SERVICE_NO_FAILURE_FLAG);
    }
    if (command->start == SERVICE_START_DELAYED) {
        SERVICE_DELAYED_AUTO_START_INFO delayed = {TRUE};
        if (!changeServiceSetting(service, SERVICE_CONFIG_DELAYED_AUTO_START_INFO, &delayed)) {
            if (GetLastError() != ERROR_INVALID_LEVEL)
                return false;
            reportService(MSG_SERVICE_NO_DELAYED_START);
        }
    }
    return true;
}

/* Makes the service's log folder and gives the service's account write
   rights on it (LocalSystem has them on %ProgramData%, but not on every
   folder the tool may have been given); false with the last error set. */
static bool makeLogFolder(const ServiceCommand *command)
{
    static WCHAR folder[32768];
    const wchar_t *account = serviceAccountName(command);
    return serviceLogFolder(folder, sizeof folder / sizeof folder[0]) && makeFolders(folder) &&
           keepLogFolder(folder) &&
           grantFolderWriting(folder, account != NULL ? account : L"NT AUTHORITY\\SYSTEM");
}

/* install: creates the service with its ImagePath quoted, its start type,
   account, description and failure actions, and its log folder. */
static ManageOutcome install(int argc, wchar_t **argv, const ServiceCommand *command)
{
    DWORD units = GetModuleFileNameW(NULL, modulePath, sizeof modulePath / sizeof modulePath[0]);
    size_t length = 0;
    if (units == 0 || units >= sizeof modulePath / sizeof modulePath[0] ||
        !composeImagePath(modulePath, argc - command->firstArgument, argv + command->firstArgument,
                          imagePath, sizeof imagePath / sizeof imagePath[0], &length)) {
        reportService(MSG_SERVICE_TOO_LONG);
        return MANAGE_FAILED;
    }
    WCHAR password[PASSWORD_CAPACITY];
    password[0] = L'\0';
    bool named = command->account == SERVICE_ACCOUNT_NAMED;
    if (named && !readPassword(command, password, PASSWORD_CAPACITY))
        return MANAGE_FAILED;
    SC_HANDLE manager = openServiceManager(SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE);
    if (manager == NULL)
        return refused(GetLastError());
    DWORD start = command->start == SERVICE_START_MANUAL ? SERVICE_DEMAND_START
                                                         : SERVICE_AUTO_START;
    SC_HANDLE service = CreateServiceW(
        manager, serviceName, displayName[0] != L'\0' ? displayName : serviceName,
        SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, start, SERVICE_ERROR_NORMAL, imagePath,
        NULL, NULL, NULL, serviceAccountName(command), named ? password : NULL);
    DWORD error = GetLastError();
    SecureZeroMemory(password, sizeof password);
    if (service == NULL) {
        CloseServiceHandle(manager);
        return refused(error);
    }
    bool configured = configureService(service, command);
    error = GetLastError();

    /* A service half made is taken away again, so that install can be run
       once more. */
    if (!configured)
        DeleteService(service);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    if (!configured)
        return refused(error);
    /* The service runs without the folder too: it makes what it can when
       it starts, and the line says what to do. */
    if (!makeLogFolder(command))
        reportService(MSG_SERVICE_NO_LOG_FOLDER, MSG_SERVICE_NO_LOG_FOLDER_END, GetLastError());
    reportService(MSG_SERVICE_INSTALLED);
    return MANAGE_DONE;
}

/* uninstall: stops the service when it runs, then deletes it. */
static ManageOutcome uninstall(void)
{
    SC_HANDLE service = openService(DELETE | SERVICE_STOP | SERVICE_QUERY_STATUS);
    if (service == NULL)
        return refused(GetLastError());
    bool stopped = false;
    bool ok = stopAndWait(service, &stopped) && DeleteService(service);
    DWORD error = GetLastError();
    CloseServiceHandle(service);
    if (!ok)
        return refused(error);
    if (!stopped) {
        reportService(MSG_SERVICE_NOT_STOPPED);
        return MANAGE_FAILED;
    }
    reportService(MSG_SERVICE_UNINSTALLED);
    return MANAGE_DONE;
}

/* start: starts the service and waits until it runs or has stopped. */
static ManageOutcome start(void)
{
    SC_HANDLE service = openService(SERVICE_START | SERVICE_QUERY_STATUS);
    if (service == NULL)
        return refused(GetLastError());
    SERVICE_STATUS status;
    bool ok = (StartServiceW(service, 0, NULL) || GetLastError() == ERROR_SERVICE_ALREADY_RUNNING) &&
              waitWhile(service, SERVICE_START_PENDING, START_WAIT_MILLISECONDS, &status);
    DWORD error = GetLastError();
    CloseServiceHandle(service);
    if (!ok)
        return refused(error);
    switch (classifyServiceState(status.dwCurrentState)) {
    case SERVICE_STATE_RUNNING:
        reportService(MSG_SERVICE_RUNNING);
        return MANAGE_DONE;
    case SERVICE_STATE_STOPPED: {
        unsigned long code = status.dwWin32ExitCode == ERROR_SERVICE_SPECIFIC_ERROR
                                 ? status.dwServiceSpecificExitCode
                                 : status.dwWin32ExitCode;
        reportService(MSG_SERVICE_ENDED_STARTING, MSG_SERVICE_ENDED_STARTING_END, code);
        return MANAGE_FAILED;
    }
    default:
        reportService(MSG_SERVICE_NOT_STARTED);
        return MANAGE_FAILED;
    }
}

/* stop: stops the service and waits for SERVICE_STOPPED. */
static ManageOutcome stop(void)
{
    SC_HANDLE service = openService(SERVICE_STOP | SERVICE_QUERY_STATUS);
    if (service == NULL)
        return refused(GetLastError());
    bool stopped = false;
    bool ok = stopAndWait(service, &stopped);
    DWORD error = GetLastError();
    CloseServiceHandle(service);
    if (!ok)
        return refused(error);
    reportService(stopped ? MSG_SERVICE_STOPPED : MSG_SERVICE_NOT_STOPPED);
    return stopped ? MANAGE_DONE : MANAGE_FAILED;
}

/* status: one line, and the state as the exit status will say it. */
static ManageOutcome status(void)
{
    SC_HANDLE service = openService(SERVICE_QUERY_STATUS);
    if (service == NULL) {
        DWORD error = GetLastError();
        refused(error);
        return MANAGE_OTHER;
    }
    SERVICE_STATUS state;
    bool ok = QueryServiceStatus(service, &state);
    DWORD error = GetLastError();
    CloseServiceHandle(service);
    if (!ok) {
        refused(error);
        return MANAGE_OTHER;
    }
    switch (classifyServiceState(state.dwCurrentState)) {
    case SERVICE_STATE_RUNNING:
        reportService(MSG_SERVICE_RUNNING);
        return MANAGE_RUNNING;
    case SERVICE_STATE_STOPPED:
        reportService(MSG_SERVICE_STOPPED);
        return MANAGE_STOPPED;
    case SERVICE_STATE_STARTING:
        reportService(MSG_SERVICE_STARTING);
        return MANAGE_OTHER;
    case SERVICE_STATE_STOPPING:
        reportService(MSG_SERVICE_STOPPING);
        return MANAGE_OTHER;
    case SERVICE_STATE_OTHER:
        break;
    }
    reportService(MSG_SERVICE_PAUSED);
    return MANAGE_OTHER;
}

ManageOutcome manageService(int argc, wchar_t **argv, int *first)
{
    wideText(launchConfig.serviceName, serviceName, SERVICE_NAME_CAPACITY);
    wideText(launchConfig.serviceDisplayName, displayName, SERVICE_TEXT_CAPACITY);
    wideText(launchConfig.serviceDescription, description, SERVICE_TEXT_CAPACITY);
    ServiceCommand command;
    parseServiceCommand(argc, argv, &command);
    switch (command.kind) {
    case SERVICE_COMMAND_INSTALL:
        return install(argc, argv, &command);
    case SERVICE_COMMAND_UNINSTALL:
        return uninstall();
    case SERVICE_COMMAND_START:
        return start();
    case SERVICE_COMMAND_STOP:
        return stop();
    case SERVICE_COMMAND_STATUS:
        return status();
    case SERVICE_COMMAND_RUN:
        *first = command.firstArgument;
        return MANAGE_RUN;
    case SERVICE_COMMAND_WRONG: {
        WCHAR line[LINE_UNITS];
        size_t length = 0;
        line[0] = L'\0';
        appendMessage(line, LINE_UNITS, &length, MSG_SERVICE_WRONG_ARGUMENT);
        /* An argument too long for the line is left out of it. */
        if (length + wcslen(command.wrong) + 3 <= LINE_UNITS)
            wcscat(line, command.wrong);
        wcscat(line, L"\r\n");
        reportExactLine(NULL, line);
        break;
    }
    case SERVICE_COMMAND_NONE:
        break;
    }
    report(MSG_SERVICE_USAGE);
    return MANAGE_USAGE;
}
