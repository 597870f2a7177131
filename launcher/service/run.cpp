/* Running as the service, when the service manager started the process.

   The service manager's dispatcher runs on a thread of its own, so that
   the launch sequence keeps the main thread: it learns here whether the
   manager started the process, then creates the VM and runs main as the
   class-path product does, and reports the end. The service's status goes
   to the manager at each step:
   - SERVICE_START_PENDING, with a wait hint, while the runtime is found
     and the VM created; SERVICE_RUNNING once the VM exists;
   - on SERVICE_CONTROL_STOP or _SHUTDOWN, SERVICE_STOP_PENDING with its
     checkpoint advancing each second while the stop method (or, without
     one, System.exit(0), so that shutdown hooks run) does its work on a
     thread attached to the VM; after the stop timeout the process ends;
   - SERVICE_STOPPED exactly once, whichever way the service ends: main
     returned and the VM's last thread ended, System.exit through the VM's
     exit hook, the stop, or a failure before main.
   Run in the console (the run command), Ctrl+C is the stop, on the same
   kind of thread, and nothing is reported. */
#include <windows.h>
#include <tlhelp32.h>
#include <string.h>

#include "capacities.h"
#include "vmstate.h"
#include "service/service.h"
#include "service/servicetext.h"

/* What the start may take before the manager gives up on it, as a hint,
   and the checkpoints' step while a stop is awaited, in milliseconds. */
enum { START_WAIT_HINT = 60 * 1000, STOP_STEP = 1000, DEFAULT_STOP_SECONDS = 20 };

static WCHAR name[SERVICE_NAME_CAPACITY];
static SERVICE_STATUS_HANDLE statusHandle = NULL;
static SERVICE_STATUS status;
/* One report at a time: the handler, the stop thread and the launch
   sequence all report. */
static CRITICAL_SECTION reportLock;
/* Set once ServiceMain has registered the handler, and once the service
   has reported SERVICE_STOPPED. */
static HANDLE serviceEntered = NULL;
static HANDLE serviceEnded = NULL;
static volatile LONG stopReported = 0;
static volatile LONG stopping = 0;

/* Reports a state; the checkpoint advances while a state is pending. */
static void reportState(DWORD state, DWORD waitHint)
{
    EnterCriticalSection(&reportLock);
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted =
        state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    status.dwWin32ExitCode = NO_ERROR;
    status.dwServiceSpecificExitCode = 0;
    bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
    status.dwCheckPoint = pending ? status.dwCheckPoint + 1 : 0;
    status.dwWaitHint = waitHint;
    reportServiceStatus(statusHandle, &status);
    LeaveCriticalSection(&reportLock);
}

/* The stop timeout in seconds. */
static int stopSeconds(void)
{
    return launchConfig.serviceStopTimeout != 0 ? launchConfig.serviceStopTimeout
                                                : DEFAULT_STOP_SECONDS;
}

/* Calls the stop method, or System.exit(0) without one, on this thread
   attached to the VM; false when it could not be called. */
static bool callStop(void)
{
    JNIEnv *env = NULL;
    if (vmHandle == NULL ||
        vmHandle->AttachCurrentThread(reinterpret_cast<void **>(&env), NULL) != JNI_OK)
        return false;
    bool called = false;
    char className[SERVICE_TEXT_CAPACITY];
    const char *dot = strrchr(launchConfig.serviceStop, '.');
    if (dot != NULL && static_cast<size_t>(dot - launchConfig.serviceStop) < sizeof className) {
        /* "com.example.App.stop": the class com/example/App, method stop. */
        size_t length = static_cast<size_t>(dot - launchConfig.serviceStop);
        for (size_t i = 0; i < length; i++)
            className[i] = launchConfig.serviceStop[i] == '.' ? '/' : launchConfig.serviceStop[i];
        className[length] = '\0';
        jclass stopClass = env->FindClass(className);
        bool arguments = launchConfig.serviceStopTakesArguments;
        jmethodID stop = stopClass == NULL ? NULL
                         : env->GetStaticMethodID(stopClass, dot + 1,
                                                  arguments ? "([Ljava/lang/String;)V" : "()V");
        jobjectArray none = stop != NULL && arguments ? argumentArray(env, 0, NULL) : NULL;
        if (stop != NULL && (!arguments || none != NULL)) {
            if (arguments)
                env->CallStaticVoidMethod(stopClass, stop, none);
            else
                env->CallStaticVoidMethod(stopClass, stop);
            called = true;
        }
    } else {
        jclass system = env->FindClass("java/lang/System");
        jmethodID exitMethod =
            system == NULL ? NULL : env->GetStaticMethodID(system, "exit", "(I)V");
        if (exitMethod != NULL) {
            env->CallStaticVoidMethod(system, exitMethod, 0);
            called = true;
        }
    }
    /* A stop that threw is shown as an uncaught exception of this thread. */
    vmHandle->DetachCurrentThread();
    return called;
}

/* The stop thread: the stop called, then the wait for the service's end
   with the checkpoint advancing; after the timeout the process ends. */
static DWORD WINAPI stopThread(void *)
{
    callStop();
    for (int waited = 0; waited < stopSeconds() * 1000; waited += STOP_STEP) {
        if (WaitForSingleObject(serviceEnded, STOP_STEP) == WAIT_OBJECT_0)
            return 0;
        reportState(SERVICE_STOP_PENDING, 2 * STOP_STEP);
    }
    reportServiceStopped(SERVICE_STOP_TIMED_OUT);
    ExitProcess(static_cast<UINT>(SERVICE_STOP_TIMED_OUT));
}

/* The service's control handler, on the dispatcher's thread. */
static DWORD WINAPI controlHandler(DWORD control, DWORD, void *, void *)
{
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        if (InterlockedExchange(&stopping, 1) == 0) {
            reportState(SERVICE_STOP_PENDING, 2 * STOP_STEP);
            HANDLE thread = CreateThread(NULL, 0, stopThread, NULL, 0, NULL);
            if (thread != NULL)
                CloseHandle(thread);
        }
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

/* Run in the console: the stop on a thread of its own, attached to the
   VM, then the wait for the end; after the stop timeout the process
   ends. */
static DWORD WINAPI consoleStopThread(void *)
{
    callStop();
    if (WaitForSingleObject(serviceEnded, static_cast<DWORD>(stopSeconds()) * 1000) !=
        WAIT_OBJECT_0)
        ExitProcess(static_cast<UINT>(SERVICE_STOP_TIMED_OUT));
    return 0;
}

/* Run in the console: Ctrl+C and Ctrl+Break stop the service, once; the
   other events go on to the VM's own handler. */
static BOOL WINAPI consoleHandler(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    if (InterlockedExchange(&stopping, 1) == 0) {
        HANDLE thread = CreateThread(NULL, 0, consoleStopThread, NULL, 0, NULL);
        if (thread != NULL)
            CloseHandle(thread);
    }
    return TRUE;
}

/* The service's main, on a thread the dispatcher makes: registers the
   handler, reports the start, and returns once the service has stopped. */
static void WINAPI serviceMain(DWORD, LPWSTR *)
{
    statusHandle = RegisterServiceCtrlHandlerExW(name, controlHandler, NULL);
    if (statusHandle == NULL)
        return;
    reportState(SERVICE_START_PENDING, START_WAIT_HINT);
    SetEvent(serviceEntered);
    WaitForSingleObject(serviceEnded, INFINITE);
}

static SERVICE_TABLE_ENTRYW serviceTable[] = {{name, serviceMain}, {NULL, NULL}};

/* The dispatcher's thread: returns when every service of the process has
   stopped, or at once when no service manager started the process. */
static DWORD WINAPI dispatcherThread(void *)
{
    StartServiceCtrlDispatcherW(serviceTable);
    return 0;
}

/* Whether this process's parent is the service manager's process: the
   manager creates every process of a service, on Windows as under Wine,
   so a process that some other one created was started by a person. A
   parent that is the manager does not prove a service (its id may have
   been reused): the dispatcher decides then. The dispatcher alone cannot
   be asked first, as under Wine it waits 10 s for the manager's pipe
   before it fails with ERROR_FAILED_SERVICE_CONTROLLER_CONNECT. */
static bool parentIsServiceManager(void)
{
    static const WCHAR MANAGER[] = L"services.exe";
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return true; /* unknown: the dispatcher decides */
    DWORD self = GetCurrentProcessId();
    DWORD parent = 0;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && parent == 0;
         more = Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID == self)
            parent = entry.th32ParentProcessID;
    bool manager = false;
    entry.dwSize = sizeof entry;
    for (BOOL more = parent != 0 && Process32FirstW(snapshot, &entry); more && !manager;
         more = Process32NextW(snapshot, &entry))
        manager = entry.th32ProcessID == parent && lstrcmpiW(entry.szExeFile, MANAGER) == 0;
    CloseHandle(snapshot);
    return manager;
}

bool startedByServiceManager(void)
{
    InitializeCriticalSection(&reportLock);
    /* The end is awaited in the console too. */
    serviceEnded = CreateEventW(NULL, TRUE, FALSE, NULL);
    if (!parentIsServiceManager())
        return false;
    if (MultiByteToWideChar(CP_UTF8, 0, launchConfig.serviceName, -1, name,
                            SERVICE_NAME_CAPACITY) <= 0)
        return false;
    serviceEntered = CreateEventW(NULL, TRUE, FALSE, NULL);
    HANDLE dispatcher = serviceEntered == NULL || serviceEnded == NULL
                            ? NULL
                            : CreateThread(NULL, 0, dispatcherThread, NULL, 0, NULL);
    if (dispatcher == NULL)
        return false;
    HANDLE either[] = {serviceEntered, dispatcher};
    DWORD which = WaitForMultipleObjects(2, either, FALSE, INFINITE);
    CloseHandle(dispatcher);
    if (which != WAIT_OBJECT_0)
        return false;
    /* A service starts in System32 (Wine: C:\windows), where no
       application expects to be. */
    WCHAR folder[32768];
    DWORD length = GetModuleFileNameW(NULL, folder, sizeof folder / sizeof folder[0]);
    WCHAR *slash = length > 0 && length < sizeof folder / sizeof folder[0] ? wcsrchr(folder, L'\\')
                                                                          : NULL;
    if (slash != NULL) {
        *slash = L'\0';
        SetCurrentDirectoryW(folder);
    }
    return true;
}

void serviceVmCreated(void)
{
    if (statusHandle != NULL)
        reportState(SERVICE_RUNNING, 0);
    else
        /* After the VM's own handler, so that this one is asked first. */
        SetConsoleCtrlHandler(consoleHandler, TRUE);
}

void reportServiceStopped(int exitStatus)
{
    if (InterlockedExchange(&stopReported, 1) != 0)
        return;
    if (statusHandle == NULL) {
        SetEvent(serviceEnded);
        return;
    }
    /* The process may end as soon as the manager has the report. */
    flushServiceLogs();
    EnterCriticalSection(&reportLock);
    unsigned long win32 = 0, specific = 0;
    serviceStopCodes(exitStatus, &win32, &specific);
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = SERVICE_STOPPED;
    status.dwControlsAccepted = 0;
    status.dwWin32ExitCode = win32;
    status.dwServiceSpecificExitCode = specific;
    status.dwCheckPoint = 0;
    status.dwWaitHint = 0;
    reportServiceStatus(statusHandle, &status);
    LeaveCriticalSection(&reportLock);
    SetEvent(serviceEnded);
}

void JNICALL serviceExitHook(jint exitStatus)
{
    reportServiceStopped(static_cast<int>(exitStatus));
}
