// The message log: the line store, the scroll state it drives, and the hooks
// that long operations use to keep the window alive.
#pragma once
#include <cstddef>
#include <deque>
#include <memory>

#include "platform/winapi.h"

// The newest lines kept, and the most text they hold; a line past either
// bound drops the oldest lines until it fits.
constexpr int MaxLogLines = 1048576;
constexpr size_t MaxLogBytes = size_t{128} << 20;

// The stored lines, the oldest first, each ended by a NUL and never edited.
// Most lines are shorter than what a block of their own would cost beside
// them, so lines of up to LongLogLine bytes share blocks of LogBlockBytes; a
// longer one has a block of its own (its length tells which), and each line
// adds one pointer.
class LOGLINES {
public:
    static constexpr size_t LongLogLine = 512;
    static constexpr size_t LogBlockBytes = 65536;

    LOGLINES() = default;
    // A move exchanges the lines: the record moved from frees what was here.
    LOGLINES(LOGLINES&& other) noexcept { Swap(other); }
    LOGLINES& operator=(LOGLINES&& other) noexcept
    {
        Swap(other);
        return *this;
    }
    ~LOGLINES() { Clear(); }

    using const_iterator = std::deque<char*>::const_iterator;
    size_t size() const { return lines_.size(); }
    const char* operator[](size_t i) const { return lines_[i]; }
    const char* back() const { return lines_.back(); }
    const_iterator begin() const { return lines_.begin(); }
    const_iterator end() const { return lines_.end(); }

    // text holds length bytes and no NUL; false when there is no memory.
    bool Append(const char* text, size_t length);
    // The oldest line's length, once it is gone.
    size_t DropOldest();
    void Clear();
    // What the lines take beyond their text: the pointers, the NULs, the
    // unused ends of the shared blocks and the allocator's record of each
    // block.
    size_t Overhead() const;

private:
    void Swap(LOGLINES& other) noexcept;

    struct SHAREDBLOCK {
        std::unique_ptr<char[]> text;
        size_t used = 0;
        size_t lines = 0;
    };
    std::deque<char*> lines_;
    std::deque<SHAREDBLOCK> blocks_;
    size_t textBytes_ = 0;
    // What the long lines' blocks take, their text included.
    size_t longHeld_ = 0;
};

// The log's program-wide state, one record for the program.
struct LOGSTATE {
    // Line store: line i is LogLineText[i], the oldest first. A line is
    // stored whole, whatever its length.
    int LogLineCount = 0;
    size_t LogLineBytes = 0;
    LOGLINES LogLineText;
    // 0 where nothing reads the lines again (the console prints each one as
    // it comes): they go to the observer only.
    int StoreLines = 1;
    int LogChanged = 0;

    // View state, in pixels, lines and character widths
    int CharWidth = 0;
    int LineHeight = 0;
    int ClientWidth = 0;
    int ClientHeight = 0;
    int WidestLine = 0;
    int VScrollPos = 0;
    int VScrollMax = 0;
    int HScrollPos = 0;
    int HScrollMax = 0;

    HACCEL YieldAccelerators = nullptr;
    int YieldAcceleratorsLoaded = 0;

    // 1 while an encode has its files open or an input file is being decoded.
    int BusyFlag = 0;

    // Set by the window program as it creates its window; 0 in the console
    // program. The window whose scroll bars follow each new line:
    HWND Window = nullptr;
    // and the instance whose accelerators a yield translates.
    HINSTANCE Instance = nullptr;
};

extern LOGSTATE Log;

void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The scroll-range rule for the window. A lineLength of 0 or more is the length
// of a line just stored (it may widen WidestLine); -1 leaves WidestLine alone,
// as the resize handler needs. With follow, VScrollPos becomes VScrollMax.
void UpdateScrollRanges(HWND window, int lineLength, bool follow = false);
// While BusyFlag is set, a refresh within a frame of the last one waits: the
// next yield after that frame makes it.
void RefreshLog(HWND window);
void YieldToWindow(HWND window);

// Receives every non-empty formatted line, stored or not; none by default.
typedef void (*LOGOBSERVER)(const char* line);
void SetLogObserver(LOGOBSERVER observer);
