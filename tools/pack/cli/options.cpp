// The command line of quelvan-pack: "--name value" or "--name=value" for
// options with a value, "--name" for switches; each at most once, but
// --messages once per language.
#include <algorithm>

#include "capacities.h"
#include "cli/cli.h"

const char USAGE[] =
    "Usage: quelvan-pack --jar APP.jar --out APP.exe [options]\n"
    "\n"
    "Makes a Windows executable (a console program, or with --gui a windowed\n"
    "one) that carries APP.jar and runs its Main-Class with the Java runtime it\n"
    "finds: a folder \"jre\" beside it or beside its folder, else one that\n"
    "JAVA_HOME names, that is registered in Windows or that lies in the usual\n"
    "installation folders.\n"
    "\n"
    "  --jar FILE             the application: a JAR whose manifest names its Main-Class\n"
    "  --out FILE             the executable to write (replaced if it exists)\n"
    "  --arch x86|x64         which built-in launcher: 32-bit or 64-bit (default x64)\n"
    "  --stub FILE            another launcher stub instead of the built-in one\n"
    "  --vmargs TEXT          extra VM options, e.g. \"-Xmx256m -Dkey=two words\": white\n"
    "                         space followed by '-' separates two options (written\n"
    "                         as one space), white space at either end is dropped,\n"
    "                         other spaces stay in the value; no quotes (the launcher\n"
    "                         has no quoting, so '\"' is refused); no more options\n"
    "                         than the launcher can pass the VM\n"
    "  --single               a second start ends at once while the first runs\n"
    "  --forward              a second start hands its arguments to the first one\n"
    "  --extflags TEXT        the launcher's flags text as it is, instead of --single\n"
    "                         and --forward\n"
    "  --icon FILE            an .ico file: the executable's icon\n"
    "  --splash FILE          a PNG, GIF, JPEG or BMP image that the executable shows\n"
    "                         while the Java runtime starts, as java -splash: shows it,\n"
    "                         instead of the image the JAR's SplashScreen-Image names\n"
    "                         (which it shows without this option)\n"
    "  --version N[.N[.N[.N]]] the file version (default 0.0.0.0)\n"
    "  --product-version N[.N[.N[.N]]]\n"
    "                         the product version (default: the file version)\n"
    "  --description TEXT     the file description\n"
    "  --copyright TEXT       the copyright notice\n"
    "  --product-name TEXT    the product name, also the application's name in the\n"
    "                         launcher's messages (default: the file name)\n"
    "  --company TEXT         the company name\n"
    "  --version-record FILE  a version record (TYPE_VERSION data) made elsewhere,\n"
    "                         instead of the six options above\n"
    "  --in-memory            the launcher reads the JAR from memory and defines its\n"
    "                         classes itself, never opening it as a file (the JAR's\n"
    "                         manifest must come first; a multi-release or modular\n"
    "                         JAR is packed with a warning); without it the executable\n"
    "                         is itself the JAR and runs exactly as java -jar runs it\n"
    "  --gui                  a windowed executable (GUI subsystem), as javaw.exe is: no\n"
    "                         console window; the launcher's messages appear in a\n"
    "                         message box (titled with --product-name, else the file\n"
    "                         name) unless standard error is redirected\n"
    "  --attach-console       with --gui: started from a console, the executable writes\n"
    "                         to it (System.out, System.err and the launcher's messages)\n"
    "  --dpi-aware            declare per-monitor DPI awareness in the manifest (by\n"
    "                         default the Java runtime chooses its own)\n"
    "  --win-manifest FILE    the application manifest (UTF-8 XML) to embed instead of\n"
    "                         the one the tool writes\n"
    "  --utf8-code-page       make UTF-8 the process's ANSI code page (Windows 10 1903\n"
    "                         and later): the VM's options need no short names, and\n"
    "                         Java 18 and later then take file names in UTF-8 (files\n"
    "                         keep their default charset: the user's locale's up to\n"
    "                         Java 17, UTF-8 from 18)\n"
    "  --cds                  keep a class-data archive of the application per user\n"
    "                         and runtime (Java 13 and later): later starts are faster\n"
    "  --min-java N           run only on Java N or later (a feature version, like 11);\n"
    "                         by default the version the JAR's newest classes need\n"
    "  --max-java N           run only on Java N or older\n"
    "  --max-heap-percent P   the largest heap as P percent of the machine's memory\n"
    "  --initial-heap-percent P  the initial heap as P percent of it; heap options in\n"
    "                         --vmargs or the options file (APP.vmoptions) win\n"
    "  --messages [LANG=]FILE the texts of the launcher's messages for the end user, from\n"
    "                         a UTF-8 file of key=text lines (keys: no-runtime,\n"
    "                         wrong-bitness, wrong-version, unusable-runtime, vm-failed,\n"
    "                         damaged, options-file, not-forwarded, start-failed,\n"
    "                         download-question, java-at-least, java-at-most,\n"
    "                         java-between, java-exactly); without LANG (or with\n"
    "                         default=FILE, for a path holding '=') the set for every\n"
    "                         language, with LANG (de, pt-BR) the set for that language;\n"
    "                         once per language; a key a file lacks keeps the default\n"
    "  --java-download-url URL  the page where the user gets Java (an absolute https or\n"
    "                         http URL): when no runtime fits, a windowed executable\n"
    "                         asks whether to open it, a console one prints it\n"
    "  --messages-template    print every key with its default text, in the file's\n"
    "                         format, and end: the start of a translation\n"
    "  --classic              exactly the resources of the original launcher: in\n"
    "                         memory, no launch settings, no manifest (to rebuild its\n"
    "                         products)\n"
    "  --no-check             embed the JAR and the --vmargs text as they are,\n"
    "                         unchecked (for testing a launcher); --jar may then be\n"
    "                         left out\n"
    "  --sign-pkcs12 FILE     sign the executable (Authenticode, with osslsigncode) with\n"
    "                         the key and certificates of a PKCS#12 file, whose password\n"
    "                         one of these gives (never the command line):\n"
    "  --sign-password-env NAME  the environment variable NAME holds the password\n"
    "  --sign-password-file FILE the file holds it (a final line end is dropped)\n"
    "  --sign-cert FILE       sign with this certificate (PEM or DER, its chain with it)\n"
    "  --sign-key FILE        and its private key (a password as above, if it has one)\n"
    "  --timestamp URL        have an RFC 3161 server (http:// or https://) timestamp the\n"
    "                         signature, so that it outlives the certificate\n"
    "  --sign-command TEMPLATE  sign with another signer (signtool, jsign, a hardware or\n"
    "                         cloud key): its words, split at blanks, \"...\" holding\n"
    "                         blanks (\"\" a quote), run without a shell; {in} and {out}\n"
    "                         the file to sign and the signed file to write, or {file}\n"
    "                         a file to sign in place\n"
    "  -h, --help             this text\n"
    "\n"
    "Texts are UTF-8 (on Windows, any text of the command line). The version\n"
    "record holds 64 KB, its texts together. The VM options and flags must be\n"
    "writable in code page 1252.\n"
    "\n"
    "The output is never one of the inputs, nor anything but a regular file; a\n"
    "symbolic link is followed and its target replaced.\n"
    "\n"
    "A signed executable that is the JAR stays one (java -jar reads it).\n"
    "\n"
    "Exit status: 0 packed, 1 an input was refused or the output could not be\n"
    "written, 2 wrong usage.";

namespace {

// Where an option's value goes, and whether it was given.
struct ValueOption {
    const char* name;
    std::string PackOptions::*value;
    bool PackOptions::*given;   // NULL when "given" is "the value is set"
};

const ValueOption VALUE_OPTIONS[] = {
    {"jar", &PackOptions::jar, NULL},
    {"out", &PackOptions::out, NULL},
    {"arch", &PackOptions::arch, NULL},
    {"stub", &PackOptions::stub, NULL},
    {"icon", &PackOptions::icon, NULL},
    {"splash", &PackOptions::splash, NULL},
    {"version-record", &PackOptions::versionRecord, NULL},
    {"vmargs", &PackOptions::vmargs, &PackOptions::haveVmargs},
    {"extflags", &PackOptions::flags, &PackOptions::haveFlags},
    {"version", &PackOptions::version, NULL},
    {"product-version", &PackOptions::productVersion, NULL},
    {"product-name", &PackOptions::productName, NULL},
    {"description", &PackOptions::description, NULL},
    {"company", &PackOptions::company, NULL},
    {"copyright", &PackOptions::copyright, NULL},
    {"win-manifest", &PackOptions::winManifest, NULL},
    {"java-download-url", &PackOptions::javaDownloadUrl, NULL},
    {"min-java", &PackOptions::minJavaText, NULL},
    {"max-java", &PackOptions::maxJavaText, NULL},
    {"max-heap-percent", &PackOptions::maxHeapText, NULL},
    {"initial-heap-percent", &PackOptions::initialHeapText, NULL},
    {"sign-pkcs12", &PackOptions::signPkcs12, NULL},
    {"sign-cert", &PackOptions::signCert, NULL},
    {"sign-key", &PackOptions::signKey, NULL},
    {"sign-password-env", &PackOptions::signPasswordEnv, NULL},
    {"sign-password-file", &PackOptions::signPasswordFile, NULL},
    {"timestamp", &PackOptions::timestamp, NULL},
    {"sign-command", &PackOptions::signCommand, NULL},
};

// The signing options together: one way to sign, its password from one
// place and never the command line, a timestamp for the built-in signer.
bool checkSigning(const std::vector<std::string>& seen, const PackOptions& o, std::string* error) {
    auto given = [&seen](const char* name) {
        return std::find(seen.begin(), seen.end(), name) != seen.end();
    };
    bool pkcs12 = given("sign-pkcs12"), cert = given("sign-cert"), key = given("sign-key");
    bool command = given("sign-command");
    bool passwordEnv = given("sign-password-env"), passwordFile = given("sign-password-file");
    if ((pkcs12 ? 1 : 0) + (cert || key ? 1 : 0) + (command ? 1 : 0) > 1) {
        *error = "sign with one of --sign-pkcs12, --sign-cert and --sign-key, or --sign-command";
        return false;
    }
    if (cert != key) {
        *error = cert ? "--sign-cert needs --sign-key: the certificate's private key"
                      : "--sign-key needs --sign-cert: the certificate the key belongs to";
        return false;
    }
    if (passwordEnv && passwordFile) {
        *error = "--sign-password-env and --sign-password-file cannot both be given";
        return false;
    }
    if ((passwordEnv || passwordFile) && !pkcs12 && !key) {
        *error = "a password is for --sign-pkcs12 or --sign-key (a signer of --sign-command "
                 "holds its own key)";
        return false;
    }
    if (pkcs12 && !passwordEnv && !passwordFile) {
        *error = "--sign-pkcs12 needs --sign-password-env NAME or --sign-password-file FILE "
                 "(a password is never taken from the command line)";
        return false;
    }
    if (given("timestamp") && !pkcs12 && !cert) {
        *error = command ? "--timestamp is for the built-in signer: give the signer of "
                           "--sign-command its own timestamp option"
                         : "--timestamp needs a signing key (--sign-pkcs12, or --sign-cert and "
                           "--sign-key)";
        return false;
    }
    if (given("timestamp") && o.timestamp.compare(0, 7, "http://") != 0 &&
        o.timestamp.compare(0, 8, "https://") != 0) {
        *error = "--timestamp: \"" + printable(o.timestamp) +
                 "\" is not an http:// or https:// URL of an RFC 3161 server";
        return false;
    }
    std::vector<std::string> words;
    bool inPlace = false;
    return !command || splitSignCommand(o.signCommand, &words, &inPlace, error);
}

// The number an option gives: decimal digits from `least` to `most`; 0 for
// an option not given (not among `seen`). False, with the reason, for any
// other text.
bool numberOption(const std::vector<std::string>& seen, const char* name, const std::string& text,
                  int least, int most, const char* what, int* number, std::string* error) {
    *number = 0;
    if (std::find(seen.begin(), seen.end(), name) == seen.end()) {
        return true;
    }
    long value = 0;
    bool digits = text.size() <= 9;
    for (size_t i = 0; digits && i < text.size(); i++) {
        digits = text[i] >= '0' && text[i] <= '9';
        value = value * 10 + (text[i] - '0');
    }
    if (!digits || value < least || value > most) {
        *error = std::string("--") + name + ": \"" + printable(text) + "\" is not " + what;
        return false;
    }
    *number = (int)value;
    return true;
}

const struct {
    const char* name;
    bool PackOptions::*flag;
} SWITCHES[] = {
    {"single", &PackOptions::single},
    {"forward", &PackOptions::forward},
    {"no-check", &PackOptions::noCheck},
    {"in-memory", &PackOptions::inMemory},
    {"classic", &PackOptions::classic},
    {"cds", &PackOptions::cds},
    {"gui", &PackOptions::gui},
    {"attach-console", &PackOptions::attachConsole},
    {"dpi-aware", &PackOptions::dpiAware},
    {"utf8-code-page", &PackOptions::utf8CodePage},
    {"help", &PackOptions::help},
    {"messages-template", &PackOptions::messagesTemplate},
};

// True when two language tags are the same one: they match whatever their
// case, as Windows' language names do.
bool sameTag(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); i++) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? (char)(a[i] - 'A' + 'a') : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? (char)(b[i] - 'A' + 'a') : b[i];
        if (x != y) {
            return false;
        }
    }
    return true;
}

// Adds a --messages value to the options: "LANG=FILE" split at its first
// '=', or a FILE for the default set. False with the reason for a tag that
// is none, or one given before.
bool messagesOption(const std::string& value, PackOptions* o, std::string* error) {
    MessagesOption option = {"default", value, value};
    size_t equals = value.find('=');
    if (equals != std::string::npos) {
        option.tag = value.substr(0, equals);
        option.path = value.substr(equals + 1);
        if (option.tag != "default" && !isLanguageTag(option.tag)) {
            *error = "--messages: \"" + printable(option.tag) +
                     "\" is not a language tag (like de or pt-BR); a file whose path holds "
                     "'=' is given as default=PATH";
            return false;
        }
    }
    if (option.path.empty()) {
        *error = "--messages: no file is named after \"" + printable(value) + "\"";
        return false;
    }
    for (size_t i = 0; i < o->messages.size(); i++) {
        if (sameTag(o->messages[i].tag, option.tag)) {
            *error = "--messages is given twice for " + printable(option.tag);
            return false;
        }
    }
    o->messages.push_back(option);
    return true;
}

}  // namespace

bool parseOptions(const std::vector<std::string>& args, PackOptions* o, std::string* error) {
    *o = PackOptions();
    o->help = o->haveVmargs = o->haveFlags = o->single = o->forward = o->noCheck = false;
    o->messagesTemplate = false;
    o->inMemory = o->classic = o->cds = false;
    o->gui = o->attachConsole = o->dpiAware = o->utf8CodePage = false;
    std::vector<std::string> seen;
    for (size_t i = 0; i < args.size(); i++) {
        std::string arg = args[i];
        if (arg == "-h") {
            arg = "--help";
        }
        if (arg.compare(0, 2, "--") != 0 || arg.size() == 2) {
            *error = "unexpected argument \"" + printable(arg) + "\" (see --help)";
            return false;
        }
        std::string name = arg.substr(2);
        bool inlineValue = false;
        std::string value;
        size_t equals = name.find('=');
        if (equals != std::string::npos) {
            inlineValue = true;
            value = name.substr(equals + 1);
            name.erase(equals);
        }
        if (name == "messages") {
            if (!inlineValue) {
                if (i + 1 >= args.size()) {
                    *error = "--messages needs a value";
                    return false;
                }
                value = args[++i];
            }
            if (!messagesOption(value, o, error)) {
                return false;
            }
            continue;
        }
        for (size_t k = 0; k < seen.size(); k++) {
            if (seen[k] == name) {
                *error = "--" + printable(name) + " is given twice";
                return false;
            }
        }
        seen.push_back(name);
        bool known = false;
        for (size_t k = 0; k < sizeof SWITCHES / sizeof SWITCHES[0]; k++) {
            if (name == SWITCHES[k].name) {
                if (inlineValue) {
                    *error = "--" + printable(name) + " takes no value";
                    return false;
                }
                o->*SWITCHES[k].flag = true;
                known = true;
            }
        }
        for (size_t k = 0; !known && k < sizeof VALUE_OPTIONS / sizeof VALUE_OPTIONS[0]; k++) {
            const ValueOption& option = VALUE_OPTIONS[k];
            if (name != option.name) {
                continue;
            }
            if (!inlineValue) {
                if (i + 1 >= args.size()) {
                    *error = "--" + printable(name) + " needs a value";
                    return false;
                }
                value = args[++i];
            }
            o->*option.value = value;
            if (option.given != NULL) {
                o->*option.given = true;
            }
            known = true;
        }
        if (!known) {
            *error = "unknown option --" + printable(name) + " (see --help)";
            return false;
        }
    }
    if (o->help || o->messagesTemplate) {
        return true;
    }
    if (o->out.empty()) {
        *error = "--out is missing: name the executable to write";
        return false;
    }
    if (o->jar.empty() && !o->noCheck) {
        *error = "--jar is missing: name the application's JAR";
        return false;
    }
    if (!o->arch.empty() && o->arch != "x86" && o->arch != "x64") {
        *error = "--arch: \"" + printable(o->arch) + "\" is neither x86 nor x64";
        return false;
    }
    if (o->haveFlags && (o->single || o->forward)) {
        *error = "--extflags cannot be combined with --single or --forward";
        return false;
    }
    if (o->classic && (o->inMemory || o->cds)) {
        *error = "--classic cannot be combined with --in-memory or --cds";
        return false;
    }
    if (o->classic && (o->gui || o->attachConsole || o->dpiAware || !o->winManifest.empty())) {
        *error = "--classic cannot be combined with --gui, --attach-console, --dpi-aware or "
                 "--win-manifest";
        return false;
    }
    if (o->classic && !o->splash.empty()) {
        *error = "--classic shows no splash: it cannot be combined with --splash";
        return false;
    }
    if (o->classic && o->utf8CodePage) {
        *error = "--classic writes no manifest: it cannot be combined with --utf8-code-page";
        return false;
    }
    if (o->classic && (!o->messages.empty() || !o->javaDownloadUrl.empty())) {
        *error = "--classic keeps the original launcher's messages: it cannot be combined with "
                 "--messages or --java-download-url";
        return false;
    }
    if (o->attachConsole && !o->gui) {
        *error = "--attach-console needs --gui: a console executable has its console already";
        return false;
    }
    // The product name is also a launch setting, one line of text: the
    // title of a windowed executable's message box, and the application's
    // name in the messages of either kind.
    const char* nameUse = o->gui ? "a window title" : "the application's name in its messages";
    if (!o->classic && o->productName.find_first_of("\r\n") != std::string::npos) {
        *error = std::string("--product-name: a line break cannot be part of ") + nameUse;
        return false;
    }
    if (!o->classic && o->productName.size() >= PRODUCT_NAME_CAPACITY) {
        *error = "--product-name: " + std::to_string(o->productName.size()) +
                 " bytes are too long for " + nameUse + ": the launcher holds " +
                 std::to_string(PRODUCT_NAME_CAPACITY - 1);
        return false;
    }
    if (o->cds && o->inMemory) {
        *error = "--cds needs the JAR on the class path: it cannot be combined with --in-memory";
        return false;
    }
    bool versionTexts = !o->version.empty() || !o->productVersion.empty() ||
                        !o->description.empty() || !o->copyright.empty() ||
                        !o->productName.empty() || !o->company.empty();
    if (!o->versionRecord.empty() && versionTexts) {
        *error = "--version-record cannot be combined with --version, --product-version, "
                 "--description, --copyright, --product-name or --company";
        return false;
    }
    // The launcher starts Java 6 and later: a bound below 6 would take or
    // refuse every runtime alike.
    const std::string javaRange = "a Java feature version from " + std::to_string(OLDEST_JAVA) +
                                  " to " + std::to_string(NEWEST_JAVA_BOUND) + " (like 11)";
    if (!numberOption(seen, "min-java", o->minJavaText, OLDEST_JAVA, NEWEST_JAVA_BOUND,
                      javaRange.c_str(), &o->minJava, error) ||
        !numberOption(seen, "max-java", o->maxJavaText, OLDEST_JAVA, NEWEST_JAVA_BOUND,
                      javaRange.c_str(), &o->maxJava, error) ||
        !numberOption(seen, "max-heap-percent", o->maxHeapText, 1, 100,
                      "a whole percentage from 1 to 100", &o->maxHeapPercent, error) ||
        !numberOption(seen, "initial-heap-percent", o->initialHeapText, 1, 100,
                      "a whole percentage from 1 to 100", &o->initialHeapPercent, error)) {
        return false;
    }
    if (!checkSigning(seen, *o, error)) {
        return false;
    }
    if (o->minJava != 0 && o->maxJava != 0 && o->minJava > o->maxJava) {
        *error = "--min-java " + o->minJavaText + " is newer than --max-java " + o->maxJavaText +
                 ": no runtime would do";
        return false;
    }
    if (o->maxHeapPercent != 0 && o->initialHeapPercent > o->maxHeapPercent) {
        *error = "--initial-heap-percent " + o->initialHeapText +
                 " is more than --max-heap-percent " + o->maxHeapText;
        return false;
    }
    bool settingsAsked = o->minJava != 0 || o->maxJava != 0 || o->maxHeapPercent != 0 ||
                         o->initialHeapPercent != 0;
    if (o->classic && settingsAsked) {
        *error = "--classic writes no launch settings: it cannot be combined with --min-java, "
                 "--max-java, --max-heap-percent or --initial-heap-percent";
        return false;
    }
    uint16_t parts[4];
    const struct {
        const char* name;
        const std::string& value;
    } numbers[] = {{"--version", o->version}, {"--product-version", o->productVersion}};
    for (const auto& number : numbers) {
        if (!number.value.empty() && !parseVersionNumber(number.value, parts)) {
            *error = std::string(number.name) + ": \"" + printable(number.value) +
                     "\" is not a version number (one to four numbers from 0 to 65535, like "
                     "1.2.3.4)";
            return false;
        }
    }
    // The switches become the launcher's flags text.
    if (o->single || o->forward) {
        o->haveFlags = true;
        o->flags = o->forward && o->single ? "DDE_CONNECT SINGLE" : o->forward ? "DDE_CONNECT" : "SINGLE";
    }
    return true;
}
