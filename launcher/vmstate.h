/*
 * The values shared by the whole process: the one VM, the main thread's
 * environment, the application's main and the launch settings. Every room
 * may read them; the calls below are the few that every room needs to
 * hand texts to the VM and to end it.
 */
#ifndef LAUNCHER_VMSTATE_H
#define LAUNCHER_VMSTATE_H

#include <windows.h>
#include <jni.h>

#include "launchconfig.h"

/* ---- Process-wide values ---------------------------------------------- */

/* The one VM of the process; written once by createJavaVMInstance. */
extern JavaVM *vmHandle;
/* JNI environment of the main thread; used on the main thread only. */
extern JNIEnv *mainEnv;
/* The class Loader.load returned, as a global reference (valid in every
   thread), and its static main(String[]); written once by launcherMain
   before main is first called, read by the forwarding threads. */
extern jclass mainClass;
extern jmethodID mainMethod;

/* ---- Launch settings (launchconfig.cpp) ------------------------------ */

/* The executable's launch settings (the LAUNCH resource written by the
   packing tool, or the defaults of an executable without one); read once,
   first thing in launcherMain, and only read afterwards. */
extern LaunchConfig launchConfig;

/* ---- Calls on the VM (vmstate.cpp) ----------------------------------- */

/* Turns a UTF-16 text into a JVM string of exactly those units through
   the calling thread's own environment; NULL for NULL (or when the VM
   could not make the string). */
jstring toJavaString(JNIEnv *env, const wchar_t *text);
/* String[] of entries[1..count-1] through the calling thread's own
   environment; NULL (usually with an exception pending) on failure. */
jobjectArray argumentArray(JNIEnv *env, int count, wchar_t **entries);
/* Destroys the VM if there is one; waits for its non-daemon threads. */
void destroyVM(void);

#endif
