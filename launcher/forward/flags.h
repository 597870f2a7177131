/* The flags text: letter case does not matter, and a word counts wherever
   it occurs as a substring. */
#ifndef FLAGS_H
#define FLAGS_H

#define FLAG_DDE_CONNECT "DDE_CONNECT"
#define FLAG_SINGLE "SINGLE"

/* Changes the letters a-z of text to upper case, in place. */
void upperCaseFlags(char *text);
/* True when the (upper-cased) flags text holds word anywhere. */
bool flagsContain(const char *text, const char *word);

#endif
