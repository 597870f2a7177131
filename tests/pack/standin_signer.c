/* A stand-in for osslsigncode on Windows, for the Wine tests of the
 * Windows quelvan-pack.exe (no Windows osslsigncode exists here). Test code
 * only.
 *
 *   sign ... [-readpass FILE] -in IN -out OUT   "signs" IN into OUT
 *   verify -in FILE                             checks such a signature
 *
 * Every run appends to the log named by STANDIN_LOG its argument vector as
 * the C run-time split it (each word in hex, UTF-8), and for -readpass what
 * it read from the file. A signing pads IN to a multiple of 8 and appends a
 * well-formed certificate table (WIN_CERTIFICATE, PKCS#7 type) holding a
 * digest of every byte but the checksum, the table's directory entry and
 * the table, then sets the directory entry and the PE checksum. The
 * table's size is the Nth of STANDIN_TABLE_SIZES (comma-separated, the last
 * one repeated) at the Nth signing the log records, so that a test can make
 * it change. With STANDIN_FAIL set, a signing fails with one line; with
 * STANDIN_HANG set, it runs for half a minute, logging "alive" meanwhile.
 * verify prints the two digest lines osslsigncode prints. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#define LARGEST_FILE (64u * 1024 * 1024)

static FILE *open_log(void) {
    const wchar_t *name = _wgetenv(L"STANDIN_LOG");
    return name == NULL ? NULL : _wfopen(name, L"ab");
}

static void log_hex(FILE *log, const char *label, const unsigned char *bytes, size_t n) {
    size_t i;
    fprintf(log, "%s ", label);
    for (i = 0; i < n; i++) {
        fprintf(log, "%02x", bytes[i]);
    }
    fputc('\n', log);
}

/* Reads a whole file into a buffer of the caller's (LARGEST_FILE bytes);
 * its size, or -1. */
static long read_file(const wchar_t *path, unsigned char *buffer) {
    FILE *f = _wfopen(path, L"rb");
    size_t n;
    if (f == NULL) {
        return -1;
    }
    n = fread(buffer, 1, LARGEST_FILE, f);
    fclose(f);
    return n == LARGEST_FILE ? -1 : (long)n;
}

static unsigned read32(const unsigned char *p) {
    return p[0] | p[1] << 8 | p[2] << 16 | (unsigned)p[3] << 24;
}

static void write32(unsigned char *p, unsigned v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

/* Where the optional header's checksum and the certificate table's entry
 * lie; 0 when the file is no PE image. */
static int pe_fields(const unsigned char *file, long size, long *checksum, long *entry) {
    long pe, optional;
    if (size < 0x40 || file[0] != 'M' || file[1] != 'Z') {
        return 0;
    }
    pe = (long)read32(file + 0x3c);
    optional = pe + 24;
    if (pe < 0 || optional + 0x98 + 8 > size || memcmp(file + pe, "PE\0\0", 4) != 0) {
        return 0;
    }
    *checksum = optional + 64;
    /* The data directories follow 96 bytes of PE32 fields, 112 of PE32+. */
    *entry = optional + (file[optional] == 0x0b && file[optional + 1] == 0x02 ? 112 : 96) + 4 * 8;
    return 1;
}

/* FNV-1a over [0, end), the checksum and the directory entry left out. */
static unsigned long long digest(const unsigned char *file, long end, long checksum, long entry) {
    unsigned long long hash = 14695981039346656037ull;
    long i;
    for (i = 0; i < end; i++) {
        if ((i >= checksum && i < checksum + 4) || (i >= entry && i < entry + 8)) {
            continue;
        }
        hash = (hash ^ file[i]) * 1099511628211ull;
    }
    return hash;
}

static unsigned pe_checksum(const unsigned char *file, long size, long checksum) {
    unsigned long long sum = 0;
    long i;
    for (i = 0; i < size; i += 2) {
        unsigned word = file[i] | (i + 1 < size ? file[i + 1] << 8 : 0);
        if (i >= checksum && i < checksum + 4) {
            word = 0;
        }
        sum += word;
        sum = (sum & 0xffff) + (sum >> 16);
    }
    sum = (sum & 0xffff) + (sum >> 16);
    return (unsigned)sum + (unsigned)size;
}

/* The table size for this signing: the one after as many as the log
 * already records. */
static unsigned table_size(void) {
    const wchar_t *name = _wgetenv(L"STANDIN_LOG");
    const char *sizes = getenv("STANDIN_TABLE_SIZES");
    char line[4096];
    int earlier = 0, i;
    unsigned size = 1032;
    FILE *log = name == NULL ? NULL : _wfopen(name, L"rb");
    while (log != NULL && fgets(line, sizeof line, log) != NULL) {
        earlier += strcmp(line, "signed\n") == 0;
    }
    if (log != NULL) {
        fclose(log);
    }
    for (i = 0; sizes != NULL && *sizes != '\0'; i++) {
        size = (unsigned)strtoul(sizes, (char **)&sizes, 10);
        if (i == earlier || *sizes != ',') {
            break;
        }
        sizes++;
    }
    return size;
}

static int sign(const wchar_t *in, const wchar_t *out, unsigned char *file, FILE *log) {
    long size = read_file(in, file), checksum, entry, start;
    unsigned table = table_size();
    unsigned long long hash;
    FILE *f;
    if (getenv("STANDIN_FAIL") != NULL) {
        fprintf(stderr, "stand-in signer: refusing to sign, as asked\n");
        return 2;
    }
    if (size < 0 || !pe_fields(file, size, &checksum, &entry) || read32(file + entry + 4) != 0 ||
        table < 32 || table % 8 != 0 || (unsigned long)size + 8 + table > LARGEST_FILE) {
        fprintf(stderr, "stand-in signer: cannot sign this input\n");
        return 1;
    }
    start = (size + 7) / 8 * 8;
    memset(file + size, 0, (size_t)(start - size) + table);
    hash = digest(file, start, checksum, entry);
    write32(file + start, table);                     /* dwLength */
    file[start + 4] = 0x00;                           /* wRevision 2.0 */
    file[start + 5] = 0x02;
    file[start + 6] = 0x02;                           /* WIN_CERT_TYPE_PKCS_SIGNED_DATA */
    file[start + 7] = 0x00;
    sprintf((char *)file + start + 8, "%016llx", hash);
    write32(file + entry, (unsigned)start);
    write32(file + entry + 4, table);
    write32(file + checksum, pe_checksum(file, start + (long)table, checksum));
    f = _wfopen(out, L"wb");
    if (f == NULL || fwrite(file, 1, (size_t)start + table, f) != (size_t)start + table) {
        fprintf(stderr, "stand-in signer: cannot write the output\n");
        return 1;
    }
    fclose(f);
    fprintf(log, "signed\n");
    return 0;
}

static int verify(const wchar_t *in, unsigned char *file) {
    long size = read_file(in, file), checksum, entry, start;
    char stored[17];
    if (size < 0 || !pe_fields(file, size, &checksum, &entry)) {
        fprintf(stderr, "stand-in signer: cannot read the file\n");
        return 1;
    }
    start = (long)read32(file + entry);
    if (start == 0 || start + 24 > size) {
        printf("No signature found\n");
        return 1;
    }
    memcpy(stored, file + start + 8, 16);
    stored[16] = '\0';
    printf("Current message digest    : %s\n", stored);
    printf("Calculated message digest : %016llx\n", digest(file, start, checksum, entry));
    return 0;
}

int wmain(int argc, wchar_t **argv) {
    static unsigned char file[LARGEST_FILE];
    const wchar_t *in = NULL, *out = NULL, *pass = NULL;
    FILE *log = open_log();
    int i, status = 1;
    if (log == NULL) {
        fprintf(stderr, "stand-in signer: STANDIN_LOG names no file it can write\n");
        return 1;
    }
    fprintf(log, "run\n");
    for (i = 0; i < argc; i++) {
        char word[8192];
        int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, word, sizeof word, NULL, NULL);
        log_hex(log, "arg", (const unsigned char *)word, n > 0 ? (size_t)n - 1 : 0);
        if (i + 1 < argc && wcscmp(argv[i], L"-in") == 0) {
            in = argv[i + 1];
        } else if (i + 1 < argc && wcscmp(argv[i], L"-out") == 0) {
            out = argv[i + 1];
        } else if (i + 1 < argc && wcscmp(argv[i], L"-readpass") == 0) {
            pass = argv[i + 1];
        }
    }
    if (pass != NULL) {
        unsigned char secret[4096];
        FILE *f = _wfopen(pass, L"rb");
        size_t n = f == NULL ? 0 : fread(secret, 1, sizeof secret, f);
        if (f == NULL) {
            fprintf(log, "password unreadable\n");
        } else {
            fclose(f);
            log_hex(log, "password", secret, n);
        }
    }
    if (getenv("STANDIN_HANG") != NULL) {
        /* A signer that does not end by itself for half a minute, for the
         * interrupt test: it says it lives as long as it does. */
        fprintf(log, "hanging\n");
        for (i = 0; i < 300; i++) {
            fflush(log);
            Sleep(100);
            fprintf(log, "alive\n");
        }
        fclose(log);
        return 1;
    }
    if (argc >= 2 && wcscmp(argv[1], L"sign") == 0 && in != NULL) {
        /* In place when no -out is given, as a {file} template signs. */
        status = sign(in, out != NULL ? out : in, file, log);
    } else if (argc >= 2 && wcscmp(argv[1], L"verify") == 0 && in != NULL) {
        status = verify(in, file);
    } else {
        fprintf(stderr, "stand-in signer: usage: sign ... -in IN -out OUT | verify -in FILE\n");
    }
    fprintf(log, "end %d\n", status);
    fclose(log);
    return status;
}
