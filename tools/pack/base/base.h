// The lowest room of quelvan-pack: bytes in memory, the little-endian
// numbers of the file formats, sources read by ranges and sinks written in
// order, the reader that passes once over a large input and the copy of it
// into the output with the PE checksum summed on the way, the texts (UTF-8
// inside the tool) converted for the formats and quoted in messages, and
// the platform's files (file_posix.cpp or file_windows.cpp), which are such
// sources and sinks, with the temporary output removed when a run is cut
// short (cleanup.cpp). Every other room builds on it; it includes no other
// room's header.
//
// Helpers report success with their result and describe a failure in one
// line through `error`; only main chooses the exit status.
#ifndef QUELVAN_PACK_BASE_H
#define QUELVAN_PACK_BASE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<unsigned char> Bytes;

// Bytes owned by someone else, who keeps them alive while the view is used.
struct ByteView {
    const unsigned char* data;
    size_t size;
};

// A view of bytes the caller keeps alive while it is used.
inline ByteView viewOf(const Bytes& bytes) {
    ByteView view = {bytes.data(), bytes.size()};
    return view;
}

// Little-endian numbers in the file formats.
inline uint16_t readLe16(const unsigned char* p) { return (uint16_t)(p[0] | p[1] << 8); }
inline uint32_t readLe32(const unsigned char* p) {
    return (uint32_t)readLe16(p) | (uint32_t)readLe16(p + 2) << 16;
}
inline uint64_t readLe64(const unsigned char* p) {
    return (uint64_t)readLe32(p) | (uint64_t)readLe32(p + 4) << 32;
}
inline void writeLe16(unsigned char* p, uint16_t v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}
inline void writeLe32(unsigned char* p, uint32_t v) {
    writeLe16(p, (uint16_t)v);
    writeLe16(p + 2, (uint16_t)(v >> 16));
}
inline void appendLe16(Bytes* out, uint16_t v) {
    out->push_back((unsigned char)v);
    out->push_back((unsigned char)(v >> 8));
}
inline void appendLe32(Bytes* out, uint32_t v) {
    appendLe16(out, (uint16_t)v);
    appendLe16(out, (uint16_t)(v >> 16));
}

// ---------------------------------------------------------------------------
// Reading and writing in order (stream.cpp).

// Bytes that can be read by ranges: an input file, or bytes in memory.
class ByteSource {
public:
    virtual ~ByteSource() {}
    virtual uint64_t size() const = 0;
    // Copies the n bytes at `offset` into out (n bytes, the caller's). False
    // when they do not all lie in the source or the system cannot read them;
    // *error then gives the reason.
    virtual bool read(uint64_t offset, unsigned char* out, size_t n, std::string* error) = 0;
};

// Bytes in memory as a source; the bytes outlive it.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(ByteView bytes) : bytes(bytes) {}
    uint64_t size() const;
    bool read(uint64_t offset, unsigned char* out, size_t n, std::string* error);

private:
    ByteView bytes;
};

// Reads a whole (small) source into memory.
bool readWholeInput(ByteSource* source, Bytes* out, std::string* error);

// Takes bytes in order, piece by piece.
class ByteSink {
public:
    virtual ~ByteSink() {}
    // False when the bytes cannot be taken; *error gives the reason.
    virtual bool take(ByteView bytes, std::string* error) = 0;
};

// Where an executable is written: in order, and then the checksum field
// once more, when the bytes after it are known.
class OutputSink : public ByteSink {
public:
    // Overwrites bytes already taken, from `offset` on.
    virtual bool writeAt(uint64_t offset, ByteView bytes, std::string* error) = 0;
};

// Reads [start, end) of a source once, from start to end, through a buffer
// of the caller's (capacity bytes). Callers look at the bytes through views
// at offsets that never go back; each byte the window leaves behind goes to
// the sink (if there is one) once and in order, and finish() sends the
// rest. Without a sink, bytes no view asks for are not read at all.
class ForwardReader {
public:
    ForwardReader(ByteSource* source, uint64_t start, uint64_t end, unsigned char* buffer,
                  size_t capacity, ByteSink* sink);

    // Where the window starts: views begin here or later.
    uint64_t position() const { return windowStart; }

    // Views [offset, offset + n), or the part of it before `end` (nothing at
    // or past the end). The view holds until the next call. offset must be
    // position() or later, and n at most the capacity. False when the source
    // or the sink fails (*error says why).
    bool view(uint64_t offset, size_t n, ByteView* out, std::string* error);

    // Reads what is left before `end` and sends everything not yet sent.
    bool finish(std::string* error);

private:
    bool send(size_t n, std::string* error);
    bool passThrough(uint64_t until, std::string* error);

    ByteSource* source;
    uint64_t end;
    unsigned char* buffer;
    size_t capacity;
    ByteSink* sink;
    uint64_t windowStart;   // the buffer holds [windowStart, windowEnd)
    uint64_t windowEnd;
};

// ---------------------------------------------------------------------------
// The copy of a large input into the output (copy.cpp). The PE checksum is
// summed here, as the bytes pass on their way out, so that the one pass
// that copies the JAR also sums it; the PE writer sums its own pieces with
// the same class.

// The PE checksum of a file whose bytes are added in order, in pieces of any
// size; the 4 bytes of the checksum field count as 0, whatever they hold.
class PeChecksum {
public:
    explicit PeChecksum(size_t checksumOffset);
    void add(ByteView bytes);
    // Counts `after` instead of `before`, the bytes added at `offset` (the
    // same number, outside the checksum field).
    void replace(uint64_t offset, ByteView before, ByteView after);
    // The checksum of everything added so far.
    uint32_t value() const;

private:
    void addWords(const unsigned char* p, size_t n);

    size_t checksumOffset;
    uint64_t position;
    uint64_t sum;
    uint32_t partial;        // the first partialBytes bytes of a word begun
    size_t partialBytes;
};

// Two bytes of an input written otherwise than read.
struct BytePatch {
    bool wanted;
    uint64_t at;                 // offset in the input
    unsigned char bytes[2];
};

// Hands the bytes of an input on to the output, with the patch applied, and
// sums them into the checksum; keeps the reason when the output fails.
class CopyToOutput : public ByteSink {
public:
    CopyToOutput(OutputSink* out, PeChecksum* checksum, const BytePatch& patch)
        : failed(false), out(out), checksum(checksum), patch(patch), taken(0) {}

    bool take(ByteView bytes, std::string* error);

    // True once the output refused bytes; reason says why.
    bool failed;
    std::string reason;

private:
    OutputSink* out;
    PeChecksum* checksum;
    BytePatch patch;
    uint64_t taken;
};

// ---------------------------------------------------------------------------
// Text (text.cpp). Texts inside the tool are UTF-8.

// Converts UTF-8 to UTF-16; false for text that is not valid UTF-8.
bool utf8ToUtf16(const std::string& text, std::u16string* out);

// Converts UTF-8 to Windows code page 1252; false for text that is not valid
// UTF-8 or holds a character the code page lacks (put in *missing, as UTF-8).
bool utf8ToCp1252(const std::string& text, std::string* out, std::string* missing);

// Whether the text is well-formed UTF-8.
bool isUtf8(const std::string& text);

// A text from an input (a file name, an entry name, a manifest value) made
// safe to quote in a message: control characters (C0, DEL and C1) and bytes
// that are not UTF-8 are written as \xNN or \u00NN; everything else stays.
std::string printable(const std::string& text);

// The file name at the end of a path (after the last '/' or '\').
std::string fileNameOf(const std::string& path);

// ---------------------------------------------------------------------------
// The temporary output file, for the signal and console-event handlers
// (cleanup.cpp). Its name is kept in a fixed buffer, so that a handler can
// remove the file without allocating, once, whichever thread it runs on.

// Three names can be held at once: the output being written, the file a
// signer writes from it, and (on Windows) the file the signer reads the
// key's password from (signing/).
const int TEMPORARY_SLOTS = 3;
const int OUTPUT_TEMPORARY = 0;
const int SIGNED_TEMPORARY = 1;
const int SECRET_TEMPORARY = 2;

// Keeps the name of the temporary file being written in a slot (the last
// one given there). False when the name is too long to keep.
bool holdTemporary(const std::string& path, int slot = OUTPUT_TEMPORARY);

// Forgets the name: the file was renamed or removed in the ordinary way.
void releaseTemporary(int slot = OUTPUT_TEMPORARY);

// Removes the temporary file held in a slot, through removeFile (the
// platform's deletion, given the name), at most once whatever calls it;
// true when it did. Safe in a signal handler.
bool removeHeldTemporary(bool (*removeFile)(const char* path), int slot = OUTPUT_TEMPORARY);

// Removes the files held in every slot, as removeHeldTemporary does. Safe
// in a signal handler.
void removeHeldTemporaries(bool (*removeFile)(const char* path));

// The program the tool is waiting for (a signer writing one of those
// files), which an interrupt ends before the files are removed: its process
// id, 0 for none. Safe in a signal handler.
void holdProgram(long id);
void releaseProgram();
long heldProgramId();

// ---------------------------------------------------------------------------
// Files (file_posix.cpp or file_windows.cpp). Paths are UTF-8.

// Which file is open or named, as the system tells files apart: device and
// inode, or volume and file index on Windows.
struct FileIdentity {
    bool known;
    uint64_t volume;
    uint64_t index;
};

// Whether two identities name the same file (never when one is unknown).
inline bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.volume == b.volume && a.index == b.index;
}

// An input file, read by ranges where it lies. One that cannot be read so
// (a pipe, say) is read whole by loadInputFile and then served from memory.
class InputFile : public ByteSource {
public:
    InputFile();
    ~InputFile();
    uint64_t size() const { return length; }
    bool read(uint64_t offset, unsigned char* out, size_t n, std::string* error);

    // The platform's file (a descriptor or a handle), -1 for none.
    intptr_t handle;
    uint64_t length;
    Bytes copy;
    bool pending;                // to be read whole by loadInputFile
    FileIdentity identity;

private:
    InputFile(const InputFile&);
    InputFile& operator=(const InputFile&);
};

// Opens an input file and learns its identity; a pipe is not read yet.
bool openInputFile(const std::string& path, InputFile* file, std::string* error);

// Reads an input that cannot be read by ranges to its end (nothing to do
// for a regular file).
bool loadInputFile(InputFile* file, std::string* error);

// An input the output must not be, for the message that says which.
struct NamedInput {
    std::string option;          // "--jar", ...
    std::string path;            // as given
    FileIdentity identity;
};

// The output file: written to a temporary file beside its target, renamed
// to the target by completeOutput, and removed if it is never completed (on
// SIGINT, SIGTERM and SIGHUP, or Windows' console control events, too).
class OutputTarget : public OutputSink {
public:
    explicit OutputTarget(const std::string& path);
    ~OutputTarget();
    bool take(ByteView bytes, std::string* error);
    bool writeAt(uint64_t offset, ByteView bytes, std::string* error);

    std::string path;            // UTF-8, as given
    std::string target;          // the file written: path, or where its
                                 // symbolic links lead
    std::string temp;            // UTF-8; empty until made and once renamed
    intptr_t handle;             // the platform's file, -1 for none

private:
    OutputTarget(const OutputTarget&);
    OutputTarget& operator=(const OutputTarget&);
};

// Settles the output before anything is written: follows the path's
// symbolic links to the file they lead to (which is replaced, the links
// kept), refuses a path that names something other than a regular file or
// the same file as one of the inputs, and makes the temporary file.
bool openOutput(OutputTarget* target, const std::vector<NamedInput>& inputs, std::string* error);

// Closes the temporary file and renames it to the target.
bool completeOutput(OutputTarget* target, std::string* error);

// Writes a line (UTF-8) to standard error or standard output.
void printLine(bool toStderr, const std::string& line);

#ifdef _WIN32
// The arguments after the program name, as UTF-8.
std::vector<std::string> commandLineArguments(int argc, wchar_t** argv);
#endif

#ifdef _WIN32
// Texts of the Windows side (file_windows.cpp), which the signer's runner
// uses too: UTF-8 to UTF-16 and back, and the system's text for an error
// code, without its final period and line end.
std::wstring wideFromUtf8(const std::string& text);
std::string utf8FromWide(const wchar_t* text, int length);
std::string describeSystemError(unsigned long code);
#endif

#endif
