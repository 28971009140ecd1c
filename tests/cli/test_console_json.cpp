// decode --json read back by a JSON parser, decode --test and --keep-mode.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "console_run.h"
#include "testutil.h"

namespace {

// "abc" under a begin line, whole, or twice and without its end.
std::string Section(const std::string& mode, const std::string& name, bool whole = true)
{
    return "begin " + mode + " " + name + "\n#86)C\n" + (whole ? "`\nend\n" : "#86)C\n");
}

// Each line of text parsed as JSON, strictly UTF-8, and written again with
// sorted keys and ASCII escapes; "bad" for a line that is no JSON object.
std::string Parsed(const std::string& text, const std::string& dir)
{
    WriteWholeFile(dir + "/results.json", text);
    const char* script =
        "import json, sys\n"
        "for line in open(sys.argv[1], 'rb').read().decode('utf-8').splitlines():\n"
        "    try:\n"
        "        value = json.loads(line)\n"
        "        assert isinstance(value, dict)\n"
        "        print(json.dumps(value, sort_keys=True))\n"
        "    except ValueError:\n"
        "        print('bad')\n";
    RunResult run = RunProgram({"/usr/bin/python3", "-c", script, dir + "/results.json"});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

std::string Object(const std::string& input, const std::string& name, const std::string& path,
                   const std::string& result, int bytes, const std::string& reason)
{
    return "{\"bytes\": " + std::to_string(bytes) + ", \"input\": \"" + input + "\", \"name\": \"" + name
           + "\", \"path\": " + path + ", \"reason\": " + reason + ", \"result\": \"" + result + "\"}\n";
}

TEST(ConsoleJson, OneObjectPerOutputFileWithTheLogOnStandardError)
{
    if (!FileExists("/usr/bin/python3"))
        GTEST_SKIP() << "python3 is not installed";
    TempDir dir;
    WriteWholeFile(dir / "kept", "old");
    // Names are bytes: a quote, a backslash-free control-free UTF-8 name, and
    // a byte that is no UTF-8 (\u00ff by the Latin-1 rule).
    WriteWholeFile(dir / "in.uue", Section("644", "a \"q\" \xc3\xa9.txt") + Section("644", "kept")
                                       + Section("644", "x\xff") + Section("644", "cut", false));
    CONSOLERUN run;
    run.cwd = dir.path;
    run.args = {"decode", "--no-settings", "--json", "in.uue"};
    const CONSOLERESULT r = RunConsole(run);
    EXPECT_EQ(r.status, 1);
    const std::string folder = dir.path + "/";
    EXPECT_EQ(Parsed(r.out, dir.path),
              Object("in.uue", "a \\\"q\\\" \\u00e9.txt", "\"" + folder + "a \\\"q\\\" \\u00e9.txt\"", "complete",
                     3, "null")
                  + Object("in.uue", "kept", "null", "passed-over", 0,
                           "\"file exists, passed over (--overwrite replaces it)\"")
                  + Object("in.uue", "x\\u00ff", "\"" + folder + "x\\u00ff\"", "complete", 3, "null")
                  + Object("in.uue", "cut", "\"" + folder + "cut\"", "partial",
                           static_cast<int>(ReadWholeFile(dir / "cut").size()), "\"Input ended unexpectedly!\""));
    EXPECT_NE(r.err.find("Processing input file: " + folder + "in.uue"), std::string::npos) << r.err;
    EXPECT_EQ(ReadWholeFile(dir / "x\xff"), "abc");

    // A yEnc file whose CRC fails is there whole, with bad checksums.
    WriteWholeFile(dir / "y.txt", "=ybegin line=128 size=3 name=y.bin\r\nabc\r\n=yend size=3 crc32=12345678\r\n");
    run.args = {"decode", "--no-settings", "--json", "y.txt"};
    const std::string yenc = Parsed(RunConsole(run).out, dir.path);
    EXPECT_NE(yenc.find("\"result\": \"bad-checksums\""), std::string::npos) << yenc;

    // Standard output carries the results: it cannot carry the data too.
    for (const char* data : {"--stdout", "-o-"}) {
        run.args = {"decode", "--no-settings", "--json", data, "in.uue"};
        EXPECT_EQ(RunConsole(run).status, 2) << data;
    }
}

// A test decodes and checks as a decode does, with its statuses, and writes
// nothing, not even over a file that is there.
TEST(ConsoleJson, TestWritesNothingAndExitsAsADecode)
{
    TempDir dir;
    WriteWholeFile(dir / "whole.uue", Section("644", "one") + Section("644", "there"));
    WriteWholeFile(dir / "there", "old");
    WriteWholeFile(dir / "cut.uue", Section("644", "two", false));
    const struct {
        const char* input;
        int status;
    } cases[] = {{"whole.uue", 0}, {"cut.uue", 1}};
    for (const auto& c : cases) {
        CONSOLERUN run;
        run.cwd = dir.path;
        run.args = {"decode", "--no-settings", "--test", c.input};
        const CONSOLERESULT r = RunConsole(run);
        EXPECT_EQ(r.status, c.status) << c.input << r.out << r.err;
        EXPECT_NE(r.out.find("Testing only: no file is written."), std::string::npos) << r.out;
    }
    EXPECT_FALSE(FileExists(dir / "one"));
    EXPECT_FALSE(FileExists(dir / "two"));
    EXPECT_EQ(ReadWholeFile(dir / "there"), "old");
}

// --keep-mode takes the begin line's bits less the umask and never the
// special ones; without it the default mode stays.
TEST(ConsoleJson, KeepModeTakesTheBeginLinesPermissions)
{
    TempDir dir;
    WriteWholeFile(dir / "in.uue", Section("4755", "prog") + Section("0600", "secret") + Section("777", "open"));
    const mode_t before = umask(022);
    const struct {
        bool keep;
        mode_t prog, secret, open;
    } cases[] = {{true, 0755, 0600, 0755}, {false, 0644, 0644, 0644}};
    for (const auto& c : cases) {
        CONSOLERUN run;
        run.cwd = dir.path;
        run.args = {"decode", "--no-settings", "--overwrite", "-q", "in.uue"};
        if (c.keep)
            run.args.push_back("--keep-mode");
        EXPECT_EQ(RunConsole(run).status, 0);
        for (const auto& [name, mode] : {std::pair{"prog", c.prog}, {"secret", c.secret}, {"open", c.open}}) {
            struct stat info {};
            ASSERT_EQ(stat((dir / name).c_str(), &info), 0) << name;
            EXPECT_EQ(info.st_mode & 07777, mode) << name << (c.keep ? " kept" : " default");
        }
    }
    umask(before);
}

}  // namespace
