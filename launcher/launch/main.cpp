/* Console entry point: the run-time start-up builds argv from the wide
   command line (with wildcards expanded), so each argument is the exact
   text it was given, and the launch sequence's result becomes the exit
   status. The program is linked with -municode, which makes wmain the
   entry point. */
#include "launch/launch.h"

/* Asks mingw-w64's start-up code to expand wildcards in the arguments. */
int _dowildcard = -1;

int wmain(int argc, wchar_t **argv)
{
    return launcherMain(argc, argv);
}
