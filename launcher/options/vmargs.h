/* Splitting the VMARGS text into VM options, in place. A separator is one
   space immediately followed by "-"; there is no quoting. */
#ifndef VMARGS_H
#define VMARGS_H

struct VmArgTokenizer {
    char *rest; /* where the next token begins; NULL once all are handed out */
    char *scan; /* the character being examined */
};

/* Next token of the text held by the tokenizer (text is taken only when
   both positions are NULL), or NULL when none is left. */
char *nextToken(VmArgTokenizer *state, char *text);
/* The same on the process's one tokenizer, which serves the VMARGS text. */
char *nextVMArg(char *text);

#endif
