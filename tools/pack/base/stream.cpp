// Sources and sinks of bytes, and the reader that takes a large input from
// its start to its end through one fixed buffer.
#include <algorithm>
#include <cstring>

#include "base/base.h"

uint64_t MemorySource::size() const { return bytes.size; }

bool MemorySource::read(uint64_t offset, unsigned char* out, size_t n, std::string* error) {
    if (offset > bytes.size || bytes.size - offset < n) {
        *error = "the input ends before byte " + std::to_string(offset + n);
        return false;
    }
    memcpy(out, bytes.data + offset, n);
    return true;
}

bool readWholeInput(ByteSource* source, Bytes* out, std::string* error) {
    out->resize((size_t)source->size());
    return source->read(0, out->data(), out->size(), error);
}

ForwardReader::ForwardReader(ByteSource* source, uint64_t start, uint64_t end,
                             unsigned char* buffer, size_t capacity, ByteSink* sink)
    : source(source), end(std::max(start, end)), buffer(buffer), capacity(capacity), sink(sink),
      windowStart(start), windowEnd(start) {}

// Sends the first n bytes of the window to the sink and drops them.
bool ForwardReader::send(size_t n, std::string* error) {
    if (sink != NULL && n != 0) {
        ByteView leaving = {buffer, n};
        if (!sink->take(leaving, error)) {
            return false;
        }
    }
    size_t kept = (size_t)(windowEnd - windowStart) - n;
    memmove(buffer, buffer + n, kept);
    windowStart += n;
    return true;
}

// Moves an empty window on to `until` (when it lies further), reading the
// bytes in between and sending them on; without a sink, no one wants them
// and they are skipped.
bool ForwardReader::passThrough(uint64_t until, std::string* error) {
    if (windowEnd >= until) {
        return true;
    }
    if (sink == NULL) {
        windowStart = windowEnd = until;
        return true;
    }
    while (windowEnd < until) {
        size_t k = (size_t)std::min<uint64_t>(capacity, until - windowEnd);
        if (!source->read(windowEnd, buffer, k, error)) {
            return false;
        }
        windowEnd += k;
        if (!send(k, error)) {
            return false;
        }
    }
    return true;
}

bool ForwardReader::view(uint64_t offset, size_t n, ByteView* out, std::string* error) {
    out->data = buffer;
    out->size = 0;
    if (offset < windowStart) {
        *error = "the input was read out of order";
        return false;
    }
    if (n > capacity) {
        *error = "a part of the input is larger than the buffer it is read through";
        return false;
    }
    if (offset >= end) {
        return true;
    }
    size_t wanted = (size_t)std::min<uint64_t>(n, end - offset);
    if (offset + wanted > windowEnd) {
        // Keep the window from `offset` on (or from its end, if the offset
        // lies beyond it) and send what comes before.
        uint64_t keepFrom = std::min(offset, windowEnd);
        if (!send((size_t)(keepFrom - windowStart), error)) {
            return false;
        }
        // Bytes between the window and the offset.
        if (!passThrough(offset, error)) {
            return false;
        }
        // Fill the window as far as it goes.
        size_t held = (size_t)(windowEnd - windowStart);
        size_t more = (size_t)std::min<uint64_t>(capacity - held, end - windowEnd);
        if (!source->read(windowEnd, buffer + held, more, error)) {
            return false;
        }
        windowEnd += more;
    }
    out->data = buffer + (offset - windowStart);
    out->size = wanted;
    return true;
}

bool ForwardReader::finish(std::string* error) {
    return send((size_t)(windowEnd - windowStart), error) && passThrough(end, error);
}
