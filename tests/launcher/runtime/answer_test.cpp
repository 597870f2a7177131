// The line after the VM message when no runtime could be used.
#include <gtest/gtest.h>

#include <string>

#include "runtime/answer.h"

namespace {

// Checks the line that tells the user why no runtime could be used. Rejections are noted into a
// zeroed Rejection, which keeps the most telling one, and composeAnswer words it; when nothing was
// noted, the line lists the places searched instead. The helpers build those inputs and return the
// composed text, so the tests can compare whole lines. The composers for an application path
// without a form and for too many options are called directly, each also with a buffer too small
// for its line.
const char *const POLICY = "C:\\App\\Vardemoor.policy";

std::string answer(const Rejection &best, const SearchPlaces &places, int bits,
                   size_t capacity = LIST_CAPACITY)
{
    // Filled with a byte other than NUL, so a composer that left out its terminator would show as
    // trailing 0x7f bytes in the comparison.
    std::string buffer(capacity, '\x7f');
    if (!composeAnswer(&buffer[0], capacity, &best, &places, POLICY, bits))
        return "<does not fit>";
    // Converting from the C string drops the unused rest of the buffer, so the result's size is
    // the length of the line itself.
    return buffer.c_str();
}

// The search places of an executable in C:\Games\App: the jre folder beside it and the one beside
// its parent. A null javaHome is worded as "(not set)".
SearchPlaces places(const char *javaHome)
{
    SearchPlaces p = {};
    p.privateRuntimes[0] = "C:\\Games\\App\\jre";
    p.privateRuntimes[1] = "C:\\Games\\jre";
    p.privateCount = 2;
    p.javaHome = javaHome;
    return p;
}

Rejection rejected(RejectionReason reason, const char *library, int feature,
                   unsigned long error)
{
    // Noting compares with what the Rejection already holds, so it must start zeroed, the state of
    // nothing noted yet.
    Rejection best = {};
    noteRejection(&best, reason, library, feature, error);
    return best;
}

TEST(Answer, NamesTheRuntimeAndWhyItCouldNotBeUsed)
{
    const char *dll = "C:\\Java\\jdk-25\\bin\\server\\jvm.dll";
    // bits is the launcher's own bitness, and a wrong-bitness line names the other one: 32 here
    // gives "is 64-bit". The error number is shown only for a library that would not load, so 193
    // does not appear but 126 does.
    struct {
        Rejection best;
        int bits;
        const char *line;
    } cases[] = {
        {rejected(WRONG_BITNESS, dll, 0, 193), 32,
         "Java runtime C:\\Java\\jdk-25\\bin\\server\\jvm.dll is 64-bit: use the 64-bit "
         "executable.\r\n"},
        {rejected(WRONG_BITNESS, "C:\\jre\\bin\\client\\jvm.dll", 0, 193), 64,
         "Java runtime C:\\jre\\bin\\client\\jvm.dll is 32-bit: use the 32-bit executable.\r\n"},
        {rejected(TOO_NEW_FOR_POLICY, dll, 25, 0), 64,
         "Java runtime C:\\Java\\jdk-25\\bin\\server\\jvm.dll is Java 25, too new for the "
         "policy file C:\\App\\Vardemoor.policy: Java 24 and later cannot run an application "
         "under a security manager.\r\n"},
        {rejected(DOES_NOT_LOAD, dll, 0, 126), 64,
         "Java runtime C:\\Java\\jdk-25\\bin\\server\\jvm.dll would not load (Windows error "
         "126).\r\n"},
        {rejected(NOT_A_RUNTIME, dll, 0, 0), 32,
         "Java runtime C:\\Java\\jdk-25\\bin\\server\\jvm.dll lacks the JNI entry points "
         "(JNI_CreateJavaVM).\r\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(answer(c.best, places(nullptr), c.bits), c.line);
}

// One bound serves both directions: feature 8 against 11 reads "older than the 11", feature 25
// against 21 reads "newer than the 21". Feature 0 means that no release file gave a version.
Rejection outsideBounds(const char *library, int feature, int bound)
{
    Rejection best = {};
    noteBoundsRejection(&best, library, feature, bound);
    return best;
}

TEST(Answer, SaysWhyARuntimeIsOutsideTheBounds)
{
    const char *dll = "C:\\Java\\jdk8\\bin\\server\\jvm.dll";
    struct {
        Rejection best;
        const char *line;
    } cases[] = {
        {outsideBounds(dll, 8, 11),
         "Java runtime C:\\Java\\jdk8\\bin\\server\\jvm.dll is Java 8, older than the 11 "
         "this application needs.\r\n"},
        {outsideBounds(dll, 25, 21),
         "Java runtime C:\\Java\\jdk8\\bin\\server\\jvm.dll is Java 25, newer than the 21 "
         "this application runs on.\r\n"},
        {outsideBounds(dll, 0, 11),
         "Java runtime C:\\Java\\jdk8\\bin\\server\\jvm.dll has no release file (Java 6 or "
         "older), older than the 11 this application needs.\r\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(answer(c.best, places(nullptr), 64), c.line);
}

TEST(Answer, SaysWhereItLookedWhenNothingWasFound)
{
    // With no reason noted, the places are listed in place of a runtime.
    Rejection none = {};
    EXPECT_EQ(answer(none, places(nullptr), 64),
              "No 64-bit Java runtime found; looked in C:\\Games\\App\\jre, C:\\Games\\jre, "
              "JAVA_HOME (not set), the registry, the installation folders and the DLL search "
              "path.\r\n");
    EXPECT_EQ(answer(none, places("C:\\Java\\gone"), 32),
              "No 32-bit Java runtime found; looked in C:\\Games\\App\\jre, C:\\Games\\jre, "
              "JAVA_HOME (C:\\Java\\gone), the registry, the installation folders and the DLL "
              "search path.\r\n");
    // An executable in a drive's root has one private runtime folder.
    SearchPlaces root = places(nullptr);
    root.privateRuntimes[0] = "X:\\jre";
    // The count limits the list: places() also filled the second entry, and lowering the count to
    // 1 keeps that folder out of the line.
    root.privateCount = 1;
    EXPECT_EQ(answer(none, root, 64),
              "No 64-bit Java runtime found; looked in X:\\jre, JAVA_HOME (not set), the "
              "registry, the installation folders and the DLL search path.\r\n");
}

TEST(Answer, ALineTooLongForItsBufferIsRefused)
{
    Rejection best = rejected(DOES_NOT_LOAD, "C:\\j\\bin\\server\\jvm.dll", 0, 126);
    std::string line = answer(best, places(nullptr), 64);
    // The capacity must cover the text and its NUL; one byte less is refused as a whole, never
    // cut.
    EXPECT_EQ(answer(best, places(nullptr), 64, line.size() + 1), line);
    EXPECT_EQ(answer(best, places(nullptr), 64, line.size()), "<does not fit>");
}

// A later runtime replaces the noted one only if its reason ranks higher, so a tie keeps the
// first. In the third case "b" replaces "a", then "c" has the same reason as "b" and changes
// nothing.
TEST(Answer, TheMostTellingRuntimeIsNamedAndTheFirstOnATie)
{
    // Runtimes passed over in search order, and the one the answer names.
    struct Step {
        RejectionReason reason;
        const char *library;
    };
    struct {
        std::vector<Step> steps;
        const char *named;
    } cases[] = {
        {{{NOT_A_RUNTIME, "a"}, {DOES_NOT_LOAD, "b"}, {WRONG_BITNESS, "c"},
          {TOO_NEW_FOR_POLICY, "d"}}, "d"},
        {{{TOO_NEW_FOR_POLICY, "a"}, {WRONG_BITNESS, "b"}, {DOES_NOT_LOAD, "c"}}, "a"},
        {{{DOES_NOT_LOAD, "a"}, {WRONG_BITNESS, "b"}, {WRONG_BITNESS, "c"}}, "b"},
        {{{NOT_A_RUNTIME, "a"}, {NOT_A_RUNTIME, "b"}}, "a"},
        {{{DOES_NOT_LOAD, "a"}, {NOT_A_RUNTIME, "b"}}, "a"},
        // Outside the bounds tells more than a jvm.dll that would not load,
        // less than one of the other bitness (which was within them).
        {{{DOES_NOT_LOAD, "a"}, {OUTSIDE_BOUNDS, "b"}, {OUTSIDE_BOUNDS, "c"}}, "b"},
        {{{OUTSIDE_BOUNDS, "a"}, {WRONG_BITNESS, "b"}}, "b"},
        {{{OUTSIDE_BOUNDS, "a"}, {NOT_A_RUNTIME, "b"}}, "a"},
        {{{OUTSIDE_BOUNDS, "a"}, {TOO_NEW_FOR_POLICY, "b"}}, "b"},
    };
    for (const auto &c : cases) {
        Rejection best = {};
        for (const Step &step : c.steps) {
            // This reason has its own function because it carries a bound; 8 against 11 is just
            // one pair outside the bounds.
            if (step.reason == OUTSIDE_BOUNDS)
                noteBoundsRejection(&best, step.library, 8, 11);
            else
                noteRejection(&best, step.reason, step.library, 0, 0);
        }
        EXPECT_STREQ(best.library, c.named);
    }
    // The bound stays that of the runtime named.
    Rejection best = {};
    noteBoundsRejection(&best, "a", 8, 11);
    // Same reason, so "a" stays and its bound 11 must not become 21.
    noteBoundsRejection(&best, "b", 25, 21);
    EXPECT_EQ(best.bound, 11);
    noteRejection(&best, WRONG_BITNESS, "c", 0, 193);
    // A higher-ranking reason takes over and clears the bound, so none is left over from the
    // runtime it replaced.
    EXPECT_EQ(best.bound, 0);
}

TEST(Answer, APathWithoutAFormIsNamedExactly)
{
    // Names come in UTF-8, as the user named them.
    const char *folder = "D:\\Java\\Zo\xc3\xab\xe6\x97\xa5\xe6\x9c\xac";
    // For this reason the text passed is a folder, not a jvm.dll, hence "Java runtime in".
    EXPECT_EQ(answer(rejected(NO_SHORT_NAME, folder, 0, 0), places(nullptr), 64),
              std::string("Java runtime in ") + folder +
                  " cannot be used: that folder's name has characters outside the system's code "
                  "page and no short (8.3) name.\r\n");

    const char *app = "D:\\Apps\\\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1";
    std::string line(LIST_CAPACITY, '\x7f');
    ASSERT_TRUE(composeUnnamedAnswer(&line[0], line.size(), app));
    std::string expected = std::string(app) +
                           " has characters outside the system's code page and no short (8.3) "
                           "name: Java cannot be given its path.\r\n";
    EXPECT_EQ(line.c_str(), expected);
    // Sizes count UTF-8 bytes, not characters: each Greek letter in the path takes two.
    EXPECT_TRUE(composeUnnamedAnswer(&line[0], expected.size() + 1, app));
    EXPECT_FALSE(composeUnnamedAnswer(&line[0], expected.size(), app));
}

// Places NO_SHORT_NAME in the ranking: above DOES_NOT_LOAD and NOT_A_RUNTIME, below
// OUTSIDE_BOUNDS. "c" ties with "b", and "f" cannot displace "e".
TEST(Answer, ARuntimeWithoutAFormTellsMoreThanOneThatWouldNotLoad)
{
    Rejection best = {};
    noteRejection(&best, DOES_NOT_LOAD, "a", 0, 126);
    noteRejection(&best, NO_SHORT_NAME, "b", 0, 0);
    noteRejection(&best, NO_SHORT_NAME, "c", 0, 0);
    noteRejection(&best, NOT_A_RUNTIME, "d", 0, 0);
    EXPECT_STREQ(best.library, "b");
    // A runtime outside the bounds says more: it was found and judged.
    noteBoundsRejection(&best, "e", 8, 11);
    EXPECT_STREQ(best.library, "e");
    noteRejection(&best, NO_SHORT_NAME, "f", 0, 0);
    EXPECT_STREQ(best.library, "e");
}

TEST(Answer, SaysWhenTheOptionsDoNotFit)
{
    std::string buffer(LIST_CAPACITY, '\x7f');
    // The counts are the launcher's own options, the executable's, the options file's, then the
    // limit: 8 + 61 + 0 = 69, over 64. A zero for the options file leaves it out of both the
    // sentence and the advice.
    ASSERT_TRUE(composeTooManyOptions(&buffer[0], LIST_CAPACITY, 8, 61, 0, 64));
    EXPECT_STREQ(buffer.c_str(),
                 "The executable asks for 61 VM options and the launcher needs 8 of its own on "
                 "this runtime: more than the 64 it can pass; pack the application with fewer "
                 "--vmargs options.\r\n");
    // 6 + 50 + 10 = 66: only with the file's ten is the limit passed, and the advice names both
    // sources.
    ASSERT_TRUE(composeTooManyOptions(&buffer[0], LIST_CAPACITY, 6, 50, 10, 64));
    EXPECT_STREQ(buffer.c_str(),
                 "The executable asks for 50 VM options, its options file for 10, and the "
                 "launcher needs 6 of its own on this runtime: more than the 64 it can pass; use "
                 "fewer options in the options file or in --vmargs.\r\n");
    EXPECT_FALSE(composeTooManyOptions(&buffer[0], 40, 8, 61, 0, 64));
}

} // namespace
