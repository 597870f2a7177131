// The lib folders' JAR files on the class path of runtimes 9 and later.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/libjars.h"

namespace {

TEST(LibJars, WhatCountsAsAJar)
{
    struct {
        const char *name;
        bool jar;
    } cases[] = {
        {"a.jar", true},      {"B.JAR", true},     {"c.Jar", true},    {"x.y.jar", true},
        {".jar", false},      {"a.jarx", false},   {"a.zip", false},   {"ajar", false},
        {"a.jar.txt", false}, {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isJarName(c.name), c.jar) << c.name;
}

TEST(LibJars, NameOrderFoldsLetterCase)
{
    std::vector<const char *> names = {"b.jar", "_x.jar", "A.jar", "a10.jar", "a2.jar",
                                       "a.jar", "C.JAR", "0.jar"};
    sortJarNames(names.data(), static_cast<int>(names.size()));
    // Upper-case folding puts "_" (0x5F) after the letters; names that
    // differ only in case keep a fixed order by their bytes.
    std::vector<std::string> sorted(names.begin(), names.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"0.jar", "A.jar", "a.jar", "a10.jar", "a2.jar",
                                                "b.jar", "C.JAR", "_x.jar"}));
}

TEST(LibJars, AppendedFolderByFolder)
{
    char classPath[64] = "-Djava.class.path=.;C:\\a\\lib";
    const char *first[] = {"A.jar", "b.jar"};
    ASSERT_TRUE(appendJarsToClassPath(classPath, sizeof classPath, "C:\\a\\lib", first, 2));
    EXPECT_STREQ(classPath, "-Djava.class.path=.;C:\\a\\lib;C:\\a\\lib\\A.jar;C:\\a\\lib\\b.jar");
    // No JARs: nothing added.
    ASSERT_TRUE(appendJarsToClassPath(classPath, sizeof classPath, "C:\\lib", nullptr, 0));
    // What does not fit leaves the text as it was.
    const char *more[] = {"z.jar"};
    EXPECT_FALSE(appendJarsToClassPath(classPath, sizeof classPath, "C:\\lib", more, 1));
    EXPECT_STREQ(classPath, "-Djava.class.path=.;C:\\a\\lib;C:\\a\\lib\\A.jar;C:\\a\\lib\\b.jar");
}

} // namespace
