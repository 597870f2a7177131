// The forwarded text: built from argv by a second instance, checked and
// split into lines by the first.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "forward/forwardtext.h"

namespace {

// Builds the text of an argument vector and returns its bytes, NUL included.
std::string build(std::vector<std::string> arguments)
{
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(&argument[0]);
    size_t size = 12345;
    char *text = buildForwardedText(static_cast<int>(argv.size()), argv.data(), &size);
    EXPECT_NE(text, nullptr);
    if (text == nullptr)
        return "";
    EXPECT_EQ(size, forwardedTextSize(static_cast<int>(argv.size()), argv.data()));
    std::string bytes(text, size);
    free(text);
    return bytes;
}

// Splits a copy of the text and returns its lines; fails the test when
// splitLines refuses it.
std::vector<std::string> split(const std::string &bytes)
{
    std::vector<char> copy(bytes.begin(), bytes.end());
    copy.push_back('\0');
    int count = -1;
    char **lines = splitLines(copy.data(), &count);
    EXPECT_NE(lines, nullptr) << "text: " << bytes;
    std::vector<std::string> result;
    if (lines == nullptr)
        return result;
    for (int i = 0; i < count; i++)
        result.push_back(lines[i]);
    free(lines);
    return result;
}

TEST(ForwardedText, BuildsOneLinePerEntryThenANul)
{
    struct Case {
        std::vector<std::string> argv;
        std::string bytes;
    } cases[] = {
        {{"app.exe"}, std::string("app.exe\n\0", 9)},
        {{"app.exe", "a", "b"}, std::string("app.exe\na\nb\n\0", 13)},
        {{"C:\\x\\app.exe", "", "c"}, std::string("C:\\x\\app.exe\n\nc\n\0", 17)},
        {{"app", "two\nlines"}, std::string("app\ntwo\nlines\n\0", 15)},
        {{"app", "caf\xe9"}, std::string("app\ncaf\xe9\n\0", 10)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(build(c.argv), c.bytes);
}

TEST(ForwardedText, SizeIsOnePlusEachEntryAndItsLineFeed)
{
    std::string a = "app.exe", b = "a", empty = "";
    char *argv[] = {&a[0], &b[0], &empty[0]};
    EXPECT_EQ(forwardedTextSize(1, argv), 1u + 8u);
    EXPECT_EQ(forwardedTextSize(3, argv), 1u + 8u + 2u + 1u);
}

// The first instance sees the arguments after the program name, in order.
TEST(ForwardedText, SplitGivesBackTheEntries)
{
    std::vector<std::vector<std::string>> vectors = {
        {"app.exe"},
        {"app.exe", "a", "b"},
        {"app.exe", "", "middle", ""},
        {"C:\\dir with space\\app.exe", "x y"},
    };
    for (const auto &argv : vectors)
        EXPECT_EQ(split(build(argv)), argv);
    // A line feed inside an argument makes two.
    EXPECT_EQ(split(build({"app", "two\nlines"})),
              (std::vector<std::string>{"app", "two", "lines"}));
}

TEST(ForwardedText, SplitCutsInPlaceAndDropsTextAfterTheLastLineFeed)
{
    char text[] = "p\n\nlast\ntail";
    int count = 0;
    char **lines = splitLines(text, &count);
    ASSERT_NE(lines, nullptr);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(lines[0], text);
    EXPECT_STREQ(lines[1], "");
    EXPECT_EQ(lines[2], text + 3);
    EXPECT_STREQ(lines[2], "last");
    free(lines);
}

TEST(ForwardedText, SplitRefusesATextWithoutLineFeed)
{
    for (const char *bytes : {"", "no line feed"}) {
        std::string copy = bytes;
        int count = 7;
        EXPECT_EQ(splitLines(&copy[0], &count), nullptr) << bytes;
        EXPECT_EQ(count, 0);
    }
}

// Data poked by another DDE client is run only when it ends in its NUL and
// holds a line feed before the first NUL.
TEST(ForwardedText, ReceivedDataCheck)
{
    struct Case {
        std::string bytes;
        bool accepted;
    } cases[] = {
        {std::string("app\na\n\0", 7), true},
        {std::string("app\n\0", 5), true},
        {std::string("\n\0", 2), true},
        {std::string("app\ntail\0", 9), true},  // the tail is no line
        {"", false},                             // empty poke
        {std::string("\0", 1), false},           // NUL only
        {"app\na\n", false},                     // no final NUL
        {std::string("app\0\n\0", 6), false},    // line feed only after a NUL
        {std::string("no line feed\0", 13), false},
    };
    for (const Case &c : cases) {
        // The bytes are copied into memory of exactly their size, so a check
        // that reads past them shows under a memory checker.
        char *data = static_cast<char *>(malloc(c.bytes.empty() ? 1 : c.bytes.size()));
        memcpy(data, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(isForwardedText(data, c.bytes.size()), c.accepted)
            << testing::PrintToString(c.bytes);
        free(data);
    }
}

// The UTF-16 form: the same lines in units of wchar_t (UTF-16 on Windows;
// the host's wider units show the same structure).

// Builds the UTF-16 text of an argument vector and returns its units, NUL
// included.
std::wstring buildWide(std::vector<std::wstring> arguments)
{
    std::vector<wchar_t *> argv;
    for (std::wstring &argument : arguments)
        argv.push_back(&argument[0]);
    size_t size = 12345;
    wchar_t *text = buildForwardedText(static_cast<int>(argv.size()), argv.data(), &size);
    EXPECT_NE(text, nullptr);
    if (text == nullptr)
        return L"";
    EXPECT_EQ(size, forwardedTextSize(static_cast<int>(argv.size()), argv.data()));
    std::wstring units(text, size);
    free(text);
    return units;
}

// Splits a copy of the UTF-16 text and returns its lines.
std::vector<std::wstring> splitWide(const std::wstring &units)
{
    std::vector<wchar_t> copy(units.begin(), units.end());
    copy.push_back(L'\0');
    int count = -1;
    wchar_t **lines = splitLines(copy.data(), &count);
    EXPECT_NE(lines, nullptr);
    std::vector<std::wstring> result;
    if (lines == nullptr)
        return result;
    for (int i = 0; i < count; i++)
        result.push_back(lines[i]);
    free(lines);
    return result;
}

TEST(ForwardedUtf16Text, BuildsOneLinePerEntryThenANulUnit)
{
    struct Case {
        std::vector<std::wstring> argv;
        std::wstring units;
    } cases[] = {
        {{L"app.exe"}, std::wstring(L"app.exe\n\0", 9)},
        {{L"C:\\\u65e5\u672c\\app.exe", L"Zo\u00eb", L""},
         std::wstring(L"C:\\\u65e5\u672c\\app.exe\nZo\u00eb\n\n\0", 20)},
        // A character outside the Basic Multilingual Plane is two units,
        // neither of them a line feed or a NUL.
        {{L"app", L"\xd83d\xde00", L"e\u0301"},
         std::wstring(L"app\n\xd83d\xde00\ne\u0301\n\0", 11)},
        {{L"app", L"two\nlines"}, std::wstring(L"app\ntwo\nlines\n\0", 15)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(buildWide(c.argv), c.units);
}

TEST(ForwardedUtf16Text, SplitGivesBackTheEntries)
{
    std::vector<std::vector<std::wstring>> vectors = {
        {L"app.exe"},
        {L"app.exe", L"\u03a9\u03bc\u03ad\u03b3\u03b1", L"", L"\u65e5\u672c"},
        {L"app.exe", L"", L"\xd83d\xde00", L""},
    };
    for (const auto &argv : vectors)
        EXPECT_EQ(splitWide(buildWide(argv)), argv);
    EXPECT_EQ(splitWide(buildWide({L"app", L"two\nlines"})),
              (std::vector<std::wstring>{L"app", L"two", L"lines"}));
}

TEST(ForwardedUtf16Text, SplitRefusesATextWithoutLineFeed)
{
    for (const wchar_t *units : {L"", L"no line feed"}) {
        std::wstring copy = units;
        int count = 7;
        EXPECT_EQ(splitLines(&copy[0], &count), nullptr);
        EXPECT_EQ(count, 0);
    }
}

// Sizes count units: the NUL and the line feeds are whole units, so a text
// whose last unit is not NUL (a poke cut in the middle) is refused.
TEST(ForwardedUtf16Text, ReceivedDataCheck)
{
    struct Case {
        std::wstring units;
        bool accepted;
    } cases[] = {
        {std::wstring(L"app\n\u65e5\n\0", 7), true},
        {std::wstring(L"\n\0", 2), true},
        {std::wstring(L"app\ntail\0", 9), true},
        {L"", false},
        {std::wstring(L"\0", 1), false},
        {L"app\na\n", false},
        {std::wstring(L"app\0\n\0", 6), false},
        {std::wstring(L"no line feed\0", 13), false},
    };
    for (const Case &c : cases) {
        wchar_t *data =
            static_cast<wchar_t *>(malloc(c.units.empty() ? 1 : c.units.size() * sizeof(wchar_t)));
        memcpy(data, c.units.data(), c.units.size() * sizeof(wchar_t));
        EXPECT_EQ(isForwardedText(data, c.units.size()), c.accepted);
        free(data);
    }
}

} // namespace
