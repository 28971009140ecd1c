// Launching decoded files with the programs a test profile names. The
// programs are small scripts that write the arguments they were given.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/apphost.h"
#include "jobs/decodetest.h"
#include "jobs/inputfile.h"
#include "jobs/launch.h"

namespace {

using Lines = std::vector<std::string>;

using Runs = std::vector<Lines>;

class LaunchTest : public DecodeTest {
protected:
    std::string profile = TestConfigDir() + "/zolterra/WIN.INI";
    std::string records = Folder("records");

    void SetUp() override
    {
        DecodeTest::SetUp();
        std::filesystem::create_directories(TestConfigDir() + "/zolterra");
    }
    void TearDown() override
    {
        std::filesystem::remove(profile);
        DecodeTest::TearDown();
    }

    // A script that writes how it was started and its arguments, one a line,
    // into a record file of its own.
    std::string Recorder(const std::string& name)
    {
        std::string path = dir / name;
        WriteWholeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + dir.path + "/tmp.'$$ && mv '" +
                                 dir.path + "/tmp.'$$ '" + records + "run.'$$\n");
        chmod(path.c_str(), 0755);
        return path;
    }
    void Profile(const std::string& programs, const std::string& extensions)
    {
        WriteWholeFile(profile, "[Windows]\nPrograms=" + programs + "\n\n[Extensions]\n" + extensions);
    }
    // The runs recorded, in sorted order, once there are at least `count`,
    // or whatever there is after ten seconds. Taken runs are removed.
    Runs TakeRuns(size_t count)
    {
        for (int i = 0; i < 1000 && Listing(records).size() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Runs runs;
        for (const std::string& name : Listing(records)) {
            std::string text = ReadWholeFile(records + name);
            Lines lines;
            for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
                lines.push_back(text.substr(start, end - start));
            runs.push_back(lines);
            std::filesystem::remove(records + name);
        }
        std::sort(runs.begin(), runs.end());
        return runs;
    }
};

}  // namespace

TEST_F(LaunchTest, AssociatedProgramGetsThePathAsOneArgument)
{
    const std::string rec = Recorder("rec.sh");
    const std::string caret = Recorder("rec^.dat");
    Profile("com exe bat pif",
            "TXT=" + rec + " ^.txt\nGIF=   " + rec + "   \nDAT=" + caret + "\nLOG=" + rec + "^.log\n");
    struct Case {
        const char *path, *ext;
        Lines run;
    } cases[] = {
        {"/out dir/README.TXT", "TXT", {rec, "/out dir/README.TXT"}},
        {"/out/readme.txt", "txt", {rec, "/out/readme.txt"}},
        {"/out/PIC.BMP", "gif", {rec, "/out/PIC.BMP"}},
        {"/out/x.dat", "dat", {caret, "/out/x.dat"}},
        {"-x.txt", "txt", {rec, "./-x.txt"}},
        {"sub/x.txt", "txt", {rec, "sub/x.txt"}},
    };
    for (const Case& c : cases) {
        LaunchDecodedFile(JobHost(), c.path, c.ext);
        EXPECT_EQ(TakeRuns(1), Runs{c.run}) << c.path;
    }
    EXPECT_TRUE(answers.boxRequests.empty());
}

TEST_F(LaunchTest, ProgramsRunOnlyWhenTheUserAgrees)
{
    Profile("com exe bat pif", "");
    const std::string tool = Recorder("tool.exe");
    const std::string bare = Recorder("tool");
    const std::string question = " is a program. Do you want to run it?";
    struct Case {
        std::string path, ext;
        int answer;
    } cases[] = {
        {tool, "exe", IDNO},
        {tool, "EXE", IDYES},
        {tool, "ba", IDYES},
        {tool, "", IDYES},
        {bare, "", IDYES},
        {"tool", "", IDYES},
    };
    {
        InFolder inDir(dir.path);
        for (const Case& c : cases) {
            answers.boxes.push_back(c.answer);
            LaunchDecodedFile(JobHost(), c.path.c_str(), c.ext.c_str());
        }
    }
    // Started last, so that a program that should not have run has had its chance.
    const std::string sentinel = Recorder("zz-sentinel");
    ASSERT_GT(WinExec(sentinel.c_str(), SW_SHOWNORMAL), 31u);

    // A bare name runs the file in the current folder, not a program of that name.
    EXPECT_EQ(TakeRuns(6), (Runs{{"./tool"}, {bare}, {tool}, {tool}, {tool}, {sentinel}}));
    ASSERT_EQ(answers.boxRequests.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(answers.boxRequests[i].owner, nullptr);
        EXPECT_EQ(answers.boxRequests[i].text, cases[i].path + question);
        EXPECT_EQ(answers.boxRequests[i].caption, "Zolterra");
        // No is the default button: Enter alone runs nothing.
        EXPECT_EQ(answers.boxRequests[i].type, static_cast<UINT>(MB_YESNO | MB_DEFBUTTON2));
    }
}

TEST_F(LaunchTest, NoProgramNoLaunch)
{
    const std::string rec = Recorder("rec.sh");
    Profile("com exe", "XYZ=\nBLK=   \t\nTXT=" + rec + "\n");
    LaunchDecodedFile(JobHost(), "/out/a.xyz", "xyz");
    LaunchDecodedFile(JobHost(), "/out/a.blk", "blk");
    LaunchDecodedFile(JobHost(), "/out/last.txt", "txt");
    EXPECT_EQ(TakeRuns(1), (Runs{{rec, "/out/last.txt"}}));
    EXPECT_TRUE(answers.boxRequests.empty());
}

TEST_F(LaunchTest, DecodeLaunchesEachCompleteSection)
{
    const std::string rec = Recorder("rec.sh");
    Profile("com exe", "TXT=" + rec + "\nGIF=" + rec + " gif\n");
    Settings.LaunchDecoded = 1;
    Settings.OutDir = Folder("out");
    WriteWholeFile(Settings.OutDir + "PIC.GIF", "old");
    std::string bad = "begin 644 bad.txt\n#86)C\n`\nend\nsize 4\n";
    std::string in = Input(bad + UuSection("good.txt", "abc") + UuSection("PIC.GIF", "abc"));
    answers.Choose(Settings.OutDir + "PIC.BMP");
    DecodeInputFile(Settings, in.c_str(), JobHost());
    const std::string sentinel = Recorder("zz-sentinel");
    ASSERT_GT(WinExec(sentinel.c_str(), SW_SHOWNORMAL), 31u);
    // The extension of the begin line chooses the program, whatever name the
    // file was saved under; the section that failed launches nothing.
    EXPECT_EQ(TakeRuns(3), (Runs{{rec, Settings.OutDir + "PIC.BMP"}, {rec, Settings.OutDir + "good.txt"}, {sentinel}}));
    Settings.LaunchDecoded = 0;
}

TEST_F(LaunchTest, ADecodedScriptRunsOnYesWithItsExecuteBitSet)
{
    // The decoded file has no execute bit; Yes sets the owner's on that file
    // alone, and it runs.
    Profile("sh", "");
    Settings.LaunchDecoded = 1;
    Settings.OutDir = Folder("out");
    const std::string marker = dir / "marker";
    const std::string script = "#!/bin/sh\necho ran > '" + marker + "'\n";
    std::string in = Input(UuSection("hello.sh", script) + UuSection("other.sh", script));
    answers.boxes.assign({IDYES, IDNO});
    DecodeInputFile(Settings, in.c_str(), JobHost());
    Settings.LaunchDecoded = 0;

    for (int i = 0; i < 1000 && !FileExists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadWholeFile(marker), "ran\n");
    struct stat info;
    ASSERT_EQ(stat((Settings.OutDir + "hello.sh").c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IXUSR);
    ASSERT_EQ(stat((Settings.OutDir + "other.sh").c_str(), &info), 0);
    EXPECT_FALSE(info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
    ASSERT_EQ(answers.boxRequests.size(), 2u);
    EXPECT_EQ(answers.boxRequests[0].text, Settings.OutDir + "hello.sh is a program. Do you want to run it?");
    for (const std::string& line : log.lines)
        EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
}

TEST_F(LaunchTest, AProgramThatCannotStartLogsOneErrorWithTheReason)
{
    Profile("sh exe", "DOC=/zolt/no/such/viewer\n");
    const std::string noInterpreter = dir / "a.sh";
    WriteWholeFile(noInterpreter, "#!/zolt/no/such/shell\n");
    const std::string notAProgram = dir / "b.exe";
    WriteWholeFile(notAProgram, std::string("\x7f\x01\x02garbage", 10));
    const std::string link = dir / "c.sh";
    std::filesystem::create_symlink(noInterpreter, link);
    struct Case {
        std::string path, ext, line;
    } cases[] = {
        {noInterpreter, "sh", "ERROR: could not run " + noInterpreter + ": not a program this system can start"},
        {notAProgram, "exe", "ERROR: could not run " + notAProgram + ": not a program this system can start"},
        {dir / "gone.sh", "sh", "ERROR: could not run " + dir / "gone.sh" + ": No such file or directory"},
        // The execute bit is never set through a link.
        {link, "sh", "ERROR: could not run " + link + ": Too many levels of symbolic links"},
        {dir / "letter.doc", "doc", "ERROR: could not open " + dir / "letter.doc" + " with /zolt/no/such/viewer: not found"},
    };
    for (const Case& c : cases) {
        log.lines.clear();
        answers.boxes.assign({IDYES});
        LaunchDecodedFile(JobHost(), c.path.c_str(), c.ext.c_str());
        EXPECT_EQ(log.lines, Lines{c.line}) << c.path;
    }
}
