// The packing step of quelvan-pack: joins the JAR checks (jar/) and the
// executable's writing (pe/) into one executable, with the resources the
// launcher reads: the launch settings (launch.cpp), the VM options
// (vmargs.cpp), the end user's messages (messages.cpp), the packed flags
// and the splash images (packing.cpp). It works on inputs already open,
// through the sources and sinks of base/, and is tested on the host.
// Includes jar/, pe/ and base/, and the launcher's report/usermessages.h
// for the messages' keys.
#ifndef QUELVAN_PACK_PACKING_H
#define QUELVAN_PACK_PACKING_H

#include <map>

#include "base/base.h"
#include "jar/jar.h"
#include "pe/pe.h"
#include "report/usermessages.h"

// ---------------------------------------------------------------------------
// VM options (vmargs.cpp).

// The --vmargs text as the launcher must get it to cut it as meant: white
// space at either end dropped, each run of it before a '-' made the one
// space that separates two options; *count gets the number of options.
// False (saying why) for a '"', which the launcher cannot carry, and for a
// text whose first option does not begin with '-'.
bool normaliseVmargs(const std::string& text, std::string* out, size_t* count,
                     std::string* error);

// ---------------------------------------------------------------------------
// Launch settings (launch.cpp): the LAUNCH resource, which tells the launcher
// how to start the application. Executables without it (the classic layout,
// and those packed before it existed) start in memory, as they always did.

struct LaunchSettings {
    bool classPath;              // the executable is itself the JAR on the
                                 // class path; otherwise Loader reads it in
                                 // memory
    std::string mainClass;       // the manifest's Main-Class, dotted; "" if
                                 // the JAR was not checked
    bool cds;                    // keep a class-data archive per user
    std::string classPathJars;   // with cds, the manifest's Class-Path as
                                 // the VM reads it: the JARs beside the
                                 // executable that the archive depends on
    std::string productName;     // the application's name in the messages
                                 // and the title of a windowed executable's
                                 // box (UTF-8, no line break); "" for the
                                 // executable's file name
    bool attachConsole;          // a windowed executable writes to the
                                 // console it was started from
    int minJava;                 // oldest Java feature version to run on,
                                 // 0 for none (packExecutable may set it
                                 // from the JAR's classes)
    int maxJava;                 // newest, 0 for none
    int maxHeapPercent;          // heap sizes as a share of the machine's
    int initialHeapPercent;      // memory, 0 when not asked for
    std::string serviceName;     // a service executable's name, "" for
                                 // every other executable
    std::string serviceDisplayName, serviceDescription;   // "" for none
    std::string serviceStop;     // "package.Class.method", "" for none
    bool serviceStopTakesArguments;   // the stop takes a String[] (set by
                                      // packExecutable from the class)
    int serviceStopTimeout;      // seconds, 0 for the launcher's default
    std::string serviceLogFolder;     // "" for the launcher's default
    std::string javaDownloadUrl; // the page offered when no runtime fits; ""
                                 // for none
};

// True for a URL the launcher may hand the shell to open: an absolute
// https or http URL (a host after "//"), UTF-8, no control character, no
// space, shorter than DOWNLOAD_URL_CAPACITY; else false with the reason.
bool checkDownloadUrl(const std::string& url, std::string* reason);

// The oldest Java the launcher starts; a runtime that does not say its
// version counts as this one.
const int OLDEST_JAVA = 6;

// The LAUNCH text: "key=value" lines, UTF-8.
std::string launchSettingsText(const LaunchSettings& settings);

// ---------------------------------------------------------------------------
// End-user messages (messages.cpp): the texts an executable with launch
// settings shows when the application cannot start, by key, one set per
// language, in the MESSAGES resource. The keys, their order (UserMessage)
// and their default texts are the launcher's (usermessages.h, messages.h).

// When each message of USER_MESSAGE_KEYS (the launcher's messages.h)
// shows: the template's comment above it.
extern const char* const MESSAGE_WHEN[USER_MESSAGE_COUNT];

// One set of texts: a language tag ("de", "pt-BR") or "default", and the
// texts it gives, by key, escaped as in the file.
struct MessageSet {
    std::string tag;
    std::map<std::string, std::string> texts;
};

// True for a language tag the launcher can match: two or three letters,
// then "-" subtags of two to eight letters or digits.
bool isLanguageTag(const std::string& tag);

// Reads a messages file into set->texts (the tag is left alone); *missing
// gets the keys it does not give, which fall back to their defaults. False
// with the reason (one line, naming the line of the file) for a text that
// is not UTF-8, a line that is not key=text, an unknown or repeated key, a
// control character, an unknown escape, an empty text, or a text that
// leaves out a placeholder its default has or adds one it lacks.
bool readMessageSet(ByteView file, MessageSet* set, std::vector<std::string>* missing,
                    std::string* reason);

// What --messages-template prints: every key with its default text, in the
// file's format, a comment above each saying when it shows.
std::string messagesTemplate();

// The MESSAGES text: for each set, a "[tag]" line, then its key=text lines
// in the order of MESSAGE_KEYS, escaped as in the file; UTF-8.
std::string messagesResourceText(const std::vector<MessageSet>& sets);

// ---------------------------------------------------------------------------
// Packing (packing.cpp): the inputs, once read, and what becomes of them.

// A messages file given for a language tag, or "default".
struct MessageFile {
    std::string tag;
    std::string name;            // as given, for messages
    ByteView bytes;
};

struct PackInputs {
    ByteView stub;
    std::string stubName;        // for messages
    uint16_t machine;            // expected machine of the stub, 0 for either
    bool haveJar;
    ByteSource* jar;
    std::string jarName;         // as given, for messages
    bool checkJar;               // also checks and normalises the --vmargs text
    JarReading reading;          // how the launcher will read the JAR
    size_t jarBuffer;            // bytes of the buffer the JAR is read
                                 // through, at least JAR_BUFFER_MIN
    bool haveVmargs;
    std::string vmargs;          // UTF-8
    bool haveFlags;
    std::string flags;           // UTF-8
    bool haveIcon;
    ByteView icon;
    std::string iconName;
    bool haveVersionRecord;
    ByteView versionRecord;
    std::string versionRecordName;
    std::string version;         // "" for 0.0.0.0
    std::string productVersion;  // "" for the file version
    std::string description, copyright, productName, company;
    std::string outName;         // the output's file name
    std::string outPath;         // as given, for messages
    bool classic;                // only the resources of the classic layout:
                                 // no launch settings, no manifest
    bool windowed;               // the GUI subsystem instead of the stub's
    bool dpiAware;
    bool utf8CodePage;           // the manifest makes UTF-8 the ANSI code page
    bool haveSplash;             // --splash: an image of the executable's
    ByteView splash;             // own, instead of the JAR's
    std::string splashName;      // SplashScreen-Image
    bool haveWinManifest;        // the manifest as given, not the tool's
    ByteView winManifest;
    std::string winManifestName;
    LaunchSettings launch;       // the settings, unless classic (mainClass
                                 // is filled in from the JAR checks)
    std::vector<MessageFile> messages;  // --messages, in the order given
};

// Makes the executable and writes it to `out`, checksum last; warnings and
// notes (what the tool decided for the user) are whole lines for the user.
// After a failure `out` holds an unfinished file.
bool packExecutable(const PackInputs& inputs, OutputSink* out,
                    std::vector<std::string>* warnings, std::vector<std::string>* notes,
                    std::string* error);

#endif
