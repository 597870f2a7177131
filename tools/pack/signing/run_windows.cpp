// Running a signer on Windows: not yet built. The Windows builds of the
// tool refuse the signing options with one line (see parseOptions' caller),
// and these keep the room's contract whole for the link.
#include "signing/signing.h"

bool runProgram(const std::vector<std::string>&, const std::string*, std::string*, int*,
                bool* missing, std::string* error) {
    *missing = false;
    *error = "the Windows build of quelvan-pack does not run signers yet";
    return false;
}

bool makeSignedName(const OutputTarget&, std::string*, std::string* error) {
    *error = "the Windows build of quelvan-pack does not sign yet";
    return false;
}

void removeSigned(const std::string&) {}

bool copyFile(const std::string&, const std::string&, std::string* error) {
    *error = "the Windows build of quelvan-pack does not sign yet";
    return false;
}

bool adoptSigned(OutputTarget*, const std::string&, std::string* error) {
    *error = "the Windows build of quelvan-pack does not sign yet";
    return false;
}

bool environmentValue(const std::string&, std::string*) { return false; }
