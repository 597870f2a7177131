/* The machine's physical memory, for heap sizes given as a share of it.
   A file of its own so that tests can link a launcher that reads another
   amount (tests/wine/testmemory.cpp). */
#include <windows.h>

#include "options/vmoptions.h"

/* Physical memory in bytes; 0 when Windows does not say. */
unsigned long long physicalMemory(void)
{
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return 0;
    return status.ullTotalPhys;
}
