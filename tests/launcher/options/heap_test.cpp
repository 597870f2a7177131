// Heap sizes as a share of memory: the options each runtime gets.
#include <gtest/gtest.h>

#include <cstring>

#include "options/heap.h"

namespace {

// The unit of the tables' memory figures, kept unsigned and 64 bits wide so that 16 * GIB does not
// overflow.
const unsigned long long GIB = 1024ULL * 1024ULL * 1024ULL;

// The two option texts a request must give. An empty text means that no option is wanted for that
// size.
struct Expected {
    const char *max;
    const char *initial;
};

void expectOptions(const HeapRequest &request, const Expected &expected, const char *what)
{
    HeapOptions options;
    // Filled with 'x' so that composeHeapOptions has to write an empty answer itself: a text it
    // left alone would not compare equal to "".
    memset(&options, 'x', sizeof options);
    composeHeapOptions(&request, &options);
    EXPECT_STREQ(options.max, expected.max) << what;
    EXPECT_STREQ(options.initial, expected.initial) << what;
}

TEST(Heap, PercentagesForTheRuntimesThatTakeThem)
{
    // A request holds, in order, the maximum and initial shares in percent, the runtime's feature
    // and update numbers, the memory in bytes, the runtime's bits and whether the user names a
    // size. A share of 0 asks for nothing. Percentages are taken from 10 on and by 8 from update
    // 191 on.
    struct {
        const char *what;
        HeapRequest request;
        Expected expected;
    } cases[] = {
        {"17", {50, 10, 17, 9, 16 * GIB, 64, false},
         {"-XX:MaxRAMPercentage=50.0", "-XX:InitialRAMPercentage=10.0"}},
        {"10", {75, 0, 10, 0, 8 * GIB, 64, false}, {"-XX:MaxRAMPercentage=75.0", ""}},
        {"8u191", {100, 100, 8, 191, 4 * GIB, 64, false},
         {"-XX:MaxRAMPercentage=100.0", "-XX:InitialRAMPercentage=100.0"}},
        {"only the initial share", {0, 25, 21, 1, 4 * GIB, 64, false},
         {"", "-XX:InitialRAMPercentage=25.0"}},
        // The runtime sizes the heap itself: a size the user names wins
        // there, and the memory need not be known.
        {"the user names a size", {50, 10, 17, 9, 16 * GIB, 64, true},
         {"-XX:MaxRAMPercentage=50.0", "-XX:InitialRAMPercentage=10.0"}},
        {"memory unknown", {50, 0, 25, 0, 0, 64, false}, {"-XX:MaxRAMPercentage=50.0", ""}},
        {"nothing asked", {0, 0, 17, 9, 16 * GIB, 64, false}, {"", ""}},
    };
    for (const auto &c : cases)
        expectOptions(c.request, c.expected, c.what);
}

TEST(Heap, SizesComputedForOlderRuntimes)
{
    // Sizes are rounded down to whole MiB: 10 percent of 16 GiB is 1638.4 MiB and gives 1638m. One
    // percent of 512 MiB is about 5 MiB and is raised to 16m. With ~0ULL the share must be taken
    // without overflow, since the memory times 100 does not fit 64 bits.
    struct {
        const char *what;
        HeapRequest request;
        Expected expected;
    } cases[] = {
        {"8u181", {50, 10, 8, 181, 16 * GIB, 64, false}, {"-Xmx8192m", "-Xms1638m"}},
        {"9", {25, 0, 9, 4, 4 * GIB, 64, false}, {"-Xmx1024m", ""}},
        {"7", {75, 0, 7, 80, 6 * GIB, 64, false}, {"-Xmx4608m", ""}},
        {"no release file", {50, 50, 0, 0, 3 * GIB, 64, false}, {"-Xmx1536m", "-Xms1536m"}},
        {"an odd amount of memory", {33, 0, 9, 0, 1000ULL * 1000ULL * 1000ULL, 64, false},
         {"-Xmx314m", ""}},
        {"a share of a small machine", {1, 1, 7, 0, 512ULL * 1024ULL * 1024ULL, 64, false},
         {"-Xmx16m", "-Xms16m"}},
        {"a memory beyond any machine", {100, 0, 7, 0, ~0ULL, 64, false},
         {"-Xmx17592186044415m", ""}},
        // A size the user names decides alone: a computed initial size
        // above the user's maximum would stop the VM.
        {"the user names a size", {50, 10, 8, 181, 16 * GIB, 64, true}, {"", ""}},
        {"memory unknown", {50, 10, 8, 181, 0, 64, false}, {"", ""}},
    };
    for (const auto &c : cases)
        expectOptions(c.request, c.expected, c.what);
}

TEST(Heap, A32BitRuntimeNeverGetsMoreThanItCanReserve)
{
    // Both sizes are capped at 1024m: 50 and 10 percent of 16 GiB would be 8192m and 1638m. A
    // share below the cap stays as computed, as 75 percent of 1 GiB does with 768m.
    struct {
        const char *what;
        HeapRequest request;
        Expected expected;
    } cases[] = {
        // Computed even where a 64-bit runtime would get the percentages.
        {"17 on 16 GiB", {50, 10, 17, 9, 16 * GIB, 32, false}, {"-Xmx1024m", "-Xms1024m"}},
        {"8u191 on 4 GiB", {50, 10, 8, 191, 4 * GIB, 32, false}, {"-Xmx1024m", "-Xms409m"}},
        {"8u181 on 1 GiB", {75, 0, 8, 181, GIB, 32, false}, {"-Xmx768m", ""}},
        {"the user names a size", {50, 0, 8, 191, 4 * GIB, 32, true}, {"", ""}},
    };
    for (const auto &c : cases)
        expectOptions(c.request, c.expected, c.what);
}

TEST(Heap, OptionsThatNameAHeapSize)
{
    // The first flag is for the text taken as one option, the second for the text split at spaces.
    // So "-Dx=1 -Xmx1g" names a size only when split, and "-Dopt=-Xmx1g" in neither reading,
    // because the match must stand at the start of an option.
    struct {
        const char *text;
        bool option;
        bool vmargs;
    } cases[] = {
        {"-Xmx512m", true, true},
        {"-Xms64m", true, true},
        {"-XX:MaxHeapSize=1g", true, true},
        {"-XX:InitialHeapSize=1g", true, true},
        {"-Dx=1 -Xmx1g", false, true},
        {"-Dx=a b -Dy=2  -Xms1g", false, true},
        {"-Xss1m -XX:MaxRAMPercentage=80.0", false, false},
        {"-XX:MaxHeapFreeRatio=70", false, false},
        {"-Dopt=-Xmx1g", false, false},
        {"-Dopt=a-Xmx1g", false, false},
        {"-Xmn256m", false, false},
        {"", false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(namesHeapSize(c.text), c.option) << c.text;
        EXPECT_EQ(vmargsNameHeapSize(c.text), c.vmargs) << c.text;
    }
    // An executable without packed options passes null here, which must read as no size named.
    EXPECT_FALSE(vmargsNameHeapSize(nullptr));
}

} // namespace
