/* The name of a class-path product's class-data archive. One archive per
   executable, per runtime and per build of the executable: the VM keeps
   using an archive whose JAR has changed (it only passes it over), so a
   new build of the executable gets a new name, and the archives of its
   earlier builds share a prefix by which they are removed. No
   operating-system calls, so it is tested on the host. */
#ifndef CLASSDATA_H
#define CLASSDATA_H

#include <stddef.h>

/* Where the archives of this executable on this runtime begin: the
   executable's base name, "-", and 16 hexadecimal digits that stand for
   its full path and the runtime's jvm.dll (letter case folded, as Windows
   compares paths). False when it does not fit capacity. */
bool classDataArchivePrefix(char *buffer, size_t capacity, const char *exePath,
                            const char *runtimeLibrary);
/* The archive's file name: the prefix, "-", 16 hexadecimal digits for this
   build of the executable (its size and last write time), its class path
   and what else the VM checks an archive against (stamp, made by
   addToStamp: the sizes and write times of the class path's other files,
   the beginning of the runtime's base archive), and ".jsa". A VM passes
   over an archive that any of them no longer matches, so a change gives a
   new name, and the new archive replaces the old. False when it does not
   fit capacity. */
bool classDataArchiveName(char *buffer, size_t capacity, const char *exePath,
                          const char *runtimeLibrary, unsigned long long exeSize,
                          unsigned long long exeWriteTime, const char *classPathOption,
                          unsigned long long stamp);
/* The next JAR named by a manifest's Class-Path value (*rest, moved past
   the name) as the VM resolves it when it records and checks a class-data
   archive's class path: the folder of the JAR whose manifest it is
   (jarPath up to its last '\\') and the name as written. Names are split
   at spaces alone; no %-escape is decoded, and neither an absolute path
   nor an absolute URL is told apart (the VM opens the text it gets).
   *found is false when no name is left. False when the path does not fit
   capacity, or the name holds a byte outside ASCII, which the VM and the
   file system may read in different code pages. */
bool nextClassPathJar(char *path, size_t capacity, const char *jarPath, const char **rest,
                      bool *found);
/* The stamp (0 to begin with) with one more number folded in. */
unsigned long long addToStamp(unsigned long long stamp, unsigned long long value);
/* True when the first bytes of a file (length of them) begin a class-data
   archive that the VM writes by itself (a dynamic archive). */
bool looksLikeClassDataArchive(const unsigned char *bytes, size_t length);
/* True when archive (its first length bytes) begins a dynamic archive of
   the format of the runtime whose own base archive begins with base
   (baseLength bytes): the VM rewrites such an archive when it is stale,
   while one of another format (made by another Java version) makes it
   warn at every start and keep it. */
bool fitsClassDataFormat(const unsigned char *archive, size_t length,
                         const unsigned char *base, size_t baseLength);
/* The bytes of a file's beginning that fitsClassDataFormat reads. */
enum { CLASS_DATA_HEAD_SIZE = 12 };
/* False when archive (its first length bytes; the file holds fileSize)
   is a dynamic archive shorter than CLASS_DATA_HEADER_SIZE (Java 25 keeps
   such a file and warns at every start), or one in Java 17's or Java 25's
   format (versions 11 and 19) whose regions, read in the header layout of
   a runtimeBits (32 or 64) VM, reach past the file's end
   (Java 17 maps it and dies of it: SIGBUS, status 134, at every start;
   Java 25 hosted under Wine once hung on one). True for any other file:
   the format check and the VM judge those. */
bool classDataArchiveWhole(const unsigned char *archive, size_t length,
                           unsigned long long fileSize, int runtimeBits);
/* The bytes of a file's beginning that classDataArchiveWhole reads. */
enum { CLASS_DATA_HEADER_SIZE = 16 + 7 * 72 };
/* A region of an archive: where it lies in the file, and the CRC-32 of its
   bytes that the VM wrote at the dump (Java 17 and 25 always do; they
   check it only with -XX:+VerifySharedSpaces, and use a region that does
   not match it unchecked). */
struct ClassDataRegion {
    unsigned long long offset;
    unsigned long long length;
    unsigned long crc;
};
enum { CLASS_DATA_MOST_REGIONS = 7 };
/* The regions in use (at most CLASS_DATA_MOST_REGIONS, into regions, their
   number into *count) of a dynamic archive (its first length bytes, at
   least CLASS_DATA_HEADER_SIZE) in Java 17's or Java 25's format, read in
   the header layout of a runtimeBits (32 or 64) VM. False, with no
   region, for any other file. */
bool classDataRegions(const unsigned char *archive, size_t length, int runtimeBits,
                      ClassDataRegion *regions, size_t *count);
/* The CRC-32 of length bytes (as zlib's crc32 and the VM compute it), going
   on from crc: 0 to begin with, the last result for the bytes after. */
unsigned long classDataCrc(unsigned long crc, const unsigned char *bytes, size_t length);

#endif
