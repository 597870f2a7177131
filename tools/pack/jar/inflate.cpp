// Raw deflate streams (RFC 1951), decoded by zlib: java.util.zip.Inflater is
// zlib too, so the tool reads exactly the streams Java reads and fails on
// the ones Java fails on, which a JAR check that must agree with Java needs.
// The class-version scan stops after a class's first bytes; zlib then
// decodes no further than those.
#include <zlib.h>

#include <cstring>
#include <new>

#include "jar/jar.h"

struct InflaterState {
    z_stream stream;
    unsigned char out[32768];
};

Inflater::Inflater() : state(new InflaterState), totalIn(0), totalOut(0), crc(0) {
    memset(&state->stream, 0, sizeof state->stream);
    // -15: a raw stream with a window of 32 KB, as Java's Inflater(true).
    if (inflateInit2(&state->stream, -15) != Z_OK) {
        delete state;
        throw std::bad_alloc();
    }
}

Inflater::~Inflater() {
    inflateEnd(&state->stream);
    delete state;
}

void Inflater::reset() {
    inflateReset(&state->stream);
    totalIn = totalOut = 0;
    crc = (uint32_t)crc32(0, Z_NULL, 0);
}

Inflater::Outcome Inflater::inflate(ByteView in, size_t* used, Bytes* kept, size_t keep,
                                    bool stopWhenKept) {
    z_stream& z = state->stream;
    size_t taken = 0;
    for (;;) {
        // zlib counts in 32 bits: feed it at most 1 GB at a time.
        size_t piece = in.size - taken < (1u << 30) ? in.size - taken : (1u << 30);
        z.next_in = const_cast<unsigned char*>(in.data + taken);
        z.avail_in = (uInt)piece;
        // Only as much output as is still wanted when stopping early, so
        // that zlib decodes no further.
        size_t room = sizeof state->out;
        if (stopWhenKept && keep - kept->size() < room) {
            room = keep - kept->size();
        }
        z.next_out = state->out;
        z.avail_out = (uInt)room;
        int status = ::inflate(&z, Z_NO_FLUSH);
        size_t in1 = piece - z.avail_in;
        size_t out1 = room - z.avail_out;
        taken += in1;
        totalIn += in1;
        totalOut += out1;
        crc = (uint32_t)crc32(crc, state->out, (uInt)out1);
        if (kept->size() < keep) {
            size_t more = keep - kept->size() < out1 ? keep - kept->size() : out1;
            kept->insert(kept->end(), state->out, state->out + more);
        }
        *used = taken;
        if (status == Z_STREAM_END) {
            return INFLATE_END;
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            return INFLATE_DAMAGED;
        }
        if (stopWhenKept && kept->size() >= keep) {
            return INFLATE_KEPT;
        }
        // No progress is possible without more input.
        if (taken == in.size && (z.avail_out != 0 || (in1 == 0 && out1 == 0))) {
            return INFLATE_MORE;
        }
    }
}

bool inflateRaw(Inflater* inflater, ByteView in, size_t limit, Bytes* out) {
    inflater->reset();
    out->clear();
    size_t used = 0;
    Inflater::Outcome outcome = inflater->inflate(in, &used, out, limit, true);
    return outcome == Inflater::INFLATE_END || outcome == Inflater::INFLATE_KEPT;
}

bool inflateRaw(ByteView in, size_t limit, Bytes* out) {
    Inflater inflater;
    return inflateRaw(&inflater, in, limit, out);
}

uint32_t crc32Of(uint32_t crc, ByteView bytes) {
    // zlib sums at most 4 GB minus 1 at a time.
    while (bytes.size > 0) {
        uInt n = bytes.size < (1u << 30) ? (uInt)bytes.size : (1u << 30);
        crc = (uint32_t)crc32(crc, bytes.data, n);
        bytes.data += n;
        bytes.size -= n;
    }
    return crc;
}
