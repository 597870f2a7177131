/*
 * A raw DDE client for the forwarding tests: it talks to a running first
 * instance the way another program might, including in ways the
 * launcher's own client never does. Test code only.
 *
 *   ddeclient <service> probe
 *       connect on "COMMAND_LINE"; exit status 0 when connected, else 1
 *   ddeclient <service> connect <topic>
 *       prints "connected" or "refused"
 *   ddeclient <service> request <item>
 *       on topic "COMMAND_LINE"; prints "data <size> <hex bytes>" or "nodata"
 *   ddeclient <service> poke <item> <hex bytes>
 *       on topic "COMMAND_LINE"; pokes exactly those bytes ("-" for none)
 *       and prints "ack <result flags in hex>" or "noack <DDE error in hex>"
 *   ddeclient <service> serve <hex bytes> <record file> [stall|earlier]
 *       stands in for a first instance: holds the instance mutex, serves
 *       the service on "COMMAND_LINE", answers every request with exactly
 *       those bytes ("-": no data), and appends "request <item>" and
 *       "poke <item> <hex bytes>" lines to the record file; ends after the
 *       first poke (status 0) or after 60 s without one (status 1). With
 *       "stall" every request and poke is answered only after 2 s, past
 *       a client's 500 ms, and the service stays up for 3 s after the
 *       first poke, so a poke sent again would be recorded too (a late
 *       request answer too: after an answered request, Wine's client
 *       takes a stale message for the poke's acknowledgement). With
 *       "earlier" it answers as the server of earlier versions did: a
 *       request of any item but "COMMAND_LINE" (or a null one) gets no
 *       data, while every poke is acknowledged
 *   ddeclient <service> hold
 *       holds the instance mutex for 60 s and serves nothing, like a
 *       first instance that has not registered its service yet
 *
 * Exit status 2 means the conversation could not be set up.
 */
#include <windows.h>
#include <ddeml.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char COMMAND_LINE[] = "COMMAND_LINE";
static const DWORD TIMEOUT_MS = 2000;

/* The client expects no callbacks. */
static HDDEDATA CALLBACK clientCallback(UINT type, UINT format, HCONV conversation, HSZ topic,
                                        HSZ item, HDDEDATA data, ULONG_PTR data1,
                                        ULONG_PTR data2)
{
    return NULL;
}

/* State of the serve mode; the callback runs on the main thread. */
static DWORD serveInstance = 0;
static HSZ serveTopic = NULL;
static BYTE replyBytes[64];
static long replyLength = 0;
static FILE *record = NULL;
static int poked = 0;
static int stallPokes = 0;
static int earlierServer = 0;
/* How long a stalling server answers a poke late, and how long it goes on
   serving after the first one. */
static const DWORD STALL_MS = 2000;
static const UINT STALL_LINGER_MS = 3000;

/* Appends "<what> <item>[ <hex bytes>]" to the record file. */
static void recordTransaction(const char *what, HSZ item, const BYTE *bytes, DWORD size)
{
    char name[256] = "";
    if (item != NULL)
        DdeQueryStringA(serveInstance, item, name, sizeof name, CP_WINANSI);
    fprintf(record, "%s %s", what, item != NULL ? name : "(null)");
    if (bytes != NULL) {
        fputc(' ', record);
        for (DWORD i = 0; i < size; i++)
            fprintf(record, "%02x", bytes[i]);
    }
    fputc('\n', record);
    fflush(record);
}

/* The serve mode's server callback. */
static HDDEDATA CALLBACK serveCallback(UINT type, UINT format, HCONV conversation, HSZ topic,
                                       HSZ item, HDDEDATA data, ULONG_PTR data1,
                                       ULONG_PTR data2)
{
    switch (type) {
    case XTYP_CONNECT:
        return (HDDEDATA)(ULONG_PTR)(topic == serveTopic);
    case XTYP_REQUEST:
        recordTransaction("request", item, NULL, 0);
        if (stallPokes)
            Sleep(STALL_MS);
        /* The topic's handle is also that of the item "COMMAND_LINE". */
        if (replyLength < 0 || (earlierServer && item != NULL && item != serveTopic))
            return NULL;
        return DdeCreateDataHandle(serveInstance, replyBytes, (DWORD)replyLength, 0, item,
                                   CF_TEXT, 0);
    case XTYP_POKE: {
        DWORD size = DdeGetData(data, NULL, 0, 0);
        BYTE *bytes = malloc(size + 1);
        DdeGetData(data, bytes, size, 0);
        recordTransaction("poke", item, bytes, size);
        free(bytes);
        if (stallPokes) {
            if (!poked)
                SetTimer(NULL, 0, STALL_LINGER_MS, NULL);
            poked = 1;
            Sleep(STALL_MS);
            return (HDDEDATA)(ULONG_PTR)DDE_FACK;
        }
        poked = 1;
        PostQuitMessage(0);
        return (HDDEDATA)(ULONG_PTR)DDE_FACK;
    }
    default:
        return NULL;
    }
}

/* Decodes hex text into bytes; the byte count, or -1 for malformed text. */
static long decodeHex(const char *hex, BYTE *bytes, size_t capacity)
{
    if (strcmp(hex, "-") == 0)
        return 0;
    size_t length = strlen(hex);
    if (length % 2 != 0 || length / 2 > capacity)
        return -1;
    for (size_t i = 0; i < length / 2; i++) {
        unsigned value;
        if (sscanf(hex + 2 * i, "%2x", &value) != 1)
            return -1;
        bytes[i] = (BYTE)value;
    }
    return (long)(length / 2);
}

/* Serves the service until the first poke; see the usage above. */
static int serve(const char *serviceName, const char *replyHex, const char *recordPath)
{
    replyLength = strcmp(replyHex, "-") == 0 ? -1
                                             : decodeHex(replyHex, replyBytes, sizeof replyBytes);
    record = fopen(recordPath, "ab");
    if (record == NULL || (strcmp(replyHex, "-") != 0 && replyLength < 0))
        return 2;
    /* The mutex makes a launcher started now a second instance. */
    CreateMutexA(NULL, TRUE, serviceName);
    if (DdeInitializeA(&serveInstance, serveCallback, CBF_SKIP_ALLNOTIFICATIONS, 0) !=
        DMLERR_NO_ERROR)
        return 2;
    HSZ service = DdeCreateStringHandleA(serveInstance, serviceName, CP_WINANSI);
    serveTopic = DdeCreateStringHandleA(serveInstance, COMMAND_LINE, CP_WINANSI);
    DdeNameService(serveInstance, service, NULL, DNS_REGISTER);
    SetTimer(NULL, 0, 60000, NULL);
    MSG message;
    /* Only this thread's own timers (no window) end the loop: the DDE
       library sets timers on its windows too. */
    while (GetMessageA(&message, NULL, 0, 0) > 0 &&
           !(message.message == WM_TIMER && message.hwnd == NULL))
        DispatchMessageA(&message);
    DdeUninitialize(serveInstance);
    fclose(record);
    return poked ? 0 : 1;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fputs("usage: ddeclient <service> probe|connect|request|poke ...\n", stderr);
        return 2;
    }
    const char *operation = argv[2];
    if (strcmp(operation, "serve") == 0 && (argc == 5 || argc == 6)) {
        stallPokes = argc == 6 && strcmp(argv[5], "stall") == 0;
        earlierServer = argc == 6 && strcmp(argv[5], "earlier") == 0;
        return serve(argv[1], argv[3], argv[4]);
    }
    if (strcmp(operation, "hold") == 0) {
        CreateMutexA(NULL, TRUE, argv[1]);
        puts("holding");
        fflush(stdout);
        Sleep(60000);
        return 0;
    }
    DWORD instance = 0;
    if (DdeInitializeA(&instance, clientCallback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) {
        fputs("DdeInitialize failed\n", stderr);
        return 2;
    }
    HSZ service = DdeCreateStringHandleA(instance, argv[1], CP_WINANSI);
    const char *topicName = COMMAND_LINE;
    if (strcmp(operation, "connect") == 0 && argc == 4)
        topicName = argv[3];
    HSZ topic = DdeCreateStringHandleA(instance, topicName, CP_WINANSI);
    HCONV conversation = DdeConnect(instance, service, topic, NULL);

    int status = 0;
    if (strcmp(operation, "probe") == 0) {
        status = conversation != NULL ? 0 : 1;
    } else if (strcmp(operation, "connect") == 0 && argc == 4) {
        puts(conversation != NULL ? "connected" : "refused");
    } else if (conversation == NULL) {
        fprintf(stderr, "no conversation: %04x\n", DdeGetLastError(instance));
        status = 2;
    } else if (strcmp(operation, "request") == 0 && argc == 4) {
        HSZ item = DdeCreateStringHandleA(instance, argv[3], CP_WINANSI);
        HDDEDATA reply = DdeClientTransaction(NULL, 0, conversation, item, CF_TEXT,
                                              XTYP_REQUEST, TIMEOUT_MS, NULL);
        if (reply == NULL) {
            puts("nodata");
        } else {
            DWORD size = DdeGetData(reply, NULL, 0, 0);
            BYTE bytes[64];
            DWORD copied = DdeGetData(reply, bytes, size < sizeof bytes ? size : sizeof bytes, 0);
            printf("data %lu ", (unsigned long)size);
            for (DWORD i = 0; i < copied; i++)
                printf("%02x", bytes[i]);
            putchar('\n');
        }
    } else if (strcmp(operation, "poke") == 0 && argc == 5) {
        HSZ item = DdeCreateStringHandleA(instance, argv[3], CP_WINANSI);
        static BYTE bytes[65536];
        long length = decodeHex(argv[4], bytes, sizeof bytes);
        if (length < 0) {
            fputs("malformed hex\n", stderr);
            status = 2;
        } else {
            DWORD result = 0;
            HDDEDATA done = DdeClientTransaction(bytes, (DWORD)length, conversation, item,
                                                 CF_TEXT, XTYP_POKE, TIMEOUT_MS, &result);
            if (done != NULL)
                printf("ack %04lx\n", (unsigned long)result);
            else
                printf("noack %04x\n", DdeGetLastError(instance));
        }
    } else {
        fputs("unknown operation\n", stderr);
        status = 2;
    }
    fflush(stdout);
    if (conversation != NULL)
        DdeDisconnect(conversation);
    DdeUninitialize(instance);
    return status;
}
