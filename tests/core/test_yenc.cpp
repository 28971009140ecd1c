// The yEnc reader: its header and trailer lines, the name rules, CRC-32
// joined from parts, and the body decoder with every loop this processor
// runs, over inputs lent in buffers of every size that splits a line.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/coretest.h"
#include "core/crc32.h"
#include "core/yenc.h"
#include "yenctext.h"

namespace {

using Lines = std::vector<std::string>;

// The loops this processor runs, the byte loop first.
std::vector<YencLoop> Loops()
{
    std::vector<YencLoop> loops;
    for (YencLoop loop : {YencLoop::Bytes, YencLoop::Avx2, YencLoop::Avx512})
        if (RunsYencLoop(loop))
            loops.push_back(loop);
    return loops;
}

const char* LoopName(YencLoop loop)
{
    return loop == YencLoop::Bytes ? "bytes" : loop == YencLoop::Avx2 ? "avx2" : "avx512";
}

struct Decoded {
    YENCHEADER header;
    YENCBODY body;
    std::string bytes;
    Lines log;
    std::string after;  // the next line the scanner hands over, "(none)" at the end
};

// A section as the input's loop meets it: the scanner hands over the first
// piece of the =ybegin line, the reader takes it from there. chunk: the
// size of the buffers the input is lent in.
// lend: the room the output lends at a time (0: none).
Decoded Decode(const std::string& text, YencLoop loop, size_t chunk = 64 * 1024, long failAt = -1, size_t lend = 0)
{
    STRINGSOURCE source(text, chunk);
    LINEREADER reader(source);
    RECORDER listener;
    SECTIONSCANNER scanner(reader, listener);
    STRINGSINK output;
    if (failAt >= 0)
        output.FailAt(static_cast<size_t>(failAt), ENOSPC);
    output.Lend(lend);
    char line[ScanLineSize];
    Decoded d;
    if (scanner.Next(line, ScanLineSize) == ScanResult::NoLine)
        return d;
    YENCLINES lines(scanner);
    d.header = ReadYencHeader(lines, line);
    d.body = DecodeYencBody(lines, output, "name.bin", listener, loop);
    d.bytes = output.bytes;
    d.log = listener.log;
    d.after = scanner.Next(line, ScanLineSize) != ScanResult::NoLine ? line : "(none)";
    return d;
}

const std::string Header = "=ybegin line=128 size=0 name=x\r\n";

// Every byte value, then random bytes with every critical character often.
std::string Sample(size_t size, unsigned seed)
{
    std::string bytes;
    for (int c = 0; c < 256 && bytes.size() < size; ++c)
        bytes += static_cast<char>(c);
    std::mt19937 random(seed);
    const char critical[] = {0, '\n', '\r', '=', '\t', ' ', '.'};
    while (bytes.size() < size)
        bytes += random() % 4 == 0 ? static_cast<char>(critical[random() % 7] - 42) : static_cast<char>(random());
    return bytes;
}

}  // namespace

TEST(YencHeader, KeywordsAndTheNameAsTheRestOfTheLine)
{
    struct Case {
        std::string line;
        bool hasSize;
        uint64_t size;
        unsigned long part, total;
        uint64_t lineLength;
        bool hasName;
        std::string name;
    } cases[] = {
        {"=ybegin line=128 size=3 name=abc.txt\r\n", true, 3, 0, 0, 128, true, "abc.txt"},
        {"=ybegin part=2 total=5 line=128 size=1000 name=My File.bin  \t\r\n", true, 1000, 2, 5, 128, true,
         "My File.bin"},
        // Keywords in any order and blanks between them; the name goes to the end.
        {"=ybegin  size=7\tline=64  name= a name=b.txt\n", true, 7, 0, 0, 64, true, " a name=b.txt"},
        // Numbers as far as a file offset goes.
        {"=ybegin line=128 size=9223372036854775807 name=big", true, 9223372036854775807ull, 0, 0, 128, true,
         "big"},
        {"=ybegin line=128 size=9223372036854775808 name=big", false, 0, 0, 0, 128, true, "big"},
        // A value that is no number counts as not given.
        {"=ybegin line=128 size=12x part=-1 total= name=x\r\n", false, 0, 0, 0, 128, true, "x"},
        {"=ybegin line=128 size=3\r\n", true, 3, 0, 0, 128, false, ""},
        {"=ybegin line=128 size=3 name=\r\n", true, 3, 0, 0, 128, false, ""},
        {"=ybegin line=128 size=3 myname=x\r\n", true, 3, 0, 0, 128, false, ""},
        // Control bytes are made '_'.
        {"=ybegin size=1 name=a\x01" "b\x7f" "c\r\n", true, 1, 0, 0, 0, true, "a_b_c"},
        {"=ybegin size=1 name=x\tsize=3\r\n", true, 1, 0, 0, 0, true, "x_size=3"},
        // Valid UTF-8 stays; anything else is Latin-1, written as UTF-8.
        {"=ybegin size=1 name=caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.txt\r\n", true, 1, 0, 0, 0, true,
         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.txt"},
        {"=ybegin size=1 name=caf\xe9.txt\r\n", true, 1, 0, 0, 0, true, "caf\xc3\xa9.txt"},
        {"=ybegin size=1 name=\xc3\xa9\xe9\r\n", true, 1, 0, 0, 0, true, "\xc3\x83\xc2\xa9\xc3\xa9"},
        {"=ybegin size=1 name=\xc0\xaf\r\n", true, 1, 0, 0, 0, true, "\xc3\x80\xc2\xaf"},
        {"=ybegin size=1 name=\xed\xa0\x80\r\n", true, 1, 0, 0, 0, true, "\xc3\xad\xc2\xa0\xc2\x80"},
        {"=ybegin size=1 name=\xf4\x90\x80\x80\r\n", true, 1, 0, 0, 0, true, "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"},
        {"=ybegin size=1 name=end\xc3\r\n", true, 1, 0, 0, 0, true, "end\xc3\x83"},
    };
    for (const Case& c : cases) {
        const YENCHEADER h = ParseYencBegin(c.line);
        EXPECT_EQ(h.hasSize, c.hasSize) << c.line;
        EXPECT_EQ(h.size, c.size) << c.line;
        EXPECT_EQ(h.part, c.part) << c.line;
        EXPECT_EQ(h.hasPart, c.part != 0) << c.line;
        EXPECT_EQ(h.total, c.total) << c.line;
        EXPECT_EQ(h.lineLength, c.lineLength) << c.line;
        EXPECT_EQ(h.hasName, c.hasName) << c.line;
        EXPECT_EQ(h.name, c.name) << c.line;
        EXPECT_EQ(h.line, c.line);
    }
}

TEST(YencHeader, PartAndTrailerLines)
{
    YENCHEADER part;
    ParseYencPart("=ypart begin=101 end=200\r\n", &part);
    EXPECT_TRUE(part.hasPartLine && part.hasBegin && part.hasEnd);
    EXPECT_EQ(part.begin, 101u);
    EXPECT_EQ(part.end, 200u);
    YENCHEADER broken;
    ParseYencPart("=ypart begin=1x\r\n", &broken);
    EXPECT_TRUE(broken.hasPartLine);
    EXPECT_FALSE(broken.hasBegin || broken.hasEnd);

    struct Case {
        std::string line;
        bool hasSize, hasPart, hasPartCrc, hasCrc;
        uint64_t size;
        unsigned long part;
        uint32_t partCrc, crc;
    } cases[] = {
        {"=yend size=3 part=1 pcrc32=ABCDEF01 crc32=0000abcd\r\n", true, true, true, true, 3, 1, 0xABCDEF01,
         0xABCD},
        {"=yend size=3 crc32=abc\n", true, false, false, true, 3, 0, 0, 0xABC},
        {"=yend", false, false, false, false, 0, 0, 0, 0},
        // Nine digits, or what is no hexadecimal number, is no CRC.
        {"=yend size=3 pcrc32=123456789 crc32=xyz\r\n", true, false, false, false, 3, 0, 0, 0},
        {"=yend  crc32=1\tsize=0 \r\n", true, false, false, true, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        const YENCTRAILER t = ParseYencEnd(c.line);
        EXPECT_EQ(t.hasSize, c.hasSize) << c.line;
        EXPECT_EQ(t.hasPart, c.hasPart) << c.line;
        EXPECT_EQ(t.hasPartCrc, c.hasPartCrc) << c.line;
        EXPECT_EQ(t.hasCrc, c.hasCrc) << c.line;
        EXPECT_EQ(t.size, c.size) << c.line;
        EXPECT_EQ(t.part, c.part) << c.line;
        EXPECT_EQ(t.partCrc, c.partCrc) << c.line;
        EXPECT_EQ(t.crc, c.crc) << c.line;
    }
}

TEST(YencHeader, LongLinesAreReadWholeAndThePartLineAfterThem)
{
    // A name far past a piece of Next, a NUL in a header line (which hides
    // the rest of the first piece), a header cut past the limit.
    const std::string name(3000, 'n');
    const char NulHeader[] = "=ybegin line=128 size=3 name=a\0b\r\n";
    struct Case {
        std::string text;
        std::string name;
        bool cut;
        bool partLine;
        uint64_t begin;
    } cases[] = {
        {"=ybegin part=1 line=128 size=3 name=" + name + ".bin\r\n=ypart begin=1 end=3\r\n" + YencLines("abc") +
             "=yend size=3\r\n",
         name + ".bin", false, true, 1},
        {std::string(NulHeader, sizeof NulHeader - 1) + YencLines("abc") + "=yend size=3\r\n", "a", false, false,
         0},
        {"=ybegin line=128 size=3 name=" + std::string(YencLineLimit, 'x') + "\r\n=ypart begin=2 end=3\r\n" +
             YencLines("bc") + "=yend size=2\r\n",
         std::string(YencLineLimit - 29, 'x'), true, true, 2},
    };
    for (const Case& c : cases) {
        for (size_t chunk : {size_t(1), size_t(7), size_t(4096), size_t(64 * 1024)}) {
            const Decoded d = Decode(c.text, YencLoop::Bytes, chunk);
            EXPECT_EQ(d.header.name, c.name) << chunk;
            EXPECT_EQ(d.header.cut, c.cut) << chunk;
            EXPECT_EQ(d.header.hasPartLine, c.partLine) << chunk;
            EXPECT_EQ(d.header.begin, c.begin) << chunk;
            EXPECT_EQ(d.bytes, c.partLine && c.begin == 2 ? "bc" : "abc") << chunk;
            EXPECT_TRUE(d.body.trailerMet) << chunk;
        }
    }
}

TEST(YencCrc, CombinedFromTheCrcsOfTheParts)
{
    const std::string bytes = Sample(70000, 3);
    for (size_t split : {size_t(0), size_t(1), size_t(255), size_t(256), size_t(4097), size_t(69999), size_t(70000)}) {
        const std::string a = bytes.substr(0, split), b = bytes.substr(split);
        EXPECT_EQ(Crc32Combine(Crc32(0, a.data(), a.size()), Crc32(0, b.data(), b.size()), b.size()),
                  DraftCrc32(bytes))
            << split;
    }
    // Lengths far past what a test can write: x^(8n) for n of every bit.
    const std::string zeros(1 << 20, '\0');
    uint32_t crc = 0;
    for (int i = 0; i < 8; ++i)
        crc = Crc32(crc, zeros.data(), zeros.size());
    EXPECT_EQ(Crc32Combine(0x12345678, 0, 0), 0x12345678u);
    uint32_t joined = Crc32(0, zeros.data(), zeros.size());
    for (size_t length = zeros.size(); length < 8 * zeros.size(); length *= 2)
        joined = Crc32Combine(joined, joined, length);
    EXPECT_EQ(joined, crc);
}

TEST(YencBody, EscapesLineEndsAndDots)
{
    struct Case {
        const char* what;
        std::string body;
        std::string bytes;
        bool trailer;
    } cases[] = {
        {"plain", "kl\r\nm\r\n=yend size=3\r\n", "ABC", true},
        {"LF only", "kl\nm\n=yend size=3\n", "ABC", true},
        {"no line end at the end", "klm\r\n=yend size=3", "ABC", true},
        {"each escape", "=@=J=M=}=i=`=n\r\n=yend\r\n", "\xd6\xe0\xe3\x13\xff\xf6\x04", true},
        // The character after '=' minus 64, then 42, whatever it is.
        {"== and =y inside a line", "k==k=yk\r\n=yend\r\n", "A\xd3" "A\x0f" "A", true},
        {"an escape at a line end escapes the next line's first character", "k=\r\n}k\r\n=yend\r\n", "A\x13" "A", true},
        {"across two line ends", "k=\r\n\r\n}\r\n=yend\r\n", "A\x13", true},
        {"an escape before the trailer goes", "k=\r\n=yend\r\n", "A", true},
        {"CR within a line is no data", "k\rl\r\r\n=yend\r\n", "AB", true},
        {"a doubled dot at a line start", "..k\r\n.k\r\nk..\r\n..\r\n=yend\r\n",
         "\x04" "A\x04" "AA\x04\x04\x04", true},
        {"a line that starts =y is the trailer only as =yend", "=yx\r\n=yendless\r\n=yend\r\n",
         "\x0fN\x0f;D:B;II", true},
        {"no trailer", "klm\r\n", "ABC", false},
        {"empty", "", "", false},
    };
    for (YencLoop loop : Loops()) {
        for (const Case& c : cases) {
            // The output's room: none, too small for any line, a line or two, plenty.
            for (auto [chunk, lend] : {std::pair<size_t, size_t>{1, 0}, {2, 0}, {5, 0}, {64 * 1024, 0},
                                       {64 * 1024, 10}, {64 * 1024, 70}, {5, 140}, {64 * 1024, 4096}}) {
                const Decoded d = Decode(Header + c.body, loop, chunk, -1, lend);
                EXPECT_EQ(d.bytes, c.bytes) << c.what << " " << LoopName(loop) << " " << chunk << " " << lend;
                EXPECT_EQ(d.body.bytes, c.bytes.size()) << c.what;
                EXPECT_EQ(d.body.crc, DraftCrc32(c.bytes)) << c.what;
                EXPECT_EQ(d.body.trailerMet, c.trailer) << c.what;
                EXPECT_TRUE(d.log.empty()) << c.what;
            }
        }
    }
}

TEST(YencBody, ACriticalByteAtEveryPositionOfALine)
{
    // Each byte that yEnc escapes, or leaves alone where it is harmless, at
    // every position of lines that span several vector blocks, escaped as
    // careful encoders do it and as others do, with CR LF or LF.
    const char critical[] = {0, '\n', '\r', '=', '\t', ' ', '.'};
    for (YencLoop loop : Loops()) {
        for (size_t lineLength : {size_t(16), size_t(128), size_t(200)}) {
            for (char c : critical) {
                for (size_t at = 0; at < lineLength; ++at) {
                    std::string bytes = Sample(3 * lineLength, static_cast<unsigned>(at));
                    for (size_t line = 0; line < 3; ++line)
                        bytes[line * lineLength + at] = static_cast<char>(c - 42);
                    for (bool edges : {true, false}) {
                        for (const char* end : {"\r\n", "\n"}) {
                            const std::string body = YencLines(bytes, lineLength, edges, end);
                            // Without the edge escapes a dot may start a line twice.
                            if (!edges && body.find("\n..") != std::string::npos)
                                continue;
                            const Decoded d = Decode(Header + body + "=yend\r\n", loop);
                            ASSERT_EQ(d.bytes, bytes) << LoopName(loop) << " line " << lineLength << " byte "
                                                      << int(c) << " at " << at << " edges " << edges;
                            ASSERT_EQ(d.body.crc, DraftCrc32(bytes));
                        }
                    }
                }
            }
        }
    }
}

TEST(YencBody, LongLinesAndBuffersThatSplitThem)
{
    const std::string bytes = Sample(300000, 11);
    for (YencLoop loop : Loops()) {
        for (size_t lineLength : {size_t(1), size_t(31), size_t(128), size_t(997), size_t(100000)}) {
            for (size_t chunk : {size_t(3), size_t(61), size_t(4096), size_t(64 * 1024)}) {
                if (lineLength < 31 && chunk < 61)
                    continue;
                const std::string body = YencLines(bytes, lineLength);
                // Decoded into the output's room, a room at a time, and through writes where
                // no line fits.
                for (size_t lend : {size_t(0), size_t(1000), size_t(1 << 20)}) {
                    const Decoded d = Decode(Header + body + "=yend\r\n", loop, chunk, -1, lend);
                    ASSERT_EQ(d.bytes, bytes) << LoopName(loop) << " line " << lineLength << " chunk " << chunk
                                              << " lend " << lend;
                    EXPECT_EQ(d.body.crc, DraftCrc32(bytes));
                    EXPECT_EQ(d.body.bytes, bytes.size());
                }
                const Decoded d = Decode(Header + body + "=yend\r\n", loop, chunk);
                EXPECT_EQ(d.body.crc, DraftCrc32(bytes));
                EXPECT_EQ(d.body.lines, static_cast<unsigned long>(std::count(body.begin(), body.end(), '\n')));
            }
        }
    }
}

TEST(YencBody, HowABodyEnds)
{
    for (YencLoop loop : Loops()) {
        // The trailer's keywords, and the line after it is the input's again.
        Decoded d = Decode(Header + "klm\r\n=yend size=3 part=2 pcrc32=01020304\r\nafter\r\n", loop);
        EXPECT_TRUE(d.body.trailerMet);
        EXPECT_EQ(d.body.trailer.size, 3u);
        EXPECT_EQ(d.body.trailer.part, 2u);
        EXPECT_EQ(d.body.trailer.partCrc, 0x01020304u);
        EXPECT_EQ(d.body.lines, 1u);
        EXPECT_EQ(d.after, "after\r\n");

        // A =ybegin line ends a body that lost its trailer and comes back whole.
        const std::string next = "=ybegin line=128 size=9 name=" + std::string(200, 'n') + "\r\n";
        d = Decode(Header + "klm\r\n" + next + "after\r\n", loop);
        EXPECT_FALSE(d.body.trailerMet);
        EXPECT_TRUE(d.body.nextBegins);
        EXPECT_EQ(d.body.nextLine, next);
        EXPECT_EQ(d.bytes, "ABC");
        EXPECT_EQ(d.after, "after\r\n");

        // A write that fails ends the body at once, reported.
        const std::string bytes = Sample(400000, 5);
        for (size_t lend : {size_t(0), size_t(4096)}) {
            d = Decode(Header + YencLines(bytes) + "=yend\r\nafter\r\n", loop, 64 * 1024, 100, lend);
            EXPECT_EQ(d.body.writeError, ENOSPC) << lend;
            EXPECT_FALSE(d.body.trailerMet);
            EXPECT_TRUE(d.bytes.empty());
            EXPECT_EQ(d.log, Lines{"ERROR: error writing to name.bin: " + std::string(std::strerror(ENOSPC))});
        }
    }
}
