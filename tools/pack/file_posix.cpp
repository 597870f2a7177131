// File access on POSIX systems (the build machine).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pack.h"

InputFile::~InputFile() {
    if (mapping != NULL) {
        munmap(mapping, mappedSize);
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
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
        void* at = mmap(NULL, (size_t)info.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (at != MAP_FAILED) {
            close(fd);
            file->mapping = at;
            file->mappedSize = (size_t)info.st_size;
            file->bytes.data = (const unsigned char*)at;
            file->bytes.size = file->mappedSize;
            return true;
        }
    }
    // Not a regular file, empty, or not mappable: read it to its end.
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
    file->bytes = viewOf(file->copy);
    return true;
}

// Writes every piece to fd; 0, or the errno of the failure.
static int writePieces(int fd, const OutputFile& file) {
    for (size_t i = 0; i < file.pieces.size(); i++) {
        const unsigned char* p = file.pieces[i].data;
        size_t left = file.pieces[i].size;
        while (left > 0) {
            ssize_t n = write(fd, p, left);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return n < 0 ? errno : EIO;
            }
            p += n;
            left -= (size_t)n;
        }
    }
    return 0;
}

bool writeFileReplacing(const std::string& path, const OutputFile& file, std::string* error) {
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        *error = strerror(errno);
        return false;
    }
    int failure = writePieces(fd, file);
    // Executable for whoever the umask lets, as a linker's output is.
    mode_t mask = umask(0);
    umask(mask);
    if (failure == 0 && fchmod(fd, 0777 & ~mask) != 0) {
        failure = errno;
    }
    if (close(fd) != 0 && failure == 0) {
        failure = errno;
    }
    if (failure == 0 && rename(temp.c_str(), path.c_str()) != 0) {
        failure = errno;
    }
    if (failure != 0) {
        unlink(temp.c_str());
        *error = strerror(failure);
        return false;
    }
    return true;
}

void printLine(bool toStderr, const std::string& line) {
    FILE* stream = toStderr ? stderr : stdout;
    fputs(line.c_str(), stream);
    fputc('\n', stream);
    fflush(stream);
}
