// The reading rule and the writing table.
#include <gtest/gtest.h>

#include "core/format.h"

TEST(DecodeChar, ReadsPrintableCodesModulo64AndEverythingElseAsZero)
{
    const struct {
        int code, value;
    } cases[] = {
        {0x20, 0}, {0x60, 0}, {'!', 1}, {'M', 45}, {'_', 63}, {0x61, 1}, {0x7F, 31},
        {0x00, 0}, {0x09, 0}, {0x1F, 0}, {0x80, 0}, {0xFF, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeChar(static_cast<unsigned char>(c.code)), c.value) << c.code;
}

TEST(EncodeTable, ZeroIsABackquoteOnlyWhenAskedFor)
{
    const ENCODETABLE spaces = MakeEncodeTable(false);
    const ENCODETABLE backquotes = MakeEncodeTable(true);
    EXPECT_EQ(spaces[0], ' ');
    EXPECT_EQ(backquotes[0], '`');
    for (size_t v = 1; v < 64; ++v) {
        EXPECT_EQ(spaces[v], static_cast<char>(0x20 + v));
        EXPECT_EQ(backquotes[v], spaces[v]);
    }
}
