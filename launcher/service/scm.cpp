/* The service manager as Windows opens it and sets a service's settings. A test stub links another
   source in its place (see launcher/CMakeLists.txt). */
#include "service/service.h"

SC_HANDLE openServiceManager(DWORD access)
{
    return OpenSCManagerW(NULL, NULL, access);
}

bool changeServiceSetting(SC_HANDLE service, DWORD level, void *setting)
{
    return ChangeServiceConfig2W(service, level, setting) != 0;
}

bool reportServiceStatus(SERVICE_STATUS_HANDLE handle, SERVICE_STATUS *status)
{
    return SetServiceStatus(handle, status) != 0;
}

bool reportServiceEvent(const WCHAR *source, const WCHAR *text)
{
    /* The event's number: no message file is registered for the source,
       so the viewer shows the text as the event's only string. */
    enum { FAILURE_EVENT = 1 };
    HANDLE log = RegisterEventSourceW(NULL, source);
    if (log == NULL)
        return false;
    const WCHAR *strings[] = {text};
    bool done = ReportEventW(log, EVENTLOG_ERROR_TYPE, 0, FAILURE_EVENT, NULL, 1, 0, strings,
                             NULL) != 0;
    DWORD error = GetLastError();
    DeregisterEventSource(log);
    SetLastError(error);
    return done;
}

bool grantFolderWriting(const WCHAR *folder, const WCHAR *account)
{
    return applyFolderWriting(folder, account);
}
