/* The decisions of a service executable that need no Windows call, on
   plain inputs, tested on the host: the management command line, the
   quoting of ImagePath, the account a command asks for and what the
   status command makes of a service's state. */
#ifndef SERVICETEXT_H
#define SERVICETEXT_H

#include <stddef.h>
#include <wchar.h>

/* What a person asked the executable to do with its service. */
enum ServiceCommandKind {
    SERVICE_COMMAND_NONE,      /* no argument: the usage text */
    SERVICE_COMMAND_INSTALL,
    SERVICE_COMMAND_UNINSTALL,
    SERVICE_COMMAND_START,
    SERVICE_COMMAND_STOP,
    SERVICE_COMMAND_STATUS,
    SERVICE_COMMAND_RUN,       /* run [-- ARGUMENTS]: in the console */
    SERVICE_COMMAND_WRONG      /* an unknown command or option: the usage
                                  text, and the argument in `wrong` */
};

/* When the service manager starts the service. */
enum ServiceStartType { SERVICE_START_AUTO, SERVICE_START_DELAYED, SERVICE_START_MANUAL };

/* The account the service runs as. */
enum ServiceAccountKind {
    SERVICE_ACCOUNT_LOCAL_SERVICE,   /* the least-privileged built-in one */
    SERVICE_ACCOUNT_NETWORK_SERVICE,
    SERVICE_ACCOUNT_LOCAL_SYSTEM,
    SERVICE_ACCOUNT_NAMED            /* accountName, with a password */
};

/* A management command line, its texts pointing into argv. */
struct ServiceCommand {
    ServiceCommandKind kind;
    ServiceStartType start;          /* install: --start auto|delayed|manual */
    ServiceAccountKind account;      /* install: --account */
    const wchar_t *accountName;      /* SERVICE_ACCOUNT_NAMED: as given */
    /* A named account's password comes from one of these, never from the
       command line: --password-env VARIABLE or --password-file FILE. */
    const wchar_t *passwordVariable;
    const wchar_t *passwordFile;
    /* install and run: the arguments after "--", which main gets:
       argv[first] up to argv[argc - 1]; first == argc when there are none. */
    int firstArgument;
    const wchar_t *wrong;            /* SERVICE_COMMAND_WRONG: what was wrong */
};

/* Reads argv (argv[0] the program, argv[1] the command) into *command.
   Only install takes options, install and run arguments after "--"; a
   named account needs exactly one password source and a built-in one
   none. */
void parseServiceCommand(int argc, wchar_t *const *argv, ServiceCommand *command);

/* The account name the service manager takes for the command's account:
   NULL for LocalSystem, "NT AUTHORITY\..." for the other built-in ones,
   else the name as given. */
const wchar_t *serviceAccountName(const ServiceCommand *command);

/* Appends to buffer (capacity units, NUL-terminated, *length used) the
   service's ImagePath: the executable's path in quotes, so that a path
   with spaces cannot start another program, then each argument after a
   space, quoted as the C run-time's command-line parser reads it back
   (CommandLineToArgvW's rules). False when it does not fit or the path
   holds a quote; the buffer then holds what fitted. */
bool composeImagePath(const wchar_t *executable, int count, wchar_t *const *arguments,
                      wchar_t *buffer, size_t capacity, size_t *length);

/* How the status command reads a service's state (the service manager's
   SERVICE_* state numbers). */
enum ServiceStateClass {
    SERVICE_STATE_RUNNING,
    SERVICE_STATE_STOPPED,
    SERVICE_STATE_STARTING,
    SERVICE_STATE_STOPPING,
    SERVICE_STATE_OTHER    /* paused or pausing, or a number none knows */
};
ServiceStateClass classifyServiceState(unsigned long state);

/* Whether one of the VM's option texts is exactly option (a service gets
   -Xrs unless its options hold it already). */
bool holdsOption(char *const *texts, int count, const char *option);

/* The codes of the SERVICE_STOPPED report of a service that ended with
   this status: 0 is NO_ERROR; any other ERROR_SERVICE_SPECIFIC_ERROR with
   the status as the service-specific code (a negative status of the
   launcher as its 32-bit pattern). */
void serviceStopCodes(int status, unsigned long *win32ExitCode,
                      unsigned long *serviceSpecificCode);

/* ---- The service's logs ------------------------------------------------ */

/* A log ends once it has passed SERVICE_LOG_LIMIT bytes, after the line
   that passed it, or SERVICE_LOG_LINE_MOST bytes further on when that line
   has no end yet; SERVICE_LOGS_KEPT logs are kept: the one being written
   (generation 0) and the earlier ones, 1 the latest. */
enum {
    SERVICE_LOG_LIMIT = 10 * 1024 * 1024,
    SERVICE_LOG_LINE_MOST = 64 * 1024,
    SERVICE_LOGS_KEPT = 5
};

/* Of the count bytes about to be written to a log that holds size bytes,
   sets *take to how many belong to it: true when the log ends after them
   (the rest begin a new one), false when all of them belong to it. */
bool logEndsWithin(unsigned long long size, const char *bytes, size_t count, size_t *take);

/* Appends to buffer (capacity units, NUL-terminated, *length used) the
   path of a log of the folder: FOLDER\NAME.log for generation 0,
   FOLDER\NAME.N.log for an earlier one. False when it does not fit; the
   buffer then holds what fitted. */
bool composeLogName(const wchar_t *folder, const wchar_t *name, int generation, wchar_t *buffer,
                    size_t capacity, size_t *length);

/* Appends the log folder a service gets when its settings name none,
   %ProgramData%\NAME\logs, its variable unexpanded; false when it does not
   fit. */
bool composeDefaultLogFolder(const wchar_t *name, wchar_t *buffer, size_t capacity,
                             size_t *length);

#endif
