// Files encoded by the encoder with every combination of its switches decode
// to the same bytes, with the counts and sums the decoder reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "jobs/decodetest.h"
#include "jobs/inputfile.h"
#include "jobs/naming.h"
#include "jobs/paths.h"
#include "jobs/encode.h"

namespace {

// Drives the encoder and the decoder against each other. The parameterised test unpacks three
// switches from its tuple, encodes random bytes to data.uue, decodes that file again and compares
// both the bytes and the whole decode log. The test after it varies the file name instead, passing
// it through the functions that choose the begin line's name and the encoded file's path. Both
// point OutDir at a folder apart from the input, so a decode cannot land on the file it is
// compared with.
class RoundTrip : public DecodeTest, public ::testing::WithParamInterface<std::tuple<int, int, int>> {
};

}  // namespace

TEST_P(RoundTrip, DecodesWhatWasEncoded)
{
    auto [table, size, backquote] = GetParam();
    Settings.WriteTable = table;
    Settings.WriteFileSize = size;
    Settings.UseBackQuote = backquote;
    Settings.OutDir = Folder("out");
    // The lengths lie on both sides of the 3-byte group and the 45-byte line: 45 bytes make (45 +
    // 44) / 45 = 1 line, 46 make 2, and 0 make none.
    for (size_t length : {0u, 1u, 2u, 3u, 44u, 45u, 46u, 89u, 90u, 91u, 1000u, 100000u}) {
        std::string data = RandomBytes(length, static_cast<unsigned>(length) + 1);
        std::string in = dir / "data.bin";
        std::string encoded = dir / "data.uue";
        WriteWholeFile(in, data);
        // Each length decodes to the same name, so the file from the round before has to go, or
        // the decoder would ask about an existing output.
        std::filesystem::remove(Settings.OutDir + "data.bin");
        RECORDINGHOST encoding;
        ASSERT_EQ(EncodeFile(Settings, encoding, "data.bin", in.c_str(), encoded.c_str()), EncodeResult::Written);

        RECORDINGHOST decoding;
        EXPECT_EQ(DecodeInputFile(Settings, encoded.c_str(), decoding), DecodeResult::Complete);
        EXPECT_EQ(ReadWholeFile(Settings.OutDir + "data.bin"), data) << length;
        std::string count = std::to_string(length);
        EXPECT_EQ(decoding.log, Processing(encoded,
                                           {" ", "Creating data.bin as " + Settings.OutDir + "data.bin",
                                            "Line count: " + std::to_string((length + 44) / 45),
                                            size ? "Size check matched " + count + " bytes."
                                                 : "Size check not done. No size data in input file.",
                                            "sums: " + std::to_string(BsdSum(data)) + " " +
                                                std::to_string((length + 1023) / 1024) + " " + count},
                                           1))
            << length;
    }
}

INSTANTIATE_TEST_SUITE_P(EverySwitch, RoundTrip,
                         ::testing::Combine(::testing::Values(0, 1), ::testing::Values(0, 1),
                                            ::testing::Values(0, 1)));

TEST_F(DecodeTest, NamesSurviveTheirOwnEncode)
{
    // Blanks, several dots, a leading dot, a backslash and UTF-8 come back as
    // the names they were; a backslash reads as a folder separator by design.
    const struct {
        // The UTF-8 literals are split before the "e" because a hex escape takes in all the hex
        // digits that follow it.
        std::string input, decoded;
    } cases[] = {
        {"my hello.txt", "my hello.txt"},
        {"archive.tar.gz", "archive.tar.gz"},
        {"Report 2024.pdf", "Report 2024.pdf"},
        {".bashrc", ".bashrc"},
        {"gr\xC3\xBC\xC3\x9F" "e.txt", "gr\xC3\xBC\xC3\x9F" "e.txt"},
        {"a\\b.txt", "b.txt"},
    };
    Settings.OutDir = Folder("out");
    Folder("in");
    for (const auto& c : cases) {
        const std::string in = dir / ("in/" + c.input);
        WriteWholeFile(in, "bytes of " + c.input);
        const std::string encoded = EncodedOutputPath(Settings, in);
        // The suffix is added to the whole name, so archive.tar.gz becomes archive.tar.gz.uue.
        EXPECT_EQ(LeafOf(encoded), c.input + ".uue");
        ASSERT_EQ(EncodeFile(Settings, host, EncodedBeginName(in).c_str(), in.c_str(), encoded.c_str()), EncodeResult::Written) << c.input;
        EXPECT_EQ(DecodeInputFile(Settings, encoded.c_str(), host), DecodeResult::Complete) << c.input;
        EXPECT_EQ(ReadWholeFile(Settings.OutDir + c.decoded), "bytes of " + c.input) << c.input;
    }
}
