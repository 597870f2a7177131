// The command line of quelvan-pack: what each option sets, and the one-line
// error for each misuse.
#include <gtest/gtest.h>

#include "cli/cli.h"

namespace {

// Feeds argument lists to parseOptions and checks either the PackOptions fields it fills or the
// exact error text it leaves. Most tests are tables: a row holds the arguments under test and the
// expected outcome, and a loop parses it into a fresh PackOptions and error string, so no row sees
// another's result. Where a table's rows leave out --jar and --out, the loop puts both in front,
// because parsing is refused without them. Version numbers are also checked directly, through
// parseVersionNumber.
std::vector<std::string> words(std::initializer_list<const char*> list) {
    // The range constructor copies each C string into a std::string of its own, so a pointer in
    // the list need only live until words returns. The 256-byte product name further down relies
    // on this: it is the c_str() of a temporary.
    return std::vector<std::string>(list.begin(), list.end());
}

// The values all differ, so an option stored in the wrong field shows up as a mismatch. Both
// spellings of a value occur: --out=b.exe is one argument, while the other options take the
// argument after them.
TEST(PackOptions, EveryOptionLandsInItsField)
{
    PackOptions o;
    std::string error;
    // The --vmargs value is a single argument holding a space and an '='; it must arrive unsplit.
    // A refusal ends the test here, since the field checks below would mean nothing.
    ASSERT_TRUE(parseOptions(words({"--jar", "a.jar", "--out=b.exe", "--arch", "x86", "--stub", "s.exe",
                                    "--icon", "i.ico", "--vmargs", "-Xmx1m -Da=b", "--version", "1.2",
                                    "--description", "d", "--copyright", "c", "--product-name", "p",
                                    "--company", "co", "--single", "--gui", "--attach-console",
                                    "--dpi-aware", "--win-manifest", "m.xml",
                                    "--product-version", "3.4", "--utf8-code-page"}),
                             &o, &error))
        << error;
    EXPECT_EQ(o.jar, "a.jar");
    EXPECT_EQ(o.out, "b.exe");
    EXPECT_EQ(o.arch, "x86");
    EXPECT_EQ(o.stub, "s.exe");
    EXPECT_EQ(o.icon, "i.ico");
    EXPECT_TRUE(o.haveVmargs);
    EXPECT_EQ(o.vmargs, "-Xmx1m -Da=b");
    EXPECT_EQ(o.version, "1.2");
    EXPECT_EQ(o.productVersion, "3.4");
    EXPECT_EQ(o.description, "d");
    EXPECT_EQ(o.copyright, "c");
    EXPECT_EQ(o.productName, "p");
    EXPECT_EQ(o.company, "co");
    EXPECT_TRUE(o.haveFlags);
    // --single is checked through the flags text, where it appears as the word SINGLE, and it sets
    // haveFlags as well.
    EXPECT_EQ(o.flags, "SINGLE");
    EXPECT_FALSE(o.noCheck);
    EXPECT_TRUE(o.gui);
    // --attach-console is accepted here because --gui is on the same line; without it the parser
    // refuses the option, as the misuse table shows.
    EXPECT_TRUE(o.attachConsole);
    EXPECT_TRUE(o.dpiAware);
    EXPECT_EQ(o.winManifest, "m.xml");
    EXPECT_TRUE(o.utf8CodePage);
}

// --single and --forward are turned into words of one flags string, joined by a space, while the
// text of --extflags passes through unchanged, even lower case or unknown words. haveFlags tells
// "not given" from "given but empty": no switch yields false and "", whereas --extflags= yields
// true and "".
TEST(PackOptions, SwitchesBecomeTheFlagsText)
{
    struct Case {
        std::vector<std::string> args;
        bool haveFlags;
        std::string flags;
    } cases[] = {
        {words({}), false, ""},
        {words({"--single"}), true, "SINGLE"},
        {words({"--forward"}), true, "DDE_CONNECT"},
        {words({"--forward", "--single"}), true, "DDE_CONNECT SINGLE"},
        {words({"--extflags", "xx single xx"}), true, "xx single xx"},
        {words({"--extflags="}), true, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = words({"--jar", "a.jar", "--out", "b.exe"});
        // The row's arguments follow the required pair, so the first row, which adds none, still
        // parses.
        args.insert(args.end(), c.args.begin(), c.args.end());
        PackOptions o;
        std::string error;
        ASSERT_TRUE(parseOptions(args, &o, &error)) << error;
        // Both fields are needed to tell the first row from the last: their flags text is empty in
        // each, and haveFlags alone differs.
        EXPECT_EQ(o.haveFlags, c.haveFlags) << c.flags;
        EXPECT_EQ(o.flags, c.flags);
    }
}

// An option that needs a value takes the next argument whatever it looks like. So
// --add-opens=a/b=ALL-UNNAMED is the value of --vmargs and not an unknown option, and parsing
// resumes at --jar. An empty argument counts as a value too: --description "" is accepted, not
// reported as lacking one.
TEST(PackOptions, ValuesMayLookLikeOptionsOrBeEmpty)
{
    PackOptions o;
    std::string error;
    ASSERT_TRUE(parseOptions(words({"--vmargs", "--add-opens=a/b=ALL-UNNAMED", "--jar", "a.jar",
                                    "--out", "b.exe", "--description", ""}),
                             &o, &error))
        << error;
    EXPECT_EQ(o.vmargs, "--add-opens=a/b=ALL-UNNAMED");
    EXPECT_EQ(o.description, "");
}

// The counterpart of the misuse row that gives only --out and is refused for the missing --jar:
// adding --no-check lifts that demand, and jar stays empty. Code that uses the options must
// therefore expect an empty jar when noCheck is set.
TEST(PackOptions, NoCheckLetsTheJarBeLeftOut)
{
    PackOptions o;
    std::string error;
    ASSERT_TRUE(parseOptions(words({"--no-check", "--out", "b.exe"}), &o, &error)) << error;
    EXPECT_TRUE(o.noCheck);
    EXPECT_EQ(o.jar, "");
}

// Neither --jar nor --out is given, so the checks for missing options must not apply once help is
// asked for.
TEST(PackOptions, HelpNeedsNothingElse)
{
    for (const char* help : {"-h", "--help"}) {
        PackOptions o;
        std::string error;
        ASSERT_TRUE(parseOptions(words({help}), &o, &error)) << error;
        EXPECT_TRUE(o.help);
    }
}

// Apart from the rows about a missing --jar, --out or value, the lines are complete but for one
// mistake, so the error can come from that mistake alone. Limits are tried just outside: 5 and
// 10000 for a Java version, 0 and 101 for a percentage, 256 bytes for a title that holds 255. The
// twenty-digit --max-java exceeds 64 bits and must be refused, not wrapped into range.
TEST(PackOptions, MisuseIsRefusedWithItsReason)
{
    struct Case {
        std::vector<std::string> args;
        // The complete message, compared for equality below: rewording an error in the parser
        // means changing its row here too.
        const char* error;
    } cases[] = {
        {words({"--jar", "a.jar"}), "--out is missing: name the executable to write"},
        {words({"--out", "b.exe"}), "--jar is missing: name the application's JAR"},
        {words({"--jar", "a.jar", "--out", "b.exe", "--jar", "c.jar"}), "--jar is given twice"},
        {words({"--jar", "a.jar", "--out", "b.exe", "--frobnicate"}),
         "unknown option --frobnicate (see --help)"},
        {words({"--jar", "a.jar", "--out", "b.exe", "extra"}),
         "unexpected argument \"extra\" (see --help)"},
        {words({"--jar", "a.jar", "--out"}), "--out needs a value"},
        {words({"--jar", "a.jar", "--out", "b.exe", "--single=yes"}), "--single takes no value"},
        {words({"--jar", "a.jar", "--out", "b.exe", "--arch", "arm64"}),
         "--arch: \"arm64\" is neither x86 nor x64"},
        {words({"--jar", "a.jar", "--out", "b.exe", "--extflags", "SINGLE", "--forward"}),
         "--extflags cannot be combined with --single or --forward"},
        {words({"--jar", "a.jar", "--out", "b.exe", "--version-record", "v.bin", "--company", "c"}),
         "--version-record cannot be combined with --version, --product-version, --description, "
         "--copyright, --product-name or --company"},
        {words({"--jar", "a.jar", "--out", "b.exe", "--version-record", "v.bin",
                "--product-version", "1.0"}),
         "--version-record cannot be combined with --version, --product-version, --description, "
         "--copyright, --product-name or --company"},
        {words({"--jar", "a.jar", "--out", "b.exe", "--product-version", "2.x"}),
         "--product-version: \"2.x\" is not a version number (one to four numbers from 0 to "
         "65535, like 1.2.3.4)"},
        // What the command line quotes back is shown, control bytes escaped.
        {words({"--jar", "a.jar", "--out", "b.exe", "--arch", "x6\x1b[2J4"}),
         "--arch: \"x6\\x1B[2J4\" is neither x86 nor x64"},
        {words({"--jar", "a.jar", "--out", "b.exe", "--classic", "--gui"}),
         "--classic cannot be combined with --gui, --attach-console, --dpi-aware or "
         "--win-manifest"},
        {words({"--jar", "a.jar", "--out", "b.exe", "--classic", "--win-manifest", "m.xml"}),
         "--classic cannot be combined with --gui, --attach-console, --dpi-aware or "
         "--win-manifest"},
        {words({"--jar", "a.jar", "--out", "b.exe", "--classic", "--utf8-code-page"}),
         "--classic writes no manifest: it cannot be combined with --utf8-code-page"},
        {words({"--jar", "a.jar", "--out", "b.exe", "--attach-console"}),
         "--attach-console needs --gui: a console executable has its console already"},
        {words({"--jar", "a.jar", "--out", "b.exe", "--gui", "--product-name", "two\nlines"}),
         "--product-name: a line break cannot be part of a window title"},
        {words({"--jar", "a.jar", "--out", "b.exe", "--gui", "--product-name",
                std::string(256, 'p').c_str()}),
         "--product-name: 256 bytes are too long for a window title: the launcher holds 255"},
        {words({"--jar", "a.jar", "--out", "b.exe", "--version", "1.2.x"}),
         "--version: \"1.2.x\" is not a version number (one to four numbers from 0 to 65535, "
         "like 1.2.3.4)"},
        {words({"--jar", "a.jar", "--out", "b.exe", "--min-java", "1.8"}),
         "--min-java: \"1.8\" is not a Java feature version from 6 to 9999 (like 11)"},
        {words({"--jar", "a.jar", "--out", "b.exe", "--min-java", "5"}),
         "--min-java: \"5\" is not a Java feature version from 6 to 9999 (like 11)"},
        {words({"--jar", "a.jar", "--out", "b.exe", "--max-java", "10000"}),
         "--max-java: \"10000\" is not a Java feature version from 6 to 9999 (like 11)"},
        {words({"--jar", "a.jar", "--out", "b.exe", "--max-java", "99999999999999999999"}),
         "--max-java: \"99999999999999999999\" is not a Java feature version from 6 to 9999 "
         "(like 11)"},
        {words({"--jar", "a.jar", "--out", "b.exe", "--max-java="}),
         "--max-java: \"\" is not a Java feature version from 6 to 9999 (like 11)"},
        {words({"--jar", "a.jar", "--out", "b.exe", "--max-heap-percent", "5\x1b[2J"}),
         "--max-heap-percent: \"5\\x1B[2J\" is not a whole percentage from 1 to 100"},
        {words({"--jar", "a.jar", "--out", "b.exe", "--min-java", "17", "--max-java", "11"}),
         "--min-java 17 is newer than --max-java 11: no runtime would do"},
        {words({"--jar", "a.jar", "--out", "b.exe", "--max-heap-percent", "0"}),
         "--max-heap-percent: \"0\" is not a whole percentage from 1 to 100"},
        {words({"--jar", "a.jar", "--out", "b.exe", "--initial-heap-percent", "12.5"}),
         "--initial-heap-percent: \"12.5\" is not a whole percentage from 1 to 100"},
        {words({"--jar", "a.jar", "--out", "b.exe", "--max-heap-percent", "101"}),
         "--max-heap-percent: \"101\" is not a whole percentage from 1 to 100"},
        {words({"--jar", "a.jar", "--out", "b.exe", "--max-heap-percent", "25",
                "--initial-heap-percent", "50"}),
         "--initial-heap-percent 50 is more than --max-heap-percent 25"},
        {words({"--jar", "a.jar", "--out", "b.exe", "--classic", "--min-java", "8"}),
         "--classic writes no launch settings: it cannot be combined with --min-java, "
         "--max-java, --max-heap-percent or --initial-heap-percent"},
    };
    for (const Case& c : cases) {
        PackOptions o;
        std::string error;
        // EXPECT instead of ASSERT lets the loop go on after a mismatch, so one run reports every
        // failing row. The expected message is printed to identify the row.
        EXPECT_FALSE(parseOptions(c.args, &o, &error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

// 0 means "not given", which cannot clash with a real value because the ranges start at 6 and at
// 1. Equal limits are accepted, 6 with 6 and 50 with 50; only a minimum or initial share above its
// maximum is refused. With an initial share of 40 and no maximum, that comparison must be skipped,
// or 40 would count as more than 0.
TEST(PackOptions, BoundsAndHeapSharesAreNumbers)
{
    struct Case {
        std::vector<std::string> args;
        // The expected numbers in a row follow this order: the two Java versions first, then the
        // maximum heap share before the initial one.
        int minJava, maxJava, maxHeap, initialHeap;
    } cases[] = {
        {words({}), 0, 0, 0, 0},
        {words({"--min-java", "11", "--max-java=21"}), 11, 21, 0, 0},
        {words({"--min-java", "6", "--max-java", "6"}), 6, 6, 0, 0},
        {words({"--max-java", "9999"}), 0, 9999, 0, 0},
        {words({"--max-heap-percent", "100", "--initial-heap-percent", "1"}), 0, 0, 100, 1},
        // Only the initial share: the runtime's own maximum stays.
        {words({"--initial-heap-percent", "40"}), 0, 0, 0, 40},
        {words({"--max-heap-percent", "50", "--initial-heap-percent", "50"}), 0, 0, 50, 50},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = words({"--jar", "a.jar", "--out", "b.exe"});
        args.insert(args.end(), c.args.begin(), c.args.end());
        PackOptions o;
        std::string error;
        ASSERT_TRUE(parseOptions(args, &o, &error)) << error;
        EXPECT_EQ(o.minJava, c.minJava);
        EXPECT_EQ(o.maxJava, c.maxJava);
        EXPECT_EQ(o.maxHeapPercent, c.maxHeap);
        EXPECT_EQ(o.initialHeapPercent, c.initialHeap);
    }
}

// One to four decimal parts are read, and those left out become 0, so "7" gives 7, 0, 0, 0. A
// leading zero does not mean octal: "010.2" gives 10 and 2. 65535 is the largest part, as it must
// fit a uint16_t, and 65536 is refused. Empty parts, signs, spaces and trailing letters are
// refused, and so is the ten-digit "0000000001", although its value is 1.
TEST(PackOptions, VersionNumbers)
{
    struct Case {
        const char* text;
        bool ok;
        // Rows that expect a refusal leave this as {}, which is all zeros and is never compared.
        uint16_t parts[4];
    } cases[] = {
        {"1.2.3.4", true, {1, 2, 3, 4}},
        {"7", true, {7, 0, 0, 0}},
        {"0.0.1", true, {0, 0, 1, 0}},
        {"65535.0.0.65535", true, {65535, 0, 0, 65535}},
        {"010.2", true, {10, 2, 0, 0}},
        {"65536", false, {}},
        {"1.2.3.4.5", false, {}},
        {"1..2", false, {}},
        {"1.", false, {}},
        {".1", false, {}},
        {"", false, {}},
        {"1.2a", false, {}},
        {"-1", false, {}},
        {"1 .2", false, {}},
        {"0000000001", false, {}},
    };
    for (const Case& c : cases) {
        // Left uninitialised, so an accepted text must have all four parts written by the parser,
        // including the zeros for those left out.
        uint16_t parts[4];
        EXPECT_EQ(parseVersionNumber(c.text, parts), c.ok) << c.text;
        // After a refusal the array may be unwritten, so it is read only for rows that expect
        // success.
        if (c.ok) {
            for (int i = 0; i < 4; i++) {
                EXPECT_EQ(parts[i], c.parts[i]) << c.text << " part " << i;
            }
        }
    }
}

// A --messages value is cut at its first '=' into a language tag and a
// path; without '=' it names the default set's file.
TEST(PackOptions, MessagesFilesByLanguage)
{
    PackOptions o;
    std::string error;
    // In --messages=pt-BR=a=b.txt the first '=' ends the option name, the next ends the tag pt-BR,
    // and the rest, a=b.txt, is the path with its own '=' kept. Unlike --jar, --messages may be
    // repeated, as long as the tags differ.
    ASSERT_TRUE(parseOptions(words({"--jar", "a.jar", "--out", "b.exe", "--messages", "en.txt",
                                    "--messages", "de=de.txt", "--messages=pt-BR=a=b.txt",
                                    "--messages", "pt=C:\\m\\pt.txt"}),
                             &o, &error))
        << error;
    // An ASSERT, because the loop below indexes four entries and would read past the end of a
    // shorter vector.
    ASSERT_EQ(o.messages.size(), 4u);
    // The entries keep the order of the command line, and the bare en.txt is stored under the tag
    // "default".
    const char* expected[][2] = {{"default", "en.txt"}, {"de", "de.txt"}, {"pt-BR", "a=b.txt"},
                                 {"pt", "C:\\m\\pt.txt"}};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(o.messages[i].tag, expected[i][0]);
        EXPECT_EQ(o.messages[i].path, expected[i][1]);
    }
    // A path holding '=' goes whole after default=.
    ASSERT_TRUE(parseOptions(words({"--jar", "a.jar", "--out", "b.exe", "--messages",
                                    "default=./x=y.txt"}),
                             &o, &error))
        << error;
    // The same PackOptions held four entries after the first parse. Finding one here shows that
    // parseOptions replaces earlier results instead of adding to them.
    ASSERT_EQ(o.messages.size(), 1u);
    EXPECT_EQ(o.messages[0].tag, "default");
    EXPECT_EQ(o.messages[0].path, "./x=y.txt");
    // The template needs no other option.
    ASSERT_TRUE(parseOptions(words({"--messages-template"}), &o, &error)) << error;
    EXPECT_TRUE(o.messagesTemplate);
}

// Tags are compared without regard to case, so de and DE collide, and the error quotes the later
// spelling. A bare path counts as default, so a.txt followed by default=b.txt is a duplicate too.
// In ./x=y.txt the cut at the first '=' leaves "./x" as the tag, which is why the message points
// to default=PATH. An empty value, as in --messages=, is reported differently from a missing one.
TEST(PackOptions, MessagesMisuses)
{
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {words({"--messages", "./x=y.txt"}),
         "--messages: \"./x\" is not a language tag (like de or pt-BR); a file whose path holds "
         "'=' is given as default=PATH"},
        {words({"--messages", "de_DE=de.txt"}),
         "--messages: \"de_DE\" is not a language tag (like de or pt-BR); a file whose path "
         "holds '=' is given as default=PATH"},
        {words({"--messages", "de=a.txt", "--messages", "DE=b.txt"}),
         "--messages is given twice for DE"},
        {words({"--messages", "a.txt", "--messages", "default=b.txt"}),
         "--messages is given twice for default"},
        {words({"--messages", "de="}), "--messages: no file is named after \"de=\""},
        {words({"--messages="}), "--messages: no file is named after \"\""},
        {words({"--messages"}), "--messages needs a value"},
        {words({"--classic", "--messages", "a.txt"}),
         "--classic keeps the original launcher's messages: it cannot be combined with "
         "--messages or --java-download-url"},
        {words({"--classic", "--java-download-url", "https://example.com/"}),
         "--classic keeps the original launcher's messages: it cannot be combined with "
         "--messages or --java-download-url"},
    };
    for (const Case& c : cases) {
        // Rows give only the arguments in question; without this pair the expected errors would
        // compete with those for a missing --jar or --out.
        std::vector<std::string> args = words({"--jar", "a.jar", "--out", "b.exe"});
        args.insert(args.end(), c.args.begin(), c.args.end());
        PackOptions o;
        std::string error;
        EXPECT_FALSE(parseOptions(args, &o, &error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace

// A key comes from a PKCS#12 file, from a certificate and key pair, or from an outside command,
// and mixing these is refused. A pair may go without a password, but --sign-pkcs12 must name an
// environment variable or a file that holds it; --sign-password is an unknown option. A timestamp
// needs the built-in signer and an http or https URL. Signing is accepted together with --classic.
TEST(PackOptions, SigningTakesOneKeyAndNoPasswordOnTheLine)
{
    const char* base[] = {"--jar", "a.jar", "--out", "b.exe"};
    struct Case {
        std::vector<std::string> args;
        const char* error;   // NULL: accepted
    } cases[] = {
        {words({"--sign-cert", "c.pem", "--sign-key", "k.pem"}), NULL},
        {words({"--sign-cert", "c.pem", "--sign-key", "k.pem", "--sign-password-file", "p",
                "--timestamp", "https://ts.example/"}),
         NULL},
        {words({"--sign-pkcs12", "k.p12", "--sign-password-env", "PW", "--timestamp",
                "http://127.0.0.1:8080/"}),
         NULL},
        {words({"--sign-command", "signtool sign /a /fd sha256 {file}"}), NULL},
        {words({"--sign-pkcs12", "k.p12"}),
         "--sign-pkcs12 needs --sign-password-env NAME or --sign-password-file FILE (a password "
         "is never taken from the command line)"},
        {words({"--sign-pkcs12", "k.p12", "--sign-password", "secret"}),
         "unknown option --sign-password (see --help)"},
        {words({"--sign-cert", "c.pem"}),
         "--sign-cert needs --sign-key: the certificate's private key"},
        {words({"--sign-key", "k.pem"}),
         "--sign-key needs --sign-cert: the certificate the key belongs to"},
        {words({"--sign-pkcs12", "k.p12", "--sign-password-env", "PW", "--sign-cert", "c.pem",
                "--sign-key", "k.pem"}),
         "sign with one of --sign-pkcs12, --sign-cert and --sign-key, or --sign-command"},
        {words({"--sign-cert", "c.pem", "--sign-key", "k.pem", "--sign-command", "x {file}"}),
         "sign with one of --sign-pkcs12, --sign-cert and --sign-key, or --sign-command"},
        {words({"--sign-pkcs12", "k.p12", "--sign-password-env", "PW", "--sign-password-file",
                "p"}),
         "--sign-password-env and --sign-password-file cannot both be given"},
        {words({"--sign-password-env", "PW"}),
         "a password is for --sign-pkcs12 or --sign-key (a signer of --sign-command holds its "
         "own key)"},
        {words({"--sign-command", "x {file}", "--sign-password-file", "p"}),
         "a password is for --sign-pkcs12 or --sign-key (a signer of --sign-command holds its "
         "own key)"},
        {words({"--timestamp", "http://ts.example/"}),
         "--timestamp needs a signing key (--sign-pkcs12, or --sign-cert and --sign-key)"},
        {words({"--sign-command", "x {file}", "--timestamp", "http://ts.example/"}),
         "--timestamp is for the built-in signer: give the signer of --sign-command its own "
         "timestamp option"},
        {words({"--sign-cert", "c.pem", "--sign-key", "k.pem", "--timestamp", "ts.example"}),
         "--timestamp: \"ts.example\" is not an http:// or https:// URL of an RFC 3161 server"},
        {words({"--classic", "--sign-cert", "c.pem", "--sign-key", "k.pem"}), NULL},
        {words({"--sign-command", "signer {in}"}),
         "--sign-command must name {in} and {out} (the file to sign and the signed file to "
         "write), or {file} alone (signed in place)"},
    };
    for (const Case& c : cases) {
        // The 4 is the number of strings in base and has to change with it.
        std::vector<std::string> args(base, base + 4);
        args.insert(args.end(), c.args.begin(), c.args.end());
        PackOptions o;
        std::string error;
        // Comparing the result with c.error == NULL covers accepted and refused rows in one check.
        // The last argument is printed as a hint to the row.
        EXPECT_EQ(parseOptions(args, &o, &error), c.error == NULL) << args.back();
        // An accepted line must also leave the error string empty.
        EXPECT_EQ(error, c.error == NULL ? "" : c.error);
    }
}
