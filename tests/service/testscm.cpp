/* The service manager of the service tests, linked in place of
   launcher/service/scm.cpp. Steered by the environment, as the stand-in
   VM is:
   - QUELVAN_SCM_DENIED=1: opening the service manager fails with
     ERROR_ACCESS_DENIED, as it does on Windows in a console without an
     administrator's rights (Wine grants every access);
   and it keeps a record, scm.log beside the executable (a service started
   by the service manager inherits no test's environment), of one line
   for each
   - setting asked of ChangeServiceConfig2W, with what the service manager
     answered, since Wine 8 keeps no failure actions in the registry and
     refuses their flag and a delayed start;
   - status report (SetServiceStatus), so that a test counts them: Wine's
     service manager keeps a stopped service's exit codes only while its
     process lives;
   - event written to the event log, which is a stub in Wine 8;
   - log folder given to the service's account, for which Wine 8 keeps
     no entry in the folder's security. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "service/service.h"

SC_HANDLE openServiceManager(DWORD access)
{
    const char *denied = getenv("QUELVAN_SCM_DENIED");
    if (denied != NULL && strcmp(denied, "1") == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return NULL;
    }
    return OpenSCManagerW(NULL, NULL, access);
}

/* The setting as one line of text: its level's name and its fields. */
static void describe(DWORD level, const void *setting, char *line, size_t capacity)
{
    switch (level) {
    case SERVICE_CONFIG_DESCRIPTION: {
        const SERVICE_DESCRIPTIONW *d = static_cast<const SERVICE_DESCRIPTIONW *>(setting);
        char text[1024] = "";
        WideCharToMultiByte(CP_UTF8, 0, d->lpDescription, -1, text, sizeof text, NULL, NULL);
        snprintf(line, capacity, "description %s", text);
        break;
    }
    case SERVICE_CONFIG_FAILURE_ACTIONS: {
        const SERVICE_FAILURE_ACTIONSW *f = static_cast<const SERVICE_FAILURE_ACTIONSW *>(setting);
        int used = snprintf(line, capacity, "failure-actions reset=%lu reboot=%s command=%s",
                            f->dwResetPeriod, f->lpRebootMsg == NULL ? "none" : "some",
                            f->lpCommand == NULL ? "none" : "some");
        for (DWORD i = 0; i < f->cActions && used > 0 && static_cast<size_t>(used) < capacity; i++)
            used += snprintf(line + used, capacity - used, " %s/%lu",
                             f->lpsaActions[i].Type == SC_ACTION_RESTART ? "restart"
                             : f->lpsaActions[i].Type == SC_ACTION_NONE  ? "none"
                                                                         : "other",
                             f->lpsaActions[i].Delay);
        break;
    }
    case SERVICE_CONFIG_FAILURE_ACTIONS_FLAG:
        snprintf(line, capacity, "failure-actions-flag %d",
                 static_cast<const SERVICE_FAILURE_ACTIONS_FLAG *>(setting)
                     ->fFailureActionsOnNonCrashFailures);
        break;
    case SERVICE_CONFIG_DELAYED_AUTO_START_INFO:
        snprintf(line, capacity, "delayed-auto-start %d",
                 static_cast<const SERVICE_DELAYED_AUTO_START_INFO *>(setting)->fDelayedAutostart);
        break;
    default:
        snprintf(line, capacity, "level %lu", level);
        break;
    }
}

/* Appends one line to scm.log beside the executable. */
static void record(const char *line)
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(NULL, path, sizeof path);
    char *slash = length > 0 && length < sizeof path ? strrchr(path, '\\') : NULL;
    if (slash == NULL || static_cast<size_t>(slash + 1 - path) + sizeof "scm.log" > sizeof path)
        return;
    strcpy(slash + 1, "scm.log");
    FILE *file = fopen(path, "a");
    if (file != NULL) {
        fprintf(file, "%s\n", line);
        fclose(file);
    }
}

bool changeServiceSetting(SC_HANDLE service, DWORD level, void *setting)
{
    bool done = ChangeServiceConfig2W(service, level, setting) != 0;
    DWORD error = done ? 0 : GetLastError();
    char line[2048], entry[2100];
    describe(level, setting, line, sizeof line);
    snprintf(entry, sizeof entry, "%s: %s %lu", line, done ? "kept" : "refused", error);
    record(entry);
    SetLastError(error);
    return done;
}

static const char *stateName(DWORD state)
{
    switch (state) {
    case SERVICE_START_PENDING:
        return "START_PENDING";
    case SERVICE_RUNNING:
        return "RUNNING";
    case SERVICE_STOP_PENDING:
        return "STOP_PENDING";
    case SERVICE_STOPPED:
        return "STOPPED";
    default:
        return "other";
    }
}

bool reportServiceStatus(SERVICE_STATUS_HANDLE handle, SERVICE_STATUS *status)
{
    char line[256];
    snprintf(line, sizeof line, "status %s exit=%lu specific=%lu checkpoint=%lu accepts=%lu",
             stateName(status->dwCurrentState), status->dwWin32ExitCode,
             status->dwServiceSpecificExitCode, status->dwCheckPoint,
             status->dwControlsAccepted);
    record(line);
    return SetServiceStatus(handle, status) != 0;
}

/* The text as UTF-8 on one line: a line end shown as "|". */
static void oneLine(const WCHAR *text, char *line, size_t capacity)
{
    line[0] = '\0';
    WideCharToMultiByte(CP_UTF8, 0, text, -1, line, static_cast<int>(capacity), NULL, NULL);
    for (char *c = line; *c != '\0'; c++) {
        if (*c == '\r' || *c == '\n')
            *c = '|';
    }
}

bool reportServiceEvent(const WCHAR *source, const WCHAR *text)
{
    HANDLE log = RegisterEventSourceW(NULL, source);
    const WCHAR *strings[] = {text};
    bool done = log != NULL &&
                ReportEventW(log, EVENTLOG_ERROR_TYPE, 0, 1, NULL, 1, 0, strings, NULL) != 0;
    DWORD error = done ? 0 : GetLastError();
    if (log != NULL)
        DeregisterEventSource(log);
    char name[1024], words[4096], entry[5200];
    oneLine(source, name, sizeof name);
    oneLine(text, words, sizeof words);
    snprintf(entry, sizeof entry, "event error source=%s text=%s: %s %lu", name, words,
             done ? "kept" : "refused", error);
    record(entry);
    SetLastError(error);
    return done;
}

bool grantFolderWriting(const WCHAR *folder, const WCHAR *account)
{
    /* What Windows would be asked; Wine 8 answers yes and keeps no entry
       for the account, so the answer is recorded, not read back. */
    bool kept = applyFolderWriting(folder, account);
    DWORD error = kept ? ERROR_SUCCESS : GetLastError();
    char where[1024], who[1024], entry[2200];
    oneLine(folder, where, sizeof where);
    oneLine(account, who, sizeof who);
    snprintf(entry, sizeof entry, "grant %s write=%s: %s %lu", where, who,
             error == ERROR_SUCCESS ? "kept" : "refused", error);
    record(entry);
    SetLastError(error);
    return error == ERROR_SUCCESS;
}
