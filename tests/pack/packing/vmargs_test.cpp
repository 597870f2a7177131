// The --vmargs text, made what the launcher cuts.
#include <gtest/gtest.h>

#include "packing/packing.h"

namespace {

// The --vmargs text as the launcher must get it, which cuts it at each space
// followed by '-' and nowhere else.
TEST(PackVmargs, WhiteSpaceIsMadeWhatTheLauncherCutsAndQuotesAreRefused)
{
    struct Case {
        const char* text;
        const char* written;   // NULL when refused
        size_t count;
        const char* error;
    } cases[] = {
        {"-Xmx256m -Xss1m", "-Xmx256m -Xss1m", 2, ""},
        {"", "", 0, ""},
        {" \t\r\n", "", 0, ""},
        {"-Xmx256m  -Xss1m", "-Xmx256m -Xss1m", 2, ""},
        {"  -Xmx256m -Xss1m  ", "-Xmx256m -Xss1m", 2, ""},
        {"-Xmx256m\t-Xss1m\n-Da=b\r\n", "-Xmx256m -Xss1m -Da=b", 3, ""},
        // Inside a value white space stays, unless '-' follows it.
        {"-Dtitle=two  words -Dtab=a\tb", "-Dtitle=two  words -Dtab=a\tb", 2, ""},
        {"-Dx=a -b", "-Dx=a -b", 2, ""},
        {"--add-opens=java.base/java.lang=ALL-UNNAMED", "--add-opens=java.base/java.lang=ALL-UNNAMED",
         1, ""},
        {"-Dtitle=\"two words\"", NULL, 0,
         "--vmargs: a '\"' cannot be used: the launcher has no quoting, it cuts the text at every "
         "space followed by '-' and hands the quotes to the VM (write -Dkey=two words without "
         "quotes)"},
        {" Xmx256m -Xss1m", NULL, 0,
         "--vmargs: \"Xmx256m\" is not a VM option: each one begins with '-'"},
        {"\x1B[2J -Xss1m", NULL, 0,
         "--vmargs: \"\\x1B[2J\" is not a VM option: each one begins with '-'"},
    };
    for (const Case& c : cases) {
        std::string out, error;
        size_t count = 99;
        EXPECT_EQ(normaliseVmargs(c.text, &out, &count, &error), c.written != NULL) << c.text;
        if (c.written != NULL) {
            EXPECT_EQ(out, c.written) << c.text;
            EXPECT_EQ(count, c.count) << c.text;
        } else {
            EXPECT_EQ(error, c.error) << c.text;
        }
    }
}

}  // namespace
