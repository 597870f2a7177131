#include "launchconfig.h"

#include <stddef.h>
#include <string.h>

/* The process's settings (declared in vmstate.h); zero is the settings of
   an executable without them. */
LaunchConfig launchConfig;

/* What a key's value may be. */
enum ValueType {
    VALUE_KIND,  /* "class-path" or "in-memory" */
    VALUE_TEXT,  /* any text that fits its field */
    VALUE_SWITCH, /* "1" or "0" */
    VALUE_NUMBER  /* decimal digits, from 1 to the rule's limit */
};

struct KeyRule {
    const char *key;
    ValueType type;
    size_t offset; /* of the field in LaunchConfig */
    size_t limit;  /* capacity of a text field; largest value of a number */
};

static const KeyRule KEYS[] = {
    {"kind", VALUE_KIND, offsetof(LaunchConfig, kind), 0},
    {"main-class", VALUE_TEXT, offsetof(LaunchConfig, mainClass), LIST_CAPACITY},
    {"cds", VALUE_SWITCH, offsetof(LaunchConfig, cds), 0},
    {"class-path-jars", VALUE_TEXT, offsetof(LaunchConfig, classPathJars), LIST_CAPACITY},
    {"product-name", VALUE_TEXT, offsetof(LaunchConfig, productName), PRODUCT_NAME_CAPACITY},
    {"attach-console", VALUE_SWITCH, offsetof(LaunchConfig, attachConsole), 0},
    {"min-java", VALUE_NUMBER, offsetof(LaunchConfig, minJava), NEWEST_JAVA_BOUND},
    {"max-java", VALUE_NUMBER, offsetof(LaunchConfig, maxJava), NEWEST_JAVA_BOUND},
    {"max-heap-percent", VALUE_NUMBER, offsetof(LaunchConfig, maxHeapPercent), 100},
    {"initial-heap-percent", VALUE_NUMBER, offsetof(LaunchConfig, initialHeapPercent), 100},
    {"service-name", VALUE_TEXT, offsetof(LaunchConfig, serviceName), SERVICE_NAME_CAPACITY},
    {"service-display-name", VALUE_TEXT, offsetof(LaunchConfig, serviceDisplayName),
     SERVICE_TEXT_CAPACITY},
    {"service-description", VALUE_TEXT, offsetof(LaunchConfig, serviceDescription),
     SERVICE_TEXT_CAPACITY},
    {"service-stop", VALUE_TEXT, offsetof(LaunchConfig, serviceStop), SERVICE_TEXT_CAPACITY},
    {"service-stop-arguments", VALUE_SWITCH, offsetof(LaunchConfig, serviceStopTakesArguments),
     0},
    {"service-stop-timeout", VALUE_NUMBER, offsetof(LaunchConfig, serviceStopTimeout),
     SERVICE_STOP_TIMEOUT_MOST},
    {"service-log-folder", VALUE_TEXT, offsetof(LaunchConfig, serviceLogFolder),
     SERVICE_TEXT_CAPACITY},
    {"java-download-url", VALUE_TEXT, offsetof(LaunchConfig, javaDownloadUrl),
     DOWNLOAD_URL_CAPACITY},
};

/* True when the length bytes at text are exactly word. */
static bool sameText(const char *text, size_t length, const char *word)
{
    return strlen(word) == length && memcmp(text, word, length) == 0;
}

/* Stores one value into the field that rule names; false when the value
   is not one the key takes. */
static bool storeValue(LaunchConfig *config, const KeyRule *rule, const char *value, size_t length)
{
    char *field = reinterpret_cast<char *>(config) + rule->offset;
    switch (rule->type) {
    case VALUE_KIND:
        if (sameText(value, length, "class-path"))
            config->kind = LAUNCH_CLASS_PATH;
        else if (sameText(value, length, "in-memory"))
            config->kind = LAUNCH_IN_MEMORY;
        else
            return false;
        return true;
    case VALUE_TEXT:
        if (length >= rule->limit)
            return false;
        memcpy(field, value, length);
        field[length] = '\0';
        return true;
    case VALUE_SWITCH:
        if (length != 1 || (value[0] != '0' && value[0] != '1'))
            return false;
        *reinterpret_cast<bool *>(field) = value[0] == '1';
        return true;
    case VALUE_NUMBER: {
        size_t number = 0;
        if (length == 0)
            return false;
        for (size_t i = 0; i < length; i++) {
            if (value[i] < '0' || value[i] > '9')
                return false;
            number = number * 10 + static_cast<size_t>(value[i] - '0');
            if (number > rule->limit)
                return false;
        }
        if (number == 0)
            return false;
        *reinterpret_cast<int *>(field) = static_cast<int>(number);
        return true;
    }
    }
    return false;
}

/* Reads one line "key=value" (a CR before the line's end is dropped). */
static bool parseLine(LaunchConfig *config, const char *line, size_t length)
{
    if (length > 0 && line[length - 1] == '\r')
        length--;
    if (length == 0)
        return true;
    const char *equals = static_cast<const char *>(memchr(line, '=', length));
    if (equals == NULL)
        return false;
    size_t keyLength = static_cast<size_t>(equals - line);
    for (const KeyRule &rule : KEYS) {
        if (sameText(line, keyLength, rule.key))
            return storeValue(config, &rule, equals + 1, length - keyLength - 1);
    }
    return false;
}

void defaultLaunchConfig(LaunchConfig *config)
{
    memset(config, 0, sizeof *config);
    config->present = false;
    config->kind = LAUNCH_IN_MEMORY;
}

bool parseLaunchConfig(const char *text, size_t length, LaunchConfig *config)
{
    defaultLaunchConfig(config);
    config->present = true;
    /* The resource may carry a terminating NUL; nothing follows it. */
    const char *nul = static_cast<const char *>(memchr(text, '\0', length));
    if (nul != NULL)
        length = static_cast<size_t>(nul - text);
    size_t start = 0;
    while (start < length) {
        const char *newline = static_cast<const char *>(memchr(text + start, '\n', length - start));
        size_t end = newline != NULL ? static_cast<size_t>(newline - text) : length;
        if (!parseLine(config, text + start, end - start))
            return false;
        start = end + 1;
    }
    /* A service is known by its name (the tool never writes an empty
       one); its other keys without a name are damage, and so is a service
       that is not a class-path executable. */
    bool serviceKeys = config->serviceDisplayName[0] != '\0' ||
                       config->serviceDescription[0] != '\0' || config->serviceStop[0] != '\0' ||
                       config->serviceStopTakesArguments || config->serviceStopTimeout != 0 ||
                       config->serviceLogFolder[0] != '\0';
    config->service = config->serviceName[0] != '\0';
    if (serviceKeys && !config->service)
        return false;
    if (config->service && config->kind != LAUNCH_CLASS_PATH)
        return false;
    return true;
}
