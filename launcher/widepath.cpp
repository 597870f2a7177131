/* Paths read through the wide functions, so that a folder named in any
   script is read exactly. */
#include <windows.h>

#include "launcher.h"

/* The executable's full path; a path that fills the buffer may have been
   cut, so it is refused. */
bool getModulePathWide(wchar_t *buffer, size_t capacity)
{
    DWORD length = GetModuleFileNameW(NULL, buffer, static_cast<DWORD>(capacity));
    return length > 0 && length < capacity;
}
