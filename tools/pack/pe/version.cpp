// The version record (TYPE_VERSION 1) the tool makes: the root block
// VS_VERSION_INFO with its 52-byte fixed part (file and product version),
// one StringFileInfo with one string table "040904E4" (English (United
// States), code page 1252), and a VarFileInfo whose Translation names that
// table, as Windows readers look the language up there before they read any
// string.
//
// Every block is wLength, wValueLength, wType (0 binary, 1 text), the key in
// UTF-16 with its NUL, zero padding to 32 bits, the value, then the children,
// each starting on a 32-bit boundary. wLength ends with the last child. A
// string's value is its text and a NUL, and its wValueLength counts those
// UTF-16 units; a binary value's counts bytes. Every length is 16 bits, so
// the whole record holds at most 65535 bytes: that, and nothing else, bounds
// the texts.
#include "pe/pe.h"

namespace {

const uint16_t TYPE_BINARY = 0;
const uint16_t TYPE_TEXT = 1;
// Language 0x0409 and code page 1252 (0x04E4), as the string table's key.
const uint16_t LANGUAGE = 0x0409;
const uint16_t CODE_PAGE = 1252;

void putUnits(Bytes* out, const std::u16string& units) {
    for (size_t i = 0; i < units.size(); i++) {
        appendLe16(out, units[i]);
    }
}

void pad4(Bytes* out) {
    while (out->size() % 4 != 0) {
        out->push_back(0);
    }
}

// One block; fails when it would outgrow its 16-bit length.
bool block(const char* key, const Bytes& value, uint16_t valueLength, uint16_t type,
           const std::vector<Bytes>& children, Bytes* out) {
    out->assign(6, 0);
    for (const char* k = key; *k != '\0'; k++) {
        appendLe16(out, (unsigned char)*k);
    }
    appendLe16(out, 0);
    pad4(out);
    out->insert(out->end(), value.begin(), value.end());
    for (size_t i = 0; i < children.size(); i++) {
        pad4(out);
        out->insert(out->end(), children[i].begin(), children[i].end());
    }
    if (out->size() > 0xFFFF) {
        return false;
    }
    writeLe16(&(*out)[0], (uint16_t)out->size());
    writeLe16(&(*out)[2], valueLength);
    writeLe16(&(*out)[4], type);
    return true;
}

uint32_t highLow(const uint16_t parts[4], int first) {
    return (uint32_t)parts[first] << 16 | parts[first + 1];
}

}  // namespace

bool parseVersionNumber(const std::string& text, uint16_t parts[4]) {
    for (int i = 0; i < 4; i++) {
        parts[i] = 0;
    }
    size_t at = 0;
    for (int part = 0; part < 4; part++) {
        size_t start = at;
        uint32_t value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 5) {
            value = value * 10 + (uint32_t)(text[at] - '0');
            at++;
        }
        if (at == start || value > 0xFFFF) {
            return false;
        }
        parts[part] = (uint16_t)value;
        if (at == text.size()) {
            return true;
        }
        if (text[at] != '.') {
            return false;
        }
        at++;
    }
    return false;
}

bool versionRecord(const uint16_t fileVersion[4], const uint16_t productVersion[4],
                   const std::vector<VersionString>& strings, Bytes* out, std::string* error) {
    std::vector<Bytes> stringBlocks;
    for (size_t i = 0; i < strings.size(); i++) {
        std::u16string units;
        if (!utf8ToUtf16(strings[i].text, &units)) {
            *error = std::string("the ") + strings[i].key + " text is not UTF-8";
            return false;
        }
        units.push_back(u'\0');
        Bytes value, string;
        putUnits(&value, units);
        if (units.size() > 0xFFFF ||
            !block(strings[i].key, value, (uint16_t)units.size(), TYPE_TEXT,
                   std::vector<Bytes>(), &string)) {
            *error = std::string("the ") + strings[i].key +
                     " text is too long for the version record, which holds 64 KB";
            return false;
        }
        stringBlocks.push_back(string);
    }
    Bytes fixed;
    appendLe32(&fixed, 0xFEEF04BD);   // signature
    appendLe32(&fixed, 0x00010000);   // structure version 1.0
    appendLe32(&fixed, highLow(fileVersion, 0));
    appendLe32(&fixed, highLow(fileVersion, 2));
    appendLe32(&fixed, highLow(productVersion, 0));
    appendLe32(&fixed, highLow(productVersion, 2));
    appendLe32(&fixed, 0);            // flags mask
    appendLe32(&fixed, 0);            // flags
    appendLe32(&fixed, 0);            // operating system: unspecified
    appendLe32(&fixed, 1);            // file type: application
    appendLe32(&fixed, 0);            // subtype
    appendLe32(&fixed, 0);            // date
    appendLe32(&fixed, 0);
    Bytes translation;
    appendLe16(&translation, LANGUAGE);
    appendLe16(&translation, CODE_PAGE);
    Bytes table, var;
    std::vector<Bytes> children(2);
    if (!block("040904E4", Bytes(), 0, TYPE_TEXT, stringBlocks, &table) ||
        !block("StringFileInfo", Bytes(), 0, TYPE_TEXT, std::vector<Bytes>(1, table),
               &children[0]) ||
        !block("Translation", translation, (uint16_t)translation.size(), TYPE_BINARY,
               std::vector<Bytes>(), &var) ||
        !block("VarFileInfo", Bytes(), 0, TYPE_TEXT, std::vector<Bytes>(1, var), &children[1]) ||
        !block("VS_VERSION_INFO", fixed, (uint16_t)fixed.size(), TYPE_BINARY, children, out)) {
        *error = "the version texts are too long together: the version record holds 64 KB";
        return false;
    }
    return true;
}

bool checkVersionRecord(ByteView record, std::string* error) {
    static const char KEY[] = "VS_VERSION_INFO";
    const size_t fixedAt = 40;   // header 6, key 32 bytes, padding 2
    if (record.size < fixedAt + 52) {
        *error = "not a version record (too short)";
        return false;
    }
    const unsigned char* p = record.data;
    size_t length = readLe16(p);
    if (length != record.size) {
        *error = "not a version record (its length field says " + std::to_string(length) +
                 " bytes, the file has " + std::to_string(record.size) + ")";
        return false;
    }
    for (size_t i = 0; i < sizeof KEY; i++) {
        if (p[6 + 2 * i] != (unsigned char)KEY[i] || p[7 + 2 * i] != 0) {
            *error = "not a version record (no VS_VERSION_INFO key)";
            return false;
        }
    }
    if (readLe32(p + fixedAt) != 0xFEEF04BD) {
        *error = "not a version record (no fixed-part signature)";
        return false;
    }
    return true;
}
