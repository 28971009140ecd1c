// Byte and line counts of a file larger than 4 GiB, encoded and decoded
// through pipes and standard output, so that nothing of it reaches the disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "jobs/encode.h"
#include "jobs/inputfile.h"
#include "jobs/recordinghost.h"
#include "jobs/section.h"
#include "settings/settings.h"
#include "testutil.h"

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

// "abc" is "86)C" in uuencoding, and "ab" with its zero filler "86(`":
// every line of "abc" over and over is the same, and the last line of 32
// bytes is ten groups of "abc" and one of "ab".
const std::string AbcGroup = "86)C";

TEST(CountsBeyond32Bits, EncoderCountsEveryByteAndLine)
{
    Settings.WriteTable = 0;
    Settings.WriteFileSize = 1;
    Settings.UseBackQuote = 1;

    // The text goes to standard output, which is the sink meanwhile.
    PipeSource input("abc", Big);
    CountingSink output;
    RECORDINGHOST host;
    {
        StandardOutputTo sink(output.WriteEnd());
        EXPECT_EQ(EncodeFile(Settings, host, "big", input.Path().c_str(), "-"), EncodeResult::Written);
    }
    input.CloseOwnEnd();
    output.Finish();

    const std::string begin = "begin 600 big\r\n";
    const std::string fullLine = "M" + Repeat(AbcGroup, 15) + "\r\n";
    const std::string ending = "@" + Repeat(AbcGroup, 10) + "86(`\r\n`\r\nend\r\nsize 4294967297\r\n";
    EXPECT_EQ(output.Count(), begin.size() + FullLines * fullLine.size() + ending.size());
    EXPECT_EQ(output.Head().substr(0, begin.size() + 2 * fullLine.size()),
              begin + fullLine + fullLine);
    ASSERT_GE(output.Tail().size(), ending.size());
    EXPECT_EQ(output.Tail().substr(output.Tail().size() - ending.size()), ending);
    ASSERT_FALSE(host.log.empty());
    EXPECT_EQ(host.log.back(), "Encoding complete. 95443718 lines, 4294967297 bytes.");
}

TEST(CountsBeyond32Bits, DecoderCountsEveryByteAndLine)
{
    // The decoded bytes go to standard output, which is the sink meanwhile.
    const std::string fullLine = "M" + Repeat(AbcGroup, 15) + "\n";
    PipeSource text(fullLine, FullLines * fullLine.size(),
                    "@" + Repeat(AbcGroup, 10) + "86(`\n`\nend\nsize 4294967297\n", "begin 644 big\n");
    CountingSink output;
    DecodeToStandardOutput = 1;
    Settings.CheckFileSize = 1;
    RECORDINGHOST host;
    {
        StandardOutputTo sink(output.WriteEnd());
        EXPECT_EQ(DecodeInputFile(Settings, text.Path().c_str(), host), DecodeResult::Complete);
    }
    text.CloseOwnEnd();
    output.Finish();

    EXPECT_EQ(output.Count(), Big);
    EXPECT_EQ(output.Tail().substr(output.Tail().size() - 8), "abcabcab");
    auto has = [&host](const std::string& line) {
        return std::find(host.log.begin(), host.log.end(), line) != host.log.end();
    };
    EXPECT_TRUE(has("Line count: 95443718"));
    EXPECT_TRUE(has("Size check matched 4294967297 bytes."));
    auto sums = std::find_if(host.log.begin(), host.log.end(),
                             [](const std::string& line) { return line.rfind("sums: ", 0) == 0; });
    ASSERT_NE(sums, host.log.end());
    EXPECT_EQ(sums->substr(sums->find(' ', 6)), " 4194305 4294967297");
}

}  // namespace
