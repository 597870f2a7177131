// Reading a large input in order through one buffer (ForwardReader), and
// the JAR checks made that way, on JARs in memory: the views, what reaches
// the sink, and the class-file versions found wherever an entry lies against
// the buffer's bounds.
#include <gtest/gtest.h>

#include <numeric>

#include "pack.h"

namespace {

// Collects what it is given.
class Collector : public ByteSink {
public:
    bool take(ByteView bytes, std::string*) {
        taken.insert(taken.end(), bytes.data, bytes.data + bytes.size);
        pieces++;
        return true;
    }
    Bytes taken;
    size_t pieces = 0;
};

// Refuses everything.
class Refuser : public ByteSink {
public:
    bool take(ByteView, std::string* error) {
        *error = "disk full";
        return false;
    }
};

Bytes counting(size_t n) {
    Bytes out(n);
    for (size_t i = 0; i < n; i++) {
        out[i] = (unsigned char)(i * 7 + i / 251);
    }
    return out;
}

TEST(PackForwardReader, ViewsShowTheSourceAndTheSinkGetsEveryByteOnceInOrder)
{
    const Bytes source = counting(1000);
    // (offset, size) views in order; some fit the window, some slide it,
    // some jump past it, some reach past the end.
    struct Case {
        const char* what;
        size_t capacity;
        std::vector<std::pair<size_t, size_t>> views;
    } cases[] = {
        {"no views", 64, {}},
        {"small steps", 64, {{0, 10}, {5, 10}, {60, 10}, {61, 64}, {200, 1}}},
        {"a view as large as the buffer", 64, {{3, 64}, {66, 64}, {130, 64}}},
        {"jumps over many buffers", 64, {{10, 4}, {700, 20}, {990, 20}}},
        {"past the end", 64, {{995, 20}, {1000, 5}, {4000, 1}}},
        {"buffer larger than the source", 4096, {{0, 1000}, {999, 1}}},
    };
    // Each case with a sink and without one.
    for (const Case& c : cases) {
        for (bool withSink : {true, false}) {
            Bytes buffer(c.capacity);
            MemorySource memory(viewOf(source));
            Collector sink;
            ForwardReader reader(&memory, 0, source.size(), buffer.data(), buffer.size(),
                                 withSink ? &sink : NULL);
            std::string error;
            for (const auto& v : c.views) {
                ByteView view;
                ASSERT_TRUE(reader.view(v.first, v.second, &view, &error)) << c.what << ": " << error;
                size_t expected =
                    v.first >= source.size() ? 0 : std::min(v.second, source.size() - v.first);
                ASSERT_EQ(view.size, expected) << c.what << " at " << v.first;
                EXPECT_TRUE(std::equal(view.data, view.data + view.size, source.begin() + (long)v.first))
                    << c.what << " at " << v.first << (withSink ? "" : " without a sink");
                EXPECT_LE(reader.position(), v.first) << c.what;
            }
            ASSERT_TRUE(reader.finish(&error)) << c.what << ": " << error;
            EXPECT_EQ(sink.taken, withSink ? source : Bytes()) << c.what;
        }
    }
}

TEST(PackForwardReader, WithoutASinkOnlyWhatIsViewedIsRead)
{
    // A source whose middle cannot be read: skipping it must not touch it.
    class Holed : public MemorySource {
    public:
        explicit Holed(ByteView bytes) : MemorySource(bytes) {}
        bool read(uint64_t offset, unsigned char* out, size_t n, std::string* error) {
            if (offset < 600 && offset + n > 400) {
                *error = "hole";
                return false;
            }
            return MemorySource::read(offset, out, n, error);
        }
    };
    const Bytes source = counting(1000);
    Holed holed(viewOf(source));
    Bytes buffer(100);
    ForwardReader reader(&holed, 0, 1000, buffer.data(), buffer.size(), NULL);
    ByteView view;
    std::string error;
    ASSERT_TRUE(reader.view(300, 100, &view, &error)) << error;
    ASSERT_TRUE(reader.view(600, 100, &view, &error)) << error;
    EXPECT_EQ(view.data[0], source[600]);
    ASSERT_TRUE(reader.finish(&error)) << error;
}

TEST(PackForwardReader, ReadsOutOfOrderAndFailuresAreRefused)
{
    const Bytes source = counting(1000);
    MemorySource memory(viewOf(source));
    Bytes buffer(64);
    ByteView view;
    std::string error;

    Collector sink;
    ForwardReader reader(&memory, 0, 1000, buffer.data(), buffer.size(), &sink);
    ASSERT_TRUE(reader.view(500, 10, &view, &error));
    EXPECT_FALSE(reader.view(499, 1, &view, &error));
    EXPECT_FALSE(reader.view(500, 65, &view, &error));

    // The sink's failure and the source's end come back as errors.
    Refuser refuser;
    ForwardReader refused(&memory, 0, 1000, buffer.data(), buffer.size(), &refuser);
    EXPECT_FALSE(refused.view(200, 10, &view, &error));
    EXPECT_EQ(error, "disk full");
    ForwardReader beyond(&memory, 0, 1200, buffer.data(), buffer.size(), NULL);
    EXPECT_FALSE(beyond.view(990, 20, &view, &error));
}

// ---------------------------------------------------------------------------
// JARs in memory.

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
