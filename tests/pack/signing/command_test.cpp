// The signing room's plain logic: the words of a --sign-command template,
// the Windows command line that hands words over, the built-in signer's
// words, what its output says, and the checks of a signed file's facts.
#include <gtest/gtest.h>

#include "signing/signing.h"

namespace {

typedef std::vector<std::string> Words;

TEST(SignCommand, TemplatesSplitIntoWords)
{
    // Blanks and tabs separate words, and quotes hold them together even in mid-word: a"b c"d
    // becomes ab cd. Inside quotes a doubled quote stands for one, while an empty pair makes an
    // empty word. Backslashes are kept as they are.
    struct Case {
        const char* text;
        Words words;
        bool inPlace;
    } cases[] = {
        {"signer {in} {out}", {"signer", "{in}", "{out}"}, false},
        {"  signer\t{file}  ", {"signer", "{file}"}, true},
        {"\"C:\\Program Files\\Kits\\signtool.exe\" sign /a /fd sha256 /tr "
         "http://ts.example/ /td sha256 {file}",
         {"C:\\Program Files\\Kits\\signtool.exe", "sign", "/a", "/fd", "sha256", "/tr",
          "http://ts.example/", "/td", "sha256", "{file}"},
         true},
        {"jsign --name \"My \"\"Best\"\" App\" --keystore \"\" {file}",
         {"jsign", "--name", "My \"Best\" App", "--keystore", "", "{file}"}, true},
        {"s -in={in} \"-out={out}\"", {"s", "-in={in}", "-out={out}"}, false},
        {"s a\"b c\"d {in} {out}", {"s", "ab cd", "{in}", "{out}"}, false},
    };
    for (const Case& c : cases) {
        Words words;
        // Starts as the opposite of what is expected, so a splitSignCommand that leaves it unset
        // fails the test.
        bool inPlace = !c.inPlace;
        std::string error;
        ASSERT_TRUE(splitSignCommand(c.text, &words, &inPlace, &error)) << c.text << ": " << error;
        EXPECT_EQ(words, c.words) << c.text;
        EXPECT_EQ(inPlace, c.inPlace) << c.text;
    }
}

TEST(SignCommand, TemplatesThatCannotSignAreRefused)
{
    // One message covers a missing placeholder and a forbidden mix: {file} beside {in} or {out} is
    // refused, and so is {IN}, since names are matched with their case.
    const std::string neither = "--sign-command must name {in} and {out} (the file to sign and "
                                "the signed file to write), or {file} alone (signed in place)";
    struct Case {
        const char* text;
        std::string error;
    } cases[] = {
        {"", "--sign-command: no program is named"},
        {"   ", "--sign-command: no program is named"},
        {"\"\" {file}", "--sign-command: no program is named"},
        {"signer \"{file}", "--sign-command: a quote is not closed"},
        {"signer", neither},
        {"signer {out}", neither},
        {"signer {in} {out} {file}", neither},
        {"signer {file} {in}", neither},
        {"signer {IN} {OUT}", neither},
    };
    for (const Case& c : cases) {
        Words words;
        bool inPlace = false;
        std::string error;
        EXPECT_FALSE(splitSignCommand(c.text, &words, &inPlace, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(SignCommand, PlaceholdersAreFilledEverywhereInAWord)
{
    // {file} is filled with the output path, the third argument, so the doubled one becomes
    // c.exec.exe. The space in a b.exe adds no quotes, because quoting belongs to
    // windowsCommandLine.
    Words words = {"s", "/in:{in}", "{out}", "{file}{file}"};
    EXPECT_EQ(fillSignCommand(words, "a b.exe", "c.exe"),
              (Words{"s", "/in:a b.exe", "c.exe", "c.exec.exe"}));
    // A path that itself reads like a placeholder is not filled again.
    EXPECT_EQ(fillSignCommand({"{in}", "{out}"}, "{out}", "x"), (Words{"{out}", "x"}));
}

TEST(SignCommand, TheBuiltInSignerGetsThePasswordAsAPathOnly)
{
    SignRequest request = SignRequest();
    request.pkcs12 = "k.p12";
    request.havePassword = true;
    request.password = "hunter2";
    request.timestamp = "http://ts/";
    // The whole list is compared, so hunter2 appearing in any word would fail. What follows
    // -readpass is SECRET_PATH, which keeps the password out of the arguments.
    Words words = osslsigncodeWords(request, "in.exe", "out.exe");
    EXPECT_EQ(words, (Words{"osslsigncode", "sign", "-h", "sha256", "-pkcs12", "k.p12", "-readpass",
                            SECRET_PATH, "-ts", "http://ts/", "-in", "in.exe", "-out",
                            "out.exe"}));
    // A fresh request drops the password and timestamp of the first one, so neither -readpass nor
    // -ts may appear, and -certs with -key takes the place of -pkcs12.
    request = SignRequest();
    request.cert = "c.pem";
    request.key = "k.pem";
    EXPECT_EQ(osslsigncodeWords(request, "i", "o"),
              (Words{"osslsigncode", "sign", "-h", "sha256", "-certs", "c.pem", "-key", "k.pem",
                     "-in", "i", "-out", "o"}));
}

TEST(SignCommand, WhatTheSignersOutputSays)
{
    SignRequest request = SignRequest();
    request.pkcs12 = "k.p12";
    request.cert = "c.pem";
    request.key = "k.pem";
    request.timestamp = "http://ts/";
    request.havePassword = true;
    request.password = "hunter2";
    struct Case {
        const char* output;
        int status;
        const char* line;
    } cases[] = {
        {"Failed to parse PKCS#12 file: k.p12 (Wrong password?)\nFailed\n", 255,
         "signing failed: the password does not open k.p12"},
        {"Failed to checking the consistency of a private key: k.pem\n"
         "...:X509_check_private_key:key values mismatch:...\n",
         255, "signing failed: the key k.pem does not belong to the certificate c.pem"},
        {"Connecting to http://ts/\nHTTP failure: Failed to get data from http://ts/\n"
         "RFC 3161 timestamping failed\n",
         1, "signing failed: the timestamp server http://ts/ did not answer"},
        {"", 3, "signing failed: osslsigncode ended with status 3"},
        {"\r\nunsupported file type \x1b[31m\r\nFailed\n", 1,
         "signing failed: osslsigncode ended with status 1 (unsupported file type \\x1B[31m)"},
        // Should a signer ever echo the password, it is not passed on.
        {"cannot use password hunter2 here\n", 2,
         "signing failed: osslsigncode ended with status 2 (cannot use password ... here)"},
    };
    for (const Case& c : cases) {
        // A recognised cause replaces the status. Otherwise the status is reported with a line of
        // the output: the blank line and the closing Failed are passed over, and the escape byte
        // is written as \x1B. Without output the status stands alone.
        EXPECT_EQ(signerFailure(request, c.output, c.status), c.line) << c.output;
    }
}

TEST(SignCommand, TheDigestMustMatchTheSignature)
{
    // The closing line says failed and the result is still true: the two digests decide, not the
    // signer's verdict.
    const char* good = "Current message digest    : 96FC10 \nCalculated message digest : 96FC10 \n"
                       "Signature verification: failed\n";
    EXPECT_TRUE(digestVerified(good));
    EXPECT_FALSE(digestVerified("Current message digest    : 96FC10 \n"
                                "Calculated message digest : 96FC11 \n"));
    EXPECT_FALSE(digestVerified("Calculated message digest : 96FC10 \n"));
    // Two empty digests are equal, so a plain comparison would accept them; a digest has to be
    // present on both lines.
    EXPECT_FALSE(digestVerified("Current message digest    : \nCalculated message digest : \n"));
    EXPECT_FALSE(digestVerified(""));
}

TEST(SignedFile, TheTableMustEndTheFileAfterThePadding)
{
    // The table starts at the next multiple of 8: 15026 becomes 15032, after 6 bytes of padding,
    // and 15032 stays as it is.
    EXPECT_EQ(tableStart(15026), 15032u);
    EXPECT_EQ(tableStart(15032), 15032u);
    // File size, table offset, table size and the two checksums that have to agree. The table must
    // end the file: 15032 + 1832 = 16864.
    SignedFacts right = {15032 + 1832, 15032, 1832, 0x1234, 0x1234};
    struct Case {
        // Offset and size ending the file are not enough: 15026 + 1838 also gives 16864, but the
        // entry then starts in the padding and is refused.
        SignedFacts facts;
        // Where the JAR end record's comment ends, which must be the file's end; 0 leaves this
        // check out.
        uint64_t commentEnd;
        const char* error;   // NULL: it holds
    } cases[] = {
        {right, 15032 + 1832, NULL},
        {right, 0, NULL},
        {{15032 + 1832, 15026, 1838, 0x1234, 0x1234}, 0,
         "the signed file's certificate table entry (offset 15026, 1838 bytes) does not name the "
         "table after the 15026 bytes signed, ending the file (16864 bytes)"},
        {{15032 + 1840, 15032, 1832, 0x1234, 0x1234}, 0,
         "the signed file's certificate table entry (offset 15032, 1832 bytes) does not name the "
         "table after the 15026 bytes signed, ending the file (16872 bytes)"},
        {{15032, 0, 0, 0x1234, 0x1234}, 0,
         "the signed file's certificate table entry (offset 0, 0 bytes) does not name the "
         "table after the 15026 bytes signed, ending the file (15032 bytes)"},
        {{15032 + 1832, 15032, 1832, 0x1234, 0x1235}, 0, "the signed file's PE checksum is wrong"},
        {right, 15032 + 1824,
         "the signed file is no longer a JAR: its end record's comment ends at byte 16856 of "
         "16864"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(checkSigned(c.facts, 15026, c.commentEnd, &error), c.error == NULL);
        // A success must leave error empty. The NULL is replaced first because comparing a
        // std::string with a null pointer is undefined.
        EXPECT_EQ(error, c.error == NULL ? "" : c.error);
    }
}

TEST(SignCommand, WindowsCommandLinesQuoteAsTheRunTimeSplits)
{
    // Each line as CommandLineToArgvW and the C run-time read back the words
    // (the Wine tests hand such words to a real Windows program).
    struct Case {
        Words words;
        // Quotes are added for an empty word or one with a space, tab, line break or quote; the
        // other words go as they are, including \\server\share. In the word x\"y the backslash is
        // doubled and the quote gets its own, which makes three backslashes before it.
        const char* line;
    } cases[] = {
        {{"osslsigncode", "sign", "-in", "C:\\out\\App.exe"},
         "osslsigncode sign -in C:\\out\\App.exe"},
        {{"C:\\Program Files\\signer.exe", "a b"}, "\"C:\\Program Files\\signer.exe\" \"a b\""},
        {{"s", ""}, "s \"\""},
        {{"s", "say \"hi\""}, "s \"say \\\"hi\\\"\""},
        {{"s", "q\"q"}, "s \"q\\\"q\""},
        // Backslashes stand for themselves, but before a quote or the
        // closing quote they are doubled.
        {{"s", "C:\\a b\\"}, "s \"C:\\a b\\\\\""},
        {{"s", "x\\\"y"}, "s \"x\\\\\\\"y\""},
        {{"s", "\\\\server\\share"}, "s \\\\server\\share"},
        {{"s", "tab\there", "new\nline"}, "s \"tab\there\" \"new\nline\""},
        {{"s", "caf\xc3\xa9"}, "s caf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(windowsCommandLine(c.words), c.line) << c.line;
    }
}

}  // namespace
