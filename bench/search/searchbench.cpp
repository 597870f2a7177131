/* Timing harness of the runtime search (bench code; never shipped): the
   launcher's own runtime code with a main of its own, started in the
   product's place by bench/search/run.py.

   searchbench        times createJavaVMInstance, from its call to the
                      return of JNI_CreateJavaVM, and prints
                      "<microseconds> vm" or "<microseconds> none";
   searchbench N      then times N more runs of the wider search alone
                      (as it runs when nothing usable was found first) and
                      prints "wider <median> <min>" in microseconds, then
                      N runs of its part in the installation folders (both
                      bitnesses') and prints "folders <median> <min>".
                      Where no runtime is found it reads every place it
                      knows.
   Either way without Wine's start of the process around it. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include "vmstate.h"
#include "paths/paths.h"
#include "runtime/runtime.h"
#include "options/options.h"

static long long microseconds(LARGE_INTEGER from, LARGE_INTEGER to, LARGE_INTEGER frequency)
{
    return (to.QuadPart - from.QuadPart) * 1000000 / frequency.QuadPart;
}

static int ascending(const void *a, const void *b)
{
    long long left = *static_cast<const long long *>(a);
    long long right = *static_cast<const long long *>(b);
    return left < right ? -1 : left > right ? 1 : 0;
}

int main(int argc, char **argv)
{
    LARGE_INTEGER frequency, before, after;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&before);
    JNIEnv *env = createJavaVMInstance(NULL);
    QueryPerformanceCounter(&after);
    printf("%lld %s\n", microseconds(before, after, frequency), env != NULL ? "vm" : "none");

    int repeats = argc > 1 ? atoi(argv[1]) : 0;
    if (repeats <= 0 || env != NULL)
        return 0;
    char path[PATH_CAPACITY];
    char folder[PATH_CAPACITY];
    char parent[PATH_CAPACITY];
    PathForm form = modulePathForm(path, sizeof path);
    if (!hasForm(form) ||
        !executableFolder(path, folder, sizeof folder))
        return 1;
    bool hasParent = parentFolder(folder, parent, sizeof parent);
    long long *times = static_cast<long long *>(calloc(static_cast<size_t>(repeats), sizeof *times));
    for (int i = 0; i < repeats; i++) {
        QueryPerformanceCounter(&before);
        searchWider(folder, hasParent ? parent : NULL, NULL);
        QueryPerformanceCounter(&after);
        times[i] = microseconds(before, after, frequency);
    }
    qsort(times, static_cast<size_t>(repeats), sizeof *times, ascending);
    printf("wider %lld %lld\n", times[repeats / 2], times[0]);
    for (int i = 0; i < repeats; i++) {
        QueryPerformanceCounter(&before);
        searchFolders(false);
        searchFolders(true);
        QueryPerformanceCounter(&after);
        times[i] = microseconds(before, after, frequency);
    }
    qsort(times, static_cast<size_t>(repeats), sizeof *times, ascending);
    printf("folders %lld %lld\n", times[repeats / 2], times[0]);
    free(times);
    return 0;
}
