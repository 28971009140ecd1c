// The text the encoder writes, line by line.
#include <gtest/gtest.h>

#include "encode_helpers.h"

namespace {

TEST(EncodedText, LayoutOfSmallFiles)
{
    const struct {
        const char* what;
        std::string bytes;
        ENCODESWITCHES switches;
        std::string text;
    } cases[] = {
        {"abc", "abc", {0, 1, 1}, "begin 600 data.bin\r\n#86)C\r\n`\r\nend\r\nsize 3\r\n"},
        {"empty, backquote", "", {0, 1, 1}, "begin 600 data.bin\r\n`\r\nend\r\nsize 0\r\n"},
        {"empty, space", "", {0, 0, 0}, "begin 600 data.bin\r\n \r\nend\r\n"},
        {"one zero byte", std::string(1, '\0'), {0, 0, 0}, "begin 600 data.bin\r\n!    \r\n \r\nend\r\n"},
        {"one zero byte, backquote", std::string(1, '\0'), {0, 0, 1},
         "begin 600 data.bin\r\n!````\r\n`\r\nend\r\n"},
        {"table, space", "", {1, 0, 0},
         "table\r\n !\"#$%&'()*+,-./0123456789:;<=>?\r\n@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_\r\n"
         "begin 600 data.bin\r\n \r\nend\r\n"},
        {"table, backquote", "", {1, 0, 1},
         "table\r\n`!\"#$%&'()*+,-./0123456789:;<=>?\r\n@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_\r\n"
         "begin 600 data.bin\r\n`\r\nend\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeBytes(c.bytes, c.switches), c.text) << c.what;
}

TEST(EncodedText, FullAndShortLines)
{
    const std::string bytes = RandomBytes(46, 3);
    std::vector<std::string> lines = CrlfLines(EncodeBytes(bytes));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1].size(), 61u);
    EXPECT_EQ(lines[1][0], 'M');
    EXPECT_EQ(lines[2].size(), 5u);
    EXPECT_EQ(lines[2][0], '!');
    EXPECT_EQ(lines[3], "`");
    EXPECT_EQ(lines[4], "end");
    EXPECT_EQ(UnpackGroups(lines[1]), bytes.substr(0, 45));
    EXPECT_EQ(UnpackGroups(lines[2])[0], bytes[45]);
}

TEST(EncodedText, FillerBytesAreZero)
{
    // 100 bytes: the third line holds 10 bytes; its last group carries byte 99
    // and two zero bytes, not what the line before left behind.
    const std::string bytes = RandomBytes(100, 7);
    std::vector<std::string> lines = CrlfLines(EncodeBytes(bytes));
    ASSERT_EQ(lines.size(), 6u);
    ASSERT_EQ(lines[3].size(), 17u);
    EXPECT_EQ(UnpackGroups(lines[3]), bytes.substr(90, 10) + std::string(2, '\0'));

    const std::string ninetyOne = RandomBytes(91, 8);
    lines = CrlfLines(EncodeBytes(ninetyOne));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(UnpackGroups(lines[3]), ninetyOne.substr(90, 1) + std::string(2, '\0'));
}

TEST(EncodedText, AStrictDecoderAcceptsEveryLine)
{
    // Python's binascii.a2b_uu refuses a line whose filler bits are not zero.
    ZOLT_TOOL(python, "python3");
    TempDir dir;
    std::string text;
    for (size_t size : {1u, 2u, 46u, 47u, 100u, 136u})
        text += EncodeBytes(RandomBytes(size, static_cast<unsigned>(size)));
    WriteWholeFile(dir / "all.uue", text);
    const std::string script =
        "import binascii, sys\n"
        "for line in open(sys.argv[1], 'rb'):\n"
        "    line = line.rstrip(b'\\r\\n')\n"
        "    if not line.startswith((b'begin ', b'end', b'size ')):\n"
        "        binascii.a2b_uu(line)\n";
    RunResult r = RunProgram({python, "-c", script, dir / "all.uue"});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(EncodedText, EveryLengthDecodesBackAndBackquoteLeavesNoSpace)
{
    // Sizes around the line and group borders, and one across the encoder's
    // buffers.
    for (size_t size : {1u, 2u, 3u, 44u, 45u, 89u, 90u, 91u, 1000u, 3u * 1024 * 1024 + 7})
        for (int backQuote : {0, 1}) {
            SCOPED_TRACE(std::to_string(size) + (backQuote ? " backquote" : " space"));
            const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
            std::vector<std::string> lines = CrlfLines(EncodeBytes(bytes, {0, 1, backQuote}));
            const size_t dataLines = (size + 44) / 45;
            ASSERT_EQ(lines.size(), dataLines + 4);
            std::string decoded;
            for (size_t i = 1; i <= dataLines; ++i) {
                const std::string& line = lines[i];
                const size_t n = static_cast<size_t>(DecodeChar(line[0]));
                ASSERT_EQ(line.size(), 1 + 4 * ((n + 2) / 3));
                if (backQuote) {
                    ASSERT_EQ(line.find(' '), std::string::npos);
                }
                decoded += UnpackGroups(line).substr(0, n);
            }
            EXPECT_EQ(decoded, bytes);
            EXPECT_EQ(lines[dataLines + 1], backQuote ? "`" : " ");
            EXPECT_EQ(lines[dataLines + 3], "size " + std::to_string(size));
        }
}

}  // namespace
