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

TEST(LaunchConfig, AServiceCarriesItsNameTextsAndStop)
{
    bool ok = false;
    LaunchConfig config = parsed("kind=class-path\nmain-class=app.Main\nservice-name=Zo\xc3\xab Svc\n"
                                 "service-display-name=Zo\xc3\xab's service = 1\n"
                                 "service-description=Keeps the books.\n"
                                 "service-stop=app.Main.stop\nservice-stop-arguments=1\n"
                                 "service-stop-timeout=3600\n"
                                 "service-log-folder=%ProgramData%\\Zo\\logs\n", &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(config.service);
    EXPECT_STREQ(config.serviceName, "Zo\xc3\xab Svc");
    EXPECT_STREQ(config.serviceDisplayName, "Zo\xc3\xab's service = 1");
    EXPECT_STREQ(config.serviceDescription, "Keeps the books.");
    EXPECT_STREQ(config.serviceStop, "app.Main.stop");
    EXPECT_TRUE(config.serviceStopTakesArguments);
    EXPECT_EQ(config.serviceStopTimeout, 3600);
    EXPECT_STREQ(config.serviceLogFolder, "%ProgramData%\\Zo\\logs");

    // Only the name is needed; the rest takes the defaults.
    config = parsed("kind=class-path\nservice-name=S\n", &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(config.service);
    EXPECT_STREQ(config.serviceStop, "");
    EXPECT_FALSE(config.serviceStopTakesArguments);
    EXPECT_EQ(config.serviceStopTimeout, 0);
    EXPECT_STREQ(config.serviceLogFolder, "");

    // Every other executable is no service.
    config = parsed("kind=class-path\nmain-class=app.Main\n", &ok);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(config.service);
}

TEST(LaunchConfig, DamagedServiceSettingsAreRefused)
{
    const std::string longName(SERVICE_NAME_CAPACITY, 'n');
    const std::string longText(SERVICE_TEXT_CAPACITY, 't');
    const std::string texts[] = {
        // A service is a class-path executable.
        "kind=in-memory\nservice-name=S\n",
        "service-name=S\n",
        // Its keys without its name.
        "kind=class-path\nservice-stop=app.Main.stop\n",
        "kind=class-path\nservice-display-name=S\n",
        "kind=class-path\nservice-stop-timeout=5\n",
        "kind=class-path\nservice-log-folder=C:\\logs\n",
        "kind=class-path\nservice-name=\nservice-description=d\n",
        // Values their keys do not take.
        "kind=class-path\nservice-name=S\nservice-stop-timeout=0\n",
        "kind=class-path\nservice-name=S\nservice-stop-timeout=3601\n",
        "kind=class-path\nservice-name=S\nservice-stop-arguments=yes\n",
        "kind=class-path\nservice-name=" + longName + "\n",
        "kind=class-path\nservice-name=S\nservice-description=" + longText + "\n",
    };
    for (const std::string &text : texts) {
        bool ok = true;
        parsed(text, &ok);
        EXPECT_FALSE(ok) << text;
    }
    bool ok = false;
    LaunchConfig config = parsed("kind=class-path\nservice-name=" + longName.substr(1) +
                                 "\nservice-description=" + longText.substr(1) + "\n", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(std::string(config.serviceName), longName.substr(1));
}

} // namespace
