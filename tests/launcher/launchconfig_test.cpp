// The launch settings that the packing tool writes: read line by line,
// anything damaged refused as a whole.
#include <gtest/gtest.h>

#include <string>

#include "launchconfig.h"

namespace {

LaunchConfig parsed(const std::string &text, bool *ok)
{
    LaunchConfig config;
    *ok = parseLaunchConfig(text.data(), text.size(), &config);
    return config;
}

TEST(LaunchConfig, WithoutSettingsTheExecutableStartsInMemory)
{
    LaunchConfig config;
    defaultLaunchConfig(&config);
    EXPECT_FALSE(config.present);
    EXPECT_EQ(config.kind, LAUNCH_IN_MEMORY);
    EXPECT_STREQ(config.mainClass, "");
    EXPECT_FALSE(config.cds);
    EXPECT_STREQ(config.productName, "");
    EXPECT_FALSE(config.attachConsole);
    EXPECT_EQ(config.minJava, 0);
    EXPECT_EQ(config.maxJava, 0);
    EXPECT_EQ(config.maxHeapPercent, 0);
    EXPECT_EQ(config.initialHeapPercent, 0);
}

TEST(LaunchConfig, KeysAreReadWhateverTheLineEnds)
{
    const std::string texts[] = {
        "kind=class-path\nmain-class=app.Main\ncds=1\n",
        "kind=class-path\r\nmain-class=app.Main\r\ncds=1",
        "\nkind=class-path\n\nmain-class=app.Main\ncds=1\n",
        // The NUL the tool may leave at the end, and nothing after it.
        std::string("kind=class-path\nmain-class=app.Main\ncds=1\n\0junk", 48),
    };
    for (const std::string &text : texts) {
        bool ok = false;
        LaunchConfig config = parsed(text, &ok);
        EXPECT_TRUE(ok) << text;
        EXPECT_TRUE(config.present);
        EXPECT_EQ(config.kind, LAUNCH_CLASS_PATH) << text;
        EXPECT_STREQ(config.mainClass, "app.Main") << text;
        EXPECT_TRUE(config.cds) << text;
    }
}

TEST(LaunchConfig, AnEmptyTextIsAnInMemoryExecutableWithSettings)
{
    bool ok = false;
    LaunchConfig config = parsed("", &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(config.present);
    EXPECT_EQ(config.kind, LAUNCH_IN_MEMORY);
}

TEST(LaunchConfig, ALaterLineWins)
{
    bool ok = false;
    LaunchConfig config = parsed("kind=class-path\nkind=in-memory\n", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(config.kind, LAUNCH_IN_MEMORY);
}

TEST(LaunchConfig, DamagedTextsAreRefused)
{
    const char *texts[] = {
        "kind\n",                 // no "="
        "kind=classpath\n",       // a kind no one writes
        "Kind=class-path\n",      // keys are exact
        " kind=class-path\n",
        "colour=blue\n",          // unknown key
        "cds=yes\n",              // a switch is 0 or 1
        "cds=\n",
        "attach-console=yes\n",
        "min-java=\n",            // a number is digits, from 1 to its limit
        "min-java=0\n",
        "min-java=-1\n",
        "min-java=+8\n",
        "min-java=1.8\n",
        "min-java=11 \n",
        "max-java=10000\n",
        "max-java=99999999999999999999999\n",
        "max-heap-percent=101\n",
        "initial-heap-percent=0\n",
    };
    for (const char *text : texts) {
        bool ok = true;
        parsed(text, &ok);
        EXPECT_FALSE(ok) << text;
    }
}

TEST(LaunchConfig, NumbersAreReadUpToTheirLimits)
{
    bool ok = false;
    LaunchConfig config = parsed("min-java=11\nmax-java=9999\nmax-heap-percent=100\n"
                                 "initial-heap-percent=1\n", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(config.minJava, 11);
    EXPECT_EQ(config.maxJava, 9999);
    EXPECT_EQ(config.maxHeapPercent, 100);
    EXPECT_EQ(config.initialHeapPercent, 1);
    config = parsed("min-java=0017\n", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(config.minJava, 17);
}

TEST(LaunchConfig, ATextValueMustFitItsField)
{
    bool ok = false;
    std::string longest(LIST_CAPACITY - 1, 'a');
    LaunchConfig config = parsed("main-class=" + longest, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(std::string(config.mainClass), longest);
    parsed("main-class=" + longest + "a", &ok);
    EXPECT_FALSE(ok);
}

TEST(LaunchConfig, TheClassPathJarsAreReadAsWritten)
{
    bool ok = false;
    EXPECT_STREQ(parsed("kind=class-path\n", &ok).classPathJars, "");
    LaunchConfig config = parsed("kind=class-path\ncds=1\nclass-path-jars= a.jar  lib/b%20c.jar\n",
                                 &ok);
    EXPECT_TRUE(ok);
    EXPECT_STREQ(config.classPathJars, " a.jar  lib/b%20c.jar");
    std::string longest(LIST_CAPACITY - 1, 'j');
    EXPECT_EQ(std::string(parsed("class-path-jars=" + longest, &ok).classPathJars), longest);
    EXPECT_TRUE(ok);
    parsed("class-path-jars=" + longest + "j", &ok);
    EXPECT_FALSE(ok);
}

TEST(LaunchConfig, AWindowedExecutableCarriesItsTitleAndConsoleChoice)
{
    bool ok = false;
    // The title is UTF-8 as the tool wrote it; a "=" inside it is part of it.
    LaunchConfig config = parsed("kind=in-memory\nproduct-name=Zo\xc3\xab \xe6\x97\xa5\xe6\x9c\xac = 1\n"
                                 "attach-console=1\n", &ok);
    EXPECT_TRUE(ok);
    EXPECT_STREQ(config.productName, "Zo\xc3\xab \xe6\x97\xa5\xe6\x9c\xac = 1");
    EXPECT_TRUE(config.attachConsole);

    std::string longest(PRODUCT_NAME_CAPACITY - 1, 'n');
    config = parsed("product-name=" + longest + "\nattach-console=0\n", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(std::string(config.productName), longest);
    EXPECT_FALSE(config.attachConsole);
    parsed("product-name=" + longest + "n\n", &ok);
    EXPECT_FALSE(ok);
}

} // namespace
