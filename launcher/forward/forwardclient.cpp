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
 * A command line with characters outside the ANSI code page goes in the
 * UTF-16 form (forwardtext.h), and only to a holder whose reply to the
 * request says that it takes that form: an earlier version would
 * acknowledge the poke and drop it.
 */
#include <windows.h>
#include <ddeml.h>
#include <process.h>
#include <stdlib.h>

#include "paths/codepage.h"
#include "forward/forwardtext.h"
#include "forward/forward.h"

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
enum Conversation {
    NOT_CONNECTED,         /* no conversation, or no answer to the request
                              of the UTF-16 form in time: nothing was sent,
                              and it may be tried again */
    NOT_TAKEN,             /* the holder does not take the UTF-16 form */
    POKE_ACKNOWLEDGED,
    POKE_NOT_ACKNOWLEDGED
};

/* What the conversation thread came to. */
enum ClientResult {
    CLIENT_DELIVERED,     /* the poke was acknowledged */
    CLIENT_NOT_DELIVERED, /* poked without an acknowledgement, or no service
                             within the wait */
    CLIENT_NOT_TAKEN,     /* the holder does not take the UTF-16 form;
                             nothing was sent */
    CLIENT_STOPPED        /* told to stop before it poked */
};

/* The conversation thread's work; owned by sendCommandLine, which waits
   for the thread to end before it frees it (or leaves it to a thread
   that never ends, which dies with the process). */
struct ClientWork {
    const InstanceName *name; /* the instance name: the service */
    const void *text;         /* the forwarded text and its size in bytes, */
    size_t size;              /* NUL included */
    bool utf16;               /* the text is in the UTF-16 form */
    HANDLE stop;              /* set when the holder has ended */
    ClientResult result;      /* written by the thread before it ends */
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

/* Requests the process id on the item of the ANSI form; a reply of
   exactly a process id gives the holder the foreground permission. */
static void requestAnsiForm(HCONV conversation, HSZ item)
{
    HDDEDATA reply = DdeClientTransaction(NULL, 0, conversation, item, CF_TEXT, XTYP_REQUEST,
                                          TRANSACTION_TIMEOUT_MS, NULL);
    DWORD processId = 0;
    /* Only a reply of exactly a process id is trusted. */
    if (reply != NULL) {
        if (DdeGetData(reply, NULL, 0, 0) == sizeof processId) {
            DdeGetData(reply, reinterpret_cast<BYTE *>(&processId), sizeof processId, 0);
            allowForeground(processId);
        }
        DdeFreeDataHandle(reply);
    }
}

/* What the holder answered to the request of the UTF-16 form. */
enum Utf16Answer {
    TAKES_UTF16,   /* its reply names the form */
    REFUSES_UTF16, /* it refused the request, as an earlier version does,
                      or gave a reply of another kind (an earlier version
                      whose DDE library lost the item answers with its
                      process id) */
    NO_ANSWER      /* none in time, or the conversation failed */
};

/* Requests the item of the UTF-16 form; a holder that takes it gets the
   foreground permission. */
static Utf16Answer requestUtf16Form(DWORD instance, HCONV conversation, HSZ item)
{
    /* A failure left from an earlier call would be taken for this one's. */
    DdeGetLastError(instance);
    HDDEDATA reply = DdeClientTransaction(NULL, 0, conversation, item, CF_UNICODETEXT,
                                          XTYP_REQUEST, TRANSACTION_TIMEOUT_MS, NULL);
    if (reply == NULL)
        return DdeGetLastError(instance) == DMLERR_NOTPROCESSED ? REFUSES_UTF16 : NO_ANSWER;
    Utf16FormReply answer = {0, 0};
    bool takes = DdeGetData(reply, NULL, 0, 0) == sizeof answer &&
                 DdeGetData(reply, reinterpret_cast<BYTE *>(&answer), sizeof answer, 0) ==
                     sizeof answer &&
                 answer.form == UTF16_TEXT_FORM;
    DdeFreeDataHandle(reply);
    if (!takes)
        return REFUSES_UTF16;
    allowForeground(answer.processId);
    return TAKES_UTF16;
}

/* One conversation: connect, request the process id (for the foreground
   permission), then poke the text once. The ANSI form is poked whatever
   the request gave; the UTF-16 form only when the holder takes it. */
static Conversation converse(DWORD instance, HSZ commandLine, HSZ utf16Item,
                             const ClientWork *work)
{
    HCONV conversation = DdeConnect(instance, wantedService, commandLine, NULL);
    if (conversation == NULL)
        return NOT_CONNECTED;
    HSZ item = work->utf16 ? utf16Item : commandLine;
    if (!work->utf16) {
        requestAnsiForm(conversation, item);
    } else {
        Utf16Answer answer = requestUtf16Form(instance, conversation, item);
        if (answer != TAKES_UTF16) {
            DdeDisconnect(conversation);
            return answer == REFUSES_UTF16 ? NOT_TAKEN : NOT_CONNECTED;
        }
    }
    /* The NUL travels with the text. Delivered only when the poke was
       answered in time with DDE_FACK: one answered "busy" or "not
       processed" still makes a transaction that succeeded. */
    DWORD flags = 0;
    HDDEDATA done = DdeClientTransaction(
        static_cast<BYTE *>(const_cast<void *>(work->text)), static_cast<DWORD>(work->size),
        conversation, item, work->utf16 ? CF_UNICODETEXT : CF_TEXT, XTYP_POKE,
        TRANSACTION_TIMEOUT_MS, &flags);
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
static ClientResult waitAndSend(DWORD instance, HSZ commandLine, HSZ utf16Item,
                                const ClientWork *work)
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
            Conversation result = converse(instance, commandLine, utf16Item, work);
            if (result == NOT_TAKEN)
                return CLIENT_NOT_TAKEN;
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
        HANDLE stop = work->stop;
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
    /* The service by the name's ANSI bytes, as earlier versions name it;
       a name outside the code page needs a Unicode DDE instance (as on the
       server's side). */
    const InstanceName *name = work->name;
    /* Both item names are held in the global atom table for as long as the
       conversation may use them. A poke's item travels as a global atom,
       and under Wine, with many starts at once, some process's DDE library
       now and then deletes that atom once too often while the poke is on
       its way: the holder then reads a null item (measured: 1,203 of 9,145
       pokes of the ANSI form, whose item is also the topic, and 5 of 8,978
       of the UTF-16 form), or, once the freed atom has been given to
       another name, an item of that name, whose poke it acknowledges and
       runs nothing. With this start's own reference the atom outlives the
       poke: no null item in 3,656 pokes. */
    const ATOM heldItems[] = {GlobalAddAtomA(COMMAND_LINE), GlobalAddAtomA(COMMAND_LINE_UTF16)};
    UINT status = name->ansi != NULL
                      ? DdeInitializeA(&instance, commandClientCallback, APPCMD_CLIENTONLY, 0)
                      : DdeInitializeW(&instance, commandClientCallback, APPCMD_CLIENTONLY, 0);
    if (status == DMLERR_NO_ERROR) {
        wantedService = name->ansi != NULL
                            ? DdeCreateStringHandleA(instance, name->ansi, CP_WINANSI)
                            : DdeCreateStringHandleW(instance, name->wide, CP_WINUNICODE);
        HSZ commandLine = DdeCreateStringHandleA(instance, COMMAND_LINE, CP_WINANSI);
        HSZ utf16Item = DdeCreateStringHandleA(instance, COMMAND_LINE_UTF16, CP_WINANSI);
        if (wantedService != NULL && commandLine != NULL && utf16Item != NULL)
            work->result = waitAndSend(instance, commandLine, utf16Item, work);
        /* Ending the DDE instance releases its string handles. */
        DdeUninitialize(instance);
    }
    for (ATOM held : heldItems) {
        if (held != 0)
            GlobalDeleteAtom(held);
    }
    return 0;
}

/* What the main thread makes of the conversation's result: it holds the
   mutex when the holder ended, and then the start is taken over unless
   the conversation already got as far as its poke. */
static GateResult outcomeOf(ClientResult result, bool holdsMutex, HANDLE mutex)
{
    /* Nothing was sent: this start may run its line itself. */
    if (holdsMutex && (result == CLIENT_STOPPED || result == CLIENT_NOT_TAKEN))
        return GATE_FIRST_INSTANCE;
    /* Handed over (or tried to) just before the holder ended: running the
       line here as well could run it twice, so the instance is left to
       another start. */
    if (holdsMutex)
        ReleaseMutex(mutex);
    if (result == CLIENT_NOT_TAKEN)
        return GATE_NOT_TAKEN;
    return result == CLIENT_DELIVERED ? GATE_FORWARDED : GATE_NOT_FORWARDED;
}

/* Releases the conversation's work and the text in it. */
static void freeWork(ClientWork *work)
{
    if (work->stop != NULL)
        CloseHandle(work->stop);
    free(const_cast<void *>(work->text));
    free(work);
}

/* The forwarded text of argv in new memory, its size in bytes in *size:
   the ANSI form when every entry fits the code page, as earlier versions
   sent it byte for byte, else the UTF-16 form (*utf16 set). NULL without
   memory. */
static void *forwardedText(int argc, wchar_t **argv, size_t *size, bool *utf16)
{
    char **ansi = static_cast<char **>(calloc(static_cast<size_t>(argc), sizeof(char *)));
    if (ansi == NULL)
        return NULL;
    bool fits = true;
    for (int i = 0; fits && i < argc; i++) {
        ansi[i] = exactAnsiText(argv[i]);
        fits = ansi[i] != NULL;
    }
    void *text = NULL;
    *utf16 = !fits;
    if (fits) {
        text = buildForwardedText(argc, ansi, size);
    } else {
        size_t units = 0;
        text = buildForwardedText(argc, argv, &units);
        *size = units * sizeof(wchar_t);
    }
    for (int i = 0; i < argc; i++)
        free(ansi[i]);
    free(ansi);
    return text;
}

/* Hands argv over to the instance that holds mutex (see forward.h). The
   main thread waits on the mutex while the conversation thread waits for
   the service; the main thread never makes a window. */
GateResult sendCommandLine(void *mutex, const InstanceName *name, int argc, wchar_t **argv)
{
    ClientWork *work = static_cast<ClientWork *>(calloc(1, sizeof(ClientWork)));
    if (work == NULL)
        return GATE_NOT_FORWARDED;
    work->name = name;
    work->text = forwardedText(argc, argv, &work->size, &work->utf16);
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
