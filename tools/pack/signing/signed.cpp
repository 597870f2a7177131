// The signed file as Authenticode and java -jar see it: the certificate
// table's directory entry, the PE checksum, and where the JAR's comment
// ends.
#include <algorithm>

#include "signing/signing.h"

namespace {

// The PE header's place is at 0x3C; the optional header follows the
// 4-byte signature and the 20-byte file header.
const size_t NEW_HEADER_AT = 0x3C;
const uint16_t PE32_MAGIC = 0x10B;
const uint16_t PE32_PLUS_MAGIC = 0x20B;
const size_t CHECKSUM_IN_OPTIONAL = 64;
// The certificate table is data directory 4 (a file offset, not an RVA).
const uint32_t CERTIFICATE_DIRECTORY = 4;
const size_t HEADER_BYTES = 4096;

}  // namespace

bool readSignedFacts(ByteSource* file, unsigned char* buffer, size_t capacity, SignedFacts* facts,
                     std::string* error) {
    *facts = SignedFacts();
    facts->size = file->size();
    size_t head = (size_t)std::min<uint64_t>(facts->size, HEADER_BYTES);
    if (capacity < HEADER_BYTES || !file->read(0, buffer, head, error)) {
        return false;
    }
    uint32_t peAt = head >= NEW_HEADER_AT + 4 ? readLe32(buffer + NEW_HEADER_AT) : 0;
    size_t optional = (size_t)peAt + 24;
    if (peAt == 0 || optional + 2 > head || readLe32(buffer + peAt) != 0x00004550) {
        *error = "it is not a PE image";
        return false;
    }
    uint16_t magic = readLe16(buffer + optional);
    size_t countAt = optional + (magic == PE32_PLUS_MAGIC ? 108 : 92);
    if ((magic != PE32_MAGIC && magic != PE32_PLUS_MAGIC) || countAt + 4 > head ||
        readLe32(buffer + countAt) <= CERTIFICATE_DIRECTORY ||
        countAt + 4 + 8 * (CERTIFICATE_DIRECTORY + 1) > head) {
        *error = "its optional header has no certificate table entry";
        return false;
    }
    size_t entry = countAt + 4 + 8 * CERTIFICATE_DIRECTORY;
    facts->tableOffset = readLe32(buffer + entry);
    facts->tableSize = readLe32(buffer + entry + 4);
    size_t checksumAt = optional + CHECKSUM_IN_OPTIONAL;
    facts->checksum = readLe32(buffer + checksumAt);
    PeChecksum sum(checksumAt);
    for (uint64_t at = 0; at < facts->size;) {
        size_t n = (size_t)std::min<uint64_t>(facts->size - at, capacity);
        if (!file->read(at, buffer, n, error)) {
            return false;
        }
        ByteView piece = {buffer, n};
        sum.add(piece);
        at += n;
    }
    facts->rightChecksum = sum.value();
    return true;
}

uint64_t tableStart(uint64_t unsignedSize) { return (unsignedSize + 7) / 8 * 8; }

bool checkSigned(const SignedFacts& facts, uint64_t unsignedSize, uint64_t commentEnd,
                 std::string* error) {
    if (facts.tableSize == 0 || facts.tableOffset != tableStart(unsignedSize) ||
        (uint64_t)facts.tableOffset + facts.tableSize != facts.size) {
        *error = "the signed file's certificate table entry (offset " +
                 std::to_string(facts.tableOffset) + ", " + std::to_string(facts.tableSize) +
                 " bytes) does not name the table after the " + std::to_string(unsignedSize) +
                 " bytes signed, ending the file (" + std::to_string(facts.size) + " bytes)";
        return false;
    }
    if (facts.checksum != facts.rightChecksum) {
        *error = "the signed file's PE checksum is wrong";
        return false;
    }
    if (commentEnd != 0 && commentEnd != facts.size) {
        *error = "the signed file is no longer a JAR: its end record's comment ends at byte " +
                 std::to_string(commentEnd) + " of " + std::to_string(facts.size);
        return false;
    }
    return true;
}
