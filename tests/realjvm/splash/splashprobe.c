/*
 * splashprobe: a Windows test program of ours that shows a splash as the
 * java launcher does, then runs a main class in a VM, to try the test
 * runtime's splashscreen.dll (tests/realjvm/bridge/splash.c) without the
 * launcher:
 *
 *   splashprobe <jvm.dll> <splashscreen.dll> <image> <class path> <class>
 *               [VM option ...]
 *
 * It loads jvm.dll, then the splash library by its full path, calls
 * SplashInit, SplashLoadMemory with the image file's bytes and
 * SplashSetFileJarName, creates the VM with the class path and the
 * options, and calls the class's main with no arguments. Each step prints
 * one line. Exit status 0 after main, 2 for bad use, 3 when a step fails.
 */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <jni.h>

typedef jint(JNICALL *CreateVmFunction)(JavaVM **vm, void **env, void *args);
typedef int (*SplashInitFunction)(void);
typedef int (*SplashLoadMemoryFunction)(void *data, int size);
typedef void (*SplashSetFileJarNameFunction)(const char *fileOrEntry, const char *jarPath);

static void say(const char *text)
{
    printf("%s\n", text);
    fflush(stdout);
}

static int failed(const char *step)
{
    printf("FAILED: %s\n", step);
    fflush(stdout);
    return 3;
}

/* The whole file, in memory that the caller frees; NULL when unreadable. */
static void *readFile(const char *path, DWORD *size)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return NULL;
    *size = GetFileSize(file, NULL);
    void *data = malloc(*size + 1);
    DWORD got = 0;
    if (data == NULL || !ReadFile(file, data, *size, &got, NULL) || got != *size) {
        free(data);
        data = NULL;
    }
    CloseHandle(file);
    return data;
}

int main(int argc, char **argv)
{
    if (argc < 6) {
        fprintf(stderr, "usage: splashprobe <jvm.dll> <splashscreen.dll> <image> <class path> "
                        "<class> [VM option ...]\n");
        return 2;
    }
    HMODULE jvm = LoadLibraryA(argv[1]);
    CreateVmFunction create =
        jvm == NULL ? NULL : (CreateVmFunction)(void *)GetProcAddress(jvm, "JNI_CreateJavaVM");
    if (create == NULL)
        return failed("jvm.dll");
    HMODULE splash = LoadLibraryExA(argv[2], NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (splash == NULL)
        return failed("splashscreen.dll");
    SplashInitFunction init = (SplashInitFunction)(void *)GetProcAddress(splash, "SplashInit");
    SplashLoadMemoryFunction loadMemory =
        (SplashLoadMemoryFunction)(void *)GetProcAddress(splash, "SplashLoadMemory");
    SplashSetFileJarNameFunction setFileJarName =
        (SplashSetFileJarNameFunction)(void *)GetProcAddress(splash, "SplashSetFileJarName");
    if (init == NULL || loadMemory == NULL || setFileJarName == NULL)
        return failed("splash functions");
    say("splash library: loaded");
    DWORD size = 0;
    void *image = readFile(argv[3], &size);
    if (image == NULL)
        return failed("image");
    init();
    printf("SplashLoadMemory: %d\n", loadMemory(image, (int)size));
    fflush(stdout);
    const char *name = strrchr(argv[3], '\\');
    setFileJarName(name != NULL ? name + 1 : argv[3], NULL);

    char classPath[4096];
    snprintf(classPath, sizeof classPath, "-Djava.class.path=%s", argv[4]);
    JavaVMOption options[32];
    int count = 0;
    options[count++].optionString = classPath;
    for (int i = 6; i < argc && count < 32; i++)
        options[count++].optionString = argv[i];
    for (int i = 0; i < count; i++)
        options[i].extraInfo = NULL;
    JavaVMInitArgs args;
    args.version = JNI_VERSION_1_6;
    args.nOptions = count;
    args.options = options;
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM *vm = NULL;
    JNIEnv *env = NULL;
    if (create(&vm, (void **)&env, &args) != JNI_OK)
        return failed("JNI_CreateJavaVM");
    say("VM: created");
    jclass mainClass = (*env)->FindClass(env, argv[5]);
    jmethodID main = mainClass == NULL ? NULL
                                       : (*env)->GetStaticMethodID(env, mainClass, "main",
                                                                   "([Ljava/lang/String;)V");
    jclass stringClass = (*env)->FindClass(env, "java/lang/String");
    jobjectArray noArguments =
        stringClass == NULL ? NULL : (*env)->NewObjectArray(env, 0, stringClass, NULL);
    if (main == NULL || noArguments == NULL) {
        (*env)->ExceptionDescribe(env);
        return failed("main");
    }
    (*env)->CallStaticVoidMethod(env, mainClass, main, noArguments);
    if ((*env)->ExceptionCheck(env)) {
        (*env)->ExceptionDescribe(env);
        return failed("main");
    }
    return 0;
}
