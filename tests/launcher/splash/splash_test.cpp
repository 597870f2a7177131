// The SPLASH resource read back as the tool writes it, the scaled variant
// found by the name the splash library asks for, and the headless option
// as java reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "splash/splash.h"

namespace {

typedef std::vector<unsigned char> Bytes;

void appendLe32(Bytes *out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out->push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// One record as quelvan-pack writes it.
void appendImage(Bytes *out, const std::string &name, const std::string &data)
{
    appendLe32(out, static_cast<uint32_t>(name.size()));
    out->insert(out->end(), name.begin(), name.end());
    appendLe32(out, static_cast<uint32_t>(data.size()));
    out->insert(out->end(), data.begin(), data.end());
}

std::string nameOf(const SplashImage &image)
{
    return std::string(image.name, image.nameLength);
}

std::string dataOf(const SplashImage &image)
{
    return std::string(reinterpret_cast<const char *>(image.data), image.size);
}

Bytes threeImages()
{
    Bytes resource;
    appendImage(&resource, "img/splash.png", "one");
    appendImage(&resource, "img/splash@2x.png", "two");
    appendImage(&resource, "img/splash@150pct.png", "three");
    return resource;
}

TEST(SplashImages, TheFirstAndEachVariantByName)
{
    Bytes resource = threeImages();
    uint32_t size = static_cast<uint32_t>(resource.size());
    SplashImage image;
    ASSERT_TRUE(firstSplashImage(resource.data(), size, &image));
    EXPECT_EQ(nameOf(image), "img/splash.png");
    EXPECT_EQ(dataOf(image), "one");
    const struct {
        const char *name;
        const char *data;  // NULL: not found
    } cases[] = {
        {"img/splash@2x.png", "two"},
        {"img/splash@150pct.png", "three"},
        {"img/splash.png", "one"},
        {"img/splash@3x.png", NULL},
        {"img/Splash@2x.png", NULL},
        {"img/splash@2x.pn", NULL},
        {"", NULL},
    };
    for (const auto &c : cases) {
        bool found = findSplashImage(resource.data(), size, c.name, &image);
        EXPECT_EQ(found, c.data != NULL) << c.name;
        if (found && c.data != NULL) {
            EXPECT_EQ(dataOf(image), c.data) << c.name;
        }
    }
}

TEST(SplashImages, NoneInAnAbsentEmptyOrDamagedResource)
{
    Bytes whole = threeImages();
    SplashImage image;
    EXPECT_FALSE(firstSplashImage(NULL, 0, &image));
    EXPECT_FALSE(firstSplashImage(whole.data(), 0, &image));
    // Every cut inside the first record.
    const size_t firstRecord = 4 + 14 + 4 + 3;
    for (size_t cut = 1; cut < firstRecord; cut++)
        EXPECT_FALSE(firstSplashImage(whole.data(), static_cast<uint32_t>(cut), &image)) << cut;
    EXPECT_TRUE(firstSplashImage(whole.data(), firstRecord, &image));
    // A variant cut short is not found; those before it are.
    uint32_t shortOfLast = static_cast<uint32_t>(whole.size() - 1);
    EXPECT_TRUE(findSplashImage(whole.data(), shortOfLast, "img/splash@2x.png", &image));
    EXPECT_FALSE(findSplashImage(whole.data(), shortOfLast, "img/splash@150pct.png", &image));
    // Lengths that claim more than there is, up to the largest.
    const uint32_t claims[] = {31, 0x7FFFFFFF, 0xFFFFFFFC, 0xFFFFFFFF};
    for (uint32_t claim : claims) {
        Bytes bad;
        appendLe32(&bad, claim);
        bad.insert(bad.end(), 30, 'x');
        EXPECT_FALSE(firstSplashImage(bad.data(), static_cast<uint32_t>(bad.size()), &image))
            << claim;
        Bytes badData;
        appendLe32(&badData, 1);
        badData.push_back('a');
        appendLe32(&badData, claim);
        badData.insert(badData.end(), 30, 'x');
        EXPECT_FALSE(
            firstSplashImage(badData.data(), static_cast<uint32_t>(badData.size()), &image))
            << claim;
    }
    // An image without bytes is none.
    Bytes empty;
    appendImage(&empty, "a.png", "");
    EXPECT_FALSE(firstSplashImage(empty.data(), static_cast<uint32_t>(empty.size()), &image));
}

TEST(SplashImages, TheNameAsAText)
{
    Bytes resource = threeImages();
    SplashImage image;
    ASSERT_TRUE(firstSplashImage(resource.data(), static_cast<uint32_t>(resource.size()), &image));
    char name[15];
    EXPECT_TRUE(splashImageName(&image, name, sizeof name));
    EXPECT_STREQ(name, "img/splash.png");
    char small[14] = "unchanged";
    EXPECT_FALSE(splashImageName(&image, small, sizeof small));
    EXPECT_STREQ(small, "");
    Bytes withNul;
    appendImage(&withNul, std::string("a\0b", 3), "x");
    ASSERT_TRUE(firstSplashImage(withNul.data(), static_cast<uint32_t>(withNul.size()), &image));
    EXPECT_FALSE(splashImageName(&image, name, sizeof name));
}

TEST(SplashImages, HeadlessAsJavaReadsIt)
{
    const struct {
        std::vector<const char *> options;
        bool headless;
    } cases[] = {
        {{}, false},
        {{"-Djava.awt.headless=true"}, true},
        {{"-Xmx64m", "-Djava.awt.headless=true", "-Dother=1"}, true},
        {{"-Djava.awt.headless=false"}, false},
        {{"-Djava.awt.headless=true", "-Djava.awt.headless=false"}, false},
        {{"-Djava.awt.headless=false", "-Djava.awt.headless=true"}, true},
        {{"-Djava.awt.headless=TRUE"}, false},
        {{"-Djava.awt.headless=true "}, false},
        {{"-Djava.awt.headless"}, false},
        {{"-Djava.awt.headlessly=true"}, false},
        {{"-Dx=-Djava.awt.headless=true"}, false},
    };
    for (const auto &c : cases) {
        std::vector<char *> options;
        std::vector<std::string> texts(c.options.begin(), c.options.end());
        for (std::string &text : texts)
            options.push_back(&text[0]);
        EXPECT_EQ(headlessRequested(options.data(), static_cast<int>(options.size())), c.headless)
            << (texts.empty() ? "" : texts.back());
    }
}

}  // namespace
