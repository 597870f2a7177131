// The copy of a large input into the output: the PE checksum summed as the
// bytes pass, and the two bytes patched on the way.
#include <algorithm>

#include "base/base.h"

PeChecksum::PeChecksum(size_t checksumOffset)
    : checksumOffset(checksumOffset), position(0), sum(0), partial(0), partialBytes(0) {}

// Adds the next n bytes of the file, as little-endian 32-bit words; sums of
// 32-bit words fold into the 16-bit words' sum that the checksum is.
void PeChecksum::addWords(const unsigned char* p, size_t n) {
    position += n;
    while (partialBytes != 0 && n != 0) {
        partial |= (uint32_t)*p++ << (8 * partialBytes);
        n--;
        if (++partialBytes == 4) {
            sum += partial;
            partial = 0;
            partialBytes = 0;
        }
    }
    // Four lanes that the compiler can keep in vector registers; each adds
    // at most 2^32 per word, so 64 bits hold the sum of any file.
    size_t words = n / 4;
    uint64_t lanes[4] = {0, 0, 0, 0};
    size_t i = 0;
    for (; i + 4 <= words; i += 4) {
        for (size_t k = 0; k < 4; k++) {
            lanes[k] += readLe32(p + 4 * (i + k));
        }
    }
    for (; i < words; i++) {
        lanes[0] += readLe32(p + 4 * i);
    }
    sum += lanes[0] + lanes[1] + lanes[2] + lanes[3];
    p += 4 * words;
    n -= 4 * words;
    // Here n < 4, and a word was begun only if n was already 0.
    for (size_t k = 0; k < n; k++) {
        partial |= (uint32_t)p[k] << (8 * k);
    }
    if (n != 0) {
        partialBytes = n;
    }
}

void PeChecksum::add(ByteView bytes) {
    const unsigned char* p = bytes.data;
    size_t n = bytes.size;
    // The bytes of the checksum field in this piece (all four, or those a
    // piece boundary leaves on either side) count as zero.
    uint64_t fieldEnd = (uint64_t)checksumOffset + 4;
    if (checksumOffset < position + n && position < fieldEnd) {
        static const unsigned char ZERO[4] = {0, 0, 0, 0};
        size_t before = checksumOffset > position ? (size_t)(checksumOffset - position) : 0;
        size_t field = (size_t)(std::min<uint64_t>(fieldEnd, position + n) - position) - before;
        addWords(p, before);
        addWords(ZERO, field);
        p += before + field;
        n -= before + field;
    }
    addWords(p, n);
}

// The sum is a plain sum of the words, so a byte's share is its value
// shifted to its place in its word, taken out and put in again.
void PeChecksum::replace(uint64_t offset, ByteView before, ByteView after) {
    for (size_t i = 0; i < before.size && i < after.size; i++) {
        unsigned shift = (unsigned)(8 * ((offset + i) % 4));
        sum -= (uint64_t)before.data[i] << shift;
        sum += (uint64_t)after.data[i] << shift;
    }
}

uint32_t PeChecksum::value() const {
    // A last word cut short counts as if zeros completed it.
    uint64_t total = sum + partial;
    // Summing 32-bit words and folding gives the sum of the 16-bit words with
    // end-around carry, which the checksum is (65536 = 1 modulo 65535).
    while ((total >> 16) != 0) {
        total = (total & 0xFFFF) + (total >> 16);
    }
    return (uint32_t)(total + position);
}

bool CopyToOutput::take(ByteView bytes, std::string* error) {
    Bytes patched;
    if (patch.wanted && patch.at < taken + bytes.size && patch.at + 2 > taken) {
        patched.assign(bytes.data, bytes.data + bytes.size);
        for (uint64_t at = patch.at; at < patch.at + 2; at++) {
            if (at >= taken && at < taken + bytes.size) {
                patched[(size_t)(at - taken)] = patch.bytes[at - patch.at];
            }
        }
        bytes = viewOf(patched);
    }
    taken += bytes.size;
    checksum->add(bytes);
    if (!out->take(bytes, error)) {
        failed = true;
        reason = *error;
        return false;
    }
    return true;
}
