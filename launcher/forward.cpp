/* Single instance and command-line forwarding over DDE (placeholder until
   the forwarding server lands: every start is a first instance). */
#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include "launcher.h"
#include "text.h"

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

uintptr_t forwardCommandLine(CommandHandler handler, const char *name, int argc, char **argv)
{
    return 0;
}

void runForwardedMain(void *text)
{
    free(text);
}

void signalLaunchPublished(void)
{
}
