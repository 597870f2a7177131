// Java version texts: release files, generations and the newest-first
// order of registry version names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "versions.h"

namespace {

// The feature is the leading number, except that a "1." prefix is skipped, so "1.8.0_392" gives 8
// while a bare "1" stays 1. Reading stops at the first character that is no digit ("25-ea" gives
// 25), a text that does not begin with a digit gives 0, and a huge number is capped at 9999.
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

// The key counts only at the very start of a line and directly before "=", whichever line that is.
// A missing key and an empty value both give 0, the same answer as for an empty file.
TEST(Versions, FeatureVersionFromAReleaseFile)
{
    // The text is a std::string because the function takes a pointer and a length, as for a file
    // read into memory, and is not to rely on a closing NUL.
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
    // The key and "=" take 13 bytes, the quote is the 14th and "1" the 15th. The result is 1 and
    // not 17, so a value without its closing quote is still read, but no byte past the length is.
    EXPECT_EQ(releaseFeatureVersion(text, 15), 1); // "JAVA_VERSION=\"1"
    // Here the length ends right after "=", which leaves an empty value although digits follow in
    // the buffer.
    EXPECT_EQ(releaseFeatureVersion(text, 13), 0);
}

// Three separate cut-offs, with rows on both sides of each: the toolkit subclass ends after 6,
// extension directories after 8 and the security manager after 23. An unknown version (0) is
// answered like 6.
TEST(Versions, WhatEachGenerationAccepts)
{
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

// Numbers are compared by value, so "17.0.9" is older than "17.0.10", which a plain text
// comparison would reverse. A name that runs out of numbers first is the older one ("17" before
// "17.0.9"), and one without numbers is the oldest.
TEST(Versions, VersionNamesCompareNumberByNumber)
{
    // Each name is older than the next.
    const char *ascending[] = {"jdk", "1.6", "1.8", "1.8.0_392", "9", "11.0.2", "17",
                               "17.0.9", "17.0.10", "25"};
    const size_t count = sizeof ascending / sizeof *ascending;
    // Every pair is compared in both directions, not just neighbours, so the order must hold
    // across the whole list and swapping the arguments must flip the sign.
    for (size_t i = 0; i < count; i++) {
        EXPECT_EQ(compareVersionNames(ascending[i], ascending[i]), 0) << ascending[i];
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
    // Stricter than opposite signs: the two results must be exact negatives of each other.
    EXPECT_EQ(compareVersionNames("17", "17-ea"), -compareVersionNames("17-ea", "17"));
}

// Inserts the names one by one into a flat block of max slots and returns what was kept, in list
// order. The caller of insertVersionName owns both the block and the count, which must start at 0.
std::vector<std::string> insertAll(const std::vector<const char *> &names, int max)
{
    // Bytes per slot including the NUL, so a name may have at most 11 characters.
    enum { CAPACITY = 12 };
    std::vector<char> slots(static_cast<size_t>(max) * CAPACITY);
    int count = 0;
    for (const char *name : names)
        insertVersionName(slots.data(), CAPACITY, max, &count, name);
    std::vector<std::string> result;
    for (int i = 0; i < count; i++)
        result.push_back(slots.data() + static_cast<size_t>(i) * CAPACITY);
    return result;
}

// In the full-list case 25, 11, 8 fill the three slots; 17 then pushes out 8, and 21 pushes out
// 11, leaving 25, 21, 17. A name that is too long takes no slot and does not stop later names from
// being added.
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

} // namespace
