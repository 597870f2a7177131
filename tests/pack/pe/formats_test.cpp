// The formats quelvan-pack writes into an executable, on bytes in memory:
// icon files, the resource directory's order, the PE checksum and the
// version record. Whole executables are checked from outside (test_pack.py).
#include <gtest/gtest.h>

#include <algorithm>

#include "pe/pe.h"

namespace {

// An icon file with one directory entry per image; images are given whole.
Bytes iconFile(uint16_t type, const std::vector<Bytes>& images) {
    Bytes out;
    appendLe16(&out, 0);
    appendLe16(&out, type);
    appendLe16(&out, (uint16_t)images.size());
    uint32_t offset = (uint32_t)(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); i++) {
        uint8_t size = (uint8_t)(16 * (i + 1));
        out.insert(out.end(), {size, size, 0, 0});
        appendLe16(&out, 1);
        appendLe16(&out, 32);
        appendLe32(&out, (uint32_t)images[i].size());
        appendLe32(&out, offset);
        offset += (uint32_t)images[i].size();
    }
    for (const Bytes& image : images) {
        out.insert(out.end(), image.begin(), image.end());
    }
    return out;
}

Bytes bitmap(size_t size) {
    Bytes out(size, 0x55);
    writeLe32(out.data(), 40);
    return out;
}

Bytes png(size_t size) {
    Bytes out(size, 0x66);
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::copy(signature, signature + 8, out.begin());
    return out;
}

TEST(PackIcon, ImagesAndGroupComeFromTheDirectory)
{
    std::vector<Bytes> images = {bitmap(104), png(70)};
    Bytes file = iconFile(1, images);
    IconSet icons;
    std::string error;
    ASSERT_TRUE(readIconFile(viewOf(file), 1, &icons, &error)) << error;
    ASSERT_EQ(icons.images.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        EXPECT_EQ(Bytes(icons.images[i].data, icons.images[i].data + icons.images[i].size), images[i]);
    }
    // The group: header, then each directory entry's first 12 bytes and an id.
    Bytes group(file.begin(), file.begin() + 6);
    for (size_t i = 0; i < 2; i++) {
        group.insert(group.end(), file.begin() + 6 + 16 * i, file.begin() + 6 + 16 * i + 12);
        appendLe16(&group, (uint16_t)(1 + i));
    }
    EXPECT_EQ(icons.group, group);
}

TEST(PackIcon, WhatIsNotAnIconFileIsRefused)
{
    Bytes good = iconFile(1, {bitmap(64)});
    Bytes reserved = good;
    reserved[0] = 1;
    Bytes outside = good;
    writeLe32(outside.data() + 6 + 12, (uint32_t)good.size());   // offset at the end
    Bytes cut(good.begin(), good.begin() + 10);
    struct Case {
        const char* what;
        Bytes file;
        const char* error;
    } cases[] = {
        {"empty", Bytes(), "not an icon file (no icon header)"},
        {"text", Bytes(20, 'x'), "not an icon file (no icon header)"},
        {"reserved field set", reserved, "not an icon file (no icon header)"},
        {"cursor", iconFile(2, {bitmap(64)}), "not an icon file (it is a cursor file)"},
        {"no images", iconFile(1, {}), "not an icon file (it holds no images)"},
        {"directory cut", cut, "not an icon file (its image directory is cut short)"},
        {"image outside", outside, "not an icon file (image 1 lies outside the file)"},
        {"neither bitmap nor png", iconFile(1, {Bytes(64, 7)}),
         "not an icon file (image 1 is neither a bitmap nor a PNG image)"},
    };
    for (const Case& c : cases) {
        IconSet icons;
        std::string error;
        EXPECT_FALSE(readIconFile(viewOf(c.file), 1, &icons, &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

// The ids of a directory table at `offset` of a laid-out section, in order:
// text names as UTF-16 strings, numbers as decimal text.
std::vector<std::u16string> tableIds(const ResourceSection& s, size_t offset) {
    const unsigned char* table = s.head.data() + offset;
    size_t count = (size_t)readLe16(table + 12) + readLe16(table + 14);
    std::vector<std::u16string> ids;
    for (size_t i = 0; i < count; i++) {
        uint32_t raw = readLe32(table + 16 + 8 * i);
        if (raw & 0x80000000u) {
            const unsigned char* name = s.head.data() + (raw & 0x7FFFFFFFu);
            std::u16string text;
            for (size_t k = 0; k < readLe16(name); k++) {
                text.push_back((char16_t)readLe16(name + 2 + 2 * k));
            }
            ids.push_back(text);
        } else {
            std::string number = std::to_string(raw);
            ids.push_back(std::u16string(number.begin(), number.end()));
        }
    }
    return ids;
}

TEST(PackResources, DirectoryListsNamesByUnitsThenNumbersAndKeepsTheLastDuplicate)
{
    static const unsigned char A[] = "a", B[] = "bb", C[] = "ccc";
    ByteView a = {A, 1}, b = {B, 2}, c = {C, 3};
    std::vector<Resource> resources;
    const char* names[] = {"b", "B", "A_", "AB"};
    for (const char* name : names) {
        resources.push_back(Resource{resourceNumber(TYPE_RCDATA), resourceName(name), 0, a});
    }
    resources.push_back(Resource{resourceNumber(TYPE_RCDATA), resourceNumber(3), 0, a});
    resources.push_back(Resource{resourceNumber(TYPE_RCDATA), resourceNumber(1), 0, a});
    resources.push_back(Resource{resourceNumber(TYPE_ICON), resourceNumber(1), 0, a});
    resources.push_back(Resource{resourceName("MINE"), resourceNumber(1), 1033, b});
    resources.push_back(Resource{resourceName("MINE"), resourceNumber(1), 0, b});
    // Same type, name and language as the first "AB": the later one stays.
    resources.push_back(Resource{resourceNumber(TYPE_RCDATA), resourceName("AB"), 0, c});

    ResourceSection s;
    std::string error;
    ASSERT_TRUE(layoutResourceSection(&resources, 0x5000, &s, &error)) << error;
    ASSERT_EQ(resources.size(), 9u);
    EXPECT_EQ(tableIds(s, 0), (std::vector<std::u16string>{u"MINE", u"3", u"10"}));
    // The root's entries point at the type tables; RCDATA's is the third.
    size_t rcdata = readLe32(s.head.data() + 16 + 8 * 2 + 4) & 0x7FFFFFFFu;
    EXPECT_EQ(tableIds(s, rcdata),
              (std::vector<std::u16string>{u"AB", u"A_", u"B", u"b", u"1", u"3"}));
    size_t mine = readLe32(s.head.data() + 16 + 4) & 0x7FFFFFFFu;
    size_t mineOne = readLe32(s.head.data() + mine + 16 + 4) & 0x7FFFFFFFu;
    EXPECT_EQ(tableIds(s, mineOne), (std::vector<std::u16string>{u"0", u"1033"}));

    // Data entries, in directory order: RVA, size, code page 1252; the data
    // start on 8-byte boundaries, in the same order.
    uint32_t previous = 0;
    for (size_t i = 0; i < resources.size(); i++) {
        EXPECT_EQ(s.dataOffsets[i] % 8, 0u);
        EXPECT_GE(s.dataOffsets[i], i == 0 ? s.head.size() : previous + resources[i - 1].data.size);
        previous = s.dataOffsets[i];
    }
    EXPECT_EQ(resources[3].data.size, 3u);   // RCDATA "AB", the later one
    EXPECT_EQ(s.size, s.dataOffsets.back() + 8);
}

TEST(PackResources, DataEntriesRecordRvaSizeAndCodePage1252)
{
    static const unsigned char DATA[] = "0123456789";
    std::vector<Resource> resources = {
        Resource{resourceNumber(TYPE_RCDATA), resourceName("JAR"), 0, ByteView{DATA, 10}},
        Resource{resourceNumber(TYPE_VERSION), resourceNumber(1), 0, ByteView{DATA, 3}},
    };
    ResourceSection s;
    std::string error;
    ASSERT_TRUE(layoutResourceSection(&resources, 0x12000, &s, &error)) << error;
    for (size_t r = 0; r < 2; r++) {
        // Follow type, name and language tables down to the data entry.
        size_t type = readLe32(s.head.data() + 16 + 8 * r + 4) & 0x7FFFFFFFu;
        size_t name = readLe32(s.head.data() + type + 16 + 4) & 0x7FFFFFFFu;
        size_t entry = readLe32(s.head.data() + name + 16 + 4);
        EXPECT_EQ(readLe32(s.head.data() + name + 16), 0u);   // language neutral
        EXPECT_EQ(readLe32(s.head.data() + entry), 0x12000u + s.dataOffsets[r]);
        EXPECT_EQ(readLe32(s.head.data() + entry + 4), resources[r].data.size);
        EXPECT_EQ(readLe32(s.head.data() + entry + 8), 1252u);
        EXPECT_EQ(readLe32(s.head.data() + entry + 12), 0u);
    }
}

// The checksum the slow way: 16-bit words, carry folded after every add.
uint32_t referenceChecksum(Bytes file, size_t checksumOffset) {
    std::fill(file.begin() + (long)checksumOffset, file.begin() + (long)checksumOffset + 4, 0);
    uint32_t length = (uint32_t)file.size();
    if (file.size() % 2 != 0) {
        file.push_back(0);
    }
    uint32_t sum = 0;
    for (size_t i = 0; i < file.size(); i += 2) {
        sum += readLe16(&file[i]);
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return sum + length;
}

// The checksum of a file added in pieces.
uint32_t checksumOfPieces(const std::vector<ByteView>& pieces, size_t checksumOffset) {
    PeChecksum checksum(checksumOffset);
    for (const ByteView& piece : pieces) {
        checksum.add(piece);
    }
    return checksum.value();
}

TEST(PackChecksum, PiecesOfAnySizeGiveTheWholeFilesChecksum)
{
    Bytes file(5003);
    uint32_t x = 12345;
    for (unsigned char& b : file) {
        x = x * 1103515245 + 12345;
        b = (unsigned char)(x >> 16);
    }
    // Cuts anywhere, the checksum field's four bytes among them.
    for (size_t cut : {0, 1, 2, 3, 5, 171, 2048, 4999, 0xD8, 0xD9, 0xDA, 0xDB}) {
        std::vector<ByteView> pieces;
        size_t at = 0;
        for (size_t size = cut; at < file.size(); size = size * 2 + 1) {
            size_t n = std::min(size, file.size() - at);
            pieces.push_back(ByteView{file.data() + at, n});
            at += n;
        }
        EXPECT_EQ(checksumOfPieces(pieces, 0xD8), referenceChecksum(file, 0xD8)) << cut;
    }
    // Words of 0xFFFF only: the sum stays 0xFFFF, it does not wrap to 0.
    Bytes ones(64, 0xFF);
    EXPECT_EQ(checksumOfPieces(std::vector<ByteView>(1, viewOf(ones)), 0), referenceChecksum(ones, 0));
}

TEST(PackChecksum, BytesCountedAgainAfterwardsGiveTheChangedFilesChecksum)
{
    Bytes file(777);
    for (size_t i = 0; i < file.size(); i++) {
        file[i] = (unsigned char)(i * 37 + 11);
    }
    // Runs that start at each place in a word, one of them across the end
    // of a word of 0xFFFF bytes; the field's bytes stay as they were.
    const struct {
        size_t at, length;
        unsigned char value;
    } changes[] = {{0, 1, 0xFF}, {1, 7, 0}, {302, 13, 0xFF}, {403, 2, 0x80}, {771, 6, 0x5A}};
    for (const auto& change : changes) {
        Bytes changed = file;
        std::fill(changed.begin() + change.at, changed.begin() + change.at + change.length,
                  change.value);
        PeChecksum checksum(0xD8);
        checksum.add(viewOf(file));
        ByteView before = {file.data() + change.at, change.length};
        ByteView after = {changed.data() + change.at, change.length};
        checksum.replace(change.at, before, after);
        EXPECT_EQ(checksum.value(), referenceChecksum(changed, 0xD8)) << change.at;
    }
}

// A block of a version record, read back: key, value, children.
struct VersionBlock {
    std::u16string key;
    uint16_t valueLength;
    uint16_t type;
    Bytes value;
    std::vector<VersionBlock> children;
};

// Reads the block at `at` (its wLength bytes); false when it is malformed.
bool readBlock(const Bytes& record, size_t at, VersionBlock* out, size_t* length) {
    if (at + 6 > record.size()) {
        return false;
    }
    *length = readLe16(&record[at]);
    size_t end = at + *length;
    if (end > record.size() || *length < 6) {
        return false;
    }
    out->valueLength = readLe16(&record[at + 2]);
    out->type = readLe16(&record[at + 4]);
    size_t p = at + 6;
    out->key.clear();
    while (p + 2 <= end && readLe16(&record[p]) != 0) {
        out->key.push_back((char16_t)readLe16(&record[p]));
        p += 2;
    }
    p += 2;
    p = (p + 3) / 4 * 4;
    size_t valueBytes = out->type == 1 ? 2u * out->valueLength : out->valueLength;
    if (p + valueBytes > end) {
        return false;
    }
    out->value.assign(record.begin() + p, record.begin() + p + valueBytes);
    p += valueBytes;
    out->children.clear();
    for (;;) {
        p = (p + 3) / 4 * 4;
        if (p >= end) {
            return true;
        }
        VersionBlock child;
        size_t childLength;
        if (!readBlock(record, p, &child, &childLength)) {
            return false;
        }
        out->children.push_back(child);
        p += childLength;
    }
}

std::u16string text16(const Bytes& value) {
    std::u16string out;
    for (size_t i = 0; i + 1 < value.size(); i += 2) {
        out.push_back((char16_t)readLe16(&value[i]));
    }
    return out;
}

TEST(PackVersionRecord, StringsTranslationAndBothVersions)
{
    uint16_t file[4] = {1, 2, 3, 4};
    uint16_t product[4] = {5, 6, 7, 8};
    Bytes record;
    std::string error;
    ASSERT_TRUE(versionRecord(file, product,
                              {{"FileVersion", "1.2.3.4"}, {"InternalName", "a\xC3\xA9.jar"},
                               {"ProductVersion", "5.6.7.8"}, {"Comments", ""}},
                              &record, &error))
        << error;
    EXPECT_TRUE(checkVersionRecord(viewOf(record), &error)) << error;
    VersionBlock root;
    size_t length;
    ASSERT_TRUE(readBlock(record, 0, &root, &length));
    EXPECT_EQ(length, record.size());
    EXPECT_EQ(root.key, u"VS_VERSION_INFO");
    ASSERT_EQ(root.value.size(), 52u);
    // File version 1.2 in the high word, 3.4 in the low; then the product's.
    EXPECT_EQ(readLe32(&root.value[8]), 0x00010002u);
    EXPECT_EQ(readLe32(&root.value[12]), 0x00030004u);
    EXPECT_EQ(readLe32(&root.value[16]), 0x00050006u);
    EXPECT_EQ(readLe32(&root.value[20]), 0x00070008u);
    ASSERT_EQ(root.children.size(), 2u);
    const VersionBlock& info = root.children[0];
    EXPECT_EQ(info.key, u"StringFileInfo");
    ASSERT_EQ(info.children.size(), 1u);
    const VersionBlock& table = info.children[0];
    EXPECT_EQ(table.key, u"040904E4");
    // Each string's length counts its text and its NUL.
    const struct {
        const char16_t* key;
        const char16_t* text;
    } strings[] = {{u"FileVersion", u"1.2.3.4"}, {u"InternalName", u"a\u00e9.jar"},
                   {u"ProductVersion", u"5.6.7.8"}, {u"Comments", u""}};
    ASSERT_EQ(table.children.size(), 4u);
    for (size_t i = 0; i < 4; i++) {
        const VersionBlock& string = table.children[i];
        EXPECT_EQ(string.key, strings[i].key);
        EXPECT_EQ(string.type, 1u);
        std::u16string text = strings[i].text;
        EXPECT_EQ(string.valueLength, text.size() + 1);
        EXPECT_EQ(text16(string.value), text + u'\0');
    }
    // The translation names the table: language 0x0409, code page 1252.
    const VersionBlock& var = root.children[1];
    EXPECT_EQ(var.key, u"VarFileInfo");
    ASSERT_EQ(var.children.size(), 1u);
    EXPECT_EQ(var.children[0].key, u"Translation");
    EXPECT_EQ(var.children[0].type, 0u);
    EXPECT_EQ(var.children[0].value, (Bytes{0x09, 0x04, 0xE4, 0x04}));

    Bytes cut(record.begin(), record.end() - 4);
    EXPECT_FALSE(checkVersionRecord(viewOf(cut), &error));
    EXPECT_FALSE(checkVersionRecord(ByteView{(const unsigned char*)"0123", 4}, &error));
}

TEST(PackVersionRecord, TextsAreBoundByTheRecordsSixtyFourKilobytes)
{
    uint16_t zero[4] = {0, 0, 0, 0};
    Bytes record;
    std::string error;
    // A text of 32000 units fits; the record's length is its 16 bits.
    ASSERT_TRUE(versionRecord(zero, zero, {{"Comments", std::string(32000, 'a')}}, &record, &error))
        << error;
    EXPECT_LE(record.size(), 0xFFFFu);
    VersionBlock root;
    size_t length;
    ASSERT_TRUE(readBlock(record, 0, &root, &length));
    EXPECT_EQ(root.children[0].children[0].children[0].valueLength, 32001u);
    // Two such texts do not, nor one of 33000 units.
    EXPECT_FALSE(versionRecord(zero, zero,
                               {{"Comments", std::string(32000, 'a')},
                                {"FileDescription", std::string(32000, 'b')}},
                               &record, &error));
    EXPECT_EQ(error, "the version texts are too long together: the version record holds 64 KB");
    EXPECT_FALSE(versionRecord(zero, zero, {{"Comments", std::string(33000, 'a')}}, &record,
                               &error));
    EXPECT_EQ(error, "the Comments text is too long for the version record, which holds 64 KB");
}

}  // namespace
