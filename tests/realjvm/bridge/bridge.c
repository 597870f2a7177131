/*
 * The jvm.dll bridge (test code only, never shipped): a Wine "winelib" DLL
 * that hosts the Linux libjvm.so of an installed JDK inside a Wine process
 * (x86_64, or i386 for the 32-bit product), so that a Windows program which
 * loads "jvm.dll" gets a real VM.
 *
 * Which libjvm.so a copy hosts is named by the file "libjvm.path" beside
 * it (one line, a Unix path), so one Wine prefix can hold several runtimes.
 *
 * What the bridge adds to the real VM:
 *  - tables of Windows-convention functions (x64, or __stdcall on i386)
 *    for JavaVM and each thread's JNIEnv;
 *  - the class-path option's Windows paths become Linux paths (";" to ":",
 *    each entry to the Unix name Wine gives it), and so do the class-data
 *    archive option's (a base and a top archive may be named, split as a
 *    class path is) and the policy file's path (a Windows VM reads them as
 *    Windows paths); every other option reaches the VM unchanged, so an
 *    option it refuses fails as on Windows;
 *  - the stack bounds that HotSpot asks glibc for: on Wine's main thread
 *    glibc reports the Linux process stack while the code runs on the
 *    Windows stack Wine made, which would crash VM creation there.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "bridge.h"

/* Beside the DLL: the Unix path of the libjvm.so to host. */
static const char TARGET_FILE[] = "libjvm.path";
static const char CLASS_PATH_OPTION[] = "-Djava.class.path=";
static const char POLICY_OPTION[] = "-Djava.security.policy=";
static const char SHARED_ARCHIVE_OPTION[] = "-XX:SharedArchiveFile=";
static const char ARCHIVE_AT_EXIT_OPTION[] = "-XX:ArchiveClassesAtExit=";
/* Under the 32-bit Wine the hosted VM cannot reserve its default heap of
   1 GiB: Wine keeps the address space a Windows process would have, and
   the Linux side gets what is left (measured: 448 MiB reserved, 512 MiB
   not). The VM is given a smaller default ahead of the caller's options,
   where a heap size the caller names wins. */
#ifdef __i386__
static const char *const HOSTED_DEFAULTS[] = {"-Xmx256m"};
#else
static const char *const HOSTED_DEFAULTS[] = {NULL};
#endif

typedef jint (*GetDefaultArgsFunction)(void *args);
typedef jint (*CreateVmFunction)(JavaVM **vm, void **env, void *args);
typedef jint (*GetCreatedVmsFunction)(JavaVM **vms, jsize count, jsize *found);

/* The hosted VM's entry points, filled once by loadHostedVm. */
static struct {
    GetDefaultArgsFunction getDefaultArgs;
    CreateVmFunction createVm;
    GetCreatedVmsFunction getCreatedVms;
} hosted;
static pthread_once_t hostedOnce = PTHREAD_ONCE_INIT;

/* What a Windows caller's JNIEnv or JavaVM points at: the Windows table
   first, as jni.h lays out JNIEnv_ and JavaVM_, then the real pointer. */
typedef struct WrappedEnv {
    const void *const *functions;
    JNIEnv *real;
    struct WrappedEnv *next;
} WrappedEnv;

typedef struct {
    const void *const *functions;
    JavaVM *real;
} WrappedVm;

/* One line on standard error about what the bridge itself could not do. */
static void __attribute__((format(printf, 1, 2))) bridgeError(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    fprintf(stderr, "jvm.dll bridge: ");
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    fflush(stderr);
    va_end(args);
}

/* ---- Stack bounds --------------------------------------------------- */

/* glibc's answer, corrected for a thread that runs on a stack glibc does
   not know: the Windows stack of the thread, from its TEB. Threads the VM
   starts itself run on their pthread stack and keep glibc's answer. */
static int stackAwareGetattr(pthread_t thread, pthread_attr_t *attr)
{
    int status = pthread_getattr_np(thread, attr);
    if (status != 0 || !pthread_equal(thread, pthread_self()))
        return status;
    char here;
    void *bottom;
    size_t size;
    if (pthread_attr_getstack(attr, &bottom, &size) == 0 &&
        &here >= (char *)bottom && &here < (char *)bottom + size)
        return status;
    /* The TEB begins with its NT_TIB. */
    const NT_TIB *tib = (const NT_TIB *)NtCurrentTeb();
    char *limit = tib->StackLimit;
    char *base = tib->StackBase;
    if (&here < limit || &here >= base)
        return status;
    pthread_attr_setstack(attr, limit, (size_t)(base - limit));
    pthread_attr_setguardsize(attr, 0);
    return 0;
}

/* A d_ptr of the dynamic section: glibc has relocated most of them in
   place, but not on every architecture; an offset is made absolute. */
static uintptr_t dynamicAddress(const struct link_map *map, ElfW(Addr) value)
{
    return value < map->l_addr ? map->l_addr + value : value;
}

struct RelroSearch {
    ElfW(Addr) base;
    uintptr_t start, end;
};

static int findRelro(struct dl_phdr_info *info, size_t size, void *data)
{
    struct RelroSearch *search = data;
    if (info->dlpi_addr != search->base)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; i++) {
        if (info->dlpi_phdr[i].p_type == PT_GNU_RELRO) {
            search->start = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
            search->end = search->start + info->dlpi_phdr[i].p_memsz;
        }
    }
    return 1;
}

/* The relocations that fill GOT entries: with addends on x86_64, without
   on i386. */
#ifdef __x86_64__
typedef ElfW(Rela) Relocation;
#define DT_RELOCATIONS DT_RELA
#define DT_RELOCATIONS_SIZE DT_RELASZ
#define RELOCATION_TYPE ELF64_R_TYPE
#define RELOCATION_SYMBOL ELF64_R_SYM
#define RELOCATION_JUMP_SLOT R_X86_64_JUMP_SLOT
#define RELOCATION_GLOB_DAT R_X86_64_GLOB_DAT
#else
typedef ElfW(Rel) Relocation;
#define DT_RELOCATIONS DT_REL
#define DT_RELOCATIONS_SIZE DT_RELSZ
#define RELOCATION_TYPE ELF32_R_TYPE
#define RELOCATION_SYMBOL ELF32_R_SYM
#define RELOCATION_JUMP_SLOT R_386_JMP_SLOT
#define RELOCATION_GLOB_DAT R_386_GLOB_DAT
#endif

/* Points every GOT entry of the loaded object for symbol at replacement
   (PLT slots and address loads alike); returns how many were changed. A
   GOT page under RELRO is made writable for the write and read-only again. */
static int patchGot(void *handle, const char *symbol, void *replacement)
{
    struct link_map *map;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0)
        return 0;
    const ElfW(Sym) *symbols = NULL;
    const char *names = NULL;
    const Relocation *tables[2] = {NULL, NULL};
    size_t sizes[2] = {0, 0};
    for (const ElfW(Dyn) *dyn = map->l_ld; dyn->d_tag != DT_NULL; dyn++) {
        switch (dyn->d_tag) {
        case DT_SYMTAB: symbols = (const void *)dynamicAddress(map, dyn->d_un.d_ptr); break;
        case DT_STRTAB: names = (const void *)dynamicAddress(map, dyn->d_un.d_ptr); break;
        case DT_JMPREL: tables[0] = (const void *)dynamicAddress(map, dyn->d_un.d_ptr); break;
        case DT_PLTRELSZ: sizes[0] = dyn->d_un.d_val; break;
        case DT_RELOCATIONS: tables[1] = (const void *)dynamicAddress(map, dyn->d_un.d_ptr); break;
        case DT_RELOCATIONS_SIZE: sizes[1] = dyn->d_un.d_val; break;
        }
    }
    if (symbols == NULL || names == NULL)
        return 0;
    struct RelroSearch relro = {map->l_addr, 0, 0};
    dl_iterate_phdr(findRelro, &relro);
    long page = sysconf(_SC_PAGESIZE);

    int patched = 0;
    for (int t = 0; t < 2; t++) {
        for (size_t i = 0; tables[t] != NULL && i < sizes[t] / sizeof(Relocation); i++) {
            const Relocation *relocation = &tables[t][i];
            unsigned type = RELOCATION_TYPE(relocation->r_info);
            if (type != RELOCATION_JUMP_SLOT && type != RELOCATION_GLOB_DAT)
                continue;
            if (strcmp(names + symbols[RELOCATION_SYMBOL(relocation->r_info)].st_name, symbol) != 0)
                continue;
            uintptr_t slot = map->l_addr + relocation->r_offset;
            void *pageStart = (void *)(slot & ~(uintptr_t)(page - 1));
            int underRelro = slot >= relro.start && slot < relro.end;
            if (underRelro && mprotect(pageStart, page, PROT_READ | PROT_WRITE) != 0)
                continue;
            *(void **)slot = replacement;
            if (underRelro)
                mprotect(pageStart, page, PROT_READ);
            patched++;
        }
    }
    return patched;
}

/* ---- Loading the hosted VM ------------------------------------------ */

/* Reads the libjvm.so path from the file beside this DLL into target. */
static int readTarget(char *target, size_t capacity)
{
    Dl_info self;
    if (dladdr((void *)readTarget, &self) == 0 || self.dli_fname == NULL) {
        bridgeError("cannot tell where the bridge was loaded from");
        return 0;
    }
    char file[4096];
    const char *slash = strrchr(self.dli_fname, '/');
    int folder = slash == NULL ? 0 : (int)(slash - self.dli_fname + 1);
    if (snprintf(file, sizeof file, "%.*s%s", folder, self.dli_fname, TARGET_FILE) >=
        (int)sizeof file)
        return 0;
    FILE *f = fopen(file, "r");
    if (f == NULL) {
        bridgeError("cannot read %s", file);
        return 0;
    }
    int ok = fgets(target, (int)capacity, f) != NULL;
    fclose(f);
    target[ok ? strcspn(target, "\r\n") : 0] = '\0';
    if (target[0] == '\0')
        bridgeError("no libjvm.so named in %s", file);
    return target[0] != '\0';
}

static void loadHostedVm(void)
{
    char target[4096];
    if (!readTarget(target, sizeof target))
        return;
    void *library = dlopen(target, RTLD_NOW);
    if (library == NULL) {
        bridgeError("%s", dlerror());
        return;
    }
    if (patchGot(library, "pthread_getattr_np", (void *)stackAwareGetattr) == 0)
        bridgeError("%s does not ask glibc for stack bounds; not corrected", target);
    hosted.getDefaultArgs = (GetDefaultArgsFunction)dlsym(library, "JNI_GetDefaultJavaVMInitArgs");
    hosted.createVm = (CreateVmFunction)dlsym(library, "JNI_CreateJavaVM");
    hosted.getCreatedVms = (GetCreatedVmsFunction)dlsym(library, "JNI_GetCreatedJavaVMs");
    if (!hosted.getDefaultArgs || !hosted.createVm || !hosted.getCreatedVms) {
        bridgeError("%s lacks the JNI invocation functions", target);
        hosted.getDefaultArgs = NULL;
        hosted.createVm = NULL;
        hosted.getCreatedVms = NULL;
    }
}

static int hostedVmReady(void)
{
    pthread_once(&hostedOnce, loadHostedVm);
    return hosted.createVm != NULL;
}

/* ---- Wrapped environments and the wrapped VM ------------------------ */

/* Each thread's real environment is wrapped once; the wrappers are kept
   for the life of the process (a thread's env may be met again). */
static WrappedEnv *wrappedEnvs;
static pthread_mutex_t wrappedEnvsLock = PTHREAD_MUTEX_INITIALIZER;

static JNIEnv *wrapEnv(JNIEnv *real)
{
    if (real == NULL)
        return NULL;
    pthread_mutex_lock(&wrappedEnvsLock);
    WrappedEnv *wrapped = wrappedEnvs;
    while (wrapped != NULL && wrapped->real != real)
        wrapped = wrapped->next;
    if (wrapped == NULL && (wrapped = malloc(sizeof *wrapped)) != NULL) {
        wrapped->functions = bridge_env_table;
        wrapped->real = real;
        wrapped->next = wrappedEnvs;
        wrappedEnvs = wrapped;
    }
    pthread_mutex_unlock(&wrappedEnvsLock);
    return (JNIEnv *)wrapped;
}

JNIEnv *bridge_real_env(JNIEnv *wrapped)
{
    return ((WrappedEnv *)wrapped)->real;
}

static JavaVM *realVm(JavaVM *wrapped)
{
    return ((WrappedVm *)wrapped)->real;
}

static jint WINAPI vmDestroy(JavaVM *vm)
{
    JavaVM *real = realVm(vm);
    return (*real)->DestroyJavaVM(real);
}

static jint WINAPI vmAttach(JavaVM *vm, void **penv, void *args)
{
    JavaVM *real = realVm(vm);
    JNIEnv *env = NULL;
    jint status = (*real)->AttachCurrentThread(real, (void **)&env, args);
    *penv = wrapEnv(env);
    return status;
}

static jint WINAPI vmDetach(JavaVM *vm)
{
    JavaVM *real = realVm(vm);
    return (*real)->DetachCurrentThread(real);
}

/* Only JNI environments can be wrapped; JVMTI and other interfaces are
   refused as a VM refuses a version it does not know. */
static jint WINAPI vmGetEnv(JavaVM *vm, void **penv, jint version)
{
    JavaVM *real = realVm(vm);
    if ((version & 0x30000000) != 0) {
        *penv = NULL;
        return JNI_EVERSION;
    }
    JNIEnv *env = NULL;
    jint status = (*real)->GetEnv(real, (void **)&env, version);
    *penv = wrapEnv(env);
    return status;
}

static jint WINAPI vmAttachAsDaemon(JavaVM *vm, void **penv, void *args)
{
    JavaVM *real = realVm(vm);
    JNIEnv *env = NULL;
    jint status = (*real)->AttachCurrentThreadAsDaemon(real, (void **)&env, args);
    *penv = wrapEnv(env);
    return status;
}

static const void *const vmTable[] = {
    NULL, NULL, NULL,
    (void *)vmDestroy, (void *)vmAttach, (void *)vmDetach, (void *)vmGetEnv,
    (void *)vmAttachAsDaemon,
};
_Static_assert(sizeof vmTable == sizeof(struct JNIInvokeInterface_),
               "one entry for each slot of jni.h");
/* HotSpot makes one VM per process. */
static WrappedVm theVm = {vmTable, NULL};

static JavaVM *wrapVm(JavaVM *real)
{
    if (real == NULL)
        return NULL;
    theVm.real = real;
    return (JavaVM *)&theVm;
}

/* ---- Method signatures ---------------------------------------------- */

/* The parameter kinds of a method, one letter each (ZBCSIJFD, L for any
   reference), recorded by method ID when the caller looks a method up. */
typedef struct Shape {
    jmethodID id;
    struct Shape *next;
    char letters[BRIDGE_MAX_ARGS];
} Shape;

#define SHAPE_BUCKETS 1024
static Shape *shapes[SHAPE_BUCKETS];
static pthread_mutex_t shapesLock = PTHREAD_MUTEX_INITIALIZER;

static Shape **shapeBucket(jmethodID id)
{
    return &shapes[((uintptr_t)id >> 3) % SHAPE_BUCKETS];
}

/* Copies the recorded shape of id into letters; false when none is. */
static int findShape(jmethodID id, char *letters)
{
    pthread_mutex_lock(&shapesLock);
    const Shape *shape = *shapeBucket(id);
    while (shape != NULL && shape->id != id)
        shape = shape->next;
    if (shape != NULL)
        strcpy(letters, shape->letters);
    pthread_mutex_unlock(&shapesLock);
    return shape != NULL;
}

static void recordShape(jmethodID id, const char *letters)
{
    char known[BRIDGE_MAX_ARGS];
    if (findShape(id, known))
        return;
    Shape *shape = malloc(sizeof *shape);
    if (shape == NULL)
        return;
    shape->id = id;
    strcpy(shape->letters, letters);
    pthread_mutex_lock(&shapesLock);
    Shape **bucket = shapeBucket(id);
    shape->next = *bucket;
    *bucket = shape;
    pthread_mutex_unlock(&shapesLock);
}

/* The parameter letters of a method descriptor; false if malformed. */
static int shapeOfDescriptor(const char *sig, char *letters)
{
    int count = 0;
    if (sig == NULL || *sig++ != '(')
        return 0;
    while (*sig != ')') {
        if (count == BRIDGE_MAX_ARGS - 1)
            return 0;
        int array = 0;
        while (*sig == '[') {
            array = 1;
            sig++;
        }
        if (*sig == 'L') {
            sig = strchr(sig, ';');
            if (sig == NULL)
                return 0;
            letters[count++] = 'L';
        } else if (*sig != '\0' && strchr("ZBCSIJFD", *sig) != NULL) {
            letters[count++] = array ? 'L' : *sig;
        } else {
            return 0;
        }
        sig++;
    }
    letters[count] = '\0';
    return 1;
}

/* Asks the VM for the parameter types of a method ID no lookup recorded
   (one made by FromReflectedMethod, say); false with an exception pending
   or the method unknown. */
static int shapeByReflection(JNIEnv *real, jmethodID id, jclass cls, jobject obj,
                             int isStatic, char *letters)
{
    static const char *const primitives[][2] = {
        {"boolean", "Z"}, {"byte", "B"}, {"char", "C"}, {"short", "S"},
        {"int", "I"}, {"long", "J"}, {"float", "F"}, {"double", "D"},
    };
    int ok = 0;
    if ((*real)->PushLocalFrame(real, 16) != JNI_OK)
        return 0;
    if (cls == NULL && obj != NULL)
        cls = (*real)->GetObjectClass(real, obj);
    jobject method = cls == NULL ? NULL
        : (*real)->ToReflectedMethod(real, cls, id, (jboolean)isStatic);
    jmethodID getTypes = method == NULL ? NULL
        : (*real)->GetMethodID(real, (*real)->GetObjectClass(real, method),
                               "getParameterTypes", "()[Ljava/lang/Class;");
    jclass classClass = (*real)->FindClass(real, "java/lang/Class");
    jmethodID getName = classClass == NULL ? NULL
        : (*real)->GetMethodID(real, classClass, "getName", "()Ljava/lang/String;");
    jobjectArray types = getTypes == NULL || getName == NULL ? NULL
        : (*real)->CallObjectMethodA(real, method, getTypes, NULL);
    jsize count = types == NULL ? 0 : (*real)->GetArrayLength(real, types);
    if (types != NULL && count < BRIDGE_MAX_ARGS) {
        ok = 1;
        for (jsize i = 0; ok && i < count; i++) {
            jobject type = (*real)->GetObjectArrayElement(real, types, i);
            jstring name = (*real)->CallObjectMethodA(real, type, getName, NULL);
            const char *text = name == NULL ? NULL : (*real)->GetStringUTFChars(real, name, NULL);
            if (text == NULL) {
                ok = 0;
                break;
            }
            letters[i] = 'L';
            for (size_t p = 0; p < sizeof primitives / sizeof primitives[0]; p++)
                if (strcmp(text, primitives[p][0]) == 0)
                    letters[i] = primitives[p][1][0];
            (*real)->ReleaseStringUTFChars(real, name, text);
            (*real)->DeleteLocalRef(real, type);
            (*real)->DeleteLocalRef(real, name);
        }
        letters[count] = '\0';
    }
    (*real)->PopLocalFrame(real, NULL);
    return ok;
}

int bridge_read_arguments(JNIEnv *real, jmethodID id, jclass cls, jobject obj,
                          int isStatic, const char *slots, jvalue *values)
{
    char letters[BRIDGE_MAX_ARGS];
    if (!findShape(id, letters)) {
        if (!shapeByReflection(real, id, cls, obj, isStatic, letters)) {
            if (!(*real)->ExceptionCheck(real))
                bridgeError("the parameters of method ID %p are unknown", (void *)id);
            return 0;
        }
        recordShape(id, letters);
    }
    /* Every argument takes one 8-byte slot; the small integer types come
       promoted to int and float to double, as for any variadic call. */
    for (int i = 0; letters[i] != '\0'; i++, slots += 8) {
        int asInt;
        double asDouble;
        memcpy(&asInt, slots, sizeof asInt);
        memcpy(&asDouble, slots, sizeof asDouble);
        switch (letters[i]) {
        case 'Z': values[i].z = (jboolean)asInt; break;
        case 'B': values[i].b = (jbyte)asInt; break;
        case 'C': values[i].c = (jchar)asInt; break;
        case 'S': values[i].s = (jshort)asInt; break;
        case 'I': values[i].i = asInt; break;
        case 'J': memcpy(&values[i].j, slots, sizeof values[i].j); break;
        case 'F': values[i].f = (jfloat)asDouble; break;
        case 'D': values[i].d = asDouble; break;
        default: memcpy(&values[i].l, slots, sizeof values[i].l); break;
        }
    }
    return 1;
}

/* ---- Slots written by hand ------------------------------------------ */

static jmethodID lookUpMethod(JNIEnv *env, jclass clazz, const char *name,
                              const char *sig, int isStatic)
{
    JNIEnv *real = bridge_real_env(env);
    jmethodID id = isStatic ? (*real)->GetStaticMethodID(real, clazz, name, sig)
                            : (*real)->GetMethodID(real, clazz, name, sig);
    char letters[BRIDGE_MAX_ARGS];
    if (id != NULL && shapeOfDescriptor(sig, letters))
        recordShape(id, letters);
    return id;
}

jmethodID WINAPI bridge_GetMethodID(JNIEnv *env, jclass clazz, const char *name,
                                    const char *sig)
{
    return lookUpMethod(env, clazz, name, sig, 0);
}

jmethodID WINAPI bridge_GetStaticMethodID(JNIEnv *env, jclass clazz, const char *name,
                                          const char *sig)
{
    return lookUpMethod(env, clazz, name, sig, 1);
}

jint WINAPI bridge_GetJavaVM(JNIEnv *env, JavaVM **vm)
{
    JNIEnv *real = bridge_real_env(env);
    JavaVM *found = NULL;
    jint status = (*real)->GetJavaVM(real, &found);
    *vm = wrapVm(found);
    return status;
}

/* The VM would call Windows functions with the System V convention; no
   test of ours registers natives, so this is refused rather than faked. */
jint WINAPI bridge_RegisterNatives(JNIEnv *env, jclass clazz,
                                   const JNINativeMethod *methods, jint nMethods)
{
    bridgeError("RegisterNatives of Windows functions is not supported");
    return JNI_ERR;
}

/* ---- Class-path options --------------------------------------------- */

/* Appends text (length bytes) to a growing heap string; false without
   memory. */
static int appendTo(char **buffer, size_t *length, const char *text, size_t count)
{
    char *grown = realloc(*buffer, *length + count + 1);
    if (grown == NULL)
        return 0;
    memcpy(grown + *length, text, count);
    *length += count;
    grown[*length] = '\0';
    *buffer = grown;
    return 1;
}

/* The Unix name of a Windows path (length bytes of ANSI text), in new
   memory: the longest leading part that Wine can name and that exists is
   resolved to its real path (Wine's own names pass through
   dosdevices/c:, and a ":" would split a Linux class path); the rest
   follows with "/" for "\\". Relative paths count from the current
   folder. NULL when no part can be named (a drive Wine does not have). */
static char *unixName(const char *path, size_t length)
{
    WCHAR wide[4096];
    WCHAR full[4096];
    int units = MultiByteToWideChar(CP_ACP, 0, path, (int)length, wide, 4095);
    if (units <= 0)
        return NULL;
    wide[units] = 0;
    DWORD fullLength = GetFullPathNameW(wide, 4096, full, NULL);
    if (fullLength == 0 || fullLength >= 4096)
        return NULL;
    for (size_t cut = fullLength; cut > 0; cut--) {
        if (cut < fullLength && full[cut] != '\\')
            continue;
        /* "C:" alone would name the drive's current folder. */
        size_t end = cut > 0 && full[cut - 1] == ':' ? cut + 1 : cut;
        WCHAR kept = full[end];
        full[end] = 0;
        char *wineName = wine_get_unix_file_name(full);
        full[end] = kept;
        char *resolved = wineName == NULL ? NULL : realpath(wineName, NULL);
        HeapFree(GetProcessHeap(), 0, wineName);
        if (resolved == NULL)
            continue;
        char rest[4096 * 3];
        int restLength = WideCharToMultiByte(CP_UTF8, 0, full + end, -1, rest, sizeof rest,
                                             NULL, NULL);
        char *result = restLength <= 0 ? NULL : malloc(strlen(resolved) + restLength + 1);
        if (result != NULL) {
            for (char *c = rest; *c != '\0'; c++)
                if (*c == '\\')
                    *c = '/';
            strcpy(result, resolved);
            if (rest[0] != '\0' && rest[0] != '/' && strcmp(resolved, "/") != 0)
                strcat(result, "/");
            strcat(result, rest);
        }
        free(resolved);
        return result;
    }
    return NULL;
}

/* A Windows class-path list as the Linux VM needs it: ";" becomes ":" and
   each entry its Unix name. An entry that cannot be named stays as it
   was; empty entries stay empty. NULL without memory. */
static char *unixClassPath(const char *list)
{
    char *result = NULL;
    size_t length = 0;
    if (!appendTo(&result, &length, "", 0))
        return NULL;
    for (const char *entry = list;; ) {
        size_t count = strcspn(entry, ";");
        char *name = count > 0 ? unixName(entry, count) : NULL;
        int ok = name != NULL ? appendTo(&result, &length, name, strlen(name))
                              : appendTo(&result, &length, entry, count);
        free(name);
        if (!ok || (entry[count] != '\0' && !appendTo(&result, &length, ":", 1))) {
            free(result);
            return NULL;
        }
        if (entry[count] == '\0')
            return result;
        entry += count + 1;
    }
}

/* ---- The exit hook -------------------------------------------------- */

/* HotSpot calls the exit hook on its VM thread, a Linux thread without a
   Wine thread, on which Windows code cannot run. The thunk given to the
   hosted VM hands the status over a pipe to a Windows thread that the
   bridge starts with the VM; that thread calls the caller's hook with the
   Windows convention, and the thunk returns once it has (the VM then
   ends the process, as it does when a hook returns). */
typedef void (WINAPI *WindowsExitHook)(jint status);
static WindowsExitHook windowsExitHook = NULL;
static int exitRequest[2] = {-1, -1};
static int exitDone[2] = {-1, -1};

static DWORD WINAPI exitRelay(void *unused)
{
    jint status;
    while (read(exitRequest[0], &status, sizeof status) == (ssize_t)sizeof status) {
        windowsExitHook(status);
        char done = 1;
        if (write(exitDone[1], &done, 1) != 1)
            break;
    }
    return 0;
}

static void hostedExitHook(jint status)
{
    char done;
    if (write(exitRequest[1], &status, sizeof status) == (ssize_t)sizeof status &&
        read(exitDone[0], &done, 1) == 1)
        return;
}

/* Starts the relay for the caller's hook; NULL when it cannot. */
static void *relayExitHook(void *hook)
{
    if (pipe(exitRequest) != 0 || pipe(exitDone) != 0)
        return NULL;
    windowsExitHook = (WindowsExitHook)hook;
    HANDLE thread = CreateThread(NULL, 0, exitRelay, NULL, 0, NULL);
    if (thread == NULL)
        return NULL;
    CloseHandle(thread);
    return (void *)hostedExitHook;
}

/* ---- Exports -------------------------------------------------------- */

jint WINAPI bridge_GetDefaultJavaVMInitArgs(void *args)
{
    if (!hostedVmReady())
        return JNI_ERR;
    return hosted.getDefaultArgs(args);
}

jint WINAPI bridge_CreateJavaVM(JavaVM **pvm, void **penv, void *args)
{
    if (!hostedVmReady())
        return JNI_ERR;
    const JavaVMInitArgs *given = args;
    JavaVMInitArgs translated = *given;
    int count = given->nOptions > 0 ? given->nOptions : 0;
    int first = 0;
    JavaVMOption *options = calloc(count + 1 + sizeof HOSTED_DEFAULTS / sizeof *HOSTED_DEFAULTS,
                                   sizeof *options);
    if (options == NULL)
        return JNI_ENOMEM;
    for (size_t d = 0; d < sizeof HOSTED_DEFAULTS / sizeof *HOSTED_DEFAULTS; d++)
        if (HOSTED_DEFAULTS[d] != NULL)
            options[first++].optionString = (char *)HOSTED_DEFAULTS[d];
    jint status = JNI_OK;
    for (int i = 0; i < count; i++) {
        options[first + i] = given->options[i];
        const char *text = given->options[i].optionString;
        /* The exit hook goes through the relay; the VM would call the
           Windows function of another hook with its own convention. */
        if (text != NULL && given->options[i].extraInfo != NULL && strcmp(text, "exit") == 0) {
            options[first + i].extraInfo = relayExitHook(given->options[i].extraInfo);
            if (options[first + i].extraInfo == NULL) {
                bridgeError("the exit hook cannot be relayed");
                status = JNI_ERR;
                count = i;
                break;
            }
            continue;
        }
        if (text != NULL && given->options[i].extraInfo != NULL &&
            (strcmp(text, "vfprintf") == 0 || strcmp(text, "abort") == 0)) {
            bridgeError("the %s hook of a Windows caller cannot be hosted", text);
            status = JNI_ERR;
            count = i;
            break;
        }
        int classPath = text != NULL &&
                        strncmp(text, CLASS_PATH_OPTION, sizeof CLASS_PATH_OPTION - 1) == 0;
        int archive = text != NULL &&
                      strncmp(text, SHARED_ARCHIVE_OPTION, sizeof SHARED_ARCHIVE_OPTION - 1) == 0;
        int archiveAtExit = text != NULL && strncmp(text, ARCHIVE_AT_EXIT_OPTION,
                                                    sizeof ARCHIVE_AT_EXIT_OPTION - 1) == 0;
        int policy = text != NULL && strncmp(text, POLICY_OPTION, sizeof POLICY_OPTION - 1) == 0;
        if (classPath || archive || archiveAtExit || policy) {
            const char *prefix = classPath       ? CLASS_PATH_OPTION
                                 : archive       ? SHARED_ARCHIVE_OPTION
                                 : archiveAtExit ? ARCHIVE_AT_EXIT_OPTION
                                                 : POLICY_OPTION;
            const char *value = text + strlen(prefix);
            /* A policy path Wine cannot name stays as it was. */
            char *path = !policy ? unixClassPath(value)
                                 : value[0] != '\0' ? unixName(value, strlen(value)) : NULL;
            if (policy && path == NULL)
                continue;
            char *option = path == NULL ? NULL : malloc(strlen(path) + strlen(prefix) + 1);
            if (option == NULL) {
                free(path);
                status = JNI_ENOMEM;
                count = i;
                break;
            }
            strcpy(option, prefix);
            strcat(option, path);
            free(path);
            options[first + i].optionString = option;
        }
    }
    JavaVM *vm = NULL;
    JNIEnv *env = NULL;
    if (status == JNI_OK) {
        translated.options = options;
        translated.nOptions = first + count;
        status = hosted.createVm(&vm, (void **)&env, &translated);
        *pvm = wrapVm(vm);
        *penv = wrapEnv(env);
    }
    for (int i = 0; i < count; i++)
        if (options[first + i].optionString != given->options[i].optionString)
            free(options[first + i].optionString);
    free(options);
    return status;
}

jint WINAPI bridge_GetCreatedJavaVMs(JavaVM **vms, jsize count, jsize *found)
{
    if (!hostedVmReady())
        return JNI_ERR;
    JavaVM *real[1] = {NULL};
    jsize made = 0;
    jint status = hosted.getCreatedVms(real, 1, &made);
    if (status == JNI_OK && count > 0 && made > 0)
        vms[0] = wrapVm(real[0]);
    if (found != NULL)
        *found = made;
    return status;
}
