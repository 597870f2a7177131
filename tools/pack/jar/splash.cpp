// The splash image's two plain questions: which image format some bytes
// begin with, and which entry names are the scaled variants of an image,
// as the splash library of Java 9 and later names them.
#include <cstring>

#include "jar/jar.h"

namespace {

bool beginsWith(ByteView bytes, const char* signature, size_t length) {
    return bytes.size >= length && memcmp(bytes.data, signature, length) == 0;
}

// The part of a name from its last '.' on, when that '.' lies in the last
// path segment; "" for a name without an extension.
size_t extensionAt(const std::string& name) {
    size_t dot = name.rfind('.');
    size_t slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return name.size();
    }
    return dot;
}

}  // namespace

const char* imageFormatOf(ByteView head) {
    if (beginsWith(head, "\x89PNG\r\n\x1a\n", 8)) {
        return "PNG";
    }
    if (beginsWith(head, "GIF87a", 6) || beginsWith(head, "GIF89a", 6)) {
        return "GIF";
    }
    if (beginsWith(head, "\xFF\xD8\xFF", 3)) {
        return "JPEG";
    }
    // "BM" and then the file's size and two reserved words; a header of
    // 14 bytes and a DIB header of 12 bytes or more follow.
    if (beginsWith(head, "BM", 2) && head.size >= 26) {
        return "BMP";
    }
    return NULL;
}

bool isScaledVariant(const std::string& image, const std::string& candidate) {
    size_t dot = extensionAt(image);
    std::string stem = image.substr(0, dot);
    std::string extension = image.substr(dot);
    // stem "@" digits ("x" | "pct") extension
    if (candidate.size() <= stem.size() + extension.size() + 2 ||
        candidate.compare(0, stem.size(), stem) != 0 || candidate[stem.size()] != '@' ||
        candidate.compare(candidate.size() - extension.size(), extension.size(), extension) != 0) {
        return false;
    }
    std::string scale = candidate.substr(stem.size() + 1,
                                         candidate.size() - stem.size() - 1 - extension.size());
    size_t digits = 0;
    while (digits < scale.size() && scale[digits] >= '0' && scale[digits] <= '9') {
        digits++;
    }
    std::string unit = scale.substr(digits);
    return digits > 0 && scale[0] != '0' && (unit == "x" || unit == "pct");
}

void appendSplashImage(const std::string& name, ByteView data, Bytes* out) {
    appendLe32(out, (uint32_t)name.size());
    out->insert(out->end(), name.begin(), name.end());
    appendLe32(out, (uint32_t)data.size);
    out->insert(out->end(), data.data, data.data + data.size);
}
