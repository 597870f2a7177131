// Composition of the VM option texts from given folders and values.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "capacities.h"
#include "options/options.h"

namespace {

// Runs buildOptionList as the launcher would and returns its entries as strings, or the single
// entry "<refused>" when the count is negative. Feature 0 stands for a runtime without a release
// file and gets the options of the oldest generation.
std::vector<std::string> optionStrings(OptionTexts *texts, const char *vmargs, int feature = 0,
                                       const ExtraOptions *extra = nullptr)
{
    // The list builder takes the packed options as writable text, so it gets a copy. Null is
    // passed on as null and not turned into an empty text.
    std::string buffer = vmargs == nullptr ? std::string() : vmargs;
    JavaVMOption options[MAX_VM_OPTIONS];
    OptionTally tally;
    int count = buildOptionList(options, MAX_VM_OPTIONS, texts,
                                vmargs == nullptr ? nullptr : buffer.data(), feature, extra,
                                &tally);
    // Copied out here because the option pointers may lead into the local buffer, which ends with
    // this function.
    std::vector<std::string> result;
    for (int i = 0; i < count; i++) {
        EXPECT_EQ(options[i].extraInfo, nullptr);
        result.push_back(options[i].optionString);
    }
    // No entries were read in this case, so the marker is both the first and the last one, and
    // callers can test back() without finding an empty vector.
    if (count < 0)
        result.push_back("<refused>");
    return result;
}

// Follows one executable through both composing steps and the list. The application options come
// from its path alone, the runtime options from the lib folders, the runtime home and PATH, and
// the packed options are split at the space and put last.
TEST(Options, WorkedExample)
{
    OptionTexts texts = {};
    ASSERT_TRUE(composeApplicationOptions(&texts, "C:\\Apps\\Viewer\\viewer.exe"));
    const char *libs[] = {"C:\\Apps\\Viewer\\lib", "C:\\Apps\\lib"};
    // PATH after both lib folders were put in front of it, E\lib first.
    ASSERT_TRUE(composeRuntimeOptions(
        &texts, libs, 2, "C:\\Apps\\Viewer\\jre",
        "C:\\Apps\\lib;C:\\Apps\\Viewer\\lib;C:\\Windows\\system32;C:\\Windows"));

    // The library path names both lib folders twice, first in the order of the libs array and then
    // as PATH already holds them. Nothing removes duplicates, so the order of each source stays
    // visible in the result.
    std::vector<std::string> expected = {
        "-Dawt.toolkit=Toolkit",
        "-Djava.application.path=C:\\Apps\\Viewer",
        "-Djava.application.name=viewer.exe",
        "-Djava.class.path=.;C:\\Apps\\Viewer\\lib;C:\\Apps\\lib",
        "-Djava.ext.dirs=.;C:\\Apps\\Viewer\\lib;C:\\Apps\\lib;C:\\Apps\\Viewer\\jre\\lib\\ext",
        "-Djava.library.path=.;C:\\Apps\\Viewer\\lib;C:\\Apps\\lib;C:\\Apps\\lib;"
        "C:\\Apps\\Viewer\\lib;C:\\Windows\\system32;C:\\Windows",
        "-Djava.security.manager",
        "-Djava.security.policy=C:\\Apps\\Viewer\\viewer.policy",
        "-Xmx256m",
        "-Xss1m",
    };
    // No feature number is given, so the oldest generation's full set of eight fixed options is
    // expected before the two packed ones.
    EXPECT_EQ(optionStrings(&texts, "-Xmx256m -Xss1m"), expected);
    EXPECT_STREQ(policyFilePath(&texts), "C:\\Apps\\Viewer\\viewer.policy");
}

// An executable path and the three option texts composeApplicationOptions must derive from it.
struct AppCase {
    const char *exePath;
    const char *appPath;
    const char *appName;
    const char *policy;
};

// The path is split at its last backslash, so the folder of "C:\viewer.exe" is "C:" without a
// separator. For the policy file the last extension is replaced, which turns "a.b.exe" into
// "a.b.policy".
TEST(Options, ApplicationOptionsFromTheExecutablePath)
{
    const AppCase cases[] = {
        {"C:\\viewer.exe", "-Djava.application.path=C:", "-Djava.application.name=viewer.exe",
         "-Djava.security.policy=C:\\viewer.policy"},
        {"C:\\x\\a.b.exe", "-Djava.application.path=C:\\x", "-Djava.application.name=a.b.exe",
         "-Djava.security.policy=C:\\x\\a.b.policy"},
        // Only a dot in the file name counts; a name without one is whole.
        {"C:\\my.dir\\tool", "-Djava.application.path=C:\\my.dir",
         "-Djava.application.name=tool", "-Djava.security.policy=C:\\my.dir\\tool.policy"},
    };
    for (const AppCase &c : cases) {
        OptionTexts texts = {};
        ASSERT_TRUE(composeApplicationOptions(&texts, c.exePath)) << c.exePath;
        EXPECT_STREQ(texts.applicationPath, c.appPath);
        EXPECT_STREQ(texts.applicationName, c.appName);
        EXPECT_STREQ(texts.policy, c.policy);
    }
}

// With no lib folders the class path is the current folder alone. The library path still gets its
// separator before the empty PATH, hence the ";" at its end, while the extension folders go on
// with the runtime's own.
TEST(Options, NoLibFolderAndEmptyPath)
{
    OptionTexts texts = {};
    ASSERT_TRUE(composeRuntimeOptions(&texts, nullptr, 0, "D:\\jre", ""));
    EXPECT_STREQ(texts.classPath, "-Djava.class.path=.");
    EXPECT_STREQ(texts.extensionDirs, "-Djava.ext.dirs=.;D:\\jre\\lib\\ext");
    EXPECT_STREQ(texts.libraryPath, "-Djava.library.path=.;");
}

// A runtime home read as an empty value adds no extension folder of its
// own; the lib folders and PATH are composed as usual.
TEST(Options, EmptyHomeAddsNoExtensionFolder)
{
    OptionTexts texts = {};
    const char *libs[] = {"C:\\App\\lib"};
    ASSERT_TRUE(composeRuntimeOptions(&texts, libs, 1, "", "C:\\App\\lib;C:\\Windows"));
    EXPECT_STREQ(texts.classPath, "-Djava.class.path=.;C:\\App\\lib");
    // The separator after the last lib folder stays although the empty home puts nothing behind
    // it.
    EXPECT_STREQ(texts.extensionDirs, "-Djava.ext.dirs=.;C:\\App\\lib;");
    EXPECT_STREQ(texts.libraryPath, "-Djava.library.path=.;C:\\App\\lib;C:\\App\\lib;C:\\Windows");
    // The same structure is composed a second time: the new texts must replace the old ones, with
    // no lib folder left over.
    ASSERT_TRUE(composeRuntimeOptions(&texts, nullptr, 0, "", ""));
    EXPECT_STREQ(texts.extensionDirs, "-Djava.ext.dirs=.;");
}

// An empty policy text drops two entries at once, the security manager and the policy, so eight
// become six. The other texts keep their entries even when empty.
TEST(Options, SixOrEightFixedOptions)
{
    OptionTexts texts = {};
    ASSERT_TRUE(composeApplicationOptions(&texts, "C:\\a\\b.exe"));
    EXPECT_EQ(optionStrings(&texts, nullptr).size(), 8u);
    // The tests stand in for a missing policy file by emptying this text after composing, since
    // composeApplicationOptions fills it from the path without a file being there.
    texts.policy[0] = '\0';
    std::vector<std::string> six = optionStrings(&texts, nullptr);
    // Asserted, not expected, because the indexes below would otherwise run past the end. Entry 3
    // is the class path and entry 5 the library path, neither of which was composed here.
    ASSERT_EQ(six.size(), 6u);
    // After a registry failure the list options are passed as empty texts.
    EXPECT_EQ(six[3], "");
    EXPECT_EQ(six[5], "");
}

// Packed options that can be told apart by number: tokens(3) is "-D0 -D1 -D2" and tokens(0) is
// empty. The last one is numbered n - 1, which lets a test see that the end of the text reached
// the list.
std::string tokens(int n)
{
    std::string text;
    for (int i = 0; i < n; i++)
        text += (i ? " -D" : "-D") + std::to_string(i);
    return text;
}

TEST(Options, AtMostSixtyFourOptions)
{
    // Six fixed options leave 58 places and eight leave 56. One token more makes 65 entries, and
    // the list is then refused as a whole instead of being cut at 64.
    struct {
        bool policy;
        int tokens;
        int expected; // -1: refused
    } cases[] = {{false, 58, 64}, {false, 59, -1}, {true, 56, 64}, {true, 57, -1}};
    for (const auto &c : cases) {
        OptionTexts texts = {};
        ASSERT_TRUE(composeApplicationOptions(&texts, "C:\\a\\b.exe"));
        if (!c.policy)
            texts.policy[0] = '\0';
        // The text from tokens() is a temporary that lives until the end of this statement, which
        // is long enough because optionStrings copies it.
        std::vector<std::string> list = optionStrings(&texts, tokens(c.tokens).c_str());
        if (c.expected < 0) {
            EXPECT_EQ(list.back(), "<refused>") << c.tokens;
        } else {
            ASSERT_EQ(static_cast<int>(list.size()), c.expected) << c.tokens;
            EXPECT_EQ(list.back(), "-D" + std::to_string(c.tokens - 1));
        }
        // A refused list leaves the tokenizer ready for another text.
        std::vector<std::string> again = optionStrings(&texts, "-Xa");
        EXPECT_EQ(again.back(), "-Xa");
    }
}

// Checks the order of the three sources as well as their sum. HotSpot lets the last of several
// -Xmx options count, so the order decides that the options file wins over the packed options, and
// those over the computed heap sizes.
TEST(Options, HeapSizesBeforeThePackedOptionsAndTheFilesAfter)
{
    OptionTexts texts = {};
    ASSERT_TRUE(composeApplicationOptions(&texts, "C:\\a\\b.exe"));
    texts.policy[0] = '\0';
    char heapMax[] = "-XX:MaxRAMPercentage=50.0";
    char heapInitial[] = "-XX:InitialRAMPercentage=10.0";
    char fromFile[] = "-Xmx2g";
    char other[] = "-Dname=a b";
    char *before[] = {heapMax, heapInitial};
    char *after[] = {fromFile, other};
    // First the options that go before the packed ones with their count, then those that go after
    // them with theirs.
    ExtraOptions extra = {before, 2, after, 2};
    // Entries of these arrays are taken whole: "-Dname=a b" stays one option, whereas the packed
    // text is split at its space.
    std::vector<std::string> list = optionStrings(&texts, "-Xmx1g -Dpacked=1", 17, &extra);
    // A runtime of 17 without a policy file has four fixed options, which are skipped here.
    EXPECT_EQ(std::vector<std::string>(list.begin() + 4, list.end()),
              (std::vector<std::string>{"-XX:MaxRAMPercentage=50.0",
                                        "-XX:InitialRAMPercentage=10.0", "-Xmx1g", "-Dpacked=1",
                                        "-Xmx2g", "-Dname=a b"}));
    // The counts decide, not the pointers. With both at 0 the four fixed options and "-Da" make
    // five.
    ExtraOptions none = {before, 0, after, 0};
    EXPECT_EQ(optionStrings(&texts, "-Da", 17, &none).size(), 5u);

    // The limit counts them all, wherever they stand; a refused list
    // leaves the tokenizer ready for another text.
    struct {
        // Sixty places are left, so 2 + 57 + 2 is refused and 2 + 56 + 2 just fits. The excess may
        // come from any of the three sources, and the last case shows that an empty packed text
        // adds no entry.
        int beforeCount, tokens, afterCount;
        bool refused;
    } cases[] = {{2, 59, 0, true}, {2, 57, 2, true}, {2, 56, 2, false}, {0, 59, 2, true},
                 {0, 58, 2, false}, {2, 0, 2, false}};
    // Every place points to the same text, because only the number of entries matters for the
    // limit.
    std::vector<char *> many(MAX_VM_OPTIONS, other);
    for (const auto &c : cases) {
        // A runtime of 17 without a policy file gets 4 fixed options: 60
        // places are left.
        ExtraOptions counted = {before, c.beforeCount, many.data(), c.afterCount};
        std::vector<std::string> got =
            optionStrings(&texts, tokens(c.tokens).c_str(), 17, &counted);
        if (c.refused)
            EXPECT_EQ(got.back(), "<refused>") << c.tokens;
        else
            EXPECT_EQ(static_cast<int>(got.size()), 4 + c.beforeCount + c.tokens + c.afterCount);
        EXPECT_EQ(optionStrings(&texts, "-Xa").back(), "-Xa");
    }
}

TEST(Options, TextsThatDoNotFitAreRefusedNotCut)
{
    OptionTexts texts = {};
    // 292 holds the 24-character prefix and 267 more characters.
    std::string folder = "C:\\" + std::string(254, 'f');
    std::string exe = folder + "\\viewer.exe";
    EXPECT_FALSE(composeApplicationOptions(&texts, exe.c_str()));

    // With its 22-character prefix this makes 2048 characters, which leaves no room for the
    // terminating zero in a text of 2048 bytes. One character less gives the 2047 checked below.
    std::string longPath(2048 - 22, 'p'); // "-Djava.library.path=.;" is 22
    EXPECT_FALSE(composeRuntimeOptions(&texts, nullptr, 0, "C:\\jre", longPath.c_str()));
    longPath.pop_back();
    EXPECT_TRUE(composeRuntimeOptions(&texts, nullptr, 0, "C:\\jre", longPath.c_str()));
    EXPECT_EQ(std::string(texts.libraryPath).size(), 2047u);
}

// The folder is what stands before the last backslash, without the separator itself. A bare file
// name has no folder and is refused.
TEST(Options, RuntimeDirectoryFromRuntimeLib)
{
    char dir[PATH_CAPACITY];
    ASSERT_TRUE(runtimeDirFromLibrary(dir, sizeof dir, "C:\\Java\\jre6\\bin\\client\\jvm.dll"));
    EXPECT_STREQ(dir, "C:\\Java\\jre6\\bin\\client");
    EXPECT_FALSE(runtimeDirFromLibrary(dir, sizeof dir, "jvm.dll"));
}

// The generations differ in two fixed options. The toolkit is given up to 6 and the extension
// folders up to 8, since a runtime from 9 on does not start when java.ext.dirs is set.
TEST(Options, FixedOptionsByRuntimeGeneration)
{
    OptionTexts texts = {};
    ASSERT_TRUE(composeApplicationOptions(&texts, "C:\\a\\b.exe"));
    const char *libs[] = {"C:\\a\\lib"};
    ASSERT_TRUE(composeRuntimeOptions(&texts, libs, 1, "C:\\a\\jre", "C:\\W"));
    const std::string toolkit = "-Dawt.toolkit=Toolkit";
    const std::string app = "-Djava.application.path=C:\\a";
    const std::string name = "-Djava.application.name=b.exe";
    const std::string classPath = "-Djava.class.path=.;C:\\a\\lib";
    const std::string extDirs = "-Djava.ext.dirs=.;C:\\a\\lib;C:\\a\\jre\\lib\\ext";
    const std::string libraryPath = "-Djava.library.path=.;C:\\a\\lib;C:\\W";
    const std::string manager = "-Djava.security.manager";
    const std::string policy = "-Djava.security.policy=C:\\a\\b.policy";
    struct {
        int feature; // 0: no release file
        std::vector<std::string> expected;
    } cases[] = {
        {0, {toolkit, app, name, classPath, extDirs, libraryPath, manager, policy, "-Xa"}},
        {6, {toolkit, app, name, classPath, extDirs, libraryPath, manager, policy, "-Xa"}},
        {7, {app, name, classPath, extDirs, libraryPath, manager, policy, "-Xa"}},
        {8, {app, name, classPath, extDirs, libraryPath, manager, policy, "-Xa"}},
        {9, {app, name, classPath, libraryPath, manager, policy, "-Xa"}},
        {17, {app, name, classPath, libraryPath, manager, policy, "-Xa"}},
        // The list does not judge: a 24+ runtime with a policy file is
        // passed over before any list is built.
        {25, {app, name, classPath, libraryPath, manager, policy, "-Xa"}},
    };
    // The texts are composed once and shared by all cases, so building a list must not change
    // them.
    for (const auto &c : cases)
        EXPECT_EQ(optionStrings(&texts, "-Xa", c.feature), c.expected) << c.feature;
}

TEST(Options, FewerFixedOptionsLeaveRoomForMoreTokens)
{
    // Without a policy file: 6 fixed options for 6 and older, 5 for 7 and
    // 8, 4 from 9 on; all 64 entries may be filled.
    struct {
        int feature;
        int tokens;
        bool fits;
    } cases[] = {{0, 58, true}, {0, 59, false}, {8, 59, true}, {8, 60, false},
                 {17, 60, true}, {17, 61, false}};
    for (const auto &c : cases) {
        OptionTexts texts = {};
        ASSERT_TRUE(composeApplicationOptions(&texts, "C:\\a\\b.exe"));
        texts.policy[0] = '\0';
        std::vector<std::string> list = optionStrings(&texts, tokens(c.tokens).c_str(), c.feature);
        if (c.fits) {
            EXPECT_EQ(list.size(), 64u) << c.feature << " " << c.tokens;
        } else {
            EXPECT_EQ(list.back(), "<refused>") << c.feature << " " << c.tokens;
        }
    }
}

// quelvan-pack refuses and warns by the fewest and the most options the
// list takes for itself, for each kind of executable: those must be the
// bounds of what it takes on every runtime generation, with or without a
// policy file (and for a class-path product, a class-data archive).
TEST(Options, TheLaunchersOwnOptionsStayWithinTheBoundsTheToolKnows)
{
    // The expected bounds are the shared constants, so a fixed option added to or taken from the
    // list fails here until they are adjusted. The in-memory kind runs from 4, on 9 and later
    // without a policy file, to 8, on 6 and older with one.
    struct {
        bool classPath;
        int least, most;
    } kinds[] = {{false, IN_MEMORY_OWN_OPTIONS_LEAST, IN_MEMORY_OWN_OPTIONS_MOST},
                 {true, CLASS_PATH_OWN_OPTIONS_LEAST, CLASS_PATH_OWN_OPTIONS_MOST}};
    for (const auto &kind : kinds) {
        // Each starts at the far end of its range, so the first list built replaces both.
        int least = MAX_VM_OPTIONS, most = 0;
        // The numbers stand on both sides of every step in the option set: 6 and 7, 8 and 9, 12
        // and 13, 18 and 19. A new step needs its neighbours added here, or the bounds may miss
        // it.
        for (int feature : {0, 5, 6, 7, 8, 9, 11, 12, 13, 17, 18, 19, 21, 23, 24, 25}) {
            for (int variant = 0; variant < 4; variant++) {
                // Bit 0 of the variant is the policy file and bit 1 the archive, so 0 to 3 cover
                // all four combinations. The in-memory kind does not look at the archive bit and
                // sees each policy choice twice.
                bool policy = (variant & 1) != 0, archive = (variant & 2) != 0;
                OptionTexts texts = {};
                ASSERT_TRUE(composeApplicationOptions(&texts, "C:\\a\\b.exe"));
                if (!policy)
                    texts.policy[0] = '\0';
                // The texts are of the in-memory kind until composeClassPathOptions sets their
                // product. The command text has to be composed as well, because it is one of the
                // fixed options of this kind.
                if (kind.classPath) {
                    const char *argv[] = {"b", "x"};
                    ASSERT_TRUE(composeClassPathOptions(&texts, "C:\\a\\b.exe", nullptr, 0,
                                                        "C:\\jre", "C:\\W"));
                    ASSERT_TRUE(composeCommandOption(&texts, "C:\\a\\b.exe", 2, argv));
                    strcpy(texts.cdsArchive, archive ? "-XX:SharedArchiveFile=C:\\b.jsa" : "");
                }
                std::string vmargs = tokens(3);
                JavaVMOption options[MAX_VM_OPTIONS];
                OptionTally tally;
                int count = buildOptionList(options, MAX_VM_OPTIONS, &texts, &vmargs[0], feature,
                                            nullptr, &tally);
                // No extra options are passed, so the three packed tokens and the launcher's own
                // options must account for the whole list.
                EXPECT_EQ(count, tally.own + 3) << feature;
                EXPECT_EQ(tally.vmargs, 3);
                least = std::min(least, tally.own);
                most = std::max(most, tally.own);
            }
        }
        EXPECT_EQ(least, kind.least) << kind.classPath;
        EXPECT_EQ(most, kind.most) << kind.classPath;
    }
}

// Counting goes on past the limit: 8 + 61 makes 69 entries, yet the tally must hold the full
// numbers of each source and not stop at 64.
TEST(Options, ARefusedListCountsEveryOption)
{
    OptionTexts texts = {};
    ASSERT_TRUE(composeApplicationOptions(&texts, "C:\\a\\b.exe"));
    std::string vmargs = tokens(61);
    JavaVMOption options[MAX_VM_OPTIONS];
    OptionTally tally;
    EXPECT_EQ(buildOptionList(options, MAX_VM_OPTIONS, &texts, &vmargs[0], 0, nullptr, &tally),
              -1);
    EXPECT_EQ(tally.own, 8);
    EXPECT_EQ(tally.vmargs, 61);
    EXPECT_EQ(tally.file, 0);
    // Heap sizes count as the launcher's own, the options file's apart.
    char heap[] = "-Xmx1g";
    char line[] = "-Dfile=1";
    char *before[] = {heap};
    char *after[] = {line, line, line};
    ExtraOptions extra = {before, 1, after, 3};
    // Filled anew because the earlier call was given the buffer as writable text. The sum is now 8
    // + 1 + 53 + 3 = 65, one above the limit, with the heap size making the own count 9.
    vmargs = tokens(53);
    EXPECT_EQ(buildOptionList(options, MAX_VM_OPTIONS, &texts, &vmargs[0], 0, &extra, &tally),
              -1);
    EXPECT_EQ(tally.own, 9);
    EXPECT_EQ(tally.vmargs, 53);
    EXPECT_EQ(tally.file, 3);
}

// The home is what stands before \bin\<folder>\jvm.dll. The name "bin" is compared without regard
// to case but as a whole, so "BIN" matches and "xbin" does not.
TEST(Options, RuntimeHomeOfAJvmDll)
{
    struct {
        const char *library;
        const char *home; // nullptr: none
    } cases[] = {
        {"C:\\Java\\jdk-17\\bin\\server\\jvm.dll", "C:\\Java\\jdk-17"},
        {"C:\\Java\\jre6\\BIN\\client\\jvm.dll", "C:\\Java\\jre6"},
        {"C:\\jdk1.8.0\\jre\\bin\\server\\jvm.dll", "C:\\jdk1.8.0\\jre"},
        {"C:\\bin\\server\\jvm.dll", "C:"},
        {"C:\\Apps\\jvm.dll", nullptr},
        {"C:\\Java\\lib\\server\\jvm.dll", nullptr},
        {"C:\\Java\\xbin\\server\\jvm.dll", nullptr},
        {"jvm.dll", nullptr},
    };
    for (const auto &c : cases) {
        char home[PATH_CAPACITY] = "unchanged";
        bool found = runtimeHomeOfLibrary(c.library, home, sizeof home);
        EXPECT_EQ(found, c.home != nullptr) << c.library;
        // The buffer is compared only where a home is expected. After a refusal its contents are
        // not relied on.
        if (c.home != nullptr) {
            EXPECT_STREQ(home, c.home) << c.library;
        }
    }
}

// Applies the two functions one after the other, as a search from the executable's folder upward
// does. "C:" holds no backslash any more, so the walk ends there with a refusal.
TEST(Options, FoldersOfAPath)
{
    char folder[PATH_CAPACITY];
    char parent[PATH_CAPACITY];
    ASSERT_TRUE(executableFolder("C:\\Apps\\Viewer\\viewer.exe", folder, sizeof folder));
    EXPECT_STREQ(folder, "C:\\Apps\\Viewer");
    ASSERT_TRUE(parentFolder(folder, parent, sizeof parent));
    EXPECT_STREQ(parent, "C:\\Apps");
    ASSERT_TRUE(executableFolder("C:\\viewer.exe", folder, sizeof folder));
    EXPECT_STREQ(folder, "C:");
    EXPECT_FALSE(parentFolder(folder, parent, sizeof parent));
}

TEST(ClassPathOptions, TheExecutableComesFirstAndNoCurrentFolderAnywhere)
{
    const char *exe = "C:\\Apps\\Viewer\\App.exe";
    const char *libs[] = {"C:\\Apps\\Viewer\\lib", "C:\\Apps\\lib"};
    // The count decides how many lib folders are used, so the rows with 0 ignore the array that is
    // passed all the same. Separators stand only between entries here: an empty list ends right
    // after the "=", without a ";".
    struct {
        int libCount;
        const char *home;
        const char *pathValue;
        const char *classPath;
        const char *extensionDirs;
        const char *libraryPath;
    } cases[] = {
        {2, "C:\\jre", "C:\\W",
         "-Djava.class.path=C:\\Apps\\Viewer\\App.exe;C:\\Apps\\Viewer\\lib;C:\\Apps\\lib",
         "-Djava.ext.dirs=C:\\Apps\\Viewer\\lib;C:\\Apps\\lib;C:\\jre\\lib\\ext",
         "-Djava.library.path=C:\\Apps\\Viewer\\lib;C:\\Apps\\lib;C:\\W"},
        {0, "C:\\jre", "C:\\W", "-Djava.class.path=C:\\Apps\\Viewer\\App.exe",
         "-Djava.ext.dirs=C:\\jre\\lib\\ext", "-Djava.library.path=C:\\W"},
        // No home named, no PATH: no folder at all rather than the current one.
        {0, "", "", "-Djava.class.path=C:\\Apps\\Viewer\\App.exe", "-Djava.ext.dirs=",
         "-Djava.library.path="},
    };
    for (const auto &c : cases) {
        OptionTexts texts = {};
        ASSERT_TRUE(composeClassPathOptions(&texts, exe, libs, c.libCount, c.home, c.pathValue));
        // The address is compared, not the contents: this pointer marks the texts as those of a
        // class-path product.
        EXPECT_EQ(texts.product, &CLASS_PATH_PRODUCT);
        EXPECT_STREQ(texts.classPath, c.classPath);
        EXPECT_STREQ(texts.extensionDirs, c.extensionDirs);
        EXPECT_STREQ(texts.libraryPath, c.libraryPath);
    }
}

TEST(ClassPathOptions, FixedOptionsAreThoseJavaGivesByGeneration)
{
    OptionTexts texts = {};
    ASSERT_TRUE(composeApplicationOptions(&texts, "C:\\a\\b.exe"));
    texts.policy[0] = '\0';
    const char *libs[] = {"C:\\a\\lib"};
    ASSERT_TRUE(composeClassPathOptions(&texts, "C:\\a\\b.exe", libs, 1, "C:\\a\\jre", "C:\\W"));
    // The first argument is the program's name and is left out of the command, where the
    // executable's full path takes its place. The others are joined by single spaces without
    // quotes, so "y z" becomes two words.
    const char *argv[] = {"b", "x", "y z"};
    ASSERT_TRUE(composeCommandOption(&texts, "C:\\a\\b.exe", 3, argv));
    const std::string app = "-Djava.application.path=C:\\a";
    const std::string name = "-Djava.application.name=b.exe";
    const std::string classPath = "-Djava.class.path=C:\\a\\b.exe;C:\\a\\lib";
    const std::string extDirs = "-Djava.ext.dirs=C:\\a\\lib;C:\\a\\jre\\lib\\ext";
    const std::string libraryPath = "-Djava.library.path=C:\\a\\lib;C:\\W";
    const std::string launcher = "-Dsun.java.launcher=SUN_STANDARD";
    const std::string command = "-Dsun.java.command=C:\\a\\b.exe x y z";
    const std::string archive = "-XX:SharedArchiveFile=C:\\U\\b-1.jsa";
    const std::string dump = "-XX:ArchiveClassesAtExit=C:\\U\\b-1.jsa";
    // The archive option appears from 13 on, the first version with dynamic archives, and is left
    // out for 8 and 12 even when one is named. From 19 on -XX:+AutoCreateSharedArchive goes before
    // it. The log option is added only together with an archive.
    struct {
        int feature;
        std::string archive;   // the archive option named, if any
        std::vector<std::string> expected;
    } cases[] = {
        // Never the toolkit: the runtime's own classes load the images.
        {0, "", {app, name, classPath, extDirs, libraryPath, launcher, command, "-Xa"}},
        {8, archive, {app, name, classPath, extDirs, libraryPath, launcher, command, "-Xa"}},
        {12, archive, {app, name, classPath, libraryPath, launcher, command, "-Xa"}},
        // From 13 to 18 the archive option the launcher chose, as it is.
        {13, dump, {app, name, classPath, libraryPath, launcher, command, dump, "-Xlog:cds*=off",
                    "-Xa"}},
        {17, archive, {app, name, classPath, libraryPath, launcher, command, archive,
                       "-Xlog:cds*=off", "-Xa"}},
        {18, dump, {app, name, classPath, libraryPath, launcher, command, dump, "-Xlog:cds*=off",
                    "-Xa"}},
        {17, "", {app, name, classPath, libraryPath, launcher, command, "-Xa"}},
        {19, "", {app, name, classPath, libraryPath, launcher, command, "-Xa"}},
        {19, archive, {app, name, classPath, libraryPath, launcher, command,
                       "-XX:+AutoCreateSharedArchive", archive, "-Xlog:cds*=off", "-Xa"}},
    };
    for (const auto &c : cases) {
        // The archive text is set by hand because none of the composing calls above fills it.
        // Copying the empty text matters too: it clears the archive of the case before.
        strcpy(texts.cdsArchive, c.archive.c_str());
        EXPECT_EQ(optionStrings(&texts, "-Xa", c.feature), c.expected) << c.feature;
    }
}

TEST(ClassPathOptions, TheCommandNamesTheArgumentsWhenTheyFit)
{
    OptionTexts texts = {};
    std::string many(1000, 'a');
    // The empty argument still gets its separator, which is why two spaces stand before the long
    // one in the expected text.
    const char *fits[] = {"b", "", many.c_str()};
    ASSERT_TRUE(composeCommandOption(&texts, "C:\\b.exe", 3, fits));
    EXPECT_EQ(std::string(texts.command), "-Dsun.java.command=C:\\b.exe  " + many);
    // One argument too many: the executable's name alone, never a command
    // cut short.
    std::string more(1100, 'a');
    const char *tooMany[] = {"b", more.c_str(), more.c_str()};
    ASSERT_TRUE(composeCommandOption(&texts, "C:\\b.exe", 3, tooMany));
    EXPECT_STREQ(texts.command, "-Dsun.java.command=C:\\b.exe");
    // Even without arguments this path is too long. There is nothing shorter to fall back on, so
    // the call fails.
    std::string longPath = "C:\\" + std::string(2040, 'p');
    EXPECT_FALSE(composeCommandOption(&texts, longPath.c_str(), 1, fits));
}

// Both spellings set the same size and the last one in the list counts. -Xss is in bytes unless a
// suffix k, m or g of either case follows, while ThreadStackSize is in KiB: after "-Xss1m" a value
// of 256 gives 262144 bytes.
TEST(StackSize, TheLastSizeAskedForCountsAsJavaReadsIt)
{
    // Two of the refused rows are about overflow: 99999999999999999999 does not fit 64 bits as a
    // number, and 17179869184g is 2^34 times 2^30, which would wrap around to 0.
    struct {
        std::vector<const char *> options;
        bool found;
        unsigned long long bytes;
    } cases[] = {
        {{"-Xmx1g"}, false, 0},
        {{"-Xss1m"}, true, 1ULL << 20},
        {{"-Xss512k", "-Xmx1g"}, true, 512ULL << 10},
        {{"-Xss4M", "-Xss64m"}, true, 64ULL << 20},
        {{"-Xss2g"}, true, 2ULL << 30},
        {{"-Xss65536"}, true, 65536},
        {{"-XX:ThreadStackSize=2048"}, true, 2048ULL << 10},
        {{"-Xss1m", "-XX:ThreadStackSize=256"}, true, 256ULL << 10},
        // Not sizes: the VM refuses them itself.
        {{"-Xss"}, false, 0},
        {{"-Xssm"}, false, 0},
        {{"-Xss1q"}, false, 0},
        {{"-Xss1mb"}, false, 0},
        {{"-Xss99999999999999999999"}, false, 0},
        {{"-Xss17179869184g"}, false, 0},
        {{"-xss1m"}, false, 0},
    };
    for (const auto &c : cases) {
        std::vector<JavaVMOption> options;
        for (const char *text : c.options)
            options.push_back({const_cast<char *>(text), nullptr});
        unsigned long long bytes = 0;
        EXPECT_EQ(requestedStackSize(options.data(), static_cast<int>(options.size()), &bytes),
                  c.found)
            << c.options.back();
        // The size is compared only when one was found, so the 0 in the other rows is a filler and
        // no promise about the output.
        if (c.found) {
            EXPECT_EQ(bytes, c.bytes) << c.options.back();
        }
    }
}

} // namespace
