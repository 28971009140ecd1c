// zoltwork-cli encode --parts and --part-lines: the part files, their data
// lines read back by GNU's uudecode, yEnc parts decoded back by this program
// in any order, and the options' bad usage.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

RunResult Cli(const std::vector<std::string>& args, const std::string& cwd)
{
    std::vector<std::string> argv{ZOLT_CLI_PATH, "--no-settings"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}, cwd);
}

bool Has(const std::string& out, const std::string& line)
{
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

// The files in folder whose names start with stem, sorted.
std::vector<std::string> Parts(const std::string& folder, const std::string& stem)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(stem, 0) == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A text without its first line.
std::string AfterFirstLine(const std::string& text)
{
    return text.substr(text.find('\n') + 1);
}

}  // namespace

// The part files of a small input: their names, first lines, and where the
// begin and end lines go; the data lines of the parts together are what
// GNU's uudecode decodes.
TEST(CliParts, UuPartsJoinForGnuUudecode)
{
    ZOLT_TOOL(uudecode, "uudecode");
    const std::string bytes = RandomBytes(45 * 9 + 20, 3);  // 10 lines
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> names;
        std::vector<size_t> lines;  // of each part
    } cases[] = {
        // First line, begin line, data lines; the last adds the zero-length line, end and size.
        {{"--part-lines=4"}, {"data.bin.001.uue", "data.bin.002.uue", "data.bin.003.uue"}, {6, 5, 6}},
        {{"--parts=2", "--no-size"}, {"data.bin.001.uue", "data.bin.002.uue"}, {7, 8}},
        {{"--parts", "3", "--table"}, {"data.bin.001.uue", "data.bin.002.uue", "data.bin.003.uue"}, {9, 4, 7}},
        {{"--format=xx", "--part-lines=10"}, {"data.bin.001.xxe"}, {15}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.front() + " " + c.options.front());
        TempDir dir;
        WriteWholeFile(dir / "data.bin", bytes);
        std::vector<std::string> args{"encode", "--no-table"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("data.bin");
        const RunResult r = Cli(args, dir.path);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(Parts(dir.path, "data.bin."), c.names);
        const size_t total = c.names.size();
        std::string joined;
        for (size_t n = 0; n < total; ++n) {
            const std::string text = ReadWholeFile(dir / c.names[n]);
            const std::vector<std::string> lines = [&] {
                std::vector<std::string> all;
                for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
                    all.push_back(text.substr(at, end - at));
                return all;
            }();
            ASSERT_EQ(lines.size(), c.lines[n]) << n;
            EXPECT_EQ(lines[0], "data.bin (" + std::to_string(n + 1) + "/" + std::to_string(total) + ")");
            EXPECT_EQ(text.find("begin 600 data.bin\r\n") != std::string::npos, n == 0) << n;
            EXPECT_EQ(text.find("\r\nend\r\n") != std::string::npos, n + 1 == total) << n;
            joined += AfterFirstLine(text);
        }
        EXPECT_TRUE(Has(r.out, "Encoding complete. 10 lines, 425 bytes in " + std::to_string(total) + " parts."))
            << r.out;
        if (c.options.front() == "--format=xx")
            continue;
        WriteWholeFile(dir / "joined", joined);
        const RunResult gnu = RunProgram({uudecode, "-o", dir / "decoded", dir / "joined"});
        EXPECT_EQ(gnu.status, 0) << gnu.err;
        EXPECT_TRUE(ReadWholeFile(dir / "decoded") == bytes);
    }
}

// yEnc parts, of a file and of standard input, put into one input in any
// order, are decoded back whole by their ranges and CRCs.
TEST(CliParts, YencPartsDecodeBackInAnyOrder)
{
    std::string bytes = RandomBytes(128 * 30 + 77, 8);
    bytes[128 * 5] = static_cast<char>('.' - 42);
    for (bool standardInput : {false, true}) {
        SCOPED_TRACE(standardInput ? "standard input" : "file");
        TempDir dir;
        WriteWholeFile(dir / "pic.jpg", bytes);
        // Standard input through a pipe, whose size is not known beforehand.
        const RunResult encoded =
            standardInput ? RunProgram({FindTool("sh"), "-c",
                                        "cat pic.jpg | \"$0\" --no-settings encode --format=yenc --part-lines=5 "
                                        "-n pic.jpg -",
                                        ZOLT_CLI_PATH},
                                       {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}, dir.path)
                          : Cli({"encode", "--format=yenc", "--part-lines=5", "pic.jpg"}, dir.path);
        ASSERT_EQ(encoded.status, 0) << encoded.out << encoded.err;
        std::vector<std::string> names = Parts(dir.path, "pic.jpg.");
        ASSERT_EQ(names.size(), 7u);
        EXPECT_EQ(names.front(), "pic.jpg.001.yenc");
        EXPECT_EQ(ReadWholeFile(dir / names[6]).substr(0, 50), "=ybegin part=7 total=7 line=128 size=3917 name=pic");
        std::shuffle(names.begin(), names.end(), std::mt19937(standardInput ? 1 : 2));
        std::string set;
        for (const std::string& name : names)
            set += ReadWholeFile(dir / name);
        WriteWholeFile(dir / "set.txt", set);
        std::filesystem::create_directory(dir / "out");
        const RunResult decoded = Cli({"decode", "-d", "out", "set.txt"}, dir.path);
        EXPECT_EQ(decoded.status, 0) << decoded.out << decoded.err;
        EXPECT_TRUE(Has(decoded.out, "yEnc file pic.jpg: 7 parts joined")) << decoded.out;
        EXPECT_TRUE(ReadWholeFile(dir / "out/pic.jpg") == bytes);
    }
}

// A part whose name is taken is kept, the parts before it stay, and the
// status says the set is incomplete; --overwrite replaces it.
TEST(CliParts, ATakenPartEndsTheSetIncomplete)
{
    TempDir dir;
    WriteWholeFile(dir / "a.bin", RandomBytes(45 * 3, 4));
    WriteWholeFile(dir / "a.bin.002.uue", "mine");
    RunResult r = Cli({"encode", "--part-lines=1", "a.bin"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.out, "File exists: " + (dir / "a.bin.002.uue") + ". User chose to bypass.")) << r.out;
    EXPECT_TRUE(Has(r.out, "ERROR: the parts of a.bin are incomplete: 1 of 3 written")) << r.out;
    EXPECT_NE(r.err.find("zoltwork-cli: " + (dir / "a.bin.002.uue") + ": "), std::string::npos) << r.err;
    EXPECT_EQ(Parts(dir.path, "a.bin."), (std::vector<std::string>{"a.bin.001.uue", "a.bin.002.uue"}));
    EXPECT_EQ(ReadWholeFile(dir / "a.bin.002.uue"), "mine");
    r = Cli({"encode", "--part-lines=1", "--overwrite", "a.bin"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadWholeFile(dir / "a.bin.002.uue").substr(0, 13), "a.bin (2/3)\r\n");
    EXPECT_TRUE(FileExists(dir / "a.bin.003.uue"));
}

// Each misuse is named on standard error with the usage, status 2, and
// nothing is written.
TEST(CliParts, BadUsageOfTheOptions)
{
    const struct {
        std::vector<std::string> args;
        const char* reason;
        const char* settings;
    } cases[] = {
        {{"--parts=0"}, "option --parts needs a number of 1 or more: 0", nullptr},
        {{"--parts=-2"}, "option --parts needs a number of 1 or more: -2", nullptr},
        {{"--parts=3x"}, "option --parts needs a number of 1 or more: 3x", nullptr},
        {{"--parts=99999999999"}, "option --parts needs a number of 1 or more: 99999999999", nullptr},
        {{"--part-lines="}, "option --part-lines needs a number (0 for one text): ", nullptr},
        {{"--part-lines=+5"}, "option --part-lines needs a number (0 for one text): +5", nullptr},
        {{"--parts=2", "--part-lines=5"}, "options --parts and --part-lines exclude each other", nullptr},
        {{"--parts=2", "--stdout"}, "parts are files of their own: not with --stdout or -o -", nullptr},
        {{"--part-lines=9", "-o", "-"}, "parts are files of their own: not with --stdout or -o -", nullptr},
        {{"--parts=2", "--format=base64"},
         "a base64 text has no parts: --parts and --part-lines are for uu, xx and yenc", nullptr},
        {{"--part-lines=2"}, "a base64 text has no parts: --parts and --part-lines are for uu, xx and yenc",
         "Format=base64\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        TempDir dir;
        WriteWholeFile(dir / "x", "abc");
        std::vector<std::string> argv{ZOLT_CLI_PATH, "encode"};
        if (c.settings) {
            std::filesystem::create_directories(TestConfigDir() + "/zolterra");
            WriteWholeFile(TestConfigDir() + "/zolterra/ZOLTWORK.INI", std::string("[ZoltPrefs]\n") + c.settings);
        } else {
            argv.push_back("--no-settings");
        }
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        argv.push_back("x");
        const RunResult r = RunProgram(argv, {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}, dir.path);
        if (c.settings)
            std::filesystem::remove(TestConfigDir() + "/zolterra/ZOLTWORK.INI");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), std::string("zoltwork-cli: ") + c.reason);
        EXPECT_NE(r.err.find("\nUsage: zoltwork-cli encode"), std::string::npos) << r.err;
        EXPECT_EQ(Parts(dir.path, "x."), std::vector<std::string>{});
    }
    // --part-lines=0 turns the settings' parts off for the run.
    TempDir dir;
    WriteWholeFile(dir / "x", "abc");
    const RunResult r = Cli({"encode", "--part-lines=0", "--format=base64", "x"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Parts(dir.path, "x."), std::vector<std::string>{"x.b64"});
}
