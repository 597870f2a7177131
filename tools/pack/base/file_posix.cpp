// File access on POSIX systems (the build machine).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/base.h"

namespace {

// Symbolic links followed at most, as the system itself does (ELOOP).
const int MAX_LINKS = 40;

// The signals that end the tool when the user interrupts it.
const int INTERRUPTS[] = {SIGINT, SIGTERM, SIGHUP};

FileIdentity identityOf(const struct stat& info) {
    FileIdentity id = {true, (uint64_t)info.st_dev, (uint64_t)info.st_ino};
    return id;
}

bool unlinkFile(const char* path) { return unlink(path) == 0; }

// Ends the program the tool waits for, so that it writes no file after
// them, removes the temporary files, then ends as the signal would have.
extern "C" void onInterrupt(int signal) {
    long program = heldProgramId();
    if (program > 0) {
        kill((pid_t)program, SIGTERM);
    }
    removeHeldTemporaries(unlinkFile);
    ::signal(signal, SIG_DFL);
    raise(signal);
}

// Has the interrupting signals remove the temporary file, but for those
// the tool was started to ignore (nohup).
void catchInterrupts() {
    static bool caught = false;
    if (caught) {
        return;
    }
    caught = true;
    for (int signal : INTERRUPTS) {
        struct sigaction action;
        if (sigaction(signal, NULL, &action) != 0 || action.sa_handler == SIG_IGN) {
            continue;
        }
        memset(&action, 0, sizeof action);
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, NULL);
    }
}

// Blocks the interrupting signals while the temporary file is made or
// renamed, so that the name held and the file on disk always agree.
class InterruptsHeld {
public:
    InterruptsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : INTERRUPTS) {
            sigaddset(&set, signal);
        }
        sigprocmask(SIG_BLOCK, &set, &before);
    }
    ~InterruptsHeld() { sigprocmask(SIG_SETMASK, &before, NULL); }

private:
    sigset_t before;
};

// The folder part of a path, for a relative link found there.
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Follows the symbolic links of `path` to the name they lead to, which may
// not exist yet (then the file is made there, as cp makes it).
bool followLinks(const std::string& path, std::string* resolved, std::string* error) {
    *resolved = path;
    for (int hops = 0;; hops++) {
        struct stat info;
        if (lstat(resolved->c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return true;
        }
        if (hops == MAX_LINKS) {
            *error = strerror(ELOOP);
            return false;
        }
        std::string link((size_t)info.st_size + 1, '\0');
        ssize_t n = readlink(resolved->c_str(), &link[0], link.size());
        if (n < 0 || (size_t)n >= link.size()) {
            *error = n < 0 ? strerror(errno) : "the symbolic link changed while it was read";
            return false;
        }
        link.resize((size_t)n);
        *resolved = link[0] == '/' ? link : folderOf(*resolved) + "/" + link;
    }
}

}  // namespace

InputFile::InputFile() : handle(-1), length(0), pending(false), identity() {}

InputFile::~InputFile() {
    if (handle >= 0) {
        close((int)handle);
    }
}

bool openInputFile(const std::string& path, InputFile* file, std::string* error) {
    int fd = open(path.c_str(), O_RDONLY);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
        *error = strerror(errno);
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        close(fd);
        *error = strerror(EISDIR);
        return false;
    }
    file->identity = identityOf(info);
    file->handle = fd;
    if (S_ISREG(info.st_mode)) {
        if ((uint64_t)info.st_size > (size_t)-1 / 2) {
            *error = "the file is too large";
            return false;
        }
        file->length = (uint64_t)info.st_size;
        return true;
    }
    // Not a regular file (a pipe, say): loadInputFile reads it.
    file->pending = true;
    return true;
}

bool loadInputFile(InputFile* file, std::string* error) {
    if (!file->pending) {
        return true;
    }
    unsigned char chunk[65536];
    for (;;) {
        ssize_t n = read((int)file->handle, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *error = strerror(errno);
            return false;
        }
        if (n == 0) {
            break;
        }
        file->copy.insert(file->copy.end(), chunk, chunk + n);
    }
    close((int)file->handle);
    file->handle = -1;
    file->pending = false;
    file->length = file->copy.size();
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
    if (handle < 0) {
        memcpy(out, copy.data() + offset, n);
        return true;
    }
    while (n > 0) {
        ssize_t got = pread((int)handle, out, n, (off_t)offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            *error = strerror(errno);
            return false;
        }
        if (got == 0) {
            *error = "the file became shorter while it was read";
            return false;
        }
        out += got;
        offset += (uint64_t)got;
        n -= (size_t)got;
    }
    return true;
}

OutputTarget::OutputTarget(const std::string& path) : path(path), handle(-1) {}

OutputTarget::~OutputTarget() {
    if (handle >= 0) {
        close((int)handle);
    }
    if (!temp.empty()) {
        InterruptsHeld held;
        unlink(temp.c_str());
        releaseTemporary();
    }
}

bool openOutput(OutputTarget* target, const std::vector<NamedInput>& inputs, std::string* error) {
    // What the path names now, through every link.
    struct stat info;
    if (stat(target->path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            *error = strerror(EISDIR);
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            *error = "it is not a regular file, and the tool writes only those";
            return false;
        }
        for (const NamedInput& input : inputs) {
            if (sameFile(identityOf(info), input.identity)) {
                *error = "it is the same file as " + input.option + " " + printable(input.path) +
                         ", which packing would replace";
                return false;
            }
        }
    }
    if (!followLinks(target->path, &target->target, error)) {
        return false;
    }
    catchInterrupts();
    InterruptsHeld held;
    std::string name = target->target + ".XXXXXX";
    int fd = mkstemp(&name[0]);
    if (fd < 0) {
        *error = strerror(errno);
        return false;
    }
    target->handle = fd;
    target->temp = name;
    if (!holdTemporary(name)) {
        *error = "the path is too long";
        return false;
    }
    return true;
}

bool OutputTarget::take(ByteView bytes, std::string* error) {
    const unsigned char* p = bytes.data;
    size_t left = bytes.size;
    while (left > 0) {
        ssize_t n = write((int)handle, p, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            *error = strerror(n < 0 ? errno : EIO);
            return false;
        }
        p += n;
        left -= (size_t)n;
    }
    return true;
}

bool OutputTarget::writeAt(uint64_t offset, ByteView bytes, std::string* error) {
    const unsigned char* p = bytes.data;
    size_t left = bytes.size;
    while (left > 0) {
        ssize_t n = pwrite((int)handle, p, left, (off_t)offset);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            *error = strerror(n < 0 ? errno : EIO);
            return false;
        }
        p += n;
        offset += (uint64_t)n;
        left -= (size_t)n;
    }
    return true;
}

bool completeOutput(OutputTarget* target, std::string* error) {
    int failure = 0;
    // Executable for whoever the umask lets, as a linker's output is.
    mode_t mask = umask(0);
    umask(mask);
    if (fchmod((int)target->handle, 0777 & ~mask) != 0) {
        failure = errno;
    }
    if (close((int)target->handle) != 0 && failure == 0) {
        failure = errno;
    }
    target->handle = -1;
    InterruptsHeld held;
    if (failure == 0 && rename(target->temp.c_str(), target->target.c_str()) != 0) {
        failure = errno;
    }
    if (failure != 0) {
        // The destructor removes the temporary file.
        *error = strerror(failure);
        return false;
    }
    target->temp.clear();
    releaseTemporary();
    return true;
}

void printLine(bool toStderr, const std::string& line) {
    FILE* stream = toStderr ? stderr : stdout;
    fputs(line.c_str(), stream);
    fputc('\n', stream);
    fflush(stream);
}
