/* Reads an executable's version record through the Windows version API,
   as the file-properties page and most other readers do: the language and
   code page first, from \VarFileInfo\Translation, then the strings of that
   string table. Test code for the Wine tests of quelvan-pack.

   Usage: verquery FILE KEY...
   Prints, one per line (UTF-8): "translation LLLL CCCC", "file A.B.C.D",
   "product A.B.C.D", then "KEY (N): VALUE" for each key, N being the length
   the API reports, or "KEY: none". Ends with 1 when the file has no version
   record, 2 when it has no translation. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

/* Writes a line of UTF-16 text as UTF-8, without the C run-time's CR. */
static void printUtf8(const wchar_t *text, int units)
{
    char bytes[65536 * 3];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, units, bytes, sizeof bytes, NULL, NULL);
    fwrite(bytes, 1, (size_t)n, stdout);
}

int wmain(int argc, wchar_t **argv)
{
    if (argc < 2) {
        fputs("usage: verquery FILE KEY...\n", stderr);
        return 3;
    }
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
    void *record = size != 0 ? malloc(size) : NULL;
    if (record == NULL || !GetFileVersionInfoW(argv[1], 0, size, record)) {
        printf("no version record (error %lu)\n", GetLastError());
        return 1;
    }
    WORD *translation = NULL;
    UINT length = 0;
    if (!VerQueryValueW(record, L"\\VarFileInfo\\Translation", (void **)&translation, &length) ||
        length < 4) {
        printf("no translation (error %lu)\n", GetLastError());
        return 2;
    }
    printf("translation %04x %04x\n", translation[0], translation[1]);
    VS_FIXEDFILEINFO *fixed = NULL;
    if (VerQueryValueW(record, L"\\", (void **)&fixed, &length) && length >= sizeof *fixed) {
        printf("file %u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS),
               LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
               LOWORD(fixed->dwFileVersionLS));
        printf("product %u.%u.%u.%u\n", HIWORD(fixed->dwProductVersionMS),
               LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
               LOWORD(fixed->dwProductVersionLS));
    }
    for (int i = 2; i < argc; i++) {
        wchar_t path[256];
        _snwprintf(path, 256, L"\\StringFileInfo\\%04x%04x\\%ls", translation[0], translation[1],
                   argv[i]);
        path[255] = L'\0';
        wchar_t *value = NULL;
        printUtf8(argv[i], (int)wcslen(argv[i]));
        if (VerQueryValueW(record, path, (void **)&value, &length)) {
            printf(" (%u): ", length);
            printUtf8(value, (int)wcslen(value));
            printf("\n");
        } else {
            printf(": none\n");
        }
    }
    fflush(stdout);
    return 0;
}
