/*
 * The splash screen, shown as java shows it: the image the packing tool
 * stored (the SPLASH resource: the JAR's SplashScreen-Image with its
 * scaled variants, or a --splash image), through the runtime's own splash
 * library, bin\splashscreen.dll, reached by its full path after jvm.dll is
 * loaded and before the VM is created. The VM's java.awt.SplashScreen
 * finds the same splash in the same library. Every failure means no
 * splash and nothing said: the start goes on.
 *
 * splash.cpp is the seam to the library (each function looked up, called
 * if there); splashimages.cpp is the plain logic, tested on the host. The
 * room calls no other room: the launch sequence hands it the resource,
 * the runtime and the options (the jvm.dll module as a plain pointer, so
 * that the host tests need no Windows header).
 */
#ifndef LAUNCHER_SPLASH_H
#define LAUNCHER_SPLASH_H

#include <stddef.h>
#include <stdint.h>

/* One image of the SPLASH resource; its bytes stay in the resource. */
struct SplashImage {
    const char *name;          /* the JAR entry or file name, UTF-8, not */
    uint32_t nameLength;       /* NUL-terminated */
    const unsigned char *data;
    uint32_t size;
};

/* The image the resource names first (the one the manifest or --splash
   gave); false for no resource, an empty or a damaged one. */
bool firstSplashImage(const void *resource, uint32_t size, SplashImage *image);
/* The image named exactly `name`; false when the resource has none. */
bool findSplashImage(const void *resource, uint32_t size, const char *name, SplashImage *image);
/* The image's name as a text in the caller's buffer; false (buffer
   emptied) when it does not fit or holds a NUL. */
bool splashImageName(const SplashImage *image, char *buffer, size_t capacity);
/* Whether the VM options make the VM headless as java reads them: the
   last -Djava.awt.headless= among them says exactly "true". */
bool headlessRequested(char *const *options, int count);

/* Shows the first image of the SPLASH resource (images, size bytes; NULL
   for none), or the scaled variant of it that the library asks for,
   through the splash library of the runtime whose jvm.dll is
   runtimeLibrary (in bin\server or bin\client: the library lies in bin),
   unless the VM options ask for a headless VM. jarPath (ANSI) is the
   executable, which the library names as the image's JAR. Never fails:
   without a library, a function or an image there is no splash. */
void showSplash(const void *images, uint32_t size, void *runtimeLibrary, const char *jarPath,
                char *const *options, int count);
/* Closes the splash if one was shown: before a message box of the
   launcher's own, and when the VM cannot be created. */
void closeSplash(void);

#endif
