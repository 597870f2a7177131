// A raw deflate decoder (RFC 1951), enough to read a JAR's manifest and the
// first bytes of its class files. It can stop after a given number of bytes,
// which keeps the class-version scan of a large JAR cheap: a block's codes
// are put together while their lengths are read, and a lookup table is
// filled only when many symbols follow.
#include <cstring>

#include "pack.h"

namespace {

const int MAX_BITS = 15;
const int MAX_SYMBOLS = 288;
// Codes up to this length are decoded by one table lookup.
const int FAST_BITS = 9;

// A canonical Huffman code: for each length, how many codes it has and
// their symbols in code order (which is ascending order); and a lookup table
// for the codes of up to `fastBits` bits (entry: length << 9 | symbol, 0
// where the code is longer or absent).
struct Huffman {
    uint16_t count[MAX_BITS + 1];
    uint16_t symbol[MAX_BITS + 1][MAX_SYMBOLS];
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

// Loads the last few input bytes one by one.
void refillSlowly(BitReader* r) {
    while (r->count <= 56 && r->pos < r->size) {
        r->bits |= (uint64_t)r->in[r->pos++] << r->count;
        r->count += 8;
    }
}

// Tops the bit buffer up to 56 bits or more, or to the end of the input.
inline void refill(BitReader* r) {
    if (r->size - r->pos < 8) {
        refillSlowly(r);
        return;
    }
    // Load eight bytes and count the whole ones that fit. The bits above
    // `count` then hold the next input bits already, and the next load puts
    // the same bits there again.
    r->bits |= readLe64(r->in + r->pos) << r->count;
    r->pos += (size_t)(63 - r->count) >> 3;
    r->count |= 56;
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

// Starts a code with no symbols.
void startCode(Huffman* h) { memset(h->count, 0, sizeof h->count); }

// Adds a symbol with a code of this length (1 to 15); symbols come in
// ascending order.
void addSymbol(Huffman* h, int symbol, int length) {
    h->symbol[length][h->count[length]++] = (uint16_t)symbol;
}

// Completes a code and fills its lookup table of 2^fastBits entries (at most
// FAST_BITS; 0 for none: filling a table costs more than it saves for a code
// used a few times). False for an over-subscribed set of lengths; incomplete
// codes are allowed (a stream may use a single distance code).
bool finishCode(Huffman* h, int fastBits) {
    int left = 1;
    for (int len = 1; len <= MAX_BITS; len++) {
        left = (left << 1) - h->count[len];
        if (left < 0) {
            return false;
        }
    }
    h->fastBits = fastBits;
    memset(h->fast, 0, sizeof h->fast[0] << fastBits);
    int code = 0;
    for (int len = 1; len <= fastBits; len++) {
        for (int k = 0; k < h->count[len]; k++) {
            uint16_t entry = (uint16_t)(len << 9 | h->symbol[len][k]);
            for (int j = reversed(code + k, len); j < (1 << fastBits); j += 1 << len) {
                h->fast[j] = entry;
            }
        }
        code = (code + h->count[len]) << 1;
    }
    return true;
}

// Builds the code for symbols 0..n-1 of these code lengths (0 = unused).
bool build(Huffman* h, const uint8_t* lengths, int n, int fastBits) {
    startCode(h);
    for (int s = 0; s < n; s++) {
        if (lengths[s] != 0) {
            addSymbol(h, s, lengths[s]);
        }
    }
    return finishCode(h, fastBits);
}

// Decodes a symbol whose code the lookup table does not hold, walking the
// lengths as the canonical code assigns them; -1 for a code not in use.
int decodeLong(BitReader* r, const Huffman* h) {
    int code = 0;
    int first = 0;
    for (int len = 1; len <= MAX_BITS; len++) {
        code |= (int)((r->bits >> (len - 1)) & 1);
        int count = h->count[len];
        if (code - count < first) {
            drop(r, len);
            return h->symbol[len][code - first];
        }
        first = (first + count) << 1;
        code <<= 1;
    }
    return -1;
}

// Decodes one symbol; -1 for a code not in use.
inline int decode(BitReader* r, const Huffman* h) {
    if (r->count < MAX_BITS) {
        refill(r);
    }
    uint16_t entry = h->fast[r->bits & ((1u << h->fastBits) - 1)];
    if (entry == 0) {
        return decodeLong(r, h);
    }
    drop(r, entry >> 9);
    return entry & 0x1FF;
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

// Where the next symbol of each code length goes while a code is put
// together from a dynamic block's lengths. Symbols of length 0 (unused) go
// to a list that nothing reads, which spares a branch for them.
struct CodeBuilder {
    uint16_t* next[MAX_BITS + 1];
};

void startBuilder(Huffman* h, CodeBuilder* b) {
    for (int len = 0; len <= MAX_BITS; len++) {
        b->next[len] = h->symbol[len];
    }
}

// Sets the counts of the code that `b` put together.
void finishBuilder(Huffman* h, const CodeBuilder& b) {
    h->count[0] = 0;
    for (int len = 1; len <= MAX_BITS; len++) {
        h->count[len] = (uint16_t)(b.next[len] - h->symbol[len]);
    }
}

// Whether `symbol` has a code; within each length, symbols come in
// ascending order, so only the tail of each list is looked at.
bool hasCode(const Huffman* h, int symbol) {
    for (int len = 1; len <= MAX_BITS; len++) {
        for (int k = h->count[len] - 1; k >= 0 && h->symbol[len][k] >= symbol; k--) {
            if (h->symbol[len][k] == symbol) {
                return true;
            }
        }
    }
    return false;
}

// Reads the code lengths of a dynamic block, coded with `lencode`: nlen
// literal/length codes, then ndist distance codes. Each symbol joins its
// code as its length is read. False for damaged lengths.
bool readCodeLengths(BitReader* r, const Huffman* lencode, int nlen, int ndist, Huffman* lit,
                     Huffman* dist) {
    CodeBuilder litNext, distNext;
    startBuilder(lit, &litNext);
    startBuilder(dist, &distNext);
    int total = nlen + ndist;
    int index = 0;
    int previous = 0;
    while (index < total) {
        if (r->count < 16) {
            refill(r);
        }
        // Every code of the code-length code fits the table; an empty entry
        // is a code not in use.
        uint16_t entry = lencode->fast[r->bits & 0x7F];
        if (entry == 0) {
            return false;
        }
        drop(r, entry >> 9);
        int symbol = entry & 0x1FF;
        if (symbol < 16) {
            // One length, the common case.
            bool literal = index < nlen;
            CodeBuilder* b = literal ? &litNext : &distNext;
            *b->next[symbol]++ = (uint16_t)(literal ? index : index - nlen);
            previous = symbol;
            index++;
            continue;
        }
        // A run: the previous length 3 to 6 times, or 3 to 138 zeros.
        int length = 0;
        int times;
        if (symbol == 16) {
            if (index == 0) {
                return false;
            }
            length = previous;
            times = 3 + (int)take(r, 2);
        } else if (symbol == 17) {
            times = 3 + (int)take(r, 3);
        } else {
            times = 11 + (int)take(r, 7);
        }
        if (index + times > total) {
            return false;
        }
        for (int k = 0; k < times && length != 0; k++, index++) {
            bool literal = index < nlen;
            CodeBuilder* b = literal ? &litNext : &distNext;
            *b->next[length]++ = (uint16_t)(literal ? index : index - nlen);
        }
        if (length == 0) {
            index += times;
        }
        previous = length;
    }
    finishBuilder(lit, litNext);
    finishBuilder(dist, distNext);
    // The end-of-block symbol needs a code.
    return !r->overrun && hasCode(lit, 256);
}

BlockEnd dynamic(BitReader* r, size_t limit, Bytes* out) {
    static const uint8_t ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int nlen = (int)take(r, 5) + 257;
    int ndist = (int)take(r, 5) + 1;
    int ncode = (int)take(r, 4) + 4;
    if (nlen > 286 || ndist > 30) {
        return DAMAGED;
    }
    uint8_t lengths[19] = {0};
    for (int i = 0; i < ncode; i++) {
        lengths[ORDER[i]] = (uint8_t)take(r, 3);
    }
    Huffman lencode, lit, dist;
    if (r->overrun || !build(&lencode, lengths, 19, 7) ||
        !readCodeLengths(r, &lencode, nlen, ndist, &lit, &dist)) {
        return DAMAGED;
    }
    // A table pays for itself only when many symbols follow; the first bytes
    // of a class file are a handful.
    int litBits = limit - out->size() < 1024 ? 0 : FAST_BITS;
    if (!finishCode(&lit, litBits) || !finishCode(&dist, 0)) {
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
