/*
 * A stand-in "splashscreen.dll" for the launcher's Wine tests; never
 * shipped. The tests put it in the bin folder of a stand-in runtime. It
 * exports the splash library's functions as plain C functions (cdecl on
 * 32-bit) and logs each call to the stand-in VM's log (FAKEJVM_LOG), so
 * that the log shows the order of the library's load, its calls and the
 * VM's creation:
 *   splash-loaded <its path>        when it is loaded
 *   splash-jvm-loaded <yes|no>      whether a jvm.dll was loaded before it
 *   splash-init
 *   splash-max-postfix <file>
 *   splash-scaled-name <jar> <file> <name or "none">
 *   splash-scale <factor, two decimals>
 *   splash-load-memory <size> <CRC-32 in hex>
 *   splash-load-file <path>
 *   splash-file-jar <file or entry> <jar or "(null)">
 *   splash-close
 * FAKESPLASH_SCALE (for instance "2" or "1.5") plays the monitor's scale;
 * 1 when unset, when the library offers no scaled image. SplashInit returns
 * 0, as a library may that cannot show a splash yet: the launcher must go
 * on all the same.
 */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __declspec(dllexport)

static HMODULE thisModule;

/* Appends one line to the log; bytes below 0x20, 0x7f and '%' as %XX. */
static void logLine(const char *key, const char *value)
{
    char path[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("FAKEJVM_LOG", path, sizeof path);
    if (n == 0 || n >= sizeof path)
        return;
    FILE *f = fopen(path, "ab");
    if (f == NULL)
        return;
    fputs(key, f);
    if (value != NULL) {
        fputc(' ', f);
        for (const unsigned char *c = (const unsigned char *)value; *c != '\0'; c++) {
            if (*c < 0x20 || *c == 0x7f || *c == '%')
                fprintf(f, "%%%02X", *c);
            else
                fputc(*c, f);
        }
    }
    fputc('\n', f);
    fclose(f);
}

/* The monitor scale the test plays. */
static float monitorScale(void)
{
    char text[32];
    DWORD n = GetEnvironmentVariableA("FAKESPLASH_SCALE", text, sizeof text);
    if (n == 0 || n >= sizeof text)
        return 1.0f;
    return (float)atof(text);
}

static unsigned long crc32Of(const unsigned char *bytes, int size)
{
    unsigned long crc = 0xFFFFFFFFul;
    for (int i = 0; i < size; i++) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320ul & (0ul - (crc & 1)));
    }
    return crc ^ 0xFFFFFFFFul;
}

EXPORT int SplashInit(void)
{
    logLine("splash-init", NULL);
    return 0;
}

EXPORT int SplashLoadMemory(void *data, int size)
{
    char value[64];
    snprintf(value, sizeof value, "%d %08lx", size, crc32Of(data, size));
    logLine("splash-load-memory", value);
    return 1;
}

EXPORT int SplashLoadFile(const char *path)
{
    logLine("splash-load-file", path);
    return 1;
}

EXPORT void SplashSetFileJarName(const char *fileOrEntry, const char *jarPath)
{
    char value[2 * MAX_PATH + 8];
    snprintf(value, sizeof value, "%s %s", fileOrEntry != NULL ? fileOrEntry : "(null)",
             jarPath != NULL ? jarPath : "(null)");
    logLine("splash-file-jar", value);
}

EXPORT void SplashSetScaleFactor(float scale)
{
    char value[32];
    snprintf(value, sizeof value, "%.2f", (double)scale);
    logLine("splash-scale", value);
}

/* The name Java 9 and later give a scaled image: "@2x" or "@150pct" before
   the extension of the last path segment. */
EXPORT unsigned char SplashGetScaledImageName(const char *jarName, const char *fileName,
                                              float *scale, char *scaledName, size_t length)
{
    char value[3 * MAX_PATH];
    float factor = monitorScale();
    *scale = factor;
    unsigned char named = 0;
    if (factor > 1.0f) {
        char postfix[32];
        int percent = (int)(factor * 100.0f + 0.5f);
        if (percent % 100 == 0)
            snprintf(postfix, sizeof postfix, "@%dx", percent / 100);
        else
            snprintf(postfix, sizeof postfix, "@%dpct", percent);
        const char *slash = strrchr(fileName, '/');
        const char *dot = strrchr(slash != NULL ? slash : fileName, '.');
        size_t stem = dot != NULL ? (size_t)(dot - fileName) : strlen(fileName);
        int written = snprintf(scaledName, length, "%.*s%s%s", (int)stem, fileName, postfix,
                               fileName + stem);
        named = written > 0 && (size_t)written < length;
    }
    snprintf(value, sizeof value, "%s %s %s", jarName != NULL ? jarName : "(null)", fileName,
             named ? scaledName : "none");
    logLine("splash-scaled-name", value);
    return named;
}

EXPORT int SplashGetScaledImgNameMaxPstfixLen(const char *fileName)
{
    logLine("splash-max-postfix", fileName);
    return (int)strlen("@10000pct") + 1;
}

EXPORT void SplashClose(void)
{
    logLine("splash-close", NULL);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        thisModule = instance;
        char path[MAX_PATH];
        DWORD length = GetModuleFileNameA(thisModule, path, sizeof path);
        path[length < sizeof path ? length : 0] = '\0';
        logLine("splash-loaded", path);
        logLine("splash-jvm-loaded", GetModuleHandleA("jvm.dll") != NULL ? "yes" : "no");
    }
    return TRUE;
}
