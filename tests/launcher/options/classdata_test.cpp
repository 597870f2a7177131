// The names of class-data archives: one per executable, runtime and build.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>
#include <string>

#include "options/classdata.h"

namespace {

// The stamp of these numbers, in this order.
unsigned long long stampOf(std::initializer_list<unsigned long long> numbers)
{
    unsigned long long stamp = 0;
    for (unsigned long long n : numbers)
        stamp = addToStamp(stamp, n);
    return stamp;
}

// A class path whose lib JAR has this size and write time, on a runtime
// whose base archive begins so.
const unsigned long long STAMP = stampOf({2000, 77, 0xf00baba2});

std::string nameOf(const char *exe, const char *runtime, unsigned long long size,
                   unsigned long long time, const char *classPath,
                   unsigned long long stamp = STAMP)
{
    char name[260];
    EXPECT_TRUE(
        classDataArchiveName(name, sizeof name, exe, runtime, size, time, classPath, stamp));
    return name;
}

std::string prefixOf(const char *exe, const char *runtime)
{
    char prefix[260];
    EXPECT_TRUE(classDataArchivePrefix(prefix, sizeof prefix, exe, runtime));
    return prefix;
}

const char *EXE = "C:\\Apps\\My.App.exe";
const char *JVM = "C:\\Java\\jdk-25\\bin\\server\\jvm.dll";
const char *CLASS_PATH = "-Djava.class.path=C:\\Apps\\My.App.exe";

TEST(ClassDataArchive, NamedAfterTheExecutableWithItsPrefixFirst)
{
    std::string prefix = prefixOf(EXE, JVM);
    std::string name = nameOf(EXE, JVM, 1000, 42, CLASS_PATH);
    // "My.App" (the last extension goes), "-", 16 digits, "-", 16 digits.
    ASSERT_EQ(prefix.size(), 6u + 1 + 16);
    EXPECT_EQ(prefix.substr(0, 7), "My.App-");
    EXPECT_EQ(prefix.find_first_not_of("0123456789abcdef", 7), std::string::npos);
    EXPECT_EQ(name.substr(0, prefix.size() + 1), prefix + "-");
    EXPECT_EQ(name.size(), prefix.size() + 1 + 16 + 4);
    EXPECT_EQ(name.substr(name.size() - 4), ".jsa");
}

TEST(ClassDataArchive, EachRuntimeAndEachBuildHasItsOwn)
{
    std::string base = nameOf(EXE, JVM, 1000, 42, CLASS_PATH);
    // Windows compares paths without regard to letter case.
    EXPECT_EQ(nameOf("c:\\apps\\MY.APP.EXE", "C:\\JAVA\\JDK-25\\BIN\\SERVER\\JVM.DLL", 1000, 42,
                     CLASS_PATH).substr(7),
              base.substr(7));
    const std::string others[] = {
        nameOf("C:\\Other\\My.App.exe", JVM, 1000, 42, CLASS_PATH),
        nameOf(EXE, "C:\\Java\\jdk-21\\bin\\server\\jvm.dll", 1000, 42, CLASS_PATH),
        nameOf(EXE, JVM, 1001, 42, CLASS_PATH),
        nameOf(EXE, JVM, 1000, 43, CLASS_PATH),
        nameOf(EXE, JVM, 1000, 42, "-Djava.class.path=C:\\Apps\\My.App.exe;C:\\Apps\\lib"),
        // A lib JAR rebuilt (its size, its time), the runtime updated in
        // place (its base archive), a JAR more.
        nameOf(EXE, JVM, 1000, 42, CLASS_PATH, stampOf({2001, 77, 0xf00baba2})),
        nameOf(EXE, JVM, 1000, 42, CLASS_PATH, stampOf({2000, 78, 0xf00baba2})),
        nameOf(EXE, JVM, 1000, 42, CLASS_PATH, stampOf({2000, 77, 0xf00babb2})),
        nameOf(EXE, JVM, 1000, 42, CLASS_PATH, stampOf({2000, 77, 0xf00baba2, 1})),
        // The same numbers in another order: two JARs that swapped sizes.
        nameOf(EXE, JVM, 1000, 42, CLASS_PATH, stampOf({77, 2000, 0xf00baba2})),
    };
    for (const std::string &other : others)
        EXPECT_NE(other, base);
    // Another build keeps the prefix by which its predecessor is found.
    EXPECT_EQ(others[2].substr(0, 23), base.substr(0, 23));
    EXPECT_NE(others[1].substr(0, 23), base.substr(0, 23));
}

TEST(ClassDataArchive, ANameThatDoesNotFitIsRefused)
{
    char name[44];
    EXPECT_FALSE(classDataArchiveName(name, sizeof name, EXE, JVM, 1, 2, CLASS_PATH, STAMP));
    char enough[45];
    EXPECT_TRUE(classDataArchiveName(enough, sizeof enough, EXE, JVM, 1, 2, CLASS_PATH, STAMP));
}

TEST(ClassDataArchive, OnlyADynamicArchiveLooksLikeOne)
{
    const unsigned char archive[] = {0xa8, 0xab, 0x0b, 0xf0, 0x97, 0x92};
    const unsigned char staticArchive[] = {0xd6, 0xba, 0xda, 0xf0};
    const unsigned char junk[] = {'j', 'u', 'n', 'k'};
    EXPECT_TRUE(looksLikeClassDataArchive(archive, sizeof archive));
    EXPECT_FALSE(looksLikeClassDataArchive(archive, 3));
    EXPECT_FALSE(looksLikeClassDataArchive(staticArchive, sizeof staticArchive));
    EXPECT_FALSE(looksLikeClassDataArchive(junk, sizeof junk));
    EXPECT_FALSE(looksLikeClassDataArchive(junk, 0));
}

TEST(ClassDataArchive, AnArchiveIsKeptOnlyInItsRuntimesOwnFormat)
{
    // Magic number, checksum and format version, as Java 25 and 17 write
    // them: a dynamic archive, and each runtime's base archive.
    const unsigned char dynamic25[] = {0xa8, 0xab, 0x0b, 0xf0, 1, 2, 3, 4, 0x13, 0, 0, 0};
    const unsigned char base25[] = {0xa2, 0xab, 0x0b, 0xf0, 9, 9, 9, 9, 0x13, 0, 0, 0};
    const unsigned char dynamic17[] = {0xa8, 0xab, 0x0b, 0xf0, 1, 2, 3, 4, 0x0b, 0, 0, 0};
    const unsigned char base17[] = {0xa2, 0xab, 0x0b, 0xf0, 9, 9, 9, 9, 0x0b, 0, 0, 0};
    EXPECT_TRUE(fitsClassDataFormat(dynamic25, sizeof dynamic25, base25, sizeof base25));
    EXPECT_TRUE(fitsClassDataFormat(dynamic17, sizeof dynamic17, base17, sizeof base17));
    EXPECT_FALSE(fitsClassDataFormat(dynamic17, sizeof dynamic17, base25, sizeof base25));
    EXPECT_FALSE(fitsClassDataFormat(dynamic25, sizeof dynamic25, base17, sizeof base17));
    // A base archive is no archive the VM writes for the application, and
    // what is no base archive tells no format.
    EXPECT_FALSE(fitsClassDataFormat(base25, sizeof base25, base25, sizeof base25));
    EXPECT_FALSE(fitsClassDataFormat(dynamic25, sizeof dynamic25, dynamic25, sizeof dynamic25));
    // Too short to tell.
    EXPECT_FALSE(fitsClassDataFormat(dynamic25, 11, base25, sizeof base25));
    EXPECT_FALSE(fitsClassDataFormat(dynamic25, sizeof dynamic25, base25, 11));
}

TEST(ClassDataArchive, TheFirstBytesOfRealArchivesTellTheirRuntime)
{
    // The first 12 bytes of JDK 17's and Temurin 25's base archives
    // (lib/server/classes.jsa) and of a dynamic archive each wrote: the
    // magic number, the header's checksum and the format version (11, 19)
    // at 8 in both layouts.
    const unsigned char base17[] = {0xa2, 0xab, 0x0b, 0xf0, 0xe2, 0xaa, 0x52, 0xbc, 0x0b, 0, 0, 0};
    const unsigned char base25[] = {0xa2, 0xab, 0x0b, 0xf0, 0x16, 0xe4, 0xb0, 0xf6, 0x13, 0, 0, 0};
    const unsigned char dynamic17[] = {0xa8, 0xab, 0x0b, 0xf0, 0xb8, 0x13, 0x1e, 0xd8, 0x0b, 0, 0, 0};
    const unsigned char dynamic25[] = {0xa8, 0xab, 0x0b, 0xf0, 0xd1, 0x6f, 0x32, 0x43, 0x13, 0, 0, 0};
    const struct {
        const unsigned char *archive, *base;
        size_t changedAt; // a byte changed there, or 12 for none
        bool fits;
    } cases[] = {
        {dynamic17, base17, 12, true},
        {dynamic25, base25, 12, true},
        {dynamic17, base25, 12, false},
        {dynamic25, base17, 12, false},
        // The version changed in any of its bytes: the VM passes it over
        // silently and keeps it, so it must go.
        {dynamic17, base17, 8, false},
        {dynamic17, base17, 11, false},
        {dynamic25, base25, 9, false},
        // The magic number: no dynamic archive.
        {dynamic17, base17, 0, false},
        // The checksum is the archive's own.
        {dynamic17, base17, 4, true},
    };
    for (const auto &c : cases) {
        unsigned char archive[12];
        std::copy(c.archive, c.archive + 12, archive);
        if (c.changedAt < 12)
            archive[c.changedAt] ^= 0x40;
        EXPECT_EQ(fitsClassDataFormat(archive, sizeof archive, c.base, 12), c.fits)
            << (c.archive == dynamic17 ? "17" : "25") << " on " << (c.base == base17 ? "17" : "25")
            << " changed at " << c.changedAt;
    }
}

// A dynamic archive's header in Java 17's format (version 11, regions of
// 72 bytes from 16 on) or Java 25's (version 19, 96 bytes from 24 on) with
// the regions each wrote for a small application: (offset, length) each.
std::vector<unsigned char> header17(unsigned version = 11)
{
    std::vector<unsigned char> h(CLASS_DATA_HEADER_SIZE, 0);
    const unsigned char head[] = {0xa8, 0xab, 0x0b, 0xf0, 1, 2, 3, 4};
    std::copy(head, head + sizeof head, h.begin());
    h[8] = static_cast<unsigned char>(version);
    const unsigned long long regions[][2] = {{0x1000, 0xb458}, {0xd000, 0xd3a8}, {0x1b000, 0x650}};
    size_t first = version == 19 ? 24 : 16, size = version == 19 ? 96 : 72;
    for (size_t r = 0; r < 3; r++) {
        for (int field = 0; field < 2; field++) {
            for (int i = 0; i < 8; i++) {
                h[first + size * r + (field == 0 ? 24 : 40) + i] =
                    static_cast<unsigned char>(regions[r][field] >> (8 * i));
            }
        }
    }
    return h;
}

TEST(ClassDataArchive, AJava17ArchiveCutShortIsToldFromAWholeOne)
{
    for (unsigned version : {11u, 19u}) {
        std::vector<unsigned char> h = header17(version);
        // Its last region ends at 0x1b650; the VM pads the file to 0x1c000.
        EXPECT_TRUE(classDataArchiveWhole(h.data(), h.size(), 0x1c000, 64)) << version;
        EXPECT_TRUE(classDataArchiveWhole(h.data(), h.size(), 0x1b650, 64)) << version;
        EXPECT_FALSE(classDataArchiveWhole(h.data(), h.size(), 0x1b64f, 64)) << version;
        EXPECT_FALSE(classDataArchiveWhole(h.data(), h.size(), 0xe000, 64)) << version;
        EXPECT_FALSE(classDataArchiveWhole(h.data(), h.size(), 1000, 64)) << version;
    }
    std::vector<unsigned char> h = header17();
    // A header cut short, in any format.
    EXPECT_FALSE(classDataArchiveWhole(h.data(), 100, 100, 64));
    EXPECT_FALSE(classDataArchiveWhole(header17(0x13).data(), 100, 100, 64));
    // A region said to lie beyond any file (a damaged offset) is no whole.
    h[16 + 24 + 7] = 0xff;
    EXPECT_FALSE(classDataArchiveWhole(h.data(), h.size(), 0x1c000, 64));
    // Formats whose layout is not known here, and what is no archive,
    // pass (the format check and the VM judge those).
    std::vector<unsigned char> other = header17(0x15);
    EXPECT_TRUE(classDataArchiveWhole(other.data(), other.size(), 1000, 64));
    const unsigned char junk[] = {'j', 'u', 'n', 'k'};
    EXPECT_TRUE(classDataArchiveWhole(junk, sizeof junk, 4, 64));
}

// A dynamic archive of Debian's 32-bit JDK 17 for the traits application:
// its regions are 48 bytes from 12 on, offset and length 4 bytes each (at
// 24 and 32), as a 32-bit VM lays out its header.
std::vector<unsigned char> header17of32Bits()
{
    std::vector<unsigned char> h(CLASS_DATA_HEADER_SIZE, 0);
    const unsigned char head[] = {0xa8, 0xab, 0x0b, 0xf0, 1, 2, 3, 4, 11, 0, 0, 0};
    std::copy(head, head + sizeof head, h.begin());
    const unsigned long regions[][2] = {{4096, 106384}, {110592, 170720}, {282624, 8664}};
    for (size_t r = 0; r < 3; r++) {
        for (int field = 0; field < 2; field++) {
            for (int i = 0; i < 4; i++) {
                h[12 + 48 * r + (field == 0 ? 24 : 32) + i] =
                    static_cast<unsigned char>(regions[r][field] >> (8 * i));
            }
        }
    }
    return h;
}

TEST(ClassDataArchive, AnArchiveOfA32BitRuntimeIsReadInItsOwnLayout)
{
    std::vector<unsigned char> h = header17of32Bits();
    // Its last region ends at 291288; the VM wrote a file of 294912 bytes.
    EXPECT_TRUE(classDataArchiveWhole(h.data(), h.size(), 294912, 32));
    EXPECT_TRUE(classDataArchiveWhole(h.data(), h.size(), 291288, 32));
    EXPECT_FALSE(classDataArchiveWhole(h.data(), h.size(), 291287, 32));
    EXPECT_FALSE(classDataArchiveWhole(h.data(), h.size(), 110000, 32));
    // A 64-bit runtime's archive is read in the 64-bit layout only.
    std::vector<unsigned char> wide = header17();
    EXPECT_TRUE(classDataArchiveWhole(wide.data(), wide.size(), 0x1c000, 64));
    EXPECT_FALSE(classDataArchiveWhole(wide.data(), wide.size(), 0x1b64f, 64));
}

// The region table of a dynamic archive as JDK 17 and Temurin 25 wrote it
// for a small application (64-bit): magic, checksum, version, and for
// each region its CRC-32 (at the region's start), offset and length.
struct RealRegion {
    unsigned long crc;
    unsigned long long offset, length;
};
std::vector<unsigned char> realHeader(unsigned version, const std::vector<RealRegion> &regions)
{
    std::vector<unsigned char> h(CLASS_DATA_HEADER_SIZE, 0);
    const unsigned char head[] = {0xa8, 0xab, 0x0b, 0xf0, 0xb8, 0x13, 0x1e, 0xd8};
    std::copy(head, head + sizeof head, h.begin());
    h[8] = static_cast<unsigned char>(version);
    size_t first = version == 19 ? 24 : 16, size = version == 19 ? 96 : 72;
    for (size_t r = 0; r < regions.size(); r++) {
        unsigned char *at = h.data() + first + size * r;
        for (int i = 0; i < 8; i++) {
            if (i < 4)
                at[i] = static_cast<unsigned char>(regions[r].crc >> (8 * i));
            at[24 + i] = static_cast<unsigned char>(regions[r].offset >> (8 * i));
            at[40 + i] = static_cast<unsigned char>(regions[r].length >> (8 * i));
        }
    }
    return h;
}

TEST(ClassDataArchive, TheRegionsAndTheirCrcAreReadInEachKnownLayout)
{
    const std::vector<RealRegion> jdk17 = {
        {0x8b8ead0a, 0x1000, 51760}, {0xfe80f2aa, 0xe000, 62616}, {0xbd1d18db, 0x1e000, 1816}};
    const std::vector<RealRegion> temurin25 = {
        {0xbe26256a, 0x1000, 59424}, {0x5f7b9798, 0x10000, 80848}, {0xd0c10056, 0x24000, 2168}};
    for (const auto &known : {std::make_pair(11u, jdk17), std::make_pair(19u, temurin25)}) {
        std::vector<unsigned char> h = realHeader(known.first, known.second);
        ClassDataRegion regions[CLASS_DATA_MOST_REGIONS];
        size_t count = 99;
        ASSERT_TRUE(classDataRegions(h.data(), h.size(), 64, regions, &count)) << known.first;
        ASSERT_EQ(count, known.second.size());
        for (size_t r = 0; r < count; r++) {
            EXPECT_EQ(regions[r].crc, known.second[r].crc) << known.first << " " << r;
            EXPECT_EQ(regions[r].offset, known.second[r].offset) << known.first << " " << r;
            EXPECT_EQ(regions[r].length, known.second[r].length) << known.first << " " << r;
        }
        // Cut short, it tells nothing.
        EXPECT_FALSE(classDataRegions(h.data(), CLASS_DATA_HEADER_SIZE - 1, 64, regions, &count));
    }
    // There is no 32-bit Java 25.
    std::vector<unsigned char> wide25 = realHeader(19, temurin25);
    size_t none = 99;
    EXPECT_FALSE(classDataRegions(wide25.data(), wide25.size(), 32, nullptr, &none));
    EXPECT_EQ(none, 0u);
    // A 32-bit JDK 17's archive: three regions in use, in its own layout.
    std::vector<unsigned char> narrow = header17of32Bits();
    ClassDataRegion regions[CLASS_DATA_MOST_REGIONS];
    size_t count = 0;
    EXPECT_TRUE(classDataRegions(narrow.data(), narrow.size(), 32, regions, &count));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(regions[2].offset, 282624u);
    // A format whose layout is not known, and what is no archive.
    std::vector<unsigned char> other = realHeader(0x15, jdk17);
    EXPECT_FALSE(classDataRegions(other.data(), other.size(), 64, regions, &count));
    EXPECT_EQ(count, 0u);
    std::vector<unsigned char> junk(CLASS_DATA_HEADER_SIZE, 'j');
    EXPECT_FALSE(classDataRegions(junk.data(), junk.size(), 64, regions, &count));
}

TEST(ClassDataArchive, TheCrcIsZlibsAndGoesOnAcrossPieces)
{
    const unsigned char check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(classDataCrc(0, check, sizeof check), 0xcbf43926UL);
    EXPECT_EQ(classDataCrc(classDataCrc(0, check, 4), check + 4, 5), 0xcbf43926UL);
    EXPECT_EQ(classDataCrc(0, check, 0), 0UL);
    // One bit changed anywhere changes it.
    unsigned char changed[sizeof check];
    for (size_t i = 0; i < sizeof check; i++) {
        std::copy(check, check + sizeof check, changed);
        changed[i] ^= 0x01;
        EXPECT_NE(classDataCrc(0, changed, sizeof changed), 0xcbf43926UL) << i;
    }
}

// Each path of a Class-Path value, or "!" where a name cannot be had.
std::vector<std::string> classPathJarsOf(const char *exe, const char *value, size_t capacity = 260)
{
    std::vector<std::string> paths;
    const char *rest = value;
    for (;;) {
        char path[260];
        bool found = false;
        if (!nextClassPathJar(path, capacity, exe, &rest, &found)) {
            paths.push_back("!");
            return paths;
        }
        if (!found)
            return paths;
        paths.push_back(path);
    }
}

TEST(ClassDataArchive, ClassPathJarsAreFoundWhereTheVmLooks)
{
    // As Java 17 and 25 record them for an archive (measured with
    // -Xlog:class+path): the executable's folder and the name as written.
    const char *exe = "C:\\Apps\\My App\\App.exe";
    const struct {
        const char *value;
        std::vector<std::string> paths;
    } cases[] = {
        {"lib.jar", {"C:\\Apps\\My App\\lib.jar"}},
        {"a.jar lib/b.jar", {"C:\\Apps\\My App\\a.jar", "C:\\Apps\\My App\\lib/b.jar"}},
        // Runs of spaces and spaces at either end name nothing.
        {"  a.jar   b.jar ", {"C:\\Apps\\My App\\a.jar", "C:\\Apps\\My App\\b.jar"}},
        {"", {}},
        {"   ", {}},
        // No %-escape decoded: the VM looks for "my%20lib.jar" itself.
        {"my%20lib.jar", {"C:\\Apps\\My App\\my%20lib.jar"}},
        // A tab is part of a name; upward stays upward.
        {"a.jar\tb.jar", {"C:\\Apps\\My App\\a.jar\tb.jar"}},
        {"../shared/c.jar", {"C:\\Apps\\My App\\../shared/c.jar"}},
        // An absolute path or URL is appended all the same, as the VM
        // does: the file it then looks for is missing.
        {"/C:/lib/d.jar file:/C:/lib/e.jar",
         {"C:\\Apps\\My App\\/C:/lib/d.jar", "C:\\Apps\\My App\\file:/C:/lib/e.jar"}},
        // A name outside ASCII is refused where it comes.
        {"a.jar caf\xc3\xa9.jar b.jar", {"C:\\Apps\\My App\\a.jar", "!"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(classPathJarsOf(exe, c.value), c.paths) << c.value;
    // An executable named without a folder: the names alone.
    EXPECT_EQ(classPathJarsOf("App.exe", "a.jar"), std::vector<std::string>{"a.jar"});
}

TEST(ClassDataArchive, AClassPathJarThatDoesNotFitIsRefused)
{
    const char *exe = "C:\\A\\App.exe"; // a folder of 5 bytes
    EXPECT_EQ(classPathJarsOf(exe, "abcd.jar", 14), std::vector<std::string>{"C:\\A\\abcd.jar"});
    EXPECT_EQ(classPathJarsOf(exe, "abcde.jar", 14), std::vector<std::string>{"!"});
}

} // namespace
