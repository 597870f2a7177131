/*
 * The launch sequence: launcherMain walks it and alone chooses the exit
 * status; the class-path product's start and the embedded resources.
 * The helpers of the rooms below report success or failure and never end
 * the process themselves.
 */
#ifndef LAUNCHER_LAUNCH_H
#define LAUNCHER_LAUNCH_H

#include <windows.h>
#include <stdint.h>

#include "capacities.h"

/* Runs the whole launch with the process's arguments, each the exact
   UTF-16 text of the command line, and returns the exit status. */
int launcherMain(int argc, wchar_t **argv);

/* ---- Class-path products (classpath.cpp) ------------------------------- */

/* What became of a class-path product's main. */
enum JavaMainOutcome {
    JAVA_MAIN_NO_VM, /* the prepared VM could not be created */
    JAVA_MAIN_ENDED  /* the VM ran: main returned or threw, or could not
                        be loaded (the VM said why), and the VM is gone */
};

/* Locates a runtime, loads jvm.dll and composes the options that java -jar
   gives for the executable and its arguments (argv, the exact UTF-16 texts),
   without creating the VM yet. False when no VM can be created
   (runtimeAnswer may say why). */
bool prepareClassPathVM(char *vmargs, int argc, wchar_t **argv);
/* After prepareClassPathVM: creates the VM and runs the application's main as
   java -jar does (see classpath.cpp), on a thread of its own with the
   stack size that java would give it, and destroys the VM. *status is
   java's exit status: 0, or 1 when loading or running main ended with an
   exception (a System.exit ends the process with its own status before
   this returns). */
JavaMainOutcome runJavaMain(int argc, wchar_t **argv, int *status);

/* ---- Embedded resources (resources.cpp) ------------------------------- */

/* Size of the RCDATA resource of that name; 0 when it is absent. */
uint32_t resourceSize(const char *name);
/* Bytes of the RCDATA resource of that name in the module; NULL if absent. */
const void *resourceData(const char *name);
/* A writable, NUL-terminated copy of a text resource that lives as long as
   the process; NULL when the resource is absent or empty (or no memory). */
char *resourceText(const char *name);

#endif
