// The body decoder.
#include "uucode/body.h"

#include <array>
#include <cstring>

#include "log/log.h"
#include "settings/settings.h"
#include "uucode/format.h"

uint16_t DecodeSum = 0;
long DecodeByteCount = 0;

namespace {

// Room for the 21 groups and the checksum character that the largest length
// character asks for (86 bytes), rounded up to whole vector stores; the
// scanner fills at most the first 80 bytes.
constexpr int BodyLineSize = 96;

// DecodeChar as a table, for the group loop.
const std::array<unsigned char, 256> CharValue = [] {
    std::array<unsigned char, 256> values{};
    for (int c = 0; c < 256; ++c)
        values[c] = static_cast<unsigned char>(DecodeChar(static_cast<unsigned char>(c)));
    return values;
}();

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

inline void UnpackGroup(const unsigned char* c, unsigned char* bytes)
{
    unsigned d1 = CharValue[c[0]], d2 = CharValue[c[1]], d3 = CharValue[c[2]], d4 = CharValue[c[3]];
    bytes[0] = static_cast<unsigned char>(d1 << 2 | d2 >> 4);
    bytes[1] = static_cast<unsigned char>(d2 << 4 | d3 >> 2);
    bytes[2] = static_cast<unsigned char>(d3 << 6 | d4);
}

// The line checks: the checksum character against the low six bits of the
// sum of the unpacked bytes or of the sum of the group characters.
bool ChecksumMatches(const unsigned char* text, const unsigned char* block, int groups)
{
    unsigned lineSum = 0;
    unsigned charSum = 0;
    for (int i = 0; i < 3 * groups; ++i)
        lineSum += block[i];
    for (int i = 1; i <= 4 * groups; ++i)
        charSum += text[i];
    unsigned check = CharValue[text[4 * groups + 1]];
    return check == (lineSum & 0x3F) || check == (charSum & 0x3F);
}

}  // namespace

int DecodeBody(INPUTSTREAM* input, HFILE output, const char* name)
{
    unsigned long lineCount = 0;
    unsigned long runStart = 0;
    // Kept in locals while the lines run, so that the sum's chain of steps
    // never waits for memory; stored on every way out.
    uint16_t sum = 0;
    long byteCount = 0;

    alignas(16) char line[BodyLineSize];
    unsigned char block[63];
    const unsigned char* text = reinterpret_cast<const unsigned char*>(line);
    int gotLine;
    int endLine = 0;
    for (;;) {
        ClearLine(line);
        gotLine = NextSectionLine(line, ScanLineSize, input);
        if (!gotLine)
            break;
        int count = CharValue[text[0]];
        if (count == 0)
            break;
        int groups = (count + 2) / 3;
        // An "end" line far too short for the length its "e" stands for is
        // the end of a body whose short last line had no zero-length line
        // after it, not data.
        if (StartsWith(line, "end") && static_cast<int>(std::strcspn(line, "\r\n")) < 1 + 4 * groups) {
            endLine = 1;
            break;
        }
        ++lineCount;

        // Unpacking the next group goes on while the sum still works on
        // the bytes of the last one.
        int fullGroups = count / 3;
        for (int k = 0; k < fullGroups; ++k) {
            unsigned char* bytes = block + 3 * k;
            UnpackGroup(text + 1 + 4 * k, bytes);
            sum = AddToSum(sum, bytes[0]);
            sum = AddToSum(sum, bytes[1]);
            sum = AddToSum(sum, bytes[2]);
        }
        if (fullGroups < groups) {
            unsigned char* bytes = block + 3 * fullGroups;
            UnpackGroup(text + 1 + 4 * fullGroups, bytes);
            for (int i = 0; i < count % 3; ++i)
                sum = AddToSum(sum, bytes[i]);
        }
        byteCount += count;
        if (_lwrite(output, block, static_cast<UINT>(count)) < static_cast<UINT>(count)) {
            DecodeSum = sum;
            DecodeByteCount = byteCount;
            LogLine("ERROR: error writing to %s", name);
            return 0;
        }

        if (IsBlank(text[4 * groups + 1]) || !TestCheckSum)
            continue;
        if (!ChecksumMatches(text, block, groups)) {
            if (runStart == 0)
                runStart = lineCount;
        } else if (runStart != 0) {
            LogLine("ERROR:Bad Checksum lines %lu-%lu", runStart, lineCount - 1);
            runStart = 0;
        }
    }
    DecodeSum = sum;
    DecodeByteCount = byteCount;
    if (runStart != 0)
        LogLine("ERROR:Bad Checksum lines %lu-%lu", runStart, lineCount);
    // Only a body that ran out of lines is cut short; one whose end the
    // scanner recognised at the end of the input is complete.
    if (!gotLine)
        LogLine("ERROR: Input ended unexpectedly!");
    else
        LogLine("Line count: %lu", lineCount);
    return endLine;
}
