#include "options/classdata.h"

#include <string.h>

#include "paths/text.h"

/* FNV-1a, 64 bits: a short, stable digest of a name; not a secret. */
static const unsigned long long FNV_OFFSET = 14695981039346656037ULL;
static const unsigned long long FNV_PRIME = 1099511628211ULL;

static unsigned long long digestByte(unsigned long long digest, unsigned char byte)
{
    return (digest ^ byte) * FNV_PRIME;
}

/* Adds a text, its ASCII letters folded to lower case, and its end. */
static unsigned long long digestPath(unsigned long long digest, const char *text)
{
    for (const char *p = text; *p != '\0'; p++) {
        char c = *p;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        digest = digestByte(digest, static_cast<unsigned char>(c));
    }
    return digestByte(digest, 0);
}

static unsigned long long digestNumber(unsigned long long digest, unsigned long long value)
{
    for (int i = 0; i < 8; i++)
        digest = digestByte(digest, static_cast<unsigned char>(value >> (8 * i)));
    return digest;
}

/* Appends "-" and the digest as 16 hexadecimal digits. */
static bool appendDigest(char *buffer, size_t capacity, unsigned long long digest)
{
    static const char DIGITS[] = "0123456789abcdef";
    char text[18];
    text[0] = '-';
    for (int i = 0; i < 16; i++)
        text[1 + i] = DIGITS[(digest >> (4 * (15 - i))) & 0xF];
    text[17] = '\0';
    return appendText(buffer, capacity, text);
}

bool classDataArchivePrefix(char *buffer, size_t capacity, const char *exePath,
                            const char *runtimeLibrary)
{
    const char *slash = findLastChar(exePath, '\\');
    if (!copyText(buffer, capacity, slash != NULL ? slash + 1 : exePath))
        return false;
    char *dot = findLastChar(buffer, '.');
    if (dot != NULL && dot != buffer)
        *dot = '\0';
    unsigned long long digest = digestPath(digestPath(FNV_OFFSET, exePath), runtimeLibrary);
    return appendDigest(buffer, capacity, digest);
}

bool classDataArchiveName(char *buffer, size_t capacity, const char *exePath,
                          const char *runtimeLibrary, unsigned long long exeSize,
                          unsigned long long exeWriteTime, const char *classPathOption,
                          unsigned long long stamp)
{
    unsigned long long digest = digestNumber(digestNumber(FNV_OFFSET, exeSize), exeWriteTime);
    /* The class path as the VM gets it: the archive records it. */
    for (const char *p = classPathOption; *p != '\0'; p++)
        digest = digestByte(digest, static_cast<unsigned char>(*p));
    digest = digestNumber(digest, stamp);
    return classDataArchivePrefix(buffer, capacity, exePath, runtimeLibrary) &&
           appendDigest(buffer, capacity, digest) && appendText(buffer, capacity, ".jsa");
}

bool nextClassPathJar(char *path, size_t capacity, const char *jarPath, const char **rest,
                      bool *found)
{
    const char *name = *rest;
    while (*name == ' ')
        name++;
    const char *end = strchr(name, ' ');
    if (end == NULL)
        end = name + strlen(name);
    *rest = end;
    *found = end != name;
    if (!*found)
        return true;
    const char *slash = findLastChar(jarPath, '\\');
    size_t folder = slash != NULL ? static_cast<size_t>(slash - jarPath) + 1 : 0;
    size_t length = static_cast<size_t>(end - name);
    if (folder + length >= capacity)
        return false;
    for (const char *p = name; p < end; p++) {
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    }
    memcpy(path, jarPath, folder);
    memcpy(path + folder, name, length);
    path[folder + length] = '\0';
    return true;
}

unsigned long long addToStamp(unsigned long long stamp, unsigned long long value)
{
    return digestNumber(stamp == 0 ? FNV_OFFSET : stamp, value);
}

bool looksLikeClassDataArchive(const unsigned char *bytes, size_t length)
{
    /* The magic number of a dynamic archive, 0xf00baba8, as it is stored. */
    static const unsigned char MAGIC[] = {0xa8, 0xab, 0x0b, 0xf0};
    return length >= sizeof MAGIC && memcmp(bytes, MAGIC, sizeof MAGIC) == 0;
}

/* Little-endian numbers of an archive's header. */
static unsigned long long readNumber(const unsigned char *bytes, int size)
{
    unsigned long long value = 0;
    for (int i = size - 1; i >= 0; i--)
        value = (value << 8) | bytes[i];
    return value;
}

/* Where a header of a known format lists its regions: each has its
   offset in the file and its length (numberSize bytes each: the VM's
   size_t) at fixed places. A 32-bit VM's header is laid out with 4-byte
   sizes and alignment. */
struct RegionLayout {
    int bits;
    unsigned version;
    size_t first, size, count, offsetAt, lengthAt;
    int numberSize;
};
static const RegionLayout REGION_LAYOUTS[] = {
    {64, 11, 16, 72, 7, 24, 40, 8}, /* Java 17 */
    {64, 19, 24, 96, 5, 24, 40, 8}, /* Java 25 */
    {32, 11, 12, 48, 7, 24, 32, 4}, /* Java 17, 32-bit (none from 24 on) */
};

bool classDataRegions(const unsigned char *archive, size_t length, int runtimeBits,
                      ClassDataRegion *regions, size_t *count)
{
    *count = 0;
    if (!looksLikeClassDataArchive(archive, length) || length < CLASS_DATA_HEADER_SIZE)
        return false;
    unsigned version = static_cast<unsigned>(readNumber(archive + 8, 4));
    for (const RegionLayout &layout : REGION_LAYOUTS) {
        if (layout.bits != runtimeBits || layout.version != version)
            continue;
        /* Each region begins with the CRC-32 of its bytes. */
        for (size_t region = 0; region < layout.count; region++) {
            const unsigned char *r = archive + layout.first + region * layout.size;
            ClassDataRegion found;
            found.crc = static_cast<unsigned long>(readNumber(r, 4));
            found.offset = readNumber(r + layout.offsetAt, layout.numberSize);
            found.length = readNumber(r + layout.lengthAt, layout.numberSize);
            if (found.length != 0)
                regions[(*count)++] = found;
        }
        return true;
    }
    return false;
}

bool classDataArchiveWhole(const unsigned char *archive, size_t length,
                           unsigned long long fileSize, int runtimeBits)
{
    if (!looksLikeClassDataArchive(archive, length))
        return true;
    if (length < CLASS_DATA_HEADER_SIZE)
        return false;
    ClassDataRegion regions[CLASS_DATA_MOST_REGIONS];
    size_t count = 0;
    classDataRegions(archive, length, runtimeBits, regions, &count);
    for (size_t i = 0; i < count; i++) {
        if (regions[i].offset > fileSize || regions[i].length > fileSize - regions[i].offset)
            return false;
    }
    return true;
}

unsigned long classDataCrc(unsigned long crc, const unsigned char *bytes, size_t length)
{
    /* The reflected polynomial of CRC-32, as zlib's crc32 and the VM use. */
    static unsigned long table[256];
    if (table[1] == 0) {
        for (unsigned long n = 0; n < 256; n++) {
            unsigned long c = n;
            for (int k = 0; k < 8; k++)
                c = (c & 1) != 0 ? 0xEDB88320UL ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    }
    crc = ~crc & 0xFFFFFFFFUL;
    for (size_t i = 0; i < length; i++)
        crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc & 0xFFFFFFFFUL;
}

bool fitsClassDataFormat(const unsigned char *archive, size_t length,
                         const unsigned char *base, size_t baseLength)
{
    /* Every archive begins with its magic number, a checksum and its format
       version (4 bytes each); a base archive's magic is 0xf00baba2. */
    static const unsigned char BASE_MAGIC[] = {0xa2, 0xab, 0x0b, 0xf0};
    static const size_t VERSION_AT = 8;
    return length >= CLASS_DATA_HEAD_SIZE && baseLength >= CLASS_DATA_HEAD_SIZE &&
           looksLikeClassDataArchive(archive, length) &&
           memcmp(base, BASE_MAGIC, sizeof BASE_MAGIC) == 0 &&
           memcmp(archive + VERSION_AT, base + VERSION_AT, 4) == 0;
}
