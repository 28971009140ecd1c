// Messages sent in pieces (message/partial): the pieces in a mailbox's
// messages, in any order, joined and decoded as the message they enclose,
// and what missing, repeated and stray pieces give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/decodetest.h"
#include "jobs/inputfile.h"

namespace {

using Lines = std::vector<std::string>;

const std::string Name = "message/partial abc@example.org";

// The enclosed message: a note and an attachment in base64.
std::string Enclosed(const std::string& bytes)
{
    return "From: a@example.org\nSubject: the file\nMessage-ID: <inner@example.org>\nMIME-Version: 1.0\n"
           "Content-Type: multipart/mixed; boundary=\"b\"\n\n"
           "--b\nContent-Type: text/plain\n\nSee the file.\n"
           "--b\nContent-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"data.bin\"\n"
           "Content-Transfer-Encoding: base64\n\n" +
           Base64(bytes) + "--b--\n";
}

// The text cut into pieces before each of the given lines.
std::vector<std::string> Split(const std::string& text, const std::vector<size_t>& cuts)
{
    std::vector<std::string> pieces(1);
    size_t line = 0;
    for (size_t at = 0; at < text.size(); ++line) {
        const size_t end = text.find('\n', at) + 1;
        if (pieces.size() <= cuts.size() && line == cuts[pieces.size() - 1])
            pieces.emplace_back();
        pieces.back() += text.substr(at, end - at);
        at = end;
    }
    return pieces;
}

// The outer header block of a piece; only the last one gives the total.
std::string PieceHeaders(const std::vector<std::string>& pieces, size_t number)
{
    const std::string n = std::to_string(number), total = std::to_string(pieces.size());
    return "From: b@example.org\nTo: c@example.org\nSubject: the file (" + n + "/" + total +
           ")\nMessage-ID: <outer" + n + "@example.org>\nMIME-Version: 1.0\n"
           "Content-Type: message/partial; id=\"abc@example.org\";\n number=" +
           n + (number == pieces.size() ? "; total=" + total : "") + "\n";
}

// A mailbox message that is piece number (from 1), with the separator line
// a mailbox puts after each message.
std::string Piece(const std::vector<std::string>& pieces, size_t number)
{
    return "From b@example.org Mon Jan  1 00:00:00 2024\n" + PieceHeaders(pieces, number) + "\n" +
           pieces[number - 1] + "\n";
}

// One mail whose parts are the pieces: the last line break of each is the
// boundary's.
std::string PiecesAsParts(const std::vector<std::string>& pieces, const std::vector<size_t>& order)
{
    std::string mail = "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"m\"\n\n";
    for (size_t number : order)
        mail += "--m\n" + PieceHeaders(pieces, number) + "\n" + pieces[number - 1] + "\n";
    return mail + "--m--\n";
}

// The log of the rebuilt message's decode, its file whole.
Lines Rebuilt(const std::string& output, const std::string& bytes)
{
    return {" ",
            "Processing input file: " + Name,
            " ",
            "Creating data.bin as " + output,
            "base64 part 2 of " + Name,
            "Line count: " + std::to_string((4 * ((bytes.size() + 2) / 3) + 75) / 76),
            "Decoded " + std::to_string(bytes.size()) + " bytes, CRC-32 " + CrcOf(bytes) + ".",
            "Processed 1 output file."};
}

}  // namespace

TEST_F(DecodeTest, PiecesOfAMessageJoinInAnyOrder)
{
    const std::string bytes = RandomBytes(6000, 21);
    const std::string enclosed = Enclosed(bytes);
    const std::vector<std::string> thirds = Split(enclosed, {40, 80});
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        std::vector<size_t> order;
        bool asParts;
    } cases[] = {
        {"in order", thirds, {1, 2, 3}, false},
        {"shuffled", thirds, {3, 1, 2}, false},
        {"the last first", thirds, {3, 2, 1}, false},
        // The enclosed message's header block runs on into the second piece.
        {"headers cut", Split(enclosed, {2, 60}), {2, 1, 3}, false},
        // The pieces as parts of one mail: each gives its last line break
        // to the boundary, as in a mailbox the separator line goes.
        {"as parts", Split(enclosed, {2, 60}), {2, 1, 3}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RECORDINGHOST caseHost;
        std::string box;
        for (size_t number : c.order)
            box += Piece(c.pieces, number);
        const std::string in = Input(c.asParts ? PiecesAsParts(c.pieces, c.order) : box, "box.mbox");
        EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), caseHost), DecodeResult::Complete);
        // With no output folder the files go beside the input.
        EXPECT_EQ(caseHost.log, Processing(in, Rebuilt(dir / "data.bin", bytes), 1));
        EXPECT_TRUE(caseHost.failures.empty());
        EXPECT_EQ(ReadWholeFile(dir / "data.bin"), bytes);
        std::filesystem::remove(dir / "data.bin");
    }
}

TEST_F(DecodeTest, APieceThereTwiceIsUsedOnce)
{
    Settings.OutDir = Folder("out");
    const std::string bytes = RandomBytes(6000, 22);
    std::vector<std::string> pieces = Split(Enclosed(bytes), {40, 80});
    std::string box = Piece(pieces, 2) + Piece(pieces, 1);
    // The second copy, cut short, would spoil the attachment.
    pieces[1].resize(100);
    box += Piece(pieces, 2) + Piece(pieces, 3);
    const std::string in = Input(box, "box.mbox");
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Complete);
    Lines expected{"Part 2 of " + Name + " is there twice; the first copy is used."};
    const Lines rebuilt = Rebuilt(Settings.OutDir + "data.bin", bytes);
    expected.insert(expected.end(), rebuilt.begin(), rebuilt.end());
    EXPECT_EQ(host.log, Processing(in, expected, 1));
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "data.bin"), bytes);
}

TEST_F(DecodeTest, MissingPiecesAreNamedAndNothingIsDecoded)
{
    Settings.OutDir = Folder("out");
    const std::string enclosed = Enclosed(RandomBytes(6000, 23));
    const std::vector<std::string> thirds = Split(enclosed, {40, 80});
    const std::vector<std::string> fifths = Split(enclosed, {20, 40, 60, 80});
    struct Case {
        const char* what;
        const std::vector<std::string>& pieces;
        std::vector<size_t> order;
        std::string missing;
    } cases[] = {
        {"one", thirds, {3, 1}, Name + " is missing part 2 of 3"},
        {"several", fifths, {5, 3, 1}, Name + " is missing parts 2, 4 of 5"},
        {"the first", thirds, {2, 3}, Name + " is missing part 1 of 3"},
        // Only the last piece gives the total.
        {"the last", thirds, {1, 2}, Name + " is missing the parts after 2 (no part gave the total)"},
        {"the last and more", fifths, {3, 1},
         Name + " is missing part 2 and the parts after 3 (no part gave the total)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RECORDINGHOST caseHost;
        std::string box;
        for (size_t number : c.order)
            box += Piece(c.pieces, number);
        const std::string in = Input(box, "box.mbox");
        EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), caseHost), DecodeResult::Incomplete);
        EXPECT_EQ(caseHost.log, Processing(in, {" ", "ERROR: " + c.missing}, 1));
        // The report names the input the last piece came in.
        EXPECT_EQ(caseHost.failures, (std::vector<FAILURE>{{FailureKind::Damaged, in, 0, c.missing}}));
        EXPECT_TRUE(Listing(Settings.OutDir).empty());
    }
}

TEST_F(DecodeTest, APiecePastTheTotalSpoilsTheMessage)
{
    Settings.OutDir = Folder("out");
    const std::string bytes = RandomBytes(3000, 24);
    const std::vector<std::string> pieces = Split(Enclosed(bytes), {30, 50});
    std::string stray = Piece(pieces, 2);
    stray.replace(stray.find("number=2"), 8, "number=4");
    const std::string in = Input(Piece(pieces, 1) + stray + Piece(pieces, 2) + Piece(pieces, 3), "box.mbox");
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Incomplete);
    Lines expected{"ERROR: part 4 of " + Name + " lies past its total of 3"};
    const Lines rebuilt = Rebuilt(Settings.OutDir + "data.bin", bytes);
    expected.insert(expected.end(), rebuilt.begin(), rebuilt.end());
    EXPECT_EQ(host.log, Processing(in, expected, 1));
    EXPECT_EQ(host.failures,
              (std::vector<FAILURE>{{FailureKind::Damaged, Name, 0, "part 4 lies past its total of 3"}}));
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "data.bin"), bytes);
}

TEST_F(DecodeTest, AStopAmongThePiecesDecodesNothing)
{
    Settings.OutDir = Folder("out");
    const std::vector<std::string> pieces = Split(Enclosed(RandomBytes(6000, 25)), {40, 80});
    const std::string in = Input(Piece(pieces, 1) + Piece(pieces, 2) + Piece(pieces, 3), "box.mbox");
    host.onYield = [this] {
        if (host.yields == 100)
            host.stop = true;
    };
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Stopped);
    EXPECT_EQ(host.log, Processing(in, {"Stopped by the user: " + in + " not read to its end."}, 1));
    EXPECT_TRUE(Listing(Settings.OutDir).empty());
}
