// Running the signer on Windows: CreateProcessW without a shell, the
// command line quoted as the C run-time splits it, its output caught
// through a pipe. The password cannot go on a pipe: osslsigncode's
// -readpass opens a path, and an anonymous pipe has none. It goes in a
// file in the user's own temporary folder that only the user can read,
// removed as soon as the signer ends, and held for the clean-up until then.
#include <windows.h>

#include <cstring>

#include "signing/signing.h"

namespace {

// The same bound as on POSIX systems, so that both tools take the same
// passwords.
const size_t LONGEST_SECRET = 4096;

// Writes all n bytes.
bool writeAll(HANDLE file, const char* p, size_t left) {
    while (left > 0) {
        DWORD n = 0;
        if (!WriteFile(file, p, (DWORD)left, &n, NULL) || n == 0) {
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// A security descriptor whose access list grants the current user alone
// full access (no inherited entries: the temporary folder's own do not
// apply). `acl` and `descriptor` are the caller's; false when the user's
// identity cannot be had.
bool userOnly(unsigned char* acl, DWORD aclCapacity, SECURITY_DESCRIPTOR* descriptor,
              unsigned char* user, DWORD userCapacity) {
    HANDLE token = NULL;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    DWORD needed = 0;
    bool ok = GetTokenInformation(token, TokenUser, user, userCapacity, &needed) != 0;
    CloseHandle(token);
    if (!ok) {
        return false;
    }
    PSID sid = ((TOKEN_USER*)user)->User.Sid;
    return InitializeAcl((PACL)acl, aclCapacity, ACL_REVISION) &&
           AddAccessAllowedAce((PACL)acl, ACL_REVISION, GENERIC_ALL, sid) &&
           InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION) &&
           SetSecurityDescriptorDacl(descriptor, TRUE, (PACL)acl, FALSE) &&
           SetSecurityDescriptorControl(descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
}

// Removes the secret's file once the signer has ended.
void removeSecretFile(const std::string& path) {
    DeleteFileW(wideFromUtf8(path).c_str());
    releaseTemporary(SECRET_TEMPORARY);
}

// Writes the secret to a new file in the user's temporary folder that only
// the user can read, its name held for the clean-up; false saying why.
bool writeSecretFile(const std::string& secret, std::string* path, std::string* error) {
    wchar_t folder[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    if (n == 0 || n > MAX_PATH) {
        *error = "the temporary folder cannot be found";
        return false;
    }
    alignas(8) unsigned char acl[1024];
    alignas(8) unsigned char user[1024];
    SECURITY_DESCRIPTOR descriptor;
    if (!userOnly(acl, sizeof acl, &descriptor, user, sizeof user)) {
        *error = "cannot make a file only the user can read: " + describeSystemError(GetLastError());
        return false;
    }
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
    HANDLE file = INVALID_HANDLE_VALUE;
    std::string name;
    for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 100; attempt++) {
        name = utf8FromWide(folder, (int)n) + "quelvan-pack-" + std::to_string(GetCurrentProcessId()) +
               "-" + std::to_string(attempt) + ".key";
        file = CreateFileW(wideFromUtf8(name).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, &attributes,
                           CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, NULL);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        *error = "cannot make the password's file: " + describeSystemError(GetLastError());
        return false;
    }
    if (!holdTemporary(name, SECRET_TEMPORARY)) {
        CloseHandle(file);
        DeleteFileW(wideFromUtf8(name).c_str());
        *error = "the temporary folder's path is too long";
        return false;
    }
    bool written = writeAll(file, secret.data(), secret.size());
    DWORD failure = written ? 0 : GetLastError();
    if (!CloseHandle(file) && written) {
        written = false;
        failure = GetLastError();
    }
    if (!written) {
        removeSecretFile(name);
        *error = "cannot write the password's file: " + describeSystemError(failure);
        return false;
    }
    *path = name;
    return true;
}

// The program's full path as CreateProcess would find it: a path as it is,
// a bare name in the tool's folder, the current folder, the system's
// folders and then the PATH, with ".exe" added to a name without one.
// False when there is none.
bool findProgram(const std::string& name, std::wstring* path) {
    std::wstring wanted = wideFromUtf8(name);
    DWORD n = SearchPathW(NULL, wanted.c_str(), L".exe", 0, NULL, NULL);
    if (n == 0) {
        return false;
    }
    path->assign(n, L'\0');
    n = SearchPathW(NULL, wanted.c_str(), L".exe", n, &(*path)[0], NULL);
    if (n == 0 || n >= path->size()) {
        return false;
    }
    path->resize(n);
    DWORD attributes = GetFileAttributesW(path->c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

bool runProgram(const std::vector<std::string>& words, const std::string* secret,
                std::string* output, int* status, bool* missing, std::string* error) {
    *missing = false;
    output->clear();
    std::wstring program;
    if (!findProgram(words[0], &program)) {
        *missing = true;
        *error = "not found";
        return false;
    }
    std::vector<std::string> args = words;
    std::string secretPath;
    if (secret != NULL) {
        if (secret->size() > LONGEST_SECRET) {
            *error = "the password is longer than " + std::to_string(LONGEST_SECRET) + " bytes";
            return false;
        }
        if (!writeSecretFile(*secret, &secretPath, error)) {
            return false;
        }
        for (std::string& arg : args) {
            if (arg == SECRET_PATH) {
                arg = secretPath;
            }
        }
    }
    // The signer's standard output and error go to the write end of one
    // pipe, its input comes from NUL; those are the only handles it
    // inherits (the tool's own files are not inheritable).
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, NULL, TRUE};
    HANDLE readEnd = NULL, writeEnd = NULL;
    HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherited, OPEN_EXISTING, 0, NULL);
    if (nothing == INVALID_HANDLE_VALUE || !CreatePipe(&readEnd, &writeEnd, &inherited, 0) ||
        !SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0)) {
        *error = describeSystemError(GetLastError());
        if (nothing != INVALID_HANDLE_VALUE) {
            CloseHandle(nothing);
        }
        if (readEnd != NULL) {
            CloseHandle(readEnd);
            CloseHandle(writeEnd);
        }
        if (secret != NULL) {
            removeSecretFile(secretPath);
        }
        return false;
    }
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    std::wstring line = wideFromUtf8(windowsCommandLine(args));
    PROCESS_INFORMATION process;
    memset(&process, 0, sizeof process);
    // Started suspended, so that the clean-up knows the signer before it
    // runs: an interrupt from then on ends it.
    bool started = CreateProcessW(program.c_str(), &line[0], NULL, NULL, TRUE,
                                  CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, NULL, NULL,
                                  &startup, &process) != 0;
    DWORD failure = started ? 0 : GetLastError();
    CloseHandle(writeEnd);
    CloseHandle(nothing);
    if (!started) {
        CloseHandle(readEnd);
        if (secret != NULL) {
            removeSecretFile(secretPath);
        }
        *missing = failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND;
        *error = describeSystemError(failure);
        return false;
    }
    holdProgram((long)process.dwProcessId);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    char chunk[4096];
    for (;;) {
        DWORD n = 0;
        // A broken pipe is the end: every writer has closed it.
        if (!ReadFile(readEnd, chunk, sizeof chunk, &n, NULL) || n == 0) {
            break;
        }
        output->append(chunk, n);
    }
    CloseHandle(readEnd);
    WaitForSingleObject(process.hProcess, INFINITE);
    releaseProgram();
    DWORD code = 0;
    bool known = GetExitCodeProcess(process.hProcess, &code) != 0;
    failure = known ? 0 : GetLastError();
    CloseHandle(process.hProcess);
    if (secret != NULL) {
        removeSecretFile(secretPath);
    }
    if (!known) {
        *error = describeSystemError(failure);
        return false;
    }
    *status = (int)code;
    return true;
}

bool makeSignedName(const OutputTarget& out, std::string* path, std::string* error) {
    HANDLE file = INVALID_HANDLE_VALUE;
    std::string name;
    for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 100; attempt++) {
        name = out.target + ".signed." + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(attempt) + ".tmp";
        file = CreateFileW(wideFromUtf8(name).c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, NULL);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        *error = describeSystemError(GetLastError());
        return false;
    }
    CloseHandle(file);
    if (!holdTemporary(name, SIGNED_TEMPORARY)) {
        DeleteFileW(wideFromUtf8(name).c_str());
        *error = "the path is too long";
        return false;
    }
    // The name stays the tool's for as long as it runs; the signer makes
    // the file anew.
    DeleteFileW(wideFromUtf8(name).c_str());
    *path = name;
    return true;
}

void removeSigned(const std::string& path) { DeleteFileW(wideFromUtf8(path).c_str()); }

bool copyFile(const std::string& from, const std::string& to, std::string* error) {
    if (!CopyFileW(wideFromUtf8(from).c_str(), wideFromUtf8(to).c_str(), TRUE)) {
        *error = describeSystemError(GetLastError());
        return false;
    }
    return true;
}

bool adoptSigned(OutputTarget* out, const std::string& path, std::string* error) {
    // Shared for deletion, as the output is: the console handler deletes it
    // while the tool may still hold it open.
    HANDLE file = CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                              NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        *error = describeSystemError(GetLastError());
        return false;
    }
    // The unsigned file goes; the signed one is the output completeOutput
    // renames, its name held where the unsigned one's was.
    CloseHandle((HANDLE)out->handle);
    DeleteFileW(wideFromUtf8(out->temp).c_str());
    out->handle = (intptr_t)file;
    out->temp = path;
    holdTemporary(path, OUTPUT_TEMPORARY);
    releaseTemporary(SIGNED_TEMPORARY);
    return true;
}

bool environmentValue(const std::string& name, std::string* value) {
    std::wstring wanted = wideFromUtf8(name);
    // The size with its NUL: 0 only for a variable that is not set.
    DWORD n = GetEnvironmentVariableW(wanted.c_str(), NULL, 0);
    if (n == 0) {
        return false;
    }
    std::wstring text(n, L'\0');
    n = GetEnvironmentVariableW(wanted.c_str(), &text[0], n);
    if (n >= text.size()) {
        return false;
    }
    *value = utf8FromWide(text.data(), (int)n);
    return true;
}
