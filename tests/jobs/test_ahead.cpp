// Sets decoded ahead on workers: the log, the reports, the questions, the
// files written and their bytes are those of a decode on one thread, and a
// name taken after a worker looked is never replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "jobs/ahead.h"
#include "jobs/decodetest.h"
#include "jobs/inputset.h"
#include "yenctext.h"

namespace {

using Lines = std::vector<std::string>;

// A section cut after its first half of lines: a posting of each half with
// its numbering in the subject.
std::vector<std::string> Halves(const std::string& name, const std::string& bytes)
{
    const std::string text = UuSection(name, bytes);
    size_t cut = 0;
    for (int lines = 0; lines < 8; ++lines)
        cut = text.find('\n', cut) + 1;
    return {"Subject: " + name + " (1/2)\n\n" + text.substr(0, cut),
            "Subject: " + name + " (2/2)\n\n" + text.substr(cut)};
}

struct SETCASE {
    const char* what;
    // Input names and texts; a text of "" is an input that is not there.
    std::vector<std::pair<std::string, std::string>> inputs;
    // Files in the output folder before the decode.
    std::vector<std::string> existing = {};
    // The user's stop: -1 never, 0 before the set, n after the count of
    // input n.
    int stopAfter = -1;
};

// What a decode gave its host and left in its folder, the run's own folder
// written ROOT.
struct OUTCOME {
    DecodeResult result;
    Lines log;
    std::vector<FAILURE> failures;
    std::vector<ASKED> asked;
    Lines written;
    std::map<std::string, std::string> files;
};

std::string Rooted(std::string text, const std::string& root)
{
    for (size_t at; (at = text.find(root)) != std::string::npos;)
        text.replace(at, root.size(), "ROOT");
    return text;
}

class DecodeAhead : public DecodeTest {
protected:
    void TearDown() override { DecodeJobs = 1; }

    OUTCOME Run(const SETCASE& c, int jobs)
    {
        DecodeJobs = jobs;
        const std::string root = Folder("jobs" + std::to_string(jobs) + "-" + std::to_string(++round_));
        const std::string out = root + "out/";
        std::filesystem::create_directories(out);
        for (const std::string& name : c.existing)
            WriteWholeFile(out + name, "kept\n");
        std::vector<SETINPUT> inputs;
        for (const auto& [name, text] : c.inputs) {
            if (!text.empty())
                WriteWholeFile(root + name, text);
            inputs.push_back({root + name, root + name});
        }
        Settings.OutDir = out;
        RECORDINGHOST host;
        host.stop = c.stopAfter == 0;
        int counted = 0;
        host.onLog = [&](const std::string& line) {
            if (line.rfind("Processed ", 0) == 0 && ++counted == c.stopAfter)
                host.stop = true;
        };
        OUTCOME outcome;
        outcome.result = DecodeInputSet(Settings, inputs, host);
        for (const std::string& line : host.log)
            outcome.log.push_back(Rooted(line, root));
        for (FAILURE failure : host.failures) {
            failure.file = Rooted(failure.file, root);
            failure.reason = Rooted(failure.reason, root);
            outcome.failures.push_back(failure);
        }
        for (const ASKED& asked : host.asked)
            outcome.asked.push_back({asked.kind, Rooted(asked.path, root)});
        for (const std::string& path : host.written)
            outcome.written.push_back(Rooted(path, root));
        for (const std::string& name : Listing(out))
            outcome.files[name] = ReadWholeFile(out + name);
        return outcome;
    }

    void ExpectSame(const SETCASE& c)
    {
        SCOPED_TRACE(c.what);
        const OUTCOME one = Run(c, 1);
        const OUTCOME many = Run(c, 4);
        EXPECT_EQ(many.result, one.result);
        EXPECT_EQ(many.log, one.log);
        EXPECT_EQ(many.failures, one.failures);
        EXPECT_EQ(many.asked, one.asked);
        EXPECT_EQ(many.written, one.written);
        EXPECT_EQ(many.files, one.files);
    }

private:
    int round_ = 0;
};

TEST_F(DecodeAhead, LogAndFilesAreThoseOfOneThread)
{
    const std::string a = RandomBytes(5000, 1), b = RandomBytes(777, 2), c = RandomBytes(3000, 3), d = RandomBytes(4100, 4);
    const std::vector<std::string> halves = Halves("joined.bin", d);
    std::string bad = UuSection("bad.bin", c);
    bad[bad.find('\n', bad.find('\n') + 1) - 3] ^= 1;
    const std::string yenc = RandomBytes(2000, 5);
    const SETCASE cases[] = {
        {"complete sections",
         {{"one.uue", UuSection("a.bin", a) + "text\n" + UuSection("b.bin", b)},
          {"two.uue", UuSection("c.bin", c)},
          {"three.xxe", "begin 644 x.bin\n" + AlphabetBody(b, XxChars) + "end\n"},
          {"four.uue", UuSection("d.bin", d)}}},
        {"failures",
         {{"none.txt", "no section here\n"},
          {"cut.uue", UuSection("cut.bin", a).substr(0, 200)},
          {"bad.uue", bad},
          {"gone.uue", ""},
          {"noname.uue", "begin 644 \n" + UuBody(b) + "end\n"},
          {"fine.uue", UuSection("fine.bin", b)}}},
        {"existing names and names of two inputs",
         {{"one.uue", UuSection("there.bin", a) + UuSection("twice.bin", b) + UuSection("twice.bin", c)},
          {"two.uue", UuSection("both.bin", c)},
          {"three.uue", UuSection("both.bin", d) + UuSection("free.bin", b)}},
         {"there.bin"}},
        {"parts across inputs",
         {{"first.txt", halves[0]}, {"mid.uue", UuSection("mid.bin", b)}, {"second.txt", halves[1]},
          {"after.uue", UuSection("after.bin", c)}}},
        {"yEnc files and parts",
         {{"single.yenc", YencSingle("single.bin", yenc)},
          {"p1.yenc", YencPart("parts.bin", yenc, 1, 2, 1, 1000)},
          {"plain.uue", UuSection("plain.bin", a)},
          {"p2.yenc", YencPart("parts.bin", yenc, 2, 2, 1001, 2000)}}},
        {"a stop before the set",
         {{"one.uue", UuSection("a.bin", a)}, {"two.uue", UuSection("b.bin", b)}},
         {},
         0},
        {"a stop after an input",
         {{"one.uue", UuSection("a.bin", a)},
          {"two.uue", UuSection("b.bin", b)},
          {"three.uue", UuSection("c.bin", c)},
          {"four.uue", UuSection("d.bin", d)}},
         {},
         2},
    };
    for (const SETCASE& c : cases)
        ExpectSame(c);
}

// The worker found the name free; someone takes it before the input's turn
// publishes the file: the name is asked about as one taken meanwhile, and
// what is there stays.
TEST_F(DecodeAhead, ANameTakenAfterTheWorkerLookedIsNeverReplaced)
{
    DecodeJobs = 4;
    const std::string out = Folder("out");
    Settings.OutDir = out;
    const std::string one = Input(UuSection("one.bin", RandomBytes(900, 1)), "one.uue");
    const std::string two = Input(UuSection("two.bin", RandomBytes(900, 2)), "two.uue");
    host.onLog = [&](const std::string& line) {
        if (line == "Processing input file: " + two)
            WriteWholeFile(out + "two.bin", "someone else's\n");
    };
    EXPECT_EQ(DecodeInputSet(Settings, {{one, one}, {two, two}}, host), DecodeResult::Incomplete);
    EXPECT_EQ(ReadWholeFile(out + "two.bin"), "someone else's\n");
    EXPECT_EQ(ReadWholeFile(out + "one.bin"), RandomBytes(900, 1));
    EXPECT_EQ(host.asked, (std::vector<ASKED>{{Question::NameTakenMeanwhile, out + "two.bin"}}));
    EXPECT_EQ(Listing(out), (std::set<std::string>{"one.bin", "two.bin"}));
}

}  // namespace
