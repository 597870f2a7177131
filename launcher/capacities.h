/* Fixed buffer capacities, in bytes with the terminating NUL. Every text is
   held within these; a text that would not fit is a failure, never cut. */
#ifndef CAPACITIES_H
#define CAPACITIES_H

enum {
    PATH_CAPACITY = 260,       /* one path (MAX_PATH) */
    OPTION_CAPACITY = 292,     /* an option text or name built from one path */
    LIST_CAPACITY = 2048,      /* path lists, PATH, list-valued options */
    REGISTRY_KEY_CAPACITY = 128,
    RESOURCE_NAME_CAPACITY = 33,
    /* a product name: 63 UTF-16 units in the version record, at most
       189 bytes of UTF-8 */
    PRODUCT_NAME_CAPACITY = 256,
    MAX_VM_OPTIONS = 64
};

#endif
