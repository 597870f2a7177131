// quelvan-pack: turns a JAR into a Windows executable by writing the
// resources of a launcher stub.
//
// This header is the contract between the command line (main.cpp), the
// parts that read and write file formats (zip, manifest, icon, version
// record, resource tree, PE image) and the file access of each platform
// (file_posix.cpp, file_windows.cpp). Everything but main.cpp and the file
// access works on bytes in memory or on the abstract sources and sinks
// below, and is tested on the host.
//
// The JAR is the one large input. It is never held whole in memory: the
// checks read the few parts they need, and the JAR is read once, in order,
// through a fixed buffer while the executable is written (the same pass
// sums the checksum and makes the checks that need every entry).
//
// Helpers report success with their result and describe a failure in one
// line through `error`; main chooses the exit status.
#ifndef QUELVAN_PACK_H
#define QUELVAN_PACK_H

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

// The oldest Java runtime the launcher can start is Java 6, whose classes
// have class-file major version 50. A JAR with newer classes is still packed,
// with a warning.
const unsigned OLDEST_CLASS_FILE_MAJOR = 50;

// Java release whose class files have this major version (49 and up).
inline unsigned javaReleaseOf(unsigned major) { return major - 44; }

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
// JAR checks (zip.cpp, jarstream.cpp, inflate.cpp, manifest.cpp).

// The parts of the ZIP format that both readers of a JAR use: zip.cpp
// through the central directory, jarstream.cpp from the first byte on.
const uint32_t LOCAL_HEADER = 0x04034B50;   // a local header's signature
const size_t LOCAL_SIZE = 30;               // its fixed part
const uint16_t FLAG_ENCRYPTED = 1;
const uint16_t METHOD_STORED = 0;
const uint16_t METHOD_DEFLATED = 8;

// The major version of a class file from its first bytes (`head`, the first
// 8 or fewer); 0 when they are not a class file's.
unsigned classFileMajor(const Bytes& head);

struct InflaterState;

// A raw deflate stream decoded piece by piece, as java.util.zip.Inflater
// decodes it (both are zlib).
class Inflater {
public:
    enum Outcome {
        INFLATE_MORE,      // every input byte was taken; the stream goes on
        INFLATE_END,       // the stream ended
        INFLATE_DAMAGED,   // Java would refuse the stream
        INFLATE_KEPT       // stopWhenKept: as many bytes as wanted are out
    };

    Inflater();
    ~Inflater();
    // Starts a new stream.
    void reset();
    // Decodes what it can of `in`; *used gets the input bytes taken (past
    // the stream's end nothing is taken). The first `keep` bytes of the
    // stream's output are appended to *kept; with stopWhenKept it decodes
    // no further once they are out.
    Outcome inflate(ByteView in, size_t* used, Bytes* kept, size_t keep, bool stopWhenKept);

    InflaterState* state;
    uint64_t totalIn;    // input taken since reset
    uint64_t totalOut;   // output made since reset
    uint32_t crc;        // CRC-32 of that output

private:
    Inflater(const Inflater&);
    Inflater& operator=(const Inflater&);
};

// Inflates a raw deflate stream until its end or until `limit` bytes are out,
// whichever comes first. False for a damaged stream or one cut short. The
// first form reuses an inflater, which many small streams call for.
bool inflateRaw(Inflater* inflater, ByteView in, size_t limit, Bytes* out);
bool inflateRaw(ByteView in, size_t limit, Bytes* out);

// The CRC-32 of `bytes` continued from `crc` (0 to start).
uint32_t crc32Of(uint32_t crc, ByteView bytes);

// A manifest larger than this is taken for damage rather than read.
const size_t MANIFEST_LIMIT = 64u << 20;

// A header of a manifest's main section, as Java reads it: the name as
// written, the value as its bytes.
struct ManifestAttribute {
    std::string name;
    std::string value;
};

// Reads a manifest as java.util.jar.Manifest reads it from memory, with the
// headers of its main section (a later value for a name replaces the
// earlier). False, with Java's reason, for a manifest Java refuses to read.
bool readManifest(ByteView manifest, std::vector<ManifestAttribute>* mainSection,
                  std::string* error);

// The value of a header (the name in any case); false when there is none.
bool manifestValue(const std::vector<ManifestAttribute>& section, const char* name,
                   std::string* value);

// Finds the Main-Class value in a manifest, read as Java reads manifests.
// Sets *found to false when the main section has none. False for a manifest
// Java refuses to read.
bool manifestMainClass(const Bytes& manifest, std::string* value, bool* found,
                       std::string* error);

// What JarInputStream gives Loader, read from the first byte on
// (jarstream.cpp).
struct StreamedJar {
    bool haveManifest;           // the manifest Loader asks for
    std::vector<ManifestAttribute> manifest;
    bool hasMainClass;
    std::string mainClass;       // its Main-Class, as Loader reads it
    bool mainClassFound;         // an entry that Loader defines as that class
    bool moduleInfo;             // a module descriptor, at the root or versioned
    bool versioned;              // entries under META-INF/versions/
    unsigned newestMajor;        // highest class-file major version (classes
    std::string newestClass;     // outside META-INF/), and the first with it
};

// Reads the whole JAR through `reader` (from offset 0; `size` bytes) as
// JarInputStream and Loader read it. False, saying why, for a JAR on which
// JarInputStream throws.
bool readJarStream(ForwardReader* reader, uint64_t size, StreamedJar* jar, std::string* error);

// How the launcher will read the JAR.
enum JarReading {
    READ_AS_CLASS_PATH,   // the JDK's own ZipFile, through the central
                          // directory, as java -jar reads it
    READ_IN_MEMORY        // Loader, through JarInputStream, from the first byte
};

// What the checks found out about a JAR.
struct JarFacts {
    std::string mainClass;       // the class the launcher starts: on the class
                                 // path the Main-Class trimmed and dotted, as
                                 // java -jar reads it; in memory as Loader does
    unsigned newestMajor;        // highest class-file major version, 0 if none
    std::string newestClass;     // the first entry (in directory order) with it
    std::vector<std::string> warnings;   // about the JAR, each a sentence that
                                         // follows the JAR's name
};

// An entry of a JAR as the pass over its bytes needs it: where its local
// header lies, what its data are, where its central header lies (which
// orders the entries as the directory lists them and gives its name) and
// whether its class-file version counts.
struct JarEntry {
    uint64_t localOffset;
    uint64_t compressedSize;
    uint64_t headerOffset;
    uint16_t method;
    uint16_t flags;
    bool versionCounts;
};

// What the first part of the checks leaves for the second: on the class
// path, every entry in the order of their local headers.
struct JarCheck {
    JarReading reading;
    std::vector<JarEntry> entries;
};

// The least buffer the JAR checks work with: a central header with the
// longest name and extra field fits in it, and so does a ZIP's end record
// with the longest comment (22 + 65535 bytes).
const size_t JAR_BUFFER_MIN = 46 + 65535 + 65535;

// Checks that the launcher can start `jar` when it reads it as `reading`
// says: on the class path, every JAR java -jar runs (a ZIP archive whose
// manifest, wherever it lies, names a Main-Class found in the JAR); in
// memory, every JAR that JarInputStream reads to its end and whose manifest,
// first, names a class entry of it. `buffer` (capacity bytes, at least
// JAR_BUFFER_MIN) is scratch. On the class path the newest class is found by
// finishJarCheck; in memory here.
bool checkJar(ByteSource* jar, JarReading reading, unsigned char* buffer, size_t capacity,
              JarFacts* facts, JarCheck* check, std::string* error);

// The rest of the checks, on the pass over the JAR that `reader` makes (the
// one that copies it): on the class path every entry has its local header,
// and the newest class-file version (of classes outside META-INF/ but for
// module-info) goes into facts. Entries that lie behind the reader are read
// from `jar` directly.
bool finishJarCheck(ByteSource* jar, ForwardReader* reader, const JarCheck& check,
                    JarFacts* facts, std::string* error);

// Finds a ZIP archive's end record: the last one whose comment lies inside
// the source (bytes may follow the comment). Its 22 bytes go to the front of
// `buffer` (at least 22 + 65535 bytes) and its offset to *offset. False for
// a source that holds none.
bool findEndRecord(ByteSource* zip, unsigned char* buffer, uint64_t* offset, std::string* error);

// ---------------------------------------------------------------------------
// VM options (vmargs.cpp).

// The --vmargs text as the launcher must get it to cut it as meant: white
// space at either end dropped, each run of it before a '-' made the one
// space that separates two options; *count gets the number of options.
// False (saying why) for a '"', which the launcher cannot carry, and for a
// text whose first option does not begin with '-'.
bool normaliseVmargs(const std::string& text, std::string* out, size_t* count,
                     std::string* error);

// ---------------------------------------------------------------------------
// Resources (resources.cpp).

const uint16_t TYPE_ICON = 3;
const uint16_t TYPE_RCDATA = 10;
const uint16_t TYPE_GROUP_ICON = 14;
const uint16_t TYPE_VERSION = 16;
const uint16_t TYPE_MANIFEST = 24;
const uint32_t RESOURCE_CODE_PAGE = 1252;

// A resource type, name or language: a number, or a text name.
struct ResourceId {
    bool named;
    uint16_t id;
    std::u16string name;
};

ResourceId resourceNumber(uint16_t id);
ResourceId resourceName(const char* ascii);

// Order of the resource directory: names (by UTF-16 units) before numbers.
bool resourceIdLess(const ResourceId& a, const ResourceId& b);
bool resourceIdEqual(const ResourceId& a, const ResourceId& b);

// A resource's data are bytes in memory, or, when `streamed`, the bytes of
// the JAR, which are read while the file is written (data.data is NULL and
// data.size their number).
struct Resource {
    ResourceId type;
    ResourceId name;
    uint16_t language;
    ByteView data;
    bool streamed = false;
};

// The bytes of a resource section and where its data go: `head` holds the
// directories, names and data entries; resource i's data follow at
// dataOffsets[i] (from the start of the section), the resources' data lying
// in the order dataOrder lists them (streamed data last); `size` is the
// whole.
struct ResourceSection {
    Bytes head;
    std::vector<uint32_t> dataOffsets;
    std::vector<size_t> dataOrder;
    uint32_t size;
};

// Sorts the resources into directory order and lays out a section for them
// at `sectionRva`. Duplicates (same type, name and language) keep the last.
// False when the section would not fit in 32 bits.
bool layoutResourceSection(std::vector<Resource>* resources, uint32_t sectionRva,
                           ResourceSection* section, std::string* error);

// ---------------------------------------------------------------------------
// Icons (icon.cpp).

struct IconSet {
    std::vector<ByteView> images;   // the RT_ICON data, in file order
    Bytes group;                    // the RT_GROUP_ICON data naming icons 1..n
};

// Reads an .ico file into its images and the icon group that names them with
// the ids firstId, firstId + 1, ...
bool readIconFile(ByteView file, uint16_t firstId, IconSet* icons, std::string* error);

// ---------------------------------------------------------------------------
// Version record (version.cpp).

struct VersionString {
    const char* key;
    std::string text;   // UTF-8
};

// Parses "a[.b[.c[.d]]]" (numbers 0 to 65535) into four parts.
bool parseVersionNumber(const std::string& text, uint16_t parts[4]);

// The version record: fixed part with this file and product version, one
// string table "040904E4" holding the strings in order, and the translation
// that names that table. False when the texts do not fit its 64 KB.
bool versionRecord(const uint16_t fileVersion[4], const uint16_t productVersion[4],
                   const std::vector<VersionString>& strings, Bytes* out, std::string* error);

// Checks that a file holds a whole version record (VS_VERSION_INFO).
bool checkVersionRecord(ByteView record, std::string* error);

// ---------------------------------------------------------------------------
// PE images (pe.cpp).

const uint16_t MACHINE_I386 = 0x14C;
const uint16_t MACHINE_AMD64 = 0x8664;

struct PeSection {
    char name[8];
    uint32_t virtualSize;
    uint32_t rva;
    uint32_t rawSize;
    uint32_t rawOffset;
    uint32_t characteristics;
};

// A stub as read: the offsets of the header fields the writer changes.
struct PeImage {
    ByteView file;
    uint16_t machine;
    uint32_t fileAlignment;
    uint32_t sectionAlignment;
    uint32_t sizeOfHeaders;
    size_t sectionTableOffset;
    size_t sectionCountOffset;
    size_t checksumOffset;
    size_t subsystemOffset;
    size_t sizeOfImageOffset;
    size_t initializedDataOffset;
    size_t directoryOffset;      // of data directory 0
    uint32_t directoryCount;
    std::vector<PeSection> sections;
};

// Reads and checks a launcher stub: a PE image of this machine (0 takes
// i386 or AMD64), without a signature and without data after its last
// section.
bool readPeImage(ByteView file, uint16_t machine, PeImage* image, std::string* error);

// Subsystems of the optional header: a windowed executable gets no console.
const uint16_t SUBSYSTEM_WINDOWS_GUI = 2;
const uint16_t SUBSYSTEM_WINDOWS_CUI = 3;

// Sets the subsystem of an image read from `file` (which `image` views).
void setSubsystem(Bytes* file, const PeImage& image, uint16_t subsystem);

// The resources of an image (every language), their data viewing the file.
bool readResources(const PeImage& image, std::vector<Resource>* resources, std::string* error);

// A piece of an output file: bytes in memory, or the streamed JAR's bytes
// (see Resource).
struct OutputPiece {
    ByteView bytes;
    bool streamed;
};

// A file written as consecutive pieces; `owned` keeps the generated ones.
// Its checksum field holds 0 until the whole file has been summed.
struct OutputFile {
    std::vector<Bytes> owned;
    std::vector<OutputPiece> pieces;
    size_t checksumOffset;
};

// The stub with its resource section replaced by one holding `resources`,
// written as the image's last section; headers updated, checksum left for
// the writer.
bool writeImage(const PeImage& stub, std::vector<Resource> resources, OutputFile* out,
                std::string* error);

// The PE checksum of a file whose bytes are added in order, in pieces of any
// size; the 4 bytes of the checksum field count as 0, whatever they hold.
class PeChecksum {
public:
    explicit PeChecksum(size_t checksumOffset);
    void add(ByteView bytes);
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

// ---------------------------------------------------------------------------
// Application manifest (winmanifest.cpp): the RT_MANIFEST resource 1, XML
// that Windows reads before the program starts (which Windows versions it
// knows, the privileges it asks for, long paths, DPI, common controls).

// What the manifest holds beyond the entries every executable gets.
struct ManifestSettings {
    bool windowed;     // a --gui executable: common controls version 6
    bool dpiAware;     // per-monitor DPI awareness declared
    bool utf8CodePage; // the process's ANSI code page is UTF-8 (Windows 10
                       // 1903 and later)
};

// The manifest the tool writes (UTF-8).
std::string applicationManifest(const ManifestSettings& settings);

// Checks a manifest given with --win-manifest: false for one that is not
// UTF-8, and for one Windows would refuse to start the executable with
// (not well-formed XML, or its root is not an assembly). `lacking` gets,
// for each entry that `settings` asks for and it lacks, what it lacks and
// what follows. The reasons and those lines follow the file's name ("is
// not ...", "has no ...").
bool checkManifest(ByteView manifest, const ManifestSettings& settings,
                   std::vector<std::string>* lacking, std::string* error);

// ---------------------------------------------------------------------------
// Launch settings (launch.cpp): the LAUNCH resource, which tells the launcher
// how to start the application. Executables without it (the classic layout,
// and those packed before it existed) start in memory, as they always did.

struct LaunchSettings {
    bool classPath;              // the executable is itself the JAR on the
                                 // class path; otherwise Loader reads it in
                                 // memory
    std::string mainClass;       // the manifest's Main-Class, dotted; "" if
                                 // the JAR was not checked
    bool cds;                    // keep a class-data archive per user
    std::string productName;     // title of a windowed executable's message
                                 // box (UTF-8, no line break); "" for its
                                 // file name
    bool attachConsole;          // a windowed executable writes to the
                                 // console it was started from
    int minJava;                 // oldest Java feature version to run on,
                                 // 0 for none (packExecutable may set it
                                 // from the JAR's classes)
    int maxJava;                 // newest, 0 for none
    int maxHeapPercent;          // heap sizes as a share of the machine's
    int initialHeapPercent;      // memory, 0 when not asked for
};

// The oldest Java the launcher starts; a runtime that does not say its
// version counts as this one.
const int OLDEST_JAVA = 6;

// The LAUNCH text: "key=value" lines, UTF-8.
std::string launchSettingsText(const LaunchSettings& settings);

// ---------------------------------------------------------------------------
// Packing (packing.cpp): the inputs, once read, and what becomes of them.

struct PackInputs {
    ByteView stub;
    std::string stubName;        // for messages
    uint16_t machine;            // expected machine of the stub, 0 for either
    bool haveJar;
    ByteSource* jar;
    std::string jarName;         // as given, for messages
    bool checkJar;               // also checks and normalises the --vmargs text
    JarReading reading;          // how the launcher will read the JAR
    size_t jarBuffer;            // bytes of the buffer the JAR is read
                                 // through, at least JAR_BUFFER_MIN
    bool haveVmargs;
    std::string vmargs;          // UTF-8
    bool haveFlags;
    std::string flags;           // UTF-8
    bool haveIcon;
    ByteView icon;
    std::string iconName;
    bool haveVersionRecord;
    ByteView versionRecord;
    std::string versionRecordName;
    std::string version;         // "" for 0.0.0.0
    std::string productVersion;  // "" for the file version
    std::string description, copyright, productName, company;
    std::string outName;         // the output's file name
    std::string outPath;         // as given, for messages
    bool classic;                // only the resources of the classic layout:
                                 // no launch settings, no manifest
    bool windowed;               // the GUI subsystem instead of the stub's
    bool dpiAware;
    bool utf8CodePage;           // the manifest makes UTF-8 the ANSI code page
    bool haveWinManifest;        // the manifest as given, not the tool's
    ByteView winManifest;
    std::string winManifestName;
    LaunchSettings launch;       // the settings, unless classic (mainClass
                                 // is filled in from the JAR checks)
};

// Makes the executable and writes it to `out`, checksum last; warnings and
// notes (what the tool decided for the user) are whole lines for the user.
// After a failure `out` holds an unfinished file.
bool packExecutable(const PackInputs& inputs, OutputSink* out,
                    std::vector<std::string>* warnings, std::vector<std::string>* notes,
                    std::string* error);

// ---------------------------------------------------------------------------
// Command line (options.cpp).

struct PackOptions {
    bool help;
    std::string jar, out, arch, stub, icon, versionRecord;
    bool haveVmargs, haveFlags;
    std::string vmargs, flags;
    bool single, forward, noCheck;
    bool inMemory, classic, cds;
    std::string version, productVersion, productName, description, company, copyright;
    bool gui, attachConsole, dpiAware, utf8CodePage;
    std::string winManifest;
    // The bounds and heap shares as given, and as numbers (0 when not given).
    std::string minJavaText, maxJavaText, maxHeapText, initialHeapText;
    int minJava, maxJava, maxHeapPercent, initialHeapPercent;
};

// Parses the arguments after the program name (UTF-8).
bool parseOptions(const std::vector<std::string>& args, PackOptions* options,
                  std::string* error);

// The usage text printed by --help.
extern const char USAGE[];

// ---------------------------------------------------------------------------
// The launcher stubs built into the tool (stubs.cpp, generated).

extern const unsigned char STUB_X86[];
extern const size_t STUB_X86_SIZE;
extern const unsigned char STUB_X64[];
extern const size_t STUB_X64_SIZE;

// ---------------------------------------------------------------------------
// The temporary output file, for the signal and console-event handlers
// (cleanup.cpp). Its name is kept in a fixed buffer, so that a handler can
// remove the file without allocating, once, whichever thread it runs on.

// Keeps the name of the temporary file being written (the last one given).
// False when the name is too long to keep.
bool holdTemporary(const std::string& path);

// Forgets the name: the file was renamed or removed in the ordinary way.
void releaseTemporary();

// Removes the temporary file held, through removeFile (the platform's
// deletion, given the name), at most once whatever calls it; true when it
// did. Safe in a signal handler.
bool removeHeldTemporary(bool (*removeFile)(const char* path));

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

#endif
