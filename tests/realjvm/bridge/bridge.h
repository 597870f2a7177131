/*
 * The jvm.dll bridge: a Wine "winelib" DLL that hosts the Linux libjvm.so
 * of an installed JDK inside a Wine process (x86_64 or i386), for tests only.
 *
 * A Windows caller holds JNIEnv and JavaVM pointers that lead to tables of
 * Windows-convention functions (x64 ms_abi, or __stdcall on i386); each
 * calls the same function of the real VM with the Linux convention. This header is shared by bridge.c and
 * the table that gen_env_table.py writes from the JDK's jni.h.
 */
#ifndef BRIDGE_H
#define BRIDGE_H

#include <windows.h>
#include <jni.h>

/* A Java method has at most 255 parameters. */
#define BRIDGE_MAX_ARGS 256

/* The Windows-convention JNIEnv function table (generated). */
extern const void *const bridge_env_table[];

/* The real environment behind a JNIEnv the Windows caller holds. */
JNIEnv *bridge_real_env(JNIEnv *wrapped);

/* Reads a Windows argument list (8-byte slots: a variadic call's home and
   stack slots, or a Windows va_list) by the parameters of the method into
   values. cls or obj tell where the method lives when its signature must
   be asked of the VM. False, with a line on stderr or an exception
   pending, when the parameters cannot be told. */
int bridge_read_arguments(JNIEnv *real, jmethodID id, jclass cls, jobject obj,
                          int isStatic, const char *slots, jvalue *values);

/* Slots written by hand: they record method signatures, hand out the
   wrapped JavaVM, or refuse what cannot cross the conventions. */
jmethodID WINAPI bridge_GetMethodID(JNIEnv *env, jclass clazz, const char *name,
                                    const char *sig);
jmethodID WINAPI bridge_GetStaticMethodID(JNIEnv *env, jclass clazz, const char *name,
                                          const char *sig);
jint WINAPI bridge_GetJavaVM(JNIEnv *env, JavaVM **vm);
jint WINAPI bridge_RegisterNatives(JNIEnv *env, jclass clazz,
                                   const JNINativeMethod *methods, jint nMethods);

#endif
