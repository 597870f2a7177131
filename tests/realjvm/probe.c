/*
 * jniprobe: a Windows test program of ours that loads a jvm.dll and drives
 * its VM through every JNI function the launcher and its forwarding code
 * use, on the main thread and on a second thread attached and detached.
 * Each step prints one line on standard output; the Java side (Probe)
 * prints its own lines on System.out and System.err.
 *
 *   jniprobe <jvm.dll> <Probe.class> all [VM option ...]
 *       the whole sequence; ends with 0 after DestroyJavaVM
 *   jniprobe <jvm.dll> <Probe.class> exit <status> [VM option ...]
 *       Probe.exit(status) calls System.exit
 *   jniprobe <jvm.dll> <Probe.class> create [VM option ...]
 *       creates the VM with the options and reports what the VM made of
 *       the class path and the property probe.path
 *   jniprobe <jvm.dll> <Probe.class> time [VM option ...]
 *       creates and destroys the VM and says how long JNI_CreateJavaVM
 *       took (for the benchmark in bench/realjvm)
 *
 * Exit status 0 after a whole run, the Java status after System.exit,
 * otherwise 2 (bad use) or 3 (a step failed, after its line).
 */
#include <windows.h>
#include <process.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <jni.h>

typedef jint(JNICALL *GetDefaultArgsFunction)(void *args);
typedef jint(JNICALL *CreateVmFunction)(JavaVM **vm, void **env, void *args);
typedef jint(JNICALL *GetCreatedVmsFunction)(JavaVM **vms, jsize count, jsize *found);

static JavaVM *vm;
/* Probe as a global reference, usable on every thread. */
static jclass probeClass;

/* "café 日本 😀": Latin-1, CJK and a supplementary character. */
static const jchar NON_ASCII[] = {'c', 'a', 'f', 0xE9, ' ', 0x65E5, 0x672C, ' ', 0xD83D, 0xDE00};
#define NON_ASCII_LENGTH ((jsize)(sizeof NON_ASCII / sizeof NON_ASCII[0]))

/* One line on standard output, flushed at once: the VM writes to the same
   file through its own handle. */
static void say(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    putchar('\n');
    fflush(stdout);
}

static int failed(const char *step)
{
    say("FAILED: %s", step);
    return 0;
}

/* Prints label and the text of a Java string (ASCII by Probe's design). */
static void sayString(JNIEnv *env, const char *label, jstring text)
{
    if (text == NULL) {
        say("%s: null", label);
        return;
    }
    const char *chars = (*env)->GetStringUTFChars(env, text, NULL);
    say("%s: %s", label, chars);
    (*env)->ReleaseStringUTFChars(env, text, chars);
}

static void *readFile(const char *path, jsize *size)
{
    FILE *f = fopen(path, "rb");
    if (f == NULL)
        return NULL;
    char *data = malloc(1 << 20);
    *size = data == NULL ? 0 : (jsize)fread(data, 1, 1 << 20, f);
    fclose(f);
    return data;
}

/* CallStaticObjectMethodV with a va_list of our own, as the C++ forms of
   jni.h (which the launcher uses) hand their arguments on. */
static jobject callStaticObjectV(JNIEnv *env, jclass cls, jmethodID method, ...)
{
    va_list args;
    va_start(args, method);
    jobject result = (*env)->CallStaticObjectMethodV(env, cls, method, args);
    va_end(args);
    return result;
}

static void callStaticVoidV(JNIEnv *env, jclass cls, jmethodID method, ...)
{
    va_list args;
    va_start(args, method);
    (*env)->CallStaticVoidMethodV(env, cls, method, args);
    va_end(args);
}

/* Defines Probe into the system class loader, as the launcher defines its
   support classes, and keeps it as a global reference. */
static int defineProbe(JNIEnv *env, const char *classFile)
{
    jclass loaderClass = (*env)->FindClass(env, "java/lang/ClassLoader");
    if (loaderClass == NULL)
        return failed("FindClass java/lang/ClassLoader");
    jmethodID getSystem = (*env)->GetStaticMethodID(env, loaderClass, "getSystemClassLoader",
                                                    "()Ljava/lang/ClassLoader;");
    if (getSystem == NULL)
        return failed("GetStaticMethodID getSystemClassLoader");
    jobject systemLoader = (*env)->CallStaticObjectMethod(env, loaderClass, getSystem);
    if (systemLoader == NULL)
        return failed("getSystemClassLoader");
    say("system class loader: found");
    jsize size = 0;
    void *bytes = readFile(classFile, &size);
    if (bytes == NULL || size == 0)
        return failed("reading the class file");
    jclass probe = (*env)->DefineClass(env, "Probe", systemLoader, bytes, size);
    free(bytes);
    if (probe == NULL) {
        (*env)->ExceptionDescribe(env);
        return failed("DefineClass Probe");
    }
    probeClass = (*env)->NewGlobalRef(env, probe);
    say("DefineClass Probe: %s", probeClass != NULL ? "defined" : "no global reference");
    return probeClass != NULL;
}

/* A String[] of the given ANSI texts, converted as the launcher converts
   arguments; NULL stands for the non-ASCII text. */
static jobjectArray stringArray(JNIEnv *env, int count, const char *const *texts)
{
    jclass stringClass = (*env)->FindClass(env, "java/lang/String");
    if (stringClass == NULL)
        return NULL;
    jobjectArray array = (*env)->NewObjectArray(env, count, stringClass, NULL);
    for (int i = 0; array != NULL && i < count; i++) {
        jstring text;
        if (texts[i] == NULL) {
            text = (*env)->NewString(env, NON_ASCII, NON_ASCII_LENGTH);
        } else if (texts[i][0] == '\0') {
            text = (*env)->NewString(env, NULL, 0); /* as the launcher makes "" */
        } else {
            WCHAR wide[256];
            int units = MultiByteToWideChar(CP_ACP, 0, texts[i], (int)strlen(texts[i]), wide, 256);
            text = (*env)->NewString(env, (const jchar *)wide, units);
        }
        (*env)->SetObjectArrayElement(env, array, i, text);
    }
    return array;
}

/* Calls Probe.main with arguments, then Probe.fail, and handles the
   exception as the launcher does; label names the thread in the lines. */
static int callMainAndFail(JNIEnv *env, const char *label, int count, const char *const *texts,
                           const char *message)
{
    jmethodID mainMethod = (*env)->GetStaticMethodID(env, probeClass, "main",
                                                     "([Ljava/lang/String;)V");
    jmethodID fail = (*env)->GetStaticMethodID(env, probeClass, "fail", "(Ljava/lang/String;)V");
    if (mainMethod == NULL || fail == NULL)
        return failed("GetStaticMethodID main, fail");
    jobjectArray arguments = stringArray(env, count, texts);
    if (arguments == NULL)
        return failed("String[]");
    say("%s: calling main", label);
    (*env)->CallStaticVoidMethod(env, probeClass, mainMethod, arguments);
    say("%s: main returned, ExceptionCheck %d", label, (*env)->ExceptionCheck(env));

    jstring text = (*env)->NewStringUTF(env, message);
    callStaticVoidV(env, probeClass, fail, text);
    say("%s: fail returned, ExceptionCheck %d", label, (*env)->ExceptionCheck(env));
    (*env)->ExceptionDescribe(env);
    (*env)->ExceptionClear(env);
    say("%s: after ExceptionDescribe and ExceptionClear, ExceptionCheck %d", label,
        (*env)->ExceptionCheck(env));
    return 1;
}

/* The second thread: attached without arguments as the forwarding code
   attaches, it finds Probe through the system class loader, calls main
   through the global reference, meets an exception and detaches. */
static unsigned __stdcall secondThread(void *unused)
{
    JNIEnv *env = NULL;
    jint status = (*vm)->AttachCurrentThread(vm, (void **)&env, NULL);
    say("second thread: AttachCurrentThread %d", (int)status);
    if (status != JNI_OK)
        return 1;
    JNIEnv *again = NULL;
    status = (*vm)->GetEnv(vm, (void **)&again, JNI_VERSION_1_2);
    say("second thread: GetEnv %d, %s", (int)status, again == env ? "the same env" : "another env");
    jclass found = (*env)->FindClass(env, "Probe");
    say("second thread: FindClass Probe: %s",
        found != NULL && (*env)->IsSameObject(env, found, probeClass) ? "the defined class"
                                                                     : "not the defined class");
    jmethodID codePoints = (*env)->GetStaticMethodID(env, probeClass, "codePoints",
                                                     "(Ljava/lang/String;)Ljava/lang/String;");
    jstring text = (*env)->NewString(env, NON_ASCII, NON_ASCII_LENGTH);
    sayString(env, "second thread: codePoints",
              (*env)->CallStaticObjectMethod(env, probeClass, codePoints, text));
    const char *const texts[] = {"second"};
    callMainAndFail(env, "second thread", 1, texts, "thrown on the second thread");
    status = (*vm)->DetachCurrentThread(vm);
    say("second thread: DetachCurrentThread %d", (int)status);
    return 0;
}

/* The whole sequence on the main thread once the VM exists. */
static int runAll(JNIEnv *env, const char *classFile)
{
    if (!defineProbe(env, classFile))
        return 0;

    jmethodID describe = (*env)->GetStaticMethodID(env, probeClass, "describe", "([B)Ljava/lang/String;");
    const jbyte data[] = {1, 2, 3, 4, 5};
    jbyteArray array = (*env)->NewByteArray(env, 5);
    if (describe == NULL || array == NULL)
        return failed("describe, NewByteArray");
    (*env)->SetByteArrayRegion(env, array, 0, 5, data);
    sayString(env, "describe", (*env)->CallStaticObjectMethod(env, probeClass, describe, array));

    jmethodID mix = (*env)->GetStaticMethodID(env, probeClass, "mix",
                                              "(IJDFZCSBLjava/lang/String;)Ljava/lang/String;");
    if (mix == NULL)
        return failed("GetStaticMethodID mix");
    jstring word = (*env)->NewStringUTF(env, "word");
    sayString(env, "mix, variadic",
              (*env)->CallStaticObjectMethod(env, probeClass, mix, (jint)-7, (jlong)1 << 40, 2.5,
                                             (jfloat)-0.25f, (jboolean)JNI_TRUE, (jchar)0xE9,
                                             (jshort)-300, (jbyte)-5, word));
    sayString(env, "mix, va_list",
              callStaticObjectV(env, probeClass, mix, (jint)-7, (jlong)1 << 40, 2.5,
                                (jfloat)-0.25f, (jboolean)JNI_TRUE, (jchar)0xE9, (jshort)-300,
                                (jbyte)-5, word));
    jvalue values[9];
    values[0].i = -7;
    values[1].j = (jlong)1 << 40;
    values[2].d = 2.5;
    values[3].f = -0.25f;
    values[4].z = JNI_TRUE;
    values[5].c = 0xE9;
    values[6].s = -300;
    values[7].b = -5;
    values[8].l = word;
    sayString(env, "mix, jvalue array",
              (*env)->CallStaticObjectMethodA(env, probeClass, mix, values));
    /* A method ID from FromReflectedMethod, which no lookup by name saw. */
    jmethodID mixAgainMethod = (*env)->GetStaticMethodID(env, probeClass, "mixAgainMethod",
                                                         "()Ljava/lang/Object;");
    jobject reflected = mixAgainMethod == NULL ? NULL
        : (*env)->CallStaticObjectMethod(env, probeClass, mixAgainMethod);
    jmethodID mixAgain = reflected == NULL ? NULL : (*env)->FromReflectedMethod(env, reflected);
    if (mixAgain == NULL)
        return failed("FromReflectedMethod mixAgain");
    sayString(env, "mixAgain, reflected, variadic",
              (*env)->CallStaticObjectMethod(env, probeClass, mixAgain, (jint)-7, (jlong)1 << 40,
                                             2.5, (jfloat)-0.25f, (jboolean)JNI_TRUE, (jchar)0xE9,
                                             (jshort)-300, (jbyte)-5, word));

    jmethodID codePoints = (*env)->GetStaticMethodID(env, probeClass, "codePoints",
                                                     "(Ljava/lang/String;)Ljava/lang/String;");
    jstring text = (*env)->NewString(env, NON_ASCII, NON_ASCII_LENGTH);
    sayString(env, "codePoints", (*env)->CallStaticObjectMethod(env, probeClass, codePoints, text));

    const char *const texts[] = {"", NULL, "plain"};
    if (!callMainAndFail(env, "main thread", 3, texts, "thrown on the main thread"))
        return 0;

    HANDLE thread = (HANDLE)_beginthreadex(NULL, 0, secondThread, NULL, 0, NULL);
    if (thread == NULL)
        return failed("_beginthreadex");
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);

    jmethodID startLate = (*env)->GetStaticMethodID(env, probeClass, "startLate", "()V");
    if (startLate == NULL)
        return failed("GetStaticMethodID startLate");
    (*env)->CallStaticVoidMethod(env, probeClass, startLate);
    return 1;
}

/* Prints what the VM made of the class path and of probe.path, and
   whether the class path reaches OnPath. */
static int reportOptions(JNIEnv *env, const char *classFile)
{
    if (!defineProbe(env, classFile))
        return 0;
    jmethodID property = (*env)->GetStaticMethodID(env, probeClass, "property",
                                                   "(Ljava/lang/String;)Ljava/lang/String;");
    if (property == NULL)
        return failed("GetStaticMethodID property");
    const char *names[] = {"java.class.path", "probe.path"};
    for (int i = 0; i < 2; i++)
        sayString(env, names[i], (*env)->CallStaticObjectMethod(
            env, probeClass, property, (*env)->NewStringUTF(env, names[i])));
    jclass onPath = (*env)->FindClass(env, "OnPath");
    (*env)->ExceptionClear(env);
    say("OnPath: %s", onPath != NULL ? "found" : "not found");
    return 1;
}

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: jniprobe <jvm.dll> <Probe.class> all|exit <status>|create|time"
                        " [VM option ...]\n");
        return 2;
    }
    const char *mode = argv[3];
    if (strcmp(mode, "all") != 0 && strcmp(mode, "exit") != 0 &&
        strcmp(mode, "create") != 0 && strcmp(mode, "time") != 0) {
        fprintf(stderr, "jniprobe: unknown mode %s\n", mode);
        return 2;
    }
    int firstOption = strcmp(mode, "exit") == 0 ? 5 : 4;
    if (argc < firstOption) {
        fprintf(stderr, "jniprobe: exit needs a status\n");
        return 2;
    }

    HMODULE library = LoadLibraryA(argv[1]);
    if (library == NULL) {
        say("LoadLibrary: error %lu", GetLastError());
        return 3;
    }
    GetDefaultArgsFunction getDefaultArgs = (GetDefaultArgsFunction)(void (*)(void))
        GetProcAddress(library, "JNI_GetDefaultJavaVMInitArgs");
    CreateVmFunction createVm = (CreateVmFunction)(void (*)(void))
        GetProcAddress(library, "JNI_CreateJavaVM");
    GetCreatedVmsFunction getCreatedVms = (GetCreatedVmsFunction)(void (*)(void))
        GetProcAddress(library, "JNI_GetCreatedJavaVMs");
    say("entry points: %s", getDefaultArgs && createVm && getCreatedVms ? "found" : "missing");
    if (!getDefaultArgs || !createVm || !getCreatedVms)
        return 3;

    JavaVMOption options[64];
    JavaVMInitArgs args;
    int count = 0;
    for (int i = firstOption; i < argc && count < 64; i++) {
        options[count].optionString = argv[i];
        options[count++].extraInfo = NULL;
    }
    args.version = JNI_VERSION_1_2;
    args.nOptions = count;
    args.options = options;
    args.ignoreUnrecognized = JNI_TRUE;
    say("JNI_GetDefaultJavaVMInitArgs: %d", (int)getDefaultArgs(&args));

    JNIEnv *env = NULL;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    jint status = createVm(&vm, (void **)&env, &args);
    QueryPerformanceCounter(&end);
    if (strcmp(mode, "time") == 0)
        say("JNI_CreateJavaVM: %d in %.1f ms", (int)status,
            (double)(end.QuadPart - start.QuadPart) * 1000.0 / (double)frequency.QuadPart);
    else
        say("JNI_CreateJavaVM: %d", (int)status);
    if (status != JNI_OK)
        return 3;
    JavaVM *created[2] = {NULL, NULL};
    jsize found = 0;
    status = getCreatedVms(created, 2, &found);
    say("JNI_GetCreatedJavaVMs: %d, %d VM, %s", (int)status, (int)found,
        created[0] == vm ? "the same" : "another");

    int ok;
    if (strcmp(mode, "all") == 0) {
        ok = runAll(env, argv[2]);
    } else if (strcmp(mode, "exit") == 0) {
        ok = defineProbe(env, argv[2]);
        jmethodID exitMethod = ok ? (*env)->GetStaticMethodID(env, probeClass, "exit", "(I)V") : NULL;
        if (exitMethod != NULL)
            (*env)->CallStaticVoidMethod(env, probeClass, exitMethod, (jint)atoi(argv[4]));
        ok = failed("System.exit returned");
    } else if (strcmp(mode, "time") == 0) {
        ok = 1;
    } else {
        ok = reportOptions(env, argv[2]);
    }
    if (!ok)
        return 3;
    say("DestroyJavaVM: %d", (int)(*vm)->DestroyJavaVM(vm));
    return 0;
}
