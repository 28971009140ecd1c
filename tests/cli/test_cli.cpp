// zoltwork-cli as a script sees it: status, standard output and files. Every
// run has no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM removed):
// the program must never need a graphical session.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

RunResult Cli(const std::vector<std::string>& args, const std::string& cwd)
{
    std::vector<std::string> argv{ZOLT_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}, cwd);
}

std::string SettingsFile()
{
    return TestConfigDir() + "/zolterra/ZOLTWORK.INI";
}

void WriteSettings(const std::string& text)
{
    std::filesystem::create_directories(TestConfigDir() + "/zolterra");
    WriteWholeFile(SettingsFile(), "[ZoltPrefs]\n" + text);
}

bool Has(const std::string& out, const std::string& line)
{
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

bool HasLineStarting(const std::string& out, const std::string& start)
{
    return ("\n" + out).find("\n" + start) != std::string::npos;
}

const char AbcText[] = "begin 600 abc.txt\r\n#86)C\r\n`\r\nend\r\nsize 3\r\n";

class Cli : public testing::Test {
protected:
    TempDir dir;
    void TearDown() override { std::filesystem::remove(SettingsFile()); }
};

TEST_F(Cli, EncodesBesideTheCurrentFolderOrIntoTheOutputFolder)
{
    WriteWholeFile(dir / "abc.txt", "abc");
    RunResult r = ::Cli({"encode", "--no-table", "abc.txt"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "Encoding abc.txt as " + (dir / "abc.txt.uue") + ".\n"
                     "Encoding complete. 1 lines, 3 bytes.\n");
    EXPECT_EQ(ReadWholeFile(dir / "abc.txt.uue"), AbcText);

    // The folder without its '/', and the begin line without the folder.
    ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
    r = ::Cli({"encode", "--no-table", "-o", dir / "out", dir / "abc.txt"}, "/");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "Encoding " + (dir / "abc.txt") + " as " + (dir / "out/abc.txt.uue") + "."));
    EXPECT_EQ(ReadWholeFile(dir / "out/abc.txt.uue"), AbcText);
}

// Many inputs named from the folder the run started in, into a folder named
// the same way: each is opened once, a folder among them is refused, and
// every output lands in the folder, named in full in the log.
TEST_F(Cli, EncodesRelativeInputsIntoARelativeFolder)
{
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    WriteWholeFile(dir / "abc.txt", "abc");
    WriteWholeFile(dir / "sub/def.txt", "abc");
    const RunResult r = ::Cli({"encode", "--no-table", "-d", "out", "abc.txt", "sub", "sub/def.txt"}, dir.path);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "Encoding abc.txt as " + (dir / "out/abc.txt.uue") + ".")) << r.out;
    EXPECT_TRUE(Has(r.out, "ERROR: could not read sub: Is a directory")) << r.out;
    EXPECT_TRUE(Has(r.out, "Encoding sub/def.txt as " + (dir / "out/def.txt.uue") + ".")) << r.out;
    EXPECT_EQ(ReadWholeFile(dir / "out/abc.txt.uue"), AbcText);
    EXPECT_EQ(ReadWholeFile(dir / "out/def.txt.uue"), "begin 600 def.txt\r\n#86)C\r\n`\r\nend\r\nsize 3\r\n");
}

TEST_F(Cli, EncodeFailsWhenAnyFileFails)
{
    WriteWholeFile(dir / "abc.txt", "abc");
    RunResult r = ::Cli({"encode", "missing.bin", "abc.txt"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.out, "ERROR: could not read missing.bin: No such file or directory")) << r.out;
    EXPECT_EQ(r.err, "zoltwork-cli: missing.bin: No such file or directory\n");
    EXPECT_TRUE(Has(r.out, "Encoding complete. 1 lines, 3 bytes.")) << r.out;
    EXPECT_TRUE(FileExists(dir / "abc.txt.uue"));
}

TEST_F(Cli, SettingsGiveTheDefaultsAndOptionsOverrideThemForTheRun)
{
    ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
    const std::string settings = "OutDir=" + (dir / "out/") + "\nWriteTable=0\nUseBackQuote=0\nWriteFileSize=0\n";
    WriteSettings(settings);
    WriteWholeFile(dir / "abc.txt", "abc");

    RunResult r = ::Cli({"encode", "abc.txt"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Output directory set to " + (dir / "out/"));
    EXPECT_EQ(ReadWholeFile(dir / "out/abc.txt.uue"), "begin 600 abc.txt\r\n#86)C\r\n \r\nend\r\n");

    r = ::Cli({"encode", "--size", "--backquote", "-d", "", "abc.txt"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The settings' folder is reported; the default the run returns to is not.
    EXPECT_EQ(r.out.find("Output directory set to " + (dir / "out/") + "\nEncoding abc.txt as "), 0u) << r.out;
    EXPECT_EQ(r.out.find("input directory"), std::string::npos) << r.out;
    EXPECT_EQ(ReadWholeFile(dir / "abc.txt.uue"), AbcText);
    EXPECT_EQ(ReadWholeFile(SettingsFile()), "[ZoltPrefs]\n" + settings);

    r = ::Cli({"encode", "--no-settings", "--overwrite", "abc.txt"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Output directory"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(dir / "abc.txt.uue").substr(0, 7), "table\r\n");
}

TEST_F(Cli, BadUsageExitsWith2AndTheUsageOnStandardError)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate", "x"},
        {"-q"},
        {"-q", "frobnicate", "x"},
        {"-o", "decode"},
        {"-n", "x", "decode", "a"},
        {"encode"},
        {"encode", "--bogus", "x"},
        {"encode", "-o"},
        {"encode", "-o", "", "x"},
        {"encode", "-o", "one.uue", "a", "b"},
        {"decode", "-o", "one.bin", "a", "b"},
        {"encode", "--checksums", "x"},
        {"encode", "--name", "x", "a", "b"},
        {"decode", "--name", "x", "a"},
        {"decode", "--table", "x"},
        {"encode", "--format=zip", "x"},
        {"encode", "--format=", "x"},
        {"encode", "--format"},
        {"decode", "--format=uu", "x"},
    };
    for (const auto& args : cases) {
        RunResult r = ::Cli(args, dir.path);
        std::string shown;
        for (const auto& a : args)
            shown += a + " ";
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_EQ(r.err.rfind("zoltwork-cli: ", 0), 0u) << shown << r.err;
        EXPECT_NE(r.err.find("\nUsage: zoltwork-cli encode"), std::string::npos) << shown << r.err;
    }
}

// --format picks the encoder and the output's extension, for the whole name
// or for -n NAME; abbreviated, before the command or in capitals too; an
// existing output is kept as for uuencode.
TEST_F(Cli, FormatPicksTheEncoderAndTheName)
{
    WriteWholeFile(dir / "abc.txt", "abc");
    const struct {
        std::vector<std::string> args;
        std::string output, start;
    } cases[] = {
        {{"encode", "--format=uu", "abc.txt"}, "abc.txt.uue", "table\r\n"},
        {{"encode", "--format=xx", "--no-table", "abc.txt"}, "abc.txt.xxe", "begin 600 abc.txt\r\n1MK7X\r\n+\r\nend\r\n"},
        {{"encode", "--format", "base64", "abc.txt"}, "abc.txt.b64", "begin-base64 600 abc.txt\nYWJj\n====\n"},
        {{"--form=yenc", "encode", "abc.txt"}, "abc.txt.yenc", "=ybegin line=128 size=3 name=abc.txt\r\n"},
        {{"encode", "--format=YENC", "-n", "letters", "abc.txt"}, "letters.yenc", "=ybegin line=128 size=3 name=letters\r\n"},
        {{"encode", "--format=base64", "-n", "letters", "abc.txt"}, "letters.b64", "begin-base64 600 letters\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        RunResult r = ::Cli(c.args, dir.path);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(Has(r.out, "Encoding abc.txt as " + (dir / c.output) + ".")) << r.out;
        EXPECT_EQ(ReadWholeFile(dir / c.output).substr(0, c.start.size()), c.start);
    }
    const std::string before = ReadWholeFile(dir / "abc.txt.yenc");
    WriteWholeFile(dir / "abc.txt", "changed");
    RunResult r = ::Cli({"encode", "--format=yenc", "abc.txt"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.out, "File exists: " + (dir / "abc.txt.yenc") + ". User chose to bypass.")) << r.out;
    EXPECT_EQ(ReadWholeFile(dir / "abc.txt.yenc"), before);
    r = ::Cli({"encode", "--format=yenc", "--overwrite", "abc.txt"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadWholeFile(dir / "abc.txt.yenc").substr(0, 32), "=ybegin line=128 size=7 name=abc");
}

// The settings' Format is the default; --format overrides it for the run
// and the file keeps it.
TEST_F(Cli, StoredFormatIsTheDefaultAndTheOptionOverridesIt)
{
    WriteSettings("Format=base64\n");
    WriteWholeFile(dir / "abc.txt", "abc");
    RunResult r = ::Cli({"encode", "abc.txt"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadWholeFile(dir / "abc.txt.b64"), "begin-base64 600 abc.txt\nYWJj\n====\n");
    r = ::Cli({"encode", "--format=uu", "--no-table", "abc.txt"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadWholeFile(dir / "abc.txt.uue"), AbcText);
    r = ::Cli({"encode", "--no-settings", "-n", "plain", "abc.txt"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(FileExists(dir / "plain.uue"));
    EXPECT_EQ(ReadWholeFile(SettingsFile()), "[ZoltPrefs]\nFormat=base64\n");
}

TEST_F(Cli, AnUnknownFormatIsNamed)
{
    RunResult r = ::Cli({"encode", "--format=zip", "x"}, dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "zoltwork-cli: unknown format: zip (give uu, xx, base64 or yenc)");
    r = ::Cli({"decode", "--format=uu", "x"}, dir.path);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "zoltwork-cli: option --format=uu is for encode only");
}

TEST_F(Cli, VersionAndHelp)
{
    RunResult r = ::Cli({"--version"}, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "zoltwork-cli 1.0.0");
    for (const auto& args : {std::vector<std::string>{"--help"}, {"-h"}, {"decode", "--help"}, {"-q", "--help"}}) {
        r = ::Cli(args, dir.path);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind("Usage: zoltwork-cli encode", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("--overwrite"), std::string::npos);
    }
}

TEST_F(Cli, DecodesWhatItEncoded)
{
    const std::string bytes = RandomBytes(10000, 5);
    WriteWholeFile(dir / "data.bin", bytes);
    ASSERT_EQ(::Cli({"encode", "data.bin"}, dir.path).status, 0);
    std::filesystem::remove(dir / "data.bin");

    RunResult r = ::Cli({"decode", "data.bin.uue"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "Processing input file: " + (dir / "data.bin.uue"))) << r.out;
    EXPECT_TRUE(Has(r.out, "Size check matched 10000 bytes.")) << r.out;
    EXPECT_TRUE(Has(r.out, "Processed 1 output file.")) << r.out;
    EXPECT_EQ(ReadWholeFile(dir / "data.bin"), bytes);
}

TEST_F(Cli, KeepsAnExistingOutputUnlessToldToOverwrite)
{
    WriteWholeFile(dir / "in.uue", AbcText);
    WriteWholeFile(dir / "abc.txt", "abc");
    const struct {
        std::vector<std::string> args;  // the run without --overwrite
        std::string output, bypassed, result;
    } cases[] = {
        {{"decode", "in.uue"}, "abc.txt", "File exists: " + (dir / "abc.txt") + ". User chose to bypass.", "abc"},
        {{"encode", "--no-table", "abc.txt"}, "abc.txt.uue",
         " \nFile exists: " + (dir / "abc.txt.uue") + ". User chose to bypass.", AbcText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        WriteWholeFile(dir / c.output, "old");
        RunResult r = ::Cli(c.args, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Has(r.out, c.bypassed)) << r.out;
        EXPECT_EQ(ReadWholeFile(dir / c.output), "old");

        std::vector<std::string> overwrite = c.args;
        overwrite.insert(overwrite.end() - 1, "--overwrite");
        r = ::Cli(overwrite, dir.path);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(ReadWholeFile(dir / c.output), c.result);
    }
}

TEST_F(Cli, LaunchesOnlyWhenToldOnItsOwnCommandLineAndNeverRunsAProgram)
{
    // A viewer for .txt files and a decoded script: the window program's
    // setting alone opens nothing, --launch opens the document, and the
    // script is never run.
    const std::string viewer = dir / "viewer";
    WriteWholeFile(viewer, "#!/bin/sh\necho \"$1\" > '" + (dir / "viewed") + "'\n");
    chmod(viewer.c_str(), 0755);
    std::filesystem::create_directories(TestConfigDir() + "/zolterra");
    WriteWholeFile(TestConfigDir() + "/zolterra/WIN.INI",
                   "[Windows]\nPrograms=sh\n[Extensions]\nTXT=" + viewer + "\n");
    WriteSettings("LaunchDecoded=1\n");
    const std::string script = "#!/bin/sh\ntouch '" + (dir / "ran") + "'\n";
    auto uu = [](const std::string& bytes) {
        std::string text;
        for (size_t i = 0; i < bytes.size(); i += 45) {
            std::string part = bytes.substr(i, 45);
            text += static_cast<char>(0x20 + part.size());
            for (size_t k = 0; k < part.size(); k += 3) {
                unsigned char b[3] = {0, 0, 0};
                for (size_t j = 0; j < 3 && k + j < part.size(); ++j)
                    b[j] = static_cast<unsigned char>(part[k + j]);
                int v[4] = {b[0] >> 2, ((b[0] & 3) << 4) | (b[1] >> 4), ((b[1] & 15) << 2) | (b[2] >> 6), b[2] & 63};
                for (int x : v)
                    text += static_cast<char>(x ? 0x20 + x : '`');
            }
            text += "\n";
        }
        return text + "`\nend\n";
    };
    WriteWholeFile(dir / "in.uue", std::string(AbcText) + "begin 600 run.sh\n" + uu(script));

    RunResult r = ::Cli({"decode", "in.uue"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_TRUE(LaunchSentinel(dir.path));
    EXPECT_FALSE(FileExists(dir / "viewed"));
    r = ::Cli({"decode", "--overwrite", "--launch", "in.uue"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (int i = 0; i < 500 && !FileExists(dir / "viewed"); ++i)
        usleep(10000);
    EXPECT_EQ(ReadWholeFile(dir / "viewed"), dir / "abc.txt\n");
    ASSERT_TRUE(LaunchSentinel(dir.path));
    EXPECT_FALSE(FileExists(dir / "ran"));
    std::filesystem::remove(TestConfigDir() + "/zolterra/WIN.INI");
}

TEST_F(Cli, OverwritesEverySectionOfAnInputInAnotherFolder)
{
    // A confirmed save picker moves the current directory; the second section
    // must still land beside its input.
    std::filesystem::create_directories(dir / "sub");
    const std::string two = std::string(AbcText) + "begin 600 xyz.txt\r\n#>'EZ\r\n`\r\nend\r\nsize 3\r\n";
    WriteWholeFile(dir / "sub/two.uue", two);
    WriteWholeFile(dir / "sub/abc.txt", "old");
    WriteWholeFile(dir / "sub/xyz.txt", "old");
    RunResult r = ::Cli({"decode", "--overwrite", "sub/two.uue", "sub/two.uue"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadWholeFile(dir / "sub/abc.txt"), "abc");
    EXPECT_EQ(ReadWholeFile(dir / "sub/xyz.txt"), "xyz");
    EXPECT_FALSE(FileExists(dir / "sub/sub"));

    // The same with a relative output folder.
    std::filesystem::create_directories(dir / "out");
    WriteWholeFile(dir / "out/abc.txt", "old");
    WriteWholeFile(dir / "out/xyz.txt", "old");
    r = ::Cli({"decode", "--overwrite", "-o", "out", "sub/two.uue"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadWholeFile(dir / "out/abc.txt"), "abc");
    EXPECT_EQ(ReadWholeFile(dir / "out/xyz.txt"), "xyz");
}

TEST_F(Cli, DecodeStatusSaysWhetherEverySectionWasDecoded)
{
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> options;
        int status;
        std::string line;
    } cases[] = {
        {"one section", AbcText, {}, 0, "Processed 1 output file."},
        {"no section", "hello\r\n", {}, 1, "No encoded file found in "},
        {"no usable name", "begin 600 ..\r\n#86)C\r\n`\r\nend\r\n", {}, 1, "ERROR: no usable file name in begin 600 .."},
        {"no size record", "begin 600 abc.txt\r\n#86)C\r\n`\r\nend\r\n", {}, 0,
         "Size check not done. No size data in input file."},
        {"wrong size", "begin 600 abc.txt\r\n#86)C\r\n`\r\nend\r\nsize 4\r\n", {}, 1,
         "ERROR: file should have been 4 bytes long but was 3."},
        {"wrong size, not checked", "begin 600 abc.txt\r\n#86)C\r\n`\r\nend\r\nsize 4\r\n",
         {"--no-check-size"}, 0, "Processed 1 output file."},
        {"bad checksum", "begin 600 abc.txt\r\n#86)C!\r\n`\r\nend\r\n", {}, 1,
         "ERROR:Bad Checksum lines "},
        {"bad checksum, not tested", "begin 600 abc.txt\r\n#86)C!\r\n`\r\nend\r\n",
         {"--no-checksums"}, 0, "Processed 1 output file."},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string folder = dir / std::to_string(n++);
        std::filesystem::create_directories(folder);
        WriteWholeFile(folder + "/in.uue", c.text);
        std::vector<std::string> args{"decode"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("in.uue");
        RunResult r = ::Cli(args, folder);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out;
        EXPECT_TRUE(HasLineStarting(r.out, c.line)) << c.what << "\n" << r.out;
    }
}

TEST_F(Cli, MissingInputIsNamedWithItsReasonAndTheNextIsDecoded)
{
    WriteWholeFile(dir / "in.uue", AbcText);
    RunResult r = ::Cli({"decode", "missing.uue", "in.uue"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find(" \nERROR: could not read " + (dir / "missing.uue") + ": No such file or directory\n"
                         " \nProcessing input file: " + (dir / "in.uue") + "\n"),
              0u)
        << r.out;
    EXPECT_EQ(ReadWholeFile(dir / "abc.txt"), "abc");
}

}  // namespace
