// A service executable's management command line, its ImagePath and how
// the status command reads a state.
#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

#include "service/servicetext.h"

namespace {

// The command read from these arguments after the program's name; it
// points into them, so they stay alive until the next call.
ServiceCommand parsed(const std::vector<std::wstring> &words)
{
    static std::vector<std::wstring> kept;
    kept = words;
    kept.insert(kept.begin(), L"C:\\App\\svc.exe");
    std::vector<wchar_t *> argv;
    for (std::wstring &word : kept)
        argv.push_back(&word[0]);
    ServiceCommand command;
    parseServiceCommand(static_cast<int>(argv.size()), argv.data(), &command);
    return command;
}

TEST(ServiceCommand, EachCommandAndItsOptions)
{
    EXPECT_EQ(parsed({}).kind, SERVICE_COMMAND_NONE);
    const struct {
        const wchar_t *word;
        ServiceCommandKind kind;
    } words[] = {
        {L"install", SERVICE_COMMAND_INSTALL}, {L"uninstall", SERVICE_COMMAND_UNINSTALL},
        {L"START", SERVICE_COMMAND_START},     {L"Stop", SERVICE_COMMAND_STOP},
        {L"status", SERVICE_COMMAND_STATUS},
    };
    for (const auto &w : words)
        EXPECT_EQ(parsed({w.word}).kind, w.kind) << w.word;

    ServiceCommand c = parsed({L"install"});
    EXPECT_EQ(c.start, SERVICE_START_AUTO);
    EXPECT_EQ(c.account, SERVICE_ACCOUNT_LOCAL_SERVICE);
    EXPECT_STREQ(serviceAccountName(&c), L"NT AUTHORITY\\LocalService");
    EXPECT_EQ(c.firstArgument, 2);

    c = parsed({L"install", L"--start", L"delayed", L"--account", L"networkservice", L"--",
                L"a b", L"--start"});
    EXPECT_EQ(c.kind, SERVICE_COMMAND_INSTALL);
    EXPECT_EQ(c.start, SERVICE_START_DELAYED);
    EXPECT_STREQ(serviceAccountName(&c), L"NT AUTHORITY\\NetworkService");
    EXPECT_EQ(c.firstArgument, 7);

    c = parsed({L"install", L"--account", L"LocalSystem", L"--start", L"manual"});
    EXPECT_EQ(c.start, SERVICE_START_MANUAL);
    EXPECT_EQ(serviceAccountName(&c), nullptr);
    EXPECT_EQ(c.firstArgument, 6);

    c = parsed({L"install", L"--account", L".\\svcuser", L"--password-env", L"SVC_PASSWORD"});
    EXPECT_EQ(c.kind, SERVICE_COMMAND_INSTALL);
    EXPECT_EQ(c.account, SERVICE_ACCOUNT_NAMED);
    EXPECT_STREQ(serviceAccountName(&c), L".\\svcuser");
    EXPECT_STREQ(c.passwordVariable, L"SVC_PASSWORD");
    EXPECT_EQ(c.passwordFile, nullptr);

    c = parsed({L"install", L"--password-file", L"C:\\secret.txt", L"--account", L"DOM\\svc"});
    EXPECT_EQ(c.kind, SERVICE_COMMAND_INSTALL);
    EXPECT_STREQ(c.passwordFile, L"C:\\secret.txt");
}

TEST(ServiceCommand, MisuseNamesTheWrongArgument)
{
    const struct {
        std::vector<std::wstring> words;
        const wchar_t *wrong;
    } cases[] = {
        {{L"remove"}, L"remove"},
        {{L"status", L"now"}, L"now"},
        {{L"stop", L"--"}, L"--"},
        {{L"install", L"--start"}, L"--start"},
        {{L"install", L"--start", L"sometimes"}, L"sometimes"},
        {{L"install", L"--start", L"auto", L"--start", L"manual"}, L"--start"},
        {{L"install", L"--colour", L"blue"}, L"--colour"},
        {{L"install", L"extra"}, L"extra"},
        {{L"install", L"--account", L""}, L""},
        // A password for a built-in account, none for a named one, two.
        {{L"install", L"--password-env", L"P"}, L"--password-env"},
        {{L"install", L"--account", L"LocalSystem", L"--password-file", L"f"}, L"--password-file"},
        {{L"install", L"--account", L"DOM\\svc"}, L"--account"},
        {{L"install", L"--account", L"DOM\\svc", L"--password-env", L"P", L"--password-file",
          L"f"},
         L"--password-file"},
    };
    for (const auto &c : cases) {
        ServiceCommand command = parsed(c.words);
        EXPECT_EQ(command.kind, SERVICE_COMMAND_WRONG) << c.words.back().c_str();
        EXPECT_STREQ(command.wrong, c.wrong);
    }
}

// The C run-time's reading of a command line (CommandLineToArgvW's rules):
// 2n backslashes before a quote are n and the quote toggles quoting;
// 2n+1 are n and a literal quote; other backslashes are themselves.
std::vector<std::wstring> readBack(const std::wstring &line)
{
    std::vector<std::wstring> out;
    size_t i = 0;
    // The program name: up to the closing quote.
    EXPECT_EQ(line[0], L'"');
    size_t close = line.find(L'"', 1);
    out.push_back(line.substr(1, close - 1));
    i = close + 1;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == L' ' || line[i] == L'\t'))
            i++;
        if (i >= line.size())
            break;
        std::wstring word;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != L' ' && line[i] != L'\t'))) {
            size_t slashes = 0;
            while (i < line.size() && line[i] == L'\\') {
                slashes++;
                i++;
            }
            if (i < line.size() && line[i] == L'"') {
                word.append(slashes / 2, L'\\');
                if (slashes % 2 == 1) {
                    word += L'"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
                    word += L'"';
                    i++;
                } else {
                    quoted = !quoted;
                }
                i++;
            } else {
                word.append(slashes, L'\\');
                if (i < line.size() && (quoted || (line[i] != L' ' && line[i] != L'\t')))
                    word += line[i++];
            }
        }
        out.push_back(word);
    }
    return out;
}

TEST(ImagePath, ThePathIsQuotedAndEachArgumentReadsBack)
{
    std::vector<std::wstring> arguments = {
        L"plain", L"two words", L"", L"tab\there", L"say \"hi\"", L"C:\\dir\\",
        L"C:\\dir with space\\", L"a\\\\\"b", L"\\\\server\\share", L"caf\u00e9 \u65e5",
    };
    std::vector<wchar_t *> argv;
    for (std::wstring &a : arguments)
        argv.push_back(&a[0]);
    wchar_t buffer[512];
    size_t length = 0;
    const wchar_t *exe = L"C:\\Program Files\\Zo\u00eb Books\\books.exe";
    ASSERT_TRUE(composeImagePath(exe, static_cast<int>(argv.size()), argv.data(), buffer,
                                 512, &length));
    EXPECT_EQ(length, wcslen(buffer));
    std::vector<std::wstring> back = readBack(buffer);
    ASSERT_EQ(back.size(), arguments.size() + 1) << buffer;
    EXPECT_EQ(back[0], exe);
    for (size_t i = 0; i < arguments.size(); i++)
        EXPECT_EQ(back[i + 1], arguments[i]) << i;
    const std::wstring start = L"\"C:\\Program Files\\Zo\u00eb Books\\books.exe\" plain \"two words\" ";
    EXPECT_EQ(std::wstring(buffer).substr(0, start.size()), start);

    // Written as expected, not only read back so.
    const struct {
        const wchar_t *argument, *written;
    } exact[] = {
        {L"plain", L"plain"},           {L"", L"\"\""},
        {L"a b", L"\"a b\""},           {L"C:\\x y\\", L"\"C:\\x y\\\\\""},
        {L"q\"", L"\"q\\\"\""},         {L"C:\\dir\\", L"C:\\dir\\"},
    };
    for (const auto &e : exact) {
        wchar_t *one[] = {const_cast<wchar_t *>(e.argument)};
        length = 0;
        ASSERT_TRUE(composeImagePath(L"C:\\s.exe", 1, one, buffer, 512, &length));
        EXPECT_EQ(std::wstring(buffer), std::wstring(L"\"C:\\s.exe\" ") + e.written);
    }
}

TEST(ImagePath, WhatDoesNotFitFails)
{
    wchar_t buffer[16];
    size_t length = 0;
    // "C:\a.exe" quoted is 10 units, and the NUL.
    EXPECT_TRUE(composeImagePath(L"C:\\a.exe", 0, nullptr, buffer, 11, &length));
    EXPECT_STREQ(buffer, L"\"C:\\a.exe\"");
    length = 0;
    EXPECT_FALSE(composeImagePath(L"C:\\a.exe", 0, nullptr, buffer, 10, &length));
    wchar_t argument[] = L"xyz";
    wchar_t *one[] = {argument};
    length = 0;
    EXPECT_FALSE(composeImagePath(L"C:\\a.exe", 1, one, buffer, 14, &length));
    length = 0;
    EXPECT_TRUE(composeImagePath(L"C:\\a.exe", 1, one, buffer, 15, &length));
    length = 0;
    EXPECT_FALSE(composeImagePath(L"C:\\a\"b.exe", 0, nullptr, buffer, 16, &length));
}

TEST(ServiceState, StatusReadsRunningStoppedAndTheRest)
{
    EXPECT_EQ(classifyServiceState(4), SERVICE_STATE_RUNNING);
    EXPECT_EQ(classifyServiceState(1), SERVICE_STATE_STOPPED);
    EXPECT_EQ(classifyServiceState(2), SERVICE_STATE_STARTING);
    EXPECT_EQ(classifyServiceState(3), SERVICE_STATE_STOPPING);
    for (unsigned long other : {0ul, 5ul, 6ul, 7ul, 99ul})
        EXPECT_EQ(classifyServiceState(other), SERVICE_STATE_OTHER) << other;
}

TEST(ServiceOptions, XrsIsFoundOnlyAsAWholeOption)
{
    char a[] = "-Xmx64m", b[] = "-Xrs", c[] = "-Xrsx", d[] = "-Dx=-Xrs";
    char *with[] = {a, b};
    char *without[] = {a, c, d};
    EXPECT_TRUE(holdsOption(with, 2, "-Xrs"));
    EXPECT_FALSE(holdsOption(without, 3, "-Xrs"));
    EXPECT_FALSE(holdsOption(with, 1, "-Xrs"));
}

TEST(ServiceState, AnEndIsReportedWithItsStatus)
{
    const struct {
        int status;
        unsigned long win32, specific;
    } cases[] = {
        {0, 0, 0},                  // main returned, or System.exit(0)
        {3, 1066, 3},               // System.exit(3)
        {1, 1066, 1},               // main threw
        {-1, 1066, 0xFFFFFFFFul},   // no runtime: the launcher's status
    };
    for (const auto &c : cases) {
        unsigned long win32 = 99, specific = 99;
        serviceStopCodes(c.status, &win32, &specific);
        EXPECT_EQ(win32, c.win32) << c.status;
        EXPECT_EQ(specific, c.specific) << c.status;
    }
}

// Where a log ends: after the line that passes the limit, or a bounded
// way further when that line has no end; never before the limit.
TEST(ServiceLogs, ALogEndsAfterTheLineThatPassesTheLimit)
{
    const unsigned long long LIMIT = SERVICE_LOG_LIMIT;
    const struct {
        unsigned long long size;
        const char *bytes;
        bool ends;
        size_t take;
    } cases[] = {
        {0, "one\r\ntwo\r\n", false, 10},               // far below the limit
        {LIMIT - 10, "one\r\ntwo\r\n", false, 10},      // up to the limit exactly
        {LIMIT - 9, "one\r\ntwo\r\n", true, 10},        // the last line passes it
        {LIMIT - 8, "one\r\ntwo\r\nthree", true, 10},   // the rest begins a new log
        {LIMIT - 2, "one\r\ntwo\r\n", true, 5},         // the first line passes it
        {LIMIT, "\n", true, 1},
        {LIMIT + 10, "no end yet", false, 10},            // the line goes on
        {LIMIT + SERVICE_LOG_LINE_MOST - 3, "abcdef", true, 3}, // but not for ever
        {LIMIT + SERVICE_LOG_LINE_MOST + 5, "abc", true, 1},
        {LIMIT - 3, "", false, 0},
    };
    for (const auto &c : cases) {
        size_t take = 99;
        EXPECT_EQ(logEndsWithin(c.size, c.bytes, strlen(c.bytes), &take), c.ends)
            << c.size << " " << c.bytes;
        EXPECT_EQ(take, c.take) << c.size << " " << c.bytes;
    }
}

TEST(ServiceLogs, LogNamesAndTheDefaultFolder)
{
    const struct {
        const wchar_t *folder;
        int generation;
        const wchar_t *name;
    } cases[] = {
        {L"C:\\ProgramData\\Books\\logs", 0, L"C:\\ProgramData\\Books\\logs\\Books.log"},
        {L"C:\\ProgramData\\Books\\logs\\", 4, L"C:\\ProgramData\\Books\\logs\\Books.4.log"},
        {L"D:/logs/", 12, L"D:/logs/Books.12.log"},
    };
    for (const auto &c : cases) {
        wchar_t buffer[64];
        size_t length = 0;
        buffer[0] = L'\0';
        EXPECT_TRUE(composeLogName(c.folder, L"Books", c.generation, buffer, 64, &length));
        EXPECT_EQ(std::wstring(buffer), c.name);
        EXPECT_EQ(length, wcslen(c.name));
    }
    // One unit short of the NUL: refused, never cut silently.
    const wchar_t *whole = L"C:\\l\\Books.1.log";
    for (size_t capacity : {wcslen(whole), size_t{3}}) {
        wchar_t buffer[64];
        size_t length = 0;
        buffer[0] = L'\0';
        EXPECT_FALSE(composeLogName(L"C:\\l", L"Books", 1, buffer, capacity, &length)) << capacity;
        EXPECT_LT(length, capacity);
    }
    wchar_t folder[64];
    size_t length = 0;
    folder[0] = L'\0';
    EXPECT_TRUE(composeDefaultLogFolder(L"Zo\u00eb", folder, 64, &length));
    EXPECT_EQ(std::wstring(folder), L"%ProgramData%\\Zo\u00eb\\logs");
    length = 0;
    EXPECT_FALSE(composeDefaultLogFolder(L"Zo\u00eb", folder, 20, &length));
}

// run takes main's arguments after "--" and nothing else.
TEST(ServiceCommand, RunTakesArgumentsAfterTwoDashes)
{
    EXPECT_EQ(parsed({L"Run"}).kind, SERVICE_COMMAND_RUN);
    EXPECT_EQ(parsed({L"run"}).firstArgument, 2);
    ServiceCommand with = parsed({L"run", L"--", L"a b", L"--"});
    EXPECT_EQ(with.kind, SERVICE_COMMAND_RUN);
    EXPECT_EQ(with.firstArgument, 3);
    ServiceCommand empty = parsed({L"run", L"--"});
    EXPECT_EQ(empty.firstArgument, 3);
    ServiceCommand wrong = parsed({L"run", L"a"});
    EXPECT_EQ(wrong.kind, SERVICE_COMMAND_WRONG);
    EXPECT_EQ(std::wstring(wrong.wrong), L"a");
}

} // namespace
