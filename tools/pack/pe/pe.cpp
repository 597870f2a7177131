// Reads a launcher stub (a PE image) and writes it again with a new resource
// section.
//
// The GNU linker places the resource section (.rsrc) last but for the base
// relocations (.reloc), whose content does not depend on where it lies. The
// writer therefore moves a base-relocation section that follows the
// resources down into the resources' place and writes the new resource
// section after it, as the image's last section. Every other section keeps
// its bytes and its address. A stub without resources gets a new section
// header, when its headers have room for one.
#include <algorithm>
#include <cstring>

#include "pe/pe.h"

namespace {

const uint16_t MAGIC_PE32 = 0x10B;
const uint16_t MAGIC_PE32_PLUS = 0x20B;
const size_t SECTION_HEADER = 40;
const size_t DIR_SECURITY = 4;
const size_t DIR_RESOURCE = 2;
const size_t DIR_BASERELOC = 5;
// Initialised data that is read, as a resource section is.
const uint32_t RESOURCE_CHARACTERISTICS = 0x40000040;
// At most this much padding follows one resource's data (they start on
// 8-byte boundaries).
const size_t DATA_PADDING = 8;

uint64_t alignUp(uint64_t value, uint32_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

bool powerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

std::string hex(uint32_t v) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), DIGITS[v % 16]);
        v /= 16;
    } while (v != 0);
    return "0x" + out;
}

const char* machineName(uint16_t machine) {
    return machine == MACHINE_I386 ? "x86" : machine == MACHINE_AMD64 ? "x64" : "unknown";
}

// A section's name as a message quotes it (the stub's bytes, escaped).
std::string sectionName(const PeSection& s) {
    return printable(std::string(s.name, strnlen(s.name, sizeof s.name)));
}

// Data directory i of an image: (rva, size), or (0, 0) beyond its count.
void directory(const PeImage& image, size_t i, uint32_t* rva, uint32_t* size) {
    *rva = 0;
    *size = 0;
    if (i < image.directoryCount) {
        const unsigned char* at = image.file.data + image.directoryOffset + 8 * i;
        *rva = readLe32(at);
        *size = readLe32(at + 4);
    }
}

// Index of the section whose address range holds `rva`, or -1.
int sectionAt(const PeImage& image, uint32_t rva) {
    for (size_t i = 0; i < image.sections.size(); i++) {
        const PeSection& s = image.sections[i];
        uint32_t span = std::max(s.virtualSize, s.rawSize);
        if (rva >= s.rva && rva - s.rva < span) {
            return (int)i;
        }
    }
    return -1;
}

// The file bytes behind [rva, rva + size), when a section's raw data holds
// them all.
bool fileBytesAt(const PeImage& image, uint32_t rva, uint32_t size, ByteView* out) {
    int i = sectionAt(image, rva);
    if (i < 0) {
        return false;
    }
    const PeSection& s = image.sections[(size_t)i];
    uint64_t offset = rva - s.rva;
    if (offset + size > s.rawSize) {
        return false;
    }
    out->data = image.file.data + s.rawOffset + offset;
    out->size = size;
    return true;
}

// Whether a data directory other than `except` points into section `index`.
bool otherDirectoryInside(const PeImage& image, size_t index, size_t except) {
    for (size_t d = 0; d < image.directoryCount; d++) {
        uint32_t rva, size;
        directory(image, d, &rva, &size);
        if (d != except && d != DIR_SECURITY && rva != 0 && sectionAt(image, rva) == (int)index) {
            return true;
        }
    }
    return false;
}

// Walks one level of the resource tree below the table at `offset` (from the
// start of the tree, which lies in `tree`).
struct TreeWalk {
    const PeImage* image;
    ByteView tree;
    std::vector<size_t> visited;
    std::vector<Resource>* out;
    std::string error;
};

bool readResourceId(TreeWalk* w, uint32_t raw, ResourceId* id) {
    id->named = (raw & 0x80000000u) != 0;
    id->id = 0;
    id->name.clear();
    if (!id->named) {
        if (raw > 0xFFFF) {
            w->error = "damaged resource tree (an id above 65535)";
            return false;
        }
        id->id = (uint16_t)raw;
        return true;
    }
    size_t at = raw & 0x7FFFFFFFu;
    if (at > w->tree.size || w->tree.size - at < 2 ||
        w->tree.size - at - 2 < 2 * (size_t)readLe16(w->tree.data + at)) {
        w->error = "damaged resource tree (a name lies outside it)";
        return false;
    }
    size_t length = readLe16(w->tree.data + at);
    for (size_t k = 0; k < length; k++) {
        id->name.push_back((char16_t)readLe16(w->tree.data + at + 2 + 2 * k));
    }
    return true;
}

bool walk(TreeWalk* w, size_t offset, int level, const ResourceId* type, const ResourceId* name) {
    if (std::find(w->visited.begin(), w->visited.end(), offset) != w->visited.end() ||
        offset > w->tree.size || w->tree.size - offset < 16) {
        w->error = "damaged resource tree (a table loops or lies outside it)";
        return false;
    }
    w->visited.push_back(offset);
    const unsigned char* table = w->tree.data + offset;
    size_t count = (size_t)readLe16(table + 12) + readLe16(table + 14);
    if ((w->tree.size - offset - 16) / 8 < count) {
        w->error = "damaged resource tree (a table runs past its end)";
        return false;
    }
    for (size_t i = 0; i < count; i++) {
        const unsigned char* entry = table + 16 + 8 * i;
        ResourceId id;
        if (!readResourceId(w, readLe32(entry), &id)) {
            return false;
        }
        uint32_t target = readLe32(entry + 4);
        bool isTable = (target & 0x80000000u) != 0;
        if (isTable != (level < 2)) {
            w->error = "damaged resource tree (not three levels deep)";
            return false;
        }
        if (level == 0) {
            if (!walk(w, target & 0x7FFFFFFFu, 1, &id, NULL)) {
                return false;
            }
        } else if (level == 1) {
            if (!walk(w, target & 0x7FFFFFFFu, 2, type, &id)) {
                return false;
            }
        } else {
            if (target > w->tree.size || w->tree.size - target < 16 || id.named) {
                w->error = "damaged resource tree (a data entry lies outside it)";
                return false;
            }
            Resource r;
            r.type = *type;
            r.name = *name;
            r.language = id.id;
            const unsigned char* data = w->tree.data + target;
            if (!fileBytesAt(*w->image, readLe32(data), readLe32(data + 4), &r.data)) {
                w->error = "damaged resource tree (resource data lie outside the file)";
                return false;
            }
            w->out->push_back(r);
        }
    }
    return true;
}

// Where the new resource section goes. The first `kept` sections keep their
// place; a base-relocation section after the old resources moves down into
// their place (`moved`: its header with the new places); the new section
// starts at fileAt and rvaAt.
struct SectionPlan {
    bool hadResources;
    size_t kept;
    std::vector<PeSection> moved;
    uint64_t fileAt;
    uint64_t rvaAt;
    uint32_t relocationRva;   // where the base relocations were
};

bool planSections(const PeImage& stub, SectionPlan* plan, std::string* error) {
    const std::vector<PeSection>& sections = stub.sections;
    if (stub.directoryCount <= DIR_RESOURCE) {
        *error = "its headers have no resource directory entry";
        return false;
    }
    uint32_t resourceRva, size;
    directory(stub, DIR_RESOURCE, &resourceRva, &size);
    directory(stub, DIR_BASERELOC, &plan->relocationRva, &size);
    int old = resourceRva != 0 ? sectionAt(stub, resourceRva) : -1;
    plan->hadResources = old >= 0;
    plan->moved.clear();
    if (old < 0) {
        // A new section header goes after the last, if the headers have room.
        plan->kept = sections.size();
        const PeSection& last = sections.back();
        plan->fileAt = alignUp(stub.file.size, stub.fileAlignment);
        plan->rvaAt = alignUp((uint64_t)last.rva + std::max(last.virtualSize, last.rawSize),
                              stub.sectionAlignment);
        size_t tableEnd = stub.sectionTableOffset + SECTION_HEADER * (sections.size() + 1);
        bool room = tableEnd <= stub.sizeOfHeaders;
        for (size_t i = 0; room && i < sections.size(); i++) {
            room = sections[i].rawSize == 0 || tableEnd <= sections[i].rawOffset;
        }
        for (size_t i = tableEnd - SECTION_HEADER; room && i < tableEnd; i++) {
            room = stub.file.data[i] == 0;
        }
        if (!room) {
            *error = "has no resources and no room for another section header";
        }
        return room;
    }
    plan->kept = (size_t)old;
    const PeSection& r = sections[plan->kept];
    if (resourceRva != r.rva || r.rawSize == 0 || otherDirectoryInside(stub, plan->kept, DIR_RESOURCE)) {
        *error = "its resource section holds other data as well";
        return false;
    }
    for (size_t i = 0; i < plan->kept; i++) {
        if (sections[i].rawSize != 0 && (uint64_t)sections[i].rawOffset + sections[i].rawSize > r.rawOffset) {
            *error = "its sections are not in file order";
            return false;
        }
    }
    plan->fileAt = r.rawOffset;
    plan->rvaAt = r.rva;
    for (size_t i = plan->kept + 1; i < sections.size(); i++) {
        const PeSection& s = sections[i];
        bool relocations = plan->relocationRva != 0 && sectionAt(stub, plan->relocationRva) == (int)i &&
                           !otherDirectoryInside(stub, i, DIR_BASERELOC) &&
                           s.rawOffset >= r.rawOffset + r.rawSize;
        if (!relocations) {
            *error = "its section " + sectionName(s) + " follows the resources and cannot be moved";
            return false;
        }
        PeSection m = s;
        m.rawOffset = (uint32_t)plan->fileAt;
        m.rva = (uint32_t)plan->rvaAt;
        plan->fileAt += alignUp(s.rawSize, stub.fileAlignment);
        plan->rvaAt += alignUp(std::max(s.virtualSize, s.rawSize), stub.sectionAlignment);
        plan->moved.push_back(m);
    }
    return true;
}

// Rewrites the section table from the resources on, the section count, the
// resource and relocation directories, SizeOfImage and SizeOfInitializedData
// in `head` (the stub's bytes up to its old resources).
void patchHeaders(const PeImage& stub, const SectionPlan& plan, const PeSection& rsrc, Bytes* head) {
    unsigned char* h = head->data();
    std::vector<PeSection> after(plan.moved);
    after.push_back(rsrc);
    for (size_t i = 0; i < after.size(); i++) {
        unsigned char* entry = h + stub.sectionTableOffset + SECTION_HEADER * (plan.kept + i);
        if (i < plan.moved.size()) {
            // A moved section keeps its header but for its two places.
            memcpy(entry, stub.file.data + stub.sectionTableOffset + SECTION_HEADER * (plan.kept + 1 + i),
                   SECTION_HEADER);
        } else {
            memset(entry, 0, SECTION_HEADER);
            memcpy(entry, rsrc.name, 8);
            writeLe32(entry + 8, rsrc.virtualSize);
            writeLe32(entry + 16, rsrc.rawSize);
            writeLe32(entry + 36, rsrc.characteristics);
        }
        writeLe32(entry + 12, after[i].rva);
        writeLe32(entry + 20, after[i].rawOffset);
    }
    writeLe16(h + stub.sectionCountOffset, (uint16_t)(plan.kept + after.size()));
    uint32_t oldRawSize = plan.hadResources ? stub.sections[plan.kept].rawSize : 0;
    uint32_t initialized = readLe32(h + stub.initializedDataOffset);
    writeLe32(h + stub.initializedDataOffset, initialized - oldRawSize + rsrc.rawSize);
    writeLe32(h + stub.sizeOfImageOffset,
              (uint32_t)alignUp((uint64_t)rsrc.rva + rsrc.virtualSize, stub.sectionAlignment));
    writeLe32(h + stub.directoryOffset + 8 * DIR_RESOURCE, rsrc.rva);
    writeLe32(h + stub.directoryOffset + 8 * DIR_RESOURCE + 4, rsrc.virtualSize);
    for (size_t i = 0; i < plan.moved.size(); i++) {
        const PeSection& before = stub.sections[plan.kept + 1 + i];
        if (plan.relocationRva - before.rva < std::max(before.virtualSize, before.rawSize) &&
            plan.relocationRva >= before.rva) {
            writeLe32(h + stub.directoryOffset + 8 * DIR_BASERELOC,
                      plan.relocationRva - before.rva + plan.moved[i].rva);
        }
    }
}

// Appends a piece to an output file.
void addPiece(OutputFile* out, ByteView bytes, bool streamed) {
    OutputPiece piece = {bytes, streamed};
    out->pieces.push_back(piece);
}

}  // namespace

bool readPeImage(ByteView file, uint16_t machine, PeImage* image, std::string* error) {
    const unsigned char* p = file.data;
    image->file = file;
    if (file.size < 64 || p[0] != 'M' || p[1] != 'Z') {
        *error = "not a PE image (no MZ header)";
        return false;
    }
    size_t pe = readLe32(p + 0x3C);
    if (pe > file.size - 24 || memcmp(p + pe, "PE\0\0", 4) != 0) {
        *error = "not a PE image (no PE header)";
        return false;
    }
    image->machine = readLe16(p + pe + 4);
    if (image->machine != MACHINE_I386 && image->machine != MACHINE_AMD64) {
        *error = "a PE image for machine " + hex(image->machine) + ", neither x86 nor x64";
        return false;
    }
    if (machine != 0 && image->machine != machine) {
        *error = std::string("an ") + machineName(image->machine) + " image, not " +
                 machineName(machine);
        return false;
    }
    size_t sectionCount = readLe16(p + pe + 6);
    uint32_t symbols = readLe32(p + pe + 12);
    size_t optionalSize = readLe16(p + pe + 20);
    size_t optional = pe + 24;
    bool plus = image->machine == MACHINE_AMD64;
    size_t directories = plus ? 112 : 96;
    if (optionalSize < directories || file.size - optional < optionalSize ||
        readLe16(p + optional) != (plus ? MAGIC_PE32_PLUS : MAGIC_PE32)) {
        *error = "not a PE image (its optional header is damaged or does not match its machine)";
        return false;
    }
    if (symbols != 0) {
        *error = "carries a COFF symbol table; strip it first";
        return false;
    }
    image->sectionCountOffset = pe + 6;
    image->initializedDataOffset = optional + 8;
    image->sectionAlignment = readLe32(p + optional + 32);
    image->fileAlignment = readLe32(p + optional + 36);
    image->sizeOfImageOffset = optional + 56;
    image->sizeOfHeaders = readLe32(p + optional + 60);
    image->checksumOffset = optional + 64;
    image->subsystemOffset = optional + 68;
    image->directoryOffset = optional + directories;
    image->directoryCount = std::min<uint32_t>(readLe32(p + optional + directories - 4),
                                               (uint32_t)((optionalSize - directories) / 8));
    image->sectionTableOffset = optional + optionalSize;
    if (!powerOfTwo(image->fileAlignment) || image->fileAlignment < 512 ||
        image->fileAlignment > 65536 || !powerOfTwo(image->sectionAlignment) ||
        image->sectionAlignment < image->fileAlignment) {
        *error = "not a PE image the writer supports (unusual alignment)";
        return false;
    }
    if (sectionCount == 0 || image->sizeOfHeaders > file.size ||
        image->sectionTableOffset + SECTION_HEADER * sectionCount > image->sizeOfHeaders) {
        *error = "not a PE image (damaged section table)";
        return false;
    }
    image->sections.clear();
    uint64_t end = image->sizeOfHeaders;
    for (size_t i = 0; i < sectionCount; i++) {
        const unsigned char* h = p + image->sectionTableOffset + SECTION_HEADER * i;
        PeSection s;
        memcpy(s.name, h, 8);
        s.virtualSize = readLe32(h + 8);
        s.rva = readLe32(h + 12);
        s.rawSize = readLe32(h + 16);
        s.rawOffset = readLe32(h + 20);
        s.characteristics = readLe32(h + 36);
        if (s.rawSize != 0 && (s.rawOffset > file.size || file.size - s.rawOffset < s.rawSize)) {
            *error = "not a PE image (section " + sectionName(s) + " lies beyond the end of the file)";
            return false;
        }
        if (!image->sections.empty()) {
            const PeSection& before = image->sections.back();
            if (s.rva < before.rva + alignUp(std::max(before.virtualSize, before.rawSize),
                                             image->sectionAlignment)) {
                *error = "not a PE image (its sections overlap or are out of order)";
                return false;
            }
        }
        end = std::max<uint64_t>(end, (uint64_t)s.rawOffset + s.rawSize);
        image->sections.push_back(s);
    }
    uint32_t rva, size;
    directory(*image, DIR_SECURITY, &rva, &size);
    if (rva != 0 || size != 0) {
        *error = "is signed (it has a security directory); pack an unsigned stub and sign the result";
        return false;
    }
    if (file.size > end) {
        *error = "has " + std::to_string(file.size - end) +
                 " bytes after its last section, which packing would lose";
        return false;
    }
    return true;
}

void setSubsystem(Bytes* file, const PeImage& image, uint16_t subsystem) {
    writeLe16(file->data() + image.subsystemOffset, subsystem);
}

bool readResources(const PeImage& image, std::vector<Resource>* resources, std::string* error) {
    resources->clear();
    uint32_t rva, size;
    directory(image, DIR_RESOURCE, &rva, &size);
    if (rva == 0) {
        return true;
    }
    int index = sectionAt(image, rva);
    if (index < 0) {
        *error = "damaged resource tree (it lies in no section)";
        return false;
    }
    const PeSection& s = image.sections[(size_t)index];
    uint32_t offset = rva - s.rva;
    if (offset >= s.rawSize) {
        *error = "damaged resource tree (it lies outside the file)";
        return false;
    }
    TreeWalk w;
    w.image = &image;
    w.tree.data = image.file.data + s.rawOffset + offset;
    w.tree.size = s.rawSize - offset;
    w.out = resources;
    if (!walk(&w, 0, 0, NULL, NULL)) {
        *error = w.error;
        return false;
    }
    return true;
}

bool writeImage(const PeImage& stub, std::vector<Resource> resources, OutputFile* out,
                std::string* error) {
    SectionPlan plan;
    if (!planSections(stub, &plan, error)) {
        return false;
    }
    ResourceSection layout;
    if (plan.rvaAt > 0xFFFFFFFFu) {
        *error = "the image would outgrow 32-bit addresses";
        return false;
    }
    if (!layoutResourceSection(&resources, (uint32_t)plan.rvaAt, &layout, error)) {
        return false;
    }
    PeSection rsrc;
    memset(&rsrc, 0, sizeof rsrc);
    memcpy(rsrc.name, ".rsrc\0\0\0", 8);
    rsrc.virtualSize = layout.size;
    rsrc.rva = (uint32_t)plan.rvaAt;
    rsrc.rawSize = (uint32_t)alignUp(layout.size, stub.fileAlignment);
    rsrc.rawOffset = (uint32_t)plan.fileAt;
    rsrc.characteristics = plan.hadResources ? stub.sections[plan.kept].characteristics
                                             : RESOURCE_CHARACTERISTICS;
    if (alignUp((uint64_t)rsrc.rva + rsrc.virtualSize, stub.sectionAlignment) > 0xFFFFFFFFu ||
        plan.fileAt + rsrc.rawSize > 0xFFFFFFFFu) {
        *error = "the image would outgrow 32-bit addresses";
        return false;
    }

    // The headers and the sections that keep their place, patched; the
    // moved sections; the new section's tables; each resource's data.
    out->owned.clear();
    out->pieces.clear();
    out->owned.reserve(3);
    size_t headEnd = plan.hadResources ? stub.sections[plan.kept].rawOffset : stub.file.size;
    out->owned.push_back(Bytes(stub.file.data, stub.file.data + headEnd));
    patchHeaders(stub, plan, rsrc, &out->owned.back());
    // The checksum is summed as the file is written, and written last.
    out->checksumOffset = stub.checksumOffset;
    writeLe32(out->owned.back().data() + stub.checksumOffset, 0);
    addPiece(out, viewOf(out->owned.back()), false);
    out->owned.push_back(Bytes(stub.fileAlignment + DATA_PADDING, 0));
    const unsigned char* zeros = out->owned.back().data();
    uint64_t position = headEnd;
    for (size_t i = 0; i < plan.moved.size(); i++) {
        const PeSection& before = stub.sections[plan.kept + 1 + i];
        ByteView bytes = {stub.file.data + before.rawOffset, before.rawSize};
        ByteView padding = {zeros, (size_t)(alignUp(before.rawSize, stub.fileAlignment) - before.rawSize)};
        addPiece(out, bytes, false);
        addPiece(out, padding, false);
        position += bytes.size + padding.size;
    }
    // A stub without resources whose file does not end on the alignment.
    ByteView padding = {zeros, (size_t)(plan.fileAt - position)};
    addPiece(out, padding, false);
    out->owned.push_back(layout.head);
    addPiece(out, viewOf(out->owned.back()), false);
    size_t end = layout.head.size();
    for (size_t k = 0; k < layout.dataOrder.size(); k++) {
        size_t i = layout.dataOrder[k];
        addPiece(out, resources[i].data, resources[i].streamed);
        end = layout.dataOffsets[i] + resources[i].data.size;
        size_t next = k + 1 < layout.dataOrder.size() ? layout.dataOffsets[layout.dataOrder[k + 1]]
                                                       : rsrc.rawSize;
        ByteView gap = {zeros, next - end};
        addPiece(out, gap, false);
        end = next;
    }
    ByteView tail = {zeros, rsrc.rawSize - end};
    addPiece(out, tail, false);
    return true;
}
