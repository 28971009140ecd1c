// The rotating sum: every path gives the sum of the one-step-per-byte rule,
// whatever the bytes, the starting sum, the length and the alignment, and
// carried on across any split of its bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/sum.h"
#include "testutil.h"

namespace {

// The rule itself: rotate right by one bit, add the byte, keep 16 bits.
unsigned Reference(unsigned sum, const std::string& bytes)
{
    for (unsigned char b : bytes) {
        sum = (sum >> 1) | ((sum & 1) << 15);
        sum = (sum + b) & 0xFFFF;
    }
    return sum;
}

std::vector<SumPath> Paths()
{
    std::vector<SumPath> paths;
    for (SumPath path : {SumPath::Plain, SumPath::Avx2, SumPath::Avx512})
        if (SumPathAvailable(path))
            paths.push_back(path);
    return paths;
}

uint16_t SumOf(SumPath path, unsigned sum, const std::string& bytes, size_t from = 0,
               size_t count = std::string::npos)
{
    const std::string part = bytes.substr(from, count);
    return RotatingSumOn(path, static_cast<uint16_t>(sum), reinterpret_cast<const unsigned char*>(part.data()),
                         part.size());
}

// A 16-byte block whose state comes to 0xFFFF from 0 without a carry, where
// the residue alone cannot tell 0xFFFF from 0.
std::string FullFromZero()
{
    std::string block(16, '\0');
    block[7] = block[15] = '\xFF';
    return block;
}

struct Input {
    const char* what;
    std::string bytes;
};

std::vector<Input> Inputs()
{
    std::string runs, alternating, rising;
    for (int i = 0; i < 40; ++i)
        runs += std::string(static_cast<size_t>(17 + i * 7 % 50), i % 2 ? '\0' : '\xFF');
    for (int i = 0; i < 1000; ++i) {
        alternating += i % 2 ? '\xFF' : '\0';
        rising += static_cast<char>(i);
    }
    std::string fullFromZero = FullFromZero() + std::string(16, '\0') + FullFromZero() + RandomBytes(64, 3);
    return {
        {"random", RandomBytes(4099, 1)},
        {"random, other bytes", RandomBytes(1000, 2)},
        {"all 0xFF", std::string(1000, '\xFF')},
        {"all zero", std::string(1000, '\0')},
        {"all 1", std::string(1000, '\1')},
        {"long runs of 0xFF and zero", runs},
        {"0xFF and zero alternating", alternating},
        {"every byte in turn", rising},
        {"0xFFFF reached from 0", fullFromZero},
        {"mostly zero", std::string(500, '\0') + "\x80" + std::string(500, '\0') + "\x01"},
    };
}

TEST(RotatingSum, EveryPathGivesTheRuleSum)
{
    // Each input whole and from every offset within 64 bytes (so every
    // alignment and every position within a vector block), at lengths that
    // end on and beside the blocks, from starting sums that matter: 0, the
    // all-ones state and states one step from either.
    const unsigned starts[] = {0, 1, 0x7FFF, 0x8000, 0xFFFE, 0xFFFF, 0x1234};
    for (const Input& input : Inputs()) {
        for (unsigned start : starts) {
            const unsigned whole = Reference(start, input.bytes);
            EXPECT_EQ(RotatingSum(static_cast<uint16_t>(start),
                                  reinterpret_cast<const unsigned char*>(input.bytes.data()), input.bytes.size()),
                      whole)
                << input.what << " from " << start;
            for (SumPath path : Paths()) {
                ASSERT_EQ(SumOf(path, start, input.bytes), whole)
                    << input.what << " from " << start << " on path " << static_cast<int>(path);
                for (size_t from = 0; from < 64; ++from)
                    for (size_t count : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{31},
                                         size_t{32}, size_t{33}, size_t{63}, size_t{64}, size_t{65}, size_t{200}})
                        ASSERT_EQ(SumOf(path, start, input.bytes, from, count),
                                  Reference(start, input.bytes.substr(from, count)))
                            << input.what << " from " << start << " on path " << static_cast<int>(path)
                            << ", bytes " << from << "+" << count;
            }
        }
    }
}

TEST(RotatingSum, CarriedOnAcrossEverySplit)
{
    // A sum carried on over two pieces is the sum of the whole, wherever the
    // split falls and whichever paths the pieces take.
    for (const Input& input : Inputs()) {
        const std::string bytes = input.bytes.substr(0, 300);
        const unsigned whole = Reference(0, bytes);
        for (SumPath first : Paths())
            for (SumPath second : Paths())
                for (size_t split = 0; split <= bytes.size(); ++split)
                    ASSERT_EQ(SumOf(second, SumOf(first, 0, bytes, 0, split), bytes, split), whole)
                        << input.what << ", split at " << split;
    }
}

}  // namespace
