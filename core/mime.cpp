// MIME over lines.
#include "core/mime.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/base64.h"
#include "core/names.h"
#include "core/qp.h"

namespace {

// A header field is kept up to this many bytes; the rest of a longer one
// is dropped.
constexpr size_t FieldLimit = 64 * 1024;
// Multiparts and messages nested deeper than this are read as text: no
// mail nests so deep, and each level costs every line that follows.
constexpr int MaxNesting = 64;

char LowerChar(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = LowerChar(c);
    return lower;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view WithoutLineEnd(std::string_view line)
{
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

void PutCodePoint(uint32_t c, std::string& out)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// windows-1252's characters for the bytes 0x80 to 0x9F; the five it leaves
// free stand for themselves.
constexpr uint16_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void PutWindows1252(unsigned char b, std::string& out)
{
    PutCodePoint(b >= 0x80 && b < 0xA0 ? Windows1252High[b - 0x80] : b, out);
}

bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at text[i]; 0 when none
// starts there (no overlong forms, surrogates or code points past U+10FFFF).
size_t Utf8Sequence(std::string_view text, size_t i)
{
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80)
        return 1;
    size_t length;
    unsigned char least = 0x80, most = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            least = 0xA0;
        if (c == 0xED)
            most = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            least = 0x90;
        if (c == 0xF4)
            most = 0x8F;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    const unsigned char second = static_cast<unsigned char>(text[i + 1]);
    if (second < least || second > most)
        return 0;
    for (size_t k = 2; k < length; ++k)
        if (!IsContinuation(static_cast<unsigned char>(text[i + k])))
            return 0;
    return length;
}

// A charset's name as compared: lower case, without an RFC 2231 language.
std::string CharsetName(std::string_view charset)
{
    std::string name = Lower(Trim(charset));
    const size_t star = name.find('*');
    if (star != std::string::npos)
        name.erase(star);
    return name;
}

bool ReadAsWindows1252(const std::string& charset)
{
    static const char* const names[] = {"us-ascii", "ascii",   "iso-8859-1",   "iso8859-1", "iso_8859-1",
                                        "latin1",   "latin-1", "l1",           "cp819",     "ibm819",
                                        "windows-1252", "cp1252", "x-cp1252"};
    for (const char* name : names)
        if (charset == name)
            return true;
    return false;
}

// "%XX" escapes of an RFC 2231 value as bytes; a '%' without two hex
// digits stands for itself.
std::string PercentDecoded(std::string_view text)
{
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
            bytes += static_cast<char>(HexDigitValue(text[i + 1]) << 4 | HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

// The bytes of an encoded word's text.
std::string WordBytes(char encoding, std::string_view text)
{
    std::string bytes;
    if (encoding == 'b') {
        std::vector<unsigned char> out(text.size() / 4 * 3 + Base64Slack + 3);
        BASE64DECODER decoder;
        size_t n = decoder.Decode(text.data(), text.size(), out.data());
        n += decoder.Finish(out.data() + n);
        bytes.assign(reinterpret_cast<const char*>(out.data()), n);
        return bytes;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_') {
            bytes += ' ';
        } else if (text[i] == '=' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0
                   && HexDigitValue(text[i + 2]) >= 0) {
            bytes += static_cast<char>(HexDigitValue(text[i + 1]) << 4 | HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

// An encoded word at text[at]: its charset and bytes, and where it ends.
bool ReadEncodedWord(std::string_view text, size_t at, std::string* charset, std::string* bytes, size_t* end)
{
    if (text.compare(at, 2, "=?") != 0)
        return false;
    const size_t charsetEnd = text.find('?', at + 2);
    if (charsetEnd == std::string_view::npos || charsetEnd == at + 2 || charsetEnd + 2 >= text.size()
        || text[charsetEnd + 2] != '?')
        return false;
    const char encoding = LowerChar(text[charsetEnd + 1]);
    if (encoding != 'b' && encoding != 'q')
        return false;
    const size_t textStart = charsetEnd + 3;
    const size_t textEnd = text.find("?=", textStart);
    if (textEnd == std::string_view::npos)
        return false;
    const std::string_view name = text.substr(at + 2, charsetEnd - at - 2);
    for (char c : name)
        if (IsSpace(c))
            return false;
    *charset = CharsetName(name);
    *bytes = WordBytes(encoding, text.substr(textStart, textEnd - textStart));
    *end = textEnd + 2;
    return true;
}

// A header line: a field name of printable characters, then a colon.
bool IsFieldLine(std::string_view line)
{
    size_t i = 0;
    while (i < line.size() && line[i] > 32 && line[i] < 127 && line[i] != ':')
        ++i;
    return i > 0 && i < line.size() && line[i] == ':';
}

bool IsEmptyLine(std::string_view line)
{
    return WithoutLineEnd(line).empty();
}

// Skips blanks and comments ("(...)", nested, with quoted pairs).
size_t SkipBlanks(std::string_view text, size_t i)
{
    int depth = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (depth == 0 && IsSpace(c)) {
            ++i;
        } else if (c == '(') {
            ++depth;
            ++i;
        } else if (depth > 0 && c == ')') {
            --depth;
            ++i;
        } else if (depth > 0) {
            i += c == '\\' && i + 1 < text.size() ? 2 : 1;
        } else {
            break;
        }
    }
    return i;
}

// A parameter's value at text[i]: a quoted string (a backslash escapes a
// quote or a backslash; any other stands for itself, as in a Windows path)
// or a token up to the next ';'.
std::string ReadValue(std::string_view text, size_t* i)
{
    std::string value;
    size_t p = SkipBlanks(text, *i);
    if (p < text.size() && text[p] == '"') {
        ++p;
        while (p < text.size() && text[p] != '"') {
            if (text[p] == '\\' && p + 1 < text.size() && (text[p + 1] == '"' || text[p + 1] == '\\'))
                ++p;
            value += text[p++];
        }
        if (p < text.size())
            ++p;
        while (p < text.size() && text[p] != ';')
            ++p;
    } else {
        while (p < text.size() && text[p] != ';' && text[p] != '(')
            value += text[p++];
        value = std::string(Trim(value));
        while (p < text.size() && text[p] != ';')
            ++p;
    }
    *i = p;
    return value;
}

struct SEGMENT {
    std::string value;
    bool encoded = false;
};

// An RFC 2231 value's charset and the rest: "charset'language'text".
std::string_view SplitCharset(std::string_view value, std::string* charset)
{
    const size_t first = value.find('\'');
    const size_t second = first == std::string_view::npos ? first : value.find('\'', first + 1);
    if (second == std::string_view::npos) {
        charset->clear();
        return value;
    }
    *charset = CharsetName(value.substr(0, first));
    return value.substr(second + 1);
}

// The number a message/partial parameter gives: digits only, from 1 to
// MaxPartialNumber; 0 when it gives none.
unsigned long PartialNumber(const std::string& text)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    unsigned long number = 0;
    for (char c : text) {
        number = number * 10 + static_cast<unsigned long>(c - '0');
        if (number > MaxPartialNumber)
            return 0;
    }
    return number;
}

// The fields a rebuilt message takes from its enclosed header block.
bool EnclosedField(std::string_view line)
{
    const std::string name = Lower(line.substr(0, line.find(':')));
    return name.compare(0, 8, "content-") == 0 || name == "subject" || name == "message-id" || name == "encrypted"
           || name == "mime-version";
}

// The lines of the fields of a header block that a rebuilt message takes
// from it: the enclosed message's own fields (enclosed), or all others.
void KeepFields(std::string_view block, bool enclosed, std::string& out)
{
    bool keeping = false;
    while (!block.empty()) {
        const size_t feed = block.find('\n');
        const std::string_view line = block.substr(0, feed == std::string_view::npos ? block.size() : feed + 1);
        block.remove_prefix(line.size());
        if (IsFieldLine(line))
            keeping = EnclosedField(line) == enclosed;
        else if (!IsBlank(line[0]))
            keeping = false;
        if (!keeping)
            continue;
        out.append(line);
        if (line.back() != '\n')
            out += '\n';
    }
}

}  // namespace

bool ReadPartial(const MIMEFIELD& type, MIMEPARTIAL* partial)
{
    if (type.value != "message/partial")
        return false;
    const auto id = type.params.find("id");
    const auto number = type.params.find("number");
    const auto total = type.params.find("total");
    if (id == type.params.end() || id->second.empty() || number == type.params.end())
        return false;
    partial->id = id->second;
    partial->number = PartialNumber(number->second);
    partial->total = total == type.params.end() ? 0 : PartialNumber(total->second);
    return partial->number != 0 && (total == type.params.end() || partial->total >= partial->number);
}

size_t HeaderBlockEnd(std::string_view text, bool atEnd)
{
    size_t at = 0;
    while (at < text.size()) {
        const size_t feed = text.find('\n', at);
        if (feed == std::string_view::npos && !atEnd)
            break;
        const size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
        const std::string_view line = text.substr(at, end - at);
        if (IsEmptyLine(line) || !(IsFieldLine(line) || IsBlank(line[0])))
            break;
        at += line.size();
    }
    return at;
}

std::string MergePartialHeaders(std::string_view outer, std::string_view enclosed)
{
    std::string merged;
    KeepFields(outer, false, merged);
    KeepFields(enclosed, true, merged);
    return merged;
}

std::string ToUtf8(std::string_view bytes, std::string_view charset)
{
    std::string out;
    out.reserve(bytes.size());
    if (ReadAsWindows1252(CharsetName(charset))) {
        for (char c : bytes)
            PutWindows1252(static_cast<unsigned char>(c), out);
        return out;
    }
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = Utf8Sequence(bytes, i);
        if (length) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            PutWindows1252(static_cast<unsigned char>(bytes[i]), out);
            ++i;
        }
    }
    return out;
}

std::string DecodeEncodedWords(std::string_view text)
{
    std::string out;
    std::string plain;
    std::string run;
    std::string runCharset;
    std::string gap;
    bool afterWord = false;
    auto flushRun = [&]() {
        if (!run.empty())
            out += ToUtf8(run, runCharset);
        run.clear();
    };
    auto flushPlain = [&]() {
        if (!plain.empty())
            out += ToUtf8(plain, "");
        plain.clear();
    };
    for (size_t i = 0; i < text.size();) {
        std::string charset, bytes;
        size_t end;
        if (text[i] == '=' && ReadEncodedWord(text, i, &charset, &bytes, &end)) {
            flushPlain();
            if (!afterWord || charset != runCharset) {
                flushRun();
                runCharset = charset;
            }
            // Blanks between two encoded words are no part of the text.
            gap.clear();
            run += bytes;
            afterWord = true;
            i = end;
            continue;
        }
        if (afterWord && IsSpace(text[i])) {
            gap += text[i++];
            continue;
        }
        if (afterWord) {
            flushRun();
            plain += gap;
            gap.clear();
            afterWord = false;
        }
        plain += text[i++];
    }
    flushRun();
    plain += gap;
    flushPlain();
    return out;
}

MIMEFIELD ParseMimeField(std::string_view text)
{
    MIMEFIELD field;
    size_t i = SkipBlanks(text, 0);
    std::string value;
    while (i < text.size() && text[i] != ';') {
        if (text[i] == '(') {
            i = SkipBlanks(text, i);
            continue;
        }
        value += text[i++];
    }
    field.value = Lower(Trim(value));

    std::map<std::string, SEGMENT> single;
    std::map<std::string, std::map<unsigned long, SEGMENT>> segments;
    while (i < text.size()) {
        ++i;  // the ';'
        i = SkipBlanks(text, i);
        std::string name;
        while (i < text.size() && text[i] != '=' && text[i] != ';')
            name += text[i++];
        name = Lower(Trim(name));
        if (i >= text.size() || text[i] != '=' || name.empty())
            continue;
        ++i;
        SEGMENT segment;
        segment.value = ReadValue(text, &i);
        if (name.back() == '*') {
            segment.encoded = true;
            name.pop_back();
        }
        const size_t star = name.find('*');
        if (star != std::string::npos && star + 1 < name.size()
            && name.find_first_not_of("0123456789", star + 1) == std::string::npos) {
            const unsigned long number = std::stoul(name.substr(star + 1).substr(0, 9));
            segments[name.substr(0, star)].emplace(number, std::move(segment));
        } else if (star == std::string::npos) {
            SEGMENT& slot = single[name];
            // An extended value wins over a plain one of the same name.
            if (slot.value.empty() || (segment.encoded && !slot.encoded))
                slot = std::move(segment);
        }
    }
    for (auto& [name, segment] : single) {
        if (!segment.encoded) {
            field.params[name] = segment.value;
            continue;
        }
        std::string charset;
        const std::string_view rest = SplitCharset(segment.value, &charset);
        field.params[name] = ToUtf8(PercentDecoded(rest), charset);
    }
    for (auto& [name, parts] : segments) {
        if (single.count(name) && single[name].encoded)
            continue;
        std::string charset;
        std::string bytes;
        bool encoded = false;
        unsigned long expected = 0;
        for (auto& [number, segment] : parts) {
            if (number != expected++)
                break;
            std::string_view value = segment.value;
            if (number == 0 && segment.encoded)
                value = SplitCharset(value, &charset);
            encoded |= segment.encoded;
            bytes += segment.encoded ? PercentDecoded(value) : std::string(value);
        }
        if (expected == 0 || parts.begin()->first != 0)
            continue;
        field.params[name] = encoded ? ToUtf8(bytes, charset) : bytes;
    }
    return field;
}

std::string PartFileName(const MIMEFIELD& disposition, const MIMEFIELD& type)
{
    auto given = disposition.params.find("filename");
    if (given == disposition.params.end() || given->second.empty())
        given = type.params.find("name");
    if (given == type.params.end() || given->second.empty())
        return std::string();
    return WithoutControls(DecodeEncodedWords(given->second));
}

void MIMETRACKER::StartHeaders(const ENTITY& entity)
{
    entity_ = entity;
    state_ = State::Headers;
    field_.clear();
    type_ = MIMEFIELD();
    typeGiven_ = false;
    disposition_ = MIMEFIELD();
    typeField_.clear();
    dispositionField_.clear();
    encoding_.clear();
    block_.clear();
}

void MIMETRACKER::StartMessage(const std::string& prefix, int depth)
{
    StartHeaders({prefix.empty() ? "1" : prefix + ".1", prefix, "text/plain", depth});
}

void MIMETRACKER::Pop(size_t keep)
{
    if (open_.size() > keep) {
        open_.resize(keep);
        ++fenceChanges_;
    }
}

void MIMETRACKER::SectionAtStart()
{
    if (state_ == State::Start)
        state_ = State::Body;
}

// The field read so far, when it is one the parts are judged by.
void MIMETRACKER::EndField()
{
    if (field_.empty())
        return;
    const size_t colon = field_.find(':');
    const std::string name = Lower(Trim(std::string_view(field_).substr(0, colon)));
    const std::string_view body = std::string_view(field_).substr(colon + 1);
    if (name == "content-type") {
        type_ = ParseMimeField(body);
        typeGiven_ = type_.value.find('/') != std::string::npos;
        typeField_ = field_;
    } else if (name == "content-disposition") {
        disposition_ = ParseMimeField(body);
        dispositionField_ = field_;
    } else if (name == "content-transfer-encoding") {
        encoding_ = ParseMimeField(body).value;
    }
    field_.clear();
}

MimeLine MIMETRACKER::EndHeaders()
{
    EndField();
    std::string type = typeGiven_ ? type_.value : entity_.defaultType;
    const bool nests = entity_.depth < MaxNesting;
    if (type.compare(0, 10, "multipart/") == 0) {
        const auto boundary = type_.params.find("boundary");
        if (nests && boundary != type_.params.end() && !boundary->second.empty()) {
            open_.push_back({boundary->second, entity_.prefix, entity_.depth + 1, 0, type == "multipart/digest"});
            ++fenceChanges_;
            state_ = State::Preamble;
            return MimeLine::Header;
        }
        // A multipart without its boundary (or nested too deep) has no
        // parts to find: text.
        type = "text/plain";
    }
    if ((type == "message/rfc822" || type == "message/global")
        && (encoding_.empty() || encoding_ == "7bit" || encoding_ == "8bit" || encoding_ == "binary")) {
        if (nests) {
            StartMessage(entity_.section, entity_.depth + 1);
            return MimeLine::Header;
        }
        type = "text/plain";
    }
    part_ = MIMEPART();
    part_.section = entity_.section;
    part_.message = message_;
    part_.type = type;
    part_.encoding = encoding_;
    part_.fileName = PartFileName(disposition_, type_);
    const auto filename = disposition_.params.find("filename");
    part_.nameField =
        filename != disposition_.params.end() && !filename->second.empty() ? dispositionField_ : typeField_;
    if (ReadPartial(type_, &part_.partial))
        part_.headers = std::move(block_);
    else
        part_.partial = MIMEPARTIAL();
    state_ = State::Body;
    return MimeLine::PartBody;
}

MimeLine MIMETRACKER::FenceLine(std::string_view line)
{
    if (mailbox_ && line.compare(0, 5, "From ") == 0) {
        ++message_;
        Pop(0);
        StartMessage("", 0);
        return MimeLine::Message;
    }
    for (size_t k = open_.size(); k-- > 0;) {
        const std::string& boundary = open_[k].boundary;
        if (line.size() < boundary.size() + 2 || line.compare(0, 2, "--") != 0
            || line.compare(2, boundary.size(), boundary) != 0)
            continue;
        std::string_view rest = WithoutLineEnd(line.substr(boundary.size() + 2));
        const bool close = rest.compare(0, 2, "--") == 0;
        if (close)
            rest.remove_prefix(2);
        if (!Trim(rest).empty())
            continue;
        if (close) {
            Pop(k);
            state_ = State::Epilogue;
            return MimeLine::Boundary;
        }
        Pop(k + 1);
        MULTIPART& multipart = open_[k];
        ++multipart.parts;
        const std::string number = std::to_string(multipart.parts);
        const std::string section = multipart.prefix.empty() ? number : multipart.prefix + "." + number;
        StartHeaders({section, section, multipart.digest ? "message/rfc822" : "text/plain", multipart.depth});
        return MimeLine::Boundary;
    }
    return MimeLine::Text;
}

MimeLine MIMETRACKER::Line(std::string_view line, bool fence)
{
    bodyLine_ = false;
    if (fence)
        return FenceLine(line);
    switch (state_) {
    case State::Start:
        if (line.compare(0, 5, "From ") == 0) {
            mailbox_ = true;
            message_ = 1;
            ++fenceChanges_;
            StartMessage("", 0);
            return MimeLine::Message;
        }
        if (!IsFieldLine(line)) {
            state_ = State::Body;
            return MimeLine::Text;
        }
        StartMessage("", 0);
        break;
    case State::Headers:
        break;
    default:
        return MimeLine::Text;
    }
    if (IsEmptyLine(line))
        return EndHeaders();
    const std::string_view content = WithoutLineEnd(line);
    if ((IsBlank(line[0]) || IsFieldLine(line)) && block_.size() < HeaderBlockLimit)
        block_.append(line.substr(0, HeaderBlockLimit - block_.size()));
    if (IsBlank(line[0])) {
        // A folded field goes on; unfolding drops the line break only.
        if (!field_.empty())
            field_.append(content.substr(0, FieldLimit - std::min(FieldLimit, field_.size())));
        return MimeLine::Header;
    }
    if (IsFieldLine(line)) {
        EndField();
        field_.assign(content.substr(0, FieldLimit));
        return MimeLine::Header;
    }
    // A line that is no header ends the block without the empty line; it is
    // the body's first line, or the first header of an enclosed message.
    const MimeLine ended = EndHeaders();
    if (state_ == State::Headers)
        return Line(line, false);
    if (ended == MimeLine::PartBody) {
        bodyLine_ = true;
        return MimeLine::PartBody;
    }
    return MimeLine::Text;
}

std::vector<FENCE> MIMETRACKER::Fences() const
{
    std::vector<FENCE> fences;
    for (size_t k = open_.size(); k-- > 0;)
        fences.push_back({"--" + open_[k].boundary, true});
    if (mailbox_)
        fences.push_back({"From ", false});
    return fences;
}
