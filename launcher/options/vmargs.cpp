#include "options/vmargs.h"

#include <stddef.h>

static VmArgTokenizer processTokenizer = {NULL, NULL};

/* Next token of the text in progress, cut in place, or NULL when none is
   left. The text argument is taken only when no text is in progress. */
char *nextToken(VmArgTokenizer *state, char *text)
{
    if (state->rest == NULL && state->scan == NULL)
        state->rest = text;
    state->scan = state->rest;
    if (state->rest == NULL)
        return NULL;

    for (;;) {
        char c = *state->scan;
        if (c == ' ' && state->scan[1] == '-') {
            char *token = state->rest;
            *state->scan = '\0';
            state->rest = state->scan + 1;
            return token;
        }
        if (c == '\0') {
            char *token = state->rest;
            bool nothingLeft = state->scan == state->rest;
            state->rest = NULL;
            if (nothingLeft) {
                /* Both positions end as NULL so that a later call with a
                   new text starts afresh. */
                state->scan = NULL;
                return NULL;
            }
            return token;
        }
        state->scan++;
    }
}

/* Next token of the VMARGS text, or NULL when none is left. */
char *nextVMArg(char *text)
{
    return nextToken(&processTokenizer, text);
}
