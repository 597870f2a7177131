#include "forward/flags.h"

#include <string.h>

/* Changes a-z to A-Z in place; other bytes (code-page letters included)
   stay as they are. */
void upperCaseFlags(char *text)
{
    for (char *p = text; *p != '\0'; p++) {
        if (*p >= 'a' && *p <= 'z')
            *p = static_cast<char>(*p - 'a' + 'A');
    }
}

/* True when text holds word as a substring. */
bool flagsContain(const char *text, const char *word)
{
    return text != NULL && strstr(text, word) != NULL;
}
