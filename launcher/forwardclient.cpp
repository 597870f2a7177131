/* The second start's side of forwarding: handing this start's command line
 * to the instance that holds the instance mutex.
 *
 * Several starts made at the same moment (the shell opening many files at
 * once) race the first of them: the others find its mutex held before it
 * serves, since it registers its DDE service only once its launch is
 * published. A waiting start therefore watches two things at once:
 *   - the service: it connects again after a pause that grows to a second,
 *     and at once when the DDE library announces the service's
 *     registration (XTYP_REGISTER). Under load a connection to a registered
 *     service fails now and then under Wine, and a service registered
 *     before this start set up its DDE instance is never announced to it,
 *     so an announcement only shortens the wait;
 *   - the instance mutex itself: the holder never releases it, so it comes
 *     free only when the holder has ended (crashed, or its launch failed),
 *     and the one start whose wait then succeeds holds it and becomes the
 *     first instance.
 * The conversation runs on a thread of its own, which ends before this
 * start goes on: Wine's DdeConnect leaves a window behind on the calling
 * thread each time it fails, even past DdeUninitialize, and every later
 * DdeConnect of any process sends to that window and waits for its
 * answer. A start that took the instance over never pumps messages on its
 * main thread again, so such a window there would stall every later start.
 * Only an acknowledged poke counts as delivered, and the text is poked at
 * most once: a poke that went unanswered may still have arrived, and
 * running a command line twice is worse than reporting it as not sent.
 */
#include <windows.h>
#include <ddeml.h>
#include <process.h>
#include <stdlib.h>

#include "forwardtext.h"
#include "launcher.h"

static const DWORD TRANSACTION_TIMEOUT_MS = 500;
/* How long a start waits for the holder to serve. The holder serves once
   it has created its VM and loaded the application (0.2 to 2 s on a usual
   machine, several seconds on a cold or busy one); the wait ends as soon
   as it serves or ends, so only a holder that lives on without serving
   keeps a start waiting this long. */
static const DWORD SERVICE_WAIT_MS = 10000;
/* Pauses between connections: the first, doubled after each failure up to
   the longest. Each failed DdeConnect costs Wine a window (see above). */
static const DWORD FIRST_RETRY_PAUSE_MS = 250;
static const DWORD LONGEST_RETRY_PAUSE_MS = 1000;
/* Longest time a conversation in progress is given to finish once the
   wait is over: a connection and two transactions, each bounded. */
static const DWORD FINISH_WAIT_MS = 5000;

typedef BOOL(WINAPI *AllowForegroundFunction)(DWORD processId);

/* The service this start waits for, and whether a server has announced it
   since the flag was last cleared; both used on the conversation thread
   only (the DDE library calls the callback from inside its calls and the
   message pump of that thread). */
static HSZ wantedService = NULL;
static bool serviceAnnounced = false;

/* What one conversation with the holder came to. */
enum Conversation { NOT_CONNECTED, POKE_ACKNOWLEDGED, POKE_NOT_ACKNOWLEDGED };

/* What the conversation thread came to. */
enum ClientResult {
    CLIENT_DELIVERED,     /* the poke was acknowledged */
    CLIENT_NOT_DELIVERED, /* poked without an acknowledgement, or no service
                             within the wait */
    CLIENT_STOPPED        /* told to stop before it poked */
};

/* The conversation thread's work; owned by sendCommandLine, which waits
   for the thread to end before it frees it (or leaves it to a thread
   that never ends, which dies with the process). */
struct ClientWork {
    const char *name;    /* the instance name: the service */
    const char *text;    /* the forwarded text and its size, NUL included */
    size_t size;
    HANDLE stop;         /* set when the holder has ended */
    ClientResult result; /* written by the thread before it ends */
};

/* DDE client callback of a second start: notes that a server registered
   the wanted service; it expects nothing else. */
static HDDEDATA CALLBACK commandClientCallback(UINT type, UINT format, HCONV conversation,
                                              HSZ service, HSZ instanceService, HDDEDATA data,
                                              ULONG_PTR data1, ULONG_PTR data2)
{
    if (type == XTYP_REGISTER && DdeCmpStringHandles(service, wantedService) == 0)
        serviceAnnounced = true;
    return NULL;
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

/* One conversation: connect, request the process id (for the foreground
   permission), then poke the text once, whatever the request gave. */
static Conversation converse(DWORD instance, HSZ commandLine, const char *text, size_t size)
{
    HCONV conversation = DdeConnect(instance, wantedService, commandLine, NULL);
    if (conversation == NULL)
        return NOT_CONNECTED;
    HDDEDATA reply = DdeClientTransaction(NULL, 0, conversation, commandLine, CF_TEXT,
                                          XTYP_REQUEST, TRANSACTION_TIMEOUT_MS, NULL);
    DWORD processId = 0;
    /* Only a reply of exactly a process id is trusted. */
    if (reply != NULL) {
        if (DdeGetData(reply, NULL, 0, 0) == sizeof processId) {
            DdeGetData(reply, reinterpret_cast<BYTE *>(&processId), sizeof processId, 0);
            allowForeground(processId);
        }
        DdeFreeDataHandle(reply);
    }
    /* The NUL travels with the text. Delivered only when the poke was
       answered in time with DDE_FACK: one answered "busy" or "not
       processed" still makes a transaction that succeeded. */
    DWORD flags = 0;
    HDDEDATA done = DdeClientTransaction(
        reinterpret_cast<BYTE *>(const_cast<char *>(text)), static_cast<DWORD>(size),
        conversation, commandLine, CF_TEXT, XTYP_POKE, TRANSACTION_TIMEOUT_MS, &flags);
    DdeDisconnect(conversation);
    return done != NULL && (flags & DDE_FACK) != 0 ? POKE_ACKNOWLEDGED : POKE_NOT_ACKNOWLEDGED;
}

/* Handles the messages waiting for this thread; the DDE library's own
   (a registration announced, say) call the client callback from here. */
static void pumpMessages(void)
{
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

/* Waits for the holder to serve and hands the text over; stops when stop
   is set (the holder ended) before it has poked. Times are counted in
   milliseconds from the start of the wait. */
static ClientResult waitAndSend(DWORD instance, HSZ commandLine, HANDLE stop,
                                const char *text, size_t size)
{
    const DWORD start = GetTickCount();
    DWORD pause = FIRST_RETRY_PAUSE_MS;
    DWORD nextAttempt = 0; /* the service is usually there already */
    for (;;) {
        DWORD now = GetTickCount() - start;
        if (serviceAnnounced || now >= nextAttempt || now >= SERVICE_WAIT_MS) {
            /* An announced service may still refuse a connection (seen
               under load): the pauses then start short again. */
            if (serviceAnnounced)
                pause = FIRST_RETRY_PAUSE_MS;
            serviceAnnounced = false;
            Conversation result = converse(instance, commandLine, text, size);
            if (result != NOT_CONNECTED)
                return result == POKE_ACKNOWLEDGED ? CLIENT_DELIVERED : CLIENT_NOT_DELIVERED;
            if (now >= SERVICE_WAIT_MS)
                return CLIENT_NOT_DELIVERED;
            nextAttempt = GetTickCount() - start + pause;
            pause = pause * 2 < LONGEST_RETRY_PAUSE_MS ? pause * 2 : LONGEST_RETRY_PAUSE_MS;
        }
        /* Messages already looked at would not wake the wait below. */
        pumpMessages();
        if (serviceAnnounced)
            continue;
        /* The last attempt is made when the wait is over. */
        DWORD until = nextAttempt < SERVICE_WAIT_MS ? nextAttempt : SERVICE_WAIT_MS;
        now = GetTickCount() - start;
        DWORD woken = MsgWaitForMultipleObjects(1, &stop, FALSE, until > now ? until - now : 0,
                                                QS_ALLINPUT);
        if (woken == WAIT_OBJECT_0)
            return CLIENT_STOPPED;
        if (woken == WAIT_FAILED)
            return CLIENT_NOT_DELIVERED;
        pumpMessages();
    }
}

/* Conversation thread body: holds the DDE client instance, and with it
   every window the DDE library makes, for as long as the thread lives. */
static unsigned __stdcall conversationThread(void *argument)
{
    ClientWork *work = static_cast<ClientWork *>(argument);
    work->result = CLIENT_NOT_DELIVERED;
    DWORD instance = 0;
    if (DdeInitializeA(&instance, commandClientCallback, APPCMD_CLIENTONLY, 0) ==
        DMLERR_NO_ERROR) {
        wantedService = DdeCreateStringHandleA(instance, work->name, CP_WINANSI);
        HSZ commandLine = DdeCreateStringHandleA(instance, COMMAND_LINE, CP_WINANSI);
        if (wantedService != NULL && commandLine != NULL)
            work->result = waitAndSend(instance, commandLine, work->stop, work->text, work->size);
        /* Ending the DDE instance releases its string handles. */
        DdeUninitialize(instance);
    }
    return 0;
}

/* What the main thread makes of the conversation's result: it holds the
   mutex when the holder ended, and then the start is taken over unless
   the conversation already got as far as its poke. */
static GateResult outcomeOf(ClientResult result, bool holdsMutex, HANDLE mutex)
{
    if (holdsMutex && result == CLIENT_STOPPED)
        return GATE_FIRST_INSTANCE;
    /* Handed over (or tried to) just before the holder ended: running the
       line here as well could run it twice, so the instance is left to
       another start. */
    if (holdsMutex)
        ReleaseMutex(mutex);
    return result == CLIENT_DELIVERED ? GATE_FORWARDED : GATE_NOT_FORWARDED;
}

/* Releases the conversation's work and the text in it. */
static void freeWork(ClientWork *work)
{
    if (work->stop != NULL)
        CloseHandle(work->stop);
    free(const_cast<char *>(work->text));
    free(work);
}

/* Hands argv over to the instance that holds mutex (see launcher.h). The
   main thread waits on the mutex while the conversation thread waits for
   the service; the main thread never makes a window. */
GateResult sendCommandLine(void *mutex, const char *name, int argc, char **argv)
{
    ClientWork *work = static_cast<ClientWork *>(calloc(1, sizeof(ClientWork)));
    if (work == NULL)
        return GATE_NOT_FORWARDED;
    work->name = name;
    work->text = buildForwardedText(argc, argv, &work->size);
    work->stop = CreateEventA(NULL, TRUE, FALSE, NULL);
    /* _beginthreadex, unlike _beginthread, gives a handle to wait on: the
       start goes on only once the thread and its windows are gone. */
    HANDLE thread = NULL;
    if (work->text != NULL && work->stop != NULL)
        thread = reinterpret_cast<HANDLE>(
            _beginthreadex(NULL, 0, conversationThread, work, 0, NULL));
    if (thread == NULL) {
        freeWork(work);
        return GATE_NOT_FORWARDED;
    }
    HANDLE either[2] = {mutex, thread};
    DWORD woken = WaitForMultipleObjects(2, either, FALSE, SERVICE_WAIT_MS + FINISH_WAIT_MS);
    bool holdsMutex = woken == WAIT_OBJECT_0 || woken == WAIT_ABANDONED_0;
    SetEvent(work->stop);
    /* A conversation in progress finishes within its timeouts. One that
       does not is given up: its work stays with the thread, which dies
       with the process. */
    if (WaitForSingleObject(thread, FINISH_WAIT_MS) != WAIT_OBJECT_0) {
        if (holdsMutex)
            ReleaseMutex(mutex);
        return GATE_NOT_FORWARDED;
    }
    CloseHandle(thread);
    GateResult outcome = outcomeOf(work->result, holdsMutex, mutex);
    freeWork(work);
    return outcome;
}
