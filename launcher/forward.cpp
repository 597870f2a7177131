/* Single instance and command-line forwarding over DDE: the gate and the
 * first instance's server.
 *
 * The first start of an executable holds a named mutex for the rest of its
 * life and, once its launch is published (VM, main class and main method),
 * serves the DDE service of its instance name on a thread of its own. A
 * later start hands its argument vector over in one poke (forwardclient.cpp)
 * and ends. Each received text runs main once more on a thread of its own,
 * attached to the VM.
 */
#include <windows.h>
#include <ddeml.h>
#include <process.h>
#include <stdlib.h>
#include <string.h>

#include "forwardtext.h"
#include "launcher.h"
#include "text.h"

/* The library refuses executes, advises and connections from this same DDE
   instance itself, and sends the callback no notifications. */
static const DWORD SERVER_FLAGS = CBF_SKIP_ALLNOTIFICATIONS | CBF_FAIL_EXECUTES |
                                  CBF_FAIL_ADVISES | CBF_FAIL_SELFCONNECTIONS;

/* Thread body started for each accepted poke; written before the server
   thread starts. */
static CommandHandler commandHandler = NULL;
/* "COMMAND_LINE" in the server's DDE instance. */
static HSZ commandLineName = NULL;
/* The server's own process id. */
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
    /* The service is registered only after publication, so this wait
       returns at once; it keeps a text from ever running against a VM or
       main that is not published yet. */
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
   then belongs to that thread. The poke's answer: acknowledged when the
   text runs, and also for data that can never run (a malformed text from
   another client is dropped); not processed when a well-formed text could
   not be started, so that its sender does not take it as delivered. */
static DWORD startForwardedText(HDDEDATA data)
{
    DWORD size = DdeGetData(data, NULL, 0, 0);
    if (size == 0)
        return DDE_FACK;
    char *copy = static_cast<char *>(malloc(size));
    if (copy == NULL || DdeGetData(data, reinterpret_cast<BYTE *>(copy), size, 0) != size) {
        free(copy);
        return DDE_FNOTPROCESSED;
    }
    if (!isForwardedText(copy, size)) {
        free(copy);
        return DDE_FACK;
    }
    if (_beginthread(commandHandler, 0, copy) == static_cast<uintptr_t>(-1)) {
        free(copy);
        return DDE_FNOTPROCESSED;
    }
    return DDE_FACK;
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
        /* Answered as soon as the thread is started: the client never
           waits for main. A poke of another item runs nothing. */
        return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(
            isCommandLineItem(topic, item) ? startForwardedText(data) : DDE_FACK));
    default:
        return NULL;
    }
}

/* Server thread body: once the launch is published, registers the service
   of the instance name and runs the message loop, inside which the DDE
   library calls the server callback, for the rest of the process. */
static void commandServerThread(void *name)
{
    /* Nothing is served before the VM, the main class and the main method
       exist: a text acknowledged earlier would be lost if the launch then
       failed or the process died, while its sender had ended with 0. Until
       then later starts wait for the service, or for this process to end.
       If the launch fails, the process ends here. No DDE window exists
       while this thread waits, so nobody's DDE broadcasts wait for it. */
    if (WaitForSingleObject(launchPublished, INFINITE) != WAIT_OBJECT_0)
        _endthread();
    DWORD instance = 0;
    /* Set-up failures are not reported here: the service is missing, and
       later starts wait for it and then report their lines as not sent. */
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

/* The forwarding gate (see launcher.h). */
GateResult forwardCommandLine(CommandHandler handler, const char *name, int argc, char **argv)
{
    commandHandler = handler;
    /* Without a name there is no mutex or service to meet another start
       by: go on as a first instance with no server. */
    if (name == NULL)
        return GATE_FIRST_INSTANCE;
    /* The handle is never closed: the mutex marks this instance by its
       name for as long as the process lives. */
    HANDLE mutex = CreateMutexA(NULL, TRUE, name);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        GateResult result = sendCommandLine(mutex, name, argc, argv);
        /* GATE_FIRST_INSTANCE here: the holder ended before it served,
           and this start now holds the mutex. */
        if (result != GATE_FIRST_INSTANCE)
            return result;
    }
    /* Created before the server, which waits for it; without it nothing
       could be held back, so no server is started. */
    launchPublished = CreateEventA(NULL, TRUE, FALSE, NULL);
    if (launchPublished == NULL)
        return GATE_FIRST_INSTANCE;
    _beginthread(commandServerThread, 0, const_cast<char *>(name));
    return GATE_FIRST_INSTANCE;
}
