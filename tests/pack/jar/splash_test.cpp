// The splash image's plain questions: an image told by its first bytes,
// and the names the splash library asks for as scaled variants.
#include <gtest/gtest.h>

#include "jar/jar.h"

namespace {

ByteView viewOfText(const std::string& text) {
    ByteView view = {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
    return view;
}

TEST(SplashImage, FormatByItsSignature) {
    const struct {
        std::string head;
        const char* format;
    } cases[] = {
        {std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16), "PNG"},
        {"GIF89a\x01\x00\x01\x00", "GIF"},
        {"GIF87a\x01\x00\x01\x00", "GIF"},
        {"\xFF\xD8\xFF\xE0\x00\x10JFIF", "JPEG"},
        {std::string("BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0", 26), "BMP"},
        // Cut short, or only like an image.
        {"\x89PNG\r\n\x1a", NULL},
        {"GIF88a", NULL},
        {"BM", NULL},
        {"\xFF\xD8", NULL},
        {"PK\x03\x04", NULL},
        {"", NULL},
    };
    for (const auto& c : cases) {
        const char* format = imageFormatOf(viewOfText(c.head));
        EXPECT_STREQ(format, c.format) << printable(c.head);
    }
}

TEST(SplashImage, ScaledVariantsAsJavaNamesThem) {
    const struct {
        const char* image;
        const char* candidate;
        bool variant;
    } cases[] = {
        {"splash.png", "splash@2x.png", true},
        {"splash.png", "splash@150pct.png", true},
        {"splash.png", "splash@125pct.png", true},
        {"img/splash.png", "img/splash@3x.png", true},
        {"splash", "splash@2x", true},
        {"a.b/splash", "a.b/splash@2x", true},
        {"splash.tar.png", "splash.tar@2x.png", true},
        // Not variants: the image itself, another folder or extension, no
        // number, a number with a leading 0, another unit.
        {"splash.png", "splash.png", false},
        {"img/splash.png", "splash@2x.png", false},
        {"splash.png", "splash@2x.gif", false},
        {"splash.png", "splash@x.png", false},
        {"splash.png", "splash@02x.png", false},
        {"splash.png", "splash@2X.png", false},
        {"splash.png", "splash@2px.png", false},
        {"splash.png", "splash@2x.png.bak", false},
        {"splash.png", "splashy@2x.png", false},
        {"splash.png", "splash@2x@2x.png", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isScaledVariant(c.image, c.candidate), c.variant)
            << c.image << " / " << c.candidate;
    }
}

TEST(SplashImage, ResourceLayout) {
    Bytes out;
    Bytes data = {1, 2, 3};
    appendSplashImage("a.png", viewOf(data), &out);
    appendSplashImage("", viewOf(Bytes()), &out);
    Bytes expected = {5, 0, 0, 0, 'a', '.', 'p', 'n', 'g', 3, 0, 0, 0, 1, 2, 3,
                      0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(out, expected);
}

}  // namespace
