/*
 * Test program: the default browser of the display tests' prefix, which
 * records what it was asked to open.
 *
 *   urlrecorder.exe URL
 *
 * Appends URL, as UTF-8, and a line feed to opened.txt beside the
 * program, and ends with 0; ends with 2 when it is given no single
 * argument or cannot write the file. The prefix's https and http open
 * commands name it, so a ShellExecuteW "open" of a URL starts it.
 */
#include <windows.h>
#include <wchar.h>

enum { PATH_UNITS = 32768 };

int wmain(int argc, wchar_t **argv)
{
    static wchar_t path[PATH_UNITS];
    static char utf8[4 * 4096 + 1];
    if (argc != 2)
        return 2;
    DWORD length = GetModuleFileNameW(NULL, path, PATH_UNITS);
    if (length == 0 || length >= PATH_UNITS)
        return 2;
    wchar_t *name = wcsrchr(path, L'\\');
    if (name == NULL || (size_t)(name + 1 - path) + wcslen(L"opened.txt") >= PATH_UNITS)
        return 2;
    wcscpy(name + 1, L"opened.txt");
    int bytes = WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, utf8, sizeof utf8 - 1, NULL, NULL);
    if (bytes <= 0)
        return 2;
    /* The count includes the NUL, whose place takes the line feed. */
    utf8[bytes - 1] = '\n';
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 2;
    DWORD written;
    BOOL whole = WriteFile(file, utf8, (DWORD)bytes, &written, NULL) && written == (DWORD)bytes;
    CloseHandle(file);
    return whole ? 0 : 2;
}
