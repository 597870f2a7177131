// Writing a Windows executable from a launcher stub: the PE image
// (pe.cpp), its resource section (resources.cpp), and the resources the
// tool makes or checks: icons (icon.cpp), the version record (version.cpp)
// and the application manifest (winmanifest.cpp). Everything works on
// bytes in memory; the JAR's bytes are a streamed resource, written by the
// packing step. Includes only base/.
#ifndef QUELVAN_PACK_PE_H
#define QUELVAN_PACK_PE_H

#include "base/base.h"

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

// A numbered id, and a named one (its name in ASCII).
ResourceId resourceNumber(uint16_t id);
ResourceId resourceName(const char* ascii);

// Order of the resource directory: names (by UTF-16 units) before numbers.
bool resourceIdLess(const ResourceId& a, const ResourceId& b);
bool resourceIdEqual(const ResourceId& a, const ResourceId& b);

// A resource's data are bytes in memory, or, when `streamed`, the bytes of
// the JAR, which are read while the file is written (data.data is NULL and
// data.size their number). `room` bytes are laid out for data that are
// written again once the JAR has gone by, as long as then or shorter (the
// launch settings, whose minimum Java the copy of the JAR finds): a layout
// with other data of that length puts every byte where this one does.
struct Resource {
    ResourceId type;
    ResourceId name;
    uint16_t language;
    ByteView data;
    bool streamed = false;
    size_t room = 0;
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

#endif
