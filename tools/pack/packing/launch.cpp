// The LAUNCH resource: the launch settings, one "key=value" line each, in
// UTF-8. The launcher refuses a key it does not know, so the tool writes
// only what the launcher of the same version reads.
#include "capacities.h"
#include "packing/packing.h"

std::string launchSettingsText(const LaunchSettings& settings) {
    std::string text = settings.classPath ? "kind=class-path\n" : "kind=in-memory\n";
    if (!settings.mainClass.empty()) {
        text += "main-class=" + settings.mainClass + "\n";
    }
    if (settings.cds) {
        text += "cds=1\n";
    }
    if (settings.cds && !settings.classPathJars.empty()) {
        text += "class-path-jars=" + settings.classPathJars + "\n";
    }
    if (!settings.productName.empty()) {
        text += "product-name=" + settings.productName + "\n";
    }
    if (settings.attachConsole) {
        text += "attach-console=1\n";
    }
    if (!settings.javaDownloadUrl.empty()) {
        text += "java-download-url=" + settings.javaDownloadUrl + "\n";
    }
    const struct {
        const char* key;
        int value;
    } numbers[] = {
        {"min-java", settings.minJava},
        {"max-java", settings.maxJava},
        {"max-heap-percent", settings.maxHeapPercent},
        {"initial-heap-percent", settings.initialHeapPercent},
    };
    for (size_t i = 0; i < sizeof numbers / sizeof numbers[0]; i++) {
        if (numbers[i].value != 0) {
            text += std::string(numbers[i].key) + "=" + std::to_string(numbers[i].value) + "\n";
        }
    }
    // A service's settings, last.
    const struct {
        const char* key;
        const std::string& value;
    } serviceTexts[] = {
        {"service-name", settings.serviceName},
        {"service-display-name", settings.serviceDisplayName},
        {"service-description", settings.serviceDescription},
        {"service-stop", settings.serviceStop},
        {"service-log-folder", settings.serviceLogFolder},
    };
    for (const auto& service : serviceTexts) {
        if (!service.value.empty()) {
            text += std::string(service.key) + "=" + service.value + "\n";
        }
    }
    if (settings.serviceStopTakesArguments) {
        text += "service-stop-arguments=1\n";
    }
    if (settings.serviceStopTimeout != 0) {
        text += "service-stop-timeout=" + std::to_string(settings.serviceStopTimeout) + "\n";
    }
    return text;
}

bool checkDownloadUrl(const std::string& url, std::string* reason) {
    // The scheme is compared without case, as browsers take it.
    std::string scheme = url.substr(0, url.find(':'));
    for (size_t i = 0; i < scheme.size(); i++) {
        if (scheme[i] >= 'A' && scheme[i] <= 'Z') {
            scheme[i] = (char)(scheme[i] - 'A' + 'a');
        }
    }
    size_t hostStart = scheme.size() + 3;
    bool absolute = (scheme == "https" || scheme == "http") &&
                    url.compare(scheme.size(), 3, "://") == 0 && hostStart < url.size() &&
                    url[hostStart] != '/' && url[hostStart] != '?' && url[hostStart] != '#';
    if (url.size() > (DOWNLOAD_URL_CAPACITY - 1)) {
        *reason = std::to_string(url.size()) + " bytes are longer than the " +
                  std::to_string((DOWNLOAD_URL_CAPACITY - 1)) + " a URL may have";
        return false;
    }
    for (size_t i = 0; i < url.size(); i++) {
        unsigned char c = (unsigned char)url[i];
        if (c < 0x20 || c == 0x7f) {
            *reason = "\"" + printable(url) + "\" holds a control character";
            return false;
        }
        if (c == ' ') {
            *reason = "\"" + printable(url) + "\" holds a space (write it as %20)";
            return false;
        }
    }
    if (!isUtf8(url)) {
        *reason = "the URL is not UTF-8";
        return false;
    }
    if (!absolute) {
        *reason = "\"" + printable(url) + "\" is not an absolute https or http URL (like "
                  "https://example.com/java)";
        return false;
    }
    return true;
}
