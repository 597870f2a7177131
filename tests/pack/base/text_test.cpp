// The texts of quelvan-pack: UTF-8 converted for the formats (UTF-16, code
// page 1252), quoted safely in messages, and file names cut from paths.
#include <gtest/gtest.h>

#include "base/base.h"

namespace {

TEST(PackText, Cp1252TakesWhatTheCodePageHasAndNamesWhatItLacks)
{
    struct Case {
        const char* utf8;
        bool ok;
        const char* bytes;     // when ok
        const char* missing;   // when not
    } cases[] = {
        {"-Xmx256m -Dk=v", true, "-Xmx256m -Dk=v", ""},
        {"", true, "", ""},
        {"caf\xC3\xA9", true, "caf\xE9", ""},              // é
        {"\xE2\x82\xAC", true, "\x80", ""},                 // €
        {"\xE2\x80\x9A\xC5\xB8", true, "\x82\x9F", ""},     // ‚ Ÿ
        {"\xC2\xA0\xC3\xBF", true, "\xA0\xFF", ""},         // no-break space, ÿ
        {"a\xE6\x97\xA5", false, "", "\xE6\x97\xA5"},       // 日
        {"\xC2\x81", false, "", "\xC2\x81"},                // U+0081: no character at 0x81
        {"\xC5\x92\xC4\x80", false, "", "\xC4\x80"},        // Œ fits, Ā does not
        {"\xC3", false, "", ""},                            // cut short
        {"\xC0\xAF", false, "", ""},                        // overlong '/'
        {"\xED\xA0\x80", false, "", ""},                    // a surrogate
    };
    for (const Case& c : cases) {
        std::string out, missing;
        EXPECT_EQ(utf8ToCp1252(c.utf8, &out, &missing), c.ok) << c.utf8;
        if (c.ok) {
            EXPECT_EQ(out, c.bytes);
        } else {
            EXPECT_EQ(missing, c.missing);
        }
    }
}

TEST(PackText, Utf16CountsUnitsAndRefusesBadUtf8)
{
    std::u16string out;
    ASSERT_TRUE(utf8ToUtf16("a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", &out));   // a é 日 😀
    EXPECT_EQ(out, std::u16string(u"a\u00e9\u65e5\U0001F600"));
    EXPECT_EQ(out.size(), 5u);
    EXPECT_FALSE(utf8ToUtf16("\xF4\x90\x80\x80", &out));   // above U+10FFFF
    EXPECT_FALSE(utf8ToUtf16("\x80", &out));
}

TEST(PackText, PrintableEscapesControlsAndBytesThatAreNotUtf8)
{
    struct Case {
        std::string text;
        bool utf8;
        const char* shown;
    } cases[] = {
        {"app/Main.class", true, "app/Main.class"},
        {"caf\xC3\xA9 \xE6\x97\xA5 C:\\dir\\a.jar", true, "caf\xC3\xA9 \xE6\x97\xA5 C:\\dir\\a.jar"},
        {"two\nlines\r\tand \x1B[31mred", true, "two\\x0Alines\\x0D\\x09and \\x1B[31mred"},
        {std::string("nul\0byte", 8), true, "nul\\x00byte"},
        {"del\x7F", true, "del\\x7F"},
        {"c1 \xC2\x9B" "csi", true, "c1 \\u009Bcsi"},                 // U+009B, a C1 control
        {"latin1 \xE9t\xE9", false, "latin1 \\xE9t\\xE9"},
        {"cut \xE6\x97", false, "cut \\xE6\\x97"},                    // a character cut short
        {"overlong \xC0\xAF", false, "overlong \\xC0\\xAF"},
        {"surrogate \xED\xA0\x80", false, "surrogate \\xED\\xA0\\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printable(c.text), c.shown);
        EXPECT_EQ(isUtf8(c.text), c.utf8) << c.shown;
    }
}

TEST(PackText, FileNameOfEitherSeparator)
{
    EXPECT_EQ(fileNameOf("dir/sub/app.jar"), "app.jar");
    EXPECT_EQ(fileNameOf("C:\\dir\\app.jar"), "app.jar");
    EXPECT_EQ(fileNameOf("app.jar"), "app.jar");
    EXPECT_EQ(fileNameOf("dir/"), "");
}

}  // namespace
