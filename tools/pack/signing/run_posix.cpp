// Running the signer on POSIX systems: posix_spawnp without a shell, its
// output caught through a pipe, and the password on a pipe of its own that
// the signer opens as /dev/fd/N.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "signing/signing.h"

extern char** environ;

namespace {

// A password longer than a pipe holds without a reader could not be
// written before the signer starts.
const size_t LONGEST_SECRET = 4096;

bool writeAll(int fd, const char* p, size_t left) {
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        left -= (size_t)n;
    }
    return true;
}

}  // namespace

bool runProgram(const std::vector<std::string>& words, const std::string* secret,
                std::string* output, int* status, bool* missing, std::string* error) {
    *missing = false;
    output->clear();
    int secretPipe[2] = {-1, -1};
    std::vector<std::string> args = words;
    if (secret != NULL) {
        // The whole password waits in the pipe; the signer reads it from
        // the read end, which it inherits, and the write end is closed.
        if (secret->size() > LONGEST_SECRET) {
            *error = "the password is longer than " + std::to_string(LONGEST_SECRET) + " bytes";
            return false;
        }
        if (pipe(secretPipe) != 0) {
            *error = strerror(errno);
            return false;
        }
        bool written = writeAll(secretPipe[1], secret->data(), secret->size());
        close(secretPipe[1]);
        if (!written) {
            *error = strerror(errno);
            close(secretPipe[0]);
            return false;
        }
        for (std::string& arg : args) {
            if (arg == SECRET_PATH) {
                arg = "/dev/fd/" + std::to_string(secretPipe[0]);
            }
        }
    }
    int outputPipe[2];
    if (pipe(outputPipe) != 0) {
        *error = strerror(errno);
        if (secret != NULL) {
            close(secretPipe[0]);
        }
        return false;
    }
    fcntl(outputPipe[0], F_SETFD, FD_CLOEXEC);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(&arg[0]);
    }
    argv.push_back(NULL);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outputPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, outputPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outputPipe[1]);
    // The interrupts wait until the clean-up knows the signer, which gets
    // the tool's signal mask as it was.
    sigset_t interrupts, before;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    sigaddset(&interrupts, SIGHUP);
    sigprocmask(SIG_BLOCK, &interrupts, &before);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &before);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    // The signer starts with SIGPIPE ignored (an ignored signal stays so
    // across exec), so that a timestamp server that closes the connection
    // makes its write fail, which it reports, rather than end it silently.
    struct sigaction ignore, pipeBefore;
    memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &pipeBefore);
    pid_t child = 0;
    int failure = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    sigaction(SIGPIPE, &pipeBefore, NULL);
    if (failure == 0) {
        holdProgram((long)child);
    }
    sigprocmask(SIG_SETMASK, &before, NULL);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(outputPipe[1]);
    if (secret != NULL) {
        close(secretPipe[0]);
    }
    if (failure != 0) {
        close(outputPipe[0]);
        *missing = failure == ENOENT;
        *error = strerror(failure);
        return false;
    }
    char chunk[4096];
    for (;;) {
        ssize_t n = read(outputPipe[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        output->append(chunk, (size_t)n);
    }
    close(outputPipe[0]);
    int waited = 0;
    while (waitpid(child, &waited, 0) < 0) {
        if (errno != EINTR) {
            releaseProgram();
            *error = strerror(errno);
            return false;
        }
    }
    releaseProgram();
    *status = WIFEXITED(waited) ? WEXITSTATUS(waited) : 128 + WTERMSIG(waited);
    return true;
}

bool makeSignedName(const OutputTarget& out, std::string* path, std::string* error) {
    std::string name = out.target + ".signed.XXXXXX";
    int fd = mkstemp(&name[0]);
    if (fd < 0) {
        *error = strerror(errno);
        return false;
    }
    close(fd);
    if (!holdTemporary(name, SIGNED_TEMPORARY)) {
        unlink(name.c_str());
        *error = "the path is too long";
        return false;
    }
    // The name stays the tool's for as long as it runs; the signer makes
    // the file anew.
    unlink(name.c_str());
    *path = name;
    return true;
}

void removeSigned(const std::string& path) { unlink(path.c_str()); }

bool copyFile(const std::string& from, const std::string& to, std::string* error) {
    int in = open(from.c_str(), O_RDONLY);
    int out = in < 0 ? -1 : open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    bool ok = in >= 0 && out >= 0;
    char chunk[65536];
    while (ok) {
        ssize_t n = read(in, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = writeAll(out, chunk, (size_t)n);
    }
    int failure = ok ? 0 : errno;
    if (out >= 0 && close(out) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (in >= 0) {
        close(in);
    }
    if (!ok) {
        *error = strerror(failure);
    }
    return ok;
}

bool adoptSigned(OutputTarget* out, const std::string& path, std::string* error) {
    int fd = open(path.c_str(), O_RDWR);
    if (fd < 0) {
        *error = strerror(errno);
        return false;
    }
    // The unsigned file goes; the signed one is the output completeOutput
    // renames, its name held where the unsigned one's was.
    close((int)out->handle);
    unlink(out->temp.c_str());
    out->handle = fd;
    out->temp = path;
    holdTemporary(path, OUTPUT_TEMPORARY);
    releaseTemporary(SIGNED_TEMPORARY);
    return true;
}

bool environmentValue(const std::string& name, std::string* value) {
    const char* text = getenv(name.c_str());
    if (text == NULL) {
        return false;
    }
    *value = text;
    return true;
}
