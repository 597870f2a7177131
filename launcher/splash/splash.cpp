/* The seam to the runtime's splash library, as java reaches it: the
   library loaded by its full path (one found elsewhere, on PATH, can take
   the wrong runtime's DLLs with it), each function looked up and called
   only if it is there. They are plain C functions, cdecl on 32-bit. Their
   return values tell nothing the start relies on: SplashInit's differs
   between runtimes. */
#include <windows.h>
#include <string.h>
#include <wchar.h>

#include "capacities.h"
#include "splash/splash.h"

typedef int (*SplashInitFunction)(void);
typedef int (*SplashLoadMemoryFunction)(void *data, int size);
typedef void (*SplashSetFileJarNameFunction)(const char *fileOrEntry, const char *jarPath);
typedef void (*SplashSetScaleFactorFunction)(float scale);
typedef unsigned char (*SplashGetScaledImageNameFunction)(const char *jarName,
                                                          const char *fileName, float *scale,
                                                          char *scaledName, size_t length);
typedef int (*SplashGetScaledImgNameMaxPstfixLenFunction)(const char *fileName);
typedef void (*SplashCloseFunction)(void);

/* The library's file name, in the runtime's bin folder. */
static const wchar_t SPLASH_LIBRARY[] = L"splashscreen.dll";
/* The longest image name plus the longest postfix the launcher takes. */
enum { SPLASH_NAME_CAPACITY = PATH_CAPACITY + 32 };

/* SplashClose of the library that shows the splash; NULL when none does. */
static SplashCloseFunction shownClose = NULL;

/* A function of the library, or NULL. */
static void (*lookUp(HMODULE library, const char *name))(void)
{
    return reinterpret_cast<void (*)(void)>(GetProcAddress(library, name));
}

/* The full path of the runtime's splash library: jvm.dll's folder's
   parent (bin) and the library's name; false when it does not fit. */
static bool splashLibraryPath(HMODULE runtimeLibrary, wchar_t *path, size_t capacity)
{
    DWORD length = GetModuleFileNameW(runtimeLibrary, path, static_cast<DWORD>(capacity));
    if (length == 0 || length >= capacity)
        return false;
    /* Two segments off: "jvm.dll", then "server" or "client". */
    for (int cut = 0; cut < 2; cut++) {
        wchar_t *slash = wcsrchr(path, L'\\');
        if (slash == NULL)
            return false;
        *slash = L'\0';
    }
    size_t used = wcslen(path);
    if (used + 1 + wcslen(SPLASH_LIBRARY) >= capacity)
        return false;
    path[used] = L'\\';
    wcscpy(path + used + 1, SPLASH_LIBRARY);
    return true;
}

/* The scaled variant the library asks for at the monitor's scale, if the
   resource has it, with its scale; otherwise the image as it is. */
static void chooseScaledImage(HMODULE library, const void *resource, uint32_t size,
                              const char *jarPath, const char *name, SplashImage *image,
                              float *scale, bool *scaled)
{
    SplashGetScaledImgNameMaxPstfixLenFunction postfixLength =
        reinterpret_cast<SplashGetScaledImgNameMaxPstfixLenFunction>(
            lookUp(library, "SplashGetScaledImgNameMaxPstfixLen"));
    SplashGetScaledImageNameFunction scaledName = reinterpret_cast<SplashGetScaledImageNameFunction>(
        lookUp(library, "SplashGetScaledImageName"));
    *scaled = false;
    if (postfixLength == NULL || scaledName == NULL)
        return;
    int postfix = postfixLength(name);
    char variant[SPLASH_NAME_CAPACITY];
    size_t length = strlen(name) + static_cast<size_t>(postfix > 0 ? postfix : 0) + 1;
    if (postfix <= 0 || length > sizeof variant)
        return;
    float factor = 1.0f;
    SplashImage found;
    if (scaledName(jarPath, name, &factor, variant, length) &&
        findSplashImage(resource, size, variant, &found)) {
        *image = found;
        *scale = factor;
        *scaled = true;
    }
}

void showSplash(const void *resource, uint32_t size, void *runtimeLibrary, const char *jarPath,
                char *const *options, int count)
{
    SplashImage image;
    char name[SPLASH_NAME_CAPACITY];
    wchar_t path[PATH_CAPACITY];
    if (!firstSplashImage(resource, size, &image) ||
        !splashImageName(&image, name, sizeof name) || headlessRequested(options, count) ||
        !splashLibraryPath(static_cast<HMODULE>(runtimeLibrary), path, PATH_CAPACITY))
        return;
    HMODULE library = LoadLibraryExW(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == NULL)
        return;
    SplashInitFunction init =
        reinterpret_cast<SplashInitFunction>(lookUp(library, "SplashInit"));
    SplashLoadMemoryFunction loadMemory =
        reinterpret_cast<SplashLoadMemoryFunction>(lookUp(library, "SplashLoadMemory"));
    SplashSetFileJarNameFunction setFileJarName =
        reinterpret_cast<SplashSetFileJarNameFunction>(lookUp(library, "SplashSetFileJarName"));
    SplashSetScaleFactorFunction setScaleFactor =
        reinterpret_cast<SplashSetScaleFactorFunction>(lookUp(library, "SplashSetScaleFactor"));
    if (init == NULL || loadMemory == NULL)
        return;
    init();
    shownClose = reinterpret_cast<SplashCloseFunction>(lookUp(library, "SplashClose"));
    float scale = 1.0f;
    bool scaled = false;
    chooseScaledImage(library, resource, size, jarPath, name, &image, &scale, &scaled);
    if (scaled && setScaleFactor != NULL)
        setScaleFactor(scale);
    /* The library copies what it decodes; the resource stays mapped. */
    loadMemory(const_cast<unsigned char *>(image.data), static_cast<int>(image.size));
    if (setFileJarName != NULL)
        setFileJarName(name, jarPath);
}

void closeSplash(void)
{
    if (shownClose != NULL)
        shownClose();
    shownClose = NULL;
}
