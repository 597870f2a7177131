// The packing step of quelvan-pack: joins the JAR checks (jar/) and the
// executable's writing (pe/) into one executable, with the resources the
// launcher reads: the launch settings (launch.cpp), the VM options
// (vmargs.cpp), the packed flags and the splash images (packing.cpp). It works on inputs
// already open, through the sources and sinks of base/, and is tested on
// the host. Includes jar/, pe/ and base/.
#ifndef QUELVAN_PACK_PACKING_H
#define QUELVAN_PACK_PACKING_H

#include "base/base.h"
#include "jar/jar.h"
#include "pe/pe.h"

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
    std::string productName;     // title of a windowed executable's message
                                 // box (UTF-8, no line break); "" for its
                                 // file name
    bool attachConsole;          // a windowed executable writes to the
                                 // console it was started from
    int minJava;                 // oldest Java feature version to run on,
                                 // 0 for none (packExecutable may set it
                                 // from the JAR's classes)
    int maxJava;                 // newest, 0 for none
    int maxHeapPercent;          // heap sizes as a share of the machine's
    int initialHeapPercent;      // memory, 0 when not asked for
};

// The oldest Java the launcher starts; a runtime that does not say its
// version counts as this one.
const int OLDEST_JAVA = 6;

// The LAUNCH text: "key=value" lines, UTF-8.
std::string launchSettingsText(const LaunchSettings& settings);

// ---------------------------------------------------------------------------
// Packing (packing.cpp): the inputs, once read, and what becomes of them.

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
};

// Makes the executable and writes it to `out`, checksum last; warnings and
// notes (what the tool decided for the user) are whole lines for the user.
// After a failure `out` holds an unfinished file.
bool packExecutable(const PackInputs& inputs, OutputSink* out,
                    std::vector<std::string>* warnings, std::vector<std::string>* notes,
                    std::string* error);

#endif
