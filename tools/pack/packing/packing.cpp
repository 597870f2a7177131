// Packing: checks the inputs, turns them into the launcher's resources, has
// the PE writer lay them out in the stub and writes the result.
//
// The stub keeps its own resources (LOADER and TOOLKIT among them) except
// those the tool writes: the JAR, VMARGS and EXTFLAGS texts and the version
// record are always the tool's (absent when not asked for), the icons only
// when an icon file is given, the launch settings, the end-user messages
// (when given) and the application manifest unless the classic layout is
// asked for, and so are the splash images (SPLASH: the --splash image, else
// the JAR's SplashScreen-Image with its scaled variants, read from the JAR
// here, so that the launcher needs no ZIP reader to show them before the
// VM). Everything the tool adds
// is language neutral. A windowed executable is the same stub with the GUI
// subsystem in its header: the launcher tells the two apart at run time.
//
// The JAR goes into the output on one pass over its bytes, which also sums
// the checksum and makes the JAR checks that need every entry (each class's
// version among them).
#include <algorithm>

#include "capacities.h"
#include "packing/packing.h"

namespace {

bool isRcdata(const Resource& r, const char* name) {
    return resourceIdEqual(r.type, resourceNumber(TYPE_RCDATA)) &&
           resourceIdEqual(r.name, resourceName(name));
}

bool hasType(const Resource& r, uint16_t type) {
    return resourceIdEqual(r.type, resourceNumber(type));
}

void add(std::vector<Resource>* resources, uint16_t type, const ResourceId& name, ByteView data,
         bool streamed = false) {
    Resource r;
    r.type = resourceNumber(type);
    r.name = name;
    r.language = 0;
    r.data = data;
    r.streamed = streamed;
    resources->push_back(r);
}

// A launcher text: code page 1252 bytes and the NUL the launcher needs.
bool launcherText(const char* option, const std::string& text, Bytes* out, std::string* error) {
    std::string bytes, missing;
    if (!utf8ToCp1252(text, &bytes, &missing)) {
        *error = missing.empty() ? std::string(option) + ": the text is not UTF-8"
                                 : std::string(option) + ": \"" + printable(missing) +
                                       "\" cannot be written in code page 1252, which the "
                                       "launcher reads";
        return false;
    }
    out->assign(bytes.begin(), bytes.end());
    out->push_back(0);
    return true;
}

// The VMARGS text: as the launcher cuts it (unless the texts go unchecked),
// and no more options than the launcher can pass the VM. How many of its
// own go first depends on the runtime found at start; more than fit even in
// the best case are refused, more than fit in the worst case get a warning.
bool vmargsText(const PackInputs& in, Bytes* out, std::vector<std::string>* warnings,
                std::string* error) {
    std::string text = in.vmargs;
    size_t count = 0;
    if (in.checkJar && !normaliseVmargs(in.vmargs, &text, &count, error)) {
        return false;
    }
    bool classPath = in.reading == READ_AS_CLASS_PATH;
    // A service adds its exit hook, and -Xrs unless the options hold it.
    const bool service = !in.launch.serviceName.empty();
    const size_t ownLeast = (classPath ? CLASS_PATH_OWN_OPTIONS_LEAST : IN_MEMORY_OWN_OPTIONS_LEAST) +
                            (service ? SERVICE_OWN_OPTIONS_LEAST : 0);
    // Heap shares, when asked for, go in too.
    const size_t heap = (in.launch.maxHeapPercent != 0 ? 1 : 0) +
                        (in.launch.initialHeapPercent != 0 ? 1 : 0);
    const size_t ownMost =
        (classPath ? CLASS_PATH_OWN_OPTIONS_MOST : IN_MEMORY_OWN_OPTIONS_MOST) + heap +
        (service ? SERVICE_OWN_OPTIONS_MOST : 0);
    const size_t most = MAX_VM_OPTIONS - ownLeast;
    const size_t always = MAX_VM_OPTIONS - ownMost;
    std::string numbers = "the launcher passes the VM at most " + std::to_string(MAX_VM_OPTIONS) +
                          " options, " + std::to_string(ownLeast) + " to " +
                          std::to_string(ownMost) +
                          " of them its own (as many as the Java runtime it finds and a policy "
                          "file beside the executable ask for)";
    if (count > most) {
        *error = "--vmargs: " + std::to_string(count) + " options are too many: " + numbers +
                 ", so " + std::to_string(most) + " from --vmargs at most";
        return false;
    }
    if (count > always) {
        warnings->push_back("--vmargs: " + std::to_string(count) + " options may be too many: " +
                            numbers + "; with more than " + std::to_string(always) +
                            " from --vmargs a start may fail");
    }
    return launcherText("--vmargs", text, out, error);
}

// "a.b.c.d" of a version's parts.
std::string versionText(const uint16_t parts[4]) {
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
           std::to_string(parts[2]) + "." + std::to_string(parts[3]);
}

// The version record made from the options.
bool buildVersionRecord(const PackInputs& in, Bytes* out, std::string* error) {
    uint16_t parts[4] = {0, 0, 0, 0};
    if (!in.version.empty() && !parseVersionNumber(in.version, parts)) {
        *error = "--version: \"" + printable(in.version) +
                 "\" is not a version number like 1.2.3.4";
        return false;
    }
    uint16_t product[4] = {parts[0], parts[1], parts[2], parts[3]};
    if (!in.productVersion.empty() && !parseVersionNumber(in.productVersion, product)) {
        *error = "--product-version: \"" + printable(in.productVersion) +
                 "\" is not a version number like 1.2.3.4";
        return false;
    }
    std::string jarFile = in.haveJar ? fileNameOf(in.jarName) : "";
    const struct {
        const char* key;
        const char* what;
        std::string text;
        bool always;
    } fields[] = {
        {"FileVersion", "--version", versionText(parts), true},
        {"FileDescription", "--description", in.description, true},
        {"LegalCopyright", "--copyright", in.copyright, true},
        {"InternalName", "the JAR's file name", jarFile, true},
        {"ProductName", "--product-name", in.productName, false},
        {"ProductVersion", "--product-version", versionText(product), true},
        {"CompanyName", "--company", in.company, false},
        {"OriginalFilename", "the output's file name", in.outName, false},
    };
    std::vector<VersionString> strings;
    const char* longest = "";
    size_t longestUnits = 0;
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; i++) {
        std::u16string units;
        if (!fields[i].always && fields[i].text.empty()) {
            continue;
        }
        if (!utf8ToUtf16(fields[i].text, &units)) {
            *error = std::string(fields[i].what) + ": the text is not UTF-8: " +
                     printable(fields[i].text);
            return false;
        }
        if (units.size() >= longestUnits) {
            longest = fields[i].what;
            longestUnits = units.size();
        }
        VersionString s = {fields[i].key, fields[i].text};
        strings.push_back(s);
    }
    if (!versionRecord(parts, product, strings, out, error)) {
        // Name the text most to blame.
        *error = std::string(longest) + ": " + std::to_string(longestUnits) +
                 " UTF-16 units are too many: the version record holds 64 KB, all its texts "
                 "together";
        return false;
    }
    return true;
}

// The Java feature version the JAR's classes need; OLDEST_JAVA when they
// need no newer one (or the JAR was not checked).
int neededJava(const JarFacts& facts) {
    return facts.newestMajor > OLDEST_CLASS_FILE_MAJOR ? (int)javaReleaseOf(facts.newestMajor)
                                                       : OLDEST_JAVA;
}

// "<class> has class-file version 61.0".
std::string newestClassText(const JarFacts& facts) {
    return printable(facts.newestClass) + " has class-file version " +
           std::to_string(facts.newestMajor) + ".0";
}

// The warning for a JAR whose classes an older runtime refuses (the classic
// layout, which has no bounds).
std::string versionWarning(const PackInputs& in, const JarFacts& facts) {
    return printable(in.jarName) + " needs Java " +
           std::to_string(javaReleaseOf(facts.newestMajor)) + " or later: " +
           newestClassText(facts) + " (the launcher also starts Java " +
           std::to_string(javaReleaseOf(OLDEST_CLASS_FILE_MAJOR)) + " to " +
           std::to_string(javaReleaseOf(facts.newestMajor) - 1) + ", which refuse it)";
}

// What the tool says about the minimum it set, or about a --min-java below
// what the classes need (kept: the packager may know the old runtime never
// loads those classes). Nothing when the classes need no newer Java.
void reportMinimum(const PackInputs& in, const JarFacts& facts, std::vector<std::string>* warnings,
                   std::vector<std::string>* notes) {
    int needed = neededJava(facts);
    if (needed <= OLDEST_JAVA) {
        return;
    }
    if (in.launch.minJava == 0) {
        notes->push_back(printable(in.jarName) + " needs Java " + std::to_string(needed) +
                         " or later (" +
                         newestClassText(facts) +
                         "): the executable takes no older runtime (--min-java sets another "
                         "minimum)");
    } else if (in.launch.minJava < needed) {
        warnings->push_back("--min-java " + std::to_string(in.launch.minJava) + " is kept, but " +
                            printable(in.jarName) + " needs Java " + std::to_string(needed) +
                            " or later: " +
                            newestClassText(facts) + ", which Java " +
                            std::to_string(in.launch.minJava) + " to " +
                            std::to_string(needed - 1) + " refuse");
    }
}

// Plans the patch that makes the whole executable a JAR: the JAR's bytes end
// the file but for the section's padding, which the end record's comment
// length (two bytes written otherwise than read) is made to count. A JAR that is no ZIP archive (a test's) gets none;
// one whose comment would outgrow 16 bits gets none, with a warning.
void planJarPatch(const PackInputs& in, const OutputFile& file, Bytes* buffer, BytePatch* patch,
                  std::vector<std::string>* warnings) {
    patch->wanted = false;
    uint64_t endRecord = 0;
    std::string reason;
    if (!findEndRecord(in.jar, buffer->data(), &endRecord, &reason)) {
        return;
    }
    uint64_t after = 0;
    bool behind = false;
    for (size_t i = 0; i < file.pieces.size(); i++) {
        if (behind) {
            after += file.pieces[i].bytes.size;
        }
        behind = behind || file.pieces[i].streamed;
    }
    uint64_t comment = in.jar->size() - endRecord - 22 + after;
    if (comment > 0xFFFF) {
        warnings->push_back(printable(in.jarName) +
                            ": its comment is too long for the executable to be read "
                            "as a JAR by other tools (java -jar, unzip); the launcher runs it all "
                            "the same");
        return;
    }
    patch->wanted = true;
    patch->at = endRecord + 20;
    writeLe16(patch->bytes, (uint16_t)comment);
}

// Writes the pieces in order, the JAR's read through `buffer` on a pass that
// the rest of the JAR checks ride on when `check` is given, and sums them
// into `checksum`.
bool writeExecutable(const PackInputs& in, const OutputFile& file, Bytes* buffer,
                     const BytePatch& patch, const JarCheck* check, JarFacts* facts,
                     OutputSink* out, PeChecksum* checksum, std::string* error) {
    std::string reason;
    for (size_t i = 0; i < file.pieces.size(); i++) {
        const OutputPiece& piece = file.pieces[i];
        if (!piece.streamed) {
            checksum->add(piece.bytes);
            if (!out->take(piece.bytes, &reason)) {
                *error = "cannot write " + printable(in.outPath) + ": " + reason;
                return false;
            }
            continue;
        }
        CopyToOutput passage(out, checksum, patch);
        ForwardReader reader(in.jar, 0, piece.bytes.size, buffer->data(), buffer->size(), &passage);
        if (check != NULL && !finishJarCheck(in.jar, &reader, *check, facts, &reason)) {
            *error = passage.failed
                         ? "cannot write " + printable(in.outPath) + ": " + passage.reason
                         : printable(in.jarName) + ": " + reason;
            return false;
        }
        if (!reader.finish(&reason)) {
            *error = passage.failed
                         ? "cannot write " + printable(in.outPath) + ": " + passage.reason
                         : printable(in.jarName) + ": cannot be read (" + reason + ")";
            return false;
        }
    }
    return true;
}

// The bytes of a file's pieces before the JAR.
Bytes bytesBeforeJar(const OutputFile& file) {
    Bytes bytes;
    for (size_t i = 0; i < file.pieces.size() && !file.pieces[i].streamed; i++) {
        bytes.insert(bytes.end(), file.pieces[i].bytes.data,
                     file.pieces[i].bytes.data + file.pieces[i].bytes.size);
    }
    return bytes;
}

// Writes again what `now`, a layout of the same resources, changed before
// the JAR (the JAR must not have moved), and counts it in the checksum
// instead of what `before` had there.
bool rewriteChanged(const PackInputs& in, const OutputFile& before, const OutputFile& now,
                    OutputSink* out, PeChecksum* checksum, std::string* error) {
    Bytes old = bytesBeforeJar(before), fresh = bytesBeforeJar(now);
    if (old.size() != fresh.size()) {
        *error = "the launch settings outgrew the room laid out for them";
        return false;
    }
    size_t first = 0, end = old.size();
    while (first < end && old[first] == fresh[first]) {
        first++;
    }
    while (end > first && old[end - 1] == fresh[end - 1]) {
        end--;
    }
    if (first == end) {
        return true;
    }
    ByteView was = {old.data() + first, end - first}, is = {fresh.data() + first, end - first};
    checksum->replace(first, was, is);
    std::string reason;
    if (!out->writeAt(first, is, &reason)) {
        *error = "cannot write " + printable(in.outPath) + ": " + reason;
        return false;
    }
    return true;
}

// A class file larger than this is taken for damage rather than read.
const size_t CLASS_FILE_LIMIT = 64u << 20;

// The service's stop method: a public static void method of a class in the
// JAR, with a String[] (*takesArguments, the form preferred when there are
// both, as for main) or with none.
bool checkStopMethod(const PackInputs& in, unsigned char* buffer, size_t capacity,
                     bool* takesArguments, std::string* error) {
    const std::string& stop = in.launch.serviceStop;
    size_t dot = stop.rfind('.');
    std::string file = stop.substr(0, dot);
    std::replace(file.begin(), file.end(), '.', '/');
    const std::string internalName = file;
    file += ".class";
    const std::string method = stop.substr(dot + 1);
    const std::string option = "--service-stop " + printable(stop) + ": ";
    Bytes content;
    bool found = false, readable = false;
    std::string reason;
    if (!jarEntryContent(in.jar, file, CLASS_FILE_LIMIT, buffer, capacity, &content, &found,
                         &readable, &reason)) {
        *error = printable(in.jarName) + ": " + reason;
        return false;
    }
    if (!found) {
        *error = option + printable(in.jarName) + " has no " + printable(file);
        return false;
    }
    StopForms forms;
    if (!readable || !findStopMethods(viewOf(content), internalName, method, &forms, &reason)) {
        *error = option + printable(in.jarName) + "'s " + printable(file) + " " +
                 (readable ? reason : std::string("cannot be read"));
        return false;
    }
    if (!forms.noArguments && !forms.stringArray) {
        *error = option + printable(file) + " has no public static void " + printable(method) +
                 "() or " + printable(method) + "(String[])";
        return false;
    }
    *takesArguments = forms.stringArray;
    return true;
}

// The sets of end-user messages from their files; a key a file lacks is
// warned of, as its text falls back to the default set's.
bool readMessageSets(const PackInputs& in, std::vector<MessageSet>* sets,
                     std::vector<std::string>* warnings, std::string* error) {
    for (size_t i = 0; i < in.messages.size(); i++) {
        const MessageFile& file = in.messages[i];
        MessageSet set;
        set.tag = file.tag;
        std::vector<std::string> missing;
        std::string reason;
        if (!readMessageSet(file.bytes, &set, &missing, &reason)) {
            *error = "--messages " + printable(file.name) + ": " + reason;
            return false;
        }
        if (!missing.empty()) {
            std::string keys;
            for (size_t k = 0; k < missing.size(); k++) {
                keys += (k == 0 ? "" : ", ") + missing[k];
            }
            warnings->push_back("--messages " + printable(file.name) + " has no text for " +
                                keys + ": " +
                                (file.tag == "default" ? "the English ones show"
                                                       : "the default set's show"));
        }
        sets->push_back(set);
    }
    return true;
}

// The --max-java given is one that the JAR's classes allow; false, saying
// why, when no runtime would do.
bool maximumAllowed(const PackInputs& in, const JarFacts& facts, std::string* error) {
    if (in.launch.maxJava != 0 && neededJava(facts) > in.launch.maxJava) {
        *error = "--max-java " + std::to_string(in.launch.maxJava) + " is older than the Java " +
                 std::to_string(neededJava(facts)) + " that " + printable(in.jarName) +
                 " needs (" + newestClassText(facts) +
                 "): no runtime would do (--min-java packs it all the same)";
        return false;
    }
    return true;
}

// The SPLASH resource: the --splash image alone, else the JAR's
// SplashScreen-Image and its scaled variants; empty for none. A JAR's
// image that cannot be shown gets a warning, a --splash file that is no
// image is refused.
bool splashImages(const PackInputs& in, const JarFacts& facts, Bytes* buffer, Bytes* out,
                  std::vector<std::string>* warnings, std::string* error) {
    out->clear();
    if (in.haveSplash) {
        if (imageFormatOf(in.splash) == NULL) {
            *error = "--splash: " + printable(in.splashName) +
                     " is no PNG, GIF, JPEG or BMP image";
            return false;
        }
        if (in.splash.size > SPLASH_LIMIT) {
            *error = "--splash: " + printable(in.splashName) + " is larger than " +
                     std::to_string(SPLASH_LIMIT >> 20) + " MB";
            return false;
        }
        appendSplashImage(fileNameOf(in.splashName), in.splash, out);
        return true;
    }
    if (!in.haveJar || !in.checkJar || !facts.hasSplashImage) {
        return true;
    }
    std::vector<SplashImage> images;
    std::string warning, reason;
    if (!readSplashImages(in.jar, buffer->data(), buffer->size(), facts.splashImage, &images,
                          &warning, &reason)) {
        *error = printable(in.jarName) + ": " + reason;
        return false;
    }
    if (!warning.empty()) {
        warnings->push_back(printable(in.jarName) + " " + warning);
    }
    for (size_t i = 0; i < images.size(); i++) {
        appendSplashImage(images[i].name, viewOf(images[i].data), out);
    }
    return true;
}

}  // namespace

bool packExecutable(const PackInputs& in, OutputSink* out, std::vector<std::string>* warnings,
                    std::vector<std::string>* notes, std::string* error) {
    std::string reason;
    // The messages files and the download URL are checked first: a refused
    // one ends the run before any other input is read.
    std::vector<MessageSet> messageSets;
    std::vector<std::string> messageWarnings;
    if (!readMessageSets(in, &messageSets, &messageWarnings, error)) {
        return false;
    }
    if (!in.launch.javaDownloadUrl.empty() &&
        !checkDownloadUrl(in.launch.javaDownloadUrl, &reason)) {
        *error = "--java-download-url: " + reason;
        return false;
    }
    PeImage stub;
    std::vector<Resource> found;
    // A windowed executable is made from a copy of the stub whose header
    // says so.
    Bytes windowedStub;
    if (in.windowed) {
        windowedStub.assign(in.stub.data, in.stub.data + in.stub.size);
    }
    if (!readPeImage(in.windowed ? viewOf(windowedStub) : in.stub, in.machine, &stub, &reason) ||
        !readResources(stub, &found, &reason)) {
        *error = printable(in.stubName) + ": " + reason;
        return false;
    }
    if (in.windowed) {
        setSubsystem(&windowedStub, stub, SUBSYSTEM_WINDOWS_GUI);
    }
    // The buffer the JAR is read through, for the checks and the copy.
    Bytes buffer;
    ByteView jar = {NULL, 0};
    JarFacts facts = JarFacts();
    JarCheck check = JarCheck();
    if (in.haveJar) {
        buffer.resize(std::max(in.jarBuffer, JAR_BUFFER_MIN));
        jar.size = (size_t)in.jar->size();
        if (in.checkJar &&
            !checkJar(in.jar, in.reading, buffer.data(), buffer.size(), &facts, &check, &reason)) {
            *error = printable(in.jarName) + ": " + reason;
            return false;
        }
    }
    bool stopTakesArguments = false;
    if (in.haveJar && in.checkJar && !in.launch.serviceStop.empty() &&
        !checkStopMethod(in, buffer.data(), buffer.size(), &stopTakesArguments, error)) {
        return false;
    }
    // Without --min-java, the launch settings name the Java the classes
    // need. In memory the check has read them already; on the class path
    // they are read on the pass that copies the JAR, which comes after the
    // settings in the file: those get room for a minimum and are written
    // again once it is known.
    bool minimumFromClasses = !in.classic && in.haveJar && in.checkJar && in.launch.minJava == 0;
    bool minimumOnCopy = minimumFromClasses && in.reading == READ_AS_CLASS_PATH;
    if (minimumFromClasses && !minimumOnCopy && !maximumAllowed(in, facts, error)) {
        return false;
    }

    // What the tool writes itself is made first.
    Bytes vmargs, flags, version;
    IconSet icons;
    std::vector<std::string> optionWarnings;
    if ((in.haveVmargs && !vmargsText(in, &vmargs, &optionWarnings, error)) ||
        (in.haveFlags && !launcherText("--extflags", in.flags, &flags, error))) {
        return false;
    }
    if (in.haveIcon && !readIconFile(in.icon, 1, &icons, &reason)) {
        *error = printable(in.iconName) + ": " + reason;
        return false;
    }
    if (in.haveVersionRecord) {
        if (!checkVersionRecord(in.versionRecord, &reason)) {
            *error = printable(in.versionRecordName) + ": " + reason;
            return false;
        }
    } else if (!buildVersionRecord(in, &version, error)) {
        return false;
    }
    Bytes splash;
    std::vector<std::string> splashWarnings;
    if (!in.classic && !splashImages(in, facts, &buffer, &splash, &splashWarnings, error)) {
        return false;
    }
    std::string manifest;
    std::vector<std::string> lacking;
    if (!in.classic) {
        ManifestSettings settings = {in.windowed, in.dpiAware, in.utf8CodePage};
        if (!in.haveWinManifest) {
            manifest = applicationManifest(settings);
        } else if (!checkManifest(in.winManifest, settings, &lacking, &reason)) {
            *error = printable(in.winManifestName) + " " + reason;
            return false;
        }
    }

    std::vector<Resource> resources;
    bool loader = false, toolkit = false;
    for (size_t i = 0; i < found.size(); i++) {
        const Resource& r = found[i];
        loader = loader || isRcdata(r, "LOADER");
        toolkit = toolkit || isRcdata(r, "TOOLKIT");
        bool replaced = isRcdata(r, "JAR") || isRcdata(r, "VMARGS") || isRcdata(r, "EXTFLAGS") ||
                        isRcdata(r, "LAUNCH") || isRcdata(r, "MESSAGES") ||
                        isRcdata(r, "SPLASH") ||
                        hasType(r, TYPE_VERSION) || (!in.classic && hasType(r, TYPE_MANIFEST)) ||
                        (in.haveIcon && (hasType(r, TYPE_ICON) || hasType(r, TYPE_GROUP_ICON)));
        if (!replaced) {
            resources.push_back(r);
        }
    }
    std::string stubWarning;
    if (!loader || !toolkit) {
        std::string missing = !loader && !toolkit ? "LOADER and TOOLKIT resources"
                              : !loader           ? "LOADER resource"
                                                  : "TOOLKIT resource";
        stubWarning = printable(in.stubName) + " has no " + missing +
                      "; the executable will not start an application";
    }
    if (in.haveJar) {
        add(&resources, TYPE_RCDATA, resourceName("JAR"), jar, true);
    }
    if (in.haveVmargs) {
        add(&resources, TYPE_RCDATA, resourceName("VMARGS"), viewOf(vmargs));
    }
    if (in.haveFlags) {
        add(&resources, TYPE_RCDATA, resourceName("EXTFLAGS"), viewOf(flags));
    }
    std::string launchText, messagesText;
    LaunchSettings settings = in.launch;
    size_t launchRoom = 0;
    // Where the warning about the code page goes, once the minimum is known.
    size_t codePageWarningAt = warnings->size();
    if (!in.classic) {
        settings.mainClass = facts.mainClass;
        settings.serviceStopTakesArguments = stopTakesArguments;
        // The VM checks an archive against the JARs the manifest's
        // Class-Path names, which the launcher cannot see: it counts them
        // from the settings. Unchecked, the manifest is read for them alone;
        // one that cannot be read names none (java -jar cannot read it).
        if (settings.cds && settings.classPath && in.haveJar) {
            settings.classPathJars = facts.classPathJars;
            if (!in.checkJar &&
                !readClassPathJars(in.jar, buffer.data(), buffer.size(), &settings.classPathJars,
                                   &reason)) {
                settings.classPathJars.clear();
            }
            if (settings.classPathJars.size() >= LIST_CAPACITY) {
                *error = printable(in.jarName) + ": its Class-Path is longer than the launcher "
                         "reads with --cds (" + std::to_string(LIST_CAPACITY - 1) + " bytes)";
                return false;
            }
        }
        if (minimumFromClasses && !minimumOnCopy && neededJava(facts) > OLDEST_JAVA) {
            settings.minJava = neededJava(facts);
        }
        if (minimumOnCopy) {
            // The longest minimum a class file can ask for.
            LaunchSettings longest = settings;
            longest.minJava = (int)javaReleaseOf(0xFFFF);
            launchRoom = launchSettingsText(longest).size();
        }
        // The launcher holds the main class name in a list-sized field.
        if (settings.mainClass.size() >= LIST_CAPACITY) {
            *error = printable(in.jarName) + ": its Main-Class is longer than the launcher reads (" +
                     std::to_string(LIST_CAPACITY - 1) + " bytes)";
            return false;
        }
        launchText = launchSettingsText(settings);
        ByteView bytes = {reinterpret_cast<const unsigned char*>(launchText.data()), launchText.size()};
        add(&resources, TYPE_RCDATA, resourceName("LAUNCH"), bytes);
        resources.back().room = launchRoom;
        if (!messageSets.empty()) {
            messagesText = messagesResourceText(messageSets);
            ByteView texts = {reinterpret_cast<const unsigned char*>(messagesText.data()),
                              messagesText.size()};
            add(&resources, TYPE_RCDATA, resourceName("MESSAGES"), texts);
        }
        ByteView xml = {reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size()};
        add(&resources, TYPE_MANIFEST, resourceNumber(1), in.haveWinManifest ? in.winManifest : xml);
        if (!splash.empty()) {
            add(&resources, TYPE_RCDATA, resourceName("SPLASH"), viewOf(splash));
        }
    }
    if (in.haveIcon) {
        for (size_t i = 0; i < icons.images.size(); i++) {
            add(&resources, TYPE_ICON, resourceNumber((uint16_t)(1 + i)), icons.images[i]);
        }
        add(&resources, TYPE_GROUP_ICON, resourceNumber(1), viewOf(icons.group));
    }
    add(&resources, TYPE_VERSION, resourceNumber(1),
        in.haveVersionRecord ? in.versionRecord : viewOf(version));
    OutputFile file;
    if (!writeImage(stub, resources, &file, error)) {
        *error = printable(in.stubName) + ": " + *error;
        return false;
    }
    BytePatch patch = BytePatch();
    if (in.haveJar && !in.classic) {
        planJarPatch(in, file, &buffer, &patch, warnings);
    }
    PeChecksum checksum(file.checksumOffset);
    if (!writeExecutable(in, file, &buffer, patch, in.haveJar && in.checkJar ? &check : NULL,
                         &facts, out, &checksum, error)) {
        return false;
    }
    if (minimumOnCopy) {
        if (!maximumAllowed(in, facts, error)) {
            return false;
        }
        if (neededJava(facts) > OLDEST_JAVA) {
            settings.minJava = neededJava(facts);
            std::string text = launchSettingsText(settings);
            for (size_t i = 0; i < resources.size(); i++) {
                if (isRcdata(resources[i], "LAUNCH")) {
                    resources[i].data.data = reinterpret_cast<const unsigned char*>(text.data());
                    resources[i].data.size = text.size();
                }
            }
            OutputFile again;
            if (!writeImage(stub, resources, &again, error)) {
                *error = printable(in.stubName) + ": " + *error;
                return false;
            }
            if (!rewriteChanged(in, file, again, out, &checksum, error)) {
                return false;
            }
        }
    }
    unsigned char sum[4];
    writeLe32(sum, checksum.value());
    ByteView field = {sum, sizeof sum};
    if (!out->writeAt(file.checksumOffset, field, &reason)) {
        *error = "cannot write " + printable(in.outPath) + ": " + reason;
        return false;
    }
    // Java 17 and older read the VM's options in the code page of the
    // system's locale, not in the process's UTF-8.
    if (!in.classic && in.utf8CodePage && settings.minJava < 18) {
        warnings->insert(warnings->begin() + (long)codePageWarningAt,
                         "--utf8-code-page: Java 17 and older read the VM's options in the "
                         "system's code page, so a folder named outside ASCII (the "
                         "executable's, a runtime's) breaks them there; --min-java 18 keeps such "
                         "runtimes out");
    }
    for (size_t i = 0; i < facts.warnings.size(); i++) {
        warnings->push_back(printable(in.jarName) + " " + facts.warnings[i]);
    }
    if (in.classic && facts.newestMajor > OLDEST_CLASS_FILE_MAJOR) {
        warnings->push_back(versionWarning(in, facts));
    } else if (!in.classic) {
        reportMinimum(in, facts, warnings, notes);
    }
    warnings->insert(warnings->end(), splashWarnings.begin(), splashWarnings.end());
    warnings->insert(warnings->end(), optionWarnings.begin(), optionWarnings.end());
    warnings->insert(warnings->end(), messageWarnings.begin(), messageWarnings.end());
    if (!stubWarning.empty()) {
        warnings->push_back(stubWarning);
    }
    for (size_t i = 0; i < lacking.size(); i++) {
        warnings->push_back(printable(in.winManifestName) + " " + lacking[i]);
    }
    return true;
}
