// quelvan-pack: turns a JAR into a Windows executable by writing the
// resources of a launcher stub.
//
// This header is the contract between the command line (main.cpp), the
// parts that read and write file formats (zip, manifest, icon, version
// record, resource tree, PE image) and the file access of each platform
// (file_posix.cpp, file_windows.cpp). Everything but main.cpp and the file
// access works on bytes in memory and is tested on the host.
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
// Text (text.cpp). Texts inside the tool are UTF-8.

// Converts UTF-8 to UTF-16; false for text that is not valid UTF-8.
bool utf8ToUtf16(const std::string& text, std::u16string* out);

// Converts UTF-8 to Windows code page 1252; false for text that is not valid
// UTF-8 or holds a character the code page lacks (put in *missing, as UTF-8).
bool utf8ToCp1252(const std::string& text, std::string* out, std::string* missing);

// The file name at the end of a path (after the last '/' or '\').
std::string fileNameOf(const std::string& path);

// ---------------------------------------------------------------------------
// JAR checks (zip.cpp, inflate.cpp, manifest.cpp).

// Inflates a raw deflate stream until its end or until `limit` bytes are out,
// whichever comes first. False for a damaged stream.
bool inflateRaw(ByteView in, size_t limit, Bytes* out);

// What the checks found out about a JAR.
struct JarFacts {
    std::string mainClass;       // the manifest's Main-Class value
    unsigned newestMajor;        // highest class-file major version, 0 if none
    std::string newestClass;     // the first entry with that version
};

// Checks that `jar` is a ZIP archive that the launcher's Loader can read, with
// its manifest as the first entry, a Main-Class, and that class inside.
bool checkJar(ByteView jar, JarFacts* facts, std::string* error);

// Finds the Main-Class value in a manifest, read as Java reads manifests.
// Sets *found to false when the main section has none. False for a manifest
// Java refuses to read.
bool manifestMainClass(const Bytes& manifest, std::string* value, bool* found,
                       std::string* error);

// ---------------------------------------------------------------------------
// Resources (resources.cpp).

const uint16_t TYPE_ICON = 3;
const uint16_t TYPE_RCDATA = 10;
const uint16_t TYPE_GROUP_ICON = 14;
const uint16_t TYPE_VERSION = 16;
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

struct Resource {
    ResourceId type;
    ResourceId name;
    uint16_t language;
    ByteView data;
};

// The bytes of a resource section and where its data go: `head` holds the
// directories, names and data entries; resource i's data follow at
// dataOffsets[i] (from the start of the section); `size` is the whole.
struct ResourceSection {
    Bytes head;
    std::vector<uint32_t> dataOffsets;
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

// Longest text a string of the version record holds, in UTF-16 units.
const size_t VERSION_TEXT_UNITS = 63;

struct VersionString {
    const char* key;
    std::string text;   // UTF-8
};

// Parses "a[.b[.c[.d]]]" (numbers 0 to 65535) into four parts.
bool parseVersionNumber(const std::string& text, uint16_t parts[4]);

// The version record: fixed part with this file version, one string table
// "040904E4" holding the strings in order, each in a 66-unit slot.
bool versionRecord(const uint16_t fileVersion[4], const std::vector<VersionString>& strings,
                   Bytes* out, std::string* error);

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

// The resources of an image (every language), their data viewing the file.
bool readResources(const PeImage& image, std::vector<Resource>* resources, std::string* error);

// A file written as consecutive pieces; `owned` keeps the generated ones.
struct OutputFile {
    std::vector<Bytes> owned;
    std::vector<ByteView> pieces;
    size_t size;
};

// The stub with its resource section replaced by one holding `resources`,
// written as the image's last section; headers and checksum updated.
bool writeImage(const PeImage& stub, std::vector<Resource> resources, OutputFile* out,
                std::string* error);

// The PE checksum of a file given as pieces (the checksum field counted as 0).
uint32_t peChecksum(const std::vector<ByteView>& pieces, size_t checksumOffset);

// ---------------------------------------------------------------------------
// Packing (packing.cpp): the inputs, once read, and what becomes of them.

struct PackInputs {
    ByteView stub;
    std::string stubName;        // for messages
    uint16_t machine;            // expected machine of the stub, 0 for either
    bool haveJar;
    ByteView jar;
    std::string jarName;         // as given, for messages
    bool checkJar;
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
    std::string description, copyright, productName, company;
    std::string outName;         // the output's file name
};

// Makes the executable; warnings are whole lines for the user.
bool packExecutable(const PackInputs& inputs, OutputFile* out,
                    std::vector<std::string>* warnings, std::string* error);

// ---------------------------------------------------------------------------
// Command line (options.cpp).

struct PackOptions {
    bool help;
    std::string jar, out, arch, stub, icon, versionRecord;
    bool haveVmargs, haveFlags;
    std::string vmargs, flags;
    bool single, forward, noCheck;
    std::string version, productName, description, company, copyright;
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
// Files (file_posix.cpp or file_windows.cpp). Paths are UTF-8.

// A whole input file, mapped into memory where the system can (a large JAR
// is then neither copied nor read twice), else read.
class InputFile {
public:
    InputFile() : mapping(NULL), mappedSize(0) { bytes.data = NULL; bytes.size = 0; }
    ~InputFile();
    ByteView bytes;

    // The platform's mapping, released with the object.
    void* mapping;
    size_t mappedSize;
    Bytes copy;

private:
    InputFile(const InputFile&);
    InputFile& operator=(const InputFile&);
};

bool openInputFile(const std::string& path, InputFile* file, std::string* error);

// Writes the pieces to a temporary file beside `path`, then renames it to
// `path`; nothing is left behind on failure.
bool writeFileReplacing(const std::string& path, const OutputFile& file, std::string* error);

// Writes a line (UTF-8) to standard error or standard output.
void printLine(bool toStderr, const std::string& line);

#ifdef _WIN32
// The arguments after the program name, as UTF-8.
std::vector<std::string> commandLineArguments(int argc, wchar_t** argv);
#endif

#endif
