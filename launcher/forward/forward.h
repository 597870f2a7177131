/*
 * Single instance and forwarding: the instance mutex, the DDE server that
 * takes later starts' command lines and the client that hands them over.
 * The forwarded text's layout is forwardtext.h's, the flags flags.h's.
 */
#ifndef LAUNCHER_FORWARD_H
#define LAUNCHER_FORWARD_H

#include <windows.h>

/* ---- Single instance and forwarding (forward.cpp) --------------------- */

/* What the forwarding gate made of this start. */
enum GateResult {
    GATE_FIRST_INSTANCE, /* go on with the launch (with a server if one
                            could be started) */
    GATE_FORWARDED,      /* a later start whose command line the running
                            instance acknowledged */
    GATE_NOT_FORWARDED,  /* a later start that could not hand it over:
                            not acknowledged within the wait, or the poke
                            went unanswered (it is never sent twice) */
    GATE_NOT_TAKEN       /* a later start whose command line (with
                            characters outside the ANSI code page) the
                            running instance, of an earlier version,
                            cannot take; nothing was sent */
};

/* The instance name: "QUELVAN:MUTEX:" + the executable's file name, which
   names the instance mutex and the DDE service. */
struct InstanceName {
    const wchar_t *wide; /* the exact name */
    /* The same name in ANSI bytes when it fits the code page, as earlier
       versions named the mutex and the service with the narrow functions
       (so that such a running instance and this one meet); NULL when it
       does not fit, and the exact name is used instead. */
    const char *ansi;
};

/* The instance name in new memory owned by the caller (one block); NULL
   when it cannot be built. */
InstanceName *instanceName(void);
/* CreateMutex of the instance name (initial ownership, no security
   attributes), by its ANSI bytes when it has them; GetLastError tells
   afterwards whether it already existed. NULL name: an unnamed mutex. */
HANDLE createInstanceMutex(const InstanceName *name);
/* The forwarding gate: takes the instance mutex of name, or hands argv
   over to the start that holds it, waiting a few seconds for it to serve.
   A first instance's server runs main once more, on a thread of its own,
   for each command line it takes. */
GateResult forwardCommandLine(const InstanceName *name, int argc, wchar_t **argv);
/* Hands argv to the instance that holds mutex (the HANDLE of the instance
   mutex, named name), waiting for its service (forwardclient.cpp): in the
   ANSI form when every argument fits the code page, else in the UTF-16
   form, and only to an instance that takes it. When the holder ends before
   it serves, this start takes the mutex over and the answer is
   GATE_FIRST_INSTANCE. */
GateResult sendCommandLine(void *mutex, const InstanceName *name, int argc, wchar_t **argv);
/* Tells waiting forwarding threads that the VM handle, the main class and
   the main method are published. */
void signalLaunchPublished(void);

#endif
