/*
 * Test program: starts a program with environment variables set to exact
 * values, whatever their characters, and ends with its exit status (200
 * when it cannot be started).
 *
 *   envrun.exe NAME=VALUE... -- PROGRAM [ARGUMENTS...]
 *
 * An empty VALUE unsets the variable. The program gets the rest of this
 * command line as it was given, and this program's standard handles. Wine
 * gives a process started from Linux its own PATH, LOCALAPPDATA and
 * USERPROFILE whatever the Linux environment holds, and its cmd reads a
 * batch file in the code page: neither can set a value outside it.
 */
#include <windows.h>
#include <wchar.h>

#include "commandline.h"

int wmain(int argc, wchar_t **argv)
{
    int next = 1;
    for (; next < argc && wcscmp(argv[next], L"--") != 0; next++) {
        wchar_t *equals = wcschr(argv[next], L'=');
        if (equals == NULL || equals == argv[next])
            return 200;
        *equals = L'\0';
        if (!SetEnvironmentVariableW(argv[next], equals[1] != L'\0' ? equals + 1 : NULL))
            return 200;
    }
    if (next + 1 >= argc)
        return 200;
    wchar_t *command = restOfCommandLine(GetCommandLineW(), next);
    STARTUPINFOW startup;
    PROCESS_INFORMATION process;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    if (!CreateProcessW(NULL, command, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process))
        return 200;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 200;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return (int)status;
}
