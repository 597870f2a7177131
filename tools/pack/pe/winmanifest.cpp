// The application manifest: the XML resource (RT_MANIFEST 1) that Windows
// reads before the program starts.
//
// The tool's own manifest asks for the invoker's privileges (no elevation,
// no file and registry virtualisation), names every Windows version up to
// 10 and 11 as supported (so that Windows reports its true version and
// applies no compatibility shims), makes the process aware of long paths,
// and gives a windowed executable the common controls of version 6 (the
// current look of its message box and of AWT's native controls). It
// declares no DPI awareness unless asked: Java 9 and later set their own
// per-monitor awareness, Java 8 its system awareness, and an entry here
// would override both. Asked, it makes UTF-8 the process's ANSI code page
// (Windows 10 1903 and later; earlier versions ignore the entry).
//
// A manifest given by the user replaces it whole. Windows refuses to start
// an executable whose manifest it cannot parse, so that one is read first:
// a small reader of well-formed XML (elements, attributes, comments,
// processing instructions, CDATA; no document type) that keeps each
// element's local name and attributes for the checks.
#include <cstring>

#include "pe/pe.h"

namespace {


// The supported-OS entries, oldest first.
const struct {
    const char* id;
    const char* name;
} SUPPORTED_OS[] = {
    {"{e2011457-1546-43c5-a5fe-008deee3d3f0}", "Windows Vista"},
    {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "Windows 7"},
    {"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "Windows 8"},
    {"{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "Windows 8.1"},
    {"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "Windows 10 and 11"},
};

const char COMMON_CONTROLS[] = "Microsoft.Windows.Common-Controls";

// An element as the checks see it: its name without a namespace prefix,
// and its attributes (names as written).
struct Element {
    std::string name;
    std::vector<std::pair<std::string, std::string> > attributes;
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Characters that end a name in a tag.
bool endsName(char c) {
    return isSpace(c) || c == '/' || c == '>' || c == '=' || c == '<' || c == '"' || c == '\'';
}

std::string localName(const std::string& name) {
    size_t colon = name.rfind(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// Reads a document's elements in order. False, with the line and reason,
// for a document that is not well-formed.
class XmlReader {
public:
    explicit XmlReader(const std::string& text) : text(text), at(0) {}

    bool read(std::vector<Element>* elements, std::string* error) {
        std::vector<std::string> open;
        bool rootSeen = false;
        while (at < text.size()) {
            if (text[at] != '<') {
                if (open.empty() && !isSpace(text[at])) {
                    return fail("text outside the root element", error);
                }
                at++;
            } else if (startsWith("<?")) {
                if (!skipPast("?>")) {
                    return fail("a processing instruction that never ends", error);
                }
            } else if (startsWith("<!--")) {
                if (!skipPast("-->")) {
                    return fail("a comment that never ends", error);
                }
            } else if (startsWith("<![CDATA[")) {
                if (open.empty()) {
                    return fail("CDATA outside the root element", error);
                }
                if (!skipPast("]]>")) {
                    return fail("CDATA that never ends", error);
                }
            } else if (startsWith("<!")) {
                return fail("a document type declaration, which a manifest cannot have", error);
            } else if (startsWith("</")) {
                at += 2;
                std::string name = readName();
                skipSpaces();
                if (name.empty() || at >= text.size() || text[at] != '>') {
                    return fail("a damaged end tag", error);
                }
                if (open.empty() || open.back() != name) {
                    return fail(open.empty() ? "</" + name + "> closes no element"
                                             : "<" + open.back() + "> is closed by </" + name + ">",
                                error);
                }
                open.pop_back();
                at++;
            } else {
                if (open.empty() && rootSeen) {
                    return fail("a second root element", error);
                }
                Element element;
                bool empty = false;
                if (!readStartTag(&element, &empty, error)) {
                    return false;
                }
                rootSeen = true;
                if (!empty) {
                    open.push_back(element.name);
                }
                element.name = localName(element.name);
                elements->push_back(element);
            }
        }
        if (!open.empty()) {
            return fail("<" + open.back() + "> is never closed", error);
        }
        if (!rootSeen) {
            return fail("no element at all", error);
        }
        return true;
    }

private:
    bool startsWith(const char* s) const { return text.compare(at, strlen(s), s) == 0; }

    bool skipPast(const char* end) {
        size_t found = text.find(end, at);
        if (found == std::string::npos) {
            return false;
        }
        at = found + strlen(end);
        return true;
    }

    void skipSpaces() {
        while (at < text.size() && isSpace(text[at])) {
            at++;
        }
    }

    std::string readName() {
        size_t start = at;
        while (at < text.size() && !endsName(text[at])) {
            at++;
        }
        return text.substr(start, at - start);
    }

    // Reads "<name attr="value" ...>" or ".../>" from '<' on.
    bool readStartTag(Element* element, bool* empty, std::string* error) {
        at++;
        element->name = readName();
        if (element->name.empty()) {
            return fail("a '<' that starts no element", error);
        }
        for (;;) {
            size_t before = at;
            skipSpaces();
            if (at >= text.size()) {
                return fail("<" + element->name + "> never ends", error);
            }
            if (text[at] == '>') {
                at++;
                return true;
            }
            if (startsWith("/>")) {
                at += 2;
                *empty = true;
                return true;
            }
            if (at == before) {
                return fail("<" + element->name + ">: no space before an attribute", error);
            }
            std::string name = readName();
            skipSpaces();
            if (name.empty() || at >= text.size() || text[at] != '=') {
                return fail("<" + element->name + ">: an attribute without a value", error);
            }
            at++;
            skipSpaces();
            if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) {
                return fail("<" + element->name + ">: an attribute value without quotes", error);
            }
            size_t close = text.find(text[at], at + 1);
            if (close == std::string::npos) {
                return fail("an attribute value that never ends", error);
            }
            std::string value = text.substr(at + 1, close - at - 1);
            if (value.find('<') != std::string::npos) {
                return fail("<" + element->name + ">: a '<' inside an attribute value", error);
            }
            for (size_t i = 0; i < element->attributes.size(); i++) {
                if (element->attributes[i].first == name) {
                    return fail("<" + element->name + ">: attribute " + name + " is given twice",
                                error);
                }
            }
            element->attributes.push_back(std::make_pair(name, value));
            at = close + 1;
        }
    }

    bool fail(const std::string& reason, std::string* error) const {
        size_t line = 1;
        for (size_t i = 0; i < at && i < text.size(); i++) {
            line += text[i] == '\n';
        }
        *error = "line " + std::to_string(line) + ": " + reason;
        return false;
    }

    const std::string& text;
    size_t at;
};

bool hasElement(const std::vector<Element>& elements, const char* name) {
    for (size_t i = 0; i < elements.size(); i++) {
        if (elements[i].name == name) {
            return true;
        }
    }
    return false;
}

// Whether an assemblyIdentity names the assembly (a dependency on it).
bool namesAssembly(const std::vector<Element>& elements, const char* assembly) {
    for (size_t i = 0; i < elements.size(); i++) {
        if (elements[i].name != "assemblyIdentity") {
            continue;
        }
        for (size_t k = 0; k < elements[i].attributes.size(); k++) {
            if (elements[i].attributes[k].first == "name" &&
                elements[i].attributes[k].second == assembly) {
                return true;
            }
        }
    }
    return false;
}

// Appends one line of the manifest, ending in CR LF.
void line(std::string* x, const std::string& text) {
    *x += text;
    *x += "\r\n";
}

}  // namespace

std::string applicationManifest(const ManifestSettings& settings) {
    std::string x;
    line(&x, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>");
    line(&x, "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">");
    line(&x, "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">");
    line(&x, "    <security>");
    line(&x, "      <requestedPrivileges>");
    line(&x, "        <requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>");
    line(&x, "      </requestedPrivileges>");
    line(&x, "    </security>");
    line(&x, "  </trustInfo>");
    line(&x, "  <compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">");
    line(&x, "    <application>");
    for (size_t i = 0; i < sizeof SUPPORTED_OS / sizeof SUPPORTED_OS[0]; i++) {
        line(&x, std::string("      <!-- ") + SUPPORTED_OS[i].name + " -->");
        line(&x, std::string("      <supportedOS Id=\"") + SUPPORTED_OS[i].id + "\"/>");
    }
    line(&x, "    </application>");
    line(&x, "  </compatibility>");
    line(&x, "  <application xmlns=\"urn:schemas-microsoft-com:asm.v3\">");
    line(&x, "    <windowsSettings>");
    line(&x, "      <longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/"
             "WindowsSettings\">true</longPathAware>");
    if (settings.dpiAware) {
        // Per-monitor on Windows 8.1 and later, system-wide before: what
        // Java 9 and later ask for themselves.
        line(&x, "      <dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/"
                 "WindowsSettings\">true/pm</dpiAware>");
    }
    if (settings.utf8CodePage) {
        line(&x, "      <activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/"
                 "WindowsSettings\">UTF-8</activeCodePage>");
    }
    line(&x, "    </windowsSettings>");
    line(&x, "  </application>");
    if (settings.windowed) {
        line(&x, "  <dependency>");
        line(&x, "    <dependentAssembly>");
        line(&x, std::string("      <assemblyIdentity type=\"win32\" name=\"") + COMMON_CONTROLS +
                     "\" version=\"6.0.0.0\" processorArchitecture=\"*\" "
                     "publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>");
        line(&x, "    </dependentAssembly>");
        line(&x, "  </dependency>");
    }
    line(&x, "</assembly>");
    return x;
}

bool checkManifest(ByteView manifest, const ManifestSettings& settings,
                   std::vector<std::string>* lacking, std::string* error) {
    std::string text(reinterpret_cast<const char*>(manifest.data), manifest.size);
    // A UTF-8 byte order mark may lead.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
    }
    if (text.find('\0') != std::string::npos || !isUtf8(text)) {
        *error = "is not UTF-8 text; save it as UTF-8";
        return false;
    }
    std::vector<Element> elements;
    XmlReader reader(text);
    std::string reason;
    // The reasons quote names from the file, control characters and all.
    if (!reader.read(&elements, &reason)) {
        *error = "is not well-formed XML (" + printable(reason) + "); Windows would refuse to "
                 "start the executable";
        return false;
    }
    if (elements[0].name != "assembly") {
        *error = "has the root element <" + printable(elements[0].name) + ">, not <assembly>; "
                 "Windows would refuse to start the executable";
        return false;
    }
    if (settings.windowed && !namesAssembly(elements, COMMON_CONTROLS)) {
        lacking->push_back(std::string("has no dependency on ") + COMMON_CONTROLS +
                           " version 6, which --gui executables get: the message box and AWT's "
                           "native controls keep the classic look without visual styles");
    }
    if (settings.dpiAware && !hasElement(elements, "dpiAware") &&
        !hasElement(elements, "dpiAwareness")) {
        lacking->push_back("declares no DPI awareness (dpiAware or dpiAwareness): --dpi-aware "
                           "has no effect");
    }
    if (settings.utf8CodePage && !hasElement(elements, "activeCodePage")) {
        lacking->push_back("declares no code page (activeCodePage): --utf8-code-page has no "
                           "effect");
    }
    return true;
}
