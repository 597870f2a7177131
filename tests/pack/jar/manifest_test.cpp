// JAR manifests, read as java.util.jar.Manifest reads them.
#include <gtest/gtest.h>

#include "jar/jar.h"

namespace {

// Main-Class as java.util.jar.Manifest reads it (each case checked against
// JDK 17 and 25 when it was written).
TEST(PackManifest, MainClassAsJavaReadsIt)
{
    struct Case {
        const char* text;
        bool valid;
        bool found;
        const char* value;
    } cases[] = {
        {"Manifest-Version: 1.0\nMain-Class: a.B\n", true, true, "a.B"},
        {"Manifest-Version: 1.0\r\nMain-Class: a.B\r\n", true, true, "a.B"},
        {"Manifest-Version: 1.0\rMain-Class: a.B\r", true, true, "a.B"},
        {"main-class: a.B \n", true, true, "a.B "},
        {"Manifest-Version: 1.0\nMain-Class: a.\n B\n", true, true, "a.B"},
        {"Main-Class: a.B\nMain-Class: c.D\n", true, true, "c.D"},
        {"Main-Class: x.Y\n\nName: a/B.class\nMain-Class: q.R\n", true, true, "x.Y"},
        // An unterminated last line is not read.
        {"Manifest-Version: 1.0\r\nMain-Class: a.B", true, false, ""},
        {"Manifest-Version: 1.0\n", true, false, ""},
        {"", true, false, ""},
        // Java refuses these.
        {"Main-Class:a.B\n", false, false, ""},
        {"junk\nMain-Class: a.B\n", false, false, ""},
        {"Manifest-Version: 1.0\n\nMain-Class: a.B\n", false, false, ""},
        {"Manifest-Version: 1.0\r\rMain-Class: a.B\r", false, false, ""},
        {" continued\n", false, false, ""},
        {"Bad Name: x\n", false, false, ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        Bytes bytes(text.begin(), text.end());
        std::string value, error;
        bool found = false;
        EXPECT_EQ(manifestMainClass(bytes, &value, &found, &error), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(found, c.found) << c.text;
            EXPECT_EQ(value, c.value) << c.text;
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

// Java reads a manifest's lines through a line buffer of 512 bytes, which
// is filled from a buffer of 8192: where lines end against those sizes
// decides these cases (each checked against JDK 17 and 25).
TEST(PackManifest, TheEdgesOfJavasLineBuffers)
{
    auto header = [](const std::string& name, size_t length, const char* end) {
        // A header line of `length` bytes before its line end.
        return name + ": " + std::string(length - name.size() - 2, 'v') + end;
    };
    // Lines of 400 bytes and CR LF, then one that puts a CR at byte 8191 and
    // its LF at 8192, where the second fill begins.
    std::string filled;
    for (int i = 0; filled.size() + 400 < 8091; i++) {
        filled += header("X-Pad" + std::to_string(i), 398, "\r\n");
    }
    filled += header("X-Last", 8191 - filled.size(), "\r\n") + "Main-Class: a.B\r\n";
    ASSERT_EQ(filled.substr(8191, 2), "\r\n");
    struct Case {
        const char* what;
        std::string text;
        const char* error;   // NULL when Java reads it and finds a.B
    } cases[] = {
        {"511 bytes and LF", header("X-A", 511, "\n") + "Main-Class: a.B\n", NULL},
        {"512 bytes and LF", header("X-A", 512, "\n") + "Main-Class: a.B\n",
         "line too long (line 1)"},
        {"510 bytes and CR LF", header("X-A", 510, "\r\n") + "Main-Class: a.B\r\n", NULL},
        // The CR fills the line buffer; its LF reads as an empty line, which
        // ends the main section, and what follows is no "Name:" section.
        {"511 bytes and CR LF", header("X-A", 511, "\r\n") + "Main-Class: a.B\r\n",
         "invalid manifest format (line 3)"},
        {"511 bytes and CR LF last", "Main-Class: a.B\r\n" + header("X-A", 511, "\r\n"), NULL},
        {"a CR LF across the fill", filled, NULL},
        {"a long line in a section",
         "Main-Class: a.B\r\n\r\nName: x\r\n" + header("X-A", 512, "\r\n"),
         "line too long (line 4)"},
        {"a section name continued", "Main-Class: a.B\r\n\r\nName: x\r\n y\r\nX-A: 1\r\n", NULL},
        {"blank lines between sections", "Main-Class: a.B\r\n\r\n\r\n\r\nName: x\r\n", NULL},
        {"a section without \"Name: \"", "Main-Class: a.B\r\n\r\nName:x\r\n",
         "invalid manifest format (line 3)"},
        {"a continuation after a blank line", "Main-Class: a.B\r\n\r\n continued\r\n",
         "invalid manifest format (line 3)"},
    };
    for (const Case& c : cases) {
        std::vector<ManifestAttribute> attributes;
        std::string error, value;
        bool read = readManifest(ByteView{(const unsigned char*)c.text.data(), c.text.size()},
                                 &attributes, &error);
        EXPECT_EQ(read, c.error == NULL) << c.what << ": " << error;
        if (c.error != NULL) {
            EXPECT_EQ(error, c.error) << c.what;
        } else {
            EXPECT_TRUE(manifestValue(attributes, "main-class", &value)) << c.what;
            EXPECT_EQ(value, "a.B") << c.what;
        }
    }
}

}  // namespace
