// The options a user adjusts: %NAME% expansion, the options file's lines
// and the line that reports one that cannot be used.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "options/useroptions.h"

namespace {

// Variables as a test sets them; a value holding "\x01" cannot be written in
// the code page.
std::map<std::string, std::string> variables;

// The length is stored for every value found, even one that does not fit, while the copy with its
// NUL is made only when there is room for both. A caller can so add up the whole length after its
// buffer is full. A variable set to the empty string is found with length 0, which is not the same
// as unset.
LookupResult lookUp(void *, const char *name, char *value, size_t capacity, size_t *length)
{
    auto found = variables.find(name);
    if (found == variables.end())
        return VARIABLE_UNSET;
    // Checked before anything is written, so a refused variable leaves the caller's value and
    // length untouched.
    if (found->second.find('\x01') != std::string::npos)
        return VARIABLE_NOT_IN_CODE_PAGE;
    *length = found->second.size();
    if (found->second.size() < capacity)
        memcpy(value, found->second.c_str(), found->second.size() + 1);
    return VARIABLE_FOUND;
}

// The folder here is what %EXEDIR% must yield. The lookup reads the map above and ignores its
// context, hence the null pointer.
const Expansion EXPANSION = {"C:\\Apps\\Viewer", lookUp, nullptr};

// What one call of expandVariables left behind, copied out so that it outlives the buffers. The
// text stays empty when the call failed; the other members are taken over either way.
struct Expanded {
    bool ok;
    std::string text;
    size_t needed;
    OptionsProblem problem;
    std::string name;
};

// Runs expandVariables with the shared EXPANSION and gathers its results. Capacity 0 goes with a
// null buffer, so that case asks for the length alone.
Expanded expand(const std::string &text, size_t capacity = LIST_CAPACITY)
{
    // One byte more than the call is told of: the 0x7f in the last place shows whether it wrote
    // past its capacity.
    std::vector<char> out(capacity + 1, '\x7f');
    OptionsReport report = {};
    Expanded result = {};
    result.ok = expandVariables(text.c_str(), capacity > 0 ? out.data() : nullptr, capacity,
                                &result.needed, &EXPANSION, &report);
    if (result.ok) {
        EXPECT_EQ(out[capacity], '\x7f') << "written past the capacity: " << text;
        result.text = out.data();
    }
    result.problem = report.problem;
    result.name = report.name;
    return result;
}

// Gives each test the same variables. The map is shared by the whole file, so a test that changed
// it would otherwise affect those run after it.
class UserOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // "Empty" is set but has no text, to tell it from an unset name. EXEDIR is set to a wrong
        // value on purpose: if it ever appears in a result, the environment was asked instead of
        // the launcher's folder. "Bad" carries the mark that lookUp refuses.
        variables = {{"APPDATA", "C:\\Users\\Zoë\\AppData\\Roaming"},
                     {"Empty", ""},
                     {"OPTS", "-Xss1m -Dx=1"},
                     {"_under_1", "u"},
                     {"EXEDIR", "not this one"},
                     {"Bad", "a\x01"}};
    }
};

TEST_F(UserOptions, VariablesAndTheExecutablesFolderAreExpanded)
{
    // Percent signs are read from left to right. In "%%%APPDATA%%%" the first two give one sign,
    // the next starts the reference that ends after the name, and the last two give one sign
    // again. In "gc-%p-%t.log" the text between the signs is "p-", which is no name because of the
    // hyphen, so both signs stay.
    struct {
        const char *text;
        const char *expanded;
    } cases[] = {
        {"-Dlogs=%APPDATA%\\Viewer\\logs", "-Dlogs=C:\\Users\\Zoë\\AppData\\Roaming\\Viewer\\logs"},
        {"-Dhome=%EXEDIR%", "-Dhome=C:\\Apps\\Viewer"},
        // The executable's folder, whatever the environment holds, in any case.
        {"%exedir%\\lib;%ExeDir%", "C:\\Apps\\Viewer\\lib;C:\\Apps\\Viewer"},
        {"%_under_1%%_under_1%", "uu"},
        {"-Dempty=%Empty%.", "-Dempty=."},
        // Expanded text is never read again.
        {"%OPTS%", "-Xss1m -Dx=1"},
        // %% is one percent sign, also before a name.
        {"-Dshare=50%%", "-Dshare=50%"},
        {"%%APPDATA%%", "%APPDATA%"},
        {"%%%APPDATA%%%", "%C:\\Users\\Zoë\\AppData\\Roaming%"},
        // Any other percent sign stays as written: HotSpot's %p and %t.
        {"-Xlog:gc:file=gc-%p-%t.log", "-Xlog:gc:file=gc-%p-%t.log"},
        {"-XX:HeapDumpPath=dump%p.hprof", "-XX:HeapDumpPath=dump%p.hprof"},
        {"50%", "50%"},
        {"%", "%"},
        {"% APPDATA%", "% APPDATA%"},
        {"%APP-DATA%", "%APP-DATA%"},
        {"%é%", "%é%"},
        {"", ""},
    };
    for (const auto &c : cases) {
        Expanded e = expand(c.text);
        EXPECT_TRUE(e.ok) << c.text;
        EXPECT_EQ(e.text, c.expanded) << c.text;
        // The needed length leaves out the terminating NUL, and it is told on success too.
        EXPECT_EQ(e.needed, strlen(c.expanded)) << c.text;
    }
}

// The first reference that fails ends the expansion and is the one named. "%APPDATA%%Bad%" gets
// past APPDATA and stops at Bad. A name of 300 letters is reported cut to VARIABLE_NAME_CAPACITY -
// 1 characters, which leaves room for its NUL.
TEST_F(UserOptions, AVariableThatCannotBeUsedIsNamed)
{
    struct {
        std::string text;
        OptionsProblem problem;
        std::string name;
    } cases[] = {
        {"-Dx=%UNSET%", OPTIONS_UNSET_VARIABLE, "UNSET"},
        // Two percent signs around a name make a reference, %p% too.
        {"-Xlog:gc:file=gc%p%t.log", OPTIONS_UNSET_VARIABLE, "p"},
        {"%APPDATA%%Bad%", OPTIONS_VARIABLE_NOT_IN_CODE_PAGE, "Bad"},
        {"%" + std::string(300, 'N') + "%", OPTIONS_UNSET_VARIABLE,
         std::string(VARIABLE_NAME_CAPACITY - 1, 'N')},
    };
    for (const auto &c : cases) {
        Expanded e = expand(c.text);
        EXPECT_FALSE(e.ok) << c.text;
        EXPECT_EQ(e.problem, c.problem) << c.text;
        EXPECT_EQ(e.name, c.name) << c.text;
    }
}

TEST_F(UserOptions, TheWholeLengthIsToldWhenItDoesNotFit)
{
    const std::string text = "-Dlogs=%APPDATA%\\logs;%EXEDIR%";
    const std::string whole = "-Dlogs=C:\\Users\\Zoë\\AppData\\Roaming\\logs;C:\\Apps\\Viewer";
    // The text fits only with one byte more than its length, for the NUL; a capacity equal to the
    // length is already too small. The needed length must be the same for all four, so a caller
    // can measure first and allocate needed + 1 bytes.
    for (size_t capacity : {whole.size() + 1, whole.size(), size_t(10), size_t(0)}) {
        Expanded e = expand(text, capacity);
        EXPECT_EQ(e.ok, capacity > whole.size()) << capacity;
        EXPECT_EQ(e.needed, whole.size()) << capacity;
        if (e.ok)
            EXPECT_EQ(e.text, whole);
        else
            EXPECT_EQ(e.problem, OPTIONS_TOO_LONG);
    }
}

// A decoder as Windows would do it for code page 1252, for the few
// characters the tests use: "é" and "ë" decode, "€" and "日" are taken for
// characters outside the code page, and bytes that are no UTF-8 are refused.
OptionsProblem decode(void *, const char *utf8, size_t length, char *text, size_t capacity)
{
    // Built from pointer and length, so a NUL inside the line is kept and passes as an ordinary
    // byte below 0x80. The refusal of such a line that a later test expects must therefore come
    // from readOptionsFile itself.
    std::string in(utf8, length), out;
    for (size_t i = 0; i < in.size(); i++) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            out += in[i];
        } else if (in.compare(i, 2, "é") == 0 || in.compare(i, 2, "ë") == 0) {
            // Both letters start with the same byte in UTF-8, so the second one tells them apart:
            // 0xC3 0xA9 becomes 0xE9, and 0xC3 0xAB becomes 0xEB. The comparison has matched two
            // bytes, so i + 1 is within the string, and the extra step skips the second byte.
            out += in[i + 1] == '\xa9' ? '\xe9' : '\xeb';
            i++;
        } else if (in.compare(i, 3, "€") == 0 || in.compare(i, 3, "日") == 0) {
            return OPTIONS_NOT_IN_CODE_PAGE;
        } else {
            // A lone 0xE9 ends here, and so does the first byte of a byte-order mark that was not
            // removed before decoding.
            return OPTIONS_NOT_UTF8;
        }
    }
    // Equal is too long as well, since the NUL needs a place.
    if (out.size() >= capacity)
        return OPTIONS_TOO_LONG;
    memcpy(text, out.c_str(), out.size() + 1);
    return OPTIONS_FINE;
}

// The outcome of reading one options file, with the options copied into strings for comparison.
struct FileRead {
    bool ok;
    std::vector<std::string> options;
    OptionsProblem problem;
    int line;
    std::string name;
};

// Reads the text as if it were a file's content, with the decoder above and the shared EXPANSION.
// A smaller maxOptions lets a test reach the limit with a few lines.
FileRead readFile(const std::string &text, int maxOptions = MAX_VM_OPTIONS)
{
    std::vector<char[LIST_CAPACITY]> options(static_cast<size_t>(maxOptions) + 1);
    OptionsReport report = {};
    // A count that the call never sets stays at -1, and the loop below then copies nothing.
    int count = -1;
    FileRead result = {};
    result.ok = readOptionsFile(text.data(), text.size(), decode, nullptr, &EXPANSION,
                                options.data(), maxOptions, &count, &report);
    for (int i = 0; i < count; i++)
        result.options.push_back(options[static_cast<size_t>(i)]);
    result.problem = report.problem;
    result.line = report.line;
    result.name = report.name;
    return result;
}

// Blanks around an option are cut but those inside it stay, and # starts a comment only as the
// first character after any blanks. The last line counts without a line end. Decoding comes before
// expansion: the é typed in the file becomes the single byte 0xE9, while the ë from APPDATA keeps
// the bytes the lookup returned.
TEST_F(UserOptions, AnOptionsFileIsOneOptionALine)
{
    const std::string text =
        "\xEF\xBB\xBF# Options for the viewer\r\n"
        "-Xmx512m\r\n"
        "\r\n"
        "   \t\r\n"
        "-Dtitle=My Viewer -beta\r\n"
        "  -Dpadded=yes \t\r\n"
        "  # an indented comment\n"
        "-Dcomment=a#b\n"
        "-Dname=Zoé\n"
        "-Dlogs=%APPDATA%\\logs\n"
        "-XX:ErrorFile=%EXEDIR%\\hs_err_%p.log\n"
        "-Dlast=1";
    FileRead read = readFile(text);
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.options,
              (std::vector<std::string>{"-Xmx512m", "-Dtitle=My Viewer -beta", "-Dpadded=yes",
                                        "-Dcomment=a#b", "-Dname=Zo\xe9",
                                        "-Dlogs=C:\\Users\\Zoë\\AppData\\Roaming\\logs",
                                        "-XX:ErrorFile=C:\\Apps\\Viewer\\hs_err_%p.log",
                                        "-Dlast=1"}));
    EXPECT_EQ(read.problem, OPTIONS_FINE);
}

TEST_F(UserOptions, FilesWithoutOptions)
{
    for (const std::string &text : {std::string(""), std::string("\xEF\xBB\xBF"),
                                    std::string("# nothing\n\n"), std::string("\n\r\n \n")}) {
        FileRead read = readFile(text);
        EXPECT_TRUE(read.ok) << text;
        EXPECT_TRUE(read.options.empty()) << text;
    }
    // A byte-order mark only counts at the very start.
    FileRead read = readFile("-Da=1\n\xEF\xBB\xBF-Db=2\n");
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.line, 2);
}

TEST_F(UserOptions, TheFirstLineThatCannotBeUsedIsReportedWithItsNumber)
{
    struct {
        std::string text;
        OptionsProblem problem;
        int line;
        std::string name;
    } cases[] = {
        {"-Da=1\n# fine\n-Dlogs=%NOPE%\\x\n-Dlater=%ALSO_UNSET%\n", OPTIONS_UNSET_VARIABLE, 3,
         "NOPE"},
        {"-Da=1\r\n-Db=%Bad%\r\n", OPTIONS_VARIABLE_NOT_IN_CODE_PAGE, 2, "Bad"},
        {"-Dprice=5\xE2\x82\xAC\n", OPTIONS_NOT_IN_CODE_PAGE, 1, ""},
        {"\n\n-Dcity=\xE6\x97\xA5\n", OPTIONS_NOT_IN_CODE_PAGE, 3, ""},
        {"-Da=1\n-Db=\xE9t\xE9\n", OPTIONS_NOT_UTF8, 2, ""},
        {std::string("-Da=1\n-Db=x\0y\n", 14), OPTIONS_NOT_UTF8, 2, ""},
        {"-Da=1\n-Db=" + std::string(LIST_CAPACITY, 'x') + "\n", OPTIONS_TOO_LONG, 2, ""},
        // Too long only once expanded.
        {"-Dx=" + std::string(LIST_CAPACITY - 15, 'x') + "%EXEDIR%\n", OPTIONS_TOO_LONG, 1, ""},
    };
    for (const auto &c : cases) {
        FileRead read = readFile(c.text);
        EXPECT_FALSE(read.ok) << c.text;
        EXPECT_EQ(read.problem, c.problem) << c.text;
        EXPECT_EQ(read.line, c.line) << c.text;
        EXPECT_EQ(read.name, c.name) << c.text;
    }
}

TEST_F(UserOptions, OptionsUpToTheirLengthAndNumber)
{
    // LIST_CAPACITY - 1 bytes in all, the most that fits with a NUL.
    std::string longest = "-D" + std::string(LIST_CAPACITY - 3, 'x');
    FileRead read = readFile(longest + "\n");
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.options, std::vector<std::string>{longest});

    read = readFile("-Da=1\n# a comment\n-Db=2\n\n-Dc=3\n", 2);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.problem, OPTIONS_TOO_MANY);
    EXPECT_EQ(read.line, 5);
    read = readFile("-Da=1\n# a comment\n-Db=2\n\n", 2);
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.options.size(), 2u);
}

// Composes the report for the given problem and returns its text. The placeholder text stands for
// any refusal by composeOptionsReport, not just for a buffer that is too small.
std::string reported(const char *source, OptionsProblem problem, int line, const char *name = "",
                     unsigned long error = 0, size_t capacity = LIST_CAPACITY)
{
    OptionsReport report = {};
    report.problem = problem;
    report.line = line;
    snprintf(report.name, sizeof report.name, "%s", name);
    report.error = error;
    // Filled with 0x7f rather than zeros, so a missing NUL would show up as extra characters in
    // the result.
    std::string buffer(capacity, '\x7f');
    if (!composeOptionsReport(&buffer[0], capacity, source, &report))
        return "<does not fit>";
    return buffer.c_str();
}

TEST_F(UserOptions, TheReportNamesTheFileTheLineAndWhy)
{
    const char *file = "C:\\Apps\\Viewer\\Viewer.vmoptions";
    struct {
        std::string got;
        const char *line;
    } cases[] = {
        {reported(file, OPTIONS_UNSET_VARIABLE, 3, "LOGS"),
         "C:\\Apps\\Viewer\\Viewer.vmoptions, line 3: the environment variable LOGS is not set "
         "(write %% for a percent sign).\r\n"},
        {reported(file, OPTIONS_VARIABLE_NOT_IN_CODE_PAGE, 12, "CITY"),
         "C:\\Apps\\Viewer\\Viewer.vmoptions, line 12: the environment variable CITY holds a "
         "character outside the system's code page, which Java cannot receive.\r\n"},
        {reported(file, OPTIONS_NOT_IN_CODE_PAGE, 1),
         "C:\\Apps\\Viewer\\Viewer.vmoptions, line 1: a character outside the system's code "
         "page, which Java cannot receive.\r\n"},
        {reported(file, OPTIONS_NOT_UTF8, 2),
         "C:\\Apps\\Viewer\\Viewer.vmoptions, line 2: not UTF-8 text.\r\n"},
        {reported(file, OPTIONS_TOO_LONG, 4),
         "C:\\Apps\\Viewer\\Viewer.vmoptions, line 4: longer than the 2047 bytes a VM option can "
         "have.\r\n"},
        {reported(file, OPTIONS_TOO_MANY, 70),
         "C:\\Apps\\Viewer\\Viewer.vmoptions, line 70: more options than the launcher can give "
         "the VM (64 in all).\r\n"},
        {reported(file, OPTIONS_FILE_TOO_LARGE, 0),
         "C:\\Apps\\Viewer\\Viewer.vmoptions: larger than the 65536 bytes the launcher "
         "reads.\r\n"},
        {reported(file, OPTIONS_FILE_UNREADABLE, 0, "", 5),
         "C:\\Apps\\Viewer\\Viewer.vmoptions: cannot be read (Windows error 5).\r\n"},
        {reported(nullptr, OPTIONS_UNSET_VARIABLE, 0, "HOME"),
         "The VM options packed in the executable: the environment variable HOME is not set "
         "(write %% for a percent sign).\r\n"},
        {reported(nullptr, OPTIONS_NO_MEMORY, 0),
         "The VM options packed in the executable: not enough memory to expand them.\r\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.line);
    std::string line = reported(file, OPTIONS_NOT_UTF8, 2);
    // The line's length plus its NUL is just enough; one byte less is refused.
    EXPECT_EQ(reported(file, OPTIONS_NOT_UTF8, 2, "", 0, line.size() + 1), line);
    EXPECT_EQ(reported(file, OPTIONS_NOT_UTF8, 2, "", 0, line.size()), "<does not fit>");
    // There is nothing to report for OPTIONS_FINE, so the call returns false although the buffer
    // is large enough.
    EXPECT_EQ(reported(file, OPTIONS_FINE, 2), "<does not fit>");
}

} // namespace
