// Checks a JAR before it is packed, for what would make the launcher fail
// later. How depends on how the launcher will read it:
// - a class-path product is itself the JAR on the class path, read by the
//   JDK's own ZipFile through the central directory, as java -jar reads it:
//   the manifest may lie anywhere, and the Main-Class is trimmed and may be
//   written with slashes;
// - an in-memory product's Loader reads it with JarInputStream from the
//   first byte on (jarstream.cpp), which finds the manifest only as the
//   first entry (after a "META-INF/" folder entry, if any) and fails on any
//   entry it cannot read.
//
// The JAR is read by parts, never whole. For the class path, checkJar reads
// the end record, the central directory (through the caller's buffer, once
// for the entries and once more for the Main-Class) and the manifest;
// finishJarCheck runs on the pass that copies the JAR into the executable:
// it reads every local header and the first bytes of each class as the pass
// goes by them. In memory, checkJar reads the JAR once from end to end.
#include <algorithm>
#include <cctype>
#include <utility>

#include "jar/jar.h"

namespace {

const uint32_t END_OF_DIRECTORY_RECORD = 0x06054B50;
const size_t END_RECORD_SIZE = 22;

}  // namespace

// The end record is the last 22 bytes, unless a comment of up to 65535 bytes
// (or other bytes that its comment length does not count) follows it.
bool findEndRecord(ByteSource* zip, unsigned char* buffer, uint64_t* offset, std::string* error) {
    uint64_t size = zip->size();
    if (size < END_RECORD_SIZE) {
        *error = "not a ZIP archive (it is too short to hold one)";
        return false;
    }
    size_t tailSize = (size_t)std::min<uint64_t>(size, END_RECORD_SIZE + 0xFFFF);
    uint64_t tailStart = size - tailSize;
    std::string reason;
    if (!zip->read(tailStart, buffer, tailSize, &reason)) {
        *error = "cannot be read (" + reason + ")";
        return false;
    }
    size_t at = tailSize - END_RECORD_SIZE + 1;
    while (at-- > 0) {
        const unsigned char* p = buffer + at;
        if (readLe32(p) == END_OF_DIRECTORY_RECORD && at + END_RECORD_SIZE + readLe16(p + 20) <= tailSize) {
            // The record goes to the front of the buffer for the caller.
            std::copy(p, p + END_RECORD_SIZE, buffer);
            *offset = tailStart + at;
            return true;
        }
    }
    *error = "not a ZIP archive (no end-of-central-directory record)";
    return false;
}

// A class file begins with the magic 0xCAFEBABE, its minor and its major
// version, each big-endian.
unsigned classFileMajor(const Bytes& head) {
    if (head.size() < 8 || head[0] != 0xCA || head[1] != 0xFE || head[2] != 0xBA ||
        head[3] != 0xBE) {
        return 0;
    }
    return (unsigned)(head[6] << 8 | head[7]);
}

namespace {

const uint32_t CENTRAL_HEADER = 0x02014B50;
const uint32_t ZIP64_END_LOCATOR = 0x07064B50;
const uint32_t ZIP64_END_OF_DIRECTORY = 0x06064B50;

const size_t CENTRAL_SIZE = 46;
const size_t ZIP64_LOCATOR_SIZE = 20;
const size_t ZIP64_END_SIZE = 56;

// Compressed bytes read for the first 8 bytes of a class. The code tables of
// a deflate block take at most about 300 bytes, so this holds them but for
// streams that begin with long empty blocks; those are read whole.
const size_t CLASS_PREFIX = 1024;

// An entry as its central header gives it.
struct ZipEntry {
    std::string name;
    uint16_t flags;
    uint16_t method;
    uint64_t compressedSize;
    uint64_t size;
    uint64_t localOffset;
    uint64_t headerOffset;
};

// Where the central directory lies and how many entries it has. `base` is
// the length of data in front of the archive (as in an archive appended to
// another file), which its own offsets do not count.
struct Directory {
    uint64_t offset;
    uint64_t size;
    uint64_t count;
    uint64_t base;
};

// Fails with the reason an input could not be read.
bool cannotRead(const std::string& reason, std::string* error) {
    *error = "cannot be read (" + reason + ")";
    return false;
}

bool findDirectory(ByteSource* zip, unsigned char* buffer, Directory* dir, std::string* error) {
    uint64_t endOffset = 0;
    if (!findEndRecord(zip, buffer, &endOffset, error)) {
        return false;
    }
    const unsigned char* end = buffer;
    std::string reason;
    dir->count = readLe16(end + 10);
    dir->size = readLe32(end + 12);
    dir->offset = readLe32(end + 16);
    if (dir->count == 0xFFFF || dir->size == 0xFFFFFFFF || dir->offset == 0xFFFFFFFF) {
        // ZIP64: the locator just before the end record gives the real one.
        unsigned char locator[ZIP64_LOCATOR_SIZE];
        if (endOffset < ZIP64_LOCATOR_SIZE) {
            *error = "not a valid ZIP archive (a ZIP64 record is missing)";
            return false;
        }
        if (!zip->read(endOffset - ZIP64_LOCATOR_SIZE, locator, sizeof locator, &reason)) {
            return cannotRead(reason, error);
        }
        if (readLe32(locator) != ZIP64_END_LOCATOR) {
            *error = "not a valid ZIP archive (a ZIP64 record is missing)";
            return false;
        }
        uint64_t record = readLe64(locator + 8);
        unsigned char zip64[ZIP64_END_SIZE];
        uint64_t limit = endOffset - ZIP64_LOCATOR_SIZE;
        if (record > limit || limit - record < ZIP64_END_SIZE) {
            *error = "not a valid ZIP archive (damaged ZIP64 record)";
            return false;
        }
        if (!zip->read(record, zip64, sizeof zip64, &reason)) {
            return cannotRead(reason, error);
        }
        if (readLe32(zip64) != ZIP64_END_OF_DIRECTORY) {
            *error = "not a valid ZIP archive (damaged ZIP64 record)";
            return false;
        }
        dir->count = readLe64(zip64 + 32);
        dir->size = readLe64(zip64 + 40);
        dir->offset = readLe64(zip64 + 48);
        endOffset = record;
    }
    if (dir->offset > endOffset || dir->size > endOffset - dir->offset) {
        *error = "not a valid ZIP archive (the central directory lies outside the file)";
        return false;
    }
    // The central directory ends where the end record begins.
    dir->base = endOffset - dir->offset - dir->size;
    dir->offset += dir->base;
    return true;
}

// Applies a ZIP64 extra field to the values the central header marked.
void applyZip64(const unsigned char* extra, size_t length, ZipEntry* e) {
    size_t at = 0;
    while (at + 4 <= length) {
        uint16_t id = readLe16(extra + at);
        uint16_t size = readLe16(extra + at + 2);
        if (at + 4 + size > length) {
            return;
        }
        if (id == 0x0001) {
            const unsigned char* p = extra + at + 4;
            size_t left = size;
            uint64_t* fields[3] = {&e->size, &e->compressedSize, &e->localOffset};
            for (int i = 0; i < 3; i++) {
                if (*fields[i] == 0xFFFFFFFF && left >= 8) {
                    *fields[i] = readLe64(p);
                    p += 8;
                    left -= 8;
                }
            }
            return;
        }
        at += 4 + size;
    }
}

// Reads the central directory's headers one after another, through a buffer
// of JAR_BUFFER_MIN bytes or more.
class DirectoryWalk {
public:
    DirectoryWalk(ByteSource* zip, const Directory& dir, unsigned char* buffer, size_t capacity)
        : zip(zip), reader(zip, dir.offset, dir.offset + dir.size, buffer, capacity, NULL),
          base(dir.base), at(dir.offset), end(dir.offset + dir.size) {}

    // Reads the next header into *e. False for a damaged directory or one
    // that cannot be read.
    bool next(ZipEntry* e, std::string* error) {
        ByteView h;
        std::string reason;
        if (!reader.view(at, CENTRAL_SIZE, &h, &reason)) {
            return cannotRead(reason, error);
        }
        if (h.size < CENTRAL_SIZE || readLe32(h.data) != CENTRAL_HEADER) {
            *error = "not a valid ZIP archive (damaged central directory)";
            return false;
        }
        size_t nameLength = readLe16(h.data + 28);
        size_t extraLength = readLe16(h.data + 30);
        size_t commentLength = readLe16(h.data + 32);
        if (end - at - CENTRAL_SIZE < nameLength + extraLength + commentLength) {
            *error = "not a valid ZIP archive (damaged central directory)";
            return false;
        }
        e->flags = readLe16(h.data + 8);
        e->method = readLe16(h.data + 10);
        e->compressedSize = readLe32(h.data + 20);
        e->size = readLe32(h.data + 24);
        e->localOffset = readLe32(h.data + 42);
        e->headerOffset = at;
        ByteView rest;
        if (!reader.view(at + CENTRAL_SIZE, nameLength + extraLength, &rest, &reason)) {
            return cannotRead(reason, error);
        }
        e->name.assign((const char*)rest.data, nameLength);
        applyZip64(rest.data + nameLength, extraLength, e);
        e->localOffset += base;
        if (e->localOffset > zip->size() || zip->size() - e->localOffset < LOCAL_SIZE) {
            *error = "not a valid ZIP archive (the entry " + printable(e->name) +
                     " has no local header)";
            return false;
        }
        at += CENTRAL_SIZE + nameLength + extraLength + commentLength;
        return true;
    }

private:
    ByteSource* zip;
    ForwardReader reader;
    uint64_t base;
    uint64_t at;
    uint64_t end;
};

// The name of the entry whose central header lies at `headerOffset`.
bool nameAt(ByteSource* zip, uint64_t headerOffset, std::string* name, std::string* error) {
    unsigned char h[CENTRAL_SIZE];
    std::string reason;
    if (!zip->read(headerOffset, h, sizeof h, &reason)) {
        return cannotRead(reason, error);
    }
    name->assign(readLe16(h + 28), '\0');
    if (!zip->read(headerOffset + CENTRAL_SIZE, (unsigned char*)&(*name)[0], name->size(), &reason)) {
        return cannotRead(reason, error);
    }
    return true;
}

// Fails for an entry without its local header.
bool noLocalHeader(ByteSource* zip, uint64_t headerOffset, std::string* error) {
    std::string name;
    if (nameAt(zip, headerOffset, &name, error)) {
        *error = "not a valid ZIP archive (the entry " + printable(name) +
                 " has no local header)";
    }
    return false;
}

// Up to `limit` bytes of an entry's content, read directly. *readable is
// false for an entry that cannot be read (encrypted, unknown method,
// damaged); the result is false only when the JAR cannot be read at all.
bool entryContent(ByteSource* zip, const ZipEntry& e, size_t limit, Bytes* out, bool* readable,
                  std::string* error) {
    *readable = false;
    unsigned char local[LOCAL_SIZE];
    std::string reason;
    if (!zip->read(e.localOffset, local, sizeof local, &reason)) {
        return cannotRead(reason, error);
    }
    if (readLe32(local) != LOCAL_HEADER) {
        return noLocalHeader(zip, e.headerOffset, error);
    }
    uint64_t start = e.localOffset + LOCAL_SIZE + readLe16(local + 26) + readLe16(local + 28);
    if ((e.flags & FLAG_ENCRYPTED) != 0 || start > zip->size() ||
        zip->size() - start < e.compressedSize) {
        return true;
    }
    Bytes data((size_t)(e.method == METHOD_STORED ? std::min<uint64_t>(limit, e.compressedSize)
                                                  : e.compressedSize));
    if (!zip->read(start, data.data(), data.size(), &reason)) {
        return cannotRead(reason, error);
    }
    if (e.method == METHOD_STORED) {
        out->swap(data);
        *readable = true;
    } else {
        *readable = e.method == METHOD_DEFLATED && inflateRaw(viewOf(data), limit, out);
    }
    return true;
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); i++) {
        if (tolower((unsigned char)a[i]) != tolower((unsigned char)b[i])) {
            return false;
        }
    }
    return true;
}

bool endsWithClass(const std::string& name) {
    static const char SUFFIX[] = ".class";
    if (name.size() <= 6) {
        return false;
    }
    for (size_t i = 0; i < 6; i++) {
        if (tolower((unsigned char)name[name.size() - 6 + i]) != SUFFIX[i]) {
            return false;
        }
    }
    return true;
}

// Whether a class's version matters: classes under META-INF/ (multi-release
// variants) and module-info are left out, as Loader never runs them on an
// older runtime.
bool versionCounts(const std::string& name) {
    bool moduleInfo = name.size() >= 17 &&
                      name.compare(name.size() - 17, 17, "module-info.class") == 0 &&
                      (name.size() == 17 || name[name.size() - 18] == '/');
    return endsWithClass(name) && name.compare(0, 9, "META-INF/") != 0 && !moduleInfo;
}

// The order in which a reader from the first byte meets the entries (a
// ZipEntry or a JarEntry); the directory's order among entries at the same
// place.
template <typename Entry>
bool fileOrder(const Entry& a, const Entry& b) {
    return a.localOffset != b.localOffset ? a.localOffset < b.localOffset
                                          : a.headerOffset < b.headerOffset;
}

// The bytes [offset, offset + n) of the JAR (fewer at its end): a view of
// the reader when it has not passed them yet, else read into `scratch` (n
// bytes, the caller's).
bool bytesAt(ByteSource* zip, ForwardReader* reader, uint64_t offset, size_t n,
             unsigned char* scratch, ByteView* out, std::string* error) {
    std::string reason;
    if (offset >= reader->position()) {
        if (!reader->view(offset, n, out, &reason)) {
            return cannotRead(reason, error);
        }
        return true;
    }
    n = (size_t)std::min<uint64_t>(n, zip->size() - std::min(offset, zip->size()));
    if (!zip->read(offset, scratch, n, &reason)) {
        return cannotRead(reason, error);
    }
    out->data = scratch;
    out->size = n;
    return true;
}

// The major version of a class entry whose data start at `start`, or 0 when
// its first bytes are not a class file's or cannot be read; `inflater` and
// `head` are scratch.
bool classVersion(ByteSource* zip, ForwardReader* reader, const JarEntry& e, uint64_t start,
                  Inflater* inflater, Bytes* head, unsigned* major, std::string* error) {
    *major = 0;
    unsigned char prefix[CLASS_PREFIX];
    size_t wanted = (size_t)std::min<uint64_t>(e.compressedSize,
                                               e.method == METHOD_STORED ? 8 : CLASS_PREFIX);
    ByteView data;
    if (!bytesAt(zip, reader, start, wanted, prefix, &data, error)) {
        return false;
    }
    if (e.method == METHOD_STORED) {
        head->assign(data.data, data.data + data.size);
    } else if (!inflateRaw(inflater, data, 8, head)) {
        head->clear();
        if (wanted < e.compressedSize) {
            // The first bytes lie further in than the prefix: read it all.
            Bytes whole((size_t)e.compressedSize);
            std::string reason;
            if (!zip->read(start, whole.data(), whole.size(), &reason)) {
                return cannotRead(reason, error);
            }
            if (!inflateRaw(inflater, viewOf(whole), 8, head)) {
                head->clear();
            }
        }
    }
    *major = classFileMajor(*head);
    return true;
}

// Java's String.trim: drops every character up to U+0020 at both ends.
std::string trimmed(const std::string& text) {
    size_t start = 0, end = text.size();
    while (start < end && (unsigned char)text[start] <= ' ') {
        start++;
    }
    while (end > start && (unsigned char)text[end - 1] <= ' ') {
        end--;
    }
    return text.substr(start, end - start);
}

// The release N of an entry "META-INF/versions/N/rest" (N from 9 on), with
// *rest; 0 for any other entry.
unsigned versionedRelease(const std::string& name, std::string* rest) {
    static const char PREFIX[] = "META-INF/versions/";
    const size_t length = sizeof PREFIX - 1;
    if (name.compare(0, length, PREFIX) != 0) {
        return 0;
    }
    unsigned release = 0;
    size_t at = length;
    while (at < name.size() && at - length < 5 && name[at] >= '0' && name[at] <= '9') {
        release = release * 10 + (unsigned)(name[at] - '0');
        at++;
    }
    if (at == length || at >= name.size() || name[at] != '/' || release < 9) {
        return 0;
    }
    *rest = name.substr(at + 1);
    return release;
}

// Whether a manifest's Multi-Release header says "true".
bool multiRelease(const std::vector<ManifestAttribute>& manifest) {
    std::string value;
    return manifestValue(manifest, "Multi-Release", &value) &&
           sameIgnoringCase(trimmed(value), "true");
}

// The checks of a JAR that will be read through its central directory.
// Reads the main section of the manifest as java -jar finds it, through the
// central directory (dir, found already); each entry goes to *entries
// unless it is NULL. False, saying why, for a JAR whose manifest java -jar
// cannot read.
bool readClassPathManifest(ByteSource* jar, const Directory& dir, unsigned char* buffer,
                           size_t capacity, std::vector<JarEntry>* entries,
                           std::vector<ManifestAttribute>* attributes, std::string* error) {
    size_t listed = 0;
    // Each entry's central header takes 46 bytes or more.
    if (entries != NULL) {
        entries->reserve((size_t)std::min<uint64_t>(dir.count, dir.size / CENTRAL_SIZE));
    }
    // The JDK takes the last entry named so, in any case, as the manifest.
    ZipEntry e = ZipEntry(), manifest = ZipEntry();
    bool anyManifest = false;
    DirectoryWalk walk(jar, dir, buffer, capacity);
    for (uint64_t i = 0; i < dir.count; i++) {
        if (!walk.next(&e, error)) {
            return false;
        }
        // The JDK refuses to open an archive with such a name.
        if (!isUtf8(e.name)) {
            *error = "has an entry name that is not UTF-8: " + printable(e.name);
            return false;
        }
        listed++;
        if (entries != NULL) {
            JarEntry entry = {e.localOffset, e.compressedSize, e.headerOffset, e.method,
                              e.flags, versionCounts(e.name)};
            entries->push_back(entry);
        }
        if (sameIgnoringCase(e.name, "META-INF/MANIFEST.MF")) {
            anyManifest = true;
            manifest = e;
        }
    }
    if (!anyManifest) {
        *error = listed == 0 ? "has no manifest (the archive is empty)"
                                  : "has no manifest (META-INF/MANIFEST.MF)";
        return false;
    }
    if ((manifest.flags & FLAG_ENCRYPTED) != 0) {
        *error = "its manifest is encrypted";
        return false;
    }
    if (manifest.method != METHOD_STORED && manifest.method != METHOD_DEFLATED) {
        *error = "its manifest is compressed with method " + std::to_string(manifest.method) +
                 ", which Java cannot read";
        return false;
    }
    Bytes text;
    bool readable = false;
    if (manifest.size <= MANIFEST_LIMIT &&
        !entryContent(jar, manifest, MANIFEST_LIMIT, &text, &readable, error)) {
        return false;
    }
    if (!readable) {
        *error = "its manifest is damaged";
        return false;
    }
    std::string reason;
    if (!readManifest(viewOf(text), attributes, &reason)) {
        *error = "its manifest is not valid: " + reason;
        return false;
    }
    return true;
}

// The JAR's Class-Path as the VM reads it when it records a class-data
// archive's class path (a C string, so up to a NUL); "" for none.
std::string classPathOf(const std::vector<ManifestAttribute>& attributes) {
    std::string value;
    manifestValue(attributes, "Class-Path", &value);
    return value.substr(0, value.find('\0'));
}

bool checkClassPathJar(ByteSource* jar, unsigned char* buffer, size_t capacity, JarFacts* facts,
                       std::vector<JarEntry>* entries, std::string* error) {
    Directory dir = Directory();
    std::vector<ManifestAttribute> attributes;
    std::string value;
    if (!findDirectory(jar, buffer, &dir, error) ||
        !readClassPathManifest(jar, dir, buffer, capacity, entries, &attributes, error)) {
        return false;
    }
    facts->classPathJars = classPathOf(attributes);
    if (!manifestValue(attributes, "Main-Class", &value)) {
        *error = "its manifest has no Main-Class attribute";
        return false;
    }
    std::string splash;
    facts->hasSplashImage = manifestValue(attributes, "SplashScreen-Image", &splash);
    facts->splashImage = trimmed(splash);
    // As java -jar reads it: trimmed, '/' read as '.'.
    facts->mainClass = trimmed(value);
    std::replace(facts->mainClass.begin(), facts->mainClass.end(), '/', '.');
    if (facts->mainClass.empty()) {
        *error = "its manifest's Main-Class is empty";
        return false;
    }
    if (!isUtf8(facts->mainClass)) {
        *error = "its Main-Class \"" + printable(facts->mainClass) + "\" is not UTF-8";
        return false;
    }
    std::string file = facts->mainClass;
    std::replace(file.begin(), file.end(), '.', '/');
    file += ".class";
    bool present = false;
    unsigned release = 0;   // the lowest that has it, when the base has not
    bool versioned = multiRelease(attributes);
    DirectoryWalk again(jar, dir, buffer, capacity);
    ZipEntry e = ZipEntry();
    for (uint64_t i = 0; i < dir.count && !present; i++) {
        if (!again.next(&e, error)) {
            return false;
        }
        std::string rest;
        unsigned n = versioned ? versionedRelease(e.name, &rest) : 0;
        present = e.name == file;
        if (n != 0 && rest == file && (release == 0 || n < release)) {
            release = n;
        }
    }
    std::string classPath;
    if (!present && release != 0) {
        facts->warnings.push_back("has its Main-Class " + printable(facts->mainClass) +
                                  " only in META-INF/versions/" + std::to_string(release) +
                                  "/: it runs on Java " + std::to_string(release) +
                                  " and later alone");
    } else if (!present && manifestValue(attributes, "Class-Path", &classPath)) {
        facts->warnings.push_back("has no " + printable(file) +
                                  ": its Main-Class must come from the JARs its Class-Path "
                                  "names (" + printable(trimmed(classPath)) +
                                  "), beside the executable");
    } else if (!present) {
        *error = "its Main-Class \"" + printable(facts->mainClass) + "\" is not in the JAR (no " +
                 printable(file) + ")";
        return false;
    }
    if (!std::is_sorted(entries->begin(), entries->end(), fileOrder<JarEntry>)) {
        std::sort(entries->begin(), entries->end(), fileOrder<JarEntry>);
    }
    return true;
}

// The checks of a JAR that Loader will read from memory.
bool checkInMemoryJar(ByteSource* jar, unsigned char* buffer, size_t capacity, JarFacts* facts,
                      std::string* error) {
    ForwardReader reader(jar, 0, jar->size(), buffer, capacity, NULL);
    StreamedJar streamed;
    if (!readJarStream(&reader, jar->size(), &streamed, error)) {
        return false;
    }
    if (!streamed.haveManifest) {
        *error = "does not begin with its manifest (META-INF/MANIFEST.MF), the one place where "
                 "the in-memory launcher looks for it";
        return false;
    }
    if (!streamed.hasMainClass) {
        *error = "its manifest has no Main-Class attribute";
        return false;
    }
    if (streamed.mainClass.empty()) {
        *error = "its manifest's Main-Class is empty";
        return false;
    }
    if (!streamed.mainClassFound) {
        std::string file = streamed.mainClass;
        std::replace(file.begin(), file.end(), '.', '/');
        *error = "its Main-Class \"" + printable(streamed.mainClass) +
                 "\" is not in the JAR (no " + printable(file) + ".class)";
        return false;
    }
    std::string splash;
    facts->hasSplashImage = manifestValue(streamed.manifest, "SplashScreen-Image", &splash);
    facts->splashImage = trimmed(splash);
    facts->mainClass = streamed.mainClass;
    facts->newestMajor = streamed.newestMajor;
    facts->newestClass = streamed.newestClass;
    static const char RUN_IT[] =
        "; packed without --in-memory or --classic it runs as java -jar runs it";
    if (streamed.versioned && multiRelease(streamed.manifest)) {
        facts->warnings.push_back(
            std::string("is a multi-release JAR: the in-memory launcher runs its base classes "
                        "and reports those under META-INF/versions/ at every start") + RUN_IT);
    }
    if (streamed.moduleInfo) {
        facts->warnings.push_back(
            std::string("is a modular JAR: the in-memory launcher cannot define its "
                        "module-info.class and reports it at every start") + RUN_IT);
    }
    return true;
}

}  // namespace

bool checkJar(ByteSource* jar, JarReading reading, unsigned char* buffer, size_t capacity,
              JarFacts* facts, JarCheck* check, std::string* error) {
    *facts = JarFacts();
    check->reading = reading;
    check->entries.clear();
    if (reading == READ_AS_CLASS_PATH) {
        return checkClassPathJar(jar, buffer, capacity, facts, &check->entries, error);
    }
    if (checkInMemoryJar(jar, buffer, capacity, facts, error)) {
        return true;
    }
    // Say what to do when the class-path product would run it.
    JarFacts other;
    std::vector<JarEntry> entries;
    std::string reason;
    if (checkClassPathJar(jar, buffer, capacity, &other, &entries, &reason)) {
        *error += "; packed without --in-memory or --classic it runs as java -jar runs it";
    }
    return false;
}

bool jarEntryContent(ByteSource* jar, const std::string& name, size_t limit,
                     unsigned char* buffer, size_t capacity, Bytes* content, bool* found,
                     bool* readable, std::string* error) {
    *found = *readable = false;
    content->clear();
    Directory dir = Directory();
    if (!findDirectory(jar, buffer, &dir, error)) {
        return false;
    }
    ZipEntry e = ZipEntry();
    DirectoryWalk walk(jar, dir, buffer, capacity);
    for (uint64_t i = 0; i < dir.count && !*found; i++) {
        if (!walk.next(&e, error)) {
            return false;
        }
        *found = e.name == name;
    }
    if (!*found || (e.method != METHOD_STORED && e.method != METHOD_DEFLATED)) {
        return true;
    }
    return entryContent(jar, e, limit, content, readable, error);
}

bool readClassPathJars(ByteSource* jar, unsigned char* buffer, size_t capacity, std::string* value,
                       std::string* error) {
    Directory dir = Directory();
    std::vector<ManifestAttribute> attributes;
    if (!findDirectory(jar, buffer, &dir, error) ||
        !readClassPathManifest(jar, dir, buffer, capacity, NULL, &attributes, error)) {
        return false;
    }
    *value = classPathOf(attributes);
    return true;
}

bool finishJarCheck(ByteSource* jar, ForwardReader* reader, const JarCheck& check,
                    JarFacts* facts, std::string* error) {
    if (check.reading == READ_IN_MEMORY) {
        return true;
    }
    const std::vector<JarEntry>& entries = check.entries;
    facts->newestMajor = 0;
    facts->newestClass.clear();
    uint64_t newestHeader = 0;
    Bytes head;
    Inflater inflater;
    for (size_t i = 0; i < entries.size(); i++) {
        const JarEntry& e = entries[i];
        unsigned char scratch[LOCAL_SIZE];
        ByteView local;
        if (!bytesAt(jar, reader, e.localOffset, LOCAL_SIZE, scratch, &local, error)) {
            return false;
        }
        if (local.size < LOCAL_SIZE || readLe32(local.data) != LOCAL_HEADER) {
            return noLocalHeader(jar, e.headerOffset, error);
        }
        uint64_t start = e.localOffset + LOCAL_SIZE + readLe16(local.data + 26) +
                         readLe16(local.data + 28);
        if (!e.versionCounts || (e.flags & FLAG_ENCRYPTED) != 0 ||
            (e.method != METHOD_STORED && e.method != METHOD_DEFLATED) || start > jar->size() ||
            jar->size() - start < e.compressedSize) {
            continue;
        }
        unsigned major;
        if (!classVersion(jar, reader, e, start, &inflater, &head, &major, error)) {
            return false;
        }
        // The first class in directory order with the newest version.
        if (major > facts->newestMajor ||
            (major != 0 && major == facts->newestMajor && e.headerOffset < newestHeader)) {
            facts->newestMajor = major;
            newestHeader = e.headerOffset;
        }
    }
    return facts->newestMajor == 0 || nameAt(jar, newestHeader, &facts->newestClass, error);
}

bool readSplashImages(ByteSource* jar, unsigned char* buffer, size_t capacity,
                      const std::string& image, std::vector<SplashImage>* images,
                      std::string* warning, std::string* error) {
    images->clear();
    warning->clear();
    Directory dir = Directory();
    if (!findDirectory(jar, buffer, &dir, error)) {
        return false;
    }
    // The image first, as the directory names it first; then its variants
    // in the directory's order.
    ZipEntry e = ZipEntry(), named = ZipEntry();
    bool found = false;
    std::vector<ZipEntry> variants;
    DirectoryWalk walk(jar, dir, buffer, capacity);
    for (uint64_t i = 0; i < dir.count; i++) {
        if (!walk.next(&e, error)) {
            return false;
        }
        if (!found && e.name == image) {
            named = e;
            found = true;
        } else if (isScaledVariant(image, e.name)) {
            variants.push_back(e);
        }
    }
    const std::string said = "SplashScreen-Image " + printable(image);
    if (!found) {
        *warning = "names the " + said + ", which it lacks: the executable shows no splash";
        return true;
    }
    variants.insert(variants.begin(), named);
    uint64_t total = 0;
    for (size_t i = 0; i < variants.size(); i++) {
        SplashImage read;
        read.name = variants[i].name;
        bool readable = false;
        if (variants[i].size > SPLASH_LIMIT - total) {
            readable = false;
        } else if (!entryContent(jar, variants[i], SPLASH_LIMIT, &read.data, &readable, error)) {
            return false;
        }
        bool anImage = readable && imageFormatOf(viewOf(read.data)) != NULL;
        if (i == 0 && !anImage) {
            *warning = !readable ? "cannot give its " + said +
                                       " (too large, encrypted or damaged): the executable "
                                       "shows no splash"
                                 : "names the " + said +
                                       ", which is no PNG, GIF, JPEG or BMP image: the "
                                       "executable shows no splash";
            images->clear();
            return true;
        }
        if (anImage) {
            total += read.data.size();
            images->push_back(read);
        }
    }
    return true;
}
