/* Machine-dependent JNI types for Windows (32- and 64-bit), as the JDK's
   jni.h expects them. Windows is LLP64: long stays 32 bits on x86_64. */
#ifndef JNI_MD_H_WINDOWS
#define JNI_MD_H_WINDOWS

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef long jint;
typedef long long jlong;
typedef signed char jbyte;

#endif
