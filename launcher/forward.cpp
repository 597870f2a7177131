/* Single instance and command-line forwarding over DDE.
 *
 * The first start of an executable holds a named mutex and serves the DDE
 * service of its instance name on a thread of its own; a later start hands
 * its argument vector over in one poke and ends. Each received text runs
 * main once more on a thread of its own, attached to the VM. Failures of
 * the conversation are not reported: a second start ends with 0 whatever
 * became of its text.
 */
#include <windows.h>
#include <ddeml.h>
#include <process.h>
#include <stdlib.h>
#include <string.h>

#include "forwardtext.h"
#include "launcher.h"
#include "text.h"

static const char COMMAND_LINE[] = "COMMAND_LINE";

/* The library refuses executes, advises and connections from this same DDE
   instance itself, and sends the callback no notifications. */
static const DWORD SERVER_FLAGS = CBF_SKIP_ALLNOTIFICATIONS | CBF_FAIL_EXECUTES |
                                  CBF_FAIL_ADVISES | CBF_FAIL_SELFCONNECTIONS;
static const DWORD TRANSACTION_TIMEOUT_MS = 500;

typedef BOOL(WINAPI *AllowForegroundFunction)(DWORD processId);

/* Thread body started for each accepted poke; written before the server
   thread starts. */
static CommandHandler commandHandler = NULL;
/* "COMMAND_LINE" in this process's DDE instance (server or client). */
static HSZ commandLineName = NULL;
/* The server's own process id, or the id a client received. */
static DWORD processIdValue = 0;
/* The reply to every request, made once when the server starts. */
static HDDEDATA processIdData = NULL;
/* Manual-reset event, set once the VM handle, the main class and the main
   method are all published; forwarded texts wait for it. */
static HANDLE launchPublished = NULL;

/* "QUELVAN:MUTEX:" + the executable's file name, in new memory. */
char *instanceName(void)
{
    char path[PATH_CAPACITY];
    char *name = static_cast<char *>(malloc(OPTION_CAPACITY));
    if (name == NULL || !getModulePath(path, sizeof path)) {
        free(name);
        return NULL;
    }
    const char *slash = findLastChar(path, '\\');
    if (!copyText(name, OPTION_CAPACITY, "QUELVAN:MUTEX:") ||
        !appendText(name, OPTION_CAPACITY, slash == NULL ? path : slash + 1)) {
        free(name);
        return NULL;
    }
    return name;
}

/* Marks the launch as published: from now on forwarded texts may run. */
void signalLaunchPublished(void)
{
    if (launchPublished != NULL)
        SetEvent(launchPublished);
}

/* Attaches the calling thread to the VM; its own environment, or NULL when
   the VM refuses (for instance while it is being destroyed). */
static JNIEnv *attachCurrentThread(void)
{
    JNIEnv *env = NULL;
    if (vmHandle->AttachCurrentThread(reinterpret_cast<void **>(&env), NULL) != JNI_OK)
        return NULL;
    return env;
}

/* Detaches the calling thread, which releases its local references; the
   VM's result code. */
static jint detachCurrentThread(void)
{
    return vmHandle->DetachCurrentThread();
}

/* Calls main with lines 1..count-1 through this thread's own environment;
   line 0, the second instance's program name, is not passed. An exception
   (thrown by main or by a failed conversion) is described and cleared. */
static void callForwardedMain(JNIEnv *env, char **lines, int count)
{
    jobjectArray arguments = argumentArray(env, count, lines);
    if (arguments != NULL)
        env->CallStaticVoidMethod(mainClass, mainMethod, arguments);
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        env->ExceptionClear();
    }
}

/* Forwarding-thread body: waits until the launch has published the VM and
   main, runs main with the forwarded arguments, and releases the text. */
void runForwardedMain(void *text)
{
    char *received = static_cast<char *>(text);
    int count = 0;
    char **lines = splitLines(received, &count);
    /* A text that came before publication waits here; if the launch fails,
       the process ends and the text with it. */
    if (lines != NULL && WaitForSingleObject(launchPublished, INFINITE) == WAIT_OBJECT_0) {
        JNIEnv *env = attachCurrentThread();
        if (env != NULL) {
            callForwardedMain(env, lines, count);
            detachCurrentThread();
        }
    }
    free(lines);
    free(received);
    _endthread();
}

/* True when the names are the topic and item "COMMAND_LINE". Wine's DDE
   library sometimes hands over a poke of a well-formed client with a null
   item handle (topic and data intact), more often under load; no client
   can send a null item itself, so a null item on this topic is taken as
   "COMMAND_LINE" rather than losing the forwarded text. */
static bool isCommandLineItem(HSZ topic, HSZ item)
{
    return topic == commandLineName && (item == commandLineName || item == NULL);
}

/* Copies a poked text and starts the command handler on the copy, which
   then belongs to that thread. Data that cannot be run is dropped. */
static void startForwardedText(HDDEDATA data)
{
    DWORD size = DdeGetData(data, NULL, 0, 0);
    if (size == 0)
        return;
    char *copy = static_cast<char *>(malloc(size));
    if (copy == NULL)
        return;
    if (DdeGetData(data, reinterpret_cast<BYTE *>(copy), size, 0) != size ||
        !isForwardedText(copy, size) ||
        _beginthread(commandHandler, 0, copy) == static_cast<uintptr_t>(-1))
        free(copy);
}

/* DDE server callback, on the server thread: accepts the "COMMAND_LINE"
   topic, answers requests with the process id, runs pokes. */
static HDDEDATA CALLBACK commandServerCallback(UINT type, UINT format, HCONV conversation,
                                              HSZ topic, HSZ item, HDDEDATA data,
                                              ULONG_PTR data1, ULONG_PTR data2)
{
    switch (type) {
    case XTYP_CONNECT:
        return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(topic == commandLineName));
    case XTYP_REQUEST:
        return isCommandLineItem(topic, item) ? processIdData : NULL;
    case XTYP_POKE:
        /* Acknowledged as soon as the thread is started: the client never
           waits for main. */
        if (isCommandLineItem(topic, item))
            startForwardedText(data);
        return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DDE_FACK));
    default:
        return NULL;
    }
}

/* DDE client callback of a second instance: it expects nothing. */
static HDDEDATA CALLBACK commandClientCallback(UINT type, UINT format, HCONV conversation,
                                              HSZ topic, HSZ item, HDDEDATA data,
                                              ULONG_PTR data1, ULONG_PTR data2)
{
    return NULL;
}

/* Server thread body: registers the service of the instance name and runs
   the message loop, inside which the DDE library calls the server callback,
   for the rest of the process. */
static void commandServerThread(void *name)
{
    DWORD instance = 0;
    /* Set-up failures are not reported: the service is simply missing and
       later starts cannot connect. */
    DdeInitializeA(&instance, commandServerCallback, SERVER_FLAGS, 0);
    HSZ service = DdeCreateStringHandleA(instance, static_cast<const char *>(name), CP_WINANSI);
    commandLineName = DdeCreateStringHandleA(instance, COMMAND_LINE, CP_WINANSI);
    /* One application-owned handle answers any number of requests. */
    processIdValue = GetCurrentProcessId();
    processIdData = DdeCreateDataHandle(instance, reinterpret_cast<BYTE *>(&processIdValue),
                                        sizeof processIdValue, 0, commandLineName, CF_TEXT,
                                        HDATA_APPOWNED);
    /* Everything the callback reads is set: now clients may come. */
    DdeNameService(instance, service, NULL, DNS_REGISTER);

    MSG message;
    /* GetMessage gives -1 on an error, which would otherwise spin. */
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    DdeUninitialize(instance);
    _endthread();
}

/* Gives the first instance the right to bring its window to the front;
   looked up at run time since older systems lack the function. */
static void allowForeground(DWORD processId)
{
    HMODULE user32 = LoadLibraryA("user32.dll");
    if (user32 == NULL)
        return;
    AllowForegroundFunction allow = reinterpret_cast<AllowForegroundFunction>(
        reinterpret_cast<void (*)(void)>(GetProcAddress(user32, "AllowSetForegroundWindow")));
    if (allow != NULL)
        allow(processId);
    FreeLibrary(user32);
}

/* Second instance: hands the argument vector to the running instance in
   one conversation (request, foreground permission, poke). No step is
   checked but the reply's size: a lost text is not reported. */
static void sendCommandLine(const char *name, int argc, char **argv)
{
    DWORD instance = 0;
    DdeInitializeA(&instance, commandClientCallback, APPCMD_CLIENTONLY, 0);
    HSZ service = DdeCreateStringHandleA(instance, name, CP_WINANSI);
    commandLineName = DdeCreateStringHandleA(instance, COMMAND_LINE, CP_WINANSI);
    size_t size = 0;
    char *text = buildForwardedText(argc, argv, &size);

    HCONV conversation = DdeConnect(instance, service, commandLineName, NULL);
    HDDEDATA reply = DdeClientTransaction(NULL, 0, conversation, commandLineName, CF_TEXT,
                                          XTYP_REQUEST, TRANSACTION_TIMEOUT_MS, NULL);
    /* Only a reply of exactly a process id is trusted. */
    if (reply != NULL && DdeGetData(reply, NULL, 0, 0) == sizeof processIdValue) {
        DdeGetData(reply, reinterpret_cast<BYTE *>(&processIdValue), sizeof processIdValue, 0);
        allowForeground(processIdValue);
    }
    /* The NUL travels with the text. */
    if (text != NULL)
        DdeClientTransaction(reinterpret_cast<BYTE *>(text), static_cast<DWORD>(size),
                             conversation, commandLineName, CF_TEXT, XTYP_POKE,
                             TRANSACTION_TIMEOUT_MS, NULL);
    DdeDisconnect(conversation);
    /* Ending the DDE instance releases its handles and the reply. */
    DdeUninitialize(instance);
    free(text);
}

/* The forwarding gate: 1 for a second instance once it has tried to hand
   its command line over; otherwise the result of starting the server
   thread (never 1). */
uintptr_t forwardCommandLine(CommandHandler handler, const char *name, int argc, char **argv)
{
    const uintptr_t NOT_STARTED = static_cast<uintptr_t>(-1);
    commandHandler = handler;
    /* Without a name there is no mutex or service to meet another start
       by: go on as a first instance with no server. */
    if (name == NULL)
        return NOT_STARTED;
    /* The handle is never closed: the mutex marks this instance by its
       name for as long as the process lives. */
    CreateMutexA(NULL, TRUE, name);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        sendCommandLine(name, argc, argv);
        return 1;
    }
    /* Created before the server, so that no text can look for it in vain;
       without it no text could be held back, so no server is started. */
    launchPublished = CreateEventA(NULL, TRUE, FALSE, NULL);
    if (launchPublished == NULL)
        return NOT_STARTED;
    return _beginthread(commandServerThread, 0, const_cast<char *>(name));
}
