// The yEnc reader: its header and trailer lines, and the body decoder.
#include "core/yenc.h"

#include <array>
#include <cstring>
#include <memory>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZOLT_VECTOR_LINES 1
#endif

#include "core/crc32.h"
#include "core/lentroom.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view WithoutLineEnd(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

// A decimal number that is the whole of text, as far as a file offset goes.
bool ReadDecimal(std::string_view text, uint64_t* value)
{
    if (text.empty())
        return false;
    constexpr uint64_t largest = 0x7FFFFFFFFFFFFFFFull;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (v > (largest - digit) / 10)
            return false;
        v = 10 * v + digit;
    }
    *value = v;
    return true;
}

bool ReadHex(std::string_view text, uint32_t* value)
{
    if (text.empty() || text.size() > 8)
        return false;
    uint32_t v = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        v = v << 4 | digit;
    }
    *value = v;
    return true;
}

bool ReadCount(std::string_view text, unsigned long* value)
{
    uint64_t v;
    if (!ReadDecimal(text, &v) || v > 0xFFFFFFFFu)
        return false;
    *value = static_cast<unsigned long>(v);
    return true;
}

// The keyword=value words of a line after its first word, each handed to
// take; a word that begins "name=" (when stopAtName) takes the rest of the
// line, which is returned.
template <typename TAKE>
std::string_view ReadKeywords(std::string_view line, bool stopAtName, TAKE take)
{
    line = WithoutLineEnd(line);
    size_t at = line.find_first_of(" \t");
    while (at != std::string_view::npos && at < line.size()) {
        while (at < line.size() && IsBlank(line[at]))
            ++at;
        if (at == line.size())
            break;
        if (stopAtName && line.compare(at, 5, "name=") == 0)
            return line.substr(at + 5);
        size_t end = at;
        while (end < line.size() && !IsBlank(line[end]))
            ++end;
        const std::string_view word = line.substr(at, end - at);
        const size_t equals = word.find('=');
        if (equals != std::string_view::npos)
            take(word.substr(0, equals), word.substr(equals + 1));
        at = end;
    }
    return std::string_view();
}

// Whether text is valid UTF-8: no stray or missing continuation bytes, no
// overlong forms, no surrogates, nothing past U+10FFFF.
bool IsUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t more;
        uint32_t code;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (i + more >= text.size())
            return false;
        for (size_t k = 1; k <= more; ++k) {
            const unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            code = code << 6 | (d & 0x3F);
        }
        if ((more == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (more == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        i += more + 1;
    }
    return true;
}

// GF(2) polynomials modulo the CRC-32 polynomial, in the reflected form:
// the coefficient of x^0 is the top bit.
uint32_t MultiplyModP(uint32_t a, uint32_t b)
{
    uint32_t product = 0;
    for (uint32_t bit = 1u << 31; bit; bit >>= 1) {
        if (a & bit)
            product ^= b;
        b = (b & 1) ? (b >> 1) ^ 0xEDB88320u : b >> 1;
    }
    return product;
}

// x^(2^k) for k = 0..63, by squaring.
const std::array<uint32_t, 64> PowersOfX = [] {
    std::array<uint32_t, 64> powers{};
    powers[0] = 1u << 30;
    for (size_t k = 1; k < powers.size(); ++k)
        powers[k] = MultiplyModP(powers[k - 1], powers[k - 1]);
    return powers;
}();

}  // namespace

YENCHEADER ParseYencBegin(std::string_view line)
{
    YENCHEADER header;
    header.line.assign(line);
    const std::string_view name = ReadKeywords(line, true, [&header](std::string_view key, std::string_view value) {
        if (key == "line" && !header.hasLine)
            header.hasLine = ReadDecimal(value, &header.lineLength);
        else if (key == "size" && !header.hasSize)
            header.hasSize = ReadDecimal(value, &header.size);
        else if (key == "part" && !header.hasPart)
            header.hasPart = ReadCount(value, &header.part);
        else if (key == "total" && !header.hasTotal)
            header.hasTotal = ReadCount(value, &header.total);
    });
    std::string_view trimmed = name;
    while (!trimmed.empty() && IsBlank(trimmed.back()))
        trimmed.remove_suffix(1);
    header.hasName = !trimmed.empty();
    header.name = YencName(trimmed);
    return header;
}

void ParseYencPart(std::string_view line, YENCHEADER* header)
{
    header->hasPartLine = true;
    ReadKeywords(line, false, [header](std::string_view key, std::string_view value) {
        if (key == "begin" && !header->hasBegin)
            header->hasBegin = ReadDecimal(value, &header->begin);
        else if (key == "end" && !header->hasEnd)
            header->hasEnd = ReadDecimal(value, &header->end);
    });
}

YENCTRAILER ParseYencEnd(std::string_view line)
{
    YENCTRAILER trailer;
    ReadKeywords(line, false, [&trailer](std::string_view key, std::string_view value) {
        if (key == "size" && !trailer.hasSize)
            trailer.hasSize = ReadDecimal(value, &trailer.size);
        else if (key == "part" && !trailer.hasPart)
            trailer.hasPart = ReadCount(value, &trailer.part);
        else if (key == "pcrc32" && !trailer.hasPartCrc)
            trailer.hasPartCrc = ReadHex(value, &trailer.partCrc);
        else if (key == "crc32" && !trailer.hasCrc)
            trailer.hasCrc = ReadHex(value, &trailer.crc);
    });
    return trailer;
}

std::string YencName(std::string_view raw)
{
    std::string name;
    if (IsUtf8(raw)) {
        name.assign(raw);
    } else {
        for (char c : raw) {
            const unsigned char b = static_cast<unsigned char>(c);
            if (b < 0x80) {
                name += c;
            } else {
                name += static_cast<char>(0xC0 | b >> 6);
                name += static_cast<char>(0x80 | (b & 0x3F));
            }
        }
    }
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    return name;
}

uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB)
{
    // Appending B multiplies A's CRC by x^(8 * |B|); B's own CRC, which
    // already carries the pre- and post-conditioning, adds to it.
    uint32_t shift = 1u << 31;
    for (size_t k = 3; lengthB && k < PowersOfX.size(); ++k, lengthB >>= 1)
        if (lengthB & 1)
            shift = MultiplyModP(shift, PowersOfX[k]);
    return MultiplyModP(shift, crcA) ^ crcB;
}

const char* YENCLINES::Next(size_t* length, bool* starts)
{
    if (putBack_) {
        putBack_ = false;
        *length = length_;
        *starts = starts_;
        return piece_;
    }
    size_t got;
    const char* piece = scanner_.NextSpan(&got);
    if (!piece) {
        piece_ = nullptr;
        return nullptr;
    }
    starts_ = scanner_.StartsLine();
    // A line cut by the end of a buffer before its first 8 bytes is joined
    // with what follows, so that its start can be judged.
    if (starts_ && got < 8 && piece[got - 1] != '\n') {
        head_.assign(piece, got);
        while (head_.size() < 8 && head_.back() != '\n') {
            const char* more = scanner_.NextSpan(&got);
            if (!more)
                break;
            head_.append(more, got);
        }
        piece = head_.data();
        got = head_.size();
    }
    piece_ = piece;
    length_ = got;
    *length = got;
    *starts = starts_;
    return piece;
}

size_t YENCLINES::Readable(const char* piece, size_t length) const
{
    size_t unread;
    const char* after = scanner_.Reader().Unread(&unread);
    return after == piece + length ? unread : 0;
}

namespace {

// Whether a piece that begins a line begins with the keyword, which a blank
// or the line's end follows.
bool BeginsKeyword(const char* piece, size_t length, std::string_view keyword)
{
    if (length < keyword.size() || std::memcmp(piece, keyword.data(), keyword.size()) != 0)
        return false;
    if (length == keyword.size())
        return true;
    const char after = piece[keyword.size()];
    return after == ' ' || after == '\t' || after == '\r' || after == '\n';
}

// The rest of a line whose first pieces are in text, up to YencLineLimit
// bytes (*cut when it went on). ended: the line feed is read already. A
// piece that begins a line ends it and is put back.
void ReadRestOfLine(YENCLINES& lines, std::string* text, bool* cut, bool ended)
{
    while (!ended) {
        size_t length;
        bool starts;
        const char* piece = lines.Next(&length, &starts);
        if (!piece)
            return;
        if (starts) {
            lines.PutBack();
            return;
        }
        ended = piece[length - 1] == '\n';
        if (*cut)
            continue;
        text->append(piece, length);
        if (text->size() > YencLineLimit) {
            text->resize(YencLineLimit);
            *cut = true;
        }
    }
}

// The line that begins with piece, read whole.
void ReadWholeLine(YENCLINES& lines, const char* piece, size_t length, std::string* text, bool* cut)
{
    *cut = length > YencLineLimit;
    text->assign(piece, *cut ? YencLineLimit : length);
    ReadRestOfLine(lines, text, cut, piece[length - 1] == '\n');
}

}  // namespace

YENCHEADER ReadYencHeader(YENCLINES& lines, const char* firstPiece)
{
    std::string text = firstPiece;
    bool cut = false;
    ReadRestOfLine(lines, &text, &cut, text.find('\n') != std::string::npos);
    return ReadYencHeader(lines, text, cut);
}

YENCHEADER ReadYencHeader(YENCLINES& lines, const std::string& beginLine, bool cut)
{
    YENCHEADER header = ParseYencBegin(beginLine);
    header.cut = cut;
    size_t length;
    bool starts;
    const char* piece = lines.Next(&length, &starts);
    if (!piece)
        return header;
    if (!starts || !BeginsKeyword(piece, length, "=ypart")) {
        lines.PutBack();
        return header;
    }
    std::string part;
    bool partCut;
    ReadWholeLine(lines, piece, length, &part, &partCut);
    ParseYencPart(part, &header);
    return header;
}

namespace {

// Decoded bytes gather here before they go to the CRC and the sink, so that
// both take large blocks; a piece is decoded only when its bytes fit, with
// room past them for the vector loop's last stores.
constexpr size_t ChunkRoom = 128 * 1024;
constexpr size_t StoreReach = 64;

// The reading rule for one character, and the state it leaves: whether the
// next character is escaped.
inline unsigned char* DecodeByte(unsigned char c, unsigned char* out, uint32_t* escape)
{
    if (c == '\r' || c == '\n')
        return out;
    if (*escape) {
        *escape = 0;
        *out = static_cast<unsigned char>(c - 64 - 42);
        return out + 1;
    }
    if (c == '=') {
        *escape = 1;
        return out;
    }
    *out = static_cast<unsigned char>(c - 42);
    return out + 1;
}

unsigned char* DecodeBytes(const unsigned char* text, size_t count, unsigned char* out, uint32_t* escape)
{
    for (size_t i = 0; i < count; ++i)
        out = DecodeByte(text[i], out, escape);
    return out;
}

#ifdef ZOLT_VECTOR_LINES
// For every 8-bit mask, the positions of its set bits in order, the rest
// 0x80 (a zero byte from the shuffle).
struct KEEPTABLE {
    alignas(8) unsigned char order[256][8];
    unsigned char count[256];
};

const KEEPTABLE KeepTable = [] {
    KEEPTABLE table{};
    for (int mask = 0; mask < 256; ++mask) {
        int n = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (mask >> bit & 1)
                table.order[mask][n++] = static_cast<unsigned char>(bit);
        table.count[mask] = static_cast<unsigned char>(n);
        for (int k = n; k < 8; ++k)
            table.order[mask][k] = 0x80;
    }
    return table;
}();

// A 32-bit mask as 32 bytes, 0xFF where its bit is set.
__attribute__((target("avx2"))) inline __m256i ExpandMask(uint32_t mask)
{
    const __m256i spread = _mm256_shuffle_epi8(
        _mm256_set1_epi32(static_cast<int>(mask)),
        _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3,
                         3));
    const __m256i bits = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
    return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bits), bits);
}

// Eight bytes of from whose bit in mask is set, in order, to out; the store
// reaches 8 bytes.
__attribute__((target("avx2"))) inline unsigned char* CompactQuarter(__m128i from, unsigned mask, unsigned char* out)
{
    const __m128i order = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(KeepTable.order[mask]));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(from, order));
    return out + KeepTable.count[mask];
}

// One block of count (at most 32) characters, loaded into v, with its '='
// positions and the positions to drop (CR, LF, and those past count): each
// escape adds 64 to the character after it, the escapes and the line ends
// go. An escape before an escape or a line end is left to the byte loop.
// The stores reach up to 32 bytes past out.
__attribute__((target("avx2"))) inline unsigned char* DecodeBlock(__m256i v, uint32_t equals, uint32_t drop,
                                                                 const unsigned char* text, size_t count,
                                                                 unsigned char* out, uint32_t* escape)
{
    const uint32_t valid = count == 32 ? ~0u : (1u << count) - 1;
    const uint32_t escaped = (equals << 1 | *escape) & valid;
    if (escaped & (equals | drop))
        return DecodeBytes(text, count, out, escape);
    *escape = equals >> (count - 1) & 1;
    const __m256i shift = _mm256_add_epi8(_mm256_set1_epi8(42),
                                          _mm256_and_si256(ExpandMask(escaped), _mm256_set1_epi8(64)));
    const __m256i bytes = _mm256_sub_epi8(v, shift);
    const uint32_t keep = ~(equals | drop);
    const __m128i low = _mm256_castsi256_si128(bytes);
    const __m128i high = _mm256_extracti128_si256(bytes, 1);
    out = CompactQuarter(low, keep & 0xFF, out);
    out = CompactQuarter(_mm_srli_si128(low, 8), keep >> 8 & 0xFF, out);
    out = CompactQuarter(high, keep >> 16 & 0xFF, out);
    return CompactQuarter(_mm_srli_si128(high, 8), keep >> 24, out);
}

// The reading rule over 32 characters at a time; readable says how far past
// the text a load may reach, else the last block is copied out first.
__attribute__((target("avx2"))) unsigned char* DecodeAvx2(const unsigned char* text, size_t count, unsigned char* out,
                                                         uint32_t* escapeState, size_t readable)
{
    const __m256i equalsSign = _mm256_set1_epi8('=');
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    uint32_t escape = *escapeState;
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
        const uint32_t equals = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, equalsSign)));
        const uint32_t ends = static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(v, cr), _mm256_cmpeq_epi8(v, lf))));
        // No branch for blocks without escapes, as in the wider loop below.
        out = DecodeBlock(v, equals, ends, text + i, 32, out, &escape);
    }
    const size_t rest = count - i;
    if (rest) {
        alignas(32) unsigned char copy[32] = {};
        const unsigned char* from = text + i;
        if (readable + rest < 32) {
            std::memcpy(copy, from, rest);
            from = copy;
        }
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        const uint32_t valid = (1u << rest) - 1;
        const uint32_t equals =
            static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, equalsSign))) & valid;
        const uint32_t ends = static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(v, cr), _mm256_cmpeq_epi8(v, lf))));
        out = DecodeBlock(v, equals, (ends & valid) | ~valid, text + i, rest, out, &escape);
    }
    *escapeState = escape;
    return out;
}

// One block of 64 characters (count of them valid) for the loop below: the
// bytes it keeps, with escaped ones shifted, to out; false for a block with
// an escape before an escape or a line end, which is left to the byte loop.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) inline bool
CompressBlock(__m512i bytes, uint64_t equals, uint64_t drop, uint64_t valid, size_t count, unsigned char** out,
              uint64_t* escape)
{
    const uint64_t escaped = (equals << 1 | *escape) & valid;
    if (escaped & drop)
        return false;
    *escape = equals >> (count - 1) & 1;
    const __m512i shifted = _mm512_mask_sub_epi8(bytes, escaped, bytes, _mm512_set1_epi8(64));
    const uint64_t keep = ~drop;
    _mm512_storeu_si512(*out, _mm512_maskz_compress_epi8(keep, shifted));
    *out += _mm_popcnt_u64(keep);
    return true;
}

// The same over 64 characters at a time, where the processor compresses the
// kept bytes itself; the last block is a masked load, which reads nothing
// past the text. The stores reach up to 64 bytes past out.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) unsigned char*
DecodeAvx512(const unsigned char* text, size_t count, unsigned char* out, uint32_t* escapeState)
{
    const __m512i equalsSign = _mm512_set1_epi8('=');
    const __m512i cr = _mm512_set1_epi8('\r');
    const __m512i lf = _mm512_set1_epi8('\n');
    const __m512i offset = _mm512_set1_epi8(42);
    uint64_t escape = *escapeState;
    size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m512i v = _mm512_loadu_si512(text + i);
        const uint64_t equals = _mm512_cmpeq_epi8_mask(v, equalsSign);
        const uint64_t drop = _mm512_cmpeq_epi8_mask(v, cr) | _mm512_cmpeq_epi8_mask(v, lf) | equals;
        // No branch for blocks without escapes: which blocks have one is as
        // good as random, and a compress that keeps every byte is a copy.
        if (!CompressBlock(_mm512_sub_epi8(v, offset), equals, drop, ~0ull, 64, &out, &escape)) {
            uint32_t state = static_cast<uint32_t>(escape);
            out = DecodeBytes(text + i, 64, out, &state);
            escape = state;
        }
    }
    const size_t rest = count - i;
    if (rest) {
        const uint64_t valid = (1ull << rest) - 1;
        const __m512i v = _mm512_maskz_loadu_epi8(valid, text + i);
        const uint64_t equals = _mm512_mask_cmpeq_epi8_mask(valid, v, equalsSign);
        const uint64_t drop = _mm512_cmpeq_epi8_mask(v, cr) | _mm512_cmpeq_epi8_mask(v, lf) | equals | ~valid;
        if (!CompressBlock(_mm512_sub_epi8(v, offset), equals, drop, valid, rest, &out, &escape)) {
            uint32_t state = static_cast<uint32_t>(escape);
            out = DecodeBytes(text + i, rest, out, &state);
            escape = state;
        }
    }
    *escapeState = static_cast<uint32_t>(escape);
    return out;
}
#endif

unsigned char* DecodeText(YencLoop loop, const unsigned char* text, size_t count, unsigned char* out,
                          uint32_t* escape, size_t readable)
{
#ifdef ZOLT_VECTOR_LINES
    if (loop == YencLoop::Avx512)
        return DecodeAvx512(text, count, out, escape);
    if (loop == YencLoop::Avx2)
        return DecodeAvx2(text, count, out, escape, readable);
#endif
    (void)loop;
    (void)readable;
    return DecodeBytes(text, count, out, escape);
}

}  // namespace

bool RunsYencLoop(YencLoop loop)
{
#ifdef ZOLT_VECTOR_LINES
    if (loop == YencLoop::Avx512)
        return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2") &&
               __builtin_cpu_supports("popcnt");
    if (loop == YencLoop::Avx2)
        return __builtin_cpu_supports("avx2");
#endif
    return loop == YencLoop::Bytes;
}

YencLoop FastestYencLoop()
{
    return RunsYencLoop(YencLoop::Avx512) ? YencLoop::Avx512
           : RunsYencLoop(YencLoop::Avx2) ? YencLoop::Avx2
                                          : YencLoop::Bytes;
}

YENCBODY DecodeYencBody(YENCLINES& lines, BYTESINK& output, const std::string& name, CODELISTENER& listener,
                        YencLoop loop)
{
    YENCBODY body;
    // Left uncleared: a body of a few lines costs no more than its bytes.
    const std::unique_ptr<unsigned char[]> chunk(new unsigned char[ChunkRoom + StoreReach]);
    size_t used = 0;
    uint32_t crc = 0;
    uint32_t escape = 0;
    // Lines are decoded straight into the room the output lends while it
    // holds a line and the loop's widest store, which saves copying every
    // byte out of the chunk; a line it cannot hold goes through the chunk,
    // whose write makes more room.
    LENTROOM room(output, [&](const unsigned char* bytes, size_t count) {
        crc = Crc32(crc, bytes, count);
        body.bytes += count;
    });
    auto flush = [&]() {
        room.Settle();
        crc = Crc32(crc, chunk.get(), used);
        body.bytes += used;
        const int error = used ? room.Write(chunk.get(), used) : 0;
        used = 0;
        if (error) {
            body.writeError = error;
            listener.Report(CODEEVENT{CodeMessage::WriteError, 0, 0, name, error});
        }
        return error == 0;
    };
    for (;;) {
        size_t length;
        bool starts;
        const char* piece = lines.Next(&length, &starts);
        if (!piece)
            break;
        const unsigned char* text = reinterpret_cast<const unsigned char*>(piece);
        size_t count = length;
        if (starts) {
            if (text[0] == '=' && count > 1 && text[1] == 'y') {
                if (BeginsKeyword(piece, length, "=yend")) {
                    std::string trailer;
                    bool cut;
                    ReadWholeLine(lines, piece, length, &trailer, &cut);
                    body.trailer = ParseYencEnd(trailer);
                    body.trailerMet = true;
                    break;
                }
                if (BeginsKeyword(piece, length, "=ybegin")) {
                    ReadWholeLine(lines, piece, length, &body.nextLine, &body.nextCut);
                    body.nextBegins = true;
                    break;
                }
            }
            ++body.lines;
            if (count > 1 && text[0] == '.' && text[1] == '.') {
                ++text;
                --count;
            }
        }
        // The line end is no data: a line's characters then fill whole blocks.
        if (count && text[count - 1] == '\n')
            --count;
        if (count && text[count - 1] == '\r')
            --count;
        const size_t readable = lines.Readable(piece, length);
        if (room.Lends() && used == 0) {
            if (unsigned char* out = room.Line(count + StoreReach)) {
                room.Made(static_cast<size_t>(DecodeText(loop, text, count, out, &escape, readable) - out));
                continue;
            }
        }
        if (used + count > ChunkRoom && !flush())
            break;
        unsigned char* out = chunk.get() + used;
        used += static_cast<size_t>(DecodeText(loop, text, count, out, &escape, readable) - out);
        // Written at once, so that the next line finds room again.
        if (room.Lends() && !flush())
            break;
    }
    room.Settle();
    if (!body.writeError)
        flush();
    body.crc = crc;
    return body;
}
