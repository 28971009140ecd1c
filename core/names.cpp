// Naming decoded and encoded files.
#include "core/names.h"

#include <algorithm>

#include "core/paths.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The first count bytes of text, fewer when a UTF-8 sequence would be split
// there: it goes whole. Bytes that form no sequence are cut where they stand.
std::string CutAtCharacter(const std::string& text, size_t count)
{
    if (text.size() <= count)
        return text;
    // text[count], the first byte to be dropped, exists here because the text is longer than
    // count. If it is no continuation byte, the cut already falls between characters and lead
    // stays at count.
    size_t lead = count;
    while (lead > 0 && count - lead < 3 && IsContinuation(static_cast<unsigned char>(text[lead])))
        --lead;
    unsigned char first = static_cast<unsigned char>(text[lead]);
    size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    // For "aé" (61 C3 A9) and count 2, lead steps back from A9 to C3 at 1; 1 + 2 passes 2, so only
    // "a" is returned.
    if (lead < count && lead + length > count)
        return text.substr(0, lead);
    return text.substr(0, count);
}

// The length of the UTF-8 sequence at text[i], 0 when none starts there
// (overlong forms, surrogates and code points past U+10FFFF form none).
size_t SequenceLength(const std::string& text, size_t i)
{
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t length;
    unsigned min;
    unsigned code;
    if (c < 0x80)
        return 1;
    // C0 and C1 could only begin overlong forms, and F5 and above only code points past U+10FFFF,
    // so none of them counts as a lead byte.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2, min = 0x80, code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3, min = 0x800, code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4, min = 0x10000, code = c & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if (!IsContinuation(next))
            return 0;
        code = code << 6 | (next & 0x3F);
    }
    // The lead byte alone does not rule out every bad form: E0 80 AF yields 0x2F, below the
    // minimum 0x800, and ED A0 80 yields the surrogate 0xD800.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool IsValidUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const size_t length = SequenceLength(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

}  // namespace

std::string WithoutControls(const std::string& name)
{
    // C1 controls are U+0080 to U+009F in a UTF-8 name, and the bytes 0x80
    // to 0x9F in a name of another charset (a terminal may act on 0x9B as
    // on ESC [).
    const bool utf8 = IsValidUtf8(name);
    std::string clean;
    clean.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // In valid UTF-8 a C2 is always followed by a continuation byte, so name[i + 1] exists and
        // is at least 0x80; only the upper bound needs a test.
        const bool c1 = utf8 ? c == 0xC2 && static_cast<unsigned char>(name[i + 1]) <= 0x9F
                             : c >= 0x80 && c <= 0x9F;
        if (IsControl(c) || c1) {
            clean += '_';
            // A two-byte C1 control becomes a single '_', so its second byte is skipped as well.
            i += utf8 && c1 ? 2 : 1;
        } else {
            clean += name[i++];
        }
    }
    return clean;
}

std::string ShownInput(const std::string& text)
{
    if (text.size() <= MaxShownInput)
        return text;
    return CutAtCharacter(text, MaxShownInput) + "...";
}

std::string BeginLineName(const std::string& line)
{
    // Counting from a fixed offset reads the plain form only: in "begin-base64 644 x" the '-' is
    // no octal digit, and the result is empty.
    size_t p = 5;  // after "begin"
    while (p < line.size() && IsBlank(line[p]))
        ++p;
    if (p == line.size() || line[p] < '0' || line[p] > '7')
        return "";
    while (p < line.size() && line[p] >= '0' && line[p] <= '7')
        ++p;
    while (p < line.size() && IsBlank(line[p]))
        ++p;
    size_t end = line.size();
    // Only the end is trimmed, so "begin 644 my file.txt" keeps its inner blank. Stopping at p
    // leaves an empty name when nothing follows the mode.
    while (end > p && (IsBlank(line[end - 1]) || line[end - 1] == '\r' || line[end - 1] == '\n'))
        --end;
    return WithoutControls(line.substr(p, end - p));
}

int BeginLineMode(const std::string& line)
{
    size_t p = 0;
    while (p < line.size() && !IsBlank(line[p]))
        ++p;
    while (p < line.size() && IsBlank(line[p]))
        ++p;
    if (p == line.size() || line[p] < '0' || line[p] > '7')
        return -1;
    int mode = 0;
    // Masking at each step keeps the value within 12 bits, so a mode of any length cannot
    // overflow: 100644 gives 0644.
    for (; p < line.size() && line[p] >= '0' && line[p] <= '7'; ++p)
        mode = ((mode << 3) | (line[p] - '0')) & 07777;
    return mode;
}

std::string DecodedFileName(const std::string& beginName)
{
    std::string name = WithoutControls(beginName);
    // The drive goes before the folders because it may have no separator after it: "C:a.txt"
    // becomes "a.txt".
    if (name.size() >= 2 && name[1] == ':')
        name.erase(0, 2);
    size_t separator = name.find_last_of("/\\");
    if (separator != std::string::npos)
        name.erase(0, separator + 1);
    // Tested after the folders are gone, so "dir/.." and "dir/" are refused too.
    if (name.empty() || name == "." || name == "..")
        return "";
    if (name.size() <= MaxNameBytes)
        return name;

    std::string extension;
    size_t dot = name.rfind('.');
    // A dot at the very start marks no extension. The length compared includes the dot.
    if (dot != std::string::npos && dot != 0 && name.size() - dot <= MaxKeptExtension)
        extension = name.substr(dot);
    std::string base = name.substr(0, name.size() - extension.size());
    // A 300-byte name ending in ".uue" keeps up to 251 bytes of its base plus the 4 of the
    // extension, 255 in all. The extension's limit keeps the subtraction from wrapping.
    return CutAtCharacter(base, MaxNameBytes - extension.size()) + extension;
}

std::string LaunchExtension(const std::string& name)
{
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string PickerExtension(const std::string& name)
{
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string EncodedBeginName(const std::string& inPath)
{
    return LeafOf(inPath);
}

std::string EncodedOutputName(const std::string& folder, const std::string& inPath, const std::string& extension)
{
    return JoinPath(folder, LeafOf(inPath) + extension);
}

size_t BeginNameStart(const std::string& line, size_t keywordLength)
{
    // For "begin 644 a.txt" and keywordLength 5, at moves to 6, 9 and then 10. Without a name it
    // ends at the line's size.
    size_t at = keywordLength;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '7')
        ++at;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    return at;
}

void LONGNAME::Add(const std::string& bytes)
{
    // Pieces must come in order. A separator shows that all bytes before it were folders, so the
    // leaf starts afresh and its cut flag is set anew.
    const size_t separator = bytes.find_last_of("/\\");
    if (separator != std::string::npos) {
        leaf_.assign(bytes, separator + 1, KeptLeaf);
        leafCut_ = bytes.size() - separator - 1 > KeptLeaf;
    } else if (!leafCut_) {
        const size_t room = KeptLeaf - leaf_.size();
        leaf_.append(bytes, 0, room);
        leafCut_ = bytes.size() > room;
    }
    // The tail takes folder bytes too, but Name uses it only when over 4096 bytes follow the last
    // separator, so its 1024 bytes then lie within the leaf. The two may overlap: a 5000-byte leaf
    // gives 5120 bytes, its end still the true one.
    tail_ += bytes;
    if (tail_.size() > KeptTail)
        tail_.erase(0, tail_.size() - KeptTail);
}

std::string EncodedPartName(const std::string& path, const std::string& extension, int part, int total)
{
    const int width = std::max(3, static_cast<int>(std::to_string(total).size()));
    std::string number = std::to_string(part);
    // Part 7 of 1500 becomes "0007". The lower bound of 0 keeps a part number wider than width
    // from turning into a huge count.
    number.insert(0, static_cast<size_t>(std::max(0, width - static_cast<int>(number.size()))), '0');
    const size_t leaf = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
    // The strict comparison leaves a leaf that is nothing but the extension whole: "dir/.uue"
    // gives "dir/.uue.001". The match is case-sensitive, so "A.UUE" with ".uue" gives "A.UUE.001".
    if (path.size() > leaf + extension.size() && !extension.empty()
        && path.compare(path.size() - extension.size(), extension.size(), extension) == 0)
        return path.substr(0, path.size() - extension.size()) + "." + number + extension;
    return path + "." + number;
}
