// The signer's command line: the words of a --sign-command template, the
// built-in osslsigncode's words, and what its output says went wrong.
#include <cstring>

#include "signing/signing.h"

const char BUILT_IN_SIGNER[] = "osslsigncode";
const char SECRET_PATH[] = "\x01secret";

namespace {

bool names(const std::vector<std::string>& words, const char* placeholder) {
    for (const std::string& word : words) {
        if (word.find(placeholder) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Replaces every `placeholder` in `word` by `value`.
std::string replaced(std::string word, const std::string& placeholder, const std::string& value) {
    for (size_t at = word.find(placeholder); at != std::string::npos;
         at = word.find(placeholder, at + value.size())) {
        word.replace(at, placeholder.size(), value);
    }
    return word;
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The value after "label :" on the line that begins with label, "" for none.
std::string lineValue(const std::string& output, const std::string& label) {
    for (size_t at = 0; at < output.size();) {
        size_t end = output.find('\n', at);
        std::string line = output.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? output.size() : end + 1;
        if (line.compare(0, label.size(), label) != 0) {
            continue;
        }
        size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        size_t first = line.find_first_not_of(" \t", colon + 1);
        size_t last = line.find_last_not_of(" \t\r");
        return first == std::string::npos ? "" : line.substr(first, last + 1 - first);
    }
    return "";
}

}  // namespace

bool splitSignCommand(const std::string& text, std::vector<std::string>* words, bool* inPlace,
                      std::string* error) {
    words->clear();
    std::string word;
    bool inWord = false, quoted = false;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (quoted && c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
            word += '"';
            i++;
        } else if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) {
                words->push_back(word);
            }
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) {
        *error = "--sign-command: a quote is not closed";
        return false;
    }
    if (inWord) {
        words->push_back(word);
    }
    if (words->empty() || (*words)[0].empty()) {
        *error = "--sign-command: no program is named";
        return false;
    }
    bool in = names(*words, "{in}"), out = names(*words, "{out}"), file = names(*words, "{file}");
    if (file ? in || out : !(in && out)) {
        *error = "--sign-command must name {in} and {out} (the file to sign and the signed "
                 "file to write), or {file} alone (signed in place)";
        return false;
    }
    *inPlace = file;
    return true;
}

std::vector<std::string> fillSignCommand(const std::vector<std::string>& words,
                                         const std::string& in, const std::string& out) {
    // One pass from the left, so that a path holding "{out}" is not filled
    // again.
    const struct {
        const char* placeholder;
        const std::string& value;
    } fills[] = {{"{in}", in}, {"{out}", out}, {"{file}", out}};
    std::vector<std::string> filled;
    for (const std::string& word : words) {
        std::string text;
        for (size_t at = 0; at < word.size();) {
            bool done = false;
            for (const auto& fill : fills) {
                size_t n = strlen(fill.placeholder);
                if (!done && word.compare(at, n, fill.placeholder) == 0) {
                    text += fill.value;
                    at += n;
                    done = true;
                }
            }
            if (!done) {
                text += word[at++];
            }
        }
        filled.push_back(text);
    }
    return filled;
}

std::string windowsCommandLine(const std::vector<std::string>& words) {
    std::string line;
    for (size_t w = 0; w < words.size(); w++) {
        const std::string& word = words[w];
        if (w > 0) {
            line += ' ';
        }
        bool blank = word.find_first_of(" \t\n\v") != std::string::npos;
        if (w == 0) {
            // A program's path holds no quote: Windows reads the first word
            // to the closing quote, or to the first blank.
            line += blank ? "\"" + word + "\"" : word;
            continue;
        }
        if (!word.empty() && !blank && word.find('"') == std::string::npos) {
            line += word;
            continue;
        }
        line += '"';
        size_t backslashes = 0;
        for (char c : word) {
            if (c == '\\') {
                backslashes++;
                continue;
            }
            // Backslashes before a quote are doubled, and the quote escaped;
            // before anything else they stand for themselves.
            line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
            line += c;
            backslashes = 0;
        }
        // Before the closing quote, too, they are doubled.
        line.append(2 * backslashes, '\\');
        line += '"';
    }
    return line;
}

std::vector<std::string> osslsigncodeWords(const SignRequest& request, const std::string& in,
                                           const std::string& out) {
    std::vector<std::string> words = {BUILT_IN_SIGNER, "sign", "-h", "sha256"};
    if (!request.pkcs12.empty()) {
        words.insert(words.end(), {"-pkcs12", request.pkcs12});
    } else {
        words.insert(words.end(), {"-certs", request.cert, "-key", request.key});
    }
    if (request.havePassword) {
        words.insert(words.end(), {"-readpass", SECRET_PATH});
    }
    if (!request.timestamp.empty()) {
        words.insert(words.end(), {"-ts", request.timestamp});
    }
    words.insert(words.end(), {"-in", in, "-out", out});
    return words;
}

std::string signerFailure(const SignRequest& request, const std::string& output, int status) {
    if (contains(output, "Wrong password") || contains(output, "mac verify failure") ||
        contains(output, "bad decrypt")) {
        return "signing failed: the password does not open " +
               printable(request.pkcs12.empty() ? request.key : request.pkcs12);
    }
    if (contains(output, "key values mismatch") || contains(output, "consistency of a private key")) {
        return "signing failed: the key " + printable(request.key) +
               " does not belong to the certificate " + printable(request.cert);
    }
    if (!request.timestamp.empty() &&
        (contains(output, "timestamping failed") || contains(output, "HTTP failure"))) {
        return "signing failed: the timestamp server " + printable(request.timestamp) +
               " did not answer";
    }
    // The signer's first line of output, which names its own fault; the
    // password is taken out, should a signer ever print it.
    std::string first;
    for (size_t at = 0; at < output.size() && first.empty();) {
        size_t end = output.find('\n', at);
        first = output.substr(at, end == std::string::npos ? std::string::npos : end - at);
        while (!first.empty() && (first.back() == '\r' || first.back() == ' ')) {
            first.pop_back();
        }
        at = end == std::string::npos ? output.size() : end + 1;
    }
    if (request.havePassword && !request.password.empty()) {
        first = replaced(first, request.password, "...");
    }
    std::string signer = request.command.empty() ? BUILT_IN_SIGNER : "the signer";
    return "signing failed: " + signer + " ended with status " + std::to_string(status) +
           (first.empty() ? "" : " (" + printable(first) + ")");
}

bool digestVerified(const std::string& output) {
    std::string current = lineValue(output, "Current message digest");
    std::string calculated = lineValue(output, "Calculated message digest");
    return !current.empty() && current == calculated;
}
