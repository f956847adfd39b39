// The removal scripts' exact texts: the batch forms byte for byte and the
// shell form with its quoting checked by a real shell.
#include "uninstaller/DeleteScript.h"

#include <gtest/gtest.h>

#include "tests/support/Capture.h"
#include "tests/support/ThreadLocale.h"

namespace {

using testsupport::WithThreadLocale;
using uninstaller::FallbackBatchScript;
using uninstaller::MainBatchScript;
using uninstaller::ShellQuote;
using uninstaller::ShellScript;

// Checks the scripts that delete the game directory, the executables, the desktop shortcut and
// finally the script itself. Both the batch and the shell kind have a main form, which carries a
// known desktop folder, and a fallback form, which finds the folder through an environment
// variable and waits two seconds instead of one. MainBatchScript depends on the calling thread's
// locale and may give no text, whereas the shell script's paths go through ShellQuote. The texts
// are compared exactly, so even stray spaces count.
TEST(BatchScript, MainFormCarriesTheDesktopFolderInLineEight) {
    EXPECT_EQ(
        MainBatchScript(L"D:\\Users\\player\\Desktop"),
        std::optional<std::string>("@ echo off \r\n"
                                   " timeout /t 1 /nobreak \r\n"
                                   " \r\n"
                                   " del /F /S /Q  qor \r\n"
                                   " rd /S /Q  qor \r\n"
                                   "  del /F /S /Q  *.exe \r\n"
                                   " del /F /S /Q  uninst.exe \r\n"
                                   " del /F /S /Q  \"D:\\Users\\player\\Desktop\\Varnholm.lnk\"\r\n"
                                   " del %0"));
}

TEST(BatchScript, MainFormWritesTheFolderInTheThreadCodeSet) {
    std::optional<std::string> script;
    WithThreadLocale("zh_CN.GB18030",
                     [&] { script = MainBatchScript(L"C:\\\u73a9\u5bb6\\\u684c\u9762"); });
    if (IsSkipped()) return;
    ASSERT_TRUE(script.has_value());
    EXPECT_NE(
        script->find(" del /F /S /Q  \"C:\\\xCD\xE6\xBC\xD2\\\xD7\xC0\xC3\xE6\\Varnholm.lnk\"\r\n"),
        std::string::npos)
        << *script;
}

TEST(BatchScript, MainFormGivesNoTextWhenTheFolderCannotBeConverted) {
    WithThreadLocale("en_US.ISO-8859-1",
                     [] { EXPECT_EQ(MainBatchScript(L"C:\\\u684c\u9762"), std::nullopt); });
}

TEST(BatchScript, FallbackFormNamesTheShortcutThroughUserprofile) {
    EXPECT_EQ(FallbackBatchScript(),
              "@ echo off \r\n"
              " timeout /t 2 /nobreak\r\n"
              " del /F /S /Q  qor \r\n"
              " rd /S /Q  qor \r\n"
              " del /F /S /Q  *.exe \r\n"
              " del /F /S /Q  uninst.exe \r\n"
              " del /F /S /Q  \"%userprofile%\\Desktop\\Varnholm.lnk\" \r\n"
              " del %0");
}

TEST(ShellScriptText, MainAndFallbackForms) {
    EXPECT_EQ(
        ShellScript(std::string("/home/p/Desktop"), std::nullopt, {"./KRNLaunch", "./sub/It's me"}),
        "#!/bin/sh\n"
        "# Removes the game from this directory, then this script itself.\n"
        "sleep 1\n"
        "rm -rf -- 'qor'\n"
        "find . -iname '*.exe' -type f -exec rm -f -- {} +\n"
        "rm -f -- 'uninst.exe'\n"
        "rm -f -- './KRNLaunch'\n"
        "rm -f -- './sub/It'\\''s me'\n"
        "rm -f -- '/home/p/Desktop/Varnholm.desktop'\n"
        "rm -f -- \"$0\"\n");
    // Without a desktop folder the script uses $HOME, and the test for an empty HOME keeps the
    // path from turning into "/Desktop/Varnholm.desktop" at the root.
    EXPECT_EQ(ShellScript(std::nullopt),
              "#!/bin/sh\n"
              "# Removes the game from this directory, then this script itself.\n"
              "sleep 2\n"
              "rm -rf -- 'qor'\n"
              "find . -iname '*.exe' -type f -exec rm -f -- {} +\n"
              "rm -f -- 'uninst.exe'\n"
              "[ -z \"$HOME\" ] || rm -f -- \"$HOME/Desktop/Varnholm.desktop\"\n"
              "rm -f -- \"$0\"\n");
    // With the data directory: the menu entry and the icon of any size too,
    // just before the script removes itself.
    std::string withData = ShellScript(std::string("/home/p/Desktop"));
    // In the expected icon line the * stands outside the single quotes, so the shell expands it to
    // every size directory while the rest of the path stays literal.
    withData.insert(
        withData.rfind("rm -f -- \"$0\""),
        "rm -f -- '/home/p/.local/share/applications/com.kestrel52.Varnholm.desktop'\n"
        "rm -f -- '/home/p/.local/share/icons/hicolor/'*'/apps/com.kestrel52.Varnholm.png'\n");
    EXPECT_EQ(ShellScript(std::string("/home/p/Desktop"), std::string("/home/p/.local/share")),
              withData);
}

// What /bin/sh makes of `word` as the single argument of printf '%s'.
std::string ShellReads(const std::string& word) {
    // A word that fell apart would show: printf reuses its format for each argument, so an
    // unquoted "with space" would come back as "withspace".
    return testsupport::Capture("printf '%s' " + word);
}

TEST(ShellQuoteText, EveryByteReachesTheShellUnchanged) {
    // The shell form is the POSIX systems' removal script; elsewhere popen
    // runs no POSIX shell.
    if (ShellReads("posix") != "posix") GTEST_SKIP() << "popen runs no POSIX shell here";
    const std::string cases[] = {
        "",
        "plain",
        "with space",
        "it's",
        "''",
        "$(touch pwned) `id` $HOME \\ \" ; & | * ?",
        "line\nbreak",
        "\xE6\xA1\x8C\xE9\x9D\xA2",
        "-rf",
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(ShellReads(ShellQuote(text)), text) << ShellQuote(text);
    }
    EXPECT_EQ(ShellQuote("it's"), "'it'\\''s'");
}

}  // namespace
