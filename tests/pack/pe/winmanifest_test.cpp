// The application manifest: the one the tool writes reads back through its
// own checks, and a manifest given by the user is refused when Windows
// could not read it and warned about when it lacks what the options need.
#include <gtest/gtest.h>

#include <cstring>

#include "pe/pe.h"

namespace {

// The view borrows the string's storage and copies nothing, so the text must outlive it. A
// temporary string will do for a single call, since it lives to the end of the full expression.
ByteView bytesOf(const std::string& text) {
    ByteView view = {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
    return view;
}

// What one run of checkManifest gave. A refusal sets ok to false and fills error; lacking holds
// the warnings, which leave ok true. Since ok has no initial value, it must be assigned before it
// is read.
struct Checked {
    bool ok;
    std::vector<std::string> lacking;
    std::string error;
};

Checked check(const std::string& text, bool windowed, bool dpiAware) {
    Checked result;
    // The third setting, the UTF-8 code page, stays false, so checks made through here do not ask
    // for activeCodePage. Tests of the code page fill their own settings and call checkManifest
    // directly.
    ManifestSettings settings = {windowed, dpiAware, false};
    result.ok = checkManifest(bytesOf(text), settings, &result.lacking, &result.error);
    return result;
}

// The warnings are compared as whole strings, so a change of wording in checkManifest, even of a
// comma, has to be made here as well.
const char NO_COMMON_CONTROLS[] =
    "has no dependency on Microsoft.Windows.Common-Controls version 6, which --gui executables "
    "get: the message box and AWT's native controls keep the classic look without visual styles";
const char NO_DPI_AWARENESS[] =
    "declares no DPI awareness (dpiAware or dpiAwareness): --dpi-aware has no effect";
const char NO_CODE_PAGE[] =
    "declares no code page (activeCodePage): --utf8-code-page has no effect";

// How often the text holds what.
size_t occurrences(const std::string& text, const std::string& what) {
    size_t count = 0;
    // The search resumes one character after the start of the last hit, so overlapping hits count
    // too: "aa" is found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        count++;
    }
    return count;
}

TEST(PackWinManifest, TheToolsOwnManifestHasWhatItsOptionsNeed)
{
    for (bool windowed : {false, true}) {
        for (bool dpiAware : {false, true}) {
            ManifestSettings settings = {windowed, dpiAware, false};
            std::string text = applicationManifest(settings);
            // Both needs are checked whatever the manifest was written for, so lacking shows which
            // parts were left out. With windowed false and dpiAware true, for example, the sole
            // warning is NO_COMMON_CONTROLS; with both true the list is empty.
            Checked own = check(text, true, true);
            ASSERT_TRUE(own.ok) << own.error << "\n" << text;
            std::vector<std::string> lacking;
            if (!windowed) {
                lacking.push_back(NO_COMMON_CONTROLS);
            }
            if (!dpiAware) {
                lacking.push_back(NO_DPI_AWARENESS);
            }
            EXPECT_EQ(own.lacking, lacking) << text;
        }
    }
}

TEST(PackWinManifest, TheUtf8CodePageOnlyWhenAsked)
{
    // The complete element with its namespace is counted, so the test fails when the entry is
    // doubled, has another namespace or is written without being asked for.
    const std::string entry =
        "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">"
        "UTF-8</activeCodePage>";
    for (bool utf8 : {false, true}) {
        ManifestSettings settings = {false, false, utf8};
        std::string text = applicationManifest(settings);
        EXPECT_EQ(occurrences(text, entry), utf8 ? 1u : 0u) << text;
        // The check asks for the code page in both rounds, so the manifest written without it must
        // draw exactly one warning, and the one written with it none.
        ManifestSettings asked = {false, false, true};
        Checked own;
        own.ok = checkManifest(bytesOf(text), asked, &own.lacking, &own.error);
        ASSERT_TRUE(own.ok) << own.error;
        EXPECT_EQ(own.lacking, utf8 ? std::vector<std::string>()
                                    : std::vector<std::string>{NO_CODE_PAGE});
    }
    // A manifest given names it in its own way, or lacks it.
    struct Case {
        std::string body;
        std::vector<std::string> lacking;
    } cases[] = {
        {"", {NO_CODE_PAGE}},
        {"<application><windowsSettings><a:activeCodePage xmlns:a='x'>UTF-8</a:activeCodePage>"
         "</windowsSettings></application>", {}},
    };
    for (const Case& c : cases) {
        ManifestSettings asked = {false, false, true};
        Checked got;
        // The second case binds the prefix a to the namespace 'x' and still passes: the element is
        // recognised by the part of its name after the colon, whatever its namespace.
        got.ok = checkManifest(bytesOf("<assembly>" + c.body + "</assembly>"), asked, &got.lacking,
                               &got.error);
        ASSERT_TRUE(got.ok) << got.error;
        EXPECT_EQ(got.lacking, c.lacking) << c.body;
    }
}

TEST(PackWinManifest, WellFormedManifestsOfEveryShapeAreTaken)
{
    // Tags inside the processing instruction, the CDATA section and the comment would unbalance
    // the elements if they were read as markup. Other texts cover a byte order mark, whitespace
    // around an equals sign and two-byte UTF-8 characters.
    const char* texts[] = {
        "<assembly/>",
        "\xEF\xBB\xBF<?xml version='1.0'?>\r\n<assembly></assembly>\r\n",
        // Prefixes, comments, processing instructions and CDATA anywhere.
        "<!-- before --><a:assembly xmlns:a='urn:schemas-microsoft-com:asm.v1'>"
        "<?pi with <tags> inside?><![CDATA[ <not> an </element> ]]><!-- <x> -->"
        "<a:dependency><a:dependentAssembly/></a:dependency></a:assembly><!-- after -->",
        "<assembly\n  manifestVersion = \"1.0\"\txmlns='x'><description>caf\xC3\xA9 &amp; "
        "t\xC3\xA9</description></assembly>",
    };
    for (const char* text : texts) {
        // With both options off nothing is needed, so even the bare root element must come back
        // without a warning.
        Checked got = check(text, false, false);
        EXPECT_TRUE(got.ok) << text << ": " << got.error;
        EXPECT_TRUE(got.lacking.empty());
    }
}

TEST(PackWinManifest, WhatWindowsWouldRefuseIsRefusedWithItsPlace)
{
    // Well-formedness errors share this frame around their place and reason. A wrong root element
    // and text that is not UTF-8 have messages of their own, without a line number.
    const char* const XML = "is not well-formed XML (";
    const char* const END = "); Windows would refuse to start the executable";
    struct Case {
        // A std::string rather than a C string, because the UTF-16 case holds zero bytes: 11
        // characters of 2 bytes, hence the explicit length of 22. Without it the text would end
        // after its first character.
        std::string text;
        std::string error;
    } cases[] = {
        {"", std::string(XML) + "line 1: no element at all" + END},
        {"   \r\n", std::string(XML) + "line 2: no element at all" + END},
        {"<assembly>\n<trustInfo>\n</assembly>",
         std::string(XML) + "line 3: <trustInfo> is closed by </assembly>" + END},
        {"<assembly>", std::string(XML) + "line 1: <assembly> is never closed" + END},
        {"<assembly/></assembly>", std::string(XML) + "line 1: </assembly> closes no element" + END},
        {"<assembly/><assembly/>", std::string(XML) + "line 1: a second root element" + END},
        {"text<assembly/>", std::string(XML) + "line 1: text outside the root element" + END},
        {"<assembly a=1/>",
         std::string(XML) + "line 1: <assembly>: an attribute value without quotes" + END},
        {"<assembly a='1' a='2'/>",
         std::string(XML) + "line 1: <assembly>: attribute a is given twice" + END},
        {"<assembly a='1'b='2'/>",
         std::string(XML) + "line 1: <assembly>: no space before an attribute" + END},
        {"<assembly a/>", std::string(XML) + "line 1: <assembly>: an attribute without a value" + END},
        {"<assembly a='<'/>",
         std::string(XML) + "line 1: <assembly>: a '<' inside an attribute value" + END},
        {"<assembly a='1", std::string(XML) + "line 1: an attribute value that never ends" + END},
        {"<assembly", std::string(XML) + "line 1: <assembly> never ends" + END},
        {"<assembly><!-- open", std::string(XML) + "line 1: a comment that never ends" + END},
        {"<? never", std::string(XML) + "line 1: a processing instruction that never ends" + END},
        {"<![CDATA[x]]><assembly/>", std::string(XML) + "line 1: CDATA outside the root element" + END},
        {"<!DOCTYPE assembly><assembly/>",
         std::string(XML) + "line 1: a document type declaration, which a manifest cannot have" +
             END},
        {"< assembly/>", std::string(XML) + "line 1: a '<' that starts no element" + END},
        {"<assembly></ assembly>", std::string(XML) + "line 1: a damaged end tag" + END},
        {"<configuration/>",
         "has the root element <configuration>, not <assembly>; Windows would refuse to start the "
         "executable"},
        // Names from the file are quoted with their control bytes escaped.
        {"<assembly>\n<a\x1B[2J>\n</assembly>",
         std::string(XML) + "line 3: <a\\x1B[2J> is closed by </assembly>" + END},
        {"<assembly x\x07='1' x\x07='2'/>",
         std::string(XML) + "line 1: <assembly>: attribute x\\x07 is given twice" + END},
        {"<config\x1B[2J/>",
         "has the root element <config\\x1B[2J>, not <assembly>; Windows would refuse to start "
         "the executable"},
        {"<assembly>\xC3</assembly>", "is not UTF-8 text; save it as UTF-8"},
        {std::string("<\0a\0s\0s\0e\0m\0b\0l\0y\0/\0>\0", 22), "is not UTF-8 text; save it as UTF-8"},
    };
    for (const Case& c : cases) {
        Checked got = check(c.text, true, true);
        EXPECT_FALSE(got.ok) << c.text;
        EXPECT_EQ(got.error, c.error) << c.text;
    }
}

TEST(PackWinManifest, WhatTheOptionsNeedIsLookedForByLocalName)
{
    const std::string controls =
        "<dependency><dependentAssembly><assemblyIdentity type='win32' "
        "name='Microsoft.Windows.Common-Controls' version='6.0.0.0'/></dependentAssembly>"
        "</dependency>";
    struct Case {
        std::string body;
        bool windowed, dpiAware;
        std::vector<std::string> lacking;
    } cases[] = {
        {"", false, false, {}},
        {"", true, true, {NO_COMMON_CONTROLS, NO_DPI_AWARENESS}},
        {controls, true, false, {}},
        // Another assembly is no dependency on the common controls.
        {"<dependency><dependentAssembly><assemblyIdentity name='Other.Assembly'/>"
         "</dependentAssembly></dependency>", true, false, {NO_COMMON_CONTROLS}},
        {"<application><windowsSettings><dpiAware>true</dpiAware></windowsSettings></application>",
         false, true, {}},
        {"<x:application xmlns:x='urn:schemas-microsoft-com:asm.v3'><x:windowsSettings>"
         "<y:dpiAwareness xmlns:y='http://schemas.microsoft.com/SMI/2016/WindowsSettings'>"
         "PerMonitorV2</y:dpiAwareness></x:windowsSettings></x:application>",
         true, true, {NO_COMMON_CONTROLS}},
    };
    for (const Case& c : cases) {
        // Either dpiAware or dpiAwareness meets the DPI need, with or without a prefix. The last
        // case also asks for the common controls, which its body lacks: meeting one need must not
        // hide the other.
        Checked got = check("<assembly>" + c.body + "</assembly>", c.windowed, c.dpiAware);
        ASSERT_TRUE(got.ok) << got.error;
        EXPECT_EQ(got.lacking, c.lacking) << c.body;
    }
}

}  // namespace
