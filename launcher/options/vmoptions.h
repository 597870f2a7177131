/*
 * The VM options as the system gives them: the options the user adjusts
 * (the packed options expanded, the options file), the class-data archive
 * and the machine's memory for the heap shares. How the options are
 * composed from plain inputs is options.h's, the options file's lines
 * useroptions.h's, the heap shares heap.h's, the archive's name
 * classdata.h's.
 */
#ifndef LAUNCHER_VMOPTIONS_H
#define LAUNCHER_VMOPTIONS_H

#include <windows.h>
#include <stddef.h>

#include "options/options.h"

/* ---- Class-data archive (classdatafile.cpp) ---------------------------- */

/* Names, in option (capacity bytes), the class-data archive of this
   executable on the runtime of module (of this feature version), kept for
   the user under %LOCALAPPDATA% (never beside the executable):
   "-XX:SharedArchiveFile=" and its path, or from 13 to 18, when there is
   no archive yet, "-XX:ArchiveClassesAtExit=" and its path. Makes its
   folder, removes an archive that is no archive of this runtime's format
   and the archives of the executable's earlier builds and class paths.
   False when there is no place the VM could write it, the runtime has no
   base archive of its own (classes.jsa beside jvm.dll), a folder on the
   class path holds anything, or a JAR of the manifest's Class-Path
   (classPathJars, as the launch settings carry it; "" for none) cannot be
   named as the VM names it: the start then goes on without one. */
bool prepareClassDataArchive(char *option, size_t capacity, const char *exePath,
                             HMODULE module, const char *classPathOption,
                             const char *classPathJars, int feature);

/* ---- Options the user adjusts (vmoptions.cpp) ------------------------- */

/* For an executable with launch settings: expands %NAME% in the packed VM
   options (*vmargs, may be NULL, then points at the expanded text, owned
   by the process, in the process's code page) and reads the options file
   beside the executable. %EXEDIR% and a variable naming a path that the
   code page lacks give paths in their ANSI form. Without launch settings
   nothing is read or changed. False when an option cannot be used;
   userOptionsReport then gives the line that says which. */
bool readUserOptions(char **vmargs);
/* The line (ending in CR LF) about the option that cannot be used; it
   names the options file exactly. */
const wchar_t *userOptionsReport(void);
/* The options file's options, in its order, after readUserOptions; they
   stay valid for the life of the process. */
int fileOptionCount(void);
char *fileOption(int index);

/* ---- The machine (memory.cpp; the Wine tests link another) ------------ */

/* Physical memory in bytes; 0 when it is unknown. */
unsigned long long physicalMemory(void);

#endif
