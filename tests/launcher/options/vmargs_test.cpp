// Splitting of the VMARGS text: a separator is one space followed by "-".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options/vmargs.h"

namespace {

std::vector<std::string> split(const char *text)
{
    std::string buffer(text);
    VmArgTokenizer state = {nullptr, nullptr};
    std::vector<std::string> tokens;
    for (char *t = nextToken(&state, buffer.data()); t != nullptr;
         t = nextToken(&state, buffer.data()))
        tokens.push_back(t);
    EXPECT_EQ(state.rest, nullptr);
    EXPECT_EQ(state.scan, nullptr);
    return tokens;
}

struct SplitCase {
    const char *text;
    std::vector<std::string> tokens;
};

TEST(VmArgs, SplitsOnlyAtSpaceDash)
{
    const SplitCase cases[] = {
        {"-Xmx256m -Xss1m", {"-Xmx256m", "-Xss1m"}},
        {"-Xmx256m", {"-Xmx256m"}},
        {"", {}},
        // A space followed by anything but "-" stays inside the token.
        {"-Dname=a b -Dx=1", {"-Dname=a b", "-Dx=1"}},
        // Tabs and line breaks never separate.
        {"-Da=1\t-Db=2\r\n-Dc=3", {"-Da=1\t-Db=2\r\n-Dc=3"}},
        // Of several spaces only the last one separates.
        {"-Da=1   -Db=2", {"-Da=1  ", "-Db=2"}},
        // A leading " -" gives an empty first token.
        {" -Xmx1m", {"", "-Xmx1m"}},
        // A first token without "-" is handed over all the same.
        {"foo -Xmx1m", {"foo", "-Xmx1m"}},
        // Trailing blanks stay in the last token.
        {"-Xmx1m \r\n", {"-Xmx1m \r\n"}},
        // A value that itself holds " -" is split there: no quoting.
        {"-Dopts=-a -b", {"-Dopts=-a", "-b"}},
        {"-a -", {"-a", "-"}},
        {"-a - -", {"-a", "-", "-"}},
    };
    for (const SplitCase &c : cases)
        EXPECT_EQ(split(c.text), c.tokens) << "text: \"" << c.text << "\"";
}

TEST(VmArgs, NullTextGivesNoToken)
{
    VmArgTokenizer state = {nullptr, nullptr};
    EXPECT_EQ(nextToken(&state, nullptr), nullptr);
}

TEST(VmArgs, TokensArePiecesOfTheTextItself)
{
    char text[] = "-Xmx256m -Xss1m";
    VmArgTokenizer state = {nullptr, nullptr};
    EXPECT_EQ(nextToken(&state, text), text);
    EXPECT_EQ(nextToken(&state, text), text + 9);
    EXPECT_EQ(text[8], '\0');
}

TEST(VmArgs, LaterArgumentIsIgnoredWhileATextIsInProgress)
{
    char first[] = "-a -b";
    char other[] = "-x";
    VmArgTokenizer state = {nullptr, nullptr};
    EXPECT_STREQ(nextToken(&state, first), "-a");
    EXPECT_STREQ(nextToken(&state, other), "-b");
    EXPECT_EQ(nextToken(&state, other), nullptr);
}

TEST(VmArgs, ProcessTokenizerServesOneTextAfterAnother)
{
    char first[] = "-a -b";
    EXPECT_STREQ(nextVMArg(first), "-a");
    EXPECT_STREQ(nextVMArg(first), "-b");
    EXPECT_EQ(nextVMArg(first), nullptr);
    char second[] = "-c";
    EXPECT_STREQ(nextVMArg(second), "-c");
    EXPECT_EQ(nextVMArg(second), nullptr);
}

} // namespace
