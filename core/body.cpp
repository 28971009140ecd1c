// The body decoder.
#include "core/body.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZOLT_VECTOR_LINES 1
#endif

#include "core/format.h"
#include "core/lentroom.h"

namespace {

// Room for the 21 groups and the checksum character that the largest length
// character asks for (86 bytes), rounded up to whole vector stores; the
// scanner fills at most the first 80 bytes.
constexpr int BodyLineSize = 96;
// A full line: "M", 15 groups, and the checksum position after them.
constexpr int FullLineBytes = 45;
constexpr int FullLineGroups = 15;
constexpr int FullLineReach = 1 + 4 * FullLineGroups + 1;
// Room for 63 bytes, and for the vector decoder's last store, which reaches
// 53 bytes into the block.
constexpr int BlockSize = 64;
// A full line's bytes as 16-bit words, with room for the vector decoder's
// last store, which reaches 53 words in.
constexpr int WordsSize = 64;

// A section's values without the alphabet's flags, for the group loop.
using VALUETABLE = std::array<unsigned char, 256>;

VALUETABLE ValuesOf(const ALPHABET& alphabet)
{
    VALUETABLE values;
    for (int c = 0; c < 256; ++c)
        values[static_cast<size_t>(c)] = static_cast<unsigned char>(alphabet.Value(static_cast<unsigned char>(c)));
    return values;
}

bool IsBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Zero in two halves: compilers store each with a few vector moves, where a
// single clear of the whole room becomes a slow string instruction.
void ClearLine(char* line)
{
    std::memset(line, 0, BodyLineSize / 2);
    std::memset(line + BodyLineSize / 2, 0, BodyLineSize / 2);
}

// Rotate right by one bit, then add the byte: each step waits for the last.
inline uint16_t AddToSum(uint16_t sum, unsigned char byte)
{
    return static_cast<uint16_t>(static_cast<uint16_t>((sum >> 1) | (sum << 15)) + byte);
}

inline uint16_t SumBytes(uint16_t sum, const unsigned char* bytes, int count)
{
    for (int i = 0; i < count; ++i)
        sum = AddToSum(sum, bytes[i]);
    return sum;
}

// The bytes of the last line, not yet in the sum. A full line's bytes are
// widened to 16 bits beforehand, so that each step of the chain is a rotate
// and an add from memory, and go in thirds, each a straight run of steps
// placed between other parts of the next line's work: the chain's steps and
// that work then lie close together in the instruction stream, which lets
// them run side by side. Other lines go in one piece.
struct PENDINGSUM {
    const unsigned char* bytes = nullptr;
    const uint16_t* words = nullptr;
    int count = 0;
    int done = 0;
};

constexpr int FullLineThird = FullLineBytes / 3;

inline uint16_t SumThird(uint16_t sum, PENDINGSUM& pending)
{
    if (pending.count != FullLineBytes) {
        sum = SumBytes(sum, pending.bytes + pending.done, pending.count - pending.done);
        pending.done = pending.count;
        return sum;
    }
    if (pending.done == FullLineBytes)
        return sum;
    const uint16_t* words = pending.words + pending.done;
#pragma GCC unroll 15
    for (int i = 0; i < FullLineThird; ++i)
        sum = static_cast<uint16_t>(static_cast<uint16_t>((sum >> 1) | (sum << 15)) + words[i]);
    pending.done += FullLineThird;
    return sum;
}

inline uint16_t SumRest(uint16_t sum, PENDINGSUM& pending)
{
    while (pending.done < pending.count)
        sum = SumThird(sum, pending);
    return sum;
}

inline void UnpackGroup(const VALUETABLE& value, const unsigned char* c, unsigned char* bytes)
{
    unsigned d1 = value[c[0]], d2 = value[c[1]], d3 = value[c[2]], d4 = value[c[3]];
    bytes[0] = static_cast<unsigned char>(d1 << 2 | d2 >> 4);
    bytes[1] = static_cast<unsigned char>(d2 << 4 | d3 >> 2);
    bytes[2] = static_cast<unsigned char>(d3 << 6 | d4);
}

void UnpackGroups(const VALUETABLE& value, const unsigned char* text, unsigned char* block, int groups)
{
    for (int k = 0; k < groups; ++k)
        UnpackGroup(value, text + 1 + 4 * k, block + 3 * k);
}

void WidenFullLine(const unsigned char* block, uint16_t* words)
{
    for (int i = 0; i < FullLineBytes; ++i)
        words[i] = block[i];
}

#ifdef ZOLT_VECTOR_LINES
const bool VectorLines = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// The 15 groups of a full uuencoded line in two steps of eight groups (the
// second starts at group 7, so that no load reaches past the groups): the
// reading rule on 32 characters, then each 32-bit lane's four 6-bit values
// are joined into its three bytes, and the lanes' bytes are packed together
// and, with Widen, widened. True when every group character is one of the
// alphabet's (codes 0x20 to 0x60).
template <bool Widen>
__attribute__((target("avx2"), always_inline)) inline bool UnpackSteps(const unsigned char* text,
                                                                       unsigned char* block, uint16_t* words)
{
    const __m256i pack = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    __m256i inAlphabet = _mm256_set1_epi8(-1);
    for (int step = 0; step < 2; ++step) {
        __m256i chars = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + 1 + 28 * step));
        // Codes 0x20 to 0x7F are the bytes above 0x1F when read as signed.
        __m256i valid = _mm256_cmpgt_epi8(chars, _mm256_set1_epi8(0x1F));
        inAlphabet = _mm256_and_si256(inAlphabet,
                                      _mm256_and_si256(valid, _mm256_cmpgt_epi8(_mm256_set1_epi8(0x61), chars)));
        __m256i values = _mm256_and_si256(_mm256_sub_epi8(chars, _mm256_set1_epi8(0x20)),
                                          _mm256_and_si256(valid, _mm256_set1_epi8(0x3F)));
        __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
        __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
        __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(groups, pack), lanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + 21 * step), bytes);
        if constexpr (Widen) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + 21 * step),
                                _mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + 21 * step + 16),
                                _mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1)));
        }
    }
    return _mm256_movemask_epi8(inAlphabet) == -1;
}

template <bool Widen>
__attribute__((target("avx2"))) bool UnpackPlainLine(const unsigned char* text, unsigned char* block,
                                                     uint16_t* words)
{
    return UnpackSteps<Widen>(text, block, words);
}

// The leading lines of a run that need nothing but their bytes (no sum, no
// checksum character, the section's way of writing zero known), up to
// count of them, decoded into out, which holds a block past the last:
// uuencoded full lines of "M", the groups, LF or CR LF. Their count; the
// bytes they take in *used.
__attribute__((target("avx2"))) size_t UnpackBareLines(const unsigned char* text, size_t available,
                                                       unsigned char* out, size_t count, size_t* used)
{
    size_t at = 0;
    size_t lines = 0;
    for (; lines < count; ++lines) {
        const unsigned char* line = text + at;
        const size_t left = available - at;
        size_t length;
        if (left >= FullLineReach && line[0] == 'M' && line[FullLineReach - 1] == '\n')
            length = FullLineReach;
        else if (left > FullLineReach && line[0] == 'M' && line[FullLineReach - 1] == '\r'
                 && line[FullLineReach] == '\n')
            length = FullLineReach + 1;
        else
            break;
        if (!UnpackSteps<false>(line, out + FullLineBytes * lines, nullptr))
            break;
        at += length;
    }
    *used = at;
    return lines;
}
#endif

// vector: the uuencoded reading rule, and the processor has the vector steps.
void DecodeFullLine(const VALUETABLE& value, [[maybe_unused]] bool vector, const unsigned char* text,
                    unsigned char* block, uint16_t* words)
{
#ifdef ZOLT_VECTOR_LINES
    if (vector) {
        UnpackPlainLine<true>(text, block, words);
        return;
    }
#endif
    UnpackGroups(value, text, block, FullLineGroups);
    WidenFullLine(block, words);
}

// A line of a run of full lines, when it is one that every rule of a body
// hands over as it stands and the per-line loop reads as it reads any full
// line: the full line's length character, the 60 characters of its groups,
// perhaps one more character (its checksum character, which *checked says),
// and its line end (LF, or CR LF). Its length with the line end, 0 when the
// line is no such line or does not lie whole in the available bytes. That
// the characters are the alphabet's is judged as the groups are unpacked.
size_t FullLineLength(const unsigned char* text, size_t available, const ALPHABET& alphabet, bool* checked)
{
    constexpr size_t reach = FullLineReach;
    if (available < reach || text[0] != alphabet.full)
        return 0;
    if (text[reach - 1] == '\n') {
        *checked = false;
        return reach;
    }
    if (available < reach + 1)
        return 0;
    if (text[reach] == '\n') {
        *checked = text[reach - 1] != '\r';
    } else {
        if (available < reach + 2 || text[reach] != '\r' || text[reach + 1] != '\n')
            return 0;
        *checked = true;
    }
    if (*checked && !alphabet.Has(text[reach - 1]))
        return 0;
    return *checked ? reach + 1 + (text[reach] == '\r') : reach + 1;
}

// A full line's groups into its bytes (and, with Widen, its words), as
// DecodeFullLine reads them; false when a group character is none of the
// alphabet's.
template <bool Widen>
bool DecodePlainLine(const ALPHABET& alphabet, const VALUETABLE& value, [[maybe_unused]] bool vector,
                     const unsigned char* text, unsigned char* block, uint16_t* words)
{
#ifdef ZOLT_VECTOR_LINES
    if (vector)
        return UnpackPlainLine<Widen>(text, block, words);
#endif
    unsigned flags = 0;
    for (int i = 1; i < FullLineReach - 1; ++i)
        flags |= alphabet.values[text[i]];
    if (flags & ALPHABET::NotIn)
        return false;
    UnpackGroups(value, text, block, FullLineGroups);
    if constexpr (Widen)
        WidenFullLine(block, words);
    return true;
}

// The line checks: the checksum character against the low six bits of the
// sum of the unpacked bytes or of the sum of the group characters.
bool ChecksumMatches(const VALUETABLE& value, const unsigned char* text, const unsigned char* block, int groups)
{
    unsigned lineSum = 0;
    unsigned charSum = 0;
    for (int i = 0; i < 3 * groups; ++i)
        lineSum += block[i];
    for (int i = 1; i <= 4 * groups; ++i)
        charSum += text[i];
    unsigned check = value[text[4 * groups + 1]];
    return check == (lineSum & 0x3F) || check == (charSum & 0x3F);
}

// Lines that disagree with their length characters, logged in runs of
// consecutive lines. A line with more than one character that is not blank
// after its groups always disagrees. A line short of its groups is read as
// one whose trailing blanks a mailer stripped where the section writes zero
// as a space; where it writes zero as a backquote (which no mailer strips)
// characters were lost. In the uuencoded alphabet the section's way shows in
// its first backquote or space (at the latest in its zero-length line); short
// lines met before that wait for it. Any other alphabet has one way: a space
// for zero, or a zero that is no blank.
class LENGTHREPORT {
public:
    LENGTHREPORT(const std::string& name, const ALPHABET& alphabet, CODELISTENER& listener)
        : name_(name), listener_(listener)
    {
        if (alphabet.kind != AlphabetKind::Uu)
            form_ = alphabet.Has(' ') && alphabet.Value(' ') == 0 ? Form::Space : Form::Backquote;
    }

    bool FormKnown() const { return form_ != Form::Unknown; }

    // A line's group characters, while the way is not known yet.
    void Learn(const unsigned char* groups, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            if (groups[i] == '`' || groups[i] == ' ') {
                Settle(groups[i] == '`' ? Form::Backquote : Form::Space);
                return;
            }
        }
    }

    void Line(unsigned long number, bool isShort, bool isLong)
    {
        if (!isShort && !isLong)
            return;
        if (form_ == Form::Unknown && isShort && !isLong) {
            // Bounded: past this many, stripping is taken for granted.
            if (waiting_.size() < WaitingLimit) {
                waiting_.push_back(number);
                return;
            }
            Settle(Form::Space);
        }
        if (isLong || form_ == Form::Backquote)
            Add(number);
    }

    // The body ended; zero is the first character of the zero-length line
    // that ended it, 0 when none did.
    int End(unsigned char zero)
    {
        if (form_ == Form::Unknown)
            Settle(zero == '`' ? Form::Backquote : Form::Space);
        if (open_)
            Report();
        return runs_;
    }

private:
    enum class Form { Unknown, Space, Backquote };
    static constexpr size_t WaitingLimit = 4096;

    void Settle(Form form)
    {
        form_ = form;
        if (form == Form::Backquote)
            for (unsigned long number : waiting_)
                Add(number);
        waiting_.clear();
    }

    void Add(unsigned long number)
    {
        if (open_ && number == last_ + 1) {
            last_ = number;
            return;
        }
        if (open_)
            Report();
        open_ = true;
        first_ = last_ = number;
    }

    void Report()
    {
        CODEEVENT event{CodeMessage::DisagreeingLines, first_, last_, name_, 0};
        listener_.Report(event);
        ++runs_;
        open_ = false;
    }

    const std::string& name_;
    CODELISTENER& listener_;
    Form form_ = Form::Unknown;
    std::vector<unsigned long> waiting_;
    bool open_ = false;
    unsigned long first_ = 0, last_ = 0;
    int runs_ = 0;
};

// The characters of a line before its line end (LF, or CR LF).
size_t ContentOf(const unsigned char* text, size_t length)
{
    if (length && text[length - 1] == '\n')
        --length;
    if (length && text[length - 1] == '\r')
        --length;
    return length;
}

// More than one character that is not blank after the groups.
bool RunsPastItsGroups(const unsigned char* text, size_t content, size_t groupChars)
{
    int further = 0;
    for (size_t i = 1 + groupChars; i < content; ++i)
        if (!IsBlank(text[i]) && ++further > 1)
            return true;
    return false;
}

void ReportRun(CODELISTENER& listener, unsigned long first, unsigned long last)
{
    listener.Report(CODEEVENT{CodeMessage::BadChecksumLines, first, last, {}, 0});
}

// How many lines of a run are taken at most between two yields.
constexpr unsigned long RunLines = 1024;

// Summed false leaves the sum's chain out of the loop: bytes summed later,
// when they join the others in order, need it not twice. vector: the
// processor's vector steps for uuencoded full lines; runs: runs of full
// lines taken from the scanner at once.
template <bool Summed>
BODYRESULT DecodeLines(SECTIONSCANNER& scanner, BYTESINK& output, const std::string& name, const int& testCheckSum,
                       CODELISTENER& listener, uint16_t startSum, bool vectorSteps, bool runs)
{
    const ALPHABET alphabet = scanner.Alphabet();
    const bool vector = vectorSteps && alphabet.kind == AlphabetKind::Uu;
    const VALUETABLE value = ValuesOf(alphabet);
    unsigned long lineCount = 0;
    unsigned long runStart = 0;
    // Kept in locals while the lines run, so that the sum's chain of steps
    // never waits for memory; stored on every way out.
    uint16_t sum = startSum;
    long byteCount = 0;
    BODYRESULT result;
    scanner.StartBody(name);
    LENGTHREPORT lengths(name, alphabet, listener);
    unsigned char zeroLine = 0;

    alignas(16) char line[BodyLineSize];
    // Each line's bytes are added to the sum while the next line is read,
    // unpacked and written, so that this work runs beside the sum's chain
    // instead of after it: the two blocks take turns, and the sum is behind
    // by the pending line until the body ends or a write fails.
    unsigned char blocks[2][BlockSize];
    alignas(32) uint16_t widened[2][WordsSize];
    int current = 0;
    PENDINGSUM pending;
    LENTROOM room(output);
    ScanResult gotLine = ScanResult::NoLine;

    // A line's checksum character against its bytes, in runs of lines.
    auto checkLine = [&](const unsigned char* text, const unsigned char* block, int groups) {
        if (!ChecksumMatches(value, text, block, groups)) {
            if (runStart == 0)
                runStart = lineCount;
        } else if (runStart != 0) {
            ReportRun(listener, runStart, lineCount - 1);
            ++result.badChecksumRuns;
            runStart = 0;
        }
    };
    auto failedWrite = [&](int error, const unsigned char* block, int count) {
        result.writeError = error;
        if constexpr (Summed)
            result.sum = SumBytes(SumRest(sum, pending), block, count);
        result.byteCount = byteCount;
        result.lines = lineCount;
        listener.Report(CODEEVENT{CodeMessage::WriteError, 0, 0, name, error});
        return result;
    };

    for (;;) {
        size_t available;
        const unsigned char* run =
            runs ? reinterpret_cast<const unsigned char*>(scanner.FullLineRun(&available)) : nullptr;
        if (run) {
            // Each line as the per-line loop below takes a full line in
            // place, less what such a line never needs: it agrees with its
            // length and holds its groups.
            size_t at = 0;
            unsigned long taken = 0;
            while (taken < RunLines) {
#ifdef ZOLT_VECTOR_LINES
                // Lines that need only their bytes go at once while the
                // room holds a block past them.
                if (!Summed && vector && lengths.FormKnown()) {
                    if (unsigned char* lent = room.Line(BlockSize)) {
                        size_t used;
                        const size_t fit = std::min<size_t>((room.Left() - BlockSize) / FullLineBytes + 1,
                                                            RunLines - taken);
                        const size_t lines = UnpackBareLines(run + at, available - at, lent, fit, &used);
                        if (lines) {
                            room.Made(lines * FullLineBytes);
                            byteCount += static_cast<long>(lines * FullLineBytes);
                            lineCount += lines;
                            taken += lines;
                            at += used;
                            continue;
                        }
                    }
                }
#endif
                const unsigned char* text = run + at;
                bool checked;
                const size_t length = FullLineLength(text, available - at, alphabet, &checked);
                if (length == 0)
                    break;
                unsigned char* block = blocks[current];
                bool inRoom = false;
                uint16_t* words = widened[current];
                if (unsigned char* lent = room.Line(BlockSize)) {
                    block = lent;
                    inRoom = true;
                }
                if constexpr (Summed)
                    sum = SumThird(sum, pending);
                if (!DecodePlainLine<Summed>(alphabet, value, vector, text, block, words))
                    break;
                if constexpr (Summed)
                    sum = SumThird(sum, pending);
                ++lineCount;
                ++taken;
                at += length;
                if (!lengths.FormKnown())
                    lengths.Learn(text + 1, 4 * FullLineGroups);
                byteCount += FullLineBytes;
                if (inRoom) {
                    room.Made(FullLineBytes);
                } else if (const int error = room.Write(block, FullLineBytes)) {
                    scanner.TakeFullLines(at, taken);
                    return failedWrite(error, block, FullLineBytes);
                }
                if constexpr (Summed) {
                    sum = SumRest(sum, pending);
                    pending = {block, words, FullLineBytes, 0};
                }
                current ^= 1;
                if (checked && testCheckSum && !IsBlank(text[FullLineReach - 1]))
                    checkLine(text, block, FullLineGroups);
            }
            if (taken) {
                gotLine = ScanResult::Line;
                if (scanner.TakeFullLines(at, taken)) {
                    gotLine = ScanResult::NoLine;
                    break;
                }
                continue;
            }
        }

        unsigned char* block = blocks[current];
        bool inRoom = false;
        uint16_t* words = widened[current];
        if constexpr (Summed)
            sum = SumThird(sum, pending);
        int length;
        const unsigned char* text =
            reinterpret_cast<const unsigned char*>(scanner.NextDataLineInPlace(&length));
        int count, groups;
        size_t content;
        if (text && length >= FullLineReach) {
            content = ContentOf(text, static_cast<size_t>(length));
            count = FullLineBytes;
            groups = FullLineGroups;
            // The sum reads a full line's widened words, never its bytes, so
            // they can go straight into the output.
            if (unsigned char* lent = room.Line(BlockSize)) {
                block = lent;
                inRoom = true;
            }
            DecodeFullLine(value, vector, text, block, words);
            if constexpr (Summed)
                sum = SumThird(sum, pending);
        } else {
            // Every other line is read into the line buffer, whose positions
            // after the characters read are NULs.
            ClearLine(line);
            if (text) {
                std::memcpy(line, text, static_cast<size_t>(length));
                gotLine = ScanResult::Line;
            } else {
                gotLine = scanner.Next(line, ScanLineSize);
            }
            // A begin line after this one cut the body short.
            if (gotLine == ScanResult::NoLine || gotLine == ScanResult::BodyCut)
                break;
            text = reinterpret_cast<const unsigned char*>(line);
            count = value[text[0]];
            if (count == 0) {
                zeroLine = text[0];
                break;
            }
            content = ContentOf(text, std::strlen(line));
            groups = (count + 2) / 3;
            // An "end" line far too short for the length its "e" stands for
            // is the end of a body whose short last line had no zero-length
            // line after it, not data.
            if (StartsWith(line, "end") && static_cast<int>(std::strcspn(line, "\r\n")) < 1 + 4 * groups) {
                result.endLine = true;
                break;
            }
            UnpackGroups(value, text, block, groups);
            if (count == FullLineBytes)
                WidenFullLine(block, words);
        }
        gotLine = ScanResult::Line;
        ++lineCount;
        const size_t groupChars = 4 * static_cast<size_t>(groups);
        const bool isShort = content < 1 + groupChars;
        const bool isLong = content > 2 + groupChars && RunsPastItsGroups(text, content, groupChars);
        if (!lengths.FormKnown())
            lengths.Learn(text + 1, std::min(content - 1, groupChars));
        lengths.Line(lineCount, isShort, isLong);

        byteCount += count;
        if (inRoom)
            room.Made(static_cast<size_t>(count));
        else if (const int error = room.Write(block, static_cast<size_t>(count)))
            return failedWrite(error, block, count);
        if constexpr (Summed) {
            sum = SumRest(sum, pending);
            pending = {block, words, count, 0};
        }
        current ^= 1;

        // A line that does not agree with its length has no checksum
        // character to test: what stands there is data or the line's end.
        if (isShort || isLong || content == 1 + groupChars || IsBlank(text[4 * groups + 1]) || !testCheckSum)
            continue;
        checkLine(text, block, groups);
    }
    room.Settle();
    if constexpr (Summed)
        result.sum = SumRest(sum, pending);
    result.byteCount = byteCount;
    result.lines = lineCount;
    if (runStart != 0) {
        ReportRun(listener, runStart, lineCount);
        ++result.badChecksumRuns;
    }
    result.disagreeingRuns = lengths.End(zeroLine);
    // Only a body that ran out of lines is cut short; one whose end the
    // scanner recognised at the end of the input is complete.
    if (gotLine != ScanResult::NoLine)
        listener.Report(CODEEVENT{CodeMessage::LineCount, lineCount, 0, {}, 0});
    else if (!scanner.Reader().Error() && !listener.StopRequested())
        listener.Report(CODEEVENT{CodeMessage::InputEndedUnexpectedly, 0, 0, {}, 0});
    return result;
}

bool VectorOn([[maybe_unused]] LinePath path)
{
#ifdef ZOLT_VECTOR_LINES
    return (path == LinePath::Vector || path == LinePath::VectorRuns) && VectorLines;
#else
    return false;
#endif
}

bool RunsOn(LinePath path)
{
    return path == LinePath::PlainRuns || path == LinePath::VectorRuns;
}

}  // namespace

bool LinePathAvailable(LinePath path)
{
    return !(path == LinePath::Vector || path == LinePath::VectorRuns) || VectorOn(path);
}

BODYRESULT DecodeBodyOn(LinePath path, bool summed, SECTIONSCANNER& scanner, BYTESINK& output,
                        const std::string& name, const int& testCheckSum, CODELISTENER& listener, uint16_t sum)
{
    if (summed)
        return DecodeLines<true>(scanner, output, name, testCheckSum, listener, sum, VectorOn(path), RunsOn(path));
    return DecodeLines<false>(scanner, output, name, testCheckSum, listener, 0, VectorOn(path), RunsOn(path));
}

BODYRESULT DecodeBody(SECTIONSCANNER& scanner, BYTESINK& output, const std::string& name, const int& testCheckSum,
                      CODELISTENER& listener, uint16_t startSum)
{
    return DecodeBodyOn(LinePath::VectorRuns, true, scanner, output, name, testCheckSum, listener, startSum);
}

BODYRESULT DecodeBodyUnsummed(SECTIONSCANNER& scanner, BYTESINK& output, const std::string& name,
                              const int& testCheckSum, CODELISTENER& listener)
{
    return DecodeBodyOn(LinePath::VectorRuns, false, scanner, output, name, testCheckSum, listener);
}
