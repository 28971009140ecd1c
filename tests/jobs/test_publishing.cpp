// What a decode and an encode leave under their names when the user stops
// them, when a name is taken while a section or an encode runs, and the
// results that tell the caller whether everything succeeded.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "jobs/decodetest.h"
#include "jobs/inputfile.h"
#include "jobs/encode.h"

namespace {

using Asked = std::vector<ASKED>;

class Publishing : public DecodeTest {
protected:
    // Runs the action once, when a line starting with the text is logged.
    static void When(RECORDINGHOST& host, const std::string& start, std::function<void()> action)
    {
        host.onLog = [start, action = std::move(action)](const std::string& line) mutable {
            if (action && line.rfind(start, 0) == 0)
                std::exchange(action, nullptr)();
        };
    }
};

}  // namespace

TEST_F(Publishing, AStopPublishesNothingOfTheFileBeingWritten)
{
    Settings.OutDir = Folder("out");
    const std::string in = Input(UuSection("a.bin", RandomBytes(100000, 1)) + UuSection("b.bin", "abc"));
    When(host, "Creating a.bin", [this] { host.stop = true; });
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Stopped);
    EXPECT_EQ(host.log, Processing(in, {" ", "Creating a.bin as " + Settings.OutDir + "a.bin",
                                        "Stopped by the user: " + Settings.OutDir + "a.bin not written."}, 1));
    EXPECT_TRUE(Listing(dir / "out").empty());

    // The encoder stops as well, and leaves no text behind.
    WriteWholeFile(dir / "data", RandomBytes(100000, 2));
    RECORDINGHOST encoding;
    When(encoding, "Encoding ", [&encoding] { encoding.stop = true; });
    EXPECT_EQ(EncodeFile(Settings, encoding, "data", (dir / "data").c_str(), (Settings.OutDir + "data.uue").c_str()), EncodeResult::Failed);
    ASSERT_FALSE(encoding.log.empty());
    EXPECT_EQ(encoding.log.back(), "Stopped by the user: " + Settings.OutDir + "data.uue not written.");
    EXPECT_TRUE(Listing(dir / "out").empty());
}

TEST_F(Publishing, ANameTakenWhileTheSectionRanIsAskedForAgain)
{
    Settings.OutDir = Folder("out");
    const std::string data = RandomBytes(5000, 3);
    const std::string in = Input(UuSection("a.bin", data));
    const std::string name = Settings.OutDir + "a.bin";
    struct Case {
        const char* what;
        ANSWER answer;
        std::string lastLine;  // before the count
        std::string atName;    // what the name holds afterwards
        std::string elsewhere; // the other name chosen, "" for none
    } cases[] = {
        {"cancel passes the data over", {false, ""}, "File exists: " + name + ". User chose to bypass.",
         "planted", ""},
        {"another name", {true, Settings.OutDir + "other.bin"}, "sums: " + std::to_string(BsdSum(data)) + " 5 5000",
         "planted", Settings.OutDir + "other.bin"},
        {"the same name, replaced by choice", {true, name}, "sums: " + std::to_string(BsdSum(data)) + " 5 5000",
         data, ""},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir / "out");
        Folder("out");
        RECORDINGHOST host;
        host.answers = {c.answer};
        When(host, "Creating a.bin", [name] { WriteWholeFile(name, "planted"); });
        const DecodeResult result = DecodeInputFile(Settings, in.c_str(), host);
        EXPECT_EQ(result, c.answer.yes ? DecodeResult::Complete : DecodeResult::Incomplete) << c.what;
        EXPECT_EQ(host.asked, (Asked{{Question::NameTakenMeanwhile, name}})) << c.what;
        ASSERT_GE(host.log.size(), 2u);
        EXPECT_EQ(host.log[host.log.size() - 2], c.lastLine) << c.what;
        EXPECT_EQ(ReadWholeFile(name), c.atName) << c.what;
        std::set<std::string> names{"a.bin"};
        if (!c.elsewhere.empty()) {
            EXPECT_EQ(ReadWholeFile(c.elsewhere), data) << c.what;
            names.insert("other.bin");
        }
        EXPECT_EQ(Listing(dir / "out"), names) << c.what << ": no temporary file left";
    }
}

TEST_F(Publishing, ANameTakenAfterTheDecodeLearnedItsFolderIsNeverReplaced)
{
    // The decode reads its folder's names once when it starts: a name that
    // was free then is not looked up before its create, and one taken since
    // is met by the publish, asked about again and kept.
    Settings.OutDir = Folder("out");
    const std::string b = Settings.OutDir + "b.bin";
    const std::string outside = dir / "outside";
    auto plant = [b] { WriteWholeFile(b, "planted"); };
    auto link = [b, outside] { ASSERT_EQ(symlink(outside.c_str(), b.c_str()), 0); };
    const std::string twoNames = UuSection("a.bin", "abc") + UuSection("b.bin", "defg");
    struct Case {
        const char* what;
        std::string input;
        std::function<void()> before;  // before the decode starts
        std::function<void()> during;  // while the first section runs
        Question asked;
    } cases[] = {
        {"a file there when the decode starts", twoNames, plant, nullptr, Question::OutputExists},
        {"a file made while the decode runs", twoNames, nullptr, plant, Question::NameTakenMeanwhile},
        {"a link made while the decode runs", twoNames, nullptr, link, Question::NameTakenMeanwhile},
        {"a name the decode published itself", UuSection("b.bin", "abc") + UuSection("b.bin", "defg"), nullptr,
         nullptr, Question::OutputExists},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir / "out");
        Folder("out");
        WriteWholeFile(outside, "outside");
        const std::string in = Input(c.input);
        if (c.before)
            c.before();
        RECORDINGHOST host;
        if (c.during)
            When(host, "Creating ", c.during);
        EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Incomplete) << c.what;
        EXPECT_EQ(host.asked, (Asked{{c.asked, b}})) << c.what;
        ASSERT_GE(host.log.size(), 2u);
        EXPECT_EQ(host.log[host.log.size() - 2], "File exists: " + b + ". User chose to bypass.") << c.what;
        EXPECT_NE(ReadWholeFile(b), "defg") << c.what << ": never replaced";
        EXPECT_EQ(ReadWholeFile(outside), "outside") << c.what << ": never written through";
        const std::set<std::string> names =
            c.input == twoNames ? std::set<std::string>{"a.bin", "b.bin"} : std::set<std::string>{"b.bin"};
        EXPECT_EQ(Listing(dir / "out"), names) << c.what << ": no temporary file left";
    }
}

TEST_F(Publishing, AFolderSwappedForALinkWhileTheDecodeWaitsKeepsItsFiles)
{
    // The decode reads a FIFO, so that the test says when its input ends:
    // after the first file is published, the output folder is renamed and a
    // link to another folder put in its place, then the second section
    // comes. Both files stay in the folder the decode held, which the log
    // names, and the decode is not complete: its files are not where the
    // user looks for them.
    Settings.OutDir = Folder("out");
    Folder("other");
    const std::string fifo = dir / "in.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string out = dir / "out";
    const std::string moved = dir / "moved";
    std::thread writer([&] {
        const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        auto put = [fd](const std::string& text) { return write(fd, text.data(), text.size()) == ssize_t(text.size()); };
        EXPECT_TRUE(put(UuSection("a.bin", "abc")));
        for (int waited = 0; waited < 2000 && !FileExists(out + "/a.bin"); ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(rename(out.c_str(), moved.c_str()), 0);
        EXPECT_EQ(symlink("other", out.c_str()), 0);
        EXPECT_TRUE(put(UuSection("b.bin", "defg")));
        close(fd);
    });
    const DecodeResult result = DecodeInputFile(Settings, fifo.c_str(), host);
    writer.join();
    EXPECT_EQ(result, DecodeResult::Incomplete);
    EXPECT_TRUE(Listing(dir / "other").empty()) << "nothing through the link";
    EXPECT_EQ(Listing(moved), (std::set<std::string>{"a.bin", "b.bin"}));
    EXPECT_EQ(ReadWholeFile(moved + "/b.bin"), "defg");
    const std::string now = std::filesystem::canonical(moved).string();
    const std::string reason = "was moved while the job ran; its files are in " + now;
    ASSERT_GE(host.log.size(), 2u);
    EXPECT_EQ(host.log[host.log.size() - 2], "ERROR: the output folder " + out + " " + reason);
    EXPECT_EQ(host.failures, (std::vector<FAILURE>{{FailureKind::Other, out, 0, "the output folder " + reason}}));
    ASSERT_FALSE(host.written.empty());
    EXPECT_EQ(host.written.back(), now + "/b.bin");

    // An encode holds its folder from its create to its publish alike.
    std::filesystem::remove(out);
    std::filesystem::remove_all(moved);
    Folder("out");
    WriteWholeFile(dir / "data", "abc");
    RECORDINGHOST encoding;
    When(encoding, "Encoding ", [&] {
        EXPECT_EQ(rename(out.c_str(), moved.c_str()), 0);
        EXPECT_EQ(symlink("other", out.c_str()), 0);
    });
    EXPECT_EQ(EncodeFile(Settings, encoding, "data", (dir / "data").c_str(), (out + "/data.uue").c_str()),
              EncodeResult::Failed);
    EXPECT_TRUE(Listing(dir / "other").empty()) << "nothing through the link";
    EXPECT_EQ(Listing(moved), (std::set<std::string>{"data.uue"}));
    ASSERT_FALSE(encoding.log.empty());
    EXPECT_EQ(encoding.log.back(), "ERROR: the output folder " + out + " " + reason);
}

// The window program's encode handles a name taken meanwhile as a decode does.
TEST_F(Publishing, ANameTakenWhileTheEncodeRanIsAskedForAgain)
{
    Settings.OutDir = Folder("out");
    const std::string data = RandomBytes(5000, 4);
    WriteWholeFile(dir / "data", data);
    const std::string name = Settings.OutDir + "data.uue";
    const std::string other = Settings.OutDir + "other.uue";
    struct Case {
        const char* what;
        ANSWER answer;
        std::string lastLine;
        bool textAtName, textAtOther;
    } cases[] = {
        {"cancel passes the text over", {false, ""}, "File exists: " + name + ". User chose to bypass.", false, false},
        {"another name", {true, other}, "Encoding complete. 112 lines, 5000 bytes.", false, true},
        {"the same name, replaced by choice", {true, name}, "Encoding complete. 112 lines, 5000 bytes.", true, false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir / "out");
        Folder("out");
        RECORDINGHOST host;
        host.answers = {c.answer};
        When(host, "Encoding ", [name] { WriteWholeFile(name, "planted"); });
        EXPECT_EQ(EncodeFile(Settings, host, "data", (dir / "data").c_str(), name.c_str()),
                  c.answer.yes ? EncodeResult::Written : EncodeResult::Failed)
            << c.what;
        EXPECT_EQ(host.asked, (Asked{{Question::NameTakenMeanwhile, name}})) << c.what;
        ASSERT_FALSE(host.log.empty());
        EXPECT_EQ(host.log.back(), c.lastLine) << c.what;
        const std::string atName = ReadWholeFile(name);
        EXPECT_EQ(atName == "planted", !c.textAtName) << c.what;
        std::set<std::string> names{"data.uue"};
        if (c.textAtOther)
            names.insert("other.uue");
        EXPECT_EQ(Listing(dir / "out"), names) << c.what << ": no temporary file left";
        const std::string text = ReadWholeFile(c.textAtOther ? other : name);
        if (c.answer.yes) {
            EXPECT_NE(text.find("begin 600 data\r\n"), std::string::npos) << c.what;
            EXPECT_NE(text.find("end\r\n"), std::string::npos) << c.what;
        }
    }
}

TEST_F(Publishing, ResultsTellWhetherEverySectionWasDecodedWhole)
{
    Settings.OutDir = Folder("out");
    WriteWholeFile(Settings.OutDir + "taken.bin", "old");
    struct Case {
        const char* what;
        std::string text;
        DecodeResult result;
    } cases[] = {
        {"two whole sections", UuSection("a.bin", "abc") + UuSection("b.bin", "de"), DecodeResult::Complete},
        // The file is kept whole, but a check failed.
        {"bad checksums alone", "begin 644 c.bin\n#86)CX\n`\nend\nsize 3\n", DecodeResult::BadChecksums},
        {"a name passed over", UuSection("taken.bin", "abc"), DecodeResult::Incomplete},
        {"a size that does not match", "begin 644 d.bin\n#86)C\n`\nend\nsize 4\n", DecodeResult::Incomplete},
        {"no end line", "begin 644 e.bin\n#86)C\n", DecodeResult::Incomplete},
    };
    for (const Case& c : cases) {
        const std::string in = Input(c.text);
        RECORDINGHOST host;
        EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), c.result) << c.what;
    }
    EXPECT_EQ(DecodeInputFile(Settings, (dir / "missing.uue").c_str(), host), DecodeResult::NotOpened);
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "c.bin"), "abc") << "kept whole: checksums do not make a file partial";
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "d.bin"), "abc") << "a partial file is kept under its free name";
}
