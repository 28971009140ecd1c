// Lines that may start a section, watched for in text that is passed
// through: found in pieces of any size, at the start of a line only.
#include <gtest/gtest.h>

#include <string>

#include "core/sectionstart.h"

namespace {

struct Case {
    std::string text;
    bool found;
};

const Case Cases[] = {
    {"", false},
    {"Hello,\nthe file follows.\n", false},
    {"Hi\nbegin 644 a.txt\n`\nend\n", true},
    {"begin 644 a.txt\r\n", true},
    {"begin \t0600 x\n", true},
    {"begin\t0600 x\n", false},
    // The mode's digit may come after any number of blanks.
    {"begin" + std::string(200, ' ') + "644 x\n", true},
    {"begin" + std::string(200, ' ') + "x\n", false},
    {"begin the day\nbeginning\nbegin\n", false},
    {"  begin 644 a.txt\n", false},
    {"see begin 644 a.txt\n", false},
    {"begin-base64 644 b.bin\n", true},
    {"begin-base64\t600 b.bin\n", true},
    {"begin-base64 b.bin\n", false},
    {"=ybegin line=128 size=3 name=y.bin\n", true},
    {"=ybegin\n=ybeginx\n", false},
    {"text =ybegin line=128 size=3 name=y.bin\n", false},
    {"table\n+-0123456789ABCDEFGHIJKLMNOPQRSTU\nVWXYZabcdefghijklmnopqrstuvwxyz\nbegin 644 t\n", true},
    // A last line without its line end counts.
    {"text\nbegin 644 last", true},
    {"text\n=ybegin line=1", true},
    // A line longer than the start judged goes on past it.
    {std::string(100, 'b') + "\nbegin 644 x\n", true},
    {"b" + std::string(100, 'x') + "begin 644 x\n", false},
    {std::string(1, '\0') + "begin 644 x\n", false},
};

bool Found(const std::string& text, size_t piece)
{
    SECTIONSTARTS starts;
    for (size_t at = 0; at < text.size(); at += piece)
        starts.Add(text.data() + at, std::min(piece, text.size() - at));
    starts.Finish();
    return starts.Found();
}

}  // namespace

TEST(SectionStarts, FoundInPiecesOfAnySize)
{
    for (const Case& c : Cases) {
        for (size_t piece : {size_t(1), size_t(2), size_t(7), size_t(64), size_t(100000)})
            EXPECT_EQ(Found(c.text, piece), c.found) << c.text << " in pieces of " << piece;
    }
}

TEST(SectionStarts, EveryLineOfALongTextIsJudged)
{
    // The begin line as the last of many lines, each split across pieces.
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "line " + std::to_string(i) + " of plain text, begin 644 not here\n";
    EXPECT_FALSE(Found(text, 4096));
    EXPECT_TRUE(Found(text + "begin 644 here\n", 4093));
}
