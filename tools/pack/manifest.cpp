// Reads a JAR manifest the way java.util.jar.Manifest does, so that the tool
// refuses what Loader.load would fail on: lines end with CR LF, LF or CR; an
// unterminated last line is ignored; a header is "Name: value" with exactly
// ": "; a line starting with a space continues the value above; a blank line
// ends a section, and every later section starts with a "Name" header.
#include "pack.h"

namespace {

// A header name Java accepts: 1 to 70 of A-Z, a-z, 0-9, '-' and '_'.
bool validHeaderName(const std::string& name) {
    if (name.empty() || name.size() > 70) {
        return false;
    }
    for (size_t i = 0; i < name.size(); i++) {
        char c = name[i];
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool sameIgnoringCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; i++) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = (char)(x - 32);
        if (y >= 'a' && y <= 'z') y = (char)(y - 32);
        if (x != y) {
            return false;
        }
    }
    return i == a.size() && b[i] == '\0';
}

// The manifest's terminated lines, without their line ends.
std::vector<std::string> lines(const Bytes& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char c = text[i];
        if (c != '\n' && c != '\r') {
            continue;
        }
        out.push_back(std::string(text.begin() + start, text.begin() + i));
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            i++;
        }
        start = i + 1;
    }
    return out;
}

}  // namespace

bool manifestMainClass(const Bytes& manifest, std::string* value, bool* found,
                       std::string* error) {
    std::vector<std::string> all = lines(manifest);
    *found = false;
    value->clear();
    bool mainSection = true;
    bool inSection = true;   // the main section starts at once, even if empty
    bool firstOfSection = false;
    std::string name;        // the header that a continuation line extends
    for (size_t i = 0; i < all.size(); i++) {
        const std::string& line = all[i];
        std::string where = " (line " + std::to_string(i + 1) + ")";
        if (line.empty()) {
            if (inSection) {
                inSection = false;
                mainSection = false;
                name.clear();
            }
            continue;
        }
        if (!inSection) {
            inSection = true;
            firstOfSection = true;
        }
        if (line[0] == ' ') {
            if (name.empty()) {
                *error = "misplaced continuation line" + where;
                return false;
            }
            if (mainSection && sameIgnoringCase(name, "Main-Class")) {
                value->append(line, 1, std::string::npos);
            }
            continue;
        }
        size_t colon = line.find(':');
        if (colon == std::string::npos || colon + 1 >= line.size() || line[colon + 1] != ' ') {
            *error = "invalid header field" + where;
            return false;
        }
        name = line.substr(0, colon);
        if (firstOfSection && !sameIgnoringCase(name, "Name")) {
            *error = "invalid manifest format: a section does not start with Name" + where;
            return false;
        }
        firstOfSection = false;
        if (!validHeaderName(name)) {
            *error = "invalid header name \"" + name + "\"" + where;
            return false;
        }
        if (mainSection && sameIgnoringCase(name, "Main-Class")) {
            *found = true;
            *value = line.substr(colon + 2);
        }
    }
    return true;
}
