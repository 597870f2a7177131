// Packing: checks the inputs, turns them into the launcher's resources, has
// the PE writer lay them out in the stub and writes the result.
//
// The stub keeps its own resources (LOADER and TOOLKIT among them) except
// those the tool writes: the JAR, VMARGS and EXTFLAGS texts and the version
// record are always the tool's (absent when not asked for), the icons only
// when an icon file is given, the launch settings and the application
// manifest unless the classic layout is asked for. Everything the tool adds
// is language neutral. A windowed executable is the same stub with the GUI
// subsystem in its header: the launcher tells the two apart at run time.
//
// The JAR goes into the output on one pass over its bytes, which also sums
// the checksum and makes the JAR checks that need every entry (each class's
// version among them).
#include <algorithm>

#include "pack.h"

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
                                 : std::string(option) + ": \"" + missing +
                                       "\" cannot be written in code page 1252, which the "
                                       "launcher reads";
        return false;
    }
    out->assign(bytes.begin(), bytes.end());
    out->push_back(0);
    return true;
}

// Checks that a text fits a version-record slot; `what` names it.
bool fitsVersionSlot(const std::string& what, const std::string& text, std::string* error) {
    std::u16string units;
    if (!utf8ToUtf16(text, &units)) {
        *error = what + ": the text is not UTF-8";
        return false;
    }
    if (units.size() > VERSION_TEXT_UNITS) {
        *error = what + ": \"" + text + "\" has " + std::to_string(units.size()) +
                 " UTF-16 units; the version record holds at most " +
                 std::to_string(VERSION_TEXT_UNITS);
        return false;
    }
    return true;
}

// The version record made from the options, laid out like the launcher's own.
bool buildVersionRecord(const PackInputs& in, Bytes* out, std::string* error) {
    uint16_t parts[4] = {0, 0, 0, 0};
    if (!in.version.empty() && !parseVersionNumber(in.version, parts)) {
        *error = "--version: \"" + in.version + "\" is not a version number like 1.2.3.4";
        return false;
    }
    std::string jarFile = in.haveJar ? fileNameOf(in.jarName) : "";
    const struct {
        const char* key;
        const char* what;
        std::string text;
        bool always;
    } fields[] = {
        {"FileVersion", "--version",
         std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
             std::to_string(parts[2]) + "." + std::to_string(parts[3]),
         true},
        {"FileDescription", "--description", in.description, true},
        {"LegalCopyright", "--copyright", in.copyright, true},
        {"InternalName", "the JAR's file name", jarFile, true},
        {"ProductName", "--product-name", in.productName, false},
        {"CompanyName", "--company", in.company, false},
        {"OriginalFilename", "the output's file name", in.outName, false},
    };
    std::vector<VersionString> strings;
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; i++) {
        if (!fields[i].always && fields[i].text.empty()) {
            continue;
        }
        if (!fitsVersionSlot(fields[i].what, fields[i].text, error)) {
            return false;
        }
        VersionString s = {fields[i].key, fields[i].text};
        strings.push_back(s);
    }
    return versionRecord(parts, strings, out, error);
}

// The Java feature version the JAR's classes need; OLDEST_JAVA when they
// need no newer one (or the JAR was not checked).
int neededJava(const JarFacts& facts) {
    return facts.newestMajor > OLDEST_CLASS_FILE_MAJOR ? (int)javaReleaseOf(facts.newestMajor)
                                                       : OLDEST_JAVA;
}

// "<class> has class-file version 61.0".
std::string newestClassText(const JarFacts& facts) {
    return facts.newestClass + " has class-file version " + std::to_string(facts.newestMajor) +
           ".0";
}

// The warning for a JAR whose classes an older runtime refuses (the classic
// layout, which has no bounds).
std::string versionWarning(const PackInputs& in, const JarFacts& facts) {
    return in.jarName + " needs Java " + std::to_string(javaReleaseOf(facts.newestMajor)) +
           " or later: " + newestClassText(facts) + " (the launcher also starts Java " +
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
        notes->push_back(in.jarName + " needs Java " + std::to_string(needed) + " or later (" +
                         newestClassText(facts) +
                         "): the executable takes no older runtime (--min-java sets another "
                         "minimum)");
    } else if (in.launch.minJava < needed) {
        warnings->push_back("--min-java " + std::to_string(in.launch.minJava) + " is kept, but " +
                            in.jarName + " needs Java " + std::to_string(needed) + " or later: " +
                            newestClassText(facts) + ", which Java " +
                            std::to_string(in.launch.minJava) + " to " +
                            std::to_string(needed - 1) + " refuse");
    }
}

// Two bytes of the JAR written otherwise than read: the comment length of
// its end record, when the executable is to be read as a JAR too.
struct JarPatch {
    bool wanted;
    uint64_t at;                 // offset in the JAR
    unsigned char bytes[2];
};

// Plans the patch that makes the whole executable a JAR: the JAR's bytes end
// the file but for the section's padding, which the end record's comment
// length is made to count. A JAR that is no ZIP archive (a test's) gets none;
// one whose comment would outgrow 16 bits gets none, with a warning.
void planJarPatch(const PackInputs& in, const OutputFile& file, Bytes* buffer, JarPatch* patch,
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
        warnings->push_back(in.jarName + ": its comment is too long for the executable to be read "
                            "as a JAR by other tools (java -jar, unzip); the launcher runs it all "
                            "the same");
        return;
    }
    patch->wanted = true;
    patch->at = endRecord + 20;
    writeLe16(patch->bytes, (uint16_t)comment);
}

// Hands the JAR's bytes on to the output, patched, and sums them into the
// checksum; keeps the reason when the output fails.
class JarPassage : public ByteSink {
public:
    JarPassage(OutputSink* out, PeChecksum* checksum, const JarPatch& patch)
        : out(out), checksum(checksum), patch(patch), taken(0), failed(false) {}

    bool take(ByteView bytes, std::string* error) {
        Bytes patched;
        if (patch.wanted && patch.at < taken + bytes.size && patch.at + 2 > taken) {
            patched.assign(bytes.data, bytes.data + bytes.size);
            for (uint64_t at = patch.at; at < patch.at + 2; at++) {
                if (at >= taken && at < taken + bytes.size) {
                    patched[(size_t)(at - taken)] = patch.bytes[at - patch.at];
                }
            }
            bytes = viewOf(patched);
        }
        taken += bytes.size;
        checksum->add(bytes);
        if (!out->take(bytes, error)) {
            failed = true;
            reason = *error;
            return false;
        }
        return true;
    }

    OutputSink* out;
    PeChecksum* checksum;
    JarPatch patch;
    uint64_t taken;
    bool failed;
    std::string reason;
};

// Writes the pieces in order, the JAR's read through `buffer` on a pass that
// the rest of the JAR checks ride on when `entries` is given; then the
// checksum, which the same pass sums.
bool writeExecutable(const PackInputs& in, const OutputFile& file, Bytes* buffer,
                     const JarPatch& patch, const std::vector<JarEntry>* entries, JarFacts* facts,
                     OutputSink* out, std::string* error) {
    PeChecksum checksum(file.checksumOffset);
    std::string reason;
    for (size_t i = 0; i < file.pieces.size(); i++) {
        const OutputPiece& piece = file.pieces[i];
        if (!piece.streamed) {
            checksum.add(piece.bytes);
            if (!out->take(piece.bytes, &reason)) {
                *error = "cannot write " + in.outPath + ": " + reason;
                return false;
            }
            continue;
        }
        JarPassage passage(out, &checksum, patch);
        ForwardReader reader(in.jar, 0, piece.bytes.size, buffer->data(), buffer->size(), &passage);
        if (entries != NULL && !finishJarCheck(in.jar, &reader, *entries, facts, &reason)) {
            *error = passage.failed ? "cannot write " + in.outPath + ": " + passage.reason
                                    : in.jarName + ": " + reason;
            return false;
        }
        if (!reader.finish(&reason)) {
            *error = passage.failed ? "cannot write " + in.outPath + ": " + passage.reason
                                    : in.jarName + ": cannot be read (" + reason + ")";
            return false;
        }
    }
    unsigned char sum[4];
    writeLe32(sum, checksum.value());
    ByteView field = {sum, sizeof sum};
    if (!out->writeAt(file.checksumOffset, field, &reason)) {
        *error = "cannot write " + in.outPath + ": " + reason;
        return false;
    }
    return true;
}

}  // namespace

bool packExecutable(const PackInputs& in, OutputSink* out, std::vector<std::string>* warnings,
                    std::vector<std::string>* notes, std::string* error) {
    std::string reason;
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
        *error = in.stubName + ": " + reason;
        return false;
    }
    if (in.windowed) {
        setSubsystem(&windowedStub, stub, SUBSYSTEM_WINDOWS_GUI);
    }
    // The buffer the JAR is read through, for the checks and the copy.
    Bytes buffer;
    ByteView jar = {NULL, 0};
    JarFacts facts = JarFacts();
    std::vector<JarEntry> entries;
    if (in.haveJar) {
        buffer.resize(std::max(in.jarBuffer, JAR_BUFFER_MIN));
        jar.size = (size_t)in.jar->size();
        if (in.checkJar &&
            !checkJar(in.jar, buffer.data(), buffer.size(), &facts, &entries, &reason)) {
            *error = in.jarName + ": " + reason;
            return false;
        }
    }
    // Without --min-java, the launch settings name the Java the classes
    // need. They are laid out before the JAR is copied, so the classes are
    // read first, on a pass of their own that writes nothing; the copy then
    // makes no checks.
    bool classesFirst = !in.classic && in.haveJar && in.checkJar && in.launch.minJava == 0;
    if (classesFirst) {
        ForwardReader reader(in.jar, 0, in.jar->size(), buffer.data(), buffer.size(), NULL);
        if (!finishJarCheck(in.jar, &reader, entries, &facts, &reason)) {
            *error = in.jarName + ": " + reason;
            return false;
        }
        if (in.launch.maxJava != 0 && neededJava(facts) > in.launch.maxJava) {
            *error = "--max-java " + std::to_string(in.launch.maxJava) + " is older than the Java " +
                     std::to_string(neededJava(facts)) + " that " + in.jarName + " needs (" +
                     newestClassText(facts) +
                     "): no runtime would do (--min-java packs it all the same)";
            return false;
        }
    }

    // What the tool writes itself is made first.
    Bytes vmargs, flags, version;
    IconSet icons;
    if ((in.haveVmargs && !launcherText("--vmargs", in.vmargs, &vmargs, error)) ||
        (in.haveFlags && !launcherText("--extflags", in.flags, &flags, error))) {
        return false;
    }
    if (in.haveIcon && !readIconFile(in.icon, 1, &icons, &reason)) {
        *error = in.iconName + ": " + reason;
        return false;
    }
    if (in.haveVersionRecord) {
        if (!checkVersionRecord(in.versionRecord, &reason)) {
            *error = in.versionRecordName + ": " + reason;
            return false;
        }
    } else if (!buildVersionRecord(in, &version, error)) {
        return false;
    }
    std::string manifest;
    std::vector<std::string> lacking;
    if (!in.classic) {
        ManifestSettings settings = {in.windowed, in.dpiAware, in.utf8CodePage};
        if (!in.haveWinManifest) {
            manifest = applicationManifest(settings);
        } else if (!checkManifest(in.winManifest, settings, &lacking, &reason)) {
            *error = in.winManifestName + " " + reason;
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
                        isRcdata(r, "LAUNCH") ||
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
        stubWarning = in.stubName + " has no " + missing +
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
    std::string launchText;
    if (!in.classic) {
        LaunchSettings settings = in.launch;
        settings.mainClass = facts.mainClass;
        if (classesFirst && neededJava(facts) > OLDEST_JAVA) {
            settings.minJava = neededJava(facts);
        }
        // The launcher holds a main class name of up to 2047 bytes.
        if (settings.mainClass.size() >= 2048) {
            *error = in.jarName + ": its Main-Class is longer than the launcher reads (2047 bytes)";
            return false;
        }
        launchText = launchSettingsText(settings);
        ByteView bytes = {reinterpret_cast<const unsigned char*>(launchText.data()), launchText.size()};
        add(&resources, TYPE_RCDATA, resourceName("LAUNCH"), bytes);
        ByteView xml = {reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size()};
        add(&resources, TYPE_MANIFEST, resourceNumber(1), in.haveWinManifest ? in.winManifest : xml);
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
        *error = in.stubName + ": " + *error;
        return false;
    }
    JarPatch patch = JarPatch();
    if (in.haveJar && !in.classic) {
        planJarPatch(in, file, &buffer, &patch, warnings);
    }
    bool checkOnCopy = in.haveJar && in.checkJar && !classesFirst;
    if (!writeExecutable(in, file, &buffer, patch, checkOnCopy ? &entries : NULL, &facts, out,
                         error)) {
        return false;
    }
    if (in.classic && facts.newestMajor > OLDEST_CLASS_FILE_MAJOR) {
        warnings->push_back(versionWarning(in, facts));
    } else if (!in.classic) {
        reportMinimum(in, facts, warnings, notes);
    }
    if (!stubWarning.empty()) {
        warnings->push_back(stubWarning);
    }
    for (size_t i = 0; i < lacking.size(); i++) {
        warnings->push_back(in.winManifestName + " " + lacking[i]);
    }
    return true;
}
