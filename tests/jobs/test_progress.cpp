// The progress that encodes and decodes report to their host while they read
// their input: the window's title and the console's progress line are drawn
// from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/decodetest.h"
#include "jobs/encode.h"
#include "jobs/inputfile.h"
#include "jobs/recordinghost.h"

namespace {

// Every report is of the input, rises to its size, and the last one ends the
// job.
void ExpectWholeRun(const std::vector<PROGRESSREPORT>& reports, const std::string& input, long long size)
{
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front().name, input);
    EXPECT_EQ(reports.front().done, 0);
    EXPECT_EQ(reports.front().total, size);
    for (size_t i = 1; i + 1 < reports.size(); ++i) {
        EXPECT_EQ(reports[i].name, input);
        EXPECT_GE(reports[i].done, reports[i - 1].done);
    }
    EXPECT_EQ(reports.back().name, "");
    EXPECT_EQ(reports.back().done, size);
}

}  // namespace

TEST_F(DecodeTest, DecodeReportsTheBytesOfItsInputRead)
{
    const std::string bytes(300000, 'x');
    const std::string text = UuSection("a.bin", bytes) + UuSection("b.bin", bytes);
    const std::string input = Input(text);
    DecodeInputFile(Settings, input.c_str(), host);
    ASSERT_EQ(ReadWholeFile(dir / "b.bin"), bytes);
    ExpectWholeRun(host.progress, input, static_cast<long long>(text.size()));
}

TEST_F(DecodeTest, EncodeReportsTheBytesOfItsInputRead)
{
    const std::string bytes(1000000, 'y');
    const std::string input = Input(bytes, "data.bin");
    const std::string output = dir / "data.uue";
    ASSERT_EQ(EncodeFile(Settings, host, "data.bin", input.c_str(), output.c_str()), EncodeResult::Written);
    ExpectWholeRun(host.progress, input, static_cast<long long>(bytes.size()));
}
