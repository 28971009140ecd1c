// The numbering evidence of parts: subjects, separator lines, first lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/parts.h"

namespace {

struct Case {
    const char* text;
    bool found;
    unsigned long number;
    unsigned long total;
    const char* stem;
};

void Check(PARTEVIDENCE (*parse)(std::string_view), const Case& c)
{
    const PARTEVIDENCE got = parse(c.text);
    EXPECT_EQ(got.found, c.found) << c.text;
    if (!c.found)
        return;
    EXPECT_EQ(got.number, c.number) << c.text;
    EXPECT_EQ(got.total, c.total) << c.text;
    EXPECT_EQ(got.stem, c.stem) << c.text;
}

TEST(Parts, SubjectForms)
{
    const Case cases[] = {
        {"pic.jpg (3/5)", true, 3, 5, "pic.jpg"},
        {"pic.jpg [03/05]", true, 3, 5, "pic.jpg"},
        {"pic.jpg ( 3 / 5 )", true, 3, 5, "pic.jpg"},
        {"pic.jpg 3/5", true, 3, 5, "pic.jpg"},
        {"pic.jpg 3/5  ", true, 3, 5, "pic.jpg"},
        {"pic.jpg - part 3 of 5", true, 3, 5, "pic.jpg"},
        {"PART 3 OF 5: pic.jpg", true, 3, 5, "pic.jpg"},
        {"pic.jpg File 2 of 7", true, 2, 7, "pic.jpg"},
        {"Holiday   pictures\t(1/2)", true, 1, 2, "Holiday pictures"},
        // The last numbering is the part's; the one before numbers the files.
        {"[1/3] - \"set.zip\" yEnc (01/20)", true, 1, 20, "[1/3] - \"set.zip\" yEnc"},
        {"my (1/2) pic.jpg", true, 1, 2, "my pic.jpg"},
        // No numbering: the whole subject is the stem.
        {"pictures of 3/5 quality here", false, 0, 0, ""},
        {"pic.jpg (0/5)", false, 0, 0, ""},
        {"pic.jpg (6/5)", false, 0, 0, ""},
        {"pic.jpg (3/5", false, 0, 0, ""},
        {"depart 3 of 5", false, 0, 0, ""},
        {"pic.jpg 13/5x", false, 0, 0, ""},
        {"pic.jpg (1234567890/2)", false, 0, 0, ""},
    };
    for (const Case& c : cases)
        Check(SubjectParts, c);
    EXPECT_EQ(SubjectParts("  Holiday  pic - ").stem, "Holiday pic");
}

TEST(Parts, SeparatorLines)
{
    const Case cases[] = {
        {"Part 003 of 005 of file pic.jpg", true, 3, 5, "pic.jpg"},
        {"--- part 3 ---", true, 3, 0, ""},
        {"-- Part 2 of 5 --", true, 2, 5, ""},
        {"[part 3/5]", true, 3, 5, ""},
        {"=== PART 4 ===\r\n", true, 4, 0, ""},
        {"*** part 1 of 2 of file a b.txt ***\n", true, 1, 2, "a b.txt"},
        {"part 2 of 9", true, 2, 9, ""},
        // Prose, or a part no numbering allows.
        {"Part 2", false, 0, 0, ""},
        {"Part 2 is below", false, 0, 0, ""},
        {"--- part three ---", false, 0, 0, ""},
        {"--- part 0 ---", false, 0, 0, ""},
        {"--- part 6 of 5 ---", false, 0, 0, ""},
        {"--- parts 3 ---", false, 0, 0, ""},
        {"see part 3 of 5", false, 0, 0, ""},
        {"", false, 0, 0, ""},
    };
    for (const Case& c : cases)
        Check(SeparatorParts, c);
}

TEST(Parts, FirstLines)
{
    const Case cases[] = {
        {"pic.jpg (3/5)", true, 3, 5, "pic.jpg"},
        {"my pic.jpg (01/10)\r\n", true, 1, 10, "my pic.jpg"},
        {"(3/5)", false, 0, 0, ""},
        {"pic.jpg (3/5) more", false, 0, 0, ""},
        {"pic.jpg (5/3)", false, 0, 0, ""},
        {"pic.jpg 3/5", false, 0, 0, ""},
    };
    for (const Case& c : cases)
        Check(FirstLineParts, c);
}

TEST(Parts, StemsAgreeButForCase)
{
    EXPECT_TRUE(SameStem("Holiday PIC.jpg", "holiday pic.JPG"));
    EXPECT_FALSE(SameStem("holiday pic.jpg", "holiday pic.jpeg"));
    EXPECT_FALSE(SameStem("a", ""));
}

// The numbers a file lacks, and the list the log gives of them.
TEST(Parts, MissingNumbersAndTheirList)
{
    using Numbers = std::vector<unsigned long>;
    const struct {
        const char* what;
        Numbers present;
        unsigned long total;
        Numbers missing;
        const char* list;
    } cases[] = {
        {"all there, in any order", {3, 1, 2}, 3, {}, ""},
        {"one", {3, 1}, 3, {2}, "2"},
        {"several", {5, 3, 1}, 5, {2, 4}, "2, 4"},
        {"the first and the last", {2, 3}, 4, {1, 4}, "1, 4"},
        {"a copy counts once", {1, 1, 3}, 3, {2}, "2"},
        {"no total: up to the highest", {4, 1}, 0, {2, 3}, "2, 3"},
        {"a part past the total", {1, 5}, 3, {2, 3, 4}, "2, 3, 4"},
        {"none at all", {}, 2, {1, 2}, "1, 2"},
    };
    for (const auto& c : cases) {
        const Numbers missing = MissingNumbers(c.present, c.total);
        EXPECT_EQ(missing, c.missing) << c.what;
        EXPECT_EQ(NumberList(missing), c.list) << c.what;
    }
}

}  // namespace
