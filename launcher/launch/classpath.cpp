/* Running a class-path product's main as java runs it.
 *
 * The executable is itself the application's JAR and stands first on the
 * VM's class path, so the runtime's own class loading does the rest, as for
 * java -jar App.exe: classes load when first used, the manifest's
 * Class-Path, multi-release entries, services, resource URLs, package
 * attributes, code sources and signatures all behave as the JDK makes them.
 *
 * What java itself adds around the VM is done here the same way:
 *  - main runs on a new thread whose stack is what the options ask for
 *    (-Xss) or the runtime's default; the VM is created on that thread,
 *    which becomes its thread "main";
 *  - the main class is loaded by the runtime's launcher helper
 *    (sun.launcher.LauncherHelper.checkAndLoadMain, Java 7 and later) in
 *    its JAR mode, which reads Main-Class, Launcher-Agent-Class,
 *    Add-Exports, Add-Opens and Enable-Native-Access from the manifest and
 *    reports a missing class or main method in java's own words, ending the
 *    process with 1; on older runtimes the class named in the launch
 *    settings is found through the system class loader;
 *  - main is called as the runtime's launch protocol says: static or
 *    instance, with or without String[] (Java 25 and later);
 *  - when main throws, the thread is detached with the exception pending,
 *    so the VM hands it to the thread's uncaught-exception handler (which
 *    prints it, or runs the application's own default handler), and the
 *    status is 1; then the VM is destroyed, which waits for the
 *    application's other threads.
 */
#include <windows.h>
#include <process.h>
#include <stdlib.h>
#include <string.h>

#include "vmstate.h"
#include "paths/codepage.h"
#include "options/versions.h"
#include "options/vmoptions.h"
#include "runtime/runtime.h"
#include "forward/forward.h"
#include "service/service.h"
#include "launch/launch.h"

/* The arguments in ANSI bytes for the VM's command option, which the VM
   reads in the code page and only shows ("?" for a character without a
   form, as java's own launcher shows it); NULL without memory. */
static char **commandArguments(int argc, wchar_t **argv)
{
    char **ansi = static_cast<char **>(calloc(static_cast<size_t>(argc), sizeof(char *)));
    bool whole = ansi != NULL;
    for (int i = 0; whole && i < argc; i++) {
        ansi[i] = ansiText(argv[i]);
        whole = ansi[i] != NULL;
    }
    if (!whole && ansi != NULL) {
        for (int i = 0; i < argc; i++)
            free(ansi[i]);
        free(ansi);
        ansi = NULL;
    }
    return ansi;
}

/* Locates a runtime and composes the options java -jar gives: the
   command option (the executable alone when its arguments cannot be had)
   and the class-data archive; see launch.h. */
bool prepareClassPathVM(char *vmargs, int argc, wchar_t **argv)
{
    if (!loadJavaVM(&CLASS_PATH_PRODUCT))
        return false;
    OptionTexts *texts = takenOptionTexts();
    /* The option keeps its own copy. */
    char **command = commandArguments(argc, argv);
    bool composed = composeCommandOption(texts, executablePathForm(),
                                         command != NULL ? argc : 0, command);
    for (int i = 0; command != NULL && i < argc; i++)
        free(command[i]);
    free(command);
    if (!composed)
        return false;
    /* Without an archive the application starts all the same. */
    if (launchConfig.cds &&
        (keepsClassDataArchive(runtimeFeature) || writesClassDataAtExit(runtimeFeature)) &&
        !prepareClassDataArchive(texts->cdsArchive, sizeof texts->cdsArchive,
                                 executablePathForm(), takenRuntimeLibrary(), texts->classPath,
                                 launchConfig.classPathJars, runtimeFeature))
        texts->cdsArchive[0] = '\0';
    return composeJavaVMOptions(vmargs);
}

/* LauncherHelper's mode for a JAR named by its path. */
static const jint LAUNCH_MODE_JAR = 2;

/* What the main thread hands the thread that runs main, and gets back. */
struct JavaMainCall {
    int argc;
    wchar_t **argv;
    JavaMainOutcome outcome;
    int status;
};

/* The first entry of the VM's class path, which is the executable as the
   VM names it (its own path syntax and separator, so that a runtime that
   translates paths opens the same file); NULL with an exception pending. */
static jstring ownJarName(JNIEnv *env)
{
    jclass system = env->FindClass("java/lang/System");
    if (system == NULL)
        return NULL;
    jmethodID getProperty = env->GetStaticMethodID(system, "getProperty",
                                                   "(Ljava/lang/String;)Ljava/lang/String;");
    if (getProperty == NULL)
        return NULL;
    jstring classPathKey = env->NewStringUTF("java.class.path");
    jstring separatorKey = classPathKey != NULL ? env->NewStringUTF("path.separator") : NULL;
    if (separatorKey == NULL)
        return NULL;
    jstring classPath = static_cast<jstring>(
        env->CallStaticObjectMethod(system, getProperty, classPathKey));
    if (classPath == NULL)
        return NULL;
    jstring separator = static_cast<jstring>(
        env->CallStaticObjectMethod(system, getProperty, separatorKey));
    if (separator == NULL)
        return NULL;

    jsize length = env->GetStringLength(classPath);
    const jchar *units = env->GetStringChars(classPath, NULL);
    const jchar *separatorUnits = env->GetStringChars(separator, NULL);
    jstring first = NULL;
    if (units != NULL && separatorUnits != NULL) {
        jsize end = 0;
        bool cut = env->GetStringLength(separator) > 0;
        while (end < length && !(cut && units[end] == separatorUnits[0]))
            end++;
        first = env->NewString(units, end);
    }
    if (separatorUnits != NULL)
        env->ReleaseStringChars(separator, separatorUnits);
    if (units != NULL)
        env->ReleaseStringChars(classPath, units);
    return first;
}

/* The main class of a runtime without a launcher helper (Java 6 and
   older): the class that the launch settings name, found as java found
   it then; NULL with an exception pending. */
static jclass findNamedMainClass(JNIEnv *env)
{
    char name[LIST_CAPACITY];
    memcpy(name, launchConfig.mainClass, sizeof name);
    for (char *c = name; *c != '\0'; c++) {
        if (*c == '.')
            *c = '/';
    }
    return env->FindClass(name);
}

/* Loads and initialises the main class as java -jar does; NULL with an
   exception pending (the helper itself ends the process with 1 after its
   own message when the class or its main is missing). helper gets the
   launcher helper class, or NULL on a runtime without one. */
static jclass loadMainClass(JNIEnv *env, jclass *helper)
{
    *helper = env->FindClass("sun/launcher/LauncherHelper");
    if (*helper == NULL) {
        env->ExceptionClear();
        return findNamedMainClass(env);
    }
    jmethodID checkAndLoadMain = env->GetStaticMethodID(
        *helper, "checkAndLoadMain", "(ZILjava/lang/String;)Ljava/lang/Class;");
    if (checkAndLoadMain == NULL)
        return NULL;
    jstring jar = ownJarName(env);
    if (jar == NULL)
        return NULL;
    return static_cast<jclass>(env->CallStaticObjectMethod(*helper, checkAndLoadMain, JNI_TRUE,
                                                           LAUNCH_MODE_JAR, jar));
}

/* How the runtime's launch protocol says main is called: Java 25 and
   later may run an instance main, and one without parameters; before,
   main is static and takes String[]. */
static void mainKind(JNIEnv *env, jclass helper, bool *isStatic, bool *noArguments)
{
    *isStatic = true;
    *noArguments = false;
    if (helper == NULL)
        return;
    jfieldID staticField = env->GetStaticFieldID(helper, "isStaticMain", "Z");
    jfieldID noArgumentsField =
        staticField != NULL ? env->GetStaticFieldID(helper, "noArgMain", "Z") : NULL;
    if (noArgumentsField == NULL) {
        /* A runtime from before that protocol. */
        env->ExceptionClear();
        return;
    }
    *isStatic = env->GetStaticBooleanField(helper, staticField) == JNI_TRUE;
    *noArguments = env->GetStaticBooleanField(helper, noArgumentsField) == JNI_TRUE;
}

/* Calls main; returns with an exception pending when it threw or could
   not be called. A static main(String[]) is published for forwarded
   command lines first. */
static void invokeMain(JNIEnv *env, jclass helper, jclass main, int argc, wchar_t **argv)
{
    bool isStatic = true;
    bool noArguments = false;
    mainKind(env, helper, &isStatic, &noArguments);
    const char *descriptor = noArguments ? "()V" : "([Ljava/lang/String;)V";

    jobject instance = NULL;
    jmethodID method = NULL;
    if (isStatic) {
        method = env->GetStaticMethodID(main, "main", descriptor);
    } else {
        jmethodID constructor = env->GetMethodID(main, "<init>", "()V");
        if (constructor == NULL)
            return;
        instance = env->NewObject(main, constructor);
        if (instance == NULL)
            return;
        method = env->GetMethodID(main, "main", descriptor);
    }
    if (method == NULL)
        return;
    if (isStatic && !noArguments) {
        mainClass = static_cast<jclass>(env->NewGlobalRef(main));
        if (mainClass == NULL)
            return;
        mainMethod = method;
        signalLaunchPublished();
    }

    jobjectArray arguments = argumentArray(env, argc, argv);
    if (arguments == NULL)
        return;
    if (isStatic && noArguments)
        env->CallStaticVoidMethod(main, method);
    else if (isStatic)
        env->CallStaticVoidMethod(main, method, arguments);
    else if (noArguments)
        env->CallVoidMethod(instance, method);
    else
        env->CallVoidMethod(instance, method, arguments);
}

/* The thread body: creates the VM, runs main, and ends as java ends. */
static void runJavaMainHere(JavaMainCall *call)
{
    JNIEnv *env = startJavaVM();
    if (env == NULL) {
        call->outcome = JAVA_MAIN_NO_VM;
        return;
    }
    if (launchConfig.service)
        serviceVmCreated();
    jclass helper = NULL;
    jclass main = loadMainClass(env, &helper);
    if (main != NULL)
        invokeMain(env, helper, main, call->argc, call->argv);
    call->outcome = JAVA_MAIN_ENDED;
    call->status = env->ExceptionCheck() ? 1 : 0;
    /* Detached with its exception pending, the thread hands it to its
       uncaught-exception handler, as java's main thread does. */
    if (vmHandle->DetachCurrentThread() != JNI_OK)
        call->status = 1;
    destroyVM();
}

static unsigned __stdcall javaMainThread(void *call)
{
    runJavaMainHere(static_cast<JavaMainCall *>(call));
    return 0;
}

/* Runs a class-path product's main; see launch.h. */
JavaMainOutcome runJavaMain(int argc, wchar_t **argv, int *status)
{
    JavaMainCall call = {argc, argv, JAVA_MAIN_NO_VM, 1};
    unsigned long long stack = mainThreadStackSize();
    /* A size the system cannot give makes no thread: java then runs main
       on the thread it has, and so does this. */
    unsigned stackSize = stack <= 0xFFFFFFFFULL ? static_cast<unsigned>(stack) : 0;
    uintptr_t thread = stack <= 0xFFFFFFFFULL
                           ? _beginthreadex(NULL, stackSize, javaMainThread, &call,
                                            STACK_SIZE_PARAM_IS_A_RESERVATION, NULL)
                           : 0;
    if (thread == 0) {
        runJavaMainHere(&call);
    } else {
        WaitForSingleObject(reinterpret_cast<HANDLE>(thread), INFINITE);
        CloseHandle(reinterpret_cast<HANDLE>(thread));
    }
    *status = call.status;
    return call.outcome;
}
