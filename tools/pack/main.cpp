// quelvan-pack: makes a Windows executable from a JAR in one command. It
// opens its inputs, settles its output (never one of the inputs), packs the
// inputs into a launcher stub (packing/) and writes the executable
// through a temporary file beside it, signed there first when asked
// (signing/).
#include <new>

#include "base/base.h"
#include "cli/cli.h"
#include "packing/packing.h"
#include "signing/signing.h"

namespace {

const int STATUS_PACKED = 0;
const int STATUS_REFUSED = 1;
const int STATUS_USAGE = 2;

// The JAR is read through a buffer of this size: large enough that reading
// and writing cost few system calls, small enough to stay in the caches.
const size_t JAR_BUFFER = 256 * 1024;

void fail(const std::string& message) { printLine(true, "quelvan-pack: " + message); }

// Opens an input file named by an option and notes it among the inputs the
// output must not be; false after saying why it cannot.
bool openInput(const std::string& option, const std::string& path, InputFile* out,
               std::vector<NamedInput>* inputs) {
    std::string error;
    if (!openInputFile(path, out, &error)) {
        fail("cannot read " + printable(path) + ": " + error);
        return false;
    }
    NamedInput input = {option, path, out->identity};
    inputs->push_back(input);
    return true;
}

// Reads an input that was opened, if it must be read whole first (a pipe);
// false after saying why it cannot.
bool loadInput(const std::string& path, InputFile* file) {
    std::string error;
    if (!loadInputFile(file, &error)) {
        fail("cannot read " + printable(path) + ": " + error);
        return false;
    }
    return true;
}

// Reads a small input file named by an option whole; false after saying why
// it cannot.
bool readInput(const std::string& option, const std::string& path, Bytes* out,
               std::vector<NamedInput>* inputs) {
    InputFile file;
    std::string error;
    if (!openInput(option, path, &file, inputs) || !loadInput(path, &file)) {
        return false;
    }
    if (!readWholeInput(&file, out, &error)) {
        fail("cannot read " + printable(path) + ": " + error);
        return false;
    }
    return true;
}

// The signing asked for, its password read from where the options say;
// false after saying why it cannot be had. The password is never printed.
bool signRequest(const PackOptions& options, SignRequest* request,
                 std::vector<NamedInput>* inputs) {
    *request = SignRequest();
    request->pkcs12 = options.signPkcs12;
    request->cert = options.signCert;
    request->key = options.signKey;
    request->timestamp = options.timestamp;
    request->command = options.signCommand;
    request->wanted = !request->pkcs12.empty() || !request->cert.empty() ||
                      !request->command.empty();
    if (!options.signPasswordEnv.empty()) {
        request->havePassword = environmentValue(options.signPasswordEnv, &request->password);
        if (!request->havePassword) {
            fail("--sign-password-env: the environment variable " +
                 printable(options.signPasswordEnv) + " is not set");
            return false;
        }
    }
    if (!options.signPasswordFile.empty()) {
        Bytes text;
        if (!readInput("--sign-password-file", options.signPasswordFile, &text, inputs)) {
            return false;
        }
        request->password.assign(text.begin(), text.end());
        // One line: its end is no part of the password.
        while (!request->password.empty() &&
               (request->password.back() == '\n' || request->password.back() == '\r')) {
            request->password.pop_back();
        }
        request->havePassword = true;
    }
    return true;
}

int pack(const std::vector<std::string>& args) {
    PackOptions options;
    std::string error;
    if (!parseOptions(args, &options, &error)) {
        fail(error);
        return STATUS_USAGE;
    }
    if (options.help) {
        printLine(false, USAGE);
        return STATUS_PACKED;
    }
    if (options.messagesTemplate) {
        // The template ends in its own line break.
        std::string text = messagesTemplate();
        printLine(false, text.substr(0, text.size() - 1));
        return STATUS_PACKED;
    }
    PackInputs in = PackInputs();
    Bytes stub, icon, versionRecord, winManifest, splash;
    std::vector<Bytes> messageFiles(options.messages.size());
    InputFile jar;
    std::vector<NamedInput> inputs;
    in.machine = options.arch == "x86" ? MACHINE_I386 : options.arch == "x64" ? MACHINE_AMD64 : 0;
    if (!options.stub.empty()) {
        if (!readInput("--stub", options.stub, &stub, &inputs)) {
            return STATUS_REFUSED;
        }
        in.stub = viewOf(stub);
        in.stubName = options.stub;
    } else {
        bool x86 = in.machine == MACHINE_I386;
        in.machine = x86 ? MACHINE_I386 : MACHINE_AMD64;
        in.stub.data = x86 ? STUB_X86 : STUB_X64;
        in.stub.size = x86 ? STUB_X86_SIZE : STUB_X64_SIZE;
        in.stubName = x86 ? "the built-in x86 launcher" : "the built-in x64 launcher";
    }
    in.haveJar = !options.jar.empty();
    if (in.haveJar && !openInput("--jar", options.jar, &jar, &inputs)) {
        return STATUS_REFUSED;
    }
    in.jar = &jar;
    in.jarName = options.jar;
    in.checkJar = !options.noCheck;
    in.jarBuffer = JAR_BUFFER;
    in.haveVmargs = options.haveVmargs;
    in.vmargs = options.vmargs;
    in.haveFlags = options.haveFlags;
    in.flags = options.flags;
    in.haveIcon = !options.icon.empty();
    if (in.haveIcon && !readInput("--icon", options.icon, &icon, &inputs)) {
        return STATUS_REFUSED;
    }
    in.icon = viewOf(icon);
    in.iconName = options.icon;
    in.haveVersionRecord = !options.versionRecord.empty();
    if (in.haveVersionRecord &&
        !readInput("--version-record", options.versionRecord, &versionRecord, &inputs)) {
        return STATUS_REFUSED;
    }
    in.versionRecord = viewOf(versionRecord);
    in.versionRecordName = options.versionRecord;
    in.version = options.version;
    in.productVersion = options.productVersion;
    in.description = options.description;
    in.copyright = options.copyright;
    in.productName = options.productName;
    in.company = options.company;
    in.outName = fileNameOf(options.out);
    in.outPath = options.out;
    in.classic = options.classic;
    in.windowed = options.gui;
    in.dpiAware = options.dpiAware;
    in.utf8CodePage = options.utf8CodePage;
    in.haveSplash = !options.splash.empty();
    if (in.haveSplash && !readInput("--splash", options.splash, &splash, &inputs)) {
        return STATUS_REFUSED;
    }
    in.splash = viewOf(splash);
    in.splashName = options.splash;
    in.haveWinManifest = !options.winManifest.empty();
    if (in.haveWinManifest &&
        !readInput("--win-manifest", options.winManifest, &winManifest, &inputs)) {
        return STATUS_REFUSED;
    }
    in.winManifest = viewOf(winManifest);
    in.winManifestName = options.winManifest;
    for (size_t i = 0; i < options.messages.size(); i++) {
        const MessagesOption& option = options.messages[i];
        if (!readInput("--messages", option.path, &messageFiles[i], &inputs)) {
            return STATUS_REFUSED;
        }
        MessageFile file = {option.tag, option.given, viewOf(messageFiles[i])};
        in.messages.push_back(file);
    }
    in.launch.classPath = !options.classic && !options.inMemory;
    in.launch.cds = options.cds;
    in.reading = in.launch.classPath ? READ_AS_CLASS_PATH : READ_IN_MEMORY;
    // The title of a windowed executable's box, and the application's name
    // in the messages of either kind.
    in.launch.productName = options.productName;
    in.launch.attachConsole = options.attachConsole;
    in.launch.minJava = options.minJava;
    in.launch.maxJava = options.maxJava;
    in.launch.maxHeapPercent = options.maxHeapPercent;
    in.launch.initialHeapPercent = options.initialHeapPercent;
    in.launch.javaDownloadUrl = options.javaDownloadUrl;
    SignRequest signing;
    if (!signRequest(options, &signing, &inputs)) {
        return STATUS_REFUSED;
    }

    // The output is settled before the JAR is read, so that a run that
    // cannot write it, or would write over an input, ends before a JAR
    // from a pipe is read; from here on an interrupted run removes it.
    OutputTarget out(options.out);
    if (!openOutput(&out, inputs, &error)) {
        fail("cannot write " + printable(options.out) + ": " + error);
        return STATUS_REFUSED;
    }
    if (in.haveJar && !loadInput(options.jar, &jar)) {
        return STATUS_REFUSED;
    }
    std::vector<std::string> warnings, notes;
    if (!packExecutable(in, &out, &warnings, &notes, &error)) {
        fail(error);
        return STATUS_REFUSED;
    }
    if (signing.wanted && !signExecutable(signing, &out, &error)) {
        fail(error);
        return STATUS_REFUSED;
    }
    if (!completeOutput(&out, &error)) {
        fail("cannot write " + printable(options.out) + ": " + error);
        return STATUS_REFUSED;
    }
    for (size_t i = 0; i < notes.size(); i++) {
        fail("note: " + notes[i]);
    }
    for (size_t i = 0; i < warnings.size(); i++) {
        fail("warning: " + warnings[i]);
    }
    return STATUS_PACKED;
}

// Inputs too large for memory end with one line, like every other failure.
int packOrReport(const std::vector<std::string>& args) {
    try {
        return pack(args);
    } catch (const std::bad_alloc&) {
        fail("out of memory");
        return STATUS_REFUSED;
    }
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return packOrReport(commandLineArguments(argc, argv)); }
#else
int main(int argc, char** argv) { return packOrReport(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
