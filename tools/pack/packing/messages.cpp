// End-user messages: the messages files that give the texts of an
// executable with launch settings (--messages), checked against the keys
// and default English texts of the launcher (messages.h), the template
// made of those, and the MESSAGES resource that carries the sets.
//
// A messages file is UTF-8 text, one "key=value" line per message; blank
// lines and lines whose first character is '#' are left out, a BOM and a
// CR before each LF are taken as Windows editors write them. In a value
// "\n" stands for a line break and "\\" for a backslash; "{name}" is a
// placeholder that the launcher fills in.
#include <algorithm>

#include "report/messages.h"
#include "packing/packing.h"

// When each message shows, in the order of USER_MESSAGE_KEYS: the comment
// above its line in the template.
const char* const MESSAGE_WHEN[USER_MESSAGE_COUNT] = {
    "Shown when no Java runtime was found on the computer.",
    "Shown when the only runtimes found are 32-bit for a 64-bit executable, or the other "
    "way round.",
    "Shown when the runtimes found are older or newer than the application runs on.",
    "Shown when a runtime was found but cannot be used (it does not load, it is not a Java "
    "runtime, or its folder cannot be given to Java).",
    "Shown when the Java runtime refused to start (for example, its options do not fit it).",
    "Shown when the executable's launch settings cannot be read: the file was changed after "
    "packing.",
    "Shown when a line of the options file beside the executable, or a VM option packed "
    "with it, cannot be used.",
    "Shown when the application is running already and did not take this start's request.",
    "Shown when the runtime started but the application could not be started in it.",
    "Asked below a no-runtime, wrong-bitness or wrong-version message in a windowed "
    "executable packed with --java-download-url.",
    "What {java} is when the application needs Java {min} or newer.",
    "What {java} is when the application needs Java {max} or older.",
    "What {java} is when the application needs a Java from {min} to {max}.",
    "What {java} is when the application needs exactly Java {min}.",
};

namespace {

// The message of that key, or USER_MESSAGE_COUNT.
int findKey(const std::string& key) {
    int message = 0;
    while (message < USER_MESSAGE_COUNT && key != USER_MESSAGE_KEYS[message]) {
        message++;
    }
    return message;
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isAsciiAlphanumeric(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9'); }

// The placeholders of a text, in order, each once: every "{word}" with a
// lower-case word. A brace that opens no such word is text.
std::vector<std::string> placeholdersOf(const std::string& text) {
    std::vector<std::string> names;
    for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
        size_t close = open + 1;
        while (close < text.size() && text[close] >= 'a' && text[close] <= 'z') {
            close++;
        }
        if (close == open + 1 || close >= text.size() || text[close] != '}') {
            continue;
        }
        std::string name = text.substr(open + 1, close - open - 1);
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    return names;
}

// True when every backslash of a value starts "\n" or "\\"; else *bad gets
// the first other pair.
bool knownEscapes(const std::string& value, std::string* bad) {
    for (size_t i = 0; i < value.size(); i++) {
        if (value[i] != '\\') {
            continue;
        }
        if (i + 1 < value.size() && (value[i + 1] == 'n' || value[i + 1] == '\\')) {
            i++;
            continue;
        }
        *bad = value.substr(i, 2);
        return false;
    }
    return true;
}

// Checks one value against its key's default; false with the reason.
bool checkValue(int message, const std::string& value, std::string* reason) {
    const std::string key = USER_MESSAGE_KEYS[message];
    if (value.empty()) {
        *reason = "the text of " + key + " is empty";
        return false;
    }
    std::string bad;
    if (!knownEscapes(value, &bad)) {
        *reason = "\"" + printable(bad) + "\" in the text of " + key +
                  " is no escape (write \\n for a line break, \\\\ for a backslash)";
        return false;
    }
    std::vector<std::string> given = placeholdersOf(value);
    std::vector<std::string> wanted = placeholdersOf(USER_MESSAGE_TEXTS[message]);
    for (size_t i = 0; i < given.size(); i++) {
        if (std::find(wanted.begin(), wanted.end(), given[i]) == wanted.end()) {
            *reason = "the text of " + key + " has the placeholder {" + given[i] + "}, which " +
                      key + " does not fill in";
            return false;
        }
    }
    for (size_t i = 0; i < wanted.size(); i++) {
        if (std::find(given.begin(), given.end(), wanted[i]) == given.end()) {
            *reason = "the text of " + key + " leaves out the placeholder {" + wanted[i] + "}";
            return false;
        }
    }
    return true;
}

// A comment of "# " lines no longer than 78 characters, broken at spaces.
std::string commentLines(const std::string& text) {
    std::string lines, line = "#";
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        std::string word = text.substr(start, end == std::string::npos ? end : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        if (line.size() > 1 && line.size() + 1 + word.size() > 78) {
            lines += line + "\n";
            line = "#";
        }
        line += " " + word;
    }
    return lines + line + "\n";
}

}  // namespace

bool isLanguageTag(const std::string& tag) {
    // A language of two or three letters, then subtags of two to eight
    // letters or digits (a region, a script): "de", "pt-BR", "zh-Hant-TW".
    size_t end = tag.find('-');
    std::string language = tag.substr(0, end);
    if (language.size() < 2 || language.size() > 3 ||
        !std::all_of(language.begin(), language.end(), isAsciiLetter)) {
        return false;
    }
    while (end != std::string::npos) {
        size_t start = end + 1;
        end = tag.find('-', start);
        std::string subtag = tag.substr(start, end == std::string::npos ? end : end - start);
        if (subtag.size() < 2 || subtag.size() > 8 ||
            !std::all_of(subtag.begin(), subtag.end(), isAsciiAlphanumeric)) {
            return false;
        }
    }
    return true;
}

bool readMessageSet(ByteView file, MessageSet* set, std::vector<std::string>* missing,
                    std::string* reason) {
    set->texts.clear();
    missing->clear();
    std::string text(reinterpret_cast<const char*>(file.data), file.size);
    if (!isUtf8(text)) {
        *reason = "not UTF-8 text";
        return false;
    }
    if (text.compare(0, 3, "\xef\xbb\xbf") == 0) {
        text.erase(0, 3);
    }
    size_t number = 0;
    for (size_t start = 0; start < text.size(); number++) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line[line.size() - 1] == '\r') {
            line.erase(line.size() - 1);
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::string where = "line " + std::to_string(number + 1) + ": ";
        size_t equals = line.find('=');
        if (equals == std::string::npos) {
            *reason = where + "\"" + printable(line) + "\" is not key=text";
            return false;
        }
        std::string key = line.substr(0, equals);
        int message = findKey(key);
        if (message == USER_MESSAGE_COUNT) {
            *reason = where + "unknown key \"" + printable(key) +
                      "\" (quelvan-pack --messages-template lists the keys)";
            return false;
        }
        if (set->texts.count(key) != 0) {
            *reason = where + key + " is given twice";
            return false;
        }
        std::string value = line.substr(equals + 1);
        if (std::any_of(value.begin(), value.end(),
                        [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; })) {
            *reason = where + "the text of " + key + " holds a control character";
            return false;
        }
        std::string why;
        if (!checkValue(message, value, &why)) {
            *reason = where + why;
            return false;
        }
        set->texts[key] = value;
    }
    for (int i = 0; i < USER_MESSAGE_COUNT; i++) {
        if (set->texts.count(USER_MESSAGE_KEYS[i]) == 0) {
            missing->push_back(USER_MESSAGE_KEYS[i]);
        }
    }
    return true;
}

std::string messagesTemplate() {
    std::string text =
        "# The messages of an executable with launch settings, for quelvan-pack\n"
        "# --messages [LANG=]FILE: UTF-8, one key=text line each. In a text \\n is a\n"
        "# line break and \\\\ a backslash; {app} is the application's name, {java}\n"
        "# the Java versions it needs, {details} the technical line for whoever\n"
        "# helps the user. A text keeps every placeholder its default has.\n";
    for (int i = 0; i < USER_MESSAGE_COUNT; i++) {
        text += "\n" + commentLines(MESSAGE_WHEN[i]);
        text += std::string(USER_MESSAGE_KEYS[i]) + "=" + USER_MESSAGE_TEXTS[i] + "\n";
    }
    return text;
}

std::string messagesResourceText(const std::vector<MessageSet>& sets) {
    std::string text;
    for (size_t i = 0; i < sets.size(); i++) {
        text += "[" + sets[i].tag + "]\n";
        // In the order of the keys, so that the same inputs make the same
        // bytes.
        for (int k = 0; k < USER_MESSAGE_COUNT; k++) {
            std::map<std::string, std::string>::const_iterator found =
                sets[i].texts.find(USER_MESSAGE_KEYS[k]);
            if (found != sets[i].texts.end()) {
                text += found->first + "=" + found->second + "\n";
            }
        }
    }
    return text;
}
