// Naming decoded and encoded files.
#include "core/names.h"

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
    size_t lead = count;
    while (lead > 0 && count - lead < 3 && IsContinuation(static_cast<unsigned char>(text[lead])))
        --lead;
    unsigned char first = static_cast<unsigned char>(text[lead]);
    size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    if (lead < count && lead + length > count)
        return text.substr(0, lead);
    return text.substr(0, count);
}

}  // namespace

std::string BeginLineName(const std::string& line)
{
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
    while (end > p && (IsBlank(line[end - 1]) || line[end - 1] == '\r' || line[end - 1] == '\n'))
        --end;
    std::string name = line.substr(p, end - p);
    for (char& c : name)
        if (IsControl(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

std::string DecodedFileName(const std::string& beginName)
{
    std::string name = beginName;
    if (name.size() >= 2 && name[1] == ':')
        name.erase(0, 2);
    size_t separator = name.find_last_of("/\\");
    if (separator != std::string::npos)
        name.erase(0, separator + 1);
    if (name.empty() || name == "." || name == "..")
        return "";
    if (name.size() <= MaxNameBytes)
        return name;

    std::string extension;
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0 && name.size() - dot <= MaxKeptExtension)
        extension = name.substr(dot);
    std::string base = name.substr(0, name.size() - extension.size());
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

std::string EncodedOutputName(const std::string& folder, const std::string& inPath)
{
    return JoinPath(folder, LeafOf(inPath) + ".uue");
}
