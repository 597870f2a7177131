/* The process-wide VM state, and the calls every room makes to hand texts
   to the VM and to end it. */
#include <windows.h>
#include <stdint.h>
#include <wchar.h>

#include "vmstate.h"

JavaVM *vmHandle = NULL;
JNIEnv *mainEnv = NULL;
jclass mainClass = NULL;
jmethodID mainMethod = NULL;

/* Turns a UTF-16 text into a JVM string of exactly its units through
   env; NULL for NULL. */
jstring toJavaString(JNIEnv *env, const wchar_t *text)
{
    if (text == NULL)
        return NULL;
    size_t units = wcslen(text);
    if (units > INT32_MAX)
        return NULL;
    return env->NewString(reinterpret_cast<const jchar *>(text), static_cast<jsize>(units));
}

/* Destroys the VM, if there is one; DestroyJavaVM waits for the VM's other
   non-daemon threads (the application's windows, for instance). */
void destroyVM(void)
{
    if (vmHandle != NULL)
        vmHandle->DestroyJavaVM();
}

/* Makes a String[] of entries[1..count-1] (entry 0, the program name, is
   never passed) through the calling thread's own environment; NULL when
   the VM cannot make it, usually with an exception pending. */
jobjectArray argumentArray(JNIEnv *env, int count, wchar_t **entries)
{
    jclass stringClass = env->FindClass("java/lang/String");
    if (stringClass == NULL)
        return NULL;
    jobjectArray array = env->NewObjectArray(count - 1, stringClass, NULL);
    if (array == NULL)
        return NULL;
    /* One local reference per argument at a time: thousands of arguments
       (a wildcard, a long forwarded text) would otherwise pile up past the
       VM's local capacity. */
    for (int i = 1; i < count; i++) {
        jstring argument = toJavaString(env, entries[i]);
        /* A string the VM could not make is never handed on. */
        if (argument == NULL || env->ExceptionCheck())
            return NULL;
        env->SetObjectArrayElement(array, i - 1, argument);
        env->DeleteLocalRef(argument);
        if (env->ExceptionCheck())
            return NULL;
    }
    return array;
}
