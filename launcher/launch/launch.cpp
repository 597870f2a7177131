/* The launch sequence: flags, VM, support classes, the application's JAR,
   and its main(String[]). Only launcherMain chooses the exit status. */
#include <windows.h>
#include <stdlib.h>
#include <wchar.h>

#include "paths/codepage.h"
#include "forward/flags.h"
#include "vmstate.h"
#include "paths/paths.h"
#include "report/report.h"
#include "options/vmoptions.h"
#include "runtime/runtime.h"
#include "forward/forward.h"
#include "service/service.h"
#include "service/servicetext.h"
#include "launch/launch.h"
#include "report/messages.h"
#include "options/versions.h"
#include "splash/splash.h"

/* Exit statuses of the launch sequence. */
enum {
    EXIT_OK = 0,
    /* main (or, in a class-path product, loading it) ended with an
       exception, as java ends then. */
    EXIT_MAIN_THREW = 1,
    EXIT_NO_VM = -1,            /* also: java/lang/ClassLoader not found */
    EXIT_NO_SYSTEM_LOADER_METHOD = -2,
    EXIT_NO_SYSTEM_LOADER = -3, /* also: Toolkit not defined */
    EXIT_NO_LOADER = -4,
    EXIT_NO_LOAD_METHOD = -5,
    EXIT_LOAD_FAILED = -8,
    EXIT_NO_MAIN = -9,
    EXIT_NO_ARGUMENTS = -10,
    /* DDE_CONNECT: a later start whose command line the running instance
       did not acknowledge within the wait (MSG_NOT_FORWARDED), or, being
       of an earlier version, cannot take (MSG_NOT_TAKEN). */
    EXIT_NOT_FORWARDED = -11,
    /* The LAUNCH resource is there but cannot be read (MSG_LAUNCH_DAMAGED). */
    EXIT_LAUNCH_DAMAGED = -12,
    /* An option of the options file, or a %NAME% in the packed options,
       cannot be used (userOptionsReport); no VM was created. */
    EXIT_BAD_USER_OPTIONS = -13,
    /* A service executable started by a person: a management command
       done, failed, or the usage text; the status command says 0 for a
       running service, 3 for a stopped one and 1 for anything else. */
    EXIT_SERVICE_DONE = 0,
    EXIT_SERVICE_FAILED = 1,
    EXIT_SERVICE_USAGE = 2,
    EXIT_SERVICE_RUNNING = 0,
    EXIT_SERVICE_STOPPED = 3,
    EXIT_SERVICE_OTHER = 1
};

/* What the flags made of this start. */
enum FlagsOutcome {
    FLAGS_GO_ON,        /* launch the application */
    FLAGS_DONE,         /* forwarded, or SINGLE found a running instance */
    FLAGS_NOT_FORWARDED, /* a later start that could not hand its line over */
    FLAGS_NOT_TAKEN      /* a later start whose line the running instance,
                            of an earlier version, cannot take */
};

/* Applies the flags text: whether this start goes on, ends at once with 0
   (its command line was handed to a running instance, or SINGLE found
   one), or could not hand its command line over. */
static FlagsOutcome applyFlags(int argc, wchar_t **argv)
{
    char *flags = resourceText("EXTFLAGS");
    if (flags == NULL)
        return FLAGS_GO_ON;
    upperCaseFlags(flags);

    bool firstInstance = false;
    if (flagsContain(flags, FLAG_DDE_CONNECT)) {
        switch (forwardCommandLine(instanceName(), argc, argv)) {
        case GATE_FORWARDED:
            return FLAGS_DONE;
        case GATE_NOT_FORWARDED:
            return FLAGS_NOT_FORWARDED;
        case GATE_NOT_TAKEN:
            return FLAGS_NOT_TAKEN;
        case GATE_FIRST_INSTANCE:
            break;
        }
        /* The gate made this process the first instance and it already holds
           the instance mutex: testing SINGLE now would find its own mutex. */
        firstInstance = true;
    }
    if (flagsContain(flags, FLAG_SINGLE) && !firstInstance) {
        /* The handle stays open: the mutex marks this instance while it runs. */
        createInstanceMutex(instanceName());
        if (GetLastError() == ERROR_ALREADY_EXISTS)
            return FLAGS_DONE;
    }
    return FLAGS_GO_ON;
}


/* Reads the launch settings into launchConfig; false when the executable
   carries settings that cannot be read. */
static bool readLaunchSettings(void)
{
    defaultLaunchConfig(&launchConfig);
    uint32_t size = resourceSize("LAUNCH");
    const char *text = static_cast<const char *>(resourceData("LAUNCH"));
    return text == NULL || parseLaunchConfig(text, size, &launchConfig);
}

/* Shows a failed step: in an executable with launch settings in the end
   user's words, with technical as the technical line; else the fixed
   message, as it always was. */
static void reportFailure(UserMessage message, const char *fixed, const char *technical)
{
    if (launchConfig.present)
        reportForUser(message, technical, NULL);
    else
        report(fixed);
}

/* The end user's message for what kept the VM from starting. */
static UserMessage noVmMessage(NoVmReason reason)
{
    switch (reason) {
    case NO_VM_NO_RUNTIME:
        return USER_NO_RUNTIME;
    case NO_VM_WRONG_BITNESS:
        return USER_WRONG_BITNESS;
    case NO_VM_WRONG_VERSION:
        return USER_WRONG_VERSION;
    case NO_VM_UNUSABLE_RUNTIME:
        return USER_UNUSABLE_RUNTIME;
    case NO_VM_REFUSED:
        break;
    }
    return USER_VM_FAILED;
}

/* The VM message, and when no runtime could be used, one more line that
   says why (in an executable with launch settings, the end user's message
   with that line); the status of a start without a VM. */
static int reportNoVm(void)
{
    closeSplash();
    const wchar_t *answer = runtimeAnswer();
    if (launchConfig.present)
        reportForUser(noVmMessage(noVmReason()), answer == NULL ? MSG_DETAIL_VM_REFUSED : NULL,
                      answer);
    else
        reportExactLine(MSG_VM_NOT_CREATED, answer);
    return EXIT_NO_VM;
}

/* Locates a runtime, loads jvm.dll and composes the options of an
   in-memory product, without creating the VM yet. */
static bool prepareInMemoryVM(char *vmargs)
{
    return loadJavaVM(&IN_MEMORY_PRODUCT) && composeJavaVMOptions(vmargs);
}

/* After the VM is prepared, before it is created: the splash, as java
   shows it then. An executable without launch settings (the specified
   product) shows none. */
static void showPreparedSplash(void)
{
    if (!launchConfig.present)
        return;
    char *options[MAX_VM_OPTIONS];
    int count = composedOptionTexts(options, MAX_VM_OPTIONS);
    showSplash(resourceData("SPLASH"), resourceSize("SPLASH"), takenRuntimeLibrary(),
               executablePathForm(), options, count);
}

/* A service's own VM options: -Xrs, so that the VM ignores the console's
   and the session's end (the service manager's stop and shutdown controls
   end the service), unless the options hold it already, as procrun adds
   it; and the exit hook, which reports System.exit's status as the
   service's end. False when the VM takes no more options. */
static bool addServiceOptions(void)
{
    static const char REDUCE_SIGNALS[] = "-Xrs";
    static const char EXIT_HOOK[] = "exit";
    char *texts[MAX_VM_OPTIONS];
    int count = composedOptionTexts(texts, MAX_VM_OPTIONS);
    if (!holdsOption(texts, count, REDUCE_SIGNALS) && !appendJavaVMOption(REDUCE_SIGNALS, NULL))
        return false;
    return appendJavaVMOption(EXIT_HOOK, reinterpret_cast<void *>(serviceExitHook));
}

/* A class-path product from the VM on: until the VM exists it fails as
   every product does; from then on as java -jar fails on that runtime,
   with java's status. */
static int launchClassPathProduct(int argc, wchar_t **argv)
{
    int status = EXIT_OK;
    if (runJavaMain(argc, argv, &status) == JAVA_MAIN_NO_VM)
        return reportNoVm();
    return status;
}

/* The run command: the service as an ordinary class-path product in this
   console, main getting the arguments from argv[first] on. Without -Xrs,
   so that the console's closing still runs the shutdown hooks through the
   VM's own handler, and without the exit hook, as no manager awaits a
   report; Ctrl+C is the stop (serviceVmCreated). */
static int runServiceInConsole(int argc, wchar_t **argv, int first)
{
    int count = argc - first + 1;
    wchar_t **arguments = static_cast<wchar_t **>(calloc(count + 1, sizeof *arguments));
    if (arguments == NULL)
        return EXIT_NO_ARGUMENTS;
    arguments[0] = argv[0];
    for (int i = 1; i < count; i++)
        arguments[i] = argv[first + i - 1];
    int status = EXIT_OK;
    char *vmargs = resourceText("VMARGS");
    if (!readUserOptions(&vmargs)) {
        reportExactLine(NULL, userOptionsReport());
        status = EXIT_BAD_USER_OPTIONS;
    } else if (!prepareClassPathVM(vmargs, count, arguments)) {
        status = reportNoVm();
    } else {
        status = launchClassPathProduct(count, arguments);
    }
    reportServiceStopped(status);
    free(arguments);
    return status;
}

/* A service executable started by a person: the management command's
   exit status, or run's. */
static int manageServiceExecutable(int argc, wchar_t **argv)
{
    int first = argc;
    switch (manageService(argc, argv, &first)) {
    case MANAGE_RUN:
        return runServiceInConsole(argc, argv, first);
    case MANAGE_DONE:
        return EXIT_SERVICE_DONE;
    case MANAGE_FAILED:
        return EXIT_SERVICE_FAILED;
    case MANAGE_USAGE:
        return EXIT_SERVICE_USAGE;
    case MANAGE_RUNNING:
        return EXIT_SERVICE_RUNNING;
    case MANAGE_STOPPED:
        return EXIT_SERVICE_STOPPED;
    case MANAGE_OTHER:
        break;
    }
    return EXIT_SERVICE_OTHER;
}

/* A service executable started by the service manager: the class-path
   product's start with the service's own options, and no splash; the
   status it ended with. (System.exit ends the process through the exit
   hook before this returns.) */
static int runService(int argc, wchar_t **argv)
{
    char *vmargs = resourceText("VMARGS");
    if (!readUserOptions(&vmargs)) {
        reportExactLine(NULL, userOptionsReport());
        return EXIT_BAD_USER_OPTIONS;
    }
    if (!prepareClassPathVM(vmargs, argc, argv) || !addServiceOptions())
        return reportNoVm();
    return launchClassPathProduct(argc, argv);
}

/* Runs the whole launch and returns the process's exit status. */
int launcherMain(int argc, wchar_t **argv)
{
    bool settingsRead = readLaunchSettings();
    chooseUserMessages(static_cast<const char *>(resourceData("MESSAGES")),
                       resourceSize("MESSAGES"), OLDEST_JAVA);
    if (!settingsRead) {
        /* Nothing of the damaged settings is used but that the executable
           has them: its messages are the end user's. */
        defaultLaunchConfig(&launchConfig);
        launchConfig.present = true;
        reportFailure(USER_DAMAGED, MSG_LAUNCH_DAMAGED, MSG_LAUNCH_DAMAGED);
        return EXIT_LAUNCH_DAMAGED;
    }
    if (launchConfig.service) {
        if (!startedByServiceManager())
            return manageServiceExecutable(argc, argv);
        /* Without its logs (the event log says why) the service runs with
           the streams the service manager gave it. */
        startServiceLogs();
        int status = runService(argc, argv);
        if (status != EXIT_OK && lastReport()[0] != L'\0')
            logServiceFailure(lastReport());
        reportServiceStopped(status);
        return status;
    }
    attachParentConsole();
    switch (applyFlags(argc, argv)) {
    case FLAGS_DONE:
        return EXIT_OK;
    case FLAGS_NOT_FORWARDED:
        reportFailure(USER_NOT_FORWARDED, MSG_NOT_FORWARDED, MSG_NOT_FORWARDED);
        return EXIT_NOT_FORWARDED;
    case FLAGS_NOT_TAKEN:
        reportFailure(USER_NOT_FORWARDED, MSG_NOT_TAKEN, MSG_NOT_TAKEN);
        return EXIT_NOT_FORWARDED;
    case FLAGS_GO_ON:
        break;
    }

    char *vmargs = resourceText("VMARGS");
    if (!readUserOptions(&vmargs)) {
        if (launchConfig.present)
            reportForUser(USER_OPTIONS_FILE, NULL, userOptionsReport());
        else
            reportExactLine(NULL, userOptionsReport());
        return EXIT_BAD_USER_OPTIONS;
    }
    bool classPath = launchConfig.kind == LAUNCH_CLASS_PATH;
    bool prepared = classPath ? prepareClassPathVM(vmargs, argc, argv) : prepareInMemoryVM(vmargs);
    if (!prepared)
        return reportNoVm();
    showPreparedSplash();
    if (classPath)
        return launchClassPathProduct(argc, argv);

    JNIEnv *env = startJavaVM();
    if (env == NULL)
        return reportNoVm();

    jclass classLoader = env->FindClass("java/lang/ClassLoader");
    if (classLoader == NULL) {
        reportFailure(USER_START_FAILED, MSG_CLASSLOADER_NOT_FOUND, MSG_DETAIL_NO_CLASSLOADER);
        return EXIT_NO_VM;
    }
    jmethodID getSystemClassLoader = env->GetStaticMethodID(
        classLoader, "getSystemClassLoader", "()Ljava/lang/ClassLoader;");
    if (getSystemClassLoader == NULL) {
        reportFailure(USER_START_FAILED, MSG_GET_SYSTEM_LOADER_NOT_FOUND,
                      MSG_GET_SYSTEM_LOADER_NOT_FOUND);
        return EXIT_NO_SYSTEM_LOADER_METHOD;
    }
    jobject systemLoader = env->CallStaticObjectMethod(classLoader, getSystemClassLoader);
    if (systemLoader == NULL) {
        reportFailure(USER_START_FAILED, MSG_GET_SYSTEM_LOADER_FAILED,
                      MSG_GET_SYSTEM_LOADER_FAILED);
        return EXIT_NO_SYSTEM_LOADER;
    }

    /* Class bytes go to the VM straight from the resource memory. From
       Java 7 on the Windows toolkit is final: Toolkit cannot extend it, and
       the runtime keeps its own toolkit. */
    if (runtimeTakesToolkit() &&
        env->DefineClass("Toolkit", systemLoader,
                         static_cast<const jbyte *>(resourceData("TOOLKIT")),
                         static_cast<jsize>(resourceSize("TOOLKIT"))) == NULL) {
        reportFailure(USER_START_FAILED, MSG_TOOLKIT_NOT_DEFINED, MSG_TOOLKIT_NOT_DEFINED);
        return EXIT_NO_SYSTEM_LOADER;
    }
    jclass loader = env->DefineClass("Loader", systemLoader,
                                     static_cast<const jbyte *>(resourceData("LOADER")),
                                     static_cast<jsize>(resourceSize("LOADER")));
    if (loader == NULL) {
        reportFailure(USER_START_FAILED, MSG_LOADER_NOT_DEFINED, MSG_LOADER_NOT_DEFINED);
        return EXIT_NO_LOADER;
    }
    jmethodID load = env->GetStaticMethodID(loader, "load", "([B)Ljava/lang/Class;");
    if (load == NULL) {
        reportFailure(USER_START_FAILED, MSG_LOAD_NOT_FOUND, MSG_LOAD_NOT_FOUND);
        return EXIT_NO_LOAD_METHOD;
    }

    /* The JAR image is copied once, into the array handed to load. A VM
       that cannot make the array fails like load: its exception is shown. */
    jsize jarSize = static_cast<jsize>(resourceSize("JAR"));
    jbyteArray jar = env->NewByteArray(jarSize);
    if (jar == NULL) {
        env->ExceptionDescribe();
        return EXIT_LOAD_FAILED;
    }
    env->SetByteArrayRegion(jar, 0, jarSize, static_cast<const jbyte *>(resourceData("JAR")));
    jobject loaded = env->CallStaticObjectMethod(loader, load, jar);
    if (loaded == NULL) {
        env->ExceptionDescribe();
        return EXIT_LOAD_FAILED;
    }
    mainClass = static_cast<jclass>(env->NewGlobalRef(loaded));
    if (mainClass == NULL) {
        env->ExceptionDescribe();
        return EXIT_LOAD_FAILED;
    }

    mainMethod = env->GetStaticMethodID(mainClass, "main", "([Ljava/lang/String;)V");
    if (mainMethod == NULL) {
        reportFailure(USER_START_FAILED, MSG_MAIN_NOT_FOUND, MSG_DETAIL_NO_MAIN);
        return EXIT_NO_MAIN;
    }
    signalLaunchPublished();

    jobjectArray arguments = argumentArray(env, argc, argv);
    if (arguments == NULL) {
        env->ExceptionDescribe();
        return EXIT_NO_ARGUMENTS;
    }
    env->CallStaticVoidMethod(mainClass, mainMethod, arguments);
    /* A main that threw is a failed run, for scripts as for java. */
    bool threw = env->ExceptionCheck() == JNI_TRUE;
    env->ExceptionDescribe();
    env->ExceptionClear();
    destroyVM();
    return threw ? EXIT_MAIN_THREW : EXIT_OK;
}
