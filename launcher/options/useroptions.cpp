#include "options/useroptions.h"

#include <string.h>

#include "report/messages.h"
#include "paths/text.h"

static bool isNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '_';
}

/* Appends n bytes to out when they fit with a NUL after them; counts them
   into *used either way. */
static void put(char *out, size_t capacity, size_t *used, const char *bytes, size_t n)
{
    if (*used + n < capacity)
        memcpy(out + *used, bytes, n);
    *used += n;
}

/* Fails the expansion with a problem of the variable name. */
static bool variableProblem(OptionsReport *report, OptionsProblem problem, const char *name)
{
    report->problem = problem;
    copyText(report->name, sizeof report->name, name);
    return false;
}

bool expandVariables(const char *text, char *out, size_t capacity, size_t *needed,
                     const Expansion *expansion, OptionsReport *report)
{
    size_t used = 0;
    const char *p = text;
    while (*p != '\0') {
        const char *percent = strchr(p, '%');
        if (percent == NULL) {
            put(out, capacity, &used, p, strlen(p));
            break;
        }
        put(out, capacity, &used, p, static_cast<size_t>(percent - p));
        p = percent + 1;
        if (*p == '%') {
            put(out, capacity, &used, "%", 1);
            p++;
            continue;
        }
        const char *end = p;
        while (isNameCharacter(*end))
            end++;
        if (end == p || *end != '%') {
            /* Not a reference: the percent sign stays as written. */
            put(out, capacity, &used, "%", 1);
            continue;
        }
        /* A name too long for its buffer is no variable anyone set; its
           beginning names it in the report. */
        char name[VARIABLE_NAME_CAPACITY];
        size_t nameLength = static_cast<size_t>(end - p);
        bool nameFits = nameLength < sizeof name;
        size_t kept = nameFits ? nameLength : sizeof name - 1;
        memcpy(name, p, kept);
        name[kept] = '\0';
        p = end + 1;
        if (!nameFits)
            return variableProblem(report, OPTIONS_UNSET_VARIABLE, name);
        /* Windows names variables without regard to case. */
        if (equalsIgnoringCase(name, "EXEDIR")) {
            put(out, capacity, &used, expansion->exeDir, strlen(expansion->exeDir));
            continue;
        }
        size_t room = capacity > used ? capacity - used : 0;
        size_t length = 0;
        switch (expansion->lookup(expansion->context, name, room > 0 ? out + used : NULL, room,
                                  &length)) {
        case VARIABLE_FOUND:
            used += length;
            break;
        case VARIABLE_UNSET:
            return variableProblem(report, OPTIONS_UNSET_VARIABLE, name);
        case VARIABLE_NOT_IN_CODE_PAGE:
            return variableProblem(report, OPTIONS_VARIABLE_NOT_IN_CODE_PAGE, name);
        }
    }
    *needed = used;
    if (used >= capacity) {
        report->problem = OPTIONS_TOO_LONG;
        return false;
    }
    out[used] = '\0';
    return true;
}

static bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool readOptionsFile(const char *text, size_t length, LineDecoder decode, void *decodeContext,
                     const Expansion *expansion, char (*options)[LIST_CAPACITY], int maxOptions,
                     int *count, OptionsReport *report)
{
    size_t start = 0;
    int line = 0;
    *count = 0;
    if (length >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0)
        start = 3;
    while (start < length) {
        line++;
        const char *newline = static_cast<const char *>(memchr(text + start, '\n', length - start));
        size_t end = newline != NULL ? static_cast<size_t>(newline - text) : length;
        size_t first = start;
        size_t last = end;
        start = end + 1;
        if (last > first && text[last - 1] == '\r')
            last--;
        while (first < last && isBlank(text[first]))
            first++;
        while (last > first && isBlank(text[last - 1]))
            last--;
        if (first == last || text[first] == '#')
            continue;

        report->line = line;
        /* A NUL would end the option where the VM reads it. */
        if (memchr(text + first, '\0', last - first) != NULL) {
            report->problem = OPTIONS_NOT_UTF8;
            return false;
        }
        if (*count == maxOptions) {
            report->problem = OPTIONS_TOO_MANY;
            return false;
        }
        char decoded[LIST_CAPACITY];
        report->problem = decode(decodeContext, text + first, last - first, decoded, sizeof decoded);
        if (report->problem != OPTIONS_FINE)
            return false;
        size_t needed = 0;
        if (!expandVariables(decoded, options[*count], LIST_CAPACITY, &needed, expansion, report))
            return false;
        (*count)++;
    }
    report->problem = OPTIONS_FINE;
    report->line = 0;
    return true;
}

bool composeOptionsReport(char *buffer, size_t capacity, const char *source,
                          const OptionsReport *report)
{
    bool ok;
    if (source == NULL) {
        ok = copyText(buffer, capacity, MSG_OPTIONS_PACKED);
    } else {
        ok = copyText(buffer, capacity, source);
        if (report->line > 0)
            ok = ok && appendText(buffer, capacity, MSG_OPTIONS_LINE) &&
                 appendNumber(buffer, capacity, static_cast<unsigned long>(report->line));
        ok = ok && appendText(buffer, capacity, MSG_OPTIONS_SEPARATOR);
    }
    switch (report->problem) {
    case OPTIONS_NOT_UTF8:
        return ok && appendText(buffer, capacity, MSG_OPTIONS_NOT_UTF8);
    case OPTIONS_NOT_IN_CODE_PAGE:
        return ok && appendText(buffer, capacity, MSG_OPTIONS_NOT_IN_CODE_PAGE);
    case OPTIONS_UNSET_VARIABLE:
        return ok && appendText(buffer, capacity, MSG_OPTIONS_VARIABLE) &&
               appendText(buffer, capacity, report->name) &&
               appendText(buffer, capacity, MSG_OPTIONS_UNSET);
    case OPTIONS_VARIABLE_NOT_IN_CODE_PAGE:
        return ok && appendText(buffer, capacity, MSG_OPTIONS_VARIABLE) &&
               appendText(buffer, capacity, report->name) &&
               appendText(buffer, capacity, MSG_OPTIONS_VARIABLE_NOT_IN_CODE_PAGE);
    case OPTIONS_TOO_LONG:
        return ok && appendText(buffer, capacity, MSG_OPTIONS_TOO_LONG) &&
               appendNumber(buffer, capacity, LIST_CAPACITY - 1) &&
               appendText(buffer, capacity, MSG_OPTIONS_TOO_LONG_END);
    case OPTIONS_TOO_MANY:
        return ok && appendText(buffer, capacity, MSG_OPTIONS_TOO_MANY) &&
               appendNumber(buffer, capacity, MAX_VM_OPTIONS) &&
               appendText(buffer, capacity, MSG_OPTIONS_TOO_MANY_END);
    case OPTIONS_FILE_TOO_LARGE:
        return ok && appendText(buffer, capacity, MSG_OPTIONS_FILE_TOO_LARGE) &&
               appendNumber(buffer, capacity, OPTIONS_FILE_LIMIT) &&
               appendText(buffer, capacity, MSG_OPTIONS_FILE_TOO_LARGE_END);
    case OPTIONS_FILE_UNREADABLE:
        return ok && appendText(buffer, capacity, MSG_OPTIONS_FILE_UNREADABLE) &&
               appendNumber(buffer, capacity, report->error) &&
               appendText(buffer, capacity, MSG_OPTIONS_FILE_UNREADABLE_END);
    case OPTIONS_NO_MEMORY:
        return ok && appendText(buffer, capacity, MSG_OPTIONS_NO_MEMORY);
    case OPTIONS_FINE:
        break;
    }
    return false;
}
