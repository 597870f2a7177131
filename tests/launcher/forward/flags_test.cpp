// The flags text: upper-cased in place, words found as substrings.
#include <gtest/gtest.h>

#include <string>

#include "forward/flags.h"

namespace {

struct FlagsCase {
    const char *text;
    bool dde;
    bool single;
};

TEST(Flags, WordsAreFoundAnywhereInAnyCase)
{
    const FlagsCase cases[] = {
        {"SINGLE", false, true},
        {"single", false, true},
        {"Dde_Connect", true, false},
        {"DDE_CONNECT SINGLE", true, true},
        {"dde_connect,single", true, true},
        {"NOTSINGLEANYMORE", false, true}, // a longer word counts too
        {"xDDE_CONNECTx", true, false},
        {"DDE CONNECT", false, false},
        {"SINGL E", false, false},
        {"", false, false},
    };
    for (const FlagsCase &c : cases) {
        std::string text(c.text);
        upperCaseFlags(text.data());
        EXPECT_EQ(flagsContain(text.c_str(), FLAG_DDE_CONNECT), c.dde) << c.text;
        EXPECT_EQ(flagsContain(text.c_str(), FLAG_SINGLE), c.single) << c.text;
    }
}

TEST(Flags, UpperCasingTouchesOnlyAsciiLetters)
{
    char text[] = "abc xyz_09\xe9\xff-single";
    upperCaseFlags(text);
    EXPECT_STREQ(text, "ABC XYZ_09\xe9\xff-SINGLE");
}

TEST(Flags, NoTextHoldsNoWord)
{
    EXPECT_FALSE(flagsContain(nullptr, FLAG_SINGLE));
}

} // namespace
