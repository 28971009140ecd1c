// base64: the alphabet's decoder, character by character and in vector
// blocks, and the body reader of begin-base64 sections and MIME parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base64.h"
#include "core/coretest.h"
#include "core/crc32.h"
#include "core/lines.h"
#include "testutil.h"

namespace {

using Lines = std::vector<std::string>;

const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct DECODED {
    std::string bytes;
    unsigned long skipped;
    bool cutShort;
};

// The pieces decoded one after another, then finished.
DECODED Decode(const Lines& pieces)
{
    BASE64DECODER decoder;
    std::string bytes;
    for (const std::string& piece : pieces) {
        std::vector<unsigned char> out(piece.size() / 4 * 3 + Base64Slack + 3);
        const size_t n = decoder.Decode(piece.data(), piece.size(), out.data());
        bytes.append(reinterpret_cast<const char*>(out.data()), n);
    }
    unsigned char last[2];
    bytes.append(reinterpret_cast<const char*>(last), decoder.Finish(last));
    return {bytes, decoder.Skipped(), decoder.CutShort()};
}

struct BODY {
    std::string bytes;
    BASE64RESULT result;
    std::string next;  // the line the scanner hands over next; "|" at a fence
};

BODY DecodeBody(const std::string& text, Base64Kind kind, size_t chunk = 64 * 1024,
                const std::vector<FENCE>& fences = {})
{
    STRINGSOURCE source(text, chunk);
    LINEREADER reader(source);
    reader.SetFences(fences);
    RECORDER listener;
    SECTIONSCANNER scanner(reader, listener);
    STRINGSINK sink;
    BODY body;
    body.result = DecodeBase64Body(scanner, sink, kind, "x.bin", listener);
    body.bytes = sink.bytes;
    char line[ScanLineSize];
    if (scanner.Next(line, ScanLineSize) != ScanResult::NoLine)
        body.next = line;
    else if (reader.AtFence())
        body.next = "|";
    return body;
}

}  // namespace

TEST(Base64Decoder, GroupsPaddingAndWhatIsSkipped)
{
    struct Case {
        Lines pieces;
        std::string bytes;
        unsigned long skipped;
        bool cutShort;
    } cases[] = {
        {{""}, "", 0, false},
        {{"QUJD"}, "ABC", 0, false},
        {{"QUI="}, "AB", 0, false},
        {{"QQ=="}, "A", 0, false},
        {{"QU", "JD", "RA", "=="}, "ABCD", 0, false},
        {{"Q", "U", "I", "="}, "AB", 0, false},
        // Padding missing, or the data ending inside a group of four.
        {{"QQ="}, "A", 0, true},
        {{"QQ"}, "A", 0, true},
        {{"QUJ"}, "AB", 0, true},
        {{"QUJDR"}, "ABC", 0, true},
        // Characters outside the alphabet, a pad where none can stand, and
        // whatever follows the padding are skipped.
        {{"QU JD"}, "ABC", 1, false},
        {{"Q\rU\tJ-D\x80"}, "ABC", 4, false},
        {{"=QUJD"}, "ABC", 1, false},
        {{"Q=UJD"}, "ABC", 1, false},
        {{"QQ===", "QUJD"}, "A", 5, false},
        {{"QQ=x="}, "A", 1, false},
        {{"QUI=QUJD"}, "AB", 4, false},
    };
    for (const Case& c : cases) {
        const DECODED d = Decode(c.pieces);
        EXPECT_EQ(d.bytes, c.bytes) << testing::PrintToString(c.pieces);
        EXPECT_EQ(d.skipped, c.skipped) << testing::PrintToString(c.pieces);
        EXPECT_EQ(d.cutShort, c.cutShort) << testing::PrintToString(c.pieces);
    }
}

TEST(Base64Decoder, LinesOfEveryLengthDecodeAsEncoded)
{
    // Every line length from 1 to 150 bytes of data, so that the vector
    // blocks, their overlapping last block and the groups after them all
    // take part; each line once whole and once cut in two.
    for (size_t n = 1; n <= 150; ++n) {
        const std::string bytes = RandomBytes(n, static_cast<unsigned>(n));
        const std::string text = Base64Text(bytes);
        EXPECT_EQ(Decode({text}).bytes, bytes) << n;
        EXPECT_EQ(Decode({text.substr(0, n / 2), text.substr(n / 2)}).bytes, bytes) << n;
    }
}

TEST(Base64Decoder, EveryByteOutsideTheAlphabetAtEveryPlaceIsSkipped)
{
    const std::string bytes = RandomBytes(57, 5);
    const std::string line = Base64Text(bytes);  // 76 characters
    for (int c = 0; c < 256; ++c) {
        if (std::string(Alphabet).find(static_cast<char>(c)) != std::string::npos || c == '=' || c == 0)
            continue;
        for (size_t at = 0; at <= line.size(); ++at) {
            std::string junk = line;
            junk.insert(at, 1, static_cast<char>(c));
            const DECODED d = Decode({junk});
            ASSERT_EQ(d.bytes, bytes) << c << " at " << at;
            ASSERT_EQ(d.skipped, 1u) << c << " at " << at;
        }
    }
    // A NUL too, wherever it stands.
    std::string withNul = line;
    withNul.insert(40, 1, '\0');
    EXPECT_EQ(Decode({withNul}).bytes, bytes);
}

TEST(Base64Body, SectionsEndAtTheirTerminatorOrAtAnotherSection)
{
    struct Case {
        const char* what;
        std::string text;
        std::string bytes;
        unsigned long lines;
        unsigned long skipped, firstSkippedLine;
        bool cutShort, terminator, nextBegins;
        std::string next;
    } cases[] = {
        {"lines and the terminator", "QUJD\nREVG\n====\nafter\n", "ABCDEF", 2, 0, 0, false, true, false, "after\n"},
        {"CR LF", "QUJD\r\nREVG\r\n====\r\n", "ABCDEF", 2, 0, 0, false, true, false, ""},
        {"blanks after the terminator", "QUJD\n==== \t\n", "ABC", 1, 0, 0, false, true, false, ""},
        {"junk is counted with its line", "QUJD\nRE*VG\nR0hJ!\n====\n", "ABCDEFGHI", 3, 2, 2, false, true, false,
         ""},
        {"no terminator", "QUJD\n", "ABC", 1, 0, 0, false, false, false, ""},
        {"cut short", "QUJDRA\n====\n", "ABCD", 1, 0, 0, true, true, false, ""},
        {"a begin line is put back", "QUJD\nbegin 644 y\n`\nend\n", "ABC", 1, 0, 0, false, false, true,
         "begin 644 y\n"},
        {"so is a begin-base64 line", "QUJD\nbegin-base64 644 y\n====\n", "ABC", 1, 0, 0, false, false, true,
         "begin-base64 644 y\n"},
        {"and a yEnc line", "QUJD\n=ybegin line=128 size=3 name=y\n", "ABC", 1, 0, 0, false, false, true,
         "=ybegin line=128 size=3 name=y\n"},
        {"an empty line is no data", "QUJD\n\nREVG\n====\n", "ABCDEF", 2, 0, 0, false, true, false, ""},
    };
    for (const Case& c : cases)
        for (size_t chunk : {size_t{64 * 1024}, size_t{1}, size_t{5}}) {
            const BODY body = DecodeBody(c.text, Base64Kind::Section, chunk);
            EXPECT_EQ(body.bytes, c.bytes) << c.what << ", chunk " << chunk;
            EXPECT_EQ(body.result.bytes, static_cast<long long>(c.bytes.size())) << c.what;
            EXPECT_EQ(body.result.lines, c.lines) << c.what << ", chunk " << chunk;
            EXPECT_EQ(body.result.skipped, c.skipped) << c.what << ", chunk " << chunk;
            EXPECT_EQ(body.result.firstSkippedLine, c.firstSkippedLine) << c.what << ", chunk " << chunk;
            EXPECT_EQ(body.result.cutShort, c.cutShort) << c.what;
            EXPECT_EQ(body.result.terminator, c.terminator) << c.what;
            EXPECT_EQ(body.result.nextBegins, c.nextBegins) << c.what;
            EXPECT_EQ(body.next, c.next) << c.what << ", chunk " << chunk;
        }
}

TEST(Base64Body, PartsRunToTheirFence)
{
    const std::vector<FENCE> fences = {{"--b", true}};
    struct Case {
        const char* what;
        std::string text;
        std::string bytes;
        unsigned long skipped;
        bool cutShort;
        std::string next;
    } cases[] = {
        {"to the boundary", "QUJD\r\nREVG\r\n\r\n--b\r\n", "ABCDEF", 0, false, "|"},
        {"to the end", "QUJD\nREVG", "ABCDEF", 0, false, ""},
        {"a terminator is no end in a part", "QUJD\n====\nREVG\n", "ABCDEF", 4, false, ""},
        {"a begin line is junk and data", "QU\x01JD\nbegin 644 x\n", Decode({"QUJDbegin644x"}).bytes, 3, true, ""},
        {"cut mid-group at the boundary", "QUJDRUY\n--b--\n", "ABCEF", 0, true, "|"},
        {"a carriage return alone is junk", "QU\rJD\n", "ABC", 1, false, ""},
    };
    for (const Case& c : cases)
        for (size_t chunk : {size_t{64 * 1024}, size_t{1}, size_t{3}}) {
            const BODY body = DecodeBody(c.text, Base64Kind::Part, chunk, fences);
            EXPECT_EQ(body.bytes, c.bytes) << c.what << ", chunk " << chunk;
            EXPECT_EQ(body.result.skipped, c.skipped) << c.what << ", chunk " << chunk;
            EXPECT_EQ(body.result.cutShort, c.cutShort) << c.what;
            EXPECT_EQ(body.next, c.next) << c.what;
        }
}

TEST(Base64Body, LargeBodiesGoOutInBlocksWithTheirCrc)
{
    const std::string bytes = RandomBytes(1000000, 3);
    std::string text;
    const std::string encoded = Base64Text(bytes);
    for (size_t i = 0; i < encoded.size(); i += 76)
        text += encoded.substr(i, 76) + "\r\n";
    const BODY body = DecodeBody(text, Base64Kind::Part, 4093);
    EXPECT_EQ(body.bytes, bytes);
    EXPECT_EQ(body.result.crc, Crc32(0, bytes.data(), bytes.size()));
    EXPECT_EQ(body.result.lines, (encoded.size() + 75) / 76);
}

TEST(Base64Body, WriteErrorEndsTheBody)
{
    STRINGSOURCE source(std::string(200000, 'A') + "\n");
    LINEREADER reader(source);
    RECORDER listener;
    SECTIONSCANNER scanner(reader, listener);
    STRINGSINK sink;
    sink.FailAt(0, ENOSPC);
    const BASE64RESULT result = DecodeBase64Body(scanner, sink, Base64Kind::Part, "x.bin", listener);
    EXPECT_EQ(result.writeError, ENOSPC);
    EXPECT_EQ(listener.log, (Lines{"ERROR: error writing to x.bin: No space left on device"}));
}

TEST(Base64Body, BeginLinesAndTheirNames)
{
    struct Case {
        const char* line;
        bool begins;
        const char* name;
    } cases[] = {
        {"begin-base64 644 a b.txt\n", true, "a b.txt"},
        {"begin-base64  0755\t/tmp/x\r\n", true, "/tmp/x"},
        {"begin-base64 644\n", true, ""},
        {"begin-base64 644", true, ""},
        {"begin-base64 64x y\n", false, ""},
        {"begin-base64\t644 y\n", true, "y"},
        {"begin-base64644 y\n", false, ""},
        {"begin-base64 y\n", false, ""},
        {"begin 644 y\n", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsBase64BeginLine(c.line), c.begins) << c.line;
        if (c.begins) {
            EXPECT_EQ(Base64BeginName(c.line), c.name) << c.line;
        }
    }
}
