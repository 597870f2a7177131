// File access on Windows. Paths arrive as UTF-8 and go to the wide-character
// functions, so that any file name works.
#include <windows.h>

#include <cstring>

#include "base/base.h"

namespace {

// The largest piece handed to one ReadFile or WriteFile call.
const DWORD CHUNK = 1u << 30;


// The file behind a stored handle.
HANDLE fileOf(intptr_t handle) { return (HANDLE)handle; }

// Positions a file at `offset` (from its start) or at its end.
bool seek(HANDLE file, uint64_t offset, bool toEnd) {
    LARGE_INTEGER at;
    at.QuadPart = toEnd ? 0 : (LONGLONG)offset;
    return SetFilePointerEx(file, at, NULL, toEnd ? FILE_END : FILE_BEGIN) != 0;
}

// Writes all n bytes at the file's position.
bool writeAll(HANDLE file, const unsigned char* p, size_t left) {
    while (left > 0) {
        DWORD n = 0;
        if (!WriteFile(file, p, left < CHUNK ? (DWORD)left : CHUNK, &n, NULL) || n == 0) {
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

FileIdentity identityOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info;
    FileIdentity id = FileIdentity();
    if (GetFileInformationByHandle(file, &info)) {
        id.known = true;
        id.volume = info.dwVolumeSerialNumber;
        id.index = (uint64_t)info.nFileIndexHigh << 32 | info.nFileIndexLow;
    }
    return id;
}

// The path an open file has once every link on the way is followed; empty
// when the system cannot say.
std::string finalPath(HANDLE file) {
    DWORD n = GetFinalPathNameByHandleW(file, NULL, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) {
        return "";
    }
    std::wstring path((size_t)n, L'\0');
    n = GetFinalPathNameByHandleW(file, &path[0], n, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n >= path.size()) {
        return "";
    }
    return utf8FromWide(path.data(), (int)n);
}

bool deleteFile(const char* path) {
    // In the console handler's own thread: no allocation needed for a
    // name of up to 32767 units.
    static wchar_t name[32768];
    int n = MultiByteToWideChar(CP_UTF8, 0, path, -1, name, 32768);
    return n > 0 && DeleteFileW(name) != 0;
}

// Ctrl-C, Ctrl-Break, a closed console, logoff or shutdown: a signer the
// tool waits for is ended first (it may hold the files open), the temporary
// files go, then the next handler (the default one ends the process).
BOOL WINAPI onConsoleEvent(DWORD) {
    long program = heldProgramId();
    if (program != 0) {
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, (DWORD)program);
        if (process != NULL) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, 5000);
            CloseHandle(process);
        }
    }
    removeHeldTemporaries(deleteFile);
    return FALSE;
}

void catchConsoleEvents() {
    static bool caught = false;
    if (!caught) {
        caught = SetConsoleCtrlHandler(onConsoleEvent, TRUE) != 0;
    }
}

}  // namespace

// Shared with the signer's runner; see base.h.
std::wstring wideFromUtf8(const std::string& text) {
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), NULL, 0);
    std::wstring out((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], n);
    return out;
}

std::string utf8FromWide(const wchar_t* text, int length) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, length, NULL, 0, NULL, NULL);
    std::string out((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], n, NULL, NULL);
    return out;
}

std::string describeSystemError(unsigned long code) {
    wchar_t* text = NULL;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             NULL, code, 0, (wchar_t*)&text, 0, NULL);
    std::string out = n != 0 ? utf8FromWide(text, (int)n) : "error " + std::to_string(code);
    LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' ||
                            out.back() == '.')) {
        out.pop_back();
    }
    return out;
}

std::vector<std::string> commandLineArguments(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; i++) {
        args.push_back(utf8FromWide(argv[i], -1));
        args.back().pop_back();   // the converted NUL
    }
    return args;
}

InputFile::InputFile() : handle(-1), length(0), pending(false), identity() {}

InputFile::~InputFile() {
    if (handle != -1) {
        CloseHandle(fileOf(handle));
    }
}

bool openInputFile(const std::string& path, InputFile* file, std::string* error) {
    // Others may read it, and write or delete it only when they held it
    // open for that before: the output the tool itself is writing, which
    // signing reads back and then deletes for the signed file.
    HANDLE handle = CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, NULL,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) {
        handle = CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    }
    LARGE_INTEGER size;
    if (handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle, &size)) {
        *error = describeSystemError(GetLastError());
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
    file->handle = (intptr_t)handle;
    file->length = (uint64_t)size.QuadPart;
    file->identity = identityOf(handle);
    return true;
}

bool loadInputFile(InputFile*, std::string*) {
    // Every input that opens has a size and is read where it lies.
    return true;
}

bool InputFile::read(uint64_t offset, unsigned char* out, size_t n, std::string* error) {
    if (offset > length || length - offset < n) {
        *error = "a read past the end of the file";
        return false;
    }
    if (n == 0) {
        return true;   // out and the copy may both be empty (NULL)
    }
    if (handle == -1) {
        memcpy(out, copy.data() + offset, n);
        return true;
    }
    while (n > 0) {
        // A synchronous handle reads at the offset the OVERLAPPED names.
        OVERLAPPED at;
        memset(&at, 0, sizeof at);
        at.Offset = (DWORD)offset;
        at.OffsetHigh = (DWORD)(offset >> 32);
        DWORD got = 0;
        if (!ReadFile(fileOf(handle), out, n < CHUNK ? (DWORD)n : CHUNK, &got, &at)) {
            DWORD code = GetLastError();
            *error = code == ERROR_HANDLE_EOF ? "the file became shorter while it was read"
                                              : describeSystemError(code);
            return false;
        }
        if (got == 0) {
            *error = "the file became shorter while it was read";
            return false;
        }
        out += got;
        offset += got;
        n -= got;
    }
    return true;
}

OutputTarget::OutputTarget(const std::string& path) : path(path), handle(-1) {}

OutputTarget::~OutputTarget() {
    if (handle != -1) {
        CloseHandle(fileOf(handle));
    }
    if (!temp.empty()) {
        releaseTemporary();
        DeleteFileW(wideFromUtf8(temp).c_str());
    }
}

bool openOutput(OutputTarget* target, const std::vector<NamedInput>& inputs, std::string* error) {
    target->target = target->path;
    // Whatever the path names now, opened for its attributes alone; links
    // lead to their target, as CreateFile follows them.
    HANDLE existing = CreateFileW(wideFromUtf8(target->path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (existing != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info;
        bool disk = GetFileType(existing) == FILE_TYPE_DISK;
        bool known = disk && GetFileInformationByHandle(existing, &info);
        FileIdentity id = identityOf(existing);
        std::string final = finalPath(existing);
        CloseHandle(existing);
        if (!disk) {
            *error = "it is not a regular file, and the tool writes only those";
            return false;
        }
        if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            *error = "it is a folder";
            return false;
        }
        for (const NamedInput& input : inputs) {
            if (sameFile(id, input.identity)) {
                *error = "it is the same file as " + input.option + " " + printable(input.path) +
                         ", which packing would replace";
                return false;
            }
        }
        if (!final.empty()) {
            target->target = final;
        }
    }
    HANDLE file = INVALID_HANDLE_VALUE;
    std::string name;
    for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 100; attempt++) {
        name = target->target + "." + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(attempt) + ".tmp";
        // Shared for deletion: the console handler deletes it while the
        // main thread may still hold it open. Shared for reading: signing
        // reads it back, and the signer reads it, while it is open.
        file = CreateFileW(wideFromUtf8(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        *error = describeSystemError(GetLastError());
        return false;
    }
    target->handle = (intptr_t)file;
    target->temp = name;
    if (!holdTemporary(name)) {
        *error = "the path is too long";
        return false;
    }
    catchConsoleEvents();
    return true;
}

bool OutputTarget::take(ByteView bytes, std::string* error) {
    if (!writeAll(fileOf(handle), bytes.data, bytes.size)) {
        *error = describeSystemError(GetLastError());
        return false;
    }
    return true;
}

bool OutputTarget::writeAt(uint64_t offset, ByteView bytes, std::string* error) {
    // Back to the end afterwards, where the next bytes taken go.
    HANDLE file = fileOf(handle);
    if (!seek(file, offset, false) || !writeAll(file, bytes.data, bytes.size) ||
        !seek(file, 0, true)) {
        *error = describeSystemError(GetLastError());
        return false;
    }
    return true;
}

bool completeOutput(OutputTarget* target, std::string* error) {
    bool ok = CloseHandle(fileOf(target->handle)) != 0;
    DWORD failure = ok ? 0 : GetLastError();
    target->handle = -1;
    if (ok && !MoveFileExW(wideFromUtf8(target->temp).c_str(), wideFromUtf8(target->target).c_str(),
                           MOVEFILE_REPLACE_EXISTING)) {
        ok = false;
        failure = GetLastError();
    }
    if (!ok) {
        // The destructor removes the temporary file.
        *error = describeSystemError(failure);
        return false;
    }
    target->temp.clear();
    releaseTemporary();
    return true;
}

void printLine(bool toStderr, const std::string& line) {
    HANDLE stream = GetStdHandle(toStderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    std::wstring text = wideFromUtf8(line);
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
