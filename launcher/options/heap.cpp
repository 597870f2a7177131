#include "options/heap.h"

#include <stdio.h>
#include <string.h>

#include "options/versions.h"

/* A computed size in MiB: percent of memory, within the limits. */
static unsigned long long computedMegabytes(const HeapRequest *request, int percent)
{
    unsigned long long megabytes = request->memory / (1024ULL * 1024ULL) *
                                   static_cast<unsigned long long>(percent) / 100ULL;
    if (megabytes < HEAP_LEAST_MB)
        megabytes = HEAP_LEAST_MB;
    if (request->productBits == 32 && megabytes > HEAP_32BIT_LIMIT_MB)
        megabytes = HEAP_32BIT_LIMIT_MB;
    return megabytes;
}

void composeHeapOptions(const HeapRequest *request, HeapOptions *options)
{
    options->max[0] = '\0';
    options->initial[0] = '\0';
    /* HotSpot's percentage options take a decimal number: 8u191 refuses
       "=50" as improperly specified and takes "=50.0". */
    if (request->productBits == 64 && acceptsRamPercentage(request->feature, request->update)) {
        if (request->maxPercent > 0)
            snprintf(options->max, sizeof options->max, "-XX:MaxRAMPercentage=%d.0",
                     request->maxPercent);
        if (request->initialPercent > 0)
            snprintf(options->initial, sizeof options->initial,
                     "-XX:InitialRAMPercentage=%d.0", request->initialPercent);
        return;
    }
    if (request->userSetsHeap || request->memory == 0)
        return;
    if (request->maxPercent > 0)
        snprintf(options->max, sizeof options->max, "-Xmx%llum",
                 computedMegabytes(request, request->maxPercent));
    if (request->initialPercent > 0)
        snprintf(options->initial, sizeof options->initial, "-Xms%llum",
                 computedMegabytes(request, request->initialPercent));
}

bool namesHeapSize(const char *option)
{
    static const char *const PREFIXES[] = {"-Xmx", "-Xms", "-XX:MaxHeapSize=",
                                           "-XX:InitialHeapSize="};
    for (const char *prefix : PREFIXES) {
        if (strncmp(option, prefix, strlen(prefix)) == 0)
            return true;
    }
    return false;
}

bool vmargsNameHeapSize(const char *text)
{
    if (text == NULL)
        return false;
    if (namesHeapSize(text))
        return true;
    for (const char *p = strstr(text, " -"); p != NULL; p = strstr(p + 1, " -")) {
        if (namesHeapSize(p + 1))
            return true;
    }
    return false;
}
