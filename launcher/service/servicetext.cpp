/*
 * Parses a management command line into a ServiceCommand, maps state numbers and exit statuses,
 * and composes the command line, log names and log folder of a service, keeping no state between
 * calls. The parser stores pointers into argv, not copies, so argv must outlive the command; a
 * wrong command is recorded in the same structure, so kind must be looked at before the other
 * fields. The composing functions append at *length, which the caller sets beforehand, and come
 * down to appendUnits, which checks the room before it writes. After a false return the buffer may
 * hold part of the text.
 */
#include "service/servicetext.h"

#include <string.h>
#include <wchar.h>

/* ERROR_SERVICE_SPECIFIC_ERROR (winerror.h). */
enum { SERVICE_SPECIFIC_ERROR = 1066 };

/* The service manager's state numbers (winsvc.h). */
enum {
    STATE_STOPPED = 1,
    STATE_START_PENDING = 2,
    STATE_STOP_PENDING = 3,
    STATE_RUNNING = 4
};

/* Case-insensitive equality of ASCII words, as the commands are read. */
static bool sameWord(const wchar_t *a, const wchar_t *b)
{
    for (; *a != L'\0' && *b != L'\0'; a++, b++) {
        // Only A to Z are folded, whatever the locale; other letters must match exactly.
        wchar_t x = *a >= L'A' && *a <= L'Z' ? static_cast<wchar_t>(*a - L'A' + L'a') : *a;
        wchar_t y = *b >= L'A' && *b <= L'Z' ? static_cast<wchar_t>(*b - L'A' + L'a') : *b;
        if (x != y)
            return false;
    }
    // At least one word has ended here, so equality means that both have: "stop" against "stopped"
    // compares the NUL with 'p' and fails.
    return *a == *b;
}

/* The built-in account a name stands for, with or without its
   "NT AUTHORITY\" (LocalSystem has none); false for any other name. */
static bool builtInAccount(const wchar_t *name, ServiceAccountKind *kind)
{
    static const struct {
        const wchar_t *name;
        ServiceAccountKind kind;
    } ACCOUNTS[] = {
        {L"LocalService", SERVICE_ACCOUNT_LOCAL_SERVICE},
        {L"NT AUTHORITY\\LocalService", SERVICE_ACCOUNT_LOCAL_SERVICE},
        {L"NetworkService", SERVICE_ACCOUNT_NETWORK_SERVICE},
        {L"NT AUTHORITY\\NetworkService", SERVICE_ACCOUNT_NETWORK_SERVICE},
        {L"LocalSystem", SERVICE_ACCOUNT_LOCAL_SYSTEM},
    };
    for (const auto &account : ACCOUNTS) {
        if (sameWord(name, account.name)) {
            *kind = account.kind;
            return true;
        }
    }
    // *kind is left as it was, so the caller sets the kind of a named account itself. "NT
    // AUTHORITY\LocalSystem" is not in the table and ends here too.
    return false;
}

/* Marks the command wrong, naming the argument. */
static void wrongArgument(ServiceCommand *command, const wchar_t *argument)
{
    // Replaces the kind already parsed; the other fields keep what was read before the mistake.
    command->kind = SERVICE_COMMAND_WRONG;
    command->wrong = argument;
}

/* Reads install's options and arguments from argv[2] on. */
static void parseInstall(int argc, wchar_t *const *argv, ServiceCommand *command)
{
    // Start and account hold defaults from parseServiceCommand, so their values cannot show
    // whether the option was given; these flags catch a repeat.
    bool startGiven = false, accountGiven = false;
    int i = 2;
    for (; i < argc; i++) {
        const wchar_t *option = argv[i];
        // Steps past the "--" so that i is the first argument for main. In "install --start manual
        // -- a" the "--" is argv[4] and i ends as 5.
        if (wcscmp(option, L"--") == 0) {
            i++;
            break;
        }
        bool takesValue = wcscmp(option, L"--start") == 0 || wcscmp(option, L"--account") == 0 ||
                          wcscmp(option, L"--password-env") == 0 ||
                          wcscmp(option, L"--password-file") == 0;
        // An unknown word and an option without a value are both refused under the option's own
        // name. The next word is taken as the value whatever it looks like, so "--start --" fails
        // on the value "--".
        if (!takesValue || i + 1 >= argc) {
            wrongArgument(command, option);
            return;
        }
        const wchar_t *value = argv[++i];
        if (wcscmp(option, L"--start") == 0) {
            if (startGiven) {
                wrongArgument(command, option);
                return;
            }
            startGiven = true;
            if (sameWord(value, L"auto"))
                command->start = SERVICE_START_AUTO;
            else if (sameWord(value, L"delayed"))
                command->start = SERVICE_START_DELAYED;
            else if (sameWord(value, L"manual"))
                command->start = SERVICE_START_MANUAL;
            else {
                wrongArgument(command, value);
                return;
            }
        } else if (wcscmp(option, L"--account") == 0) {
            // An empty account name is refused here, before it could pass for a named account.
            if (accountGiven || value[0] == L'\0') {
                wrongArgument(command, accountGiven ? option : value);
                return;
            }
            accountGiven = true;
            if (!builtInAccount(value, &command->account)) {
                command->account = SERVICE_ACCOUNT_NAMED;
                command->accountName = value;
            }
        } else if (wcscmp(option, L"--password-env") == 0) {
            // The two password options exclude each other and themselves: a second one of either
            // kind is refused.
            if (command->passwordVariable != NULL || command->passwordFile != NULL) {
                wrongArgument(command, option);
                return;
            }
            command->passwordVariable = value;
        } else {
            if (command->passwordVariable != NULL || command->passwordFile != NULL) {
                wrongArgument(command, option);
                return;
            }
            command->passwordFile = value;
        }
    }
    // Equals argc when there was no "--" or nothing followed it.
    command->firstArgument = i;
    /* A named account signs in with its password; a built-in one has none. */
    bool password = command->passwordVariable != NULL || command->passwordFile != NULL;
    // Both must hold or neither. A named account without a password is blamed on --account; a
    // password with a built-in account, the default one included, is blamed on the password option
    // given.
    if (password != (command->account == SERVICE_ACCOUNT_NAMED))
        wrongArgument(command, password ? (command->passwordVariable != NULL ? L"--password-env"
                                                                              : L"--password-file")
                                        : L"--account");
}

void parseServiceCommand(int argc, wchar_t *const *argv, ServiceCommand *command)
{
    // Zeroing leaves the account name and both password pointers NULL, which parseInstall reads as
    // not given.
    memset(command, 0, sizeof *command);
    command->kind = SERVICE_COMMAND_NONE;
    command->start = SERVICE_START_AUTO;
    command->account = SERVICE_ACCOUNT_LOCAL_SERVICE;
    command->firstArgument = argc;
    // No command at all stays SERVICE_COMMAND_NONE, while an unknown word becomes
    // SERVICE_COMMAND_WRONG below.
    if (argc < 2)
        return;
    static const struct {
        const wchar_t *word;
        ServiceCommandKind kind;
    } COMMANDS[] = {
        {L"install", SERVICE_COMMAND_INSTALL}, {L"uninstall", SERVICE_COMMAND_UNINSTALL},
        {L"start", SERVICE_COMMAND_START},     {L"stop", SERVICE_COMMAND_STOP},
        {L"status", SERVICE_COMMAND_STATUS},   {L"run", SERVICE_COMMAND_RUN},
    };
    for (const auto &entry : COMMANDS) {
        if (sameWord(argv[1], entry.word))
            command->kind = entry.kind;
    }
    if (command->kind == SERVICE_COMMAND_NONE) {
        wrongArgument(command, argv[1]);
        return;
    }
    // Only install and run take anything more. Arguments for run must follow "--": "run -- a" sets
    // firstArgument to 3, while "run a" is refused at "a".
    if (command->kind == SERVICE_COMMAND_INSTALL)
        parseInstall(argc, argv, command);
    else if (command->kind == SERVICE_COMMAND_RUN && argc > 2 && wcscmp(argv[2], L"--") == 0)
        command->firstArgument = 3;
    else if (argc > 2)
        wrongArgument(command, argv[2]);
}

// NULL stands for LocalSystem, as CreateServiceW reads a missing account name. For a named account
// the result is the pointer into argv, so it lives no longer than argv.
const wchar_t *serviceAccountName(const ServiceCommand *command)
{
    switch (command->account) {
    case SERVICE_ACCOUNT_LOCAL_SERVICE:
        return L"NT AUTHORITY\\LocalService";
    case SERVICE_ACCOUNT_NETWORK_SERVICE:
        return L"NT AUTHORITY\\NetworkService";
    case SERVICE_ACCOUNT_LOCAL_SYSTEM:
        return NULL;
    case SERVICE_ACCOUNT_NAMED:
        break;
    }
    return command->accountName;
}

/* Appends count copies of unit; false when they do not fit before the NUL. */
static bool appendUnits(wchar_t *buffer, size_t capacity, size_t *length, wchar_t unit,
                        size_t count)
{
    // The first test keeps the subtraction from wrapping below zero, and also refuses a capacity
    // of 0. With capacity 10 and length 7, two more units fit and the NUL takes index 9.
    if (*length >= capacity || count > capacity - 1 - *length)
        return false;
    for (size_t i = 0; i < count; i++)
        buffer[(*length)++] = unit;
    buffer[*length] = L'\0';
    return true;
}

/* Appends one argument as the C run-time reads it back: as it is when it
   holds no space, tab or quote and is not empty; else in quotes, each
   quote after its backslashes doubled and escaped, and the backslashes
   before the closing quote doubled. */
static bool appendArgument(wchar_t *buffer, size_t capacity, size_t *length,
                           const wchar_t *argument)
{
    // Backslashes alone need no quotes, as they are special only before a quote: C:\data goes in
    // unchanged.
    bool plain = argument[0] != L'\0' && wcspbrk(argument, L" \t\"") == NULL;
    if (plain) {
        for (const wchar_t *c = argument; *c != L'\0'; c++) {
            if (!appendUnits(buffer, capacity, length, *c, 1))
                return false;
        }
        return true;
    }
    if (!appendUnits(buffer, capacity, length, L'"', 1))
        return false;
    // Backslashes are counted, not written, until the next character shows how many are needed.
    size_t backslashes = 0;
    for (const wchar_t *c = argument;; c++) {
        if (*c == L'\\') {
            backslashes++;
            continue;
        }
        if (*c == L'\0')
            return appendUnits(buffer, capacity, length, L'\\', 2 * backslashes) &&
                   appendUnits(buffer, capacity, length, L'"', 1);
        // One backslash before a quote becomes three: two read back as the backslash, the third
        // escapes the quote.
        if (*c == L'"') {
            if (!appendUnits(buffer, capacity, length, L'\\', 2 * backslashes + 1))
                return false;
        } else if (!appendUnits(buffer, capacity, length, L'\\', backslashes)) {
            return false;
        }
        backslashes = 0;
        if (!appendUnits(buffer, capacity, length, *c, 1))
            return false;
    }
}

bool composeImagePath(const wchar_t *executable, int count, wchar_t *const *arguments,
                      wchar_t *buffer, size_t capacity, size_t *length)
{
    // Checked before the NUL is written at *length, which would otherwise fall outside the buffer.
    if (capacity == 0 || *length >= capacity)
        return false;
    buffer[*length] = L'\0';
    /* A path cannot hold a quote; the quotes around it take it whole. */
    if (wcschr(executable, L'"') != NULL || !appendUnits(buffer, capacity, length, L'"', 1))
        return false;
    // Backslashes are not doubled here, unlike in appendArgument: the C run-time takes them
    // literally in the program name and reads up to the closing quote.
    for (const wchar_t *c = executable; *c != L'\0'; c++) {
        if (!appendUnits(buffer, capacity, length, *c, 1))
            return false;
    }
    if (!appendUnits(buffer, capacity, length, L'"', 1))
        return false;
    for (int i = 0; i < count; i++) {
        if (!appendUnits(buffer, capacity, length, L' ', 1) ||
            !appendArgument(buffer, capacity, length, arguments[i]))
            return false;
    }
    return true;
}

ServiceStateClass classifyServiceState(unsigned long state)
{
    switch (state) {
    case STATE_RUNNING:
        return SERVICE_STATE_RUNNING;
    case STATE_STOPPED:
        return SERVICE_STATE_STOPPED;
    case STATE_START_PENDING:
        return SERVICE_STATE_STARTING;
    case STATE_STOP_PENDING:
        return SERVICE_STATE_STOPPING;
    // Paused and the states on the way to or from it end here, as does an unknown number.
    default:
        return SERVICE_STATE_OTHER;
    }
}

// A status of 0 gives two zeros. For any other, the first code tells the manager to look at the
// second, which carries the status as an unsigned 32-bit number: -14 becomes 4294967282.
void serviceStopCodes(int status, unsigned long *win32ExitCode,
                      unsigned long *serviceSpecificCode)
{
    *win32ExitCode = status == 0 ? 0 : SERVICE_SPECIFIC_ERROR;
    *serviceSpecificCode = status == 0 ? 0 : static_cast<unsigned long>(static_cast<unsigned>(status));
}

// The whole text must match, case included; a count of 0 gives false.
bool holdsOption(char *const *texts, int count, const char *option)
{
    for (int i = 0; i < count; i++) {
        if (strcmp(texts[i], option) == 0)
            return true;
    }
    return false;
}

// Here size is the log's length before these bytes, and *take is how many of them still belong to
// it. True means that the log ends after those and the rest go into the next one; false means that
// all of them belong to this log.
bool logEndsWithin(unsigned long long size, const char *bytes, size_t count, size_t *take)
{
    /* Only the bytes past the limit can end the log. */
    size_t first = size >= SERVICE_LOG_LIMIT ? 0 : static_cast<size_t>(SERVICE_LOG_LIMIT - size);
    for (size_t i = first; i < count; i++) {
        // The log's size once byte i is written. Past the limit the log runs on to the next
        // newline, so that a line is not split; a line still unfinished at SERVICE_LOG_LIMIT +
        // SERVICE_LOG_LINE_MOST is cut there. When 10 bytes remain to the limit and the next
        // newline is at index 24, *take is 25.
        unsigned long long after = size + i + 1;
        if (bytes[i] == '\n' || after >= SERVICE_LOG_LIMIT + SERVICE_LOG_LINE_MOST) {
            *take = i + 1;
            return true;
        }
    }
    *take = count;
    return false;
}

/* Appends a text; false when it does not fit before the NUL. */
static bool appendText(wchar_t *buffer, size_t capacity, size_t *length, const wchar_t *text)
{
    for (const wchar_t *c = text; *c != L'\0'; c++) {
        if (!appendUnits(buffer, capacity, length, *c, 1))
            return false;
    }
    return true;
}

// Generation 0 gives name.log and generation 3 gives name.3.log, in the folder; a negative one is
// treated as 0.
bool composeLogName(const wchar_t *folder, const wchar_t *name, int generation, wchar_t *buffer,
                    size_t capacity, size_t *length)
{
    size_t end = wcslen(folder);
    // A folder that already ends in a separator gets no second one.
    bool slash = end > 0 && (folder[end - 1] == L'\\' || folder[end - 1] == L'/');
    if (!appendText(buffer, capacity, length, folder) ||
        (!slash && !appendUnits(buffer, capacity, length, L'\\', 1)) ||
        !appendText(buffer, capacity, length, name))
        return false;
    if (generation > 0) {
        wchar_t digits[12];
        size_t count = 0;
        // Digits come out lowest first, 120 as 0, 2, 1, and the loop below writes them back to
        // front. Twelve places hold any 32-bit int.
        for (int rest = generation; rest > 0 && count < sizeof digits / sizeof digits[0];
             rest /= 10)
            digits[count++] = static_cast<wchar_t>(L'0' + rest % 10);
        if (!appendUnits(buffer, capacity, length, L'.', 1))
            return false;
        while (count > 0) {
            if (!appendUnits(buffer, capacity, length, digits[--count], 1))
                return false;
        }
    }
    return appendText(buffer, capacity, length, L".log");
}

// %ProgramData% goes in as text, so the result must be expanded before it is used as a path.
bool composeDefaultLogFolder(const wchar_t *name, wchar_t *buffer, size_t capacity,
                             size_t *length)
{
    return appendText(buffer, capacity, length, L"%ProgramData%\\") &&
           appendText(buffer, capacity, length, name) &&
           appendText(buffer, capacity, length, L"\\logs");
}
