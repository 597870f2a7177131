// The download URL the launcher may hand the shell: what is taken, and the
// reason for each URL refused.
#include <gtest/gtest.h>

#include "capacities.h"
#include "packing/packing.h"

namespace {

TEST(PackLaunch, DownloadUrls)
{
    std::string longest = "https://example.com/" + std::string(DOWNLOAD_URL_CAPACITY - 1 - 20, 'a');
    struct Case {
        std::string url;
        const char* reason;  // "" when taken
    } cases[] = {
        {"https://example.com/java", ""},
        {"http://example.com", ""},
        {"HTTPS://example.com/get?v=17&os=win#x64", ""},
        {"https://example.com/f%C3%BCr", ""},
        {"https://beispiel.de/f\xc3\xbcr", ""},
        {longest, ""},
        {longest + "b", "2049 bytes are longer than the 2048 a URL may have"},
        {"javascript:alert(1)",
         "\"javascript:alert(1)\" is not an absolute https or http URL (like "
         "https://example.com/java)"},
        {"file:///C:/Windows/System32/calc.exe",
         "\"file:///C:/Windows/System32/calc.exe\" is not an absolute https or http URL (like "
         "https://example.com/java)"},
        {"example.com/java",
         "\"example.com/java\" is not an absolute https or http URL (like "
         "https://example.com/java)"},
        {"https:/example.com",
         "\"https:/example.com\" is not an absolute https or http URL (like "
         "https://example.com/java)"},
        {"https:///java",
         "\"https:///java\" is not an absolute https or http URL (like https://example.com/java)"},
        {"https://", "\"https://\" is not an absolute https or http URL (like "
                     "https://example.com/java)"},
        {"", "\"\" is not an absolute https or http URL (like https://example.com/java)"},
        {"https://example.com/a b", "\"https://example.com/a b\" holds a space (write it as %20)"},
        {"https://example.com/\t", "\"https://example.com/\\x09\" holds a control character"},
        {"https://example.com/\r\ncalc",
         "\"https://example.com/\\x0D\\x0Acalc\" holds a control character"},
        {"https://example.com/\xe4", "the URL is not UTF-8"},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_EQ(checkDownloadUrl(c.url, &reason), c.reason[0] == '\0') << c.url;
        EXPECT_EQ(reason, c.reason) << c.url;
    }
}

}  // namespace
