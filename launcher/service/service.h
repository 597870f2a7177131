/*
 * A service executable (quelvan-pack --service): the same executable
 * runs as the service when the service manager starts it (run.cpp) and
 * manages it when a person starts it (manage.cpp). The
 * decisions without Windows calls live in servicetext.h. The service
 * manager is opened, the settings that CreateServiceW does not take are
 * set, events are written to the event log and the log folder is given
 * to the account, through one seam (scm.cpp), which a test stub replaces: to
 * refuse as Windows refuses a console without an administrator's rights,
 * and to record the settings asked for where Wine keeps none. Calls only
 * the rooms below it.
 */
#ifndef LAUNCHER_SERVICE_H
#define LAUNCHER_SERVICE_H

#include <windows.h>

#include <jni.h>

/* What a management command came to; the launch sequence makes the exit
   status of it. */
enum ManageOutcome {
    MANAGE_DONE,          /* installed, uninstalled, started or stopped */
    MANAGE_FAILED,        /* the line said why */
    MANAGE_USAGE,         /* no command or a wrong one: the usage text */
    MANAGE_RUNNING,       /* status: the service runs */
    MANAGE_STOPPED,       /* status: it is installed and stopped */
    MANAGE_OTHER,         /* status: not installed, starting, stopping, paused */
    MANAGE_RUN            /* run: the launch sequence runs the service here */
};

/* Runs the management command in argv (argv[1] the command) on the
   service that the launch settings name, and says in one line on standard
   error what became of it; for run, sets *first to the index in argv of
   main's first argument (argc when none) and does nothing else. Never
   ends the process. */
ManageOutcome manageService(int argc, wchar_t **argv, int *first);

/* ---- Running as the service (run.cpp) -------------------------------- */

/* The status with which a service whose stop outlasted its timeout ends,
   reported and made the process's exit status. */
enum { SERVICE_STOP_TIMED_OUT = -14 };

/* Whether the service manager started this process: its dispatcher, on a
   thread of its own, has called the service's main, which reported
   SERVICE_START_PENDING (and the working folder is now the executable's);
   false at once when a person started it. */
bool startedByServiceManager(void);
/* Once the VM exists: reports SERVICE_RUNNING when the service manager
   started the process; run in the console, makes Ctrl+C and Ctrl+Break
   the stop, as the manager's stop control is (the console's closing is
   left to the VM, which runs the shutdown hooks). */
void serviceVmCreated(void);
/* Reports SERVICE_STOPPED with the status the service ended with, once
   for the process (later calls do nothing), and lets a stop that awaits
   the end go; run in the console, only the latter. */
void reportServiceStopped(int exitStatus);
/* The VM's "exit" hook: System.exit(status) reports the stop before the
   VM ends the process. */
void JNICALL serviceExitHook(jint exitStatus);

/* ---- The service's logs (logs.cpp) ----------------------------------- */

/* Expands the service's log folder (the launch settings' or the default,
   %ProgramData%\NAME\logs; a relative one the executable's folder's)
   into buffer (capacity units); false when it cannot be expanded or does
   not fit. */
bool serviceLogFolder(WCHAR *buffer, DWORD capacity);
/* Makes the folder and each missing folder above it; false with the last
   error set when one cannot be made. */
bool makeFolders(const WCHAR *folder);
/* Keeps the log folder install made in the service's Parameters key, for
   the service to write in; false with the last error set. */
bool keepLogFolder(const WCHAR *folder);
/* Sends the standard output and error of the process (the handles and the
   C run-time's streams, which the VM takes when it is created) through a
   pipe that a thread of its own copies into the log files, starting a new
   log as servicetext.h says. False, with the streams as they were, when
   the folder or the log cannot be made. */
bool startServiceLogs(void);
/* Copies into the log what the pipe still holds, so that the service's
   last lines are kept before the process ends; does nothing when the logs
   did not start. */
void flushServiceLogs(void);
/* Writes the launcher's failure line (UTF-16) to the Application event
   log, with the service's name as the source. */
void logServiceFailure(const WCHAR *line);

/* ---- The seam (scm.cpp) ---------------------------------------------- */

/* Opens the service manager of this machine with the access asked for;
   NULL with the last error set when it refuses. */
SC_HANDLE openServiceManager(DWORD access);
/* Sets one of the service's settings that CreateServiceW does not take
   (ChangeServiceConfig2W's level and its structure); false with the last
   error set when the service manager refuses it. */
bool changeServiceSetting(SC_HANDLE service, DWORD level, void *setting);
/* Reports the service's status to the service manager (SetServiceStatus). */
bool reportServiceStatus(SERVICE_STATUS_HANDLE handle, SERVICE_STATUS *status);
/* Writes an error event with this text to the Application event log under
   the source (RegisterEventSourceW, ReportEventW); false with the last
   error set when the event log refuses it. */
bool reportServiceEvent(const WCHAR *source, const WCHAR *text);
/* Gives the account write rights on the folder, inherited by what it will
   hold; false with the last error set when it cannot. */
bool grantFolderWriting(const WCHAR *folder, const WCHAR *account);
/* The grant itself (grant.cpp), which the seam's grantFolderWriting asks
   for; the same promise. */
bool applyFolderWriting(const WCHAR *folder, const WCHAR *account);

#endif
