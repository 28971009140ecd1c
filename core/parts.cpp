// The numbering evidence of a file posted in parts.
#include "core/parts.h"

#include <algorithm>
#include <cctype>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

char Lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// A cursor over a text, each step true only when what it reads is there.
struct CURSOR {
    std::string_view text;
    size_t at = 0;

    void Blanks()
    {
        while (at < text.size() && IsBlank(text[at]))
            ++at;
    }
    bool SomeBlanks()
    {
        const size_t from = at;
        Blanks();
        return at > from;
    }
    bool Char(char c)
    {
        if (at >= text.size() || text[at] != c)
            return false;
        ++at;
        return true;
    }
    // A word of letters in any case, not followed by another letter.
    bool Word(std::string_view word)
    {
        if (text.size() - at < word.size())
            return false;
        for (size_t i = 0; i < word.size(); ++i)
            if (Lower(text[at + i]) != word[i])
                return false;
        if (at + word.size() < text.size() && std::isalpha(static_cast<unsigned char>(text[at + word.size()])))
            return false;
        at += word.size();
        return true;
    }
    // Up to nine digits, so that no number overflows.
    bool Number(unsigned long* value)
    {
        size_t n = 0;
        unsigned long v = 0;
        while (at + n < text.size() && IsDigit(text[at + n]) && n < 9)
            v = v * 10 + static_cast<unsigned long>(text[at + n++] - '0');
        if (n == 0 || (at + n < text.size() && IsDigit(text[at + n])))
            return false;
        at += n;
        *value = v;
        return true;
    }
    bool AtEnd()
    {
        Blanks();
        return at == text.size();
    }
};

// "n/N" with blanks allowed around the slash.
bool Fraction(CURSOR& c, unsigned long* number, unsigned long* total)
{
    if (!c.Number(number))
        return false;
    c.Blanks();
    if (!c.Char('/'))
        return false;
    c.Blanks();
    return c.Number(total);
}

// "n of N".
bool OfForm(CURSOR& c, unsigned long* number, unsigned long* total)
{
    return c.Number(number) && c.SomeBlanks() && c.Word("of") && c.SomeBlanks() && c.Number(total);
}

bool Plausible(unsigned long number, unsigned long total)
{
    return number >= 1 && total >= 1 && number <= total;
}

// A subject's numbering that starts at from: its end, or 0 when none starts
// there.
size_t NumberingAt(std::string_view text, size_t from, unsigned long* number, unsigned long* total)
{
    const char open = text[from];
    if (open == '(' || open == '[') {
        CURSOR c{text, from + 1};
        c.Blanks();
        if (Fraction(c, number, total)) {
            c.Blanks();
            if (c.Char(open == '(' ? ')' : ']'))
                return c.at;
        }
        return 0;
    }
    const bool wordStart = from == 0 || !std::isalnum(static_cast<unsigned char>(text[from - 1]));
    if (!wordStart)
        return 0;
    CURSOR c{text, from};
    if (c.Word("part") || c.Word("file")) {
        c.Blanks();
        return OfForm(c, number, total) ? c.at : 0;
    }
    c.at = from;
    if ((from == 0 || IsBlank(text[from - 1])) && IsDigit(open) && Fraction(c, number, total) && c.AtEnd())
        return c.at;
    return 0;
}

// The text without the range, its blanks made single spaces, and without
// blanks, "-" and ":" at its ends.
std::string StemOf(std::string_view text, size_t cutFrom, size_t cutTo)
{
    std::string joined;
    joined.append(text.substr(0, cutFrom));
    joined.push_back(' ');
    joined.append(text.substr(cutTo));
    std::string stem;
    for (char c : joined) {
        if (IsBlank(c)) {
            if (!stem.empty() && stem.back() != ' ')
                stem.push_back(' ');
        } else {
            stem.push_back(c);
        }
    }
    auto trimmed = [](char c) { return c == ' ' || c == '-' || c == ':'; };
    size_t first = 0;
    while (first < stem.size() && trimmed(stem[first]))
        ++first;
    size_t last = stem.size();
    while (last > first && trimmed(stem[last - 1]))
        --last;
    return stem.substr(first, last - first);
}

bool IsFrame(char c)
{
    return c == '-' || c == '=' || c == '*' || c == '#' || c == '[' || c == ']' || c == '<' || c == '>' || IsBlank(c);
}

}  // namespace

PARTEVIDENCE SubjectParts(std::string_view subject)
{
    PARTEVIDENCE evidence;
    size_t cutFrom = 0, cutTo = 0;
    for (size_t at = 0; at < subject.size(); ++at) {
        unsigned long number, total;
        const size_t end = NumberingAt(subject, at, &number, &total);
        if (end == 0 || !Plausible(number, total))
            continue;
        evidence.found = true;
        evidence.number = number;
        evidence.total = total;
        cutFrom = at;
        cutTo = end;
    }
    evidence.stem = evidence.found ? StemOf(subject, cutFrom, cutTo) : StemOf(subject, 0, 0);
    return evidence;
}

PARTEVIDENCE SeparatorParts(std::string_view line)
{
    PARTEVIDENCE evidence;
    CURSOR c{line, 0};
    while (c.at < line.size() && IsFrame(line[c.at]))
        ++c.at;
    const bool framed = c.at > 0;
    // Most lines of a text are no separator: the first letter tells.
    if (c.at == line.size() || (line[c.at] != 'p' && line[c.at] != 'P') || !c.Word("part"))
        return evidence;
    c.Blanks();
    unsigned long number = 0, total = 0;
    const size_t numberAt = c.at;
    if (!OfForm(c, &number, &total)) {
        c.at = numberAt;
        if (!Fraction(c, &number, &total)) {
            c.at = numberAt;
            total = 0;
            if (!c.Number(&number))
                return evidence;
        }
    }
    // Without a frame only "part N of M" names a part: "Part 2" alone may
    // be prose.
    if (number == 0 || (total && number > total) || (!framed && !total))
        return evidence;
    c.Blanks();
    std::string stem;
    const size_t afterNumbers = c.at;
    if (c.Word("of") && c.SomeBlanks() && c.Word("file") && c.SomeBlanks()) {
        size_t end = line.size();
        while (end > c.at && IsFrame(line[end - 1]))
            --end;
        stem = std::string(line.substr(c.at, end - c.at));
        c.at = end;
    } else {
        c.at = afterNumbers;
    }
    while (c.at < line.size() && IsFrame(line[c.at]))
        ++c.at;
    if (c.at != line.size())
        return evidence;
    evidence = {true, number, total, stem};
    return evidence;
}

PARTEVIDENCE FirstLineParts(std::string_view line)
{
    PARTEVIDENCE evidence;
    size_t end = line.size();
    while (end > 0 && IsBlank(line[end - 1]))
        --end;
    const size_t open = line.rfind('(', end);
    if (open == std::string_view::npos || open == 0 || end == 0 || line[end - 1] != ')')
        return evidence;
    unsigned long number, total;
    if (NumberingAt(line, open, &number, &total) != end || !Plausible(number, total))
        return evidence;
    const std::string stem = StemOf(line, open, end);
    if (stem.empty())
        return evidence;
    evidence = {true, number, total, stem};
    return evidence;
}

bool SameStem(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

std::vector<unsigned long> MissingNumbers(const std::vector<unsigned long>& present, unsigned long total)
{
    std::vector<unsigned long> sorted = present;
    std::sort(sorted.begin(), sorted.end());
    const unsigned long last = std::max(total, sorted.empty() ? 0 : sorted.back());
    std::vector<unsigned long> missing;
    for (unsigned long number = 1; number <= last; ++number)
        if (!std::binary_search(sorted.begin(), sorted.end(), number))
            missing.push_back(number);
    return missing;
}

std::string NumberList(const std::vector<unsigned long>& numbers)
{
    std::string text;
    for (unsigned long number : numbers)
        text += (text.empty() ? "" : ", ") + std::to_string(number);
    return text;
}
