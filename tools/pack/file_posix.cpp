// File access on POSIX systems (the build machine).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pack.h"

InputFile::InputFile() : handle(-1), length(0) {}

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
    if (S_ISREG(info.st_mode)) {
        if ((uint64_t)info.st_size > (size_t)-1 / 2) {
            close(fd);
            *error = "the file is too large";
            return false;
        }
        file->handle = fd;
        file->length = (uint64_t)info.st_size;
        return true;
    }
    // Not a regular file (a pipe, say): read it to its end.
    unsigned char chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *error = strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) {
            break;
        }
        file->copy.insert(file->copy.end(), chunk, chunk + n);
    }
    close(fd);
    file->length = file->copy.size();
    return true;
}

bool InputFile::read(uint64_t offset, unsigned char* out, size_t n, std::string* error) {
    if (offset > length || length - offset < n) {
        *error = "a read past the end of the file";
        return false;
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
        unlink(temp.c_str());
    }
}

// Makes the temporary file beside the target's path, once.
static bool makeTemporary(OutputTarget* target, std::string* error) {
    if (target->handle >= 0) {
        return true;
    }
    std::string name = target->path + ".XXXXXX";
    int fd = mkstemp(&name[0]);
    if (fd < 0) {
        *error = strerror(errno);
        return false;
    }
    target->handle = fd;
    target->temp = name;
    return true;
}

bool OutputTarget::take(ByteView bytes, std::string* error) {
    if (!makeTemporary(this, error)) {
        return false;
    }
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
    if (!makeTemporary(this, error)) {
        return false;
    }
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
    if (!makeTemporary(target, error)) {
        return false;
    }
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
    if (failure == 0 && rename(target->temp.c_str(), target->path.c_str()) != 0) {
        failure = errno;
    }
    if (failure != 0) {
        // The destructor removes the temporary file.
        *error = strerror(failure);
        return false;
    }
    target->temp.clear();
    return true;
}

void printLine(bool toStderr, const std::string& line) {
    FILE* stream = toStderr ? stderr : stdout;
    fputs(line.c_str(), stream);
    fputc('\n', stream);
    fflush(stream);
}
