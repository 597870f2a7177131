/* The class-path product's options: its executable first on the class
   path, no current folder on any list, and the options java -jar gives the
   VM. No operating-system calls, so it is tested on the host. */
#include "options/options.h"

#include <string.h>

#include "paths/text.h"
#include "options/versions.h"

/* The class-path product's class path, extension directories and library
   path: the executable first on the class path, the lib folders after it,
   and no current folder anywhere. */
bool composeClassPathOptions(OptionTexts *texts, const char *ownJar,
                             const char *const *libFolders, int libCount, const char *home,
                             const char *pathValue)
{
    texts->product = &CLASS_PATH_PRODUCT;
    return composeListOptions(texts, ownJar, "", libFolders, libCount, home, pathValue);
}

/* "-Dsun.java.command=" + the executable's path and its arguments. */
bool composeCommandOption(OptionTexts *texts, const char *exePath, int argc,
                          const char *const *argv)
{
    const size_t cap = sizeof texts->command;
    if (!joinPath(texts->command, cap, COMMAND_OPTION_PREFIX, exePath))
        return false;
    size_t pathOnly = strlen(texts->command);
    for (int i = 1; i < argc; i++) {
        if (!appendText(texts->command, cap, " ") || !appendText(texts->command, cap, argv[i])) {
            /* The name alone rather than a command cut short. */
            texts->command[pathOnly] = '\0';
            break;
        }
    }
    return true;
}

/* The class-path product's lists, with the executable first. */
static bool classPathLists(OptionTexts *texts, const char *exePath,
                           const char *const *libFolders, int libCount, const char *home,
                           const char *pathValue)
{
    return composeClassPathOptions(texts, exePath, libFolders, libCount, home, pathValue);
}

/* No toolkit option: java -jar gives none. */
static int classPathLeading(char **, const OptionTexts *, int)
{
    return 0;
}

/* After the policy pair: the launcher and command options and, on a
   runtime that keeps a class-data archive, the archive options when one
   is named (from 19 on the VM decides whether to write it; from 13 to 18
   the option named says). */
static int classPathTrailing(char **fixed, const OptionTexts *texts, int feature)
{
    int count = 0;
    fixed[count++] = const_cast<char *>(LAUNCHER_OPTION);
    if (texts->command[0] != '\0')
        fixed[count++] = const_cast<char *>(texts->command);
    bool archive = texts->cdsArchive[0] != '\0';
    if (archive && keepsClassDataArchive(feature))
        fixed[count++] = const_cast<char *>(CDS_AUTO_OPTION);
    if (archive && (keepsClassDataArchive(feature) || writesClassDataAtExit(feature))) {
        fixed[count++] = const_cast<char *>(texts->cdsArchive);
        fixed[count++] = const_cast<char *>(CDS_QUIET_OPTION);
    }
    return count;
}

const ProductOptions CLASS_PATH_PRODUCT = {classPathLists, classPathLeading, classPathTrailing};
