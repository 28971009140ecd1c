// What a decode and an encode leave under their names when the user stops
// them, when a name is taken while a section or an encode runs, and the
// results that tell the caller whether everything succeeded.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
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
