// A raw deflate decoder (RFC 1951), enough to read a JAR's manifest and the
// first bytes of its class files. It can stop after a given number of bytes,
// which keeps the class-version scan of a large JAR cheap.
#include <cstring>

#include "pack.h"

namespace {

const int MAX_BITS = 15;
// Codes up to this length are decoded by one table lookup.
const int FAST_BITS = 9;

// A canonical Huffman code: how many codes of each length, the symbols in
// code order, and a lookup table for the codes of up to `fastBits` bits
// (entry: length << 9 | symbol, 0 where the code is longer or absent).
struct Huffman {
    uint16_t count[MAX_BITS + 1];
    uint16_t symbol[288];
    int fastBits;
    uint16_t fast[1 << FAST_BITS];
};

// Bits of the input, least significant first. Bits past the end read as 0,
// and taking them marks the stream as overrun.
struct BitReader {
    const unsigned char* in;
    size_t size;
    size_t pos;
    uint64_t bits;
    int count;
    bool overrun;
};

void refill(BitReader* r) {
    while (r->count <= 56 && r->pos < r->size) {
        r->bits |= (uint64_t)r->in[r->pos++] << r->count;
        r->count += 8;
    }
}

void drop(BitReader* r, int n) {
    if (n > r->count) {
        r->overrun = true;
        n = r->count;
    }
    r->bits >>= n;
    r->count -= n;
}

uint32_t take(BitReader* r, int n) {
    refill(r);
    uint32_t value = (uint32_t)(r->bits & ((1ull << n) - 1));
    drop(r, n);
    return value;
}

// Reverses the low `length` bits of `code`: deflate sends codes from their
// most significant bit, and the reader sees them from the least.
int reversed(int code, int length) {
    int out = 0;
    for (int i = 0; i < length; i++) {
        out = (out << 1) | ((code >> i) & 1);
    }
    return out;
}

// Builds the code for symbols 0..n-1 of these code lengths (0 = unused),
// with a lookup table of 2^fastBits entries (at most FAST_BITS; 0 for none:
// filling a table costs more than it saves for a code used a few times).
// False for an over-subscribed set of lengths; incomplete codes are allowed
// (a stream may use a single distance code).
bool build(Huffman* h, const uint8_t* lengths, int n, int fastBits) {
    memset(h->count, 0, sizeof h->count);
    for (int s = 0; s < n; s++) {
        h->count[lengths[s]]++;
    }
    int left = 1;
    for (int len = 1; len <= MAX_BITS; len++) {
        left = (left << 1) - h->count[len];
        if (left < 0) {
            return false;
        }
    }
    uint16_t offsets[MAX_BITS + 2];
    offsets[1] = 0;
    for (int len = 1; len <= MAX_BITS; len++) {
        offsets[len + 1] = (uint16_t)(offsets[len] + h->count[len]);
    }
    for (int s = 0; s < n; s++) {
        if (lengths[s] != 0) {
            h->symbol[offsets[lengths[s]]++] = (uint16_t)s;
        }
    }
    h->fastBits = fastBits;
    memset(h->fast, 0, sizeof h->fast[0] << fastBits);
    int code = 0;
    int index = 0;
    for (int len = 1; len <= fastBits; len++) {
        for (int k = 0; k < h->count[len]; k++) {
            uint16_t entry = (uint16_t)(len << 9 | h->symbol[index + k]);
            for (int j = reversed(code + k, len); j < (1 << fastBits); j += 1 << len) {
                h->fast[j] = entry;
            }
        }
        index += h->count[len];
        code = (code + h->count[len]) << 1;
    }
    return true;
}

// Decodes one symbol; -1 for a code the table does not hold.
int decode(BitReader* r, const Huffman* h) {
    refill(r);
    uint16_t entry = h->fast[r->bits & ((1u << h->fastBits) - 1)];
    if (entry != 0) {
        drop(r, entry >> 9);
        return entry & 0x1FF;
    }
    // A longer code: walk the lengths as the canonical code assigns them.
    int code = 0;
    int first = 0;
    int index = 0;
    for (int len = 1; len <= MAX_BITS; len++) {
        code |= (int)((r->bits >> (len - 1)) & 1);
        int count = h->count[len];
        if (code - count < first) {
            drop(r, len);
            return h->symbol[index + (code - first)];
        }
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    return -1;
}

const uint16_t LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t DISTANCE_BASE[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                    33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                    1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
const uint8_t DISTANCE_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

enum BlockEnd { BLOCK_DONE, LIMIT_REACHED, DAMAGED };

// Decodes the symbols of one compressed block into `out`.
BlockEnd codes(BitReader* r, const Huffman* lit, const Huffman* dist, size_t limit, Bytes* out) {
    for (;;) {
        if (out->size() >= limit) {
            return LIMIT_REACHED;
        }
        int symbol = decode(r, lit);
        if (symbol < 0 || r->overrun) {
            return DAMAGED;
        }
        if (symbol < 256) {
            out->push_back((unsigned char)symbol);
            continue;
        }
        if (symbol == 256) {
            return BLOCK_DONE;
        }
        symbol -= 257;
        if (symbol >= 29) {
            return DAMAGED;
        }
        size_t length = LENGTH_BASE[symbol] + take(r, LENGTH_EXTRA[symbol]);
        int d = decode(r, dist);
        if (d < 0 || d >= 30) {
            return DAMAGED;
        }
        size_t distance = DISTANCE_BASE[d] + take(r, DISTANCE_EXTRA[d]);
        if (r->overrun || distance > out->size()) {
            return DAMAGED;
        }
        // Byte by byte: the copy may overlap what it writes.
        for (size_t i = 0; i < length && out->size() < limit; i++) {
            out->push_back((*out)[out->size() - distance]);
        }
    }
}

BlockEnd stored(BitReader* r, size_t limit, Bytes* out) {
    drop(r, r->count % 8);
    uint32_t length = take(r, 16);
    uint32_t complement = take(r, 16);
    if (r->overrun || length != (~complement & 0xFFFF)) {
        return DAMAGED;
    }
    // Whole bytes still in the bit buffer go back to the input.
    r->pos -= r->count / 8;
    r->bits = 0;
    r->count = 0;
    if (r->size - r->pos < length) {
        return DAMAGED;
    }
    size_t wanted = limit - out->size();
    size_t n = length < wanted ? length : wanted;
    out->insert(out->end(), r->in + r->pos, r->in + r->pos + n);
    r->pos += length;
    return out->size() >= limit ? LIMIT_REACHED : BLOCK_DONE;
}

BlockEnd fixed(BitReader* r, size_t limit, Bytes* out) {
    static Huffman lit, dist;
    static bool ready = false;
    if (!ready) {
        uint8_t lengths[288];
        for (int s = 0; s < 288; s++) {
            lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        }
        build(&lit, lengths, 288, FAST_BITS);
        for (int s = 0; s < 30; s++) {
            lengths[s] = 5;
        }
        build(&dist, lengths, 30, 5);
        ready = true;
    }
    return codes(r, &lit, &dist, limit, out);
}

BlockEnd dynamic(BitReader* r, size_t limit, Bytes* out) {
    static const uint8_t ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int nlen = (int)take(r, 5) + 257;
    int ndist = (int)take(r, 5) + 1;
    int ncode = (int)take(r, 4) + 4;
    if (nlen > 286 || ndist > 30) {
        return DAMAGED;
    }
    uint8_t lengths[286 + 30] = {0};
    for (int i = 0; i < ncode; i++) {
        lengths[ORDER[i]] = (uint8_t)take(r, 3);
    }
    Huffman lencode;
    if (r->overrun || !build(&lencode, lengths, 19, 7)) {
        return DAMAGED;
    }
    memset(lengths, 0, sizeof lengths);
    int index = 0;
    while (index < nlen + ndist) {
        int symbol = decode(r, &lencode);
        if (symbol < 0) {
            return DAMAGED;
        }
        if (symbol < 16) {
            lengths[index++] = (uint8_t)symbol;
            continue;
        }
        uint8_t repeated = 0;
        int times;
        if (symbol == 16) {
            if (index == 0) {
                return DAMAGED;
            }
            repeated = lengths[index - 1];
            times = 3 + (int)take(r, 2);
        } else if (symbol == 17) {
            times = 3 + (int)take(r, 3);
        } else {
            times = 11 + (int)take(r, 7);
        }
        if (index + times > nlen + ndist) {
            return DAMAGED;
        }
        while (times-- > 0) {
            lengths[index++] = repeated;
        }
    }
    // A table pays for itself only when many symbols follow; the first bytes
    // of a class file are a handful.
    Huffman lit, dist;
    int litBits = limit - out->size() < 1024 ? 0 : FAST_BITS;
    if (r->overrun || lengths[256] == 0 || !build(&lit, lengths, nlen, litBits) ||
        !build(&dist, lengths + nlen, ndist, 0)) {
        return DAMAGED;
    }
    return codes(r, &lit, &dist, limit, out);
}

}  // namespace

bool inflateRaw(ByteView in, size_t limit, Bytes* out) {
    out->clear();
    BitReader r = {in.data, in.size, 0, 0, 0, false};
    bool last = false;
    while (!last && out->size() < limit) {
        last = take(&r, 1) != 0;
        uint32_t type = take(&r, 2);
        if (r.overrun) {
            return false;
        }
        BlockEnd end;
        if (type == 0) {
            end = stored(&r, limit, out);
        } else if (type == 1) {
            end = fixed(&r, limit, out);
        } else if (type == 2) {
            end = dynamic(&r, limit, out);
        } else {
            return false;
        }
        if (end == DAMAGED) {
            return false;
        }
    }
    return true;
}
