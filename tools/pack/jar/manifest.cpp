// Reads a JAR manifest exactly as java.util.jar.Manifest reads one from
// bytes in memory (as JarInputStream and JarFile hand it over), so that the
// tool refuses what Java refuses and finds what Java finds.
//
// Java reads lines through a buffer of 8192 bytes into a line buffer of 512
// bytes: lines end with CR LF, LF or CR; a line that does not fit the line
// buffer is refused ("line too long"); an unterminated last line is dropped.
// Where a line or the buffer ends against those sizes decides two edge cases
// (a CR LF cut by the end of the line buffer reads as a line end followed by
// an empty line), so the buffers are kept as Java has them. A header is
// "Name: value" with exactly ": "; a line starting with a space continues
// the value above; a blank line ends a section; every later section starts
// with a "Name" header.
#include <cstring>

#include "jar/jar.h"

namespace {

const size_t FILL_SIZE = 8192;   // Manifest.FastInputStream's buffer
const size_t LINE_SIZE = 512;    // the line buffer Manifest.read passes

// Manifest.FastInputStream over bytes in memory; each fill takes what a
// ByteArrayInputStream gives: 8192 bytes, or the rest.
class ManifestInput {
public:
    explicit ManifestInput(ByteView text) : text(text), taken(0), pos(0), count(0) {}

    // The next byte without taking it, -1 at the end.
    int peek() {
        if (pos == count) {
            fill();
        }
        return pos == count ? -1 : buffer[pos];
    }

    // Java's readLine(b, 0, len): the bytes of a line with its line end, or
    // at most len bytes; -1 at the end (also after a last line that has no
    // line end, which is dropped).
    int readLine(unsigned char* b, size_t len) {
        size_t total = 0;
        size_t off = 0;
        while (total < len) {
            size_t avail = count - pos;
            if (avail == 0) {
                fill();
                avail = count - pos;
                if (avail == 0) {
                    return -1;
                }
            }
            size_t n = len - total < avail ? len - total : avail;
            size_t tpos = pos;
            size_t maxpos = tpos + n;
            unsigned char c = 0;
            while (tpos < maxpos && (c = buffer[tpos++]) != '\n' && c != '\r') {
            }
            if (c == '\r' && tpos < maxpos && buffer[tpos] == '\n') {
                tpos++;
            }
            n = tpos - pos;
            memcpy(b + off, buffer + pos, n);
            off += n;
            total += n;
            pos = tpos;
            c = buffer[tpos - 1];
            if (c == '\n') {
                break;
            }
            if (c == '\r') {
                if (count == pos) {
                    // A LF at the start of the next fill still ends this line.
                    fill();
                    if (pos < count && buffer[pos] == '\n') {
                        if (total < len) {
                            b[off++] = '\n';
                            total++;
                        } else {
                            b[off - 1] = '\n';
                        }
                        pos++;
                    }
                }
                break;
            }
        }
        return (int)total;
    }

private:
    void fill() {
        pos = 0;
        count = text.size - taken < FILL_SIZE ? text.size - taken : FILL_SIZE;
        if (count > 0) {
            memcpy(buffer, text.data + taken, count);
        }
        taken += count;
    }

    ByteView text;
    size_t taken;    // bytes of text moved into the buffer so far
    size_t pos;
    size_t count;
    unsigned char buffer[FILL_SIZE];
};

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

char upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 32) : c; }

bool sameName(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; i++) {
        if (upper(a[i]) != upper(b[i])) {
            return false;
        }
    }
    return i == a.size() && b[i] == '\0';
}

std::string lineError(const char* what, int line) {
    return std::string(what) + " (line " + std::to_string(line) + ")";
}

// Reads the headers of one section, up to its blank line or the end, as
// java.util.jar.Attributes.read does; `line` counts the lines read. The
// headers go to `out` when it is given (a value for a name given before
// replaces the earlier one).
bool readSection(ManifestInput* in, unsigned char* lbuf, std::vector<ManifestAttribute>* out,
                 int* line, std::string* error) {
    std::string name, fullLine;
    bool haveName = false;
    int len;
    while ((len = in->readLine(lbuf, LINE_SIZE)) != -1) {
        unsigned char c = lbuf[--len];
        ++*line;
        if (c != '\n' && c != '\r') {
            *error = lineError("line too long", *line);
            return false;
        }
        if (len > 0 && lbuf[len - 1] == '\r') {
            --len;
        }
        if (len == 0) {
            break;
        }
        std::string value;
        if (lbuf[0] == ' ') {
            if (!haveName) {
                *error = lineError("misplaced continuation line", *line);
                return false;
            }
            fullLine.append((const char*)lbuf + 1, (size_t)len - 1);
            if (in->peek() == ' ') {
                continue;
            }
            value.swap(fullLine);
        } else {
            int i = 0;
            // The byte after the line's text is its line end, never ": ".
            while (lbuf[i++] != ':') {
                if (i >= len) {
                    *error = lineError("invalid header field", *line);
                    return false;
                }
            }
            if (lbuf[i++] != ' ') {
                *error = lineError("invalid header field", *line);
                return false;
            }
            name.assign((const char*)lbuf, (size_t)i - 2);
            haveName = true;
            if (in->peek() == ' ') {
                fullLine.assign((const char*)lbuf + i, (size_t)(len - i));
                continue;
            }
            value.assign((const char*)lbuf + i, (size_t)(len - i));
        }
        if (!validHeaderName(name)) {
            *error = lineError(("invalid header field name: " + printable(name)).c_str(), *line);
            return false;
        }
        if (out != NULL) {
            bool replaced = false;
            for (size_t k = 0; k < out->size() && !replaced; k++) {
                if (sameName((*out)[k].name, name.c_str())) {
                    (*out)[k].value = value;
                    replaced = true;
                }
            }
            if (!replaced) {
                out->push_back(ManifestAttribute{name, value});
            }
        }
    }
    return true;
}

// Whether a line of a later section is its "Name: " header: "name" in any
// case, then exactly ": ".
bool isNameHeader(const unsigned char* lbuf, int len) {
    static const char NAME[] = "name";
    if (len < 6) {
        return false;
    }
    for (int i = 0; i < 4; i++) {
        char c = (char)lbuf[i];
        if ((c >= 'A' && c <= 'Z' ? (char)(c + 32) : c) != NAME[i]) {
            return false;
        }
    }
    return lbuf[4] == ':' && lbuf[5] == ' ';
}

}  // namespace

bool readManifest(ByteView manifest, std::vector<ManifestAttribute>* mainSection,
                  std::string* error) {
    mainSection->clear();
    ManifestInput in(manifest);
    unsigned char lbuf[LINE_SIZE];
    int line = 0;
    if (!readSection(&in, lbuf, mainSection, &line, error)) {
        return false;
    }
    // The sections of entries: each starts with its name, which may go on
    // over continuation lines, then the headers; blank lines between them.
    int len;
    bool inName = false;
    bool skipEmptyLines = true;
    while ((len = in.readLine(lbuf, LINE_SIZE)) != -1) {
        unsigned char c = lbuf[--len];
        line++;
        if (c != '\n' && c != '\r') {
            *error = lineError("manifest line too long", line);
            return false;
        }
        if (len > 0 && lbuf[len - 1] == '\r') {
            --len;
        }
        if (len == 0 && skipEmptyLines) {
            continue;
        }
        skipEmptyLines = false;
        if (!inName && !isNameHeader(lbuf, len)) {
            *error = lineError("invalid manifest format", line);
            return false;
        }
        inName = true;
        if (in.peek() == ' ') {
            continue;
        }
        inName = false;
        if (!readSection(&in, lbuf, NULL, &line, error)) {
            return false;
        }
        skipEmptyLines = true;
    }
    return true;
}

bool manifestValue(const std::vector<ManifestAttribute>& section, const char* name,
                   std::string* value) {
    for (size_t i = 0; i < section.size(); i++) {
        if (sameName(section[i].name, name)) {
            *value = section[i].value;
            return true;
        }
    }
    value->clear();
    return false;
}

bool manifestMainClass(const Bytes& manifest, std::string* value, bool* found,
                       std::string* error) {
    std::vector<ManifestAttribute> mainSection;
    *found = false;
    value->clear();
    if (!readManifest(viewOf(manifest), &mainSection, error)) {
        return false;
    }
    *found = manifestValue(mainSection, "Main-Class", value);
    return true;
}
