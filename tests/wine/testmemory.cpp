/* Test stand-in of launcher/options/memory.cpp, linked into the stub of
   the Wine tests' heap variants: the machine has the physical memory that the
   environment variable TESTMEMORY_BYTES gives, in bytes (unknown, 0, when
   it is not set). Never shipped. */
#include <windows.h>
#include <stdlib.h>

#include "options/vmoptions.h"

unsigned long long physicalMemory(void)
{
    char text[32];
    DWORD length = GetEnvironmentVariableA("TESTMEMORY_BYTES", text, sizeof text);
    if (length == 0 || length >= sizeof text)
        return 0;
    return strtoull(text, NULL, 10);
}
