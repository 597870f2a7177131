/* Console entry point: the run-time start-up builds argv (with wildcards
   expanded) and the launch sequence's result becomes the exit status. */
#include "launcher.h"

/* Asks mingw-w64's start-up code to expand wildcards in the arguments. */
int _dowildcard = -1;

int main(int argc, char **argv)
{
    return launcherMain(argc, argv);
}
