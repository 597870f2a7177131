/* The splash images of the SPLASH resource and the options that rule a
   splash out: plain logic over the bytes the packing tool wrote, tested
   on the host. */
#include <string.h>

#include "splash/splash.h"

static const char HEADLESS_OPTION[] = "-Djava.awt.headless=";

/* A 32-bit little-endian number at bytes. */
static uint32_t readLe32(const unsigned char *bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

/* Reads the record at *offset into *image and moves *offset past it;
   false at the resource's end or for a record that runs past it. */
static bool nextSplashImage(const unsigned char *bytes, uint32_t size, uint32_t *offset,
                            SplashImage *image)
{
    uint32_t at = *offset;
    if (size - at < 4)
        return false;
    uint32_t nameLength = readLe32(bytes + at);
    at += 4;
    if (nameLength > size - at || size - at - nameLength < 4)
        return false;
    image->name = reinterpret_cast<const char *>(bytes + at);
    image->nameLength = nameLength;
    at += nameLength;
    uint32_t dataLength = readLe32(bytes + at);
    at += 4;
    if (dataLength > size - at)
        return false;
    image->data = bytes + at;
    image->size = dataLength;
    *offset = at + dataLength;
    return true;
}

bool firstSplashImage(const void *resource, uint32_t size, SplashImage *image)
{
    uint32_t offset = 0;
    return resource != NULL &&
           nextSplashImage(static_cast<const unsigned char *>(resource), size, &offset, image) &&
           image->size > 0;
}

bool findSplashImage(const void *resource, uint32_t size, const char *name, SplashImage *image)
{
    if (resource == NULL || name == NULL)
        return false;
    size_t length = strlen(name);
    uint32_t offset = 0;
    while (nextSplashImage(static_cast<const unsigned char *>(resource), size, &offset, image)) {
        if (image->nameLength == length && memcmp(image->name, name, length) == 0)
            return image->size > 0;
    }
    return false;
}

bool splashImageName(const SplashImage *image, char *buffer, size_t capacity)
{
    if (image->nameLength >= capacity || memchr(image->name, '\0', image->nameLength) != NULL) {
        if (capacity > 0)
            buffer[0] = '\0';
        return false;
    }
    memcpy(buffer, image->name, image->nameLength);
    buffer[image->nameLength] = '\0';
    return true;
}

bool headlessRequested(char *const *options, int count)
{
    bool headless = false;
    const size_t prefix = sizeof HEADLESS_OPTION - 1;
    /* As java reads them: the last one counts, and only "true" is true. */
    for (int i = 0; i < count; i++) {
        if (options[i] != NULL && strncmp(options[i], HEADLESS_OPTION, prefix) == 0)
            headless = strcmp(options[i] + prefix, "true") == 0;
    }
    return headless;
}
