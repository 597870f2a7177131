/*
 * The splashscreen.dll bridge (test code only, never shipped): a Wine
 * "winelib" DLL that a test runtime keeps as bin\splashscreen.dll. It hands
 * each call of the splash library to the Linux libsplashscreen.so of the
 * JDK whose VM the jvm.dll bridge hosts. The hosted VM's
 * java.awt.SplashScreen loads that same libsplashscreen.so, so the calls a
 * Windows launcher makes and the VM's lookup meet in one splash, drawn
 * with X11 on the test's display.
 *
 * Which library it forwards to is named by the file "libsplashscreen.path"
 * beside it: the first line the libsplashscreen.so, a second line (if any)
 * a libjvm.so to load first (Debian's JDK 17 build of the splash library
 * needs symbols of libjvm.so, which its rpath does not reach; the java
 * launcher has it loaded by then).
 *
 * Paths cross as Unix paths: SplashLoadFile's file and the JAR path of
 * SplashSetFileJarName, which the VM later reads as a file name.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <windows.h>

static const char TARGET_FILE[] = "libsplashscreen.path";

/* The Linux library's functions, filled once by loadLibrary. */
static struct {
    int (*init)(void);
    int (*loadMemory)(void *data, int size);
    int (*loadFile)(const char *path);
    void (*setFileJarName)(const char *file, const char *jar);
    void (*setScaleFactor)(float scale);
    unsigned char (*getScaledImageName)(const char *jar, const char *file, float *scale,
                                        char *name, size_t length);
    int (*getScaledImgNameMaxPstfixLen)(const char *file);
    void (*close)(void);
} linux_splash;
static pthread_once_t loadOnce = PTHREAD_ONCE_INIT;

static void bridgeError(const char *what, const char *detail)
{
    fprintf(stderr, "splashscreen.dll bridge: %s%s%s\n", what, detail ? ": " : "",
            detail ? detail : "");
    fflush(stderr);
}

/* Reads the lines of the file beside this DLL: the library and the
   libjvm.so to load first ("" for none). */
static int readTargets(char *library, char *jvm, size_t capacity)
{
    Dl_info self;
    if (!dladdr((void *)readTargets, &self) || self.dli_fname == NULL) {
        bridgeError("cannot tell where the DLL lies", NULL);
        return 0;
    }
    char file[PATH_MAX];
    const char *slash = strrchr(self.dli_fname, '/');
    int folder = slash == NULL ? 0 : (int)(slash - self.dli_fname + 1);
    if (snprintf(file, sizeof file, "%.*s%s", folder, self.dli_fname, TARGET_FILE) >=
        (int)sizeof file)
        return 0;
    FILE *f = fopen(file, "r");
    if (f == NULL) {
        bridgeError("cannot read", file);
        return 0;
    }
    library[0] = jvm[0] = '\0';
    if (fgets(library, (int)capacity, f) != NULL && fgets(jvm, (int)capacity, f) == NULL)
        jvm[0] = '\0';
    fclose(f);
    library[strcspn(library, "\r\n")] = '\0';
    jvm[strcspn(jvm, "\r\n")] = '\0';
    if (library[0] == '\0') {
        bridgeError("no libsplashscreen.so named in", file);
        return 0;
    }
    return 1;
}

static void loadLibrary(void)
{
    char library[PATH_MAX], jvm[PATH_MAX];
    if (!readTargets(library, jvm, sizeof library))
        return;
    if (jvm[0] != '\0' && dlopen(jvm, RTLD_NOW | RTLD_GLOBAL) == NULL) {
        bridgeError("cannot load", dlerror());
        return;
    }
    void *handle = dlopen(library, RTLD_NOW | RTLD_GLOBAL);
    if (handle == NULL) {
        bridgeError("cannot load", dlerror());
        return;
    }
    linux_splash.init = dlsym(handle, "SplashInit");
    linux_splash.loadMemory = dlsym(handle, "SplashLoadMemory");
    linux_splash.loadFile = dlsym(handle, "SplashLoadFile");
    linux_splash.setFileJarName = dlsym(handle, "SplashSetFileJarName");
    linux_splash.setScaleFactor = dlsym(handle, "SplashSetScaleFactor");
    linux_splash.getScaledImageName = dlsym(handle, "SplashGetScaledImageName");
    linux_splash.getScaledImgNameMaxPstfixLen = dlsym(handle, "SplashGetScaledImgNameMaxPstfixLen");
    linux_splash.close = dlsym(handle, "SplashClose");
}

/* Whether the library is loaded; loads it on the first call. */
static int ready(void)
{
    pthread_once(&loadOnce, loadLibrary);
    return linux_splash.init != NULL;
}

/* The Unix name of a Windows path, in `out` (PATH_MAX bytes); NULL stays
   NULL, and a path Wine cannot name stays as it is. */
static const char *unixPath(const char *path, char *out)
{
    if (path == NULL)
        return NULL;
    WCHAR wide[PATH_MAX];
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, PATH_MAX) <= 0)
        return path;
    char *name = wine_get_unix_file_name(wide);
    snprintf(out, PATH_MAX, "%s", name != NULL ? name : path);
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}

int __cdecl splash_Init(void)
{
    return ready() ? linux_splash.init() : 0;
}

int __cdecl splash_LoadMemory(void *data, int size)
{
    return ready() && linux_splash.loadMemory != NULL ? linux_splash.loadMemory(data, size) : 0;
}

int __cdecl splash_LoadFile(const char *path)
{
    char file[PATH_MAX];
    return ready() && linux_splash.loadFile != NULL ? linux_splash.loadFile(unixPath(path, file))
                                                    : 0;
}

void __cdecl splash_SetFileJarName(const char *fileOrEntry, const char *jarPath)
{
    char jar[PATH_MAX];
    if (ready() && linux_splash.setFileJarName != NULL)
        linux_splash.setFileJarName(fileOrEntry, unixPath(jarPath, jar));
}

void __cdecl splash_SetScaleFactor(float scale)
{
    if (ready() && linux_splash.setScaleFactor != NULL)
        linux_splash.setScaleFactor(scale);
}

unsigned char __cdecl splash_GetScaledImageName(const char *jarName, const char *fileName,
                                                float *scale, char *scaledName, size_t length)
{
    if (!ready() || linux_splash.getScaledImageName == NULL)
        return 0;
    return linux_splash.getScaledImageName(jarName, fileName, scale, scaledName, length);
}

int __cdecl splash_GetScaledImgNameMaxPstfixLen(const char *fileName)
{
    if (!ready() || linux_splash.getScaledImgNameMaxPstfixLen == NULL)
        return 0;
    return linux_splash.getScaledImgNameMaxPstfixLen(fileName);
}

void __cdecl splash_Close(void)
{
    if (ready() && linux_splash.close != NULL)
        linux_splash.close();
}
