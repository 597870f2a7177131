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
#include <wchar.h>

#include "paths/codepage.h"
#include "forward/forwardtext.h"
#include "vmstate.h"
#include "paths/paths.h"
#include "forward/forward.h"

/* The library refuses executes, advises and connections from this same DDE
   instance itself, and sends the callback no notifications. */
static const DWORD SERVER_FLAGS = CBF_SKIP_ALLNOTIFICATIONS | CBF_FAIL_EXECUTES |
                                  CBF_FAIL_ADVISES | CBF_FAIL_SELFCONNECTIONS;

/* "COMMAND_LINE" and "COMMAND_LINE_UTF16" in the server's DDE instance. */
static HSZ commandLineName = NULL;
static HSZ utf16Name = NULL;
/* The server's own process id, and the reply that tells a sender that the
   UTF-16 form is taken. */
static DWORD processIdValue = 0;
static Utf16FormReply utf16FormReply = {0, UTF16_TEXT_FORM};
/* The replies to every request, made once when the server starts. */
static HDDEDATA processIdData = NULL;
static HDDEDATA utf16FormData = NULL;
/* Manual-reset event, set once the VM handle, the main class and the main
   method are all published; forwarded texts wait for it. */
static HANDLE launchPublished = NULL;

/* "QUELVAN:MUTEX:" + the executable's file name, exact and, when it fits
   the code page, in ANSI bytes, both in one block of new memory. The path
   must fit where earlier versions read it: fewer than PATH_CAPACITY bytes
   in the code page. */
InstanceName *instanceName(void)
{
    /* Each unit takes at least a byte in the code page, so a path that
       fits PATH_CAPACITY bytes fits as many units. */
    wchar_t path[PATH_CAPACITY];
    wchar_t wide[OPTION_CAPACITY] = L"QUELVAN:MUTEX:";
    if (!getModulePathWide(path, PATH_CAPACITY) || ansiLength(path) >= PATH_CAPACITY)
        return NULL;
    const wchar_t *slash = wcsrchr(path, L'\\');
    wcscat(wide, slash == NULL ? path : slash + 1);

    char *ansi = exactAnsiText(wide);
    size_t wideBytes = (wcslen(wide) + 1) * sizeof(wchar_t);
    size_t ansiBytes = ansi == NULL ? 0 : strlen(ansi) + 1;
    InstanceName *name =
        static_cast<InstanceName *>(malloc(sizeof(InstanceName) + wideBytes + ansiBytes));
    if (name != NULL) {
        /* The exact name right after the record, the ANSI bytes after it. */
        wchar_t *wideCopy = reinterpret_cast<wchar_t *>(name + 1);
        char *ansiCopy = reinterpret_cast<char *>(wideCopy) + wideBytes;
        memcpy(wideCopy, wide, wideBytes);
        if (ansi != NULL)
            memcpy(ansiCopy, ansi, ansiBytes);
        name->wide = wideCopy;
        name->ansi = ansi != NULL ? ansiCopy : NULL;
    }
    free(ansi);
    return name;
}

/* The instance mutex, by the name's ANSI bytes as earlier versions made
   it, or by the exact name. */
HANDLE createInstanceMutex(const InstanceName *name)
{
    if (name == NULL)
        return CreateMutexW(NULL, TRUE, NULL);
    if (name->ansi != NULL)
        return CreateMutexA(NULL, TRUE, name->ansi);
    return CreateMutexW(NULL, TRUE, name->wide);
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
static void callForwardedMain(JNIEnv *env, wchar_t **lines, int count)
{
    jobjectArray arguments = argumentArray(env, count, lines);
    if (arguments != NULL)
        env->CallStaticVoidMethod(mainClass, mainMethod, arguments);
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        env->ExceptionClear();
    }
}

/* Forwarding-thread body, started for each accepted poke with a text in
   the UTF-16 form (the server converts the ANSI form first): waits until
   the launch has published the VM and main, runs main with the forwarded
   arguments, and releases the text. */
static void runForwardedMain(void *text)
{
    wchar_t *received = static_cast<wchar_t *>(text);
    int count = 0;
    wchar_t **lines = splitLines(received, &count);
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

/* The forms of text a transaction can name. */
enum TextForm { NO_FORM, ANSI_FORM, UTF16_FORM };

/* The form a transaction on the topic "COMMAND_LINE" names by its item.
   Wine's DDE library sometimes hands over a transaction of a well-formed
   client with a null item handle (topic, format and data intact), more
   often under load, when the item's global atom went before the poke
   arrived (a later start holds it, see forwardclient.cpp; earlier
   versions do not); no client can send a null item itself, so a null item
   is taken for the item the format goes with: only the UTF-16 form is
   sent as CF_UNICODETEXT. */
static TextForm formOf(HSZ topic, HSZ item, UINT format)
{
    if (topic != commandLineName)
        return NO_FORM;
    if (item == commandLineName)
        return ANSI_FORM;
    if (item == utf16Name)
        return UTF16_FORM;
    if (item == NULL)
        return format == CF_UNICODETEXT ? UTF16_FORM : ANSI_FORM;
    return NO_FORM;
}

/* The UTF-16 form of a received ANSI text: each line read as the narrow
   functions read it, as main has always received it. NULL without
   memory. */
static wchar_t *utf16FromAnsiText(char *text)
{
    int count = 0;
    char **lines = splitLines(text, &count);
    if (lines == NULL)
        return NULL;
    wchar_t **converted = static_cast<wchar_t **>(calloc(static_cast<size_t>(count), sizeof(wchar_t *)));
    bool whole = converted != NULL;
    for (int i = 0; whole && i < count; i++) {
        converted[i] = wideFromAnsi(lines[i]);
        whole = converted[i] != NULL;
    }
    size_t units = 0;
    wchar_t *result = whole ? buildForwardedText(count, converted, &units) : NULL;
    for (int i = 0; converted != NULL && i < count; i++)
        free(converted[i]);
    free(converted);
    free(lines);
    return result;
}

/* Starts a forwarding thread on a text in the UTF-16 form, which then
   belongs to that thread; false (the text freed) when it cannot start. */
static bool startHandler(wchar_t *text)
{
    if (_beginthread(runForwardedMain, 0, text) == static_cast<uintptr_t>(-1)) {
        free(text);
        return false;
    }
    return true;
}

/* Copies poked data of size bytes into new memory; NULL when it cannot. */
static void *copyData(HDDEDATA data, DWORD size)
{
    void *copy = malloc(size);
    if (copy == NULL || DdeGetData(data, static_cast<BYTE *>(copy), size, 0) != size) {
        free(copy);
        return NULL;
    }
    return copy;
}

/* Runs a poked ANSI text, or a whole UTF-16 text that arrived as one. The
   poke's answer: acknowledged when the text runs, and also for data that
   can never run (a malformed text from another client is dropped, as it
   always was); not processed when a well-formed text could not be
   started, so that its sender does not take it as delivered. */
static DWORD startAnsiText(HDDEDATA data)
{
    DWORD size = DdeGetData(data, NULL, 0, 0);
    if (size == 0)
        return DDE_FACK;
    char *copy = static_cast<char *>(copyData(data, size));
    if (copy == NULL)
        return DDE_FNOTPROCESSED;
    if (!isForwardedText(copy, size)) {
        /* Under load Wine's DDE library now and then hands over a poke of
           the UTF-16 form with its item lost and its format with it, so
           that it arrives here: a whole UTF-16 text is run as what it is,
           never dropped for its label. Its sender was acknowledged. */
        wchar_t *wide = reinterpret_cast<wchar_t *>(copy);
        if (size % sizeof(wchar_t) == 0 && isForwardedText(wide, size / sizeof(wchar_t)))
            return startHandler(wide) ? DDE_FACK : DDE_FNOTPROCESSED;
        free(copy);
        return DDE_FACK;
    }
    wchar_t *text = utf16FromAnsiText(copy);
    free(copy);
    return text != NULL && startHandler(text) ? DDE_FACK : DDE_FNOTPROCESSED;
}

/* Runs a poked UTF-16 text. Data that is no such text is not processed:
   its sender learns that it did not run. */
static DWORD startUtf16Text(HDDEDATA data)
{
    DWORD size = DdeGetData(data, NULL, 0, 0);
    if (size == 0 || size % sizeof(wchar_t) != 0)
        return DDE_FNOTPROCESSED;
    wchar_t *copy = static_cast<wchar_t *>(copyData(data, size));
    if (copy == NULL)
        return DDE_FNOTPROCESSED;
    if (!isForwardedText(copy, size / sizeof(wchar_t))) {
        free(copy);
        return DDE_FNOTPROCESSED;
    }
    return startHandler(copy) ? DDE_FACK : DDE_FNOTPROCESSED;
}

/* DDE server callback, on the server thread: accepts the "COMMAND_LINE"
   topic, answers requests with the process id (and for the UTF-16 form
   the form it takes), runs pokes. */
static HDDEDATA CALLBACK commandServerCallback(UINT type, UINT format, HCONV conversation,
                                              HSZ topic, HSZ item, HDDEDATA data,
                                              ULONG_PTR data1, ULONG_PTR data2)
{
    switch (type) {
    case XTYP_CONNECT:
        return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(topic == commandLineName));
    case XTYP_REQUEST:
        switch (formOf(topic, item, format)) {
        case ANSI_FORM:
            return processIdData;
        case UTF16_FORM:
            return utf16FormData;
        case NO_FORM:
            break;
        }
        return NULL;
    case XTYP_POKE:
        /* Answered as soon as the thread is started: the client never
           waits for main. A poke of another item runs nothing. */
        switch (formOf(topic, item, format)) {
        case ANSI_FORM:
            return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(startAnsiText(data)));
        case UTF16_FORM:
            return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(startUtf16Text(data)));
        case NO_FORM:
            break;
        }
        return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DDE_FACK));
    default:
        return NULL;
    }
}

/* Server thread body: once the launch is published, registers the service
   of the instance name and runs the message loop, inside which the DDE
   library calls the server callback, for the rest of the process. */
static void commandServerThread(void *argument)
{
    const InstanceName *name = static_cast<const InstanceName *>(argument);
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
       later starts wait for it and then report their lines as not sent.
       A name outside the code page needs a Unicode DDE instance: Wine's
       ANSI one does not match such a service when a client connects. */
    HSZ service = NULL;
    if (name->ansi != NULL) {
        DdeInitializeA(&instance, commandServerCallback, SERVER_FLAGS, 0);
        service = DdeCreateStringHandleA(instance, name->ansi, CP_WINANSI);
    } else {
        DdeInitializeW(&instance, commandServerCallback, SERVER_FLAGS, 0);
        service = DdeCreateStringHandleW(instance, name->wide, CP_WINUNICODE);
    }
    commandLineName = DdeCreateStringHandleA(instance, COMMAND_LINE, CP_WINANSI);
    utf16Name = DdeCreateStringHandleA(instance, COMMAND_LINE_UTF16, CP_WINANSI);
    /* One application-owned handle per item answers any number of
       requests. */
    processIdValue = GetCurrentProcessId();
    processIdData = DdeCreateDataHandle(instance, reinterpret_cast<BYTE *>(&processIdValue),
                                        sizeof processIdValue, 0, commandLineName, CF_TEXT,
                                        HDATA_APPOWNED);
    utf16FormReply.processId = processIdValue;
    utf16FormData = DdeCreateDataHandle(instance, reinterpret_cast<BYTE *>(&utf16FormReply),
                                        sizeof utf16FormReply, 0, utf16Name, CF_UNICODETEXT,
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

/* The forwarding gate (see forward.h). */
GateResult forwardCommandLine(const InstanceName *name, int argc, wchar_t **argv)
{
    /* Without a name there is no mutex or service to meet another start
       by: go on as a first instance with no server. */
    if (name == NULL)
        return GATE_FIRST_INSTANCE;
    /* The handle is never closed: the mutex marks this instance by its
       name for as long as the process lives. */
    HANDLE mutex = createInstanceMutex(name);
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
    _beginthread(commandServerThread, 0, const_cast<InstanceName *>(name));
    return GATE_FIRST_INSTANCE;
}
