/* The form in which a path reaches the narrow functions and the VM, which
   read their texts in the process's ANSI code page. A path whose every
   folder and file name fits the code page keeps its form, byte for byte
   as the narrow functions always gave it. A name that does not fit is
   given by its short (8.3) name, which Windows makes of letters that fit
   wherever the volume keeps short names: "C:\Users\Zoë日本\app" becomes
   "C:\Users\ZOE~1\app". A name that has no short name that fits leaves
   the path without a form; the folder is then named to the user.

   No operating-system calls: what the system says (the short form of a
   path, whether a text fits the code page) is handed in, so the choices
   are tested on the host. */
#ifndef PATHFORM_H
#define PATHFORM_H

#include <stddef.h>

/* Whether the length units at text fit the ANSI code page. */
typedef bool (*FitsCodePage)(const wchar_t *text, size_t length);

/* What became of a path. */
enum PathForm {
    PATH_FITS,          /* every name fits: the path as it is */
    PATH_SHORTENED,     /* the names outside the code page by their short names */
    PATH_NO_SHORT_NAME, /* a name outside the code page has no short name
                           that fits (the volume keeps none) */
    PATH_ABSENT,        /* a path outside the code page that does not exist:
                           it has no short name to take */
    PATH_TOO_LONG       /* the form does not fit its buffer */
};

/* True for a form the narrow functions and the VM can take: PATH_FITS or
   PATH_SHORTENED, with the form written into its buffer. */
bool hasForm(PathForm form);

/* Chooses, name by name, the form of longPath from shortPath, the
   system's short form of the same path (the same names in the same
   order, each by its short name where it has one): a name that fits
   stays, one that does not is replaced by its short name when that fits.
   Writes the form into buffer (capacity in units). For PATH_NO_SHORT_NAME,
   *nameEnd is the length of the start of longPath that ends with the first
   name without a form: the folder (or file) to name. */
PathForm choosePathForm(const wchar_t *longPath, const wchar_t *shortPath, FitsCodePage fits,
                        wchar_t *buffer, size_t capacity, size_t *nameEnd);

/* The exact form of path, a path in its ANSI form, from longPath, the
   system's long form of the same path (the same names in the same order):
   each name as path gives it, except one whose long name does not fit the
   code page, which takes that long name back. So a path the launcher
   shortened reads again as it was named, while a path that fits keeps its
   text, short names its user gave included. False when longPath has
   another shape or the result does not fit buffer (capacity in units). */
bool restoreLongNames(const wchar_t *path, const wchar_t *longPath, FitsCodePage fits,
                      wchar_t *buffer, size_t capacity);

/* Gives the ANSI form of the length units of one entry of a path list
   into buffer (capacity in bytes), its length in *written, without a NUL.
   A form of capacity bytes or more does not fit (the list then fails) and
   need not be written. False leaves the entry out. */
typedef bool (*EntryForm)(const wchar_t *entry, size_t length, char *buffer, size_t capacity,
                          size_t *written, void *context);

/* Composes into buffer (capacity in bytes, NUL-terminated) the ANSI form
   of a list of paths separated by ";" (PATH): each entry in its form, in
   order, separated by ";" as before; an entry that form leaves out goes
   with its separator. A list whose every entry keeps its text comes out
   as it went in, empty entries and all. False when the result does not
   fit. */
bool composePathList(const wchar_t *list, EntryForm form, void *context, char *buffer,
                     size_t capacity);

#endif
