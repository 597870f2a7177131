// The class-file reader behind --service-stop: which public static void
// methods of a name a class declares, read through every kind of constant.
#include <gtest/gtest.h>

#include "jar/jar.h"

namespace {

struct Method {
    uint16_t access;
    const char* name;
    const char* descriptor;
};

// A class file as javac lays it out, small: a constant pool that holds one
// constant of every kind a reader must step over (a long takes two
// indices), the class `name`, one field with an attribute, and `methods`,
// each with a Code attribute of a few bytes.
Bytes classFile(const std::string& name, const std::vector<Method>& methods) {
    Bytes out;
    auto u1 = [&](unsigned v) { out.push_back((unsigned char)v); };
    auto u2 = [&](unsigned v) { u1(v >> 8); u1(v & 0xff); };
    auto u4 = [&](uint32_t v) { u2(v >> 16); u2(v & 0xffff); };
    auto utf8 = [&](const std::string& text) {
        u1(1);
        u2((unsigned)text.size());
        out.insert(out.end(), text.begin(), text.end());
    };
    std::vector<std::string> texts = {name, "java/lang/Object", "count", "I", "Code"};
    for (const Method& m : methods) {
        texts.push_back(m.name);
        texts.push_back(m.descriptor);
    }
    u4(0xCAFEBABE);
    u2(0);
    u2(52);
    // 1..n: the texts; then Class(1), Class(2), Long (two), Integer,
    // Methodref, NameAndType, MethodHandle, String, InvokeDynamic.
    const unsigned n = (unsigned)texts.size();
    u2(n + 11);
    for (const std::string& text : texts) {
        utf8(text);
    }
    u1(7); u2(1);                                  // n+1: this class
    u1(7); u2(2);                                  // n+2: the super class
    u1(5); u4(0); u4(7);                           // n+3, n+4: a long
    u1(3); u4(42);                                 // n+5
    u1(10); u2(n + 2); u2(n + 7);                  // n+6
    u1(12); u2(3); u2(4);                          // n+7
    u1(15); u1(6); u2(n + 6);                      // n+8
    u1(8); u2(3);                                  // n+9
    u1(18); u2(0); u2(n + 7);                      // n+10
    u2(0x0021);
    u2(n + 1);
    u2(n + 2);
    u2(0);
    u2(1);                                         // one field, with an attribute
    u2(0x0009); u2(3); u2(4); u2(1); u2(5); u4(2); u2(0);
    u2((unsigned)methods.size());
    for (size_t i = 0; i < methods.size(); i++) {
        u2(methods[i].access);
        u2(6 + 2 * (unsigned)i);
        u2(7 + 2 * (unsigned)i);
        u2(1);
        u2(5); u4(3); u1(0); u1(0xb1); u1(0);
    }
    u2(0);
    return out;
}

TEST(PackClassFile, TheStopIsFoundInEitherForm)
{
    const uint16_t PUBLIC_STATIC = 0x0009;
    struct Case {
        std::vector<Method> methods;
        bool noArguments, stringArray;
    } cases[] = {
        {{{PUBLIC_STATIC, "stop", "()V"}}, true, false},
        {{{PUBLIC_STATIC, "stop", "([Ljava/lang/String;)V"}}, false, true},
        {{{PUBLIC_STATIC, "main", "([Ljava/lang/String;)V"}, {PUBLIC_STATIC, "stop", "()V"},
          {PUBLIC_STATIC | 0x0010, "stop", "([Ljava/lang/String;)V"}}, true, true},
        // What is not a stop: not public, not static, another return type,
        // other parameters, another name.
        {{{0x0008, "stop", "()V"}, {0x0001, "stop", "([Ljava/lang/String;)V"},
          {PUBLIC_STATIC, "stop", "()I"}, {PUBLIC_STATIC, "stop", "(Ljava/lang/String;)V"},
          {PUBLIC_STATIC, "stop", "([Ljava/lang/Object;)V"}, {PUBLIC_STATIC, "Stop", "()V"},
          {PUBLIC_STATIC, "stopp", "()V"}}, false, false},
        {{}, false, false},
    };
    for (const Case& c : cases) {
        Bytes bytes = classFile("com/example/App", c.methods);
        StopForms forms = {true, true};
        std::string error;
        ASSERT_TRUE(findStopMethods(viewOf(bytes), "com/example/App", "stop", &forms, &error))
            << error;
        EXPECT_EQ(forms.noArguments, c.noArguments) << c.methods.size();
        EXPECT_EQ(forms.stringArray, c.stringArray) << c.methods.size();
    }
}

TEST(PackClassFile, AnotherClassOrDamagedBytesAreRefused)
{
    const std::vector<Method> stop = {{0x0009, "stop", "()V"}};
    Bytes good = classFile("com/example/App", stop);
    StopForms forms;
    std::string error;
    EXPECT_FALSE(findStopMethods(viewOf(good), "com/example/Other", "stop", &forms, &error));
    EXPECT_EQ(error, "defines the class com/example/App, not com/example/Other");

    // Cut anywhere, the class cannot be read; no cut reads past the end
    // (the sanitizers watch this).
    for (size_t size = 0; size < good.size(); size++) {
        Bytes cut(good.begin(), good.begin() + size);
        EXPECT_FALSE(findStopMethods(viewOf(cut), "com/example/App", "stop", &forms, &error))
            << size;
    }
    Bytes notClass = good;
    notClass[0] = 0xCB;
    EXPECT_FALSE(findStopMethods(viewOf(notClass), "com/example/App", "stop", &forms, &error));
    EXPECT_EQ(error, "is not a class file");
    // An unknown constant tag (the first constant's, at offset 10).
    Bytes badTag = good;
    badTag[10] = 2;
    EXPECT_FALSE(findStopMethods(viewOf(badTag), "com/example/App", "stop", &forms, &error));
    EXPECT_EQ(error, "is not a class file that can be read");
}

}  // namespace
