// The rotating sum. Each step waits for the one before, so the plain loop
// runs at one rotate and one add per byte whatever the processor.
//
// The vector path rests on arithmetic modulo 2^16 - 1, where rotating right
// by one bit is multiplying by 2^15 and sixteen rotations are none. While no
// step carries out of bit 15, a step is an addition modulo 2^16 - 1 as well,
// so the state after byte i of a block of sixteen is
//     rotr(i + 1, s + Q[i]),   Q[i] = rotl(1, b[0]) + ... + rotl(i + 1, b[i]),
// every term modulo 2^16 - 1, and the state after the block is s + Q[15]:
// the prefix sums Q are independent of s and need no chain. A step that does
// carry leaves a state below its byte, one less than the formula's value,
// and so shows as a formula state from 1 to its byte; where any state of a
// block lies there the block is summed byte by byte instead (that also
// catches a step whose state before was zero, which is rare). The one value
// the residue leaves open, 0 or 0xFFFF, is 0 only when the state before was
// 0 and every byte of the block is.
#include "core/sum.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZOLT_VECTOR_SUM 1
#endif

namespace {

uint16_t PlainSum(uint16_t sum, const unsigned char* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        sum = static_cast<uint16_t>(static_cast<uint16_t>((sum >> 1) | (sum << 15)) + bytes[i]);
    return sum;
}

#ifdef ZOLT_VECTOR_SUM
constexpr size_t SumBlock = 16;

// a + b modulo 2^16 - 1 in each 16-bit lane, the residue 0 as 0 or 0xFFFF.
__attribute__((target("avx2"))) inline __m256i OnesAdd(__m256i a, __m256i b)
{
    const __m256i full = _mm256_cmpeq_epi16(_mm256_adds_epu16(a, b), _mm256_set1_epi16(-1));
    return _mm256_sub_epi16(_mm256_add_epi16(a, b), full);
}

// Each lane from the lane lanes below it, zeros into the lowest.
template <int lanes>
__attribute__((target("avx2"))) inline __m256i LanesUp(__m256i x)
{
    const __m256i low = _mm256_permute2x128_si256(x, x, 0x08);
    if constexpr (lanes == 8)
        return low;
    else
        return _mm256_alignr_epi8(x, low, 16 - 2 * lanes);
}

// Rotates each lane left by the power of two its lane of by holds.
__attribute__((target("avx2"))) inline __m256i RotateBy(__m256i x, __m256i by)
{
    return _mm256_or_si256(_mm256_mullo_epi16(x, by), _mm256_mulhi_epu16(x, by));
}

__attribute__((target("avx2"))) uint16_t VectorSum(uint16_t sum, const unsigned char* bytes, size_t count)
{
    // rotl(i + 1) and rotr(i + 1) for lane i, as powers of two.
    const __m256i before =
        _mm256_setr_epi16(2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, -32768, 1);
    const __m256i after =
        _mm256_setr_epi16(-32768, 16384, 8192, 4096, 2048, 1024, 512, 256, 128, 64, 32, 16, 8, 4, 2, 1);
    size_t i = 0;
    for (; i + SumBlock <= count; i += SumBlock) {
        const __m128i loaded = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m256i b = _mm256_cvtepu8_epi16(loaded);
        __m256i q = RotateBy(b, before);
        q = OnesAdd(q, LanesUp<1>(q));
        q = OnesAdd(q, LanesUp<2>(q));
        q = OnesAdd(q, LanesUp<4>(q));
        q = OnesAdd(q, LanesUp<8>(q));

        const __m256i states = RotateBy(OnesAdd(_mm256_set1_epi16(static_cast<short>(sum)), q), after);
        const __m256i less = _mm256_sub_epi16(states, _mm256_set1_epi16(1));
        const __m256i clear = _mm256_cmpeq_epi16(_mm256_max_epu16(less, b), less);
        if (_mm256_movemask_epi8(clear) != -1) {
            sum = PlainSum(sum, bytes + i, SumBlock);
            continue;
        }
        unsigned last = static_cast<uint16_t>(_mm_extract_epi16(_mm256_extracti128_si256(q, 1), 7));
        if (last == 0 && !_mm_testz_si128(loaded, loaded))
            last = 0xFFFF;
        const unsigned next = sum + last;
        sum = static_cast<uint16_t>((next & 0xFFFF) + (next >> 16));
    }
    return PlainSum(sum, bytes + i, count - i);
}

// The same in 32 lanes: lane shifts, rotates and compares are one
// instruction each here.
__attribute__((target("avx512bw,avx512vbmi2"))) inline __m512i OnesAdd512(__m512i a, __m512i b)
{
    const __m512i sum = _mm512_add_epi16(a, b);
    return _mm512_mask_sub_epi16(sum, _mm512_cmplt_epu16_mask(sum, a), sum, _mm512_set1_epi16(-1));
}

template <int lanes>
__attribute__((target("avx512bw,avx512vbmi2"))) inline __m512i LanesUp512(__m512i x, __m512i down)
{
    return _mm512_maskz_permutexvar_epi16(~0u << lanes, _mm512_sub_epi16(down, _mm512_set1_epi16(lanes)), x);
}

__attribute__((target("avx512bw,avx512vbmi2"))) uint16_t WideSum(uint16_t sum, const unsigned char* bytes,
                                                                  size_t count)
{
    constexpr size_t Block = 32;
    __m512i lane, before, after;
    {
        alignas(64) uint16_t index[Block], rotl[Block], rotr[Block];
        for (size_t i = 0; i < Block; ++i) {
            index[i] = static_cast<uint16_t>(i);
            rotl[i] = static_cast<uint16_t>((i + 1) % 16);
            rotr[i] = static_cast<uint16_t>((15 - i % 16) % 16);
        }
        lane = _mm512_load_si512(index);
        before = _mm512_load_si512(rotl);
        after = _mm512_load_si512(rotr);
    }
    size_t i = 0;
    for (; i + Block <= count; i += Block) {
        const __m256i loaded = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
        const __m512i b = _mm512_cvtepu8_epi16(loaded);
        __m512i q = _mm512_shldv_epi16(b, b, before);
        q = OnesAdd512(q, LanesUp512<1>(q, lane));
        q = OnesAdd512(q, LanesUp512<2>(q, lane));
        q = OnesAdd512(q, LanesUp512<4>(q, lane));
        q = OnesAdd512(q, LanesUp512<8>(q, lane));
        q = OnesAdd512(q, LanesUp512<16>(q, lane));

        __m512i states = OnesAdd512(_mm512_set1_epi16(static_cast<short>(sum)), q);
        states = _mm512_shldv_epi16(states, states, after);
        const __m512i less = _mm512_sub_epi16(states, _mm512_set1_epi16(1));
        if (_mm512_cmplt_epu16_mask(less, b)) {
            sum = PlainSum(sum, bytes + i, Block);
            continue;
        }
        alignas(64) uint16_t sums[Block];
        _mm512_store_si512(sums, q);
        unsigned last = sums[Block - 1];
        if (last == 0 && !_mm256_testz_si256(loaded, loaded))
            last = 0xFFFF;
        const unsigned next = sum + last;
        sum = static_cast<uint16_t>((next & 0xFFFF) + (next >> 16));
    }
    return VectorSum(sum, bytes + i, count - i);
}

const bool HasVectorSum = __builtin_cpu_supports("avx2") != 0;
const bool HasWideSum = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2");
#endif

}  // namespace

bool SumPathAvailable(SumPath path)
{
#ifdef ZOLT_VECTOR_SUM
    return path == SumPath::Plain || (path == SumPath::Avx2 && HasVectorSum) ||
           (path == SumPath::Avx512 && HasWideSum);
#else
    return path == SumPath::Plain;
#endif
}

uint16_t RotatingSumOn(SumPath path, uint16_t sum, const unsigned char* bytes, size_t count)
{
#ifdef ZOLT_VECTOR_SUM
    if (path == SumPath::Avx512 && HasWideSum)
        return WideSum(sum, bytes, count);
    if (path == SumPath::Avx2 && HasVectorSum)
        return VectorSum(sum, bytes, count);
#endif
    (void)path;
    return PlainSum(sum, bytes, count);
}

uint16_t RotatingSum(uint16_t sum, const unsigned char* bytes, size_t count)
{
#ifdef ZOLT_VECTOR_SUM
    static const SumPath best = HasWideSum ? SumPath::Avx512 : HasVectorSum ? SumPath::Avx2 : SumPath::Plain;
    return RotatingSumOn(best, sum, bytes, count);
#else
    return PlainSum(sum, bytes, count);
#endif
}
