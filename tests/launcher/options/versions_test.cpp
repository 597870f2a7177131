// Java version texts: release files, generations and the newest-first
// order of registry version names.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "options/versions.h"

namespace {

// A leading "1." is skipped, so "1.8.0_392" is 8, but "1" alone stays 1. A text that does not
// start with a digit gives 0, as "v17" does, and a number too large is held at 9999 instead of
// overflowing.
TEST(Versions, FeatureVersionOfAVersionText)
{
    struct {
        const char *text;
        int feature;
    } cases[] = {
        {"1.6.0_45", 6}, {"1.7.0_80", 7}, {"1.8.0_392", 8}, {"9", 9},   {"9.0.4", 9},
        {"17.0.9", 17},  {"25", 25},      {"25-ea", 25},    {"1", 1},   {"", 0},
        {"jdk", 0},      {"v17", 0},      {"99999999999", 9999},
    };
    for (const auto &c : cases)
        EXPECT_EQ(featureVersion(c.text), c.feature) << c.text;
}

// The key must stand at the very start of a line and be followed directly by the equals sign. That
// rules out JAVA_VERSION_DATE, an indented line and a commented one, and JAVA_RUNTIME_VERSION is
// passed over for the line after it. A missing or empty value gives 0.
TEST(Versions, FeatureVersionFromAReleaseFile)
{
    struct {
        std::string text;
        int feature;
    } cases[] = {
        {"JAVA_VERSION=\"1.7.0_80\"\n", 7},
        {"JAVA_VERSION=\"1.8.0_392\"\nOS_NAME=\"Windows\"\n", 8},
        {"JAVA_VERSION=\"9\"", 9},
        {"IMPLEMENTOR=\"Eclipse Adoptium\"\r\nJAVA_VERSION=\"17.0.9\"\r\nLIBC=\"default\"\r\n", 17},
        {"IMPLEMENTOR=\"x\"\nJAVA_RUNTIME_VERSION=\"25.0.3+9-LTS\"\nJAVA_VERSION=\"25\"\n", 25},
        // Unquoted, as hand-made files sometimes are.
        {"JAVA_VERSION=11.0.2\n", 11},
        // Lines that only look like it.
        {"JAVA_VERSION_DATE=\"2023-10-17\"\n", 0},
        {" JAVA_VERSION=\"17\"\n", 0},
        {"#JAVA_VERSION=\"17\"\n", 0},
        {"JAVA_VERSION=\n", 0},
        {"JAVA_VERSION=\"\"\n", 0},
        {"", 0},
        {"MODULES=\"java.base\"\n", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(releaseFeatureVersion(c.text.data(), c.text.size()), c.feature) << c.text;
}

TEST(Versions, ReleaseTextIsReadOnlyToItsLength)
{
    // The buffer goes on past the length the file had.
    const char text[] = "JAVA_VERSION=\"17\"JAVA_VERSION=\"25\"";
    // "JAVA_VERSION=" takes 13 bytes and the quote one more, so 15 bytes end after the 1 of 17.
    // Reading one byte further would give 17. With 13 bytes the value is empty.
    EXPECT_EQ(releaseFeatureVersion(text, 15), 1); // "JAVA_VERSION=\"1"
    EXPECT_EQ(releaseFeatureVersion(text, 13), 0);
}

// The update is the number after the underscore in the old form and the third number in the new
// one: 191 for "1.8.0_191", 9 for "17.0.9". Where there is none it is 0.
TEST(Versions, VersionTextAndUpdateFromAReleaseFile)
{
    struct {
        std::string text;
        bool found;
        const char *version;
        int update;
    } cases[] = {
        {"JAVA_VERSION=\"1.8.0_191\"\n", true, "1.8.0_191", 191},
        {"JAVA_VERSION=\"1.8.0_181\"\r\nOS_NAME=\"Windows\"\r\n", true, "1.8.0_181", 181},
        {"JAVA_VERSION=\"1.7.0_80\"\n", true, "1.7.0_80", 80},
        {"JAVA_VERSION=\"17.0.9\"\n", true, "17.0.9", 9},
        {"JAVA_VERSION=\"9\"\n", true, "9", 0},
        {"JAVA_VERSION=\"25-ea\"\n", true, "25-ea", 0},
        {"JAVA_VERSION=\"1.8.0\"\n", true, "1.8.0", 0},
        {"JAVA_VERSION=\"\"\n", false, "", 0},
        {"IMPLEMENTOR=\"x\"\n", false, "", 0},
    };
    for (const auto &c : cases) {
        // Starts with other text, because a release file without a version must leave the buffer
        // empty and not merely untouched.
        char version[VERSION_TEXT_CAPACITY] = "junk";
        EXPECT_EQ(releaseVersion(c.text.data(), c.text.size(), version, sizeof version), c.found)
            << c.text;
        EXPECT_STREQ(version, c.version);
        EXPECT_EQ(updateVersion(version), c.update) << c.text;
    }
    // A value longer than the buffer is cut to it.
    std::string text = "JAVA_VERSION=\"17.0.9.1.2.3\"";
    // Room for four characters and the NUL, so "17.0.9.1.2.3" becomes "17.0". A cut value still
    // counts as found.
    char small[5];
    EXPECT_TRUE(releaseVersion(text.data(), text.size(), small, sizeof small));
    EXPECT_STREQ(small, "17.0");
}

TEST(Versions, BoundsTakeBothEndsAndAnUnknownVersionAsJava6)
{
    // A bound of 0 is no bound on that side, so 99 is within 26 and up. Feature 0 is compared as
    // 6: it meets a minimum of 6 and fails one of 7, which a plain comparison of 0 would get wrong
    // for the first.
    struct {
        int feature, minJava, maxJava;
        BoundsVerdict verdict;
    } cases[] = {
        {17, 0, 0, WITHIN_BOUNDS},      {0, 0, 0, WITHIN_BOUNDS},
        {17, 11, 21, WITHIN_BOUNDS},    {11, 11, 21, WITHIN_BOUNDS},
        {21, 11, 21, WITHIN_BOUNDS},    {8, 11, 21, OLDER_THAN_BOUNDS},
        {25, 11, 21, NEWER_THAN_BOUNDS}, {25, 26, 0, OLDER_THAN_BOUNDS},
        {99, 26, 0, WITHIN_BOUNDS},     {25, 0, 17, NEWER_THAN_BOUNDS},
        // No release file: Java 6 or older, taken as 6.
        {0, 6, 0, WITHIN_BOUNDS},       {0, 7, 0, OLDER_THAN_BOUNDS},
        {0, 0, 6, WITHIN_BOUNDS},       {0, 0, 8, WITHIN_BOUNDS},
    };
    for (const auto &c : cases)
        EXPECT_EQ(boundsVerdict(c.feature, c.minJava, c.maxJava), c.verdict)
            << c.feature << " in " << c.minJava << ".." << c.maxJava;
}

TEST(Versions, RamPercentageFrom8u191And10)
{
    // The update matters for Java 8 alone, where 190 is refused and 191 accepted. Java 7 stays
    // refused with update 200, Java 9 is refused although it is newer than 8, and from 10 on
    // update 0 is enough.
    struct {
        int feature, update;
        bool percentage;
    } cases[] = {
        {0, 0, false},   {7, 200, false}, {8, 0, false},   {8, 181, false}, {8, 190, false},
        {8, 191, true},  {8, 392, true},  {9, 4, false},   {10, 0, true},   {17, 9, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(acceptsRamPercentage(c.feature, c.update), c.percentage)
            << c.feature << "u" << c.update;
}

TEST(Versions, WhatEachGenerationAccepts)
{
    // The rows stand on both sides of each change: the toolkit subclass ends after 6, extension
    // folders after 8 and the security manager after 23. An unknown version, 0, is treated like 6.
    struct {
        int feature;
        bool toolkit;
        bool extDirs;
        bool securityManager;
    } cases[] = {
        {0, true, true, true},     {6, true, true, true},     {7, false, true, true},
        {8, false, true, true},    {9, false, false, true},   {17, false, false, true},
        {23, false, false, true},  {24, false, false, false}, {25, false, false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(acceptsToolkitSubclass(c.feature), c.toolkit) << c.feature;
        EXPECT_EQ(acceptsExtensionDirs(c.feature), c.extDirs) << c.feature;
        EXPECT_EQ(offersSecurityManager(c.feature), c.securityManager) << c.feature;
    }
}

// Numbers are compared by value, so 17.0.9 is older than 17.0.10 although its text sorts after it.
// A name that ends earlier is older, as 17 is before 17.0.9, and one without a number is the
// oldest.
TEST(Versions, VersionNamesCompareNumberByNumber)
{
    // Each name is older than the next.
    const char *ascending[] = {"jdk", "1.6", "1.8", "1.8.0_392", "9", "11.0.2", "17",
                               "17.0.9", "17.0.10", "25"};
    const size_t count = sizeof ascending / sizeof *ascending;
    for (size_t i = 0; i < count; i++) {
        EXPECT_EQ(compareVersionNames(ascending[i], ascending[i]), 0) << ascending[i];
        // Compares every pair and not just neighbours, in both directions, so an order that
        // contradicts itself somewhere along the list is caught. Only the sign of the result is
        // checked here.
        for (size_t j = i + 1; j < count; j++) {
            EXPECT_LT(compareVersionNames(ascending[i], ascending[j]), 0)
                << ascending[i] << " " << ascending[j];
            EXPECT_GT(compareVersionNames(ascending[j], ascending[i]), 0)
                << ascending[j] << " " << ascending[i];
        }
    }
    // Vendors' names: the numbers decide, whatever stands around them.
    EXPECT_LT(compareVersionNames("zulu-8", "zulu-17"), 0);
    EXPECT_LT(compareVersionNames("17.0.9.9", "21.0.1.12"), 0);
    EXPECT_LT(compareVersionNames("8.0.392.8", "11.0.21.9"), 0);
    // The same numbers in other texts: a fixed order, never "the same".
    EXPECT_NE(compareVersionNames("17", "17-ea"), 0);
    // Swapping the names must give the exact negative, not just the other sign.
    EXPECT_EQ(compareVersionNames("17", "17-ea"), -compareVersionNames("17-ea", "17"));
}

// Inserts the names one after another into an empty list of max slots and returns what the list
// then holds, in its order.
std::vector<std::string> insertAll(const std::vector<const char *> &names, int max)
{
    enum { CAPACITY = 12 };
    // One flat block: slot i starts at i * CAPACITY, and each name ends with a NUL within its
    // slot.
    std::vector<char> slots(static_cast<size_t>(max) * CAPACITY);
    // insertVersionName keeps this count up to date; it stops growing at max, when a newer name
    // pushes out the oldest.
    int count = 0;
    for (const char *name : names)
        insertVersionName(slots.data(), CAPACITY, max, &count, name);
    std::vector<std::string> result;
    for (int i = 0; i < count; i++)
        result.push_back(slots.data() + static_cast<size_t>(i) * CAPACITY);
    return result;
}

// With three slots, 11, 8 and 25 fill the list; 17 then pushes out 8, and 21 pushes out 11, which
// leaves 25, 21, 17. The name left out has 12 characters and would need 13 bytes; the names after
// it are still inserted.
TEST(Versions, VersionListKeepsTheNewestFirst)
{
    EXPECT_EQ(insertAll({"11.0.2", "25", "1.8.0_392", "17.0.10", "17.0.9"}, 8),
              (std::vector<std::string>{"25", "17.0.10", "17.0.9", "11.0.2", "1.8.0_392"}));
    // A full list keeps the newest.
    EXPECT_EQ(insertAll({"11", "8", "25", "17", "21"}, 3),
              (std::vector<std::string>{"25", "21", "17"}));
    // A name too long for a slot (12 bytes with its NUL) is left out.
    EXPECT_EQ(insertAll({"17", "17.0.10.7+12", "11"}, 3),
              (std::vector<std::string>{"17", "11"}));
    EXPECT_EQ(insertAll({}, 3), std::vector<std::string>{});
}

// The counterpart of insertAll for folders. Each pair holds the version first and the folder's
// name second; only the names are returned, as the versions serve just to order them.
std::vector<std::string> foldersInOrder(const std::vector<std::pair<const char *, const char *>> &added,
                                        int max)
{
    std::vector<VersionedFolder> list(static_cast<size_t>(max));
    int count = 0;
    for (const auto &folder : added)
        insertVersionedFolder(list.data(), max, &count, folder.first, folder.second);
    std::vector<std::string> names;
    for (int i = 0; i < count; i++)
        names.push_back(list[static_cast<size_t>(i)].name);
    return names;
}

// In the list of three, "c" has no version and takes the last place until 8 arrives and pushes it
// out, so it would stay if nothing newer came. "a" and "b" share version 17 and keep the order in
// which they were added, so a later equal version goes behind the earlier one.
TEST(Versions, FoldersInNewestFirstOrderOfTheirVersions)
{
    // Named as vendors name them; the release file's version decides.
    EXPECT_EQ(foldersInOrder({{"1.8.0_392", "jdk1.8.0_392"},
                              {"17.0.9", "jdk-17.0.9.9-hotspot"},
                              {"21.0.1", "zulu21.30.15-ca-jdk21.0.1-win_x64"},
                              {"17.0.10", "jdk-17.0.10.7-hotspot"},
                              {"11.0.21", "jdk-11.0.21+9"}},
                             8),
              (std::vector<std::string>{"zulu21.30.15-ca-jdk21.0.1-win_x64",
                                        "jdk-17.0.10.7-hotspot", "jdk-17.0.9.9-hotspot",
                                        "jdk-11.0.21+9", "jdk1.8.0_392"}));
    // The same version twice: in the order found. A full list keeps the
    // newest; a release file without a version is the oldest of all.
    EXPECT_EQ(foldersInOrder({{"17", "a"}, {"17", "b"}, {"", "c"}, {"8", "d"}}, 3),
              (std::vector<std::string>{"a", "b", "d"}));
    // A name longer than a path is left out.
    EXPECT_EQ(foldersInOrder({{"17", std::string(PATH_CAPACITY, 'x').c_str()}, {"11", "b"}}, 3),
              (std::vector<std::string>{"b"}));
}

} // namespace
