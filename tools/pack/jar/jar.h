// Reading a JAR as the launcher's Java will read it (zip.cpp through the
// central directory, jarstream.cpp from the first byte on as
// JarInputStream does, manifest.cpp as java.util.jar.Manifest does,
// inflate.cpp as java.util.zip.Inflater does): the checks that say whether
// the launcher can start it, and what they find out about it.
//
// The JAR is the one large input. It is never held whole in memory: the
// checks read the few parts they need, and the rest of them are made on the
// one pass that copies the JAR into the executable (through ForwardReader).
// Includes only base/.
#ifndef QUELVAN_PACK_JAR_H
#define QUELVAN_PACK_JAR_H

#include "base/base.h"


// The oldest Java runtime the launcher can start is Java 6, whose classes
// have class-file major version 50. A JAR with newer classes is still packed,
// with a warning.
const unsigned OLDEST_CLASS_FILE_MAJOR = 50;

// Java release whose class files have this major version (49 and up).
inline unsigned javaReleaseOf(unsigned major) { return major - 44; }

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

// The public static void methods of one name that a class file declares,
// in the two forms a service's stop may take.
struct StopForms {
    bool noArguments;            // NAME()
    bool stringArray;            // NAME(String[])
};

// Reads the class file `classFile` (classfile.cpp), which must define the
// class `internalName` (with '/'), for the public static void methods named
// `method` without arguments or with a String[]. False, saying why, for
// bytes that are not a class file, or define another class.
bool findStopMethods(ByteView classFile, const std::string& internalName,
                     const std::string& method, StopForms* forms, std::string* error);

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
    bool hasSplashImage;         // the main section names a SplashScreen-Image
    std::string splashImage;     // its value, trimmed as java -jar reads it
    std::string classPathJars;   // on the class path, the main section's
                                 // Class-Path up to any NUL; "" for none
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

// The value of the manifest's Class-Path (up to any NUL; "" for none) of a
// JAR read on the class path, for a JAR that goes unchecked. False, saying
// why, when java -jar could not read its manifest.
bool readClassPathJars(ByteSource* jar, unsigned char* buffer, size_t capacity, std::string* value,
                       std::string* error);

// The rest of the checks, on the pass over the JAR that `reader` makes (the
// one that copies it): on the class path every entry has its local header,
// and the newest class-file version (of classes outside META-INF/ but for
// module-info) goes into facts. Entries that lie behind the reader are read
// from `jar` directly.
bool finishJarCheck(ByteSource* jar, ForwardReader* reader, const JarCheck& check,
                    JarFacts* facts, std::string* error);

// The content of the entry named exactly `name`, as the JDK's ZipFile finds
// it through the central directory (the first one named so), up to `limit`
// bytes. *found is false when there is none, *readable when it is
// encrypted, damaged or compressed as Java cannot read. False, saying why,
// only when the JAR cannot be read. `buffer` (capacity bytes, at least
// JAR_BUFFER_MIN) is scratch.
bool jarEntryContent(ByteSource* jar, const std::string& name, size_t limit,
                     unsigned char* buffer, size_t capacity, Bytes* content, bool* found,
                     bool* readable, std::string* error);

// Finds a ZIP archive's end record: the last one whose comment lies inside
// the source (bytes may follow the comment). Its 22 bytes go to the front of
// `buffer` (at least 22 + 65535 bytes) and its offset to *offset. False for
// a source that holds none.
bool findEndRecord(ByteSource* zip, unsigned char* buffer, uint64_t* offset, std::string* error);

// ---------------------------------------------------------------------------
// The splash image (splash.cpp; readSplashImages in zip.cpp).

// "PNG", "GIF", "JPEG" or "BMP" for bytes that begin as an image of that
// format; NULL for any other bytes.
const char* imageFormatOf(ByteView head);

// Whether `candidate` names a scaled variant of the image `image` as the
// splash library of Java 9 and later asks for one: the image's name with
// "@<N>x" or "@<N>pct" before its extension ("splash@2x.png",
// "splash@150pct.png" for "splash.png").
bool isScaledVariant(const std::string& image, const std::string& candidate);

// A splash image as the launcher gets it: its name (the JAR entry's, or
// the file name of a --splash image) and its bytes.
struct SplashImage {
    std::string name;
    Bytes data;
};

// A splash image or its variants together take at most this many bytes.
const size_t SPLASH_LIMIT = 64u << 20;

// Appends one image to the SPLASH resource: the name's length (32 bits,
// little-endian), the name (UTF-8), the data's length, the data.
void appendSplashImage(const std::string& name, ByteView data, Bytes* out);

// The entry `image` of the JAR (the first the central directory names so)
// and its scaled variants, each an image, the named one first. Without the
// entry, or when it is no image, *images stays empty and *warning says why
// (a sentence that follows the JAR's name); a variant that is no image is
// left out. False only when the JAR cannot be read.
bool readSplashImages(ByteSource* jar, unsigned char* buffer, size_t capacity,
                      const std::string& image, std::vector<SplashImage>* images,
                      std::string* warning, std::string* error);

#endif
