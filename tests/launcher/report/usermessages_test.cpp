// Which set of texts the user's language gets, how each text falls back,
// and how its placeholders and escapes are filled in.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "report/messages.h"
#include "report/usermessages.h"

namespace {

const char RESOURCE[] =
    "[default]\n"
    "vm-failed=Oops: {app}\\n{details}\n"
    "[pt]\n"
    "no-runtime={app} precisa do Java {java}.\\n{details}\n"
    "java-at-least={min} ou mais recente\n"
    "[pt-BR]\n"
    "java-exactly=s\xc3\xb3 {min}\n"
    "[de]\n"
    "no-runtime={app} braucht Java {java}.\\n{details}\n";

std::string textOf(const MessageChoice& sets, UserMessage message, bool* fromSet) {
    size_t length = 0;
    const char* text = userMessageText(&sets, message, &length, fromSet);
    return std::string(text, length);
}

TEST(UserMessages, TheUiLanguageFallsBackToItsLanguageThenToTheDefaultSet)
{
    struct Case {
        const char* uiTag;
        UserMessage message;
        const char* text;  // NULL: the built-in one
    } cases[] = {
        {"pt-BR", USER_JAVA_EXACTLY, "s\xc3\xb3 {min}"},
        // A text pt-BR lacks is the default set's, then the built-in one,
        // never pt's: the user's region chose pt-BR's words.
        {"pt-BR", USER_VM_FAILED, "Oops: {app}\\n{details}"},
        {"pt-BR", USER_NO_RUNTIME, NULL},
        // No set has it: the built-in text.
        {"pt-BR", USER_DAMAGED, NULL},
        // pt-PT has no set of its own: pt's.
        {"pt-PT", USER_NO_RUNTIME, "{app} precisa do Java {java}.\\n{details}"},
        {"pt-PT", USER_JAVA_EXACTLY, NULL},
        {"PT-br", USER_JAVA_EXACTLY, "s\xc3\xb3 {min}"},
        {"de-DE", USER_NO_RUNTIME, "{app} braucht Java {java}.\\n{details}"},
        {"de", USER_NO_RUNTIME, "{app} braucht Java {java}.\\n{details}"},
        // No set for the language: the default set, then the built-in.
        {"fr-FR", USER_NO_RUNTIME, NULL},
        {"fr-FR", USER_VM_FAILED, "Oops: {app}\\n{details}"},
        {"", USER_VM_FAILED, "Oops: {app}\\n{details}"},
        // A tag is matched whole, never by a prefix of it.
        {"d", USER_NO_RUNTIME, NULL},
        {"deu", USER_NO_RUNTIME, NULL},
        {"default", USER_VM_FAILED, "Oops: {app}\\n{details}"},
    };
    for (const Case& c : cases) {
        MessageChoice sets;
        chooseMessageSets(RESOURCE, strlen(RESOURCE), c.uiTag, &sets);
        bool fromSet = false;
        std::string text = textOf(sets, c.message, &fromSet);
        EXPECT_EQ(fromSet, c.text != NULL) << c.uiTag << " " << USER_MESSAGE_KEYS[c.message];
        EXPECT_EQ(text, c.text != NULL ? c.text : USER_MESSAGE_TEXTS[c.message])
            << c.uiTag << " " << USER_MESSAGE_KEYS[c.message];
    }
}

TEST(UserMessages, WithoutTheResourceEveryTextIsTheBuiltInOne)
{
    MessageChoice sets;
    chooseMessageSets(NULL, 0, "de-DE", &sets);
    for (int m = 0; m < USER_MESSAGE_COUNT; m++) {
        bool fromSet = true;
        EXPECT_EQ(textOf(sets, static_cast<UserMessage>(m), &fromSet), USER_MESSAGE_TEXTS[m]);
        EXPECT_FALSE(fromSet);
    }
}

TEST(UserMessages, PlaceholdersAndEscapesAreFilledIn)
{
    Placeholder values[] = {{"app", "Zo\xc3\xab {java}"}, {"java", "17 or later"},
                            {"details", "No 64-bit Java runtime found."}};
    struct Case {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"{app} needs Java {java}.\\n{details}",
         "Zo\xc3\xab {java} needs Java 17 or later.\nNo 64-bit Java runtime found."},
        {"a \\\\n b \\\\\\n", "a \\n b \\\n"},
        {"{apps} {APP} {} {app", "{apps} {APP} {} {app"},
        {"{app}{app}", "Zo\xc3\xab {java}Zo\xc3\xab {java}"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char buffer[200];
        EXPECT_TRUE(expandUserText(buffer, sizeof buffer, c.text, strlen(c.text), values, 3))
            << c.text;
        EXPECT_STREQ(buffer, c.expanded);
    }
    // Exactly the room for the text and its NUL; one byte more is refused,
    // and what fitted stays.
    char exact[13];
    EXPECT_TRUE(expandUserText(exact, sizeof exact, "{java}!", 7, values, 3));
    EXPECT_STREQ(exact, "17 or later!");
    EXPECT_FALSE(expandUserText(exact, sizeof exact, "{java}!!", 8, values, 3));
    EXPECT_STREQ(exact, "17 or later!");
}

TEST(UserMessages, JavaVersionsInTheWordsOfTheSet)
{
    MessageChoice builtIn;
    chooseMessageSets(NULL, 0, "", &builtIn);
    MessageChoice brazilian, portuguese;
    chooseMessageSets(RESOURCE, strlen(RESOURCE), "pt-BR", &brazilian);
    chooseMessageSets(RESOURCE, strlen(RESOURCE), "pt-PT", &portuguese);
    struct Case {
        const MessageChoice* sets;
        int minJava, maxJava;
        const char* text;
    } cases[] = {
        {&builtIn, 17, 0, "17 or later"},
        {&builtIn, 0, 0, "6 or later"},
        {&builtIn, 0, 11, "11 or earlier"},
        {&builtIn, 8, 11, "8 to 11"},
        {&builtIn, 11, 11, "11"},
        {&builtIn, 0, 6, "6"},
        {&portuguese, 17, 0, "17 ou mais recente"},
        {&brazilian, 21, 21, "s\xc3\xb3 21"},
        {&brazilian, 17, 0, "17 or later"},
        {&brazilian, 8, 11, "8 to 11"},
    };
    for (const Case& c : cases) {
        char buffer[64];
        EXPECT_TRUE(composeJavaVersions(buffer, sizeof buffer, c.sets, c.minJava, c.maxJava, 6));
        EXPECT_STREQ(buffer, c.text) << c.minJava << " " << c.maxJava;
    }
}

}  // namespace
