// The progress that encodes and decodes report while they read their input:
// the window's title and the console's progress line are drawn from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/apphost.h"
#include "jobs/decodetest.h"
#include "jobs/inputfile.h"
#include "jobs/progress.h"
#include "jobs/encode.h"

namespace {

struct Report {
    std::string name;  // "" for the report that ends the job
    long long done;
    long long total;
};
std::vector<Report> Reports;

void Record(const char* name, long long done, long long total)
{
    Reports.push_back({name ? name : "", done, total});
}

class Progress : public DecodeTest {
protected:
    void SetUp() override
    {
        DecodeTest::SetUp();
        Reports.clear();
        SetProgressHook(Record);
    }
    void TearDown() override
    {
        SetProgressHook(nullptr);
        DecodeTest::TearDown();
    }

    // Every report is of the input, rises to its size, and the last one ends
    // the job.
    static void ExpectWholeRun(const std::string& input, long long size)
    {
        ASSERT_GE(Reports.size(), 3u);
        EXPECT_EQ(Reports.front().name, input);
        EXPECT_EQ(Reports.front().done, 0);
        EXPECT_EQ(Reports.front().total, size);
        for (size_t i = 1; i + 1 < Reports.size(); ++i) {
            EXPECT_EQ(Reports[i].name, input);
            EXPECT_GE(Reports[i].done, Reports[i - 1].done);
        }
        EXPECT_EQ(Reports.back().name, "");
        EXPECT_EQ(Reports.back().done, size);
    }
};

}  // namespace

TEST_F(Progress, DecodeReportsTheBytesOfItsInputRead)
{
    const std::string bytes(300000, 'x');
    const std::string text = UuSection("a.bin", bytes) + UuSection("b.bin", bytes);
    const std::string input = Input(text);
    DecodeInputFile(Settings, input.c_str(), JobHost());
    ASSERT_EQ(ReadWholeFile(dir / "b.bin"), bytes);
    ExpectWholeRun(input, static_cast<long long>(text.size()));
}

TEST_F(Progress, EncodeReportsTheBytesOfItsInputRead)
{
    const std::string bytes(1000000, 'y');
    const std::string input = Input(bytes, "data.bin");
    const std::string output = dir / "data.uue";
    ASSERT_EQ(EncodeFile(Settings, JobHost(), "data.bin", input.c_str(), output.c_str()), EncodeResult::Written);
    ExpectWholeRun(input, static_cast<long long>(bytes.size()));
}

TEST_F(Progress, NothingIsReportedWithoutAHook)
{
    SetProgressHook(nullptr);
    const std::string input = Input(UuSection("c.bin", "abc"));
    DecodeInputFile(Settings, input.c_str(), JobHost());
    ASSERT_EQ(ReadWholeFile(dir / "c.bin"), "abc");
    EXPECT_TRUE(Reports.empty());
    EXPECT_EQ(ProgressName, nullptr);
}
