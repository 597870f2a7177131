/* Heap sizes as a share of the machine's memory, as the packing tool asks
   for them (--max-heap-percent, --initial-heap-percent): the options a
   runtime gets for them. They go ahead of the executable's VM options and
   the options file, whose heap sizes win. No operating-system calls, so it
   is tested on the host. */
#ifndef HEAP_H
#define HEAP_H

#include <stddef.h>

enum {
    /* The largest heap a 32-bit runtime is given, in MiB. The launcher's
       process has 2 GiB of address space (it is not large-address-aware)
       and the heap must be reserved in one piece among the DLLs: HotSpot's
       own limit there is half of it, and a heap that cannot be reserved
       stops the VM from starting at all. */
    HEAP_32BIT_LIMIT_MB = 1024,
    /* The least heap computed, in MiB: a share of a small machine never
       gives a heap too small for the VM to start. */
    HEAP_LEAST_MB = 16,
    HEAP_OPTION_CAPACITY = 48
};

struct HeapRequest {
    int maxPercent;          /* 0: not asked for */
    int initialPercent;      /* 0: not asked for */
    int feature;             /* the runtime's feature version; 0: unknown */
    int update;              /* its update number (for Java 8) */
    unsigned long long memory; /* physical memory in bytes; 0: unknown */
    int productBits;         /* 32 or 64: the bitness of the runtime */
    bool userSetsHeap;       /* the VM options or the options file name a heap size */
};

/* The heap options, each empty when none is given. */
struct HeapOptions {
    char max[HEAP_OPTION_CAPACITY];
    char initial[HEAP_OPTION_CAPACITY];
};

/* A 64-bit runtime with the percentage options (8u191, 10 and later) gets
   them and sizes its heap itself, letting a size the user names win. Any
   other gets sizes computed from memory (a 32-bit one at most
   HEAP_32BIT_LIMIT_MB each), and none at all when the user names a heap
   size (a computed initial size could exceed the user's maximum, which the
   VM refuses) or the memory is unknown. */
void composeHeapOptions(const HeapRequest *request, HeapOptions *options);

/* True when the option sets a heap size: -Xmx, -Xms, -XX:MaxHeapSize=,
   -XX:InitialHeapSize=. */
bool namesHeapSize(const char *option);
/* The same for any option of a VMARGS text (one begins the text or follows
   a space followed by "-"). */
bool vmargsNameHeapSize(const char *text);

#endif
