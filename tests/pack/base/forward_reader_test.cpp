// Reading a large input in order through one buffer (ForwardReader): the
// views, and what reaches the sink.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/base.h"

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

}  // namespace
