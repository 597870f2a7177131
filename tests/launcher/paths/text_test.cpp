// Bounded text helpers: nothing is ever cut.
#include <gtest/gtest.h>

#include <string>

#include "paths/text.h"

namespace {

// Pins the rule that append and copy take a text whole with its NUL or return false, and that a
// search for the last match gives a pointer into the text, or null without one.
TEST(Text, AppendRefusesWhatDoesNotFitAndKeepsTheBuffer)
{
    char buffer[8] = "abc";
    EXPECT_TRUE(appendText(buffer, sizeof buffer, "defg")); // 7 chars + NUL
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_FALSE(appendText(buffer, sizeof buffer, "h"));
    EXPECT_STREQ(buffer, "abcdefg");
}

TEST(Text, CopyRefusesWhatDoesNotFit)
{
    char buffer[4] = "xy";
    EXPECT_TRUE(copyText(buffer, sizeof buffer, "abc"));
    EXPECT_STREQ(buffer, "abc");
    // Four characters need five bytes; a refused copy leaves an empty string, not the earlier
    // text.
    EXPECT_FALSE(copyText(buffer, sizeof buffer, "abcd"));
    EXPECT_STREQ(buffer, "");
}

TEST(Text, FindLastChar)
{
    const char *path = "C:\\a\\b.exe";
    EXPECT_EQ(findLastChar(path, '\\'), path + 4);
    EXPECT_EQ(findLastChar(path, 'C'), path);
    EXPECT_EQ(findLastChar(path, '/'), nullptr);
    EXPECT_EQ(findLastChar("", '\\'), nullptr);
}

} // namespace
