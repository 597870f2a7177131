// End-user messages: what a messages file may hold, what is refused with
// which line, and the template and resource texts made from the keys.
#include <algorithm>

#include <gtest/gtest.h>

#include "report/messages.h"
#include "packing/packing.h"

namespace {

ByteView bytesOf(const std::string& text) {
    ByteView view = {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
    return view;
}

TEST(PackMessages, FilesAreReadAsTheyAreWrittenAndTheMissingKeysNamed)
{
    // A BOM, CR LF, comments, blank lines, escapes, braces that are no
    // placeholder, and the placeholders in another order.
    std::string file =
        "\xef\xbb\xbf# Deutsch\r\n"
        "\r\n"
        "vm-failed=Java konnte {app} nicht starten {X} {1} \\\\ {}.\\n{details}\r\n"
        "java-between={max} bis {min}\n"
        "java-exactly=genau {min}";
    MessageSet set;
    std::vector<std::string> missing;
    std::string reason;
    ASSERT_TRUE(readMessageSet(bytesOf(file), &set, &missing, &reason)) << reason;
    EXPECT_EQ(set.texts.size(), 3u);
    EXPECT_EQ(set.texts["vm-failed"],
              "Java konnte {app} nicht starten {X} {1} \\\\ {}.\\n{details}");
    EXPECT_EQ(set.texts["java-between"], "{max} bis {min}");
    EXPECT_EQ(set.texts["java-exactly"], "genau {min}");
    ASSERT_EQ(missing.size(), USER_MESSAGE_COUNT - 3);
    EXPECT_EQ(missing[0], "no-runtime");
    EXPECT_EQ(std::count(missing.begin(), missing.end(), "vm-failed"), 0);
}

TEST(PackMessages, EachFaultIsRefusedWithOneLineNamingIt)
{
    struct Case {
        std::string file;
        const char* reason;
    } cases[] = {
        {"vm-failed=Java \xe4 {app}\\n{details}\n", "not UTF-8 text"},
        {"# a comment\nvm-failed Java\n", "line 2: \"vm-failed Java\" is not key=text"},
        {"vm-faild=x\n",
         "line 1: unknown key \"vm-faild\" (quelvan-pack --messages-template lists the keys)"},
        {"VM-FAILED=x\n",
         "line 1: unknown key \"VM-FAILED\" (quelvan-pack --messages-template lists the keys)"},
        {" vm-failed=x\n",
         "line 1: unknown key \" vm-failed\" (quelvan-pack --messages-template lists the keys)"},
        {"java-exactly={min}\njava-exactly=nur {min}\n", "line 2: java-exactly is given twice"},
        {"java-exactly=\n", "line 1: the text of java-exactly is empty"},
        {"java-exactly={min}\tJava\n",
         "line 1: the text of java-exactly holds a control character"},
        {"java-exactly={min}\r\r\n", "line 1: the text of java-exactly holds a control character"},
        {"java-exactly={min} \\t\n",
         "line 1: \"\\t\" in the text of java-exactly is no escape (write \\n for a line break, "
         "\\\\ for a backslash)"},
        {"java-exactly={min} \\\n",
         "line 1: \"\\\" in the text of java-exactly is no escape (write \\n for a line break, "
         "\\\\ for a backslash)"},
        {"vm-failed=Java konnte {app} nicht starten.\n",
         "line 1: the text of vm-failed leaves out the placeholder {details}"},
        {"java-between=ab {min}\n",
         "line 1: the text of java-between leaves out the placeholder {max}"},
        {"java-exactly={min} {max}\n",
         "line 1: the text of java-exactly has the placeholder {max}, which java-exactly does "
         "not fill in"},
    };
    for (const Case& c : cases) {
        MessageSet set;
        std::vector<std::string> missing;
        std::string reason;
        EXPECT_FALSE(readMessageSet(bytesOf(c.file), &set, &missing, &reason)) << c.file;
        EXPECT_EQ(reason, c.reason) << c.file;
    }
}

TEST(PackMessages, TheTemplateReadsBackAsEveryDefaultText)
{
    std::string text = messagesTemplate();
    MessageSet set;
    std::vector<std::string> missing;
    std::string reason;
    ASSERT_TRUE(readMessageSet(bytesOf(text), &set, &missing, &reason)) << reason;
    EXPECT_TRUE(missing.empty());
    ASSERT_EQ(set.texts.size(), USER_MESSAGE_COUNT);
    for (size_t i = 0; i < USER_MESSAGE_COUNT; i++) {
        EXPECT_EQ(set.texts[USER_MESSAGE_KEYS[i]], USER_MESSAGE_TEXTS[i]);
        // A comment line above each key says when it shows.
        std::string line = std::string("\n") + USER_MESSAGE_KEYS[i] + "=";
        size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos) << USER_MESSAGE_KEYS[i];
        size_t start = text.rfind('\n', at - 1);
        EXPECT_EQ(text.compare(start + 1, 2, "# "), 0) << USER_MESSAGE_KEYS[i];
    }
    // No line is longer than a terminal shows, but for the key lines.
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (text[start] == '#') {
            EXPECT_LE(end - start, 78u) << text.substr(start, end - start);
        }
    }
}

TEST(PackMessages, TheDefaultsArePlainAsciiAndEveryOneShowsTheTechnicalLine)
{
    const char* withoutDetails[] = {"download-question", "java-at-least", "java-at-most",
                                    "java-between", "java-exactly"};
    for (size_t i = 0; i < USER_MESSAGE_COUNT; i++) {
        std::string text = USER_MESSAGE_TEXTS[i];
        for (char c : text) {
            EXPECT_TRUE(c >= 0x20 && c < 0x7f) << USER_MESSAGE_KEYS[i];
        }
        bool isPhrase = std::find(std::begin(withoutDetails), std::end(withoutDetails),
                                  std::string(USER_MESSAGE_KEYS[i])) != std::end(withoutDetails);
        EXPECT_EQ(text.find("\\n{details}") != std::string::npos, !isPhrase)
            << USER_MESSAGE_KEYS[i];
    }
}

TEST(PackMessages, TheResourceHoldsEachSetUnderItsTagInTheOrderOfTheKeys)
{
    MessageSet german = {"de", {}};
    german.texts["java-exactly"] = "genau {min}";
    german.texts["no-runtime"] = "{app} braucht Java {java}.\\n{details}";
    MessageSet fallback = {"default", {}};
    fallback.texts["vm-failed"] = "Oops {app}\\n{details}";
    std::vector<MessageSet> sets = {fallback, german};
    EXPECT_EQ(messagesResourceText(sets),
              "[default]\n"
              "vm-failed=Oops {app}\\n{details}\n"
              "[de]\n"
              "no-runtime={app} braucht Java {java}.\\n{details}\n"
              "java-exactly=genau {min}\n");
}

TEST(PackMessages, LanguageTags)
{
    const char* tags[] = {"de", "pt-BR", "PT-br", "zh-Hant-TW", "gsw", "es-419"};
    const char* others[] = {"", "d", "deut", "de-", "-de", "de--AT", "de-A", "de-ABCDEFGHI",
                            "d3", "de_DE", "./x", "de-\xc3\xa4\xc3\xa4"};
    for (const char* tag : tags) {
        EXPECT_TRUE(isLanguageTag(tag)) << tag;
    }
    for (const char* tag : others) {
        EXPECT_FALSE(isLanguageTag(tag)) << tag;
    }
}

}  // namespace
