// The --vmargs text, made into what the launcher cuts correctly. The
// launcher splits its VMARGS text at each space that is followed by "-" and
// has no quoting (launcher/options/vmargs.cpp): every other space, a tab or a line
// break stays inside an option, so "-Xmx256m  -Xss1m" would hand the VM
// "-Xmx256m " and a trailing space "-Xss1m ", both of which it refuses.
//
// So the tool writes the text the way the launcher reads it: white space
// (spaces, tabs, line breaks) at either end goes, and a run of it before a
// "-" becomes the one space that separates two options. White space inside
// an option's value (followed by anything but "-") stays as it is. A '"' is
// refused: the launcher would hand it to the VM as part of the option, and a
// value quoted because it holds " -" would be cut apart all the same.
#include "packing/packing.h"

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool normaliseVmargs(const std::string& text, std::string* out, size_t* count,
                     std::string* error) {
    out->clear();
    *count = 0;
    if (text.find('"') != std::string::npos) {
        *error = "--vmargs: a '\"' cannot be used: the launcher has no quoting, it cuts the "
                 "text at every space followed by '-' and hands the quotes to the VM "
                 "(write -Dkey=two words without quotes)";
        return false;
    }
    size_t start = 0, end = text.size();
    while (start < end && isSpace(text[start])) {
        start++;
    }
    while (end > start && isSpace(text[end - 1])) {
        end--;
    }
    if (start == end) {
        return true;
    }
    if (text[start] != '-') {
        size_t word = start;
        while (word < end && !isSpace(text[word])) {
            word++;
        }
        *error = "--vmargs: \"" + printable(text.substr(start, word - start)) +
                 "\" is not a VM option: each one begins with '-'";
        return false;
    }
    *count = 1;
    for (size_t at = start; at < end;) {
        if (!isSpace(text[at])) {
            out->push_back(text[at++]);
            continue;
        }
        size_t run = at;
        while (isSpace(text[run])) {   // the text does not end in white space
            run++;
        }
        if (text[run] == '-') {
            out->push_back(' ');
            ++*count;
        } else {
            out->append(text, at, run - at);
        }
        at = run;
    }
    return true;
}
