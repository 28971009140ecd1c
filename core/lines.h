// An input as lines, by the standard line reader's rule, over the buffers a
// source lends; lines that lie whole in a buffer can be taken in place.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "core/codec.h"

// A line that ends the input for a reader until it is let through: one that
// starts with prefix; for a boundary, nothing but "--" and blanks may follow
// the prefix before the line end.
struct FENCE {
    std::string prefix;
    bool boundary = false;
};

// How far into a line the fences and the quoting look; a line whose
// deciding part lies further on is an ordinary line.
constexpr size_t LineCheckLimit = 4096;

class LINEREADER {
public:
    explicit LINEREADER(BYTESOURCE& source) : source_(source) {}

    // At most room - 1 bytes into buffer, stopping after a line feed (kept),
    // NUL-ended; a last line without a line feed still comes. The count
    // (NULs included), 0 at the end of the input, at a fence and from a read
    // error on.
    size_t ReadPiece(char* buffer, size_t room);
    // The unread bytes of the current buffer, without taking them; empty
    // when the buffer is used up (the next ReadPiece then borrows another)
    // or at a fence.
    const char* Unread(size_t* count)
    {
        if (checkDue_)
            Judge();
        *count = failed_ || fenced_ ? 0 : end_ - pos_;
        return data_ + pos_;
    }
    // Unread, after borrowing the next buffer when this one is used up;
    // nullptr at the end of the input, at a fence and from a read error on.
    const char* Borrow(size_t* count)
    {
        if (pos_ == end_ && !Fill()) {
            *count = 0;
            return nullptr;
        }
        const char* at = Unread(count);
        return *count ? at : nullptr;
    }
    // Whether the next byte read begins a line.
    bool AtLineStart() const { return lineEnded_; }
    // Takes count bytes of Unread as one piece.
    void Take(size_t count)
    {
        Count(data_ + pos_, count);
        pos_ += count;
    }
    // Whether a line that starts with c waits for the line checks (a fence's
    // or the quoting's) before it is read.
    bool ChecksLinesStartingWith(unsigned char c) const { return checks_ && checkStarts_[c]; }
    // Takes count bytes of Unread as pieces of which each ends in a line
    // feed, as that many Take calls would; their lines start with bytes that
    // no line check looks at.
    void TakeLines(size_t count, unsigned long pieces)
    {
        if (lineEnded_ || pieces > 1)
            settled_ = false;
        lines_ += lineEnded_ ? pieces : pieces - 1;
        lineEnded_ = true;
        checkDue_ = checks_;
        pos_ += count;
    }

    // The lines that end the input for now (none: every line is read), from
    // the next line on.
    void SetFences(const std::vector<FENCE>& fences);
    // The fence the input ends at for now, nullptr when none; PassFence
    // lets that one line be read, and the fences hold again from the line
    // after it.
    const FENCE* AtFence();
    void PassFence();
    // A mailbox's quoting, from the next line on: a line of one or more '>'
    // and "From " loses its first '>'. Such a line is never a fence.
    void SetFromQuoting(bool on);

    // The input line the last piece read belongs to, counting from 1.
    unsigned long LineNumber() const { return lines_; }
    // The errno of the read error that ended the input, 0 when none did.
    int Error() const { return error_; }

private:
    bool Fill();
    long NextChunk(const char** data);
    // The line checks at a line start, once its first byte is there: most
    // lines start with a byte that no check looks at.
    void Judge()
    {
        if (pos_ == end_)
            return;
        if (!checkStarts_[static_cast<unsigned char>(data_[pos_])]) {
            checkDue_ = false;
            return;
        }
        CheckLine();
    }
    void CheckLine();
    void Stitch();
    const FENCE* FenceOf(const char* line, size_t window, bool endsInput) const;
    void Count(const char* piece, size_t count)
    {
        if (lineEnded_) {
            ++lines_;
            settled_ = false;
        }
        lineEnded_ = piece[count - 1] == '\n';
        checkDue_ = lineEnded_ && checks_;
    }
    void Recheck();

    BYTESOURCE& source_;
    const char* data_ = nullptr;
    size_t pos_ = 0;
    size_t end_ = 0;
    bool ended_ = false;
    bool failed_ = false;
    int error_ = 0;
    unsigned long lines_ = 0;
    bool lineEnded_ = true;

    // The line checks: whether any is set, and whether the line that starts
    // at the next byte still waits for them.
    bool checks_ = false;
    bool checkDue_ = false;
    const FENCE* fenced_ = nullptr;
    bool quoting_ = false;
    // The line start at pos_ was judged for good: unquoted, or let through.
    bool settled_ = false;
    std::vector<FENCE> fences_;
    std::array<bool, 256> fenceStarts_{};
    // The first bytes of the lines a check looks at: the fences' and, while
    // quoting, '>'.
    std::array<bool, 256> checkStarts_{};
    // A line start too close to a buffer's end to be judged is copied here
    // with the start of the next buffer; the rest of that buffer, and a read
    // error met meanwhile, come after it.
    std::string stitch_;
    const char* nextData_ = nullptr;
    size_t nextCount_ = 0;
    int laterError_ = 0;
};
