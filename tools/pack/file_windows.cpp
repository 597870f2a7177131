// File access on Windows. Paths arrive as UTF-8 and go to the wide-character
// functions, so that any file name works.
#include <windows.h>

#include "pack.h"

namespace {

// The largest piece handed to one ReadFile or WriteFile call.
const DWORD CHUNK = 1u << 30;

std::wstring wide(const std::string& text) {
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), NULL, 0);
    std::wstring out((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], n);
    return out;
}

std::string utf8(const wchar_t* text, int length) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, length, NULL, 0, NULL, NULL);
    std::string out((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], n, NULL, NULL);
    return out;
}

// The system's text for an error code, without its final period and line end.
std::string describe(DWORD code) {
    wchar_t* text = NULL;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             NULL, code, 0, (wchar_t*)&text, 0, NULL);
    std::string out = n != 0 ? utf8(text, (int)n) : "error " + std::to_string(code);
    LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' ||
                            out.back() == '.')) {
        out.pop_back();
    }
    return out;
}

bool writeAll(HANDLE file, const OutputFile& out) {
    for (size_t i = 0; i < out.pieces.size(); i++) {
        const unsigned char* p = out.pieces[i].data;
        size_t left = out.pieces[i].size;
        while (left > 0) {
            DWORD n = 0;
            if (!WriteFile(file, p, left < CHUNK ? (DWORD)left : CHUNK, &n, NULL) || n == 0) {
                return false;
            }
            p += n;
            left -= n;
        }
    }
    return true;
}

}  // namespace

std::vector<std::string> commandLineArguments(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; i++) {
        args.push_back(utf8(argv[i], -1));
        args.back().pop_back();   // the converted NUL
    }
    return args;
}

InputFile::~InputFile() {
    if (mapping != NULL) {
        UnmapViewOfFile(mapping);
    }
}

bool openInputFile(const std::string& path, InputFile* file, std::string* error) {
    HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, NULL,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    LARGE_INTEGER size;
    if (handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle, &size)) {
        *error = describe(GetLastError());
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
        return false;
    }
    if ((unsigned long long)size.QuadPart > (size_t)-1 / 2) {
        CloseHandle(handle);
        *error = "the file is too large";
        return false;
    }
    if (size.QuadPart > 0) {
        HANDLE mapping = CreateFileMappingW(handle, NULL, PAGE_READONLY, 0, 0, NULL);
        void* at = mapping != NULL ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : NULL;
        if (mapping != NULL) {
            CloseHandle(mapping);   // the view keeps the mapping
        }
        if (at != NULL) {
            CloseHandle(handle);
            file->mapping = at;
            file->mappedSize = (size_t)size.QuadPart;
            file->bytes.data = (const unsigned char*)at;
            file->bytes.size = file->mappedSize;
            return true;
        }
    }
    // Empty or not mappable: read it.
    file->copy.resize((size_t)size.QuadPart);
    size_t have = 0;
    while (have < file->copy.size()) {
        size_t left = file->copy.size() - have;
        DWORD n = 0;
        if (!ReadFile(handle, file->copy.data() + have, left < CHUNK ? (DWORD)left : CHUNK, &n,
                      NULL)) {
            *error = describe(GetLastError());
            CloseHandle(handle);
            return false;
        }
        if (n == 0) {
            break;
        }
        have += n;
    }
    CloseHandle(handle);
    file->copy.resize(have);
    file->bytes = viewOf(file->copy);
    return true;
}

bool writeFileReplacing(const std::string& path, const OutputFile& out, std::string* error) {
    std::wstring target = wide(path);
    std::wstring temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 100; attempt++) {
        temp = target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(attempt) + L".tmp";
        file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, NULL);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        *error = describe(GetLastError());
        return false;
    }
    bool ok = writeAll(file, out);
    DWORD failure = ok ? 0 : GetLastError();
    if (!CloseHandle(file) && ok) {
        ok = false;
        failure = GetLastError();
    }
    if (ok && !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        ok = false;
        failure = GetLastError();
    }
    if (!ok) {
        DeleteFileW(temp.c_str());
        *error = describe(failure);
        return false;
    }
    return true;
}

void printLine(bool toStderr, const std::string& line) {
    HANDLE stream = GetStdHandle(toStderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    std::wstring text = wide(line);
    // The usage text holds LF line ends; a Windows console and file want CR LF.
    std::wstring lines;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == L'\n') {
            lines += L'\r';
        }
        lines += text[i];
    }
    lines += L"\r\n";
    DWORD mode, n;
    if (GetConsoleMode(stream, &mode)) {
        WriteConsoleW(stream, lines.data(), (DWORD)lines.size(), &n, NULL);
        return;
    }
    // Redirected: the ANSI code page, as other console programs write.
    int size = WideCharToMultiByte(CP_ACP, 0, lines.data(), (int)lines.size(), NULL, 0, NULL, NULL);
    std::string bytes((size_t)size, '\0');
    WideCharToMultiByte(CP_ACP, 0, lines.data(), (int)lines.size(), &bytes[0], size, NULL, NULL);
    WriteFile(stream, bytes.data(), (DWORD)bytes.size(), &n, NULL);
}
