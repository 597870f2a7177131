// Signing the packed executable: the comment loop, then the checks of the
// signed file, then the signed file becomes the output.
#include "signing/signing.h"

namespace {

// Scratch for the end record with the longest comment and for the
// checksum's pass over the file.
const size_t SCRATCH = 256 * 1024;
const uint64_t END_RECORD_SIZE = 22;
const uint64_t LONGEST_COMMENT = 0xFFFF;

// Signs `in` into `out` once, with the built-in signer or the template;
// false after saying why it did not.
bool signOnce(const SignRequest& request, const std::string& in, const std::string& out,
              std::string* error) {
    std::vector<std::string> words;
    if (request.command.empty()) {
        words = osslsigncodeWords(request, in, out);
    } else {
        std::vector<std::string> shape;
        bool inPlace = false;
        if (!splitSignCommand(request.command, &shape, &inPlace, error)) {
            return false;
        }
        if (inPlace && !copyFile(in, out, error)) {
            *error = "signing failed: cannot copy the executable for the signer: " + *error;
            return false;
        }
        words = fillSignCommand(shape, in, out);
    }
    std::string output, reason;
    int status = 0;
    bool missing = false;
    if (!runProgram(words, request.havePassword ? &request.password : NULL, &output, &status,
                    &missing, &reason)) {
        *error = missing ? "signing failed: no signer " + printable(words[0]) + " was found" +
                               (request.command.empty()
                                    ? " (install osslsigncode, or name another signer with "
                                      "--sign-command)"
                                    : "")
                         : "signing failed: cannot run " + printable(words[0]) + ": " + reason;
        return false;
    }
    if (status != 0) {
        *error = signerFailure(request, output, status);
        return false;
    }
    return true;
}

// Sets the JAR's comment length in the unsigned file.
bool setComment(OutputTarget* out, uint64_t at, uint64_t length, std::string* error) {
    unsigned char bytes[2];
    writeLe16(bytes, (uint16_t)length);
    ByteView view = {bytes, sizeof bytes};
    std::string reason;
    if (!out->writeAt(at, view, &reason)) {
        *error = "cannot write " + printable(out->path) + ": " + reason;
        return false;
    }
    return true;
}

// The signer's own verification of the signed file, for the built-in one.
bool verifyOwnSignature(const std::string& path, std::string* error) {
    std::vector<std::string> words = {BUILT_IN_SIGNER, "verify", "-in", path};
    std::string output, reason;
    int status = 0;
    bool missing = false;
    if (!runProgram(words, NULL, &output, &status, &missing, &reason)) {
        *error = "signing failed: cannot run " + std::string(BUILT_IN_SIGNER) + " verify: " + reason;
        return false;
    }
    if (!digestVerified(output)) {
        *error = "signing failed: osslsigncode verify does not find the file's digest in its "
                 "signature";
        return false;
    }
    return true;
}

}  // namespace

bool signExecutable(const SignRequest& request, OutputTarget* out, std::string* error) {
    int signings = 0;
    std::string reason;
    InputFile original;
    if (!openInputFile(out->temp, &original, &reason)) {
        *error = "cannot read back " + printable(out->path) + ": " + reason;
        return false;
    }
    uint64_t size = original.size();
    Bytes buffer(SCRATCH);
    // An executable that is also a JAR: its end record's comment ends the file.
    uint64_t endRecord = 0;
    bool jar = findEndRecord(&original, buffer.data(), &endRecord, &reason) &&
               endRecord + END_RECORD_SIZE + readLe16(buffer.data() + 20) == size;
    uint64_t packedComment = jar ? size - endRecord - END_RECORD_SIZE : 0;
    uint64_t padding = tableStart(size) - size;

    std::string signedPath;
    if (!makeSignedName(*out, &signedPath, &reason)) {
        *error = "cannot write " + printable(out->path) + ": " + reason;
        return false;
    }
    // The table's size is not known before a first signing; each signing
    // after that expects the size of the one before.
    uint32_t expected = 0;
    SignedFacts facts;
    for (;;) {
        uint64_t comment = packedComment + padding + expected;
        if (jar && comment > LONGEST_COMMENT) {
            *error = "signing failed: the certificate table (" + std::to_string(expected) +
                     " bytes) makes the JAR's comment longer than a ZIP end record holds";
            removeSigned(signedPath);
            return false;
        }
        if (jar && !setComment(out, endRecord + 20, comment, error)) {
            removeSigned(signedPath);
            return false;
        }
        removeSigned(signedPath);
        if (!signOnce(request, out->temp, signedPath, error)) {
            removeSigned(signedPath);
            return false;
        }
        ++signings;
        InputFile signedFile;
        if (!openInputFile(signedPath, &signedFile, &reason) ||
            !readSignedFacts(&signedFile, buffer.data(), buffer.size(), &facts, &reason)) {
            *error = "signing failed: the signer's output cannot be read: " + reason;
            removeSigned(signedPath);
            return false;
        }
        if (!jar || facts.tableSize == expected) {
            break;
        }
        if (signings == MOST_SIGNINGS) {
            *error = "signing failed: the certificate table's size changed at each of " +
                     std::to_string(MOST_SIGNINGS) + " signings (last " +
                     std::to_string(facts.tableSize) + " bytes), so the JAR's comment cannot "
                     "count it";
            removeSigned(signedPath);
            return false;
        }
        expected = facts.tableSize;
    }

    // The comment as signed, read back from the signed file.
    uint64_t commentEnd = 0;
    if (jar) {
        InputFile signedFile;
        unsigned char length[2];
        if (!openInputFile(signedPath, &signedFile, &reason) ||
            !signedFile.read(endRecord + 20, length, sizeof length, &reason)) {
            *error = "signing failed: the signer's output cannot be read: " + reason;
            removeSigned(signedPath);
            return false;
        }
        commentEnd = endRecord + END_RECORD_SIZE + readLe16(length);
    }
    if (!checkSigned(facts, size, commentEnd, &reason)) {
        *error = "signing failed: " + reason;
        removeSigned(signedPath);
        return false;
    }
    if (request.command.empty() && !verifyOwnSignature(signedPath, error)) {
        removeSigned(signedPath);
        return false;
    }
    if (!adoptSigned(out, signedPath, &reason)) {
        *error = "cannot write " + printable(out->path) + ": " + reason;
        removeSigned(signedPath);
        return false;
    }
    return true;
}
