/* Fixed buffer capacities, in bytes with the terminating NUL. Every text is
   held within these; a text that would not fit is a failure, never cut.
   quelvan-pack reads this header too: it refuses VMARGS texts that cannot
   fit and warns about those that may not. */
#ifndef CAPACITIES_H
#define CAPACITIES_H

enum {
    PATH_CAPACITY = 260,       /* one path (MAX_PATH) */
    OPTION_CAPACITY = 292,     /* an option text or name built from one path */
    LIST_CAPACITY = 2048,      /* path lists, PATH, list-valued options */
    REGISTRY_KEY_CAPACITY = 128,
    RESOURCE_NAME_CAPACITY = 33,
    /* a windowed executable's product name, its title: the tool refuses
       a longer one */
    PRODUCT_NAME_CAPACITY = 256,
    /* the page a failed start offers for getting Java: the tool refuses
       a longer URL */
    DOWNLOAD_URL_CAPACITY = 2049,
    /* The VM option array: the launcher's own options first, then the
       heap shares the launch settings ask for, the VMARGS tokens and the
       options file's. */
    MAX_VM_OPTIONS = 64,
    /* How many of its own options the launcher passes before the VMARGS
       tokens (buildOptionList), the fewest and the most: for an in-memory
       product 4 (Java 9 or later, no policy file) to 8 (Java 6 or older,
       a policy file); for a class-path product 6 (Java 9 or later, no
       policy file, no class-data archive) to 11 (Java 19 to 23, a policy
       file and an archive); and up to 2 heap shares when the launch
       settings ask for them. A new option of the launcher's own changes
       these, and the tool's limits with them. */
    IN_MEMORY_OWN_OPTIONS_LEAST = 4,
    IN_MEMORY_OWN_OPTIONS_MOST = 8,
    CLASS_PATH_OWN_OPTIONS_LEAST = 6,
    CLASS_PATH_OWN_OPTIONS_MOST = 11,
    HEAP_OPTIONS_MOST = 2,
    /* The newest Java feature version a bound of the launch settings may
       name, as versions.cpp reads versions. */
    NEWEST_JAVA_BOUND = 9999
};

#endif
