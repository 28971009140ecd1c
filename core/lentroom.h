// The output's lent room, where a decoder makes its bytes in place.
#pragma once
#include <cstddef>
#include <functional>

#include "core/codec.h"

// The next bytes go into the room the output lends while it holds what the
// decoder may store at once (need), else somewhere of the decoder's own and
// through Write, which makes more room when the output is full. What was
// made there is passed on before every Write and at Settle, shown first to
// seen when one is given.
class LENTROOM {
public:
    using SEEN = std::function<void(const unsigned char* bytes, size_t count)>;

    explicit LENTROOM(BYTESINK& output, SEEN seen = {}) : output_(output), seen_(std::move(seen)) {}

    // Room for the next need bytes, nullptr when there is none.
    unsigned char* Line(size_t need)
    {
        if (left_ >= need)
            return at_;
        if (!lends_)
            return nullptr;
        Settle();
        at_ = output_.Room(&left_);
        lends_ = at_ != nullptr;
        return lends_ && left_ >= need ? at_ : nullptr;
    }

    // The room left at Line's answer.
    size_t Left() const { return left_; }
    // False once the output lent no room.
    bool Lends() const { return lends_; }

    void Made(size_t count)
    {
        at_ += count;
        left_ -= count;
        made_ += count;
    }

    int Write(const unsigned char* bytes, size_t count)
    {
        Settle();
        at_ = nullptr;
        left_ = 0;
        return output_.Write(bytes, count);
    }

    void Settle()
    {
        if (made_) {
            if (seen_)
                seen_(at_ - made_, made_);
            output_.Taken(made_);
        }
        made_ = 0;
    }

private:
    BYTESINK& output_;
    SEEN seen_;
    unsigned char* at_ = nullptr;
    size_t left_ = 0;
    size_t made_ = 0;
    bool lends_ = true;
};
