// The numbering evidence of a file posted in parts: which part a text is
// and of how many, read from a subject, a separator line or the first line
// of a part, and the subject's stem that tells the parts of one file from
// those of another.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// What one line says of the part that follows it. number and total are 0
// where the line gives none; stem is the subject without its numbering, or
// the name a separator or first line gives, empty where there is none.
struct PARTEVIDENCE {
    bool found = false;
    unsigned long number = 0;
    unsigned long total = 0;
    std::string stem;
};

// A subject (the text after "Subject:"): the last of "(3/5)", "[03/05]",
// "3/5" at its end, "part 3 of 5", "file 3 of 5" (any case). A number of 0
// or above its total is no numbering (a "(0/5)" is the description that
// goes before part 1). The stem is what is left, its runs of blanks made
// one space, without blanks and the joining words "-" and ":" at its ends.
PARTEVIDENCE SubjectParts(std::string_view subject);
// A line that only names a part between dashes, equals signs, stars, hashes
// or blanks: "Part 003 of 005 of file NAME", "--- part 3 ---", "[part 3/5]",
// "-- Part 2 of 5 --" (any case); the stem is NAME where it is given.
PARTEVIDENCE SeparatorParts(std::string_view line);
// The first line of a part as this program's part encoder writes it:
// "NAME (n/N)", NAME the stem.
PARTEVIDENCE FirstLineParts(std::string_view line);
// Whether two stems name the same file: equal but for case.
bool SameStem(std::string_view a, std::string_view b);

// The numbers from 1 to total that present lacks, in order; total is raised
// to the highest number present, so that a part past it still leaves the
// gaps before it named.
std::vector<unsigned long> MissingNumbers(const std::vector<unsigned long>& present, unsigned long total);
// Part numbers as the log lists them: "2, 4".
std::string NumberList(const std::vector<unsigned long>& numbers);
