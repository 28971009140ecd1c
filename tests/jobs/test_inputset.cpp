// Sets of inputs: the parts of a file joined across them in any order, by
// their numbering; the parts a file misses, a part read twice, parts
// without numbering, yEnc parts, and a file of another's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "jobs/decodetest.h"
#include "jobs/inputset.h"
#include "yenctext.h"

namespace {

using Lines = std::vector<std::string>;

// The text of the file cut into n pieces as a poster cuts it: the first has
// the begin line (after the lines before it), the last the zero-length
// line, "end" and the size line; line makes each data line.
Lines Pieces(const std::string& name, const std::string& bytes, size_t n,
             const std::function<std::string(const std::string&)>& line, const std::string& before = "")
{
    Lines lines{before + "begin 644 " + name + "\n"};
    for (size_t i = 0; i < bytes.size(); i += 45)
        lines.push_back(line(bytes.substr(i, 45)));
    lines.push_back(line(""));
    lines.push_back("end\n");
    lines.push_back("size " + std::to_string(bytes.size()) + "\n");
    Lines pieces(n);
    const size_t per = (lines.size() + n - 1) / n;
    for (size_t i = 0; i < lines.size(); ++i)
        pieces[std::min(i / per, n - 1)] += lines[i];
    return pieces;
}

Lines UuPieces(const std::string& name, const std::string& bytes, size_t n)
{
    return Pieces(name, bytes, n, [](const std::string& data) { return UuLine(data); });
}

// In the alphabet whose character for value v is chars[v], after the table
// block that gives it where table is set.
Lines AlphabetPieces(const std::string& name, const std::string& bytes, size_t n, const std::string& chars,
                     bool table)
{
    return Pieces(
        name, bytes, n, [&](const std::string& data) { return AlphabetLine(data, chars); },
        table ? TableBlock(chars) : "");
}

// A posting of a piece: headers, the body, a signature.
std::string Posting(const std::string& subject, const std::string& piece)
{
    return "From: poster@example.org\nNewsgroups: alt.test\nSubject: " + subject + "\n\n" + piece + "-- \nposter\n";
}

struct SETTEXT {
    std::string name;
    std::string text;
};

struct Case {
    const char* what;
    std::vector<SETTEXT> inputs;
    // The output files and their bytes; nullopt: not there.
    std::map<std::string, std::optional<std::string>> files;
    DecodeResult result;
    // Lines the log must hold.
    Lines logged;
};

class InputSet : public DecodeTest {
protected:
    void Run(const Case& c)
    {
        SCOPED_TRACE(c.what);
        const std::string out = Folder(std::string("out-") + std::to_string(++round_));
        Settings.OutDir = out;
        std::vector<SETINPUT> inputs;
        for (const SETTEXT& input : c.inputs) {
            const std::string path = Input(input.text, std::to_string(round_) + "-" + input.name);
            inputs.push_back({path, path});
        }
        RECORDINGHOST host;
        host.answers = answers;
        EXPECT_EQ(DecodeInputSet(Settings, inputs, host), c.result);
        for (const auto& [name, bytes] : c.files) {
            if (bytes)
                EXPECT_EQ(ReadWholeFile(out + name), *bytes) << name;
            else
                EXPECT_FALSE(std::filesystem::exists(out + name)) << name;
        }
        for (std::string line : c.logged) {
            const size_t at = line.find("OUT/");
            if (at != std::string::npos)
                line.replace(at, 4, out);
            for (size_t i = 0; i < c.inputs.size(); ++i) {
                const std::string mark = "IN" + std::to_string(i + 1);
                const size_t in = line.find(mark);
                if (in != std::string::npos)
                    line.replace(in, mark.size(), inputs[i].name);
            }
            EXPECT_NE(std::find(host.log.begin(), host.log.end(), line), host.log.end()) << line;
        }
        if (::testing::Test::HasFailure())
            for (const std::string& line : host.log)
                std::cerr << line << "\n";
    }
    std::deque<ANSWER> answers;

private:
    int round_ = 0;
};

TEST_F(InputSet, PartsAreJoinedByTheirNumberingInAnyOrder)
{
    const std::string a = RandomBytes(9000, 1);
    const Lines p = UuPieces("pic.bin", a, 3);
    const Lines five = UuPieces("pic.bin", a, 5);
    auto posted = [&](const Lines& pieces, const std::string& form, std::vector<int> order) {
        std::vector<SETTEXT> inputs;
        for (int n : order) {
            std::string subject = form;
            for (const char* mark : {"N", "T"}) {
                const size_t at = subject.find(mark);
                subject.replace(at, 1, std::to_string(*mark == 'N' ? n : static_cast<int>(pieces.size())));
            }
            inputs.push_back({"part" + std::to_string(n) + ".txt", Posting(subject, pieces[n - 1])});
        }
        return inputs;
    };
    const std::string summary1 = "Decoded 1 file from 3 inputs: 1 complete, 0 with bad checksums, 0 partial or not written.";
    const Lines joined{"Joining 3 parts of pic.bin as OUT/pic.bin", "Size check matched 9000 bytes."};
    const Case cases[] = {
        {"(n/N), shuffled", posted(p, "pic.bin (N/T)", {3, 1, 2}), {{"pic.bin", a}}, DecodeResult::Complete,
         {joined[0], joined[1], summary1, "Part 3 of 3 of \"pic.bin\"", "Part 2 of 3 of pic.bin"}},
        {"[0n/0N]", posted(p, "Pictures [0N/0T] pic.bin", {2, 3, 1}), {{"pic.bin", a}}, DecodeResult::Complete, joined},
        {"n/N at the end", posted(p, "pic.bin N/T", {1, 3, 2}), {{"pic.bin", a}}, DecodeResult::Complete, joined},
        {"part n of N", posted(p, "pic.bin - part N of T", {3, 2, 1}), {{"pic.bin", a}}, DecodeResult::Complete, joined},
        {"FILE n OF N", posted(p, "pic.bin FILE N OF T", {2, 1, 3}), {{"pic.bin", a}}, DecodeResult::Complete, joined},
        {"parts in order", posted(p, "pic.bin (N/T)", {1, 2, 3}), {{"pic.bin", a}}, DecodeResult::Complete, joined},
        {"a missing part", posted(p, "pic.bin (N/T)", {3, 1}),
         {{"pic.bin", a.substr(0, 3015) + a.substr(6075)}}, DecodeResult::Incomplete,
         {"ERROR: pic.bin is missing part 2 of 3",
          "Decoded 1 file from 2 inputs: 0 complete, 0 with bad checksums, 1 partial or not written."}},
        {"two missing parts", posted(five, "pic.bin (N/T)", {5, 3, 1}), {}, DecodeResult::Incomplete,
         {"ERROR: pic.bin is missing parts 2, 4 of 5", "Joining 3 parts of pic.bin as OUT/pic.bin"}},
        {"a part read twice", posted(p, "pic.bin (N/T)", {2, 1, 2, 3}), {{"pic.bin", a}}, DecodeResult::Complete,
         {"Part 2 of pic.bin was read twice; the copy from IN1 is used.",
          "Decoded 1 file from 4 inputs: 1 complete, 0 with bad checksums, 0 partial or not written."}},
        {"no begin line", posted(p, "pic.bin (N/T)", {2, 3}), {{"pic.bin", std::nullopt}}, DecodeResult::Incomplete,
         {"ERROR: no begin line for parts 2, 3 of \"pic.bin\""}},
    };
    for (const Case& c : cases)
        Run(c);
}

// Continuation parts are read in their file's alphabet: xxencoded parts in
// any order; parts in a table's alphabet once the part with the table and
// the begin line has been read. A part in that alphabet read before it is
// text like any other, and the file is missing it.
TEST_F(InputSet, PartsInTheAlphabetOfTheirFile)
{
    const std::string a = RandomBytes(9000, 9);
    const Lines xx = AlphabetPieces("xx.bin", a, 3, XxChars, false);
    const Lines odd = AlphabetPieces("odd.bin", a, 3, OddTable(), true);
    auto posted = [](const Lines& pieces, const std::string& name, std::vector<int> order) {
        std::vector<SETTEXT> inputs;
        for (int n : order)
            inputs.push_back({"part" + std::to_string(n), Posting(name + " (" + std::to_string(n) + "/3)", pieces[n - 1])});
        return inputs;
    };
    const Case cases[] = {
        {"xxencoded, shuffled", posted(xx, "xx.bin", {3, 1, 2}), {{"xx.bin", a}}, DecodeResult::Complete,
         {"Alphabet of xx.bin: xxencode", "Part 3 of 3 of \"xx.bin\"", "Joining 3 parts of xx.bin as OUT/xx.bin",
          "Size check matched 9000 bytes."}},
        {"a table's alphabet, the table first", posted(odd, "odd.bin", {1, 3, 2}), {{"odd.bin", a}},
         DecodeResult::Complete,
         {"Part 3 of 3 of odd.bin", "Part 2 of 3 of odd.bin", "Joining 3 parts of odd.bin as OUT/odd.bin",
          "Size check matched 9000 bytes."}},
        {"a table's alphabet, a part before the table", posted(odd, "odd.bin", {2, 1, 3}),
         {{"odd.bin", a.substr(0, 3015) + a.substr(6075)}}, DecodeResult::Incomplete,
         {"ERROR: odd.bin is missing part 2 of 3"}},
    };
    for (const Case& c : cases)
        Run(c);
}

// Of a part read twice the copy whose lines check is used, wherever the
// first copy went: straight into the output (its bytes are written over),
// or into the spill file before its file began.
TEST_F(InputSet, APartReadTwiceKeepsTheCopyWhoseLinesCheck)
{
    const std::string a = RandomBytes(9000, 10);
    const Lines p = UuPieces("two.bin", a, 3);
    // A data line that lost a character in the middle of part 2.
    std::string damaged = p[1];
    const size_t line = damaged.find('\n', damaged.size() / 2) + 1;
    damaged.erase(line + 20, 1);
    auto part = [&](int n, const std::string& piece) {
        return SETTEXT{"part" + std::to_string(n) + (piece == damaged ? "-bad" : ""),
                       Posting("two.bin (" + std::to_string(n) + "/3)", piece)};
    };
    const Case cases[] = {
        {"the bad copy in the output", {part(1, p[0]), part(2, damaged), part(2, p[1]), part(3, p[2])},
         {{"two.bin", a}}, DecodeResult::Complete,
         {"Part 2 of two.bin was read twice; the copy from IN3 is used.", "Size check matched 9000 bytes.",
          "Decoded 1 file from 4 inputs: 1 complete, 0 with bad checksums, 0 partial or not written."}},
        {"the bad copy before the begin line", {part(2, damaged), part(1, p[0]), part(2, p[1]), part(3, p[2])},
         {{"two.bin", a}}, DecodeResult::Complete,
         {"Part 2 of two.bin was read twice; the copy from IN3 is used."}},
        {"the good copy first", {part(1, p[0]), part(2, p[1]), part(2, damaged), part(3, p[2])}, {{"two.bin", a}},
         DecodeResult::Complete, {"Part 2 of two.bin was read twice; the copy from IN2 is used."}},
        {"the bad copy alone", {part(1, p[0]), part(2, damaged), part(3, p[2])}, {}, DecodeResult::Incomplete,
         {"Joining 3 parts of two.bin as OUT/two.bin"}},
    };
    for (const Case& c : cases)
        Run(c);
}

TEST_F(InputSet, PartsWithoutSubjects)
{
    const std::string a = RandomBytes(9000, 2);
    const Lines p = UuPieces("sep.bin", a, 3);
    const std::string dashes(21, '-');
    auto separated = [&](int n) {
        return SETTEXT{"sep" + std::to_string(n) + ".txt",
                     "Some words first.\n\n" + dashes + "\n--- part " + std::to_string(n) + " ---\n" + p[n - 1] +
                         dashes + "\n"};
    };
    const Case cases[] = {
        // A line of dashes reads as a data line of 13 bytes; a separator
        // right before the data and after it is never data.
        {"separator lines around the data", {separated(3), separated(1), separated(2)}, {{"sep.bin", a}},
         DecodeResult::Complete, {"Joining 3 parts of sep.bin as OUT/sep.bin", "Size check matched 9000 bytes."}},
        {"Part N of M of file NAME",
         {{"b.txt", "Part 2 of 2 of file sep.bin\n" + UuPieces("sep.bin", a, 2)[1]},
          {"a.txt", "Part 1 of 2 of file sep.bin\n" + UuPieces("sep.bin", a, 2)[0]}},
         {{"sep.bin", a}}, DecodeResult::Complete, {"Part 2 of 2 of \"sep.bin\""}},
        {"first lines of this program's part encoder",
         {{"x.002", "sep.bin (2/2)\n" + UuPieces("sep.bin", a, 2)[1]},
          {"x.001", "sep.bin (1/2)\n" + UuPieces("sep.bin", a, 2)[0]}},
         {{"sep.bin", a}}, DecodeResult::Complete, {"Joining 2 parts of sep.bin as OUT/sep.bin"}},
        {"no numbering: the order given", {{"1.txt", p[0]}, {"2.txt", p[1]}, {"3.txt", p[2]}}, {{"sep.bin", a}},
         DecodeResult::Complete,
         {"parts of sep.bin joined in the order given (no numbering)", "Next part of sep.bin"}},
        {"the last part missing", {{"1.txt", p[0]}, {"2.txt", p[1]}},
         {{"sep.bin", a.substr(0, 6075)}}, DecodeResult::Incomplete,
         {"ERROR: Input ended unexpectedly!", "ERROR: no `end' line"}},
    };
    for (const Case& c : cases)
        Run(c);
}

TEST_F(InputSet, PartsAcrossTheMessagesOfAMailbox)
{
    const std::string a = RandomBytes(9000, 3);
    const Lines p = UuPieces("box.bin", a, 3);
    auto message = [&](int n) {
        return "From poster@example.org Mon Jan  1 00:00:0" + std::to_string(n) +
               " 2024\nSubject: box.bin (" + std::to_string(n) + "/3)\n\n" + p[n - 1] + "\n";
    };
    Run({"one mailbox", {{"in.mbox", message(2) + message(1) + message(3)}}, {{"box.bin", a}},
         DecodeResult::Complete, {"Joining 3 parts of box.bin as OUT/box.bin", "Size check matched 9000 bytes."}});
    Run({"two mailboxes", {{"a.mbox", message(3) + message(1)}, {"b.mbox", message(2)}}, {{"box.bin", a}},
         DecodeResult::Complete, {"Joining 3 parts of box.bin as OUT/box.bin"}});
}

TEST_F(InputSet, YencPartsJoinAcrossInputs)
{
    const std::string a = RandomBytes(3000, 4);
    const Case c{"yEnc parts shuffled",
                 {{"y3", YencPart("y.bin", a, 3, 3, 2001, 3000)},
                  {"y1", YencPart("y.bin", a, 1, 3, 1, 1000)},
                  {"y2", YencPart("y.bin", a, 2, 3, 1001, 2000)}},
                 {{"y.bin", a}},
                 DecodeResult::Complete,
                 {"yEnc file y.bin: 3 parts joined",
                  "Decoded 1 file from 3 inputs: 1 complete, 0 with bad checksums, 0 partial or not written."}};
    Run(c);
    Run({"a yEnc part missing",
         {{"y3", YencPart("y.bin", a, 3, 3, 2001, 3000)}, {"y1", YencPart("y.bin", a, 1, 3, 1, 1000)}},
         {},
         DecodeResult::Incomplete,
         {"ERROR: y.bin is missing part 2 of 3"}});
}

TEST_F(InputSet, PartsOfAnotherFileWithTheSameNameStayApart)
{
    const std::string a = RandomBytes(6000, 5);
    const std::string b = RandomBytes(6000, 6);
    const Lines pa = UuPieces("pic.bin", a, 2);
    const Lines pb = UuPieces("pic.bin", b, 2);
    // The files are published in the order their begin lines came: the
    // holiday one finds the name taken.
    answers.push_back({true, Folder("out-1") + "other.bin"});
    Run({"two files called pic.bin",
         {{"h2", Posting("holiday pic.bin (2/2)", pa[1])},
          {"p1", Posting("party pic.bin (1/2)", pb[0])},
          {"h1", Posting("holiday pic.bin (1/2)", pa[0])},
          {"p2", Posting("party pic.bin (2/2)", pb[1])}},
         {{"pic.bin", b}, {"other.bin", a}},
         DecodeResult::Complete,
         {"Part 2 of 2 of \"holiday pic.bin\"", "Part 2 of 2 of pic.bin"}});
}

TEST_F(InputSet, CompleteSectionsAreDecodedWhenRead)
{
    const std::string a = RandomBytes(500, 7);
    const std::string b = RandomBytes(700, 8);
    Run({"two whole files",
         {{"a", UuSection("a.bin", a)}, {"b", UuSection("b.bin", b)}},
         {{"a.bin", a}, {"b.bin", b}},
         DecodeResult::Complete,
         {"Processed 1 output file.",
          "Decoded 2 files from 2 inputs: 2 complete, 0 with bad checksums, 0 partial or not written."}});
}

// A stop while a part of a file that has not begun is read: nothing of it
// was kept, and the set ends with nothing written.
TEST_F(InputSet, AStopInAPartBeforeItsFileBeganLeavesNothing)
{
    Settings.OutDir = Folder("out");
    const Lines p = UuPieces("pic.bin", RandomBytes(9000, 11), 3);
    const std::string second = Input(Posting("pic.bin (2/3)", p[1]), "p2");
    const std::string first = Input(Posting("pic.bin (1/3)", p[0]), "p1");
    RECORDINGHOST host;
    host.onLog = [&](const std::string& line) {
        if (line == "Part 2 of 3 of \"pic.bin\"")
            host.stop = true;
    };
    EXPECT_EQ(DecodeInputSet(Settings, {{second, second}, {first, first}}, host), DecodeResult::Stopped);
    EXPECT_TRUE(Listing(Settings.OutDir).empty());
}

// The inputs of a set whose files go to one folder share it, held from the
// set's start: a folder swapped for a link between two inputs takes no
// file of the second through the link, and the log says where they are.
TEST_F(InputSet, TheInputsShareTheFolderTheSetHeld)
{
    Settings.OutDir = Folder("out");
    Folder("other");
    const std::string out = dir / "out";
    const std::string moved = dir / "moved";
    const std::string first = Input(UuSection("a.bin", "abc"), "a.uue");
    const std::string second = Input(UuSection("b.bin", "defg"), "b.uue");
    RECORDINGHOST host;
    host.onLog = [&](const std::string& line) {
        if (line == "Processing input file: " + second) {
            EXPECT_EQ(rename(out.c_str(), moved.c_str()), 0);
            EXPECT_EQ(symlink("other", out.c_str()), 0);
        }
    };
    EXPECT_EQ(DecodeInputSet(Settings, {{first, first}, {second, second}}, host), DecodeResult::Incomplete);
    EXPECT_TRUE(Listing(dir / "other").empty()) << "nothing through the link";
    EXPECT_EQ(Listing(moved), (std::set<std::string>{"a.bin", "b.bin"}));
    const std::string told = "ERROR: the output folder " + out + " was moved while the job ran; its files are in " +
                             std::filesystem::canonical(moved).string();
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), told), 1);
}

}  // namespace
