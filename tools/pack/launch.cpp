// The LAUNCH resource: the launch settings, one "key=value" line each, in
// UTF-8. The launcher refuses a key it does not know, so the tool writes
// only what the launcher of the same version reads.
#include "pack.h"

std::string launchSettingsText(const LaunchSettings& settings) {
    std::string text = settings.classPath ? "kind=class-path\n" : "kind=in-memory\n";
    if (!settings.mainClass.empty()) {
        text += "main-class=" + settings.mainClass + "\n";
    }
    if (settings.cds) {
        text += "cds=1\n";
    }
    if (!settings.productName.empty()) {
        text += "product-name=" + settings.productName + "\n";
    }
    if (settings.attachConsole) {
        text += "attach-console=1\n";
    }
    return text;
}
