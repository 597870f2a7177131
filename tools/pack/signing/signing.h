// Authenticode signing of a packed executable: the signer's command line
// (osslsigncode built in, or the user's template), the loop that keeps an
// executable that is also a JAR a JAR once signed (sign.cpp), the checks of
// the signed file (signed.cpp), the words of a template (command.cpp), and
// the running of the signer with its password on a pipe (run_posix.cpp or
// run_windows.cpp). Includes jar/ and base/.
//
// Why a loop: Authenticode hashes the ZIP end record's comment length, so
// it must be final before signing, but it must count the padding and the
// certificate table that the signing adds after it (java -jar wants the
// comment to end where the file ends), and with a timestamp the table's
// size changes from one signing to the next. The table is never padded to
// make room: Windows treats padding inside it as no signature at all.
#ifndef QUELVAN_PACK_SIGNING_H
#define QUELVAN_PACK_SIGNING_H

#include "base/base.h"
#include "jar/jar.h"

// ---------------------------------------------------------------------------
// What to sign with, from the command line.

struct SignRequest {
    bool wanted;
    std::string pkcs12;          // --sign-pkcs12, or
    std::string cert, key;       // --sign-cert and --sign-key (PEM or DER)
    bool havePassword;
    std::string password;        // the key's password (from the environment
                                 // or a file); never printed, never on a
                                 // command line
    std::string timestamp;       // RFC 3161 server's URL, "" for none
    std::string command;         // --sign-command template, "" for the
                                 // built-in osslsigncode
};

// The built-in signer, run by this name from the PATH.
extern const char BUILT_IN_SIGNER[];

// Signings at most before the tool gives up on a table whose size keeps
// changing. An ECDSA signature's size varies at random (its two numbers
// take 32 or 33 bytes each), so that about half the signings change the
// table's size: 16 leave about one run in 50,000 to give up.
const int MOST_SIGNINGS = 16;

// ---------------------------------------------------------------------------
// The signer's command (command.cpp): plain logic, tested on the host.

// Splits a --sign-command template into words: blanks (spaces and tabs)
// separate them, a pair of double quotes holds blanks in a word and
// `""` inside them is one quote; nothing else is special (backslashes stay,
// for Windows paths). The words must name {in} and {out}, or {file} alone
// (signed in place). False, saying why, for an empty template or one that
// names neither form, or both.
bool splitSignCommand(const std::string& text, std::vector<std::string>* words, bool* inPlace,
                      std::string* error);

// The template's words with {in}, {out} and {file} replaced.
std::vector<std::string> fillSignCommand(const std::vector<std::string>& words,
                                         const std::string& in, const std::string& out);

// The word that the runner replaces with the path it reads the password
// from (/dev/fd/N, or a file only the user can read on Windows).
extern const char SECRET_PATH[];

// The Windows command line that hands `words` to a program as they are:
// CommandLineToArgvW and the C run-time split it back into the same words
// (a word with a blank or a quote, or an empty one, is quoted; a quote in
// it is escaped, and the backslashes before a quote or the closing quote
// are doubled). The first word, the program, is quoted only when it holds a
// blank (Windows reads it to the next quote, without escapes).
std::string windowsCommandLine(const std::vector<std::string>& words);

// The built-in signer's words: sign `in` into `out` (SHA-256, the request's
// key and timestamp), the password read from SECRET_PATH when there is one.
// Only options that osslsigncode 2.5 and 2.9 both have.
std::vector<std::string> osslsigncodeWords(const SignRequest& request, const std::string& in,
                                           const std::string& out);

// What a failed osslsigncode run means, from its output: one line naming
// the fault where it is known (the password, the key against the
// certificate, the timestamp server), else the signer's status and its
// first line of output with the password taken out.
std::string signerFailure(const SignRequest& request, const std::string& output, int status);

// Whether osslsigncode's verification output shows the file's digest as
// the signature holds it (the line of the current and of the calculated
// digest agree). A certificate chain this machine does not trust (a test
// certificate) is not the tool's concern.
bool digestVerified(const std::string& output);

// ---------------------------------------------------------------------------
// The signed file (signed.cpp).

struct SignedFacts {
    uint64_t size;
    uint32_t tableOffset;        // the certificate table's directory entry
    uint32_t tableSize;
    uint32_t checksum;           // CheckSum of the optional header
    uint32_t rightChecksum;      // the file's PE checksum as computed
};

// Reads a PE file's certificate table entry and checksum, and computes its
// checksum through `buffer` (capacity bytes, at least 4096). False, saying
// why, for a file that is no PE image.
bool readSignedFacts(ByteSource* file, unsigned char* buffer, size_t capacity, SignedFacts* facts,
                     std::string* error);

// Where the certificate table of a file of `unsignedSize` bytes begins:
// the signer pads the file to a multiple of 8.
uint64_t tableStart(uint64_t unsignedSize);

// Checks a signed file against the unsigned one it came from: the table
// lies at tableStart(unsignedSize) and ends the file, the checksum is
// right, and when `commentEnd` is not 0 the end record's comment ends
// where the file ends. False saying which does not hold.
bool checkSigned(const SignedFacts& facts, uint64_t unsignedSize, uint64_t commentEnd,
                 std::string* error);

// ---------------------------------------------------------------------------
// Running a signer (run_posix.cpp or run_windows.cpp).

// Runs a program (words[0], found on the PATH) without a shell, with its
// standard output and error caught in *output. A SECRET_PATH word becomes
// a path the program reads `secret` from: a pipe on POSIX systems (the
// secret never touches a file), a file only the user can read on Windows
// (osslsigncode cannot open an anonymous pipe by name there), removed as
// soon as the program ends and held for the clean-up until then. *status gets its exit status. False
// when it cannot be started: *missing tells whether it was not found.
bool runProgram(const std::vector<std::string>& words, const std::string* secret,
                std::string* output, int* status, bool* missing, std::string* error);

// A name for the signed file beside the output's target, held for the
// clean-up; no file of that name exists (signers write only new files).
bool makeSignedName(const OutputTarget& out, std::string* path, std::string* error);

// Removes a file (if it is there).
void removeSigned(const std::string& path);

// Copies the file `from` to the new file `to` (for a signer that signs in
// place).
bool copyFile(const std::string& from, const std::string& to, std::string* error);

// Makes the signed file the output: the unsigned file is removed, and
// completeOutput renames the signed one to the target.
bool adoptSigned(OutputTarget* out, const std::string& path, std::string* error);

// The value of an environment variable (UTF-8); false when it is not set.
bool environmentValue(const std::string& name, std::string* value);

// ---------------------------------------------------------------------------
// Signing (sign.cpp).

// Signs the output written so far (out->temp, complete with its checksum)
// and makes the signed file the output. An executable that is also a JAR
// (its end record's comment ends where the file ends) stays one: the
// comment is set to count the table, and signed again until a signing's
// table matches it. The signed file is checked before it is adopted; on
// failure the output is left unsigned for the caller to drop.
bool signExecutable(const SignRequest& request, OutputTarget* out, std::string* error);

#endif
