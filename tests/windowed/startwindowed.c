/*
 * Test program: starts a command line as a shell starts a windowed
 * program, and ends with that program's exit status (200 when it cannot
 * be started).
 *
 *   startwindowed.exe [--no-console] [--stdout FILE] PROGRAM [ARGUMENTS...]
 *
 * The program is handed no standard handles, as Explorer and cmd.exe hand
 * a windowed program none; with --stdout, FILE (made anew) as its standard
 * output and nothing else, as cmd.exe does for "PROGRAM > FILE". By
 * default it stays in this program's console, as a windowed program
 * started from cmd.exe may attach to cmd's; with --no-console this program
 * gives its console up and starts the program detached, as Explorer starts
 * it: there is no console to attach to.
 */
#include <windows.h>
#include <wchar.h>

#include "commandline.h"

int wmain(int argc, wchar_t **argv)
{
    int next = 1;
    int detached = 0;
    const wchar_t *outputFile = NULL;
    for (;;) {
        if (next < argc && wcscmp(argv[next], L"--no-console") == 0) {
            detached = 1;
            next++;
        } else if (next + 1 < argc && wcscmp(argv[next], L"--stdout") == 0) {
            outputFile = argv[next + 1];
            next += 2;
        } else {
            break;
        }
    }
    if (next >= argc)
        return 200;

    STARTUPINFOW startup;
    PROCESS_INFORMATION process;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = NULL;
    if (outputFile != NULL) {
        SECURITY_ATTRIBUTES inherited = {sizeof inherited, NULL, TRUE};
        startup.hStdOutput = CreateFileW(outputFile, GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (startup.hStdOutput == INVALID_HANDLE_VALUE)
            return 200;
    }
    if (detached)
        FreeConsole();
    wchar_t *command = restOfCommandLine(GetCommandLineW(), next - 1);
    if (!CreateProcessW(NULL, command, NULL, NULL, outputFile != NULL,
                        detached ? DETACHED_PROCESS : 0, NULL, NULL, &startup, &process))
        return 200;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 200;
    GetExitCodeProcess(process.hProcess, &status);
    return (int)status;
}
