// Checks a JAR before it is packed, for what would make the launcher fail
// later: Loader.load reads the image with java.util.jar.JarInputStream, which
// walks the entries from the first byte on and finds the manifest only as the
// first entry (after a "META-INF/" folder entry, if any); then it loads the
// Main-Class from the classes it defined.
#include <algorithm>
#include <cctype>
#include <utility>

#include "pack.h"

namespace {

const uint32_t LOCAL_HEADER = 0x04034B50;
const uint32_t CENTRAL_HEADER = 0x02014B50;
const uint32_t END_OF_DIRECTORY = 0x06054B50;
const uint32_t ZIP64_END_LOCATOR = 0x07064B50;
const uint32_t ZIP64_END_OF_DIRECTORY = 0x06064B50;

const uint16_t FLAG_ENCRYPTED = 1;
const uint16_t METHOD_STORED = 0;
const uint16_t METHOD_DEFLATED = 8;

// A manifest larger than this is taken for damage rather than read.
const size_t MANIFEST_LIMIT = 64u << 20;

struct ZipEntry {
    std::string name;
    uint16_t flags;
    uint16_t method;
    uint64_t compressedSize;
    uint64_t size;
    uint64_t localOffset;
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

bool findDirectory(ByteView zip, Directory* dir, std::string* error) {
    if (zip.size < 22) {
        *error = "not a ZIP archive (it is too short to hold one)";
        return false;
    }
    // The end record is the last 22 bytes, unless a comment of up to 65535
    // bytes follows it.
    size_t lowest = zip.size - 22 > 0xFFFF ? zip.size - 22 - 0xFFFF : 0;
    size_t at = zip.size - 22 + 1;
    bool found = false;
    while (at-- > lowest) {
        const unsigned char* p = zip.data + at;
        if (readLe32(p) == END_OF_DIRECTORY && at + 22 + readLe16(p + 20) <= zip.size) {
            found = true;
            break;
        }
    }
    if (!found) {
        *error = "not a ZIP archive (no end-of-central-directory record)";
        return false;
    }
    const unsigned char* end = zip.data + at;
    dir->count = readLe16(end + 10);
    dir->size = readLe32(end + 12);
    dir->offset = readLe32(end + 16);
    if (dir->count == 0xFFFF || dir->size == 0xFFFFFFFF || dir->offset == 0xFFFFFFFF) {
        // ZIP64: the locator just before the end record gives the real one.
        if (at < 20 || readLe32(end - 20) != ZIP64_END_LOCATOR) {
            *error = "not a valid ZIP archive (a ZIP64 record is missing)";
            return false;
        }
        uint64_t record = readLe64(end - 20 + 8);
        if (record > at - 20 || at - 20 - record < 56 ||
            readLe32(zip.data + record) != ZIP64_END_OF_DIRECTORY) {
            *error = "not a valid ZIP archive (damaged ZIP64 record)";
            return false;
        }
        dir->count = readLe64(zip.data + record + 32);
        dir->size = readLe64(zip.data + record + 40);
        dir->offset = readLe64(zip.data + record + 48);
        at = (size_t)record;
    }
    if (dir->offset > at || dir->size > at - dir->offset) {
        *error = "not a valid ZIP archive (the central directory lies outside the file)";
        return false;
    }
    // The central directory ends where the end record begins.
    dir->base = at - dir->offset - dir->size;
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

bool readEntries(ByteView zip, std::vector<ZipEntry>* entries, std::string* error) {
    Directory dir;
    if (!findDirectory(zip, &dir, error)) {
        return false;
    }
    size_t at = (size_t)dir.offset;
    size_t end = (size_t)(dir.offset + dir.size);
    entries->clear();
    for (uint64_t i = 0; i < dir.count; i++) {
        if (end - at < 46 || readLe32(zip.data + at) != CENTRAL_HEADER) {
            *error = "not a valid ZIP archive (damaged central directory)";
            return false;
        }
        const unsigned char* h = zip.data + at;
        size_t nameLength = readLe16(h + 28);
        size_t extraLength = readLe16(h + 30);
        size_t commentLength = readLe16(h + 32);
        if (end - at - 46 < nameLength + extraLength + commentLength) {
            *error = "not a valid ZIP archive (damaged central directory)";
            return false;
        }
        ZipEntry e;
        e.name.assign((const char*)h + 46, nameLength);
        e.flags = readLe16(h + 8);
        e.method = readLe16(h + 10);
        e.compressedSize = readLe32(h + 20);
        e.size = readLe32(h + 24);
        e.localOffset = readLe32(h + 42);
        applyZip64(h + 46 + nameLength, extraLength, &e);
        e.localOffset += dir.base;
        if (e.localOffset > zip.size || zip.size - e.localOffset < 30 ||
            readLe32(zip.data + e.localOffset) != LOCAL_HEADER) {
            *error = "not a valid ZIP archive (the entry " + e.name + " has no local header)";
            return false;
        }
        entries->push_back(std::move(e));
        at += 46 + nameLength + extraLength + commentLength;
    }
    return true;
}

// The stored bytes of an entry (compressed as they are in the file).
bool entryData(ByteView zip, const ZipEntry& e, ByteView* data) {
    const unsigned char* h = zip.data + e.localOffset;
    uint64_t start = e.localOffset + 30 + readLe16(h + 26) + readLe16(h + 28);
    if (start > zip.size || zip.size - start < e.compressedSize) {
        return false;
    }
    data->data = zip.data + start;
    data->size = (size_t)e.compressedSize;
    return true;
}

// Up to `limit` bytes of an entry's content; false for an entry that cannot
// be read (encrypted, unknown method, damaged).
bool entryContent(ByteView zip, const ZipEntry& e, size_t limit, Bytes* out) {
    ByteView data;
    if ((e.flags & FLAG_ENCRYPTED) != 0 || !entryData(zip, e, &data)) {
        return false;
    }
    if (e.method == METHOD_STORED) {
        size_t n = std::min(limit, data.size);
        out->assign(data.data, data.data + n);
        return true;
    }
    return e.method == METHOD_DEFLATED && inflateRaw(data, limit, out);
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

// Whether Loader gives this entry the class name `dotted`: the entry's name
// without ".class", with '/' read as '.'.
bool definesClass(const std::string& entry, const std::string& dotted) {
    if (!endsWithClass(entry) || entry.size() != dotted.size() + 6) {
        return false;
    }
    for (size_t i = 0; i < dotted.size(); i++) {
        if ((entry[i] == '/' ? '.' : entry[i]) != dotted[i]) {
            return false;
        }
    }
    return true;
}

// Finds the highest class-file version among the JAR's classes. Classes under
// META-INF/ (multi-release variants) and module-info are left out: Loader
// never runs them on an older runtime.
void scanClassVersions(ByteView zip, const std::vector<ZipEntry>& entries, JarFacts* facts) {
    Bytes head;
    for (size_t i = 0; i < entries.size(); i++) {
        const ZipEntry& e = entries[i];
        bool moduleInfo = e.name.size() >= 17 &&
                          e.name.compare(e.name.size() - 17, 17, "module-info.class") == 0 &&
                          (e.name.size() == 17 || e.name[e.name.size() - 18] == '/');
        if (!endsWithClass(e.name) || e.name.compare(0, 9, "META-INF/") == 0 || moduleInfo) {
            continue;
        }
        if (!entryContent(zip, e, 8, &head) || head.size() < 8 || head[0] != 0xCA ||
            head[1] != 0xFE || head[2] != 0xBA || head[3] != 0xBE) {
            continue;
        }
        unsigned major = (unsigned)(head[6] << 8 | head[7]);
        if (major > facts->newestMajor) {
            facts->newestMajor = major;
            facts->newestClass = e.name;
        }
    }
}

}  // namespace

bool checkJar(ByteView jar, JarFacts* facts, std::string* error) {
    facts->mainClass.clear();
    facts->newestMajor = 0;
    facts->newestClass.clear();
    std::vector<ZipEntry> entries;
    if (!readEntries(jar, &entries, error)) {
        return false;
    }
    if (entries.empty()) {
        *error = "has no manifest (the archive is empty)";
        return false;
    }
    // The order in which a reader from the first byte meets the entries.
    std::vector<const ZipEntry*> order;
    for (size_t i = 0; i < entries.size(); i++) {
        order.push_back(&entries[i]);
    }
    std::stable_sort(order.begin(), order.end(), [](const ZipEntry* a, const ZipEntry* b) {
        return a->localOffset < b->localOffset;
    });
    if (order[0]->localOffset != 0) {
        *error = "does not start with a ZIP entry (" + std::to_string(order[0]->localOffset) +
                 " bytes come first), so the launcher cannot read it";
        return false;
    }
    size_t first = sameIgnoringCase(order[0]->name, "META-INF/") && order.size() > 1 ? 1 : 0;
    const ZipEntry* manifest = order[first];
    if (!sameIgnoringCase(manifest->name, "META-INF/MANIFEST.MF")) {
        for (size_t i = 0; i < entries.size(); i++) {
            if (sameIgnoringCase(entries[i].name, "META-INF/MANIFEST.MF")) {
                *error = "its manifest is not the first entry, where the launcher looks for it";
                return false;
            }
        }
        *error = "has no manifest (META-INF/MANIFEST.MF)";
        return false;
    }
    Bytes text;
    if ((manifest->flags & FLAG_ENCRYPTED) != 0) {
        *error = "its manifest is encrypted";
        return false;
    }
    if (manifest->method != METHOD_STORED && manifest->method != METHOD_DEFLATED) {
        *error = "its manifest is compressed with method " + std::to_string(manifest->method) +
                 ", which Java cannot read";
        return false;
    }
    if (manifest->size > MANIFEST_LIMIT ||
        !entryContent(jar, *manifest, MANIFEST_LIMIT, &text)) {
        *error = "its manifest is damaged";
        return false;
    }
    bool found;
    std::string reason;
    if (!manifestMainClass(text, &facts->mainClass, &found, &reason)) {
        *error = "its manifest is not valid: " + reason;
        return false;
    }
    if (!found || facts->mainClass.empty()) {
        *error = found ? "its manifest's Main-Class is empty"
                       : "its manifest has no Main-Class attribute";
        return false;
    }
    bool present = false;
    for (size_t i = 0; i < entries.size() && !present; i++) {
        present = definesClass(entries[i].name, facts->mainClass);
    }
    if (!present) {
        std::string file = facts->mainClass;
        std::replace(file.begin(), file.end(), '.', '/');
        *error = "its Main-Class \"" + facts->mainClass + "\" is not in the JAR (no " + file +
                 ".class)";
        return false;
    }
    scanClassVersions(jar, entries, facts);
    return true;
}
