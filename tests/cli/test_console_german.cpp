// zoltwork-cli in a German locale: usage errors, help and log in German, and
// LC_MESSAGES=C or LC_ALL=C for an English log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testutil.h"

namespace {

RunResult CliIn(const std::vector<std::string>& locale, const std::vector<std::string>& args, const std::string& cwd)
{
    std::vector<std::string> argv{ZOLT_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env{"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "LC_ALL=", "LC_MESSAGES=",
                                 "LANGUAGE=", "LANG="};
    env.insert(env.end(), locale.begin(), locale.end());
    return RunProgram(argv, env, cwd);
}

const char AbcText[] = "begin 600 abc.txt\r\n#86)C\r\n`\r\nend\r\nsize 3\r\n";

}  // namespace

TEST(ConsoleGerman, UsageErrorsAndHelpAreGerman)
{
    TempDir dir;
    const std::vector<std::string> german{"LANG=de_DE.UTF-8"};
    RunResult r = CliIn(german, {"frobnicate", "x"}, dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "zoltwork-cli: unbekannter Befehl: frobnicate\n"
              "Aufruf: zoltwork-cli encode [OPTIONEN] [DATEI...]\n"
              "        zoltwork-cli decode [OPTIONEN] [DATEI...]\n"
              "        zoltwork-cli --help | --version\n"
              "»zoltwork-cli --help« gibt weitere Informationen.\n");
    r = CliIn(german, {"encode", "--checksums", "x"}, dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("zoltwork-cli: Option --checksums gilt nur für decode\n", 0), 0u) << r.err;
    r = CliIn(german, {"--help"}, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Aufruf: zoltwork-cli encode", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nExit-Status:\n"), std::string::npos) << r.out;
}

TEST(ConsoleGerman, TheLogFollowsLcMessagesAndLcAll)
{
    TempDir dir;
    WriteWholeFile(dir.path + "/abc.uue", AbcText);
    struct Case {
        std::vector<std::string> locale;
        const char* processing;
    } cases[] = {
        {{"LANG=de_DE.UTF-8"}, "Eingabedatei wird verarbeitet: "},
        {{"LANG=en_US.UTF-8", "LC_MESSAGES=de_AT.UTF-8"}, "Eingabedatei wird verarbeitet: "},
        {{"LANG=de_DE.UTF-8", "LC_MESSAGES=C"}, "Processing input file: "},
        {{"LANG=de_DE.UTF-8", "LC_ALL=C"}, "Processing input file: "},
        {{"LANG=fr_FR.UTF-8"}, "Processing input file: "},
    };
    for (const Case& c : cases) {
        RunResult r = CliIn(c.locale, {"decode", "--no-settings", "--overwrite", "abc.uue"}, dir.path);
        EXPECT_EQ(r.status, 0) << c.locale.back() << r.err;
        EXPECT_NE(r.out.find(std::string("\n") + c.processing + dir.path + "/abc.uue\n"), std::string::npos)
            << c.locale.back() << "\n" << r.out;
    }
    // The C locale's log is today's, byte for byte.
    RunResult c = CliIn({"LC_ALL=C", "LANG=de_DE.UTF-8"}, {"decode", "--no-settings", "--overwrite", "abc.uue"},
                        dir.path);
    EXPECT_EQ(c.out, " \nProcessing input file: " + dir.path + "/abc.uue\n \nCreating abc.txt as " + dir.path +
                         "/abc.txt\nLine count: 1\nSize check matched 3 bytes.\nsums: 16556 1 3\nProcessed 1 output file.\n");
}
