/* The launch settings that quelvan-pack writes into every executable it
   packs from this version on: the LAUNCH resource, UTF-8 text of
   "key=value" lines. An executable without it (the Vardemoor product, an
   executable packed before the settings existed) starts as it always did:
   in memory, through Loader, with its texts read as they were written.
   No operating-system calls, so it is tested on the host. */
#ifndef LAUNCHCONFIG_H
#define LAUNCHCONFIG_H

#include <stddef.h>

#include "capacities.h"

/* How the application is started. */
enum LaunchKind {
    LAUNCH_IN_MEMORY, /* Loader defines the JAR's classes from memory */
    LAUNCH_CLASS_PATH /* the executable is itself the JAR: the VM's class
                         path begins with it, as java -cp App.exe Main */
};

struct LaunchConfig {
    bool present;       /* the executable carries launch settings */
    LaunchKind kind;
    /* The manifest's Main-Class as the tool read it (dotted); used where
       the runtime cannot read the manifest itself. */
    char mainClass[LIST_CAPACITY];
    bool cds;           /* keep a class-data archive per user and runtime */
    /* With cds, the manifest's Class-Path as the tool read it (UTF-8): the
       JARs beside the executable that the VM checks the archive against;
       "" for none. */
    char classPathJars[LIST_CAPACITY];
    /* The product's name (UTF-8): the application's name in the end
       user's messages and the title of a windowed executable's message
       box; "" when both use the file name. */
    char productName[PRODUCT_NAME_CAPACITY];
    /* A windowed executable started from a console writes to that console
       (the VM's streams and the launcher's messages). */
    bool attachConsole;
    /* The feature versions of Java the application runs on, both ends
       included; 0 where there is no bound. */
    int minJava;
    int maxJava;
    /* Heap sizes as a share of the machine's memory, in percent; 0 when
       not asked for. */
    int maxHeapPercent;
    int initialHeapPercent;
    /* A service executable (quelvan-pack --service): its name, never ""
       when service is set, and its display name and description ("" for
       none). */
    bool service;
    char serviceName[SERVICE_NAME_CAPACITY];
    char serviceDisplayName[SERVICE_TEXT_CAPACITY];
    char serviceDescription[SERVICE_TEXT_CAPACITY];
    /* The stop method, "package.Class.method" ("" when the stop is
       System.exit(0)), and whether it takes a String[] (else none). */
    char serviceStop[SERVICE_TEXT_CAPACITY];
    bool serviceStopTakesArguments;
    /* How long a stop may take, in seconds; 0 for the default. */
    int serviceStopTimeout;
    /* The folder of the service's logs as packed, "%VAR%" unexpanded;
       "" for the default. */
    char serviceLogFolder[SERVICE_TEXT_CAPACITY];
    /* The page where the user gets Java (UTF-8, an absolute https or http
       URL the tool checked), offered when no runtime fits; "" for none. */
    char javaDownloadUrl[DOWNLOAD_URL_CAPACITY];
};

/* Settings of an executable without a LAUNCH resource. */
void defaultLaunchConfig(LaunchConfig *config);

/* Reads the settings text (length bytes, not necessarily NUL-terminated)
   into config, starting from the defaults. False when the text is
   damaged: a line without "=", an unknown key, a value its key does not
   take (a number out of its range among them), or one that does not fit. */
bool parseLaunchConfig(const char *text, size_t length, LaunchConfig *config);

#endif
