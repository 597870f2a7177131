/* The service manager of the service tests, linked in place of
   launcher/service/scm.cpp. Steered by the environment, as the stand-in
   VM is:
   - QUELVAN_SCM_DENIED=1: opening the service manager fails with
     ERROR_ACCESS_DENIED, as it does on Windows in a console without an
     administrator's rights (Wine grants every access);
   - QUELVAN_SCM_LOG=FILE: each setting asked of ChangeServiceConfig2W is
     appended to FILE as one line, with what the service manager
     answered, since Wine 8 keeps no failure actions in the registry and
     refuses their flag and a delayed start. */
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

bool changeServiceSetting(SC_HANDLE service, DWORD level, void *setting)
{
    bool done = ChangeServiceConfig2W(service, level, setting) != 0;
    DWORD error = done ? 0 : GetLastError();
    const char *log = getenv("QUELVAN_SCM_LOG");
    if (log != NULL) {
        char line[2048];
        describe(level, setting, line, sizeof line);
        FILE *file = fopen(log, "a");
        if (file != NULL) {
            fprintf(file, "%s: %s %lu\n", line, done ? "kept" : "refused", error);
            fclose(file);
        }
    }
    SetLastError(error);
    return done;
}
