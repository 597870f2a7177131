// The JAR checks made through ForwardReader, on JARs in memory: the
// class-file versions found wherever an entry lies against the buffer's
// bounds.
#include <gtest/gtest.h>

#include <numeric>

#include "jar/jar.h"

namespace {

struct ZipItem {
    std::string name;
    Bytes data;            // as stored: deflated data when method is 8
    uint16_t method;
};

// A class file's first bytes and a body.
Bytes classFile(unsigned major, size_t body) {
    Bytes out = {0xCA, 0xFE, 0xBA, 0xBE, 0, 0, (unsigned char)(major >> 8), (unsigned char)major};
    for (size_t i = 0; i < body; i++) {
        out.push_back((unsigned char)(i * 13));
    }
    return out;
}

// A deflate stream of stored blocks: `empty` empty ones, then the data.
Bytes storedBlocks(const Bytes& data, size_t empty) {
    Bytes out;
    for (size_t i = 0; i < empty; i++) {
        out.insert(out.end(), {0x00, 0x00, 0x00, 0xFF, 0xFF});
    }
    out.push_back(0x01);
    appendLe16(&out, (uint16_t)data.size());
    appendLe16(&out, (uint16_t)~data.size());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A ZIP archive of the items; the central directory lists them in `order`
// (item indexes; every item once when empty). `localOffsets` gets where each
// item's local header lies.
Bytes makeZip(const std::vector<ZipItem>& items, std::vector<size_t> order = {},
              std::vector<size_t>* localOffsets = NULL) {
    Bytes out;
    std::vector<size_t> offsets;
    for (const ZipItem& item : items) {
        offsets.push_back(out.size());
        appendLe32(&out, 0x04034B50);
        appendLe16(&out, 20);
        appendLe16(&out, 0);
        appendLe16(&out, item.method);
        appendLe32(&out, 0);   // time and date
        appendLe32(&out, 0);   // CRC, which the checks do not read
        appendLe32(&out, (uint32_t)item.data.size());
        appendLe32(&out, (uint32_t)item.data.size());
        appendLe16(&out, (uint16_t)item.name.size());
        appendLe16(&out, 0);
        out.insert(out.end(), item.name.begin(), item.name.end());
        out.insert(out.end(), item.data.begin(), item.data.end());
    }
    if (order.empty()) {
        order.resize(items.size());
        std::iota(order.begin(), order.end(), 0);
    }
    size_t directory = out.size();
    for (size_t i : order) {
        const ZipItem& item = items[i];
        appendLe32(&out, 0x02014B50);
        appendLe16(&out, 20);
        appendLe16(&out, 20);
        appendLe16(&out, 0);
        appendLe16(&out, item.method);
        appendLe32(&out, 0);
        appendLe32(&out, 0);
        appendLe32(&out, (uint32_t)item.data.size());
        appendLe32(&out, (uint32_t)item.data.size());
        appendLe16(&out, (uint16_t)item.name.size());
        for (int k = 0; k < 4; k++) {
            appendLe16(&out, 0);   // extra, comment, disk, internal attributes
        }
        appendLe32(&out, 0);
        appendLe32(&out, (uint32_t)offsets[i]);
        out.insert(out.end(), item.name.begin(), item.name.end());
    }
    size_t directorySize = out.size() - directory;
    appendLe32(&out, 0x06054B50);
    appendLe32(&out, 0);
    appendLe16(&out, (uint16_t)order.size());
    appendLe16(&out, (uint16_t)order.size());
    appendLe32(&out, (uint32_t)directorySize);
    appendLe32(&out, (uint32_t)directory);
    appendLe16(&out, 0);
    if (localOffsets != NULL) {
        *localOffsets = offsets;
    }
    return out;
}

ZipItem manifestItem() {
    std::string text = "Manifest-Version: 1.0\r\nMain-Class: app.C0\r\n\r\n";
    return ZipItem{"META-INF/MANIFEST.MF", Bytes(text.begin(), text.end()), 0};
}

// checkJar for the class path, then finishJarCheck on a pass of its own,
// with the least buffer the checks take.
bool checkWhole(const Bytes& zip, JarFacts* facts, std::string* error) {
    MemorySource jar(viewOf(zip));
    Bytes buffer(JAR_BUFFER_MIN);
    JarCheck check;
    if (!checkJar(&jar, READ_AS_CLASS_PATH, buffer.data(), buffer.size(), facts, &check, error)) {
        return false;
    }
    ForwardReader reader(&jar, 0, zip.size(), buffer.data(), buffer.size(), NULL);
    return finishJarCheck(&jar, &reader, check, facts, error);
}

// Classes app/C0 ... of version 50, spread over several buffers' worth.
std::vector<ZipItem> manyClasses(size_t count) {
    std::vector<ZipItem> items = {manifestItem()};
    for (size_t i = 0; i < count; i++) {
        items.push_back(ZipItem{"app/C" + std::to_string(i) + ".class", classFile(50, 90 + i % 37), 0});
    }
    return items;
}

TEST(PackJarScan, TheNewestClassIsFoundWhereverItLies)
{
    std::vector<ZipItem> items = manyClasses(1500);
    std::vector<size_t> offsets;
    Bytes zip = makeZip(items, {}, &offsets);
    ASSERT_GT(zip.size(), 2 * JAR_BUFFER_MIN);
    // Every class in turn is the one of version 61, its header and first
    // bytes lying anywhere against the bounds of the buffer.
    for (size_t i = 1; i < items.size(); i++) {
        size_t major = offsets[i] + 30 + items[i].name.size() + 7;
        zip[major] = 61;
        JarFacts facts;
        std::string error;
        ASSERT_TRUE(checkWhole(zip, &facts, &error)) << error;
        ASSERT_EQ(facts.newestMajor, 61u) << items[i].name;
        ASSERT_EQ(facts.newestClass, items[i].name);
        zip[major] = 50;
    }
}

TEST(PackJarScan, DirectoryOrderNamesTheNewestAndOddLayoutsAreRead)
{
    std::vector<ZipItem> items = manyClasses(1600);
    items[300].data = classFile(55, 120);
    items[1200].data = classFile(55, 120);
    // Its first bytes lie beyond the 1024 bytes read at first.
    items[800] = ZipItem{"app/Late.class", storedBlocks(classFile(55, 100), 400), 8};
    struct Case {
        const char* what;
        std::vector<size_t> order;
        const char* newest;
    } cases[] = {
        {"file order", {}, "app/C299.class"},
        {"directory backwards", {}, "app/C1199.class"},
        {"a class listed twice", {}, "app/C299.class"},
    };
    std::vector<size_t>& backwards = cases[1].order;
    std::vector<size_t>& twice = cases[2].order;
    for (size_t i = 0; i < items.size(); i++) {
        backwards.push_back(items.size() - 1 - i);
        twice.push_back(i);
    }
    // The manifest must come first in the file, not in the directory.
    twice.insert(twice.begin() + 900, 300);
    for (const Case& c : cases) {
        JarFacts facts;
        std::string error;
        ASSERT_TRUE(checkWhole(makeZip(items, c.order), &facts, &error)) << c.what << ": " << error;
        EXPECT_EQ(facts.newestMajor, 55u) << c.what;
        EXPECT_EQ(facts.newestClass, c.newest) << c.what;
    }

    // The late class alone is the newest: its whole data are read.
    items[300].data = classFile(50, 120);
    items[1200].data = classFile(50, 120);
    JarFacts facts;
    std::string error;
    ASSERT_TRUE(checkWhole(makeZip(items), &facts, &error)) << error;
    EXPECT_EQ(facts.newestClass, "app/Late.class");
}

TEST(PackJarScan, AnEntryWithoutItsLocalHeaderIsRefused)
{
    std::vector<ZipItem> items = manyClasses(1500);
    std::vector<size_t> offsets;
    Bytes zip = makeZip(items, {}, &offsets);
    for (size_t i : {(size_t)1, (size_t)700, items.size() - 1}) {
        Bytes damaged = zip;
        damaged[offsets[i]] = 'X';
        JarFacts facts;
        std::string error;
        EXPECT_FALSE(checkWhole(damaged, &facts, &error)) << i;
        EXPECT_EQ(error, "not a valid ZIP archive (the entry " + items[i].name + " has no local header)");
    }
}

}  // namespace
