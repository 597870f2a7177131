// The form of a path for the narrow functions and the VM: names that fit
// the code page stay, the others are given by their short names.
#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

#include "paths/pathform.h"

namespace {

// A code page of the first 256 code points, as 1252 holds Latin letters and
// neither Greek nor Japanese. On Windows a character outside the Basic
// Multilingual Plane is two surrogate units, which no such code page holds.
bool fitsLatin(const wchar_t *text, size_t length)
{
    for (size_t i = 0; i < length; i++) {
        if (static_cast<unsigned long>(text[i]) > 0xff)
            return false;
    }
    return true;
}

struct Chosen {
    PathForm form;
    std::wstring path;
    size_t nameEnd;
};

Chosen choose(const std::wstring &longPath, const std::wstring &shortPath, size_t capacity = 260)
{
    std::vector<wchar_t> buffer(capacity + 1, L'#');
    size_t nameEnd = 12345;
    PathForm form = choosePathForm(longPath.c_str(), shortPath.c_str(), fitsLatin, buffer.data(),
                                   capacity, &nameEnd);
    // Nothing is written past the capacity given.
    EXPECT_EQ(buffer[capacity], L'#');
    Chosen chosen = {form, form == PATH_FITS || form == PATH_SHORTENED ? buffer.data() : L"",
                     form == PATH_NO_SHORT_NAME ? nameEnd : 0};
    return chosen;
}

TEST(PathForm, NamesThatFitStayAndTheOthersTakeTheirShortNames)
{
    struct Case {
        const wchar_t *longPath;
        const wchar_t *shortPath;
        PathForm form;
        const wchar_t *path;
    } cases[] = {
        // Every name fits: the path as it is, whatever the short form says.
        {L"C:\\Users\\Zo\u00eb\\app", L"C:\\Users\\ZOE~1\\app", PATH_FITS,
         L"C:\\Users\\Zo\u00eb\\app"},
        {L"C:\\Program Files\\x y.exe", L"C:\\PROGRA~1\\XY~1.EXE", PATH_FITS,
         L"C:\\Program Files\\x y.exe"},
        {L"C:", L"C:", PATH_FITS, L"C:"},
        // Only the names outside the code page change.
        {L"C:\\Program Files\\\u65e5\u672c\\x y", L"C:\\PROGRA~1\\__~1\\XY~1", PATH_SHORTENED,
         L"C:\\Program Files\\__~1\\x y"},
        {L"C:\\\u03a9\u03bc\u03ad\u03b3\u03b1\\\u65e5\u672c.exe", L"C:\\__~1\\__~2.EXE",
         PATH_SHORTENED, L"C:\\__~1\\__~2.EXE"},
        {L"C:\\Zo\u00eb\xd83d\xde00\\app", L"C:\\ZO__~RG4\\app", PATH_SHORTENED,
         L"C:\\ZO__~RG4\\app"},
        {L"\\\\server\\share\\\u65e5\u672c", L"\\\\server\\share\\AB~1", PATH_SHORTENED,
         L"\\\\server\\share\\AB~1"},
        {L"C:\\app\\", L"C:\\app\\", PATH_FITS, L"C:\\app\\"},
    };
    for (const Case &c : cases) {
        Chosen chosen = choose(c.longPath, c.shortPath);
        EXPECT_EQ(chosen.form, c.form) << c.longPath;
        EXPECT_EQ(chosen.path, c.path) << c.longPath;
    }
}

// The start of the long path up to the first name without a form names the
// folder (or file) to the user.
TEST(PathForm, ANameWithoutAShortNameThatFitsLeavesThePathWithoutAForm)
{
    struct Case {
        const wchar_t *longPath;
        const wchar_t *shortPath;
        const wchar_t *named;
    } cases[] = {
        // A volume without short names gives the name itself.
        {L"D:\\\u65e5\u672c\\app", L"D:\\\u65e5\u672c\\app", L"D:\\\u65e5\u672c"},
        {L"D:\\ok\\\u03a9\\\u65e5", L"D:\\ok\\\u03a9\\\u65e5", L"D:\\ok\\\u03a9"},
        {L"D:\\ok\\file\u65e5.txt", L"D:\\ok\\file\u65e5.txt", L"D:\\ok\\file\u65e5.txt"},
        // A short name that does not fit either.
        {L"D:\\\u65e5\u672c\\app", L"D:\\\u65e5~1\\app", L"D:\\\u65e5\u672c"},
        // A short form of another shape gives no short names.
        {L"D:\\\u65e5\u672c\\app", L"D:\\AB~1", L"D:\\\u65e5\u672c"},
    };
    for (const Case &c : cases) {
        Chosen chosen = choose(c.longPath, c.shortPath);
        EXPECT_EQ(chosen.form, PATH_NO_SHORT_NAME) << c.longPath;
        EXPECT_EQ(std::wstring(c.longPath).substr(0, chosen.nameEnd), c.named) << c.longPath;
    }
    // With every name fitting, another shape does not matter.
    EXPECT_EQ(choose(L"D:\\a\\b", L"D:\\AB~1").form, PATH_FITS);
}

TEST(PathForm, TheFormMustFitItsBufferWithItsNul)
{
    const std::wstring longPath = L"C:\\\u65e5\u672c\\app";
    const std::wstring form = L"C:\\AB~1\\app";
    EXPECT_EQ(choose(longPath, form, form.size() + 1).form, PATH_SHORTENED);
    EXPECT_EQ(choose(longPath, form, form.size() + 1).path, form);
    EXPECT_EQ(choose(longPath, form, form.size()).form, PATH_TOO_LONG);
    EXPECT_EQ(choose(L"C:\\app", L"C:\\app", 6).form, PATH_TOO_LONG);
    EXPECT_EQ(choose(L"C:\\app", L"C:\\app", 7).form, PATH_FITS);
    EXPECT_EQ(choose(L"C:", L"C:", 0).form, PATH_TOO_LONG);
}

// The path the launcher shortened reads again as it was named; a path that
// fits keeps its text, short names a user gave included.
TEST(PathForm, LongNamesComeBackOnlyWhereTheyDoNotFit)
{
    struct Case {
        const wchar_t *path;
        const wchar_t *longPath;
        const wchar_t *restored;
    } cases[] = {
        {L"C:\\Users\\ZO__~RG4\\app\\jre", L"C:\\Users\\Zo\u00eb\u65e5\u672c\\app\\jre",
         L"C:\\Users\\Zo\u00eb\u65e5\u672c\\app\\jre"},
        {L"C:\\PROGRA~1\\Java", L"C:\\Program Files\\Java", L"C:\\PROGRA~1\\Java"},
        {L"C:\\PROGRA~1\\__~1", L"C:\\Program Files\\\u65e5\u672c", L"C:\\PROGRA~1\\\u65e5\u672c"},
        {L"C:", L"C:", L"C:"},
    };
    for (const Case &c : cases) {
        wchar_t buffer[64];
        EXPECT_TRUE(restoreLongNames(c.path, c.longPath, fitsLatin, buffer, 64)) << c.path;
        EXPECT_EQ(std::wstring(buffer), c.restored);
    }
    wchar_t buffer[64];
    // Another shape: nothing to go by.
    EXPECT_FALSE(restoreLongNames(L"C:\\AB~1", L"C:\\a\\b", fitsLatin, buffer, 64));
    // The restored path must fit with its NUL.
    const wchar_t *shortened = L"C:\\__~1";
    const wchar_t *named = L"C:\\\u65e5\u672c";
    EXPECT_FALSE(restoreLongNames(shortened, named, fitsLatin, buffer, 5));
    EXPECT_TRUE(restoreLongNames(shortened, named, fitsLatin, buffer, 6));
    EXPECT_EQ(std::wstring(buffer), named);
}

// The fake entry form of the list tests: a text of ASCII stays, one with a
// Japanese character has the short name "SHORT~1", one with Greek has none
// and is left out.
bool fakeEntryForm(const wchar_t *entry, size_t length, char *buffer, size_t capacity,
                   size_t *written, void *context)
{
    ++*static_cast<int *>(context);
    std::string form;
    for (size_t i = 0; i < length; i++) {
        if (entry[i] >= 0x370 && entry[i] <= 0x3ff)
            return false;
        if (entry[i] >= 0x3000) {
            form = "SHORT~1";
            break;
        }
        form += static_cast<char>(entry[i]);
    }
    *written = form.size();
    if (form.size() < capacity)
        memcpy(buffer, form.data(), form.size());
    return true;
}

struct Composed {
    bool fits;
    std::string list;
    int entries;
};

Composed compose(const std::wstring &list, size_t capacity = 2048)
{
    std::vector<char> buffer(capacity + 1, '#');
    int entries = 0;
    bool fits = composePathList(list.c_str(), fakeEntryForm, &entries, buffer.data(), capacity);
    EXPECT_EQ(buffer[capacity], '#');
    return {fits, fits ? buffer.data() : "", entries};
}

TEST(PathList, EachEntryTakesItsFormAndOneWithoutFormGoesWithItsSeparator)
{
    struct Case {
        const wchar_t *list;
        const char *composed;
        int entries;
    } cases[] = {
        // A list whose entries all keep their text comes out as it went in.
        {L"C:\\Windows\\system32;C:\\Windows", "C:\\Windows\\system32;C:\\Windows", 2},
        {L"A;;B;", "A;;B;", 4},
        {L";", ";", 2},
        {L"", "", 1},
        {L"A;C:\\\u65e5\u672c\\bin;B", "A;SHORT~1;B", 3},
        {L"A;\u03a9;B", "A;B", 3},
        {L"\u03a9;A", "A", 2},
        {L"A;\u03a9", "A", 2},
        {L"\u03a9", "", 1},
        {L"\u03a9;;A", ";A", 3},
    };
    for (const Case &c : cases) {
        Composed composed = compose(c.list);
        EXPECT_TRUE(composed.fits) << c.composed;
        EXPECT_EQ(composed.list, c.composed);
        EXPECT_EQ(composed.entries, c.entries) << c.composed;
    }
}

TEST(PathList, TheListMustFitItsBufferWithItsNul)
{
    EXPECT_TRUE(compose(L"AB;CD", 6).fits);
    EXPECT_EQ(compose(L"AB;CD", 6).list, "AB;CD");
    EXPECT_FALSE(compose(L"AB;CD", 5).fits);
    EXPECT_FALSE(compose(L"AB;CD", 3).fits);  // the separator itself
    EXPECT_FALSE(compose(L"AB;\u65e5", 10).fits);  // "AB;SHORT~1" and its NUL
    EXPECT_TRUE(compose(L"AB;\u65e5", 11).fits);
    // A left-out entry takes no room.
    EXPECT_TRUE(compose(L"AB;\u03a9\u03a9\u03a9\u03a9", 3).fits);
    EXPECT_FALSE(compose(L"", 0).fits);
}

} // namespace
