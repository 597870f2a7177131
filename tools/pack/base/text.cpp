// Text conversions: the tool keeps texts as UTF-8; the version record wants
// UTF-16 and the launcher's texts (VMARGS, EXTFLAGS) code page 1252, which
// their resources record.
#include "base/base.h"

// Characters of code page 1252 at 0x80 to 0x9F; 0 where the code page has
// none. The other bytes are the Unicode characters of the same number.
static const uint16_t CP1252_HIGH[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Decodes the character at text[*at] and advances *at; false for bytes that
// are not well-formed UTF-8 (overlong forms and surrogates included).
static bool nextCodePoint(const std::string& text, size_t* at, uint32_t* out) {
    size_t i = *at;
    unsigned char lead = (unsigned char)text[i];
    int extra;
    uint32_t value;
    if (lead < 0x80) {
        extra = 0;
        value = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        value = lead & 0x07;
    } else {
        return false;
    }
    if (text.size() - i - 1 < (size_t)extra) {
        return false;
    }
    for (int k = 1; k <= extra; k++) {
        unsigned char c = (unsigned char)text[i + k];
        if ((c & 0xC0) != 0x80) {
            return false;
        }
        value = (value << 6) | (c & 0x3F);
    }
    static const uint32_t smallest[4] = {0, 0x80, 0x800, 0x10000};
    if (value < smallest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return false;
    }
    *at = i + 1 + extra;
    *out = value;
    return true;
}

bool utf8ToUtf16(const std::string& text, std::u16string* out) {
    out->clear();
    size_t at = 0;
    while (at < text.size()) {
        uint32_t c;
        if (!nextCodePoint(text, &at, &c)) {
            return false;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out->push_back((char16_t)(0xD800 + (c >> 10)));
            out->push_back((char16_t)(0xDC00 + (c & 0x3FF)));
        } else {
            out->push_back((char16_t)c);
        }
    }
    return true;
}

bool utf8ToCp1252(const std::string& text, std::string* out, std::string* missing) {
    out->clear();
    missing->clear();
    size_t at = 0;
    while (at < text.size()) {
        size_t start = at;
        uint32_t c;
        if (!nextCodePoint(text, &at, &c)) {
            return false;
        }
        int byte = -1;
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            byte = (int)c;
        } else {
            for (int k = 0; k < 32; k++) {
                if (CP1252_HIGH[k] != 0 && CP1252_HIGH[k] == c) {
                    byte = 0x80 + k;
                }
            }
        }
        if (byte < 0) {
            *missing = text.substr(start, at - start);
            return false;
        }
        out->push_back((char)byte);
    }
    return true;
}

bool isUtf8(const std::string& text) {
    size_t at = 0;
    uint32_t c;
    while (at < text.size()) {
        if (!nextCodePoint(text, &at, &c)) {
            return false;
        }
    }
    return true;
}

std::string printable(const std::string& text) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t start = at;
        uint32_t c;
        if (!nextCodePoint(text, &at, &c)) {
            // One byte that is not UTF-8; the next may start a character.
            unsigned char b = (unsigned char)text[start];
            out += "\\x";
            out += HEX[b >> 4];
            out += HEX[b & 15];
            at = start + 1;
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += HEX[c >> 4];
            out += HEX[c & 15];
        } else if (c >= 0x80 && c <= 0x9F) {
            out += "\\u00";
            out += HEX[c >> 4];
            out += HEX[c & 15];
        } else {
            out.append(text, start, at - start);
        }
    }
    return out;
}

std::string fileNameOf(const std::string& path) {
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}
