// Lays out a resource section: a three-level directory (type, name,
// language), the data entries, the text names, then the data.
//
// Each directory lists its text names first, in ascending order of their
// UTF-16 units, then its numbers in ascending order; Windows looks entries up
// by binary search, so the order is part of the format. Every data entry
// records code page 1252.
#include <algorithm>

#include "pe/pe.h"

namespace {

const size_t DIRECTORY_HEADER = 16;
const size_t DIRECTORY_ENTRY = 8;
const size_t DATA_ENTRY = 16;
const size_t DATA_ALIGNMENT = 8;
const uint32_t HIGH_BIT = 0x80000000u;

// Compares two resources by type, name, then language.
bool resourceLess(const Resource& a, const Resource& b) {
    if (!resourceIdEqual(a.type, b.type)) {
        return resourceIdLess(a.type, b.type);
    }
    if (!resourceIdEqual(a.name, b.name)) {
        return resourceIdLess(a.name, b.name);
    }
    return a.language < b.language;
}

bool sameKey(const Resource& a, const Resource& b) {
    return resourceIdEqual(a.type, b.type) && resourceIdEqual(a.name, b.name) &&
           a.language == b.language;
}

size_t alignUp(size_t value, size_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// Writes a directory table's header: no characteristics, no time stamp, no
// version, then how many named and numbered entries follow.
void writeDirectory(unsigned char* at, size_t named, size_t numbered) {
    std::fill(at, at + DIRECTORY_HEADER, 0);
    writeLe16(at + 12, (uint16_t)named);
    writeLe16(at + 14, (uint16_t)numbered);
}

// Writes a text name: its length in UTF-16 units, then the units.
void writeName(unsigned char* at, const std::u16string& name) {
    writeLe16(at, (uint16_t)name.size());
    for (size_t k = 0; k < name.size(); k++) {
        writeLe16(at + 2 + 2 * k, name[k]);
    }
}

// A run of consecutive items that share a key, and where its table lies.
struct Group {
    size_t first;
    size_t count;
    size_t offset;
};

// Splits items [begin, end) of `sorted` into runs equal under `same`.
template <typename Same>
std::vector<Group> groupsOf(const std::vector<Resource>& sorted, size_t begin, size_t end,
                            Same same) {
    std::vector<Group> groups;
    for (size_t i = begin; i < end; i++) {
        if (groups.empty() || !same(sorted[groups.back().first], sorted[i])) {
            Group g = {i, 0, 0};
            groups.push_back(g);
        }
        groups.back().count++;
    }
    return groups;
}

}  // namespace

ResourceId resourceNumber(uint16_t id) {
    ResourceId r;
    r.named = false;
    r.id = id;
    return r;
}

ResourceId resourceName(const char* ascii) {
    ResourceId r;
    r.named = true;
    r.id = 0;
    for (const char* c = ascii; *c != '\0'; c++) {
        r.name.push_back((char16_t)(unsigned char)*c);
    }
    return r;
}

bool resourceIdLess(const ResourceId& a, const ResourceId& b) {
    if (a.named != b.named) {
        return a.named;
    }
    return a.named ? a.name < b.name : a.id < b.id;
}

bool resourceIdEqual(const ResourceId& a, const ResourceId& b) {
    return a.named == b.named && (a.named ? a.name == b.name : a.id == b.id);
}

bool layoutResourceSection(std::vector<Resource>* resources, uint32_t sectionRva,
                           ResourceSection* section, std::string* error) {
    // Sort, keeping the last of resources that share type, name and language.
    std::stable_sort(resources->begin(), resources->end(), resourceLess);
    std::vector<Resource> sorted;
    for (size_t i = 0; i < resources->size(); i++) {
        if (i + 1 < resources->size() && sameKey((*resources)[i], (*resources)[i + 1])) {
            continue;
        }
        sorted.push_back((*resources)[i]);
    }
    *resources = sorted;

    std::vector<Group> types = groupsOf(sorted, 0, sorted.size(), [](const Resource& a, const Resource& b) {
        return resourceIdEqual(a.type, b.type);
    });
    std::vector<std::vector<Group> > names;
    for (size_t t = 0; t < types.size(); t++) {
        names.push_back(groupsOf(sorted, types[t].first, types[t].first + types[t].count,
                                 [](const Resource& a, const Resource& b) {
                                     return resourceIdEqual(a.name, b.name);
                                 }));
    }

    // A table counts its entries in 16 bits.
    bool fits = types.size() <= 0xFFFF;
    for (size_t t = 0; t < types.size(); t++) {
        fits = fits && names[t].size() <= 0xFFFF;
        for (size_t n = 0; n < names[t].size(); n++) {
            fits = fits && names[t][n].count <= 0xFFFF;
        }
    }
    if (!fits) {
        *error = "too many resources for one directory table";
        return false;
    }

    // Directory tables: the root, every type's table, every name's table.
    size_t at = DIRECTORY_HEADER + DIRECTORY_ENTRY * types.size();
    for (size_t t = 0; t < types.size(); t++) {
        types[t].offset = at;
        at += DIRECTORY_HEADER + DIRECTORY_ENTRY * names[t].size();
    }
    for (size_t t = 0; t < types.size(); t++) {
        for (size_t n = 0; n < names[t].size(); n++) {
            names[t][n].offset = at;
            at += DIRECTORY_HEADER + DIRECTORY_ENTRY * names[t][n].count;
        }
    }
    size_t dataEntries = at;
    at += DATA_ENTRY * sorted.size();
    // Text names: length-prefixed UTF-16, in the order the tables list them.
    std::vector<size_t> typeNameAt(types.size()), nameAt(sorted.size());
    for (size_t t = 0; t < types.size(); t++) {
        const ResourceId& type = sorted[types[t].first].type;
        if (type.named) {
            typeNameAt[t] = at;
            at += 2 + 2 * type.name.size();
        }
        for (size_t n = 0; n < names[t].size(); n++) {
            const ResourceId& name = sorted[names[t][n].first].name;
            if (name.named) {
                nameAt[names[t][n].first] = at;
                at += 2 + 2 * name.name.size();
            }
        }
    }
    uint64_t end = alignUp(at, DATA_ALIGNMENT);
    section->head.assign((size_t)end, 0);
    // The data in directory order, but a streamed resource's (the JAR's)
    // last: its bytes then end the file, which makes the file a JAR too.
    section->dataOrder.clear();
    for (int streamed = 0; streamed < 2; streamed++) {
        for (size_t i = 0; i < sorted.size(); i++) {
            if (sorted[i].streamed == (streamed == 1)) {
                section->dataOrder.push_back(i);
            }
        }
    }
    section->dataOffsets.assign(sorted.size(), 0);
    for (size_t k = 0; k < sorted.size(); k++) {
        size_t i = section->dataOrder[k];
        section->dataOffsets[i] = (uint32_t)end;
        end = alignUp((size_t)end + std::max(sorted[i].data.size, sorted[i].room), DATA_ALIGNMENT);
        if (end + sectionRva > 0xFFFFFFFFu) {
            *error = "the resources do not fit in a 32-bit image";
            return false;
        }
    }
    section->size = (uint32_t)end;

    unsigned char* head = section->head.data();
    size_t namedTypes = 0;
    while (namedTypes < types.size() && sorted[types[namedTypes].first].type.named) {
        namedTypes++;
    }
    writeDirectory(head, namedTypes, types.size() - namedTypes);
    for (size_t t = 0; t < types.size(); t++) {
        const Resource& first = sorted[types[t].first];
        unsigned char* entry = head + DIRECTORY_HEADER + DIRECTORY_ENTRY * t;
        writeLe32(entry, first.type.named ? HIGH_BIT | (uint32_t)typeNameAt[t] : first.type.id);
        writeLe32(entry + 4, HIGH_BIT | (uint32_t)types[t].offset);

        size_t namedNames = 0;
        while (namedNames < names[t].size() && sorted[names[t][namedNames].first].name.named) {
            namedNames++;
        }
        writeDirectory(head + types[t].offset, namedNames, names[t].size() - namedNames);
        for (size_t n = 0; n < names[t].size(); n++) {
            const Group& g = names[t][n];
            const ResourceId& name = sorted[g.first].name;
            unsigned char* nameEntry = head + types[t].offset + DIRECTORY_HEADER + DIRECTORY_ENTRY * n;
            writeLe32(nameEntry, name.named ? HIGH_BIT | (uint32_t)nameAt[g.first] : name.id);
            writeLe32(nameEntry + 4, HIGH_BIT | (uint32_t)g.offset);

            writeDirectory(head + g.offset, 0, g.count);
            for (size_t l = 0; l < g.count; l++) {
                size_t r = g.first + l;
                unsigned char* langEntry = head + g.offset + DIRECTORY_HEADER + DIRECTORY_ENTRY * l;
                writeLe32(langEntry, sorted[r].language);
                writeLe32(langEntry + 4, (uint32_t)(dataEntries + DATA_ENTRY * r));
            }
        }
    }
    for (size_t r = 0; r < sorted.size(); r++) {
        unsigned char* entry = head + dataEntries + DATA_ENTRY * r;
        writeLe32(entry, sectionRva + section->dataOffsets[r]);
        writeLe32(entry + 4, (uint32_t)sorted[r].data.size);
        writeLe32(entry + 8, RESOURCE_CODE_PAGE);
        writeLe32(entry + 12, 0);
    }
    for (size_t t = 0; t < types.size(); t++) {
        const ResourceId& type = sorted[types[t].first].type;
        if (type.named) {
            writeName(head + typeNameAt[t], type.name);
        }
        for (size_t n = 0; n < names[t].size(); n++) {
            const ResourceId& name = sorted[names[t][n].first].name;
            if (name.named) {
                writeName(head + nameAt[names[t][n].first], name.name);
            }
        }
    }
    return true;
}
