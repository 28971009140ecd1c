// The rotating 16-bit sum that the "sums:" line shows: rotate right by one
// bit, then add the next byte.
#pragma once
#include <cstddef>
#include <cstdint>

// The ways of computing the sum; every one gives the same result.
enum class SumPath {
    Plain,   // one step per byte
    Avx2,    // sixteen bytes at a time
    Avx512,  // thirty-two bytes at a time
};

// True when this processor has the path.
bool SumPathAvailable(SumPath path);

// The sum carried on over count more bytes, on the fastest path there is.
uint16_t RotatingSum(uint16_t sum, const unsigned char* bytes, size_t count);
// The same on the given path; a path the processor lacks is the plain one.
uint16_t RotatingSumOn(SumPath path, uint16_t sum, const unsigned char* bytes, size_t count);
