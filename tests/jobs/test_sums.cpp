// The "sums:" line of uuencoded sections, whichever way the sum is taken:
// over the file layer's buffers for a section's own file, or one step a
// byte where a part joins the bytes before it. Each is checked against the
// plain chain over the bytes written, for bodies around the layer's buffer
// sizes, several files, standard output, and the ways a body can end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "jobs/decodetest.h"
#include "jobs/inputfile.h"
#include "jobs/inputset.h"
#include "jobs/output.h"

namespace {

using Lines = std::vector<std::string>;

constexpr size_t K = 1024;

std::string SumsLine(const std::string& bytes)
{
    return "sums: " + std::to_string(BsdSum(bytes)) + " " + std::to_string((bytes.size() + 1023) / 1024) + " " +
           std::to_string(bytes.size());
}

Lines SumsLines(const Lines& log)
{
    Lines sums;
    for (const std::string& line : log)
        if (line.rfind("sums: ", 0) == 0)
            sums.push_back(line);
    return sums;
}

// A data line of the bytes with a check character that matches neither the
// bytes' sum nor the characters'.
std::string WithBadCheck(const std::string& bytes)
{
    std::string line = UuLine(bytes);
    unsigned byteSum = 0, charSum = 0, valueSum = 0;
    for (unsigned char b : bytes)
        byteSum += b;
    for (size_t i = 1; i + 1 < line.size(); ++i) {
        charSum += static_cast<unsigned char>(line[i]);
        valueSum += (static_cast<unsigned char>(line[i]) - 0x20) & 63;
    }
    unsigned v = 1;
    while (v == (byteSum & 63) || v == (charSum & 63) || v == (valueSum & 63))
        ++v;
    line.insert(line.size() - 1, 1, static_cast<char>(0x20 + v));
    return line;
}

}  // namespace

TEST_F(DecodeTest, TheSumsLineIsTheChainsOverTheWrittenBytes)
{
    Settings.OutDir = Folder("out");
    // Full lines go to the lent room, but for the one that would cross the
    // end of a buffer and a short last line, which are written.
    const size_t cases[] = {
        // Around the first buffer, which a file that fits in it never leaves.
        0, 1, 45, 64 * K - 1, 64 * K, 64 * K + 1, 64 * K + 45,
        // Around the growing buffers handed to the writer (64, 128, 256 KiB).
        192 * K - 1, 192 * K, 192 * K + 1, 448 * K + 7, 3 * K * K + 17,
    };
    for (const size_t size : cases) {
        SCOPED_TRACE(size);
        const std::string data = RandomBytes(size, static_cast<unsigned>(size) + 1);
        const std::string in = Input(UuSection("s.bin", data));
        std::filesystem::remove(Settings.OutDir + "s.bin");
        RECORDINGHOST host;
        EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Complete);
        EXPECT_EQ(SumsLines(host.log), Lines{SumsLine(data)});
        EXPECT_EQ(ReadWholeFile(Settings.OutDir + "s.bin") == data, true);
    }
}

TEST_F(DecodeTest, EverySectionOfAnInputHasTheSumOfItsOwnBytes)
{
    // Small and large files in turn, to files of their own and one after
    // another on standard output; a bad check character changes no sum.
    Settings.OutDir = Folder("out");
    Settings.TestCheckSum = 1;
    const std::vector<std::string> data{RandomBytes(3, 1), RandomBytes(700 * K + 3, 2), RandomBytes(64 * K, 3),
                                        RandomBytes(2 * K * K + 1, 4), RandomBytes(100, 5)};
    std::string text, all;
    Lines sums;
    for (size_t i = 0; i < data.size(); ++i) {
        std::string body = UuBody(data[i]);
        if (i == 1) {
            const size_t second = body.find('\n') + 1;
            const size_t end = body.find('\n', second) + 1;
            body.replace(second, end - second, WithBadCheck(data[i].substr(45, 45)));
        }
        text += "begin 644 f" + std::to_string(i) + "\n" + body + "end\nsize " + std::to_string(data[i].size()) + "\n";
        all += data[i];
        sums.push_back(SumsLine(data[i]));
    }
    const std::string in = Input(text);
    {
        RECORDINGHOST host;
        EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::BadChecksums);
        EXPECT_EQ(SumsLines(host.log), sums);
        EXPECT_EQ(std::count_if(host.log.begin(), host.log.end(),
                                [](const std::string& line) { return line.rfind("ERROR:Bad Checksum lines 2-", 0) == 0; }),
                  1);
        for (size_t i = 0; i < data.size(); ++i)
            EXPECT_EQ(ReadWholeFile(Settings.OutDir + "f" + std::to_string(i)) == data[i], true) << i;
    }
    CountingSink output;
    DecodeToStandardOutput = 1;
    RECORDINGHOST host;
    {
        StandardOutputTo sink(output.WriteEnd());
        EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::BadChecksums);
    }
    output.Finish();
    DecodeToStandardOutput = 0;
    EXPECT_EQ(SumsLines(host.log), sums);
    EXPECT_EQ(output.Count(), all.size());
    EXPECT_EQ(output.Tail() == all.substr(all.size() - output.Tail().size()), true);
}

TEST_F(DecodeTest, APartThatRunsOutCarriesItsSumToTheNext)
{
    // The first input's body ends with it; the second input goes on with
    // full lines, and the joined file's sum is the chain's over both.
    Settings.OutDir = Folder("out");
    for (size_t size : {size_t{9000}, 200 * K + 10, 3 * K * K + 5}) {
        SCOPED_TRACE(size);
        const std::string data = RandomBytes(size, 6);
        const std::string body = UuBody(data);
        const size_t cut = (size / 2 / 45) * 62;
        const std::string first = Input("begin 644 p.bin\n" + body.substr(0, cut), "p1");
        const std::string second = Input(body.substr(cut) + "end\nsize " + std::to_string(size) + "\n", "p2");
        std::filesystem::remove(Settings.OutDir + "p.bin");
        RECORDINGHOST host;
        EXPECT_EQ(DecodeInputSet(Settings, {{first, first}, {second, second}}, host), DecodeResult::Complete);
        EXPECT_EQ(SumsLines(host.log), Lines{SumsLine(data)});
        EXPECT_EQ(ReadWholeFile(Settings.OutDir + "p.bin") == data, true);
    }
}

TEST_F(DecodeTest, AFailedWriteOrAStopShowsNoSumAndTheNextFileHasItsOwn)
{
    Settings.OutDir = Folder("out");
    const std::string big = RandomBytes(3 * K * K, 7), small = RandomBytes(1000, 8);
    const std::string in = Input(UuSection("big", big) + UuSection("small", small));
    long yieldsOfAll;
    {
        RECORDINGHOST host;
        EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Complete);
        EXPECT_EQ(SumsLines(host.log), (Lines{SumsLine(big), SumsLine(small)}));
        yieldsOfAll = host.yields;
    }
    std::filesystem::remove(Settings.OutDir + "big");
    std::filesystem::remove(Settings.OutDir + "small");
    {
        // The limit holds for every file: the small one fits under it.
        RECORDINGHOST host;
        FileSizeLimit limit(300 * K);
        EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Incomplete);
        EXPECT_EQ(SumsLines(host.log), Lines{SumsLine(small)});
        EXPECT_EQ(ReadWholeFile(Settings.OutDir + "small"), small);
    }
    std::filesystem::remove(Settings.OutDir + "big");
    std::filesystem::remove(Settings.OutDir + "small");
    // A stop half-way through the large file, its buffers with the writer
    // and the watcher: nothing is published and nothing waits.
    RECORDINGHOST host;
    host.onYield = [&] { host.stop = host.yields >= yieldsOfAll / 2; };
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Stopped);
    EXPECT_TRUE(SumsLines(host.log).empty());
    EXPECT_TRUE(Listing(Settings.OutDir).empty());
}
