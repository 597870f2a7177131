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
