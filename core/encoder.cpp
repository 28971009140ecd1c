// The encoders.
#include "core/encoder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

#include "core/crc32.h"
#include "core/yenc.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZOLT_VECTOR_LINES 1
#endif

namespace {

// Both buffers stay small enough to be still in the cache when their bytes
// are encoded or handed on; the file layer batches the kernel's work.
constexpr size_t InputBufferSize = 64 * 1024;
constexpr size_t OutputBufferSize = 64 * 1024;
constexpr int BlockSize = 45;
constexpr size_t FullGroups = BlockSize / 3;
// The vector line encoder reads up to 52 bytes from the start of a line (the
// block, or the input buffer, which has that much room after its end) and
// writes up to 64 characters after the length character; what lies beyond
// the line is overwritten by the line end and the next line.
constexpr size_t LineOverread = 52 - BlockSize;
constexpr int BlockRoom = 64;
constexpr size_t LineRoom = 1 + 64 + 2;

// The two characters of each 12-bit half of a group, in the order they are
// written: a group is two lookups instead of four shifts and four lookups.
struct GROUPHALVES {
    uint16_t half[4096];
};

GROUPHALVES MakeGroupHalves(const ENCODETABLE& table)
{
    GROUPHALVES halves;
    for (int half = 0; half < 4096; ++half) {
        const char pair[2] = {table[static_cast<size_t>(half >> 6)], table[static_cast<size_t>(half & 0x3F)]};
        memcpy(&halves.half[half], pair, 2);
    }
    return halves;
}

void PutGroup(const GROUPHALVES& halves, unsigned char b0, unsigned char b1, unsigned char b2, unsigned char* out)
{
    const unsigned group = (unsigned{b0} << 16) | (unsigned{b1} << 8) | b2;
    memcpy(out, &halves.half[group >> 12], 2);
    memcpy(out + 2, &halves.half[group & 0xFFF], 2);
}

#ifdef ZOLT_VECTOR_LINES

// The 6-bit values of eight groups of bytes (24 bytes, read as 28 from
// bytes), one in each byte of the result in the order they are written:
// each 32-bit lane gathers one group's bytes, and the multiplies move its
// four values into the lane's four bytes.
__attribute__((target("avx2"))) __m256i GroupValues(const unsigned char* bytes)
{
    const __m256i gather = _mm256_broadcastsi128_si256(
        _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1));
    __m256i in = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 12)), 1);
    in = _mm256_shuffle_epi8(in, gather);
    const __m256i high = _mm256_mulhi_epu16(_mm256_and_si256(in, _mm256_set1_epi32(0x0FC0FC00)),
                                            _mm256_set1_epi32(0x04000040));
    const __m256i low = _mm256_mullo_epi16(_mm256_and_si256(in, _mm256_set1_epi32(0x003F03F0)),
                                           _mm256_set1_epi32(0x01000010));
    return _mm256_or_si256(high, low);
}

// A full uuencoded line of 45 bytes in two steps of eight groups: 0x20 is
// added to each value, with entry 0 of the table in place of the space.
__attribute__((target("avx2"))) void EncodeFullLine(const unsigned char* block, unsigned char* out, char zero)
{
    const __m256i zeroShift = _mm256_set1_epi8(static_cast<char>(zero - 0x20));
    for (int step = 0; step < 2; ++step) {
        const __m256i values = GroupValues(block + 24 * step);
        __m256i chars = _mm256_add_epi8(values, _mm256_set1_epi8(0x20));
        chars = _mm256_add_epi8(
            chars, _mm256_and_si256(_mm256_cmpeq_epi8(values, _mm256_setzero_si256()), zeroShift));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * step), chars);
    }
}

// A full line of 45 bytes in any alphabet (the xxencoded one): each quarter
// of the table is a lookup of its own, and the value's top two bits pick
// the quarter.
__attribute__((target("avx2"))) void EncodeFullTableLine(const unsigned char* block, unsigned char* out,
                                                         const ENCODETABLE& table)
{
    __m256i quarters[4];
    for (int q = 0; q < 4; ++q)
        quarters[q] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data() + 16 * q)));
    for (int step = 0; step < 2; ++step) {
        const __m256i values = GroupValues(block + 24 * step);
        const __m256i low = _mm256_and_si256(values, _mm256_set1_epi8(0x0F));
        const __m256i quarter = _mm256_srli_epi16(_mm256_and_si256(values, _mm256_set1_epi8(0x30)), 4);
        __m256i chars = _mm256_shuffle_epi8(quarters[0], low);
        for (int q = 1; q < 4; ++q)
            chars = _mm256_blendv_epi8(chars, _mm256_shuffle_epi8(quarters[q], low),
                                       _mm256_cmpeq_epi8(quarter, _mm256_set1_epi8(static_cast<char>(q))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * step), chars);
    }
}

// A full base64 line of 45 bytes: each value's range (A-Z, a-z, 0-9, '+',
// '/') picks the offset that turns it into its character.
__attribute__((target("avx2"))) void EncodeFullBase64Line(const unsigned char* block, unsigned char* out)
{
    const __m256i offsets = _mm256_broadcastsi128_si256(_mm_setr_epi8(
        'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
        '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0));
    for (int step = 0; step < 2; ++step) {
        const __m256i values = GroupValues(block + 24 * step);
        // 52-63 give 1-12, 26-51 give 0, 0-25 give 13.
        __m256i range = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
        range = _mm256_or_si256(range, _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(26), values),
                                                        _mm256_set1_epi8(13)));
        const __m256i chars = _mm256_add_epi8(values, _mm256_shuffle_epi8(offsets, range));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * step), chars);
    }
}

// The yEnc bytes of the middle of a line, 32 at a time, up to the first
// critical one or the end of the line: the bytes taken; *column moves on.
// The critical byte is left to the caller. Up to 32 characters are stored
// from *column on; what lies past the run is overwritten by what comes next.
__attribute__((target("avx2"))) size_t YencRun(const unsigned char* in, size_t count, unsigned char* line,
                                               size_t* column, size_t lineLength)
{
    size_t taken = 0;
    while (count - taken >= 32 && *column < lineLength) {
        const __m256i chars = _mm256_add_epi8(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + taken)), _mm256_set1_epi8(42));
        const __m256i critical = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(chars, _mm256_setzero_si256()),
                            _mm256_cmpeq_epi8(chars, _mm256_set1_epi8('\n'))),
            _mm256_or_si256(_mm256_cmpeq_epi8(chars, _mm256_set1_epi8('\r')),
                            _mm256_cmpeq_epi8(chars, _mm256_set1_epi8('='))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + *column), chars);
        const size_t room = lineLength - *column;
        const unsigned stops = static_cast<unsigned>(_mm256_movemask_epi8(critical)) | (room < 32 ? ~0u << room : 0u);
        const size_t clear = stops ? static_cast<size_t>(__builtin_ctz(stops)) : 32;
        *column += clear;
        taken += clear;
        if (stops)
            break;
    }
    return taken;
}
#endif

// A name with a line end would add lines to the text.
std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = '_';
    return text;
}

std::string BeginLine(const char* word, int mode, const std::string& name, const char* lineEnd)
{
    char octal[16];
    snprintf(octal, sizeof octal, "%o", static_cast<unsigned>(mode));
    return std::string(word) + " " + octal + " " + OneLine(name) + lineEnd;
}

ENCODETABLE Base64Table()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    ENCODETABLE table;
    for (size_t v = 0; v < 64; ++v)
        table[v] = alphabet[v];
    return table;
}

// yEnc's line length, and the room a line takes in the output buffer: the
// vector step's store past its end, or an escape at its end and the escape
// of a last TAB or space, and CR LF.
constexpr size_t YencLineLength = 128;
constexpr size_t YencLineRoom = YencLineLength + 32 + 2;

// The characters escaped wherever they are, and those escaped only first on
// a line (the TAB and space also last on it, where a mailer strips them;
// the dot where a news server would double it).
struct YENCCRITICAL {
    bool anywhere[256] = {};
    bool first[256] = {};
    constexpr YENCCRITICAL()
    {
        for (unsigned char c : {'\0', '\n', '\r', '='})
            anywhere[c] = first[c] = true;
        for (unsigned char c : {'\t', ' ', '.'})
            first[c] = true;
    }
};
constexpr YENCCRITICAL YencCritical;

// A file read and a text written through large buffers of their own. The
// first failed read or write is kept, and nothing more is read or written.
class ENCODER {
public:
    // The output may come later, before the first text (SetOutput).
    ENCODER(BYTEREADER& input, BYTESINK* output, const ENCODETABLE& table, CODELISTENER& listener)
        : input_(input), output_(output), table_(table), halves_(MakeGroupHalves(table)), listener_(listener),
          in_(std::make_unique<unsigned char[]>(InputBufferSize + LineOverread)),
          out_(std::make_unique<unsigned char[]>(OutputBufferSize))
    {
#ifdef ZOLT_VECTOR_LINES
        // The vector step adds 0x20 to every value but zero.
        bool uuShaped = true;
        for (int v = 1; v < 64; ++v)
            uuShaped = uuShaped && table[static_cast<size_t>(v)] == 0x20 + v;
        const bool avx2 = __builtin_cpu_supports("avx2");
        vectorLines_ = uuShaped && avx2;
        vectorTable_ = !uuShaped && avx2;
        vectorBase64_ = table == Base64Table() && avx2;
        vectorYenc_ = avx2;
#endif
    }

    // Where the next text goes, once the text before has been flushed.
    void SetOutput(BYTESINK& output) { output_ = &output; }

    void PutText(const std::string& text)
    {
        size_t done = 0;
        while (done < text.size()) {
            if (outPos_ == OutputBufferSize)
                Flush();
            const size_t part = std::min(text.size() - done, OutputBufferSize - outPos_);
            memcpy(out_.get() + outPos_, text.data() + done, part);
            outPos_ += part;
            done += part;
        }
    }

    // Data lines and, at the end of the input, the zero-length line; the
    // result's counts. A part of a text stops after maxLines lines (-1: no
    // limit).
    void UuBody(ENCODERESULT* result, long long maxLines = -1)
    {
        unsigned char block[BlockRoom] = {};
        while (maxLines < 0 || result->lines < maxLines) {
            int n;
            bool stop;
            if (const RUNEND end = FullLineRun(result, maxLines); end != RUNEND::None) {
                if (end == RUNEND::Stop)
                    return;
                continue;
            }
            const unsigned char* bytes = TakeLine(block, &n, &stop);
            if (readError_ || stop)
                return;
            Reserve(LineRoom);
            unsigned char* line = out_.get() + outPos_;
            line[0] = static_cast<unsigned char>(table_[static_cast<size_t>(n & 0x3F)]);
            EncodeGroups(bytes, n, line + 1);
            const size_t end = 1 + 4 * static_cast<size_t>((n + 2) / 3);
            line[end] = '\r';
            line[end + 1] = '\n';
            outPos_ += end + 2;
            if (n <= 0 || writeError_)
                return;
            result->bytes += n;
            ++result->lines;
            listener_.Yield();
        }
    }

    enum class RUNEND { None, Done, Stop };

    // The full lines that lie whole in the input buffer, at most RunLines of
    // them and no more than a part may still take, encoded one after the
    // other with one yield for the run, each read where it lies: as many
    // calls and copies a run as a line took. None when no whole line lies
    // there; Stop when the user asked to stop or a write failed.
    RUNEND FullLineRun(ENCODERESULT* result, long long maxLines)
    {
        constexpr size_t RunLines = 1024;
        size_t lines = std::min((inEnd_ - inPos_) / BlockSize, RunLines);
        if (maxLines >= 0)
            lines = std::min(lines, static_cast<size_t>(maxLines - result->lines));
        if (lines == 0)
            return RUNEND::None;
        if (listener_.Yield())
            return RUNEND::Stop;
        const unsigned char length = static_cast<unsigned char>(table_[BlockSize]);
        for (size_t k = 0; k < lines; ++k) {
            Reserve(LineRoom);
            unsigned char* line = out_.get() + outPos_;
            line[0] = length;
            EncodeGroups(in_.get() + inPos_, BlockSize, line + 1);
            line[1 + 4 * FullGroups] = '\r';
            line[2 + 4 * FullGroups] = '\n';
            outPos_ += 3 + 4 * FullGroups;
            inPos_ += BlockSize;
            if (writeError_)
                return RUNEND::Stop;
            result->bytes += BlockSize;
            ++result->lines;
        }
        return RUNEND::Done;
    }

    // Base64 lines of 45 bytes, the last one shorter and padded with '='.
    void Base64Body(ENCODERESULT* result)
    {
        unsigned char block[BlockRoom] = {};
        for (;;) {
            int n;
            bool stop;
            const unsigned char* bytes = TakeLine(block, &n, &stop);
            if (readError_ || stop || n <= 0)
                return;
            Reserve(LineRoom);
            unsigned char* line = out_.get() + outPos_;
#ifdef ZOLT_VECTOR_LINES
            if (n == BlockSize && vectorBase64_)
                EncodeFullBase64Line(bytes, line);
            else
#endif
                for (int i = 0; i < n; i += 3)
                    PutGroup(halves_, bytes[i], bytes[i + 1], bytes[i + 2], line + 4 * (i / 3));
            const size_t end = 4 * static_cast<size_t>((n + 2) / 3);
            if (n % 3 != 0)
                line[end - 1] = '=';
            if (n % 3 == 1)
                line[end - 2] = '=';
            line[end] = '\n';
            outPos_ += end + 1;
            if (writeError_)
                return;
            result->bytes += n;
            ++result->lines;
            listener_.Yield();
        }
    }

    // yEnc lines of up to limit bytes of the input; the result's counts and
    // the CRC of those bytes.
    void YencBody(ENCODERESULT* result, uint32_t* crc, size_t limit = SIZE_MAX)
    {
        left_ = limit;
        const size_t start = taken_ + inPos_;
        crc_ = 0;
        while (!listener_.Yield()) {
            Reserve(YencLineRoom);
            unsigned char* line = out_.get() + outPos_;
            const size_t length = YencLine(line);
            if (length == 0 || readError_)
                break;
            line[length] = '\r';
            line[length + 1] = '\n';
            outPos_ += length + 2;
            ++result->lines;
            if (writeError_)
                break;
        }
        result->bytes = static_cast<long>(taken_ + inPos_ - start);
        *crc = Crc32(crc_, in_.get() + crcFrom_, inPos_ - crcFrom_);
        crcFrom_ = inPos_;
    }

    void Flush()
    {
        if (!writeError_ && outPos_)
            writeError_ = output_->Write(out_.get(), outPos_);
        outPos_ = 0;
    }

    int ReadError() const { return readError_; }
    int WriteError() const { return writeError_; }

private:
    void Reserve(size_t count)
    {
        if (OutputBufferSize - outPos_ < count)
            Flush();
    }

    bool Fill()
    {
        if (atEnd_ || readError_)
            return false;
        int error = 0;
        const long got = input_.Read(in_.get(), InputBufferSize, &error);
        if (got < 0) {
            readError_ = error ? error : EIO;
            return false;
        }
        if (got == 0) {
            atEnd_ = true;
            return false;
        }
        inPos_ = 0;
        inEnd_ = static_cast<size_t>(got);
        return true;
    }

    // The next buffer of the input once the one before is used up, its
    // bytes added to the CRC and the count first.
    bool Refill()
    {
        crc_ = Crc32(crc_, in_.get() + crcFrom_, inEnd_ - crcFrom_);
        taken_ += inEnd_;
        inPos_ = inEnd_ = crcFrom_ = 0;
        return Fill();
    }

    // One yEnc line at line: bytes until it holds YencLineLength characters
    // (one more when an escape ends it), the input ends or the part's bytes
    // are used up. Its length, 0 when no byte was left.
    size_t YencLine(unsigned char* line)
    {
        size_t column = 0;
        while (column < YencLineLength && left_ > 0) {
            if (inPos_ == inEnd_ && !Refill())
                break;
            const size_t from = inPos_;
            const unsigned char* in = in_.get() + inPos_;
            const unsigned char* const end = in + std::min(inEnd_ - inPos_, left_);
            const bool* critical = column == 0 ? YencCritical.first : YencCritical.anywhere;
            while (in < end && column < YencLineLength) {
#ifdef ZOLT_VECTOR_LINES
                if (vectorYenc_ && column > 0 && end - in >= 32) {
                    in += YencRun(in, static_cast<size_t>(end - in), line, &column, YencLineLength);
                    if (in == end || column >= YencLineLength)
                        break;
                }
#endif
                const unsigned char c = static_cast<unsigned char>(*in++ + 42);
                if (critical[c]) {
                    line[column++] = '=';
                    line[column++] = static_cast<unsigned char>(c + 64);
                } else {
                    line[column++] = c;
                }
                critical = YencCritical.anywhere;
            }
            inPos_ = static_cast<size_t>(in - in_.get());
            left_ -= inPos_ - from;
        }
        // A TAB or space that ends the line is escaped; the second character
        // of an escape never is one.
        if (column > 0 && (line[column - 1] == '\t' || line[column - 1] == ' ')) {
            line[column] = static_cast<unsigned char>(line[column - 1] + 64);
            line[column - 1] = '=';
            ++column;
        }
        return column;
    }

    // Up to count bytes after one yield (*stop: the user asked to stop);
    // fewer only at the end of the input or on a read error.
    int ReadBlock(unsigned char* buffer, int count, bool* stop)
    {
        *stop = listener_.Yield();
        int got = 0;
        while (got < count) {
            if (inPos_ == inEnd_ && !Fill())
                break;
            const size_t part = std::min(static_cast<size_t>(count - got), inEnd_ - inPos_);
            memcpy(buffer + got, in_.get() + inPos_, part);
            inPos_ += part;
            got += static_cast<int>(part);
        }
        return got;
    }

    // The next line's bytes, read as ReadBlock reads them into block; the
    // result points where the encoder reads them: a whole line that lies
    // within the input buffer is read from there, since reading the block
    // back right after copying it would wait for the copy.
    const unsigned char* TakeLine(unsigned char* block, int* n, bool* stop)
    {
        if (inEnd_ - inPos_ < BlockSize) {
            *n = ReadBlock(block, BlockSize, stop);
            // The filler bytes of a short last group are zero, never what
            // the line before left in the block.
            memset(block + *n, 0, 2);
            return block;
        }
        *stop = listener_.Yield();
        const unsigned char* line = in_.get() + inPos_;
        memcpy(block, line, BlockSize);
        inPos_ += BlockSize;
        *n = BlockSize;
        return line;
    }

    // The groups of a line of n bytes at out.
    void EncodeGroups(const unsigned char* bytes, int n, unsigned char* out)
    {
#ifdef ZOLT_VECTOR_LINES
        if (n == BlockSize && vectorLines_) {
            EncodeFullLine(bytes, out, table_[0]);
            return;
        }
        if (n == BlockSize && vectorTable_) {
            EncodeFullTableLine(bytes, out, table_);
            return;
        }
#endif
        for (int i = 0; i < n; i += 3, out += 4)
            PutGroup(halves_, bytes[i], bytes[i + 1], bytes[i + 2], out);
    }

    BYTEREADER& input_;
    BYTESINK* output_;
    const ENCODETABLE& table_;
    const GROUPHALVES halves_;
    CODELISTENER& listener_;
    std::unique_ptr<unsigned char[]> in_;
    std::unique_ptr<unsigned char[]> out_;
    size_t inPos_ = 0;
    size_t inEnd_ = 0;
    size_t outPos_ = 0;
    bool atEnd_ = false;
    int readError_ = 0;
    int writeError_ = 0;
    // yEnc: the bytes of the buffers used up; the CRC of the bytes taken
    // before crcFrom_ since the body began; the bytes the body may still take.
    size_t taken_ = 0;
    uint32_t crc_ = 0;
    size_t crcFrom_ = 0;
    size_t left_ = SIZE_MAX;
#ifdef ZOLT_VECTOR_LINES
    bool vectorLines_ = false;
    bool vectorTable_ = false;
    bool vectorBase64_ = false;
    bool vectorYenc_ = false;
#endif
};

// A stop or a failed read ends a text at once, without its trailer.
bool CutShort(const ENCODER& encoder, CODELISTENER& listener, ENCODERESULT* result)
{
    if (listener.StopRequested()) {
        result->end = EncodeEnd::Stopped;
        return true;
    }
    if (encoder.ReadError()) {
        result->end = EncodeEnd::ReadError;
        result->error = encoder.ReadError();
        return true;
    }
    return false;
}

// The trailer after the data, unless a write failed already, and the text
// handed over.
ENCODERESULT Finish(ENCODER& encoder, const std::string& trailer, ENCODERESULT result)
{
    if (!encoder.WriteError())
        encoder.PutText(trailer);
    encoder.Flush();
    if (encoder.WriteError()) {
        result.end = EncodeEnd::WriteError;
        result.error = encoder.WriteError();
    }
    return result;
}

ENCODETABLE UuTable(const ENCODEOPTIONS& options)
{
    return options.xx ? XxEncodeTable() : MakeEncodeTable(*options.backquote);
}

// The optional table block and the begin line.
std::string UuHeader(const ENCODEOPTIONS& options, const ENCODETABLE& table)
{
    std::string header;
    if (!options.xx && *options.writeTable)
        header = "table\r\n" + std::string(table.data(), 32) + "\r\n" + std::string(table.data() + 32, 32) + "\r\n";
    return header + BeginLine("begin", options.mode, options.name, "\r\n");
}

// "end" and the optional size line.
std::string UuTrailer(const ENCODEOPTIONS& options, long bytes)
{
    std::string trailer = "end\r\n";
    if (*options.writeSize)
        trailer += "size " + std::to_string(bytes) + "\r\n";
    return trailer;
}

// The part's trailer, and the part handed over; false, with the result's
// end, when a write failed or the sinks refused the part.
bool EndPart(ENCODER& encoder, PARTSINKS& parts, int part, int total, const std::string& trailer,
             const ENCODERESULT& counts, ENCODERESULT* result)
{
    *result = Finish(encoder, trailer, *result);
    if (result->end != EncodeEnd::Done)
        return false;
    if (!parts.Close(part, total, counts)) {
        result->end = EncodeEnd::PartRefused;
        return false;
    }
    ++result->parts;
    return true;
}

// The sink of the next part, set as the encoder's output; false, with the
// result's end, when the sinks refused it.
bool OpenPart(ENCODER& encoder, PARTSINKS& parts, int part, int total, ENCODERESULT* result)
{
    BYTESINK* sink = parts.Open(part, total);
    if (!sink) {
        result->end = EncodeEnd::PartRefused;
        return false;
    }
    encoder.SetOutput(*sink);
    return true;
}

}  // namespace

PARTPLAN PlanParts(EncodeFormat format, long long size, long parts, long partLines)
{
    PARTPLAN plan;
    const bool yenc = format == EncodeFormat::Yenc;
    plan.units = yenc ? size : (size + BlockSize - 1) / BlockSize;
    long long total;
    if (parts > 0) {
        total = std::min<long long>(parts, plan.units);
    } else {
        const long long lines = std::clamp<long long>(partLines, 1, LLONG_MAX / YencLineLength);
        plan.each = yenc ? lines * static_cast<long long>(YencLineLength) : lines;
        total = plan.units / plan.each + (plan.units % plan.each != 0);
    }
    plan.total = static_cast<int>(std::clamp<long long>(total, 1, INT_MAX));
    return plan;
}

long long PartUnits(const PARTPLAN& plan, int part)
{
    if (plan.each > 0)
        return part < plan.total ? plan.each : plan.units - plan.each * (plan.total - 1);
    return plan.units / plan.total + (part <= plan.units % plan.total ? 1 : 0);
}

const char* EncodeFormatName(EncodeFormat format)
{
    switch (format) {
    case EncodeFormat::Xx: return "xx";
    case EncodeFormat::Base64: return "base64";
    case EncodeFormat::Yenc: return "yenc";
    case EncodeFormat::Uu: break;
    }
    return "uu";
}

std::optional<EncodeFormat> EncodeFormatNamed(const std::string& name)
{
    for (EncodeFormat format : {EncodeFormat::Uu, EncodeFormat::Xx, EncodeFormat::Base64, EncodeFormat::Yenc})
        if (strcasecmp(name.c_str(), EncodeFormatName(format)) == 0)
            return format;
    return std::nullopt;
}

const char* EncodedExtension(EncodeFormat format)
{
    switch (format) {
    case EncodeFormat::Xx: return ".xxe";
    case EncodeFormat::Base64: return ".b64";
    case EncodeFormat::Yenc: return ".yenc";
    case EncodeFormat::Uu: break;
    }
    return ".uue";
}

ENCODERESULT EncodeText(BYTEREADER& input, BYTESINK& output, const ENCODEOPTIONS& options,
                        CODELISTENER& listener)
{
    const ENCODETABLE table = UuTable(options);
    ENCODER encoder(input, &output, table, listener);
    encoder.PutText(UuHeader(options, table));
    ENCODERESULT result;
    encoder.UuBody(&result);
    if (CutShort(encoder, listener, &result))
        return result;
    return Finish(encoder, UuTrailer(options, result.bytes), result);
}

ENCODERESULT EncodeBase64Text(BYTEREADER& input, BYTESINK& output, const ENCODEOPTIONS& options,
                              CODELISTENER& listener)
{
    ENCODER encoder(input, &output, Base64Table(), listener);
    encoder.PutText(BeginLine("begin-base64", options.mode, options.name, "\n"));
    ENCODERESULT result;
    encoder.Base64Body(&result);
    if (CutShort(encoder, listener, &result))
        return result;
    return Finish(encoder, "====\n", result);
}

ENCODERESULT EncodeYencText(BYTEREADER& input, BYTESINK& output, const ENCODEOPTIONS& options,
                            CODELISTENER& listener)
{
    ENCODER encoder(input, &output, MakeEncodeTable(false), listener);
    const std::string size = std::to_string(options.size);
    encoder.PutText("=ybegin line=" + std::to_string(YencLineLength) + " size=" + size + " name=" +
                    OneLine(options.name) + "\r\n");
    ENCODERESULT result;
    uint32_t crc = 0;
    encoder.YencBody(&result, &crc);
    if (CutShort(encoder, listener, &result))
        return result;
    // The begin line named a size the input no longer has.
    if (!encoder.WriteError() && result.bytes != options.size) {
        result.end = EncodeEnd::SizeChanged;
        return result;
    }
    char end[32];
    snprintf(end, sizeof end, " crc32=%08x\r\n", static_cast<unsigned>(crc));
    return Finish(encoder, "=yend size=" + size + end, result);
}

ENCODERESULT EncodeTextParts(BYTEREADER& input, PARTSINKS& parts, const ENCODEOPTIONS& options,
                             const PARTPLAN& plan, CODELISTENER& listener)
{
    const ENCODETABLE table = UuTable(options);
    ENCODER encoder(input, nullptr, table, listener);
    ENCODERESULT result;
    for (int n = 1; n <= plan.total; ++n) {
        if (!OpenPart(encoder, parts, n, plan.total, &result))
            return result;
        const std::string first = OneLine(options.name) + " (" + std::to_string(n) + "/" + std::to_string(plan.total) + ")\r\n";
        encoder.PutText(n == 1 ? first + UuHeader(options, table) : first);
        // The last part reads to the end of the input, so that an input
        // that grew is told and not cut.
        const bool last = n == plan.total;
        const long long lines = PartUnits(plan, n);
        ENCODERESULT part;
        encoder.UuBody(&part, last ? -1 : lines);
        result.lines += part.lines;
        result.bytes += part.bytes;
        if (CutShort(encoder, listener, &result))
            return result;
        const bool asPlanned = last ? result.bytes == options.size : part.bytes == lines * BlockSize;
        if (!encoder.WriteError() && !asPlanned) {
            result.end = EncodeEnd::SizeChanged;
            return result;
        }
        if (!EndPart(encoder, parts, n, plan.total, last ? UuTrailer(options, result.bytes) : std::string(), part,
                     &result))
            return result;
    }
    return result;
}

ENCODERESULT EncodeYencParts(BYTEREADER& input, PARTSINKS& parts, const ENCODEOPTIONS& options,
                             const PARTPLAN& plan, CODELISTENER& listener)
{
    ENCODERESULT result;
    // A part's range begins at its first byte: an input of none has no
    // range to give.
    if (options.size == 0) {
        BYTESINK* sink = parts.Open(1, 1);
        if (!sink) {
            result.end = EncodeEnd::PartRefused;
            return result;
        }
        result = EncodeYencText(input, *sink, options, listener);
        if (result.end == EncodeEnd::Done) {
            if (!parts.Close(1, 1, result))
                result.end = EncodeEnd::PartRefused;
            else
                result.parts = 1;
        }
        return result;
    }
    ENCODER encoder(input, nullptr, MakeEncodeTable(false), listener);
    const std::string total = std::to_string(plan.total);
    const std::string head = " total=" + total + " line=" + std::to_string(YencLineLength) +
                             " size=" + std::to_string(options.size) + " name=" + OneLine(options.name) + "\r\n";
    uint32_t crc = 0;
    long long begin = 1;
    for (int n = 1; n <= plan.total; ++n) {
        if (!OpenPart(encoder, parts, n, plan.total, &result))
            return result;
        const long long bytes = PartUnits(plan, n);
        const std::string number = std::to_string(n);
        encoder.PutText("=ybegin part=" + number + head + "=ypart begin=" + std::to_string(begin) +
                        " end=" + std::to_string(begin + bytes - 1) + "\r\n");
        const bool last = n == plan.total;
        ENCODERESULT part;
        uint32_t partCrc = 0;
        encoder.YencBody(&part, &partCrc, last ? SIZE_MAX : static_cast<size_t>(bytes));
        result.lines += part.lines;
        result.bytes += part.bytes;
        if (CutShort(encoder, listener, &result))
            return result;
        if (!encoder.WriteError() && part.bytes != bytes) {
            result.end = EncodeEnd::SizeChanged;
            return result;
        }
        crc = Crc32Combine(crc, partCrc, static_cast<uint64_t>(part.bytes));
        char crcs[48];
        if (last)
            snprintf(crcs, sizeof crcs, " pcrc32=%08x crc32=%08x\r\n", static_cast<unsigned>(partCrc),
                     static_cast<unsigned>(crc));
        else
            snprintf(crcs, sizeof crcs, " pcrc32=%08x\r\n", static_cast<unsigned>(partCrc));
        if (!EndPart(encoder, parts, n, plan.total,
                     "=yend size=" + std::to_string(part.bytes) + " part=" + number + crcs, part, &result))
            return result;
        begin += bytes;
    }
    return result;
}
