// Reads a JAR from its first byte on, as Loader reads the JAR of an
// in-memory product: through java.util.jar.JarInputStream (JDK 17), which
// walks the local headers one after another and never looks at the central
// directory. Loader reads every entry whole, so whatever makes
// JarInputStream throw on any entry makes the start fail; this walk refuses
// exactly that, and reads the manifest and finds the entries as Loader does.
//
// What JarInputStream does, step by step (java.util.zip.ZipInputStream):
// - an entry begins with a local header; where there is none (another
//   signature, or fewer than 30 bytes left), the entries end, quietly;
// - the name is UTF-8 (always: JarInputStream reads UTF-8 whether or not
//   the entry says so) and must be well-formed;
// - an encrypted entry, or a data descriptor on an entry that is not
//   deflated, is refused;
// - a stored entry's data are as many bytes as its size says (not its
//   compressed size), with their CRC checked when there is any;
// - a deflated entry's data run to the end of its deflate stream, wherever
//   that is; then come the sizes and the CRC, from the local header or from
//   the data descriptor that follows (16 bytes with its signature, 12
//   without; 24 and 20 once a count passes 32 bits, which the byte counts
//   decide), and all three must match what was inflated;
// - any other method is refused when the entry is read;
// - the manifest is the first entry, or the second after "META-INF/"; an
//   "INDEX.LIST" right after it lets a manifest follow it as well.
#include <algorithm>

#include "jar/jar.h"

namespace {

const uint32_t DATA_DESCRIPTOR = 0x08074B50;
const uint16_t FLAG_DESCRIPTOR = 8;
const uint64_t ZIP64_MAGIC = 0xFFFFFFFF;

// The input looked at in one go while an entry's data are read.
const size_t DATA_PIECE = 65536;

// Java's equalsIgnoreCase of a UTF-8 name and an ASCII one: character by
// character, a pair is the same when their upper cases or the lower cases of
// those are. Beyond ASCII case, that makes U+0130 and U+0131 an "I" and
// U+017F an "S", the only characters whose cases are ASCII letters of the
// names compared here.
bool sameIgnoringCase(const std::string& name, const char* ascii) {
    size_t i = 0, k = 0;
    for (; i < name.size() && ascii[k] != '\0'; k++) {
        unsigned char c = (unsigned char)name[i];
        char x;
        if (c < 0x80) {
            x = (char)c;
            i++;
        } else if (i + 1 < name.size() && (c == 0xC4 || c == 0xC5)) {
            unsigned char d = (unsigned char)name[i + 1];
            x = c == 0xC4 && (d == 0xB0 || d == 0xB1) ? 'I' : c == 0xC5 && d == 0xBF ? 'S' : '\0';
            i += 2;
        } else {
            return false;
        }
        char y = ascii[k];
        if (x >= 'a' && x <= 'z') x = (char)(x - 32);
        if (y >= 'a' && y <= 'z') y = (char)(y - 32);
        if (x == '\0' || x != y) {
            return false;
        }
    }
    return i == name.size() && ascii[k] == '\0';
}

// An entry as its local header and extra field give it. Sizes are Java's
// signed 64-bit values; -1 where the data descriptor gives them.
struct StreamEntry {
    std::string name;
    uint16_t flags;
    uint16_t method;
    uint32_t crc;
    int64_t compressedSize;
    int64_t size;
    uint64_t dataStart;
};

// The walk's place in the JAR and its scratch.
struct Walk {
    Walk(ForwardReader* reader, uint64_t size) : reader(reader), size(size), at(0) {}
    ForwardReader* reader;
    uint64_t size;        // of the whole JAR
    uint64_t at;          // where the next local header would be
    Inflater inflater;
};

std::string entryError(const StreamEntry& e, const std::string& what) {
    return "the entry " + printable(e.name) + " " + what;
}

// Views n bytes at `offset`; *complete is false when the JAR ends first.
bool viewAt(Walk* w, uint64_t offset, size_t n, ByteView* view, bool* complete,
            std::string* error) {
    std::string reason;
    if (!w->reader->view(offset, n, view, &reason)) {
        *error = "cannot be read (" + reason + ")";
        return false;
    }
    *complete = view->size == n;
    return true;
}

// Applies a ZIP64 extra field of a local header: with a size field of
// 0xFFFFFFFF, a ZIP64 field of 16 bytes or more gives both sizes.
void applyLocalZip64(const unsigned char* extra, size_t length, StreamEntry* e) {
    if (e->compressedSize != (int64_t)ZIP64_MAGIC && e->size != (int64_t)ZIP64_MAGIC) {
        return;
    }
    size_t off = 0;
    while (off + 4 < length) {
        uint16_t tag = readLe16(extra + off);
        uint16_t sz = readLe16(extra + off + 2);
        off += 4;
        if (off + sz > length) {
            break;
        }
        if (tag == 0x0001 && sz >= 16) {
            e->size = (int64_t)readLe64(extra + off);
            e->compressedSize = (int64_t)readLe64(extra + off + 8);
        }
        off += sz;
    }
}

// Reads the local header at w->at into *e; *found is false where the
// entries end.
bool readLocalHeader(Walk* w, StreamEntry* e, bool* found, std::string* error) {
    *found = false;
    ByteView h;
    bool complete;
    if (!viewAt(w, w->at, LOCAL_SIZE, &h, &complete, error)) {
        return false;
    }
    if (!complete || readLe32(h.data) != LOCAL_HEADER) {
        return true;
    }
    e->flags = readLe16(h.data + 6);
    e->method = readLe16(h.data + 8);
    e->crc = readLe32(h.data + 14);
    e->compressedSize = readLe32(h.data + 18);
    e->size = readLe32(h.data + 22);
    size_t nameLength = readLe16(h.data + 26);
    size_t extraLength = readLe16(h.data + 28);
    ByteView name;
    if (!viewAt(w, w->at + LOCAL_SIZE, nameLength, &name, &complete, error)) {
        return false;
    }
    if (!complete) {
        *error = "ends inside the name of an entry";
        return false;
    }
    e->name.assign((const char*)name.data, name.size);
    if (!isUtf8(e->name)) {
        *error = "has an entry name that is not UTF-8: " + printable(e->name);
        return false;
    }
    if ((e->flags & FLAG_ENCRYPTED) != 0) {
        *error = entryError(*e, "is encrypted");
        return false;
    }
    if ((e->flags & FLAG_DESCRIPTOR) != 0) {
        if (e->method != METHOD_DEFLATED) {
            *error = entryError(*e, "is stored with a data descriptor, which only deflated "
                                    "entries may have (a ZIP written to a pipe)");
            return false;
        }
        e->crc = 0;
        e->compressedSize = e->size = -1;
    }
    ByteView extra;
    if (!viewAt(w, w->at + LOCAL_SIZE + nameLength, extraLength, &extra, &complete, error)) {
        return false;
    }
    if (!complete) {
        *error = entryError(*e, "is cut short");
        return false;
    }
    applyLocalZip64(extra.data, extra.size, e);
    e->dataStart = w->at + LOCAL_SIZE + nameLength + extraLength;
    *found = true;
    return true;
}

// Reads an entry's data as ZipInputStream does, keeping the first `keep`
// bytes, and moves w->at to where the next local header would be.
bool readData(Walk* w, const StreamEntry& e, size_t keep, Bytes* kept, std::string* error) {
    kept->clear();
    bool complete;
    ByteView piece;
    if (e.method == METHOD_STORED) {
        // Java reads as many bytes as the size says; none for a size of 0
        // or less, and then it checks no CRC.
        uint64_t left = e.size > 0 ? (uint64_t)e.size : 0;
        uint64_t at = e.dataStart;
        uint32_t crc = 0;
        while (left > 0) {
            size_t n = (size_t)std::min<uint64_t>(left, DATA_PIECE);
            if (!viewAt(w, at, n, &piece, &complete, error)) {
                return false;
            }
            if (!complete) {
                *error = entryError(e, "is cut short (the JAR ends inside its data)");
                return false;
            }
            crc = crc32Of(crc, piece);
            if (kept->size() < keep) {
                size_t more = std::min(keep - kept->size(), piece.size);
                kept->insert(kept->end(), piece.data, piece.data + more);
            }
            at += n;
            left -= n;
        }
        if (e.size > 0 && crc != e.crc) {
            *error = entryError(e, "is damaged (its CRC does not match its data)");
            return false;
        }
        w->at = at;
        return true;
    }
    if (e.method != METHOD_DEFLATED) {
        *error = entryError(e, "is compressed with method " + std::to_string(e.method) +
                                   ", which Java cannot read");
        return false;
    }
    w->inflater.reset();
    uint64_t at = e.dataStart;
    for (;;) {
        size_t n = (size_t)std::min<uint64_t>(w->size - std::min(at, w->size), DATA_PIECE);
        if (n == 0) {
            *error = entryError(e, "is cut short (the JAR ends inside its data)");
            return false;
        }
        if (!viewAt(w, at, n, &piece, &complete, error)) {
            return false;
        }
        size_t used = 0;
        Inflater::Outcome outcome = w->inflater.inflate(piece, &used, kept, keep, false);
        at += used;
        if (outcome == Inflater::INFLATE_END) {
            break;
        }
        if (outcome == Inflater::INFLATE_DAMAGED) {
            *error = entryError(e, "is damaged (its deflated data cannot be inflated)");
            return false;
        }
    }
    uint64_t inflated = w->inflater.totalOut;
    uint64_t deflated = w->inflater.totalIn;
    uint32_t crc = w->inflater.crc;
    int64_t size = e.size, compressedSize = e.compressedSize;
    uint32_t expectedCrc = e.crc;
    if ((e.flags & FLAG_DESCRIPTOR) != 0) {
        // 16 or 24 bytes are read whatever the descriptor's own length.
        bool wide = inflated > ZIP64_MAGIC || deflated > ZIP64_MAGIC;
        size_t length = wide ? 24 : 16;
        ByteView d;
        if (!viewAt(w, at, length, &d, &complete, error)) {
            return false;
        }
        if (!complete) {
            *error = entryError(e, "is cut short (the JAR ends inside its data descriptor)");
            return false;
        }
        size_t skip = readLe32(d.data) == DATA_DESCRIPTOR ? 4 : 0;
        expectedCrc = readLe32(d.data + skip);
        compressedSize = wide ? (int64_t)readLe64(d.data + skip + 4) : readLe32(d.data + skip + 4);
        size = wide ? (int64_t)readLe64(d.data + skip + 12) : readLe32(d.data + skip + 8);
        at += (wide ? 20 : 12) + skip;
    }
    if (size < 0 || (uint64_t)size != inflated || compressedSize < 0 ||
        (uint64_t)compressedSize != deflated) {
        *error = entryError(e, "is damaged (its sizes do not match its data)");
        return false;
    }
    if (crc != expectedCrc) {
        *error = entryError(e, "is damaged (its CRC does not match its data)");
        return false;
    }
    w->at = at;
    return true;
}

bool isManifestName(const std::string& name) {
    return sameIgnoringCase(name, "META-INF/MANIFEST.MF");
}

// The next entry JarInputStream's parent gives, read whole; *kept holds a
// manifest's bytes, and the first 8 of any other entry (a class file's
// version). *found is false at the end of the entries.
bool nextEntry(Walk* w, StreamEntry* e, Bytes* kept, bool* found, std::string* error) {
    if (!readLocalHeader(w, e, found, error)) {
        return false;
    }
    return !*found || readData(w, *e, isManifestName(e->name) ? MANIFEST_LIMIT : 8, kept, error);
}

// Reads a manifest's bytes as Java does. Loader asks for the manifest once,
// before it reads any entry: only the one JarInputStream has by then
// counts (`counts`).
bool takeManifest(const StreamEntry& e, const Bytes& text, bool counts, StreamedJar* jar,
                  std::string* error) {
    if (text.size() >= MANIFEST_LIMIT) {
        *error = "its manifest is larger than " + std::to_string(MANIFEST_LIMIT >> 20) + " MB";
        return false;
    }
    std::vector<ManifestAttribute> attributes;
    std::string reason;
    if (!readManifest(viewOf(text), &attributes, &reason)) {
        *error = "its manifest " + printable(e.name) + " is not valid: " + reason;
        return false;
    }
    if (counts) {
        jar->haveManifest = true;
        jar->manifest.swap(attributes);
        jar->hasMainClass = manifestValue(jar->manifest, "Main-Class", &jar->mainClass);
    }
    return true;
}

bool endsWithClass(const std::string& name) {
    static const char SUFFIX[] = ".class";
    if (name.size() < 6) {
        return false;
    }
    for (size_t i = 0; i < 6; i++) {
        char c = name[name.size() - 6 + i];
        if ((c >= 'A' && c <= 'Z' ? (char)(c + 32) : c) != SUFFIX[i]) {
            return false;
        }
    }
    return true;
}

bool startsWith(const std::string& name, const char* prefix) {
    return name.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// Whether an entry is a module descriptor, at the root or for a release.
bool isModuleInfo(const std::string& name) {
    if (name == "module-info.class") {
        return true;
    }
    if (!startsWith(name, "META-INF/versions/")) {
        return false;
    }
    size_t slash = name.find('/', 18);
    return slash != std::string::npos && slash > 18 &&
           name.compare(slash, std::string::npos, "/module-info.class") == 0;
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

// Notes what Loader does with an entry JarInputStream handed over.
void noteEntry(const StreamEntry& e, const Bytes& head, StreamedJar* jar) {
    jar->mainClassFound =
        jar->mainClassFound || (jar->hasMainClass && definesClass(e.name, jar->mainClass));
    jar->moduleInfo = jar->moduleInfo || isModuleInfo(e.name);
    jar->versioned = jar->versioned || startsWith(e.name, "META-INF/versions/");
    if (!endsWithClass(e.name) || startsWith(e.name, "META-INF/") || isModuleInfo(e.name)) {
        return;
    }
    unsigned major = classFileMajor(head);
    if (major > jar->newestMajor) {
        jar->newestMajor = major;
        jar->newestClass = e.name;
    }
}

}  // namespace

bool readJarStream(ForwardReader* reader, uint64_t size, StreamedJar* jar, std::string* error) {
    *jar = StreamedJar();
    Walk w(reader, size);
    StreamEntry e = StreamEntry();
    Bytes data;
    bool found;
    // JarInputStream's constructor: skip "META-INF/", read the manifest.
    if (!nextEntry(&w, &e, &data, &found, error)) {
        return false;
    }
    if (found && sameIgnoringCase(e.name, "META-INF/") &&
        !nextEntry(&w, &e, &data, &found, error)) {
        return false;
    }
    if (found && isManifestName(e.name) &&
        (!takeManifest(e, data, true, jar, error) || !nextEntry(&w, &e, &data, &found, error))) {
        return false;
    }
    // Loader's loop over the entries, from the one the constructor holds.
    bool maybeManifest = false;   // an INDEX.LIST was handed over first
    if (found) {
        maybeManifest = sameIgnoringCase(e.name, "META-INF/INDEX.LIST");
        noteEntry(e, data, jar);
    }
    while (found) {
        if (!nextEntry(&w, &e, &data, &found, error)) {
            return false;
        }
        if (found && maybeManifest && isManifestName(e.name)) {
            // Read as a manifest, and not handed to Loader.
            if (!takeManifest(e, data, false, jar, error) ||
                !nextEntry(&w, &e, &data, &found, error)) {
                return false;
            }
        }
        maybeManifest = false;
        if (found) {
            noteEntry(e, data, jar);
        }
    }
    return true;
}
