/* A DLL that the stand-in jvm.dll of the FAKEJVM_NEEDS_DEP variant
   imports, as a real jvm.dll imports the run-time DLLs of its runtime's
   bin folder. Test code only; never shipped. */
#include <windows.h>

__declspec(dllexport) int fakeDepMark(void)
{
    return 1;
}
