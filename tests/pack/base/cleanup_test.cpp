// The routine the signal and console-event handlers call to remove the
// temporary output file: it removes the file held, once, and nothing once
// the file was released.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "base/base.h"

namespace {

std::vector<std::string> removed;

bool recordAndRemove(const char* path) {
    removed.push_back(path);
    return unlink(path) == 0;
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A file of its own in the test's temporary folder.
std::string makeFile(const char* name) {
    std::string path = ::testing::TempDir() + name;
    FILE* f = fopen(path.c_str(), "w");
    fputs("partial executable", f);
    fclose(f);
    return path;
}

TEST(PackCleanup, TheHeldFileIsRemovedOnceAndAReleasedOneNever)
{
    removed.clear();
    std::string first = makeFile("cleanup-first.tmp");
    ASSERT_TRUE(holdTemporary(first));
    EXPECT_TRUE(removeHeldTemporary(recordAndRemove));
    EXPECT_FALSE(exists(first));
    // A second event (Ctrl-C, then the console closed) finds nothing held.
    EXPECT_FALSE(removeHeldTemporary(recordAndRemove));
    EXPECT_EQ(removed, std::vector<std::string>{first});

    // Released once renamed: an event afterwards leaves it alone.
    std::string second = makeFile("cleanup-second.tmp");
    ASSERT_TRUE(holdTemporary(second));
    releaseTemporary();
    EXPECT_FALSE(removeHeldTemporary(recordAndRemove));
    EXPECT_TRUE(exists(second));
    EXPECT_EQ(removed.size(), 1u);
    unlink(second.c_str());

    // The latest name held is the one removed.
    std::string third = makeFile("cleanup-third.tmp");
    std::string fourth = makeFile("cleanup-fourth.tmp");
    ASSERT_TRUE(holdTemporary(third));
    ASSERT_TRUE(holdTemporary(fourth));
    EXPECT_TRUE(removeHeldTemporary(recordAndRemove));
    EXPECT_TRUE(exists(third));
    EXPECT_FALSE(exists(fourth));
    unlink(third.c_str());
}

TEST(PackCleanup, NamesTooLongToKeepAreRefused)
{
    removed.clear();
    EXPECT_FALSE(holdTemporary(std::string(3 * 32767 + 1, 'a')));
    EXPECT_FALSE(holdTemporary(std::string("a\0b", 3)));
    EXPECT_TRUE(holdTemporary(std::string(3 * 32767, 'a')));
    releaseTemporary();
    EXPECT_FALSE(removeHeldTemporary(recordAndRemove));
    EXPECT_TRUE(removed.empty());
}

}  // namespace
