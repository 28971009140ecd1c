// Decoding the yEnc sections of one input into their files: a single-part
// file as its section ends, the parts of a multi-part file into one output
// at their offsets, published once every byte of it is there or when the
// input ends.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jobs/input.h"
#include "jobs/section.h"
#include "settings/settings.h"

// What yEnc sections came to, for the input's tally.
struct YENCSECTIONS {
    // The files met for the first time.
    long files = 0;
    // failed, readError and badChecksums as a uuencoded section has them,
    // for the sections decoded and the files finished.
    SECTIONRESULT result;
    // What the files finished came to.
    FILECOUNTS counts;
};

// A multi-part file as far as its parts were read: its name, size and total,
// and the numbers of the parts it holds.
struct YENCLISTED {
    std::string name;
    uint64_t size = 0;
    unsigned long total = 0;
    std::vector<unsigned long> parts;
};

// The yEnc files of a set of inputs: the parts of a file join across them.
class YENCFILES {
public:
    YENCFILES(const SETTINGS& settings, INPUTSTREAM* input, const char* inputPath);
    ~YENCFILES();

    // The section whose =ybegin line starts with line (the piece the
    // scanner handed over, NUL-ended) and each section whose =ybegin line
    // ends the one before it. filesBefore: the files of the input so far
    // (a fixed output path takes only the first).
    YENCSECTIONS Decode(const char* line, long filesBefore);
    // At the end of the set: the files still waiting for parts are
    // published as they are (or discarded after a stop).
    YENCSECTIONS Finish();
    // The input read from now on (the parts read before stay in place).
    void SetInput(INPUTSTREAM* input, const char* inputPath);
    // The multi-part files not yet finished.
    std::vector<YENCLISTED> Listing() const;

private:
    struct STATE;
    std::unique_ptr<STATE> state_;
};
