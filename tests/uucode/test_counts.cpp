// Byte and line counts of a file larger than 4 GiB, encoded and decoded
// through pipes so that nothing of it reaches the disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/decodetest.h"
#include "log/log.h"
#include "settings/settings.h"
#include "testutil.h"
#include "uucode/body.h"
#include "uucode/encode.h"
#include "uucode/scanner.h"

namespace {

// 2^32 + 1 bytes: 95443717 full lines of 45 bytes and a last line of 32.
constexpr unsigned long long Big = (1ULL << 32) + 1;
constexpr unsigned long long FullLines = 95443717;
static_assert(FullLines * 45 + 32 == Big);

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// "abc" is "86)C" in uuencoding; every line of "abc" over and over is the
// same, and the last line of 32 bytes ends on the "c" that the line before
// left in the block.
const std::string AbcGroup = "86)C";

TEST(CountsBeyond32Bits, EncoderCountsEveryByteAndLine)
{
    WriteTable = 0;
    WriteFileSize = 1;
    UseBackQuote = 1;

    PipeSource input("abc", Big);
    CountingSink output;
    LogCapture log;
    EXPECT_EQ(EncodeFile("big", input.Path().c_str(), output.Path().c_str()), 0);
    input.CloseOwnEnd();
    output.Finish();

    const std::string begin = "begin 600 big\r\n";
    const std::string fullLine = "M" + Repeat(AbcGroup, 15) + "\r\n";
    const std::string ending = "@" + Repeat(AbcGroup, 11) + "\r\n`\r\nend\r\nsize 4294967297\r\n";
    EXPECT_EQ(output.Count(), begin.size() + FullLines * fullLine.size() + ending.size());
    EXPECT_EQ(output.Head().substr(0, begin.size() + 2 * fullLine.size()),
              begin + fullLine + fullLine);
    ASSERT_GE(output.Tail().size(), ending.size());
    EXPECT_EQ(output.Tail().substr(output.Tail().size() - ending.size()), ending);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back(), "Encoding complete. 95443718 lines, 4294967297 bytes.");
    EXPECT_EQ(EncodedLineCount, 95443718);
}

TEST(CountsBeyond32Bits, DecoderCountsEveryByteAndLine)
{
    const std::string fullLine = "M" + Repeat(AbcGroup, 15) + "\n";
    PipeSource text(fullLine, FullLines * fullLine.size(),
                    "@" + Repeat(AbcGroup, 11) + "\n`\nend\n");
    INPUTSTREAM* input = OpenInputStream(text.Path().c_str());
    ASSERT_NE(input, nullptr);
    text.CloseOwnEnd();
    OFSTRUCT record{};
    HFILE output = OpenFile("/dev/null", &record, OF_CREATE | OF_WRITE);
    ASSERT_NE(output, HFILE_ERROR);

    ScannerState = 1;
    LogCapture log;
    EXPECT_EQ(DecodeBody(input, output, "big"), 0);
    EXPECT_EQ(_lclose(output), 0);
    CloseInputStream(input);

    EXPECT_EQ(DecodeByteCount, static_cast<long>(Big));
    EXPECT_EQ(log.lines, std::vector<std::string>{"Line count: 95443718"});
}

}  // namespace
