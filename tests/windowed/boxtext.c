/*
 * Test program: prints the text of a message box, as Windows holds it.
 *
 *   boxtext.exe TITLE
 *
 * Waits up to 60 seconds for a dialog window titled TITLE (a message box
 * is one, of class #32770), then writes the text of its static control
 * (the message) to standard output as UTF-8 and ends with 0; ends with 1
 * when no such window appears. The box is left open.
 */
#include <windows.h>

/* The message box keeps its text in the static control of this id. */
enum { MESSAGE_CONTROL = 0xFFFF };

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2)
        return 2;
    for (int waited = 0; waited < 600; waited++) {
        HWND box = FindWindowW(L"#32770", argv[1]);
        if (box != NULL) {
            static wchar_t text[8192];
            static char utf8[4 * 8192];
            int units = GetDlgItemTextW(box, MESSAGE_CONTROL, text, 8192);
            int bytes = WideCharToMultiByte(CP_UTF8, 0, text, units, utf8, sizeof utf8, NULL, NULL);
            DWORD written;
            WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8, (DWORD)bytes, &written, NULL);
            return 0;
        }
        Sleep(100);
    }
    return 1;
}
