#include "log/log.h"

#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <string>

LOGSTATE Log;

static LOGOBSERVER LogObserver = nullptr;

// The shortest time between two refreshes while an operation runs: one frame.
constexpr std::chrono::milliseconds RefreshInterval(16);

void SetLogObserver(LOGOBSERVER observer)
{
    LogObserver = observer;
}

namespace {

// The message whole, whatever its length.
std::string FormatMessage(const char* format, va_list args)
{
    char text[256];
    va_list again;
    va_copy(again, args);
    int length = vsnprintf(text, sizeof text, format, args);
    std::string message;
    if (length < 0) {
        va_end(again);
        return message;
    }
    if (static_cast<size_t>(length) < sizeof text) {
        message.assign(text, static_cast<size_t>(length));
    } else {
        message.resize(static_cast<size_t>(length));
        vsnprintf(message.data(), message.size() + 1, format, again);
    }
    va_end(again);
    // A NUL among the values ends the line, as it ends its text.
    message.resize(strlen(message.c_str()));
    return message;
}

// Frees the oldest line to make room for a new one; the view keeps showing
// the lines it showed.
void DropOldestLine()
{
    Log.LogLineBytes -= Log.LogLineText.DropOldest();
    --Log.LogLineCount;
    if (Log.VScrollPos > 0)
        --Log.VScrollPos;
}

// What the allocator takes for a block of its own: the size word before it
// and the rounding after.
size_t HeldBy(void* block)
{
    return malloc_usable_size(block) + sizeof(size_t);
}

}  // namespace

bool LOGLINES::Append(const char* text, size_t length)
{
    char* stored;
    if (length > LongLogLine) {
        stored = static_cast<char*>(std::malloc(length + 1));
        if (!stored)
            return false;
        longHeld_ += HeldBy(stored);
    } else {
        if (blocks_.empty() || LogBlockBytes - blocks_.back().used < length + 1) {
            SHAREDBLOCK block;
            block.text.reset(new (std::nothrow) char[LogBlockBytes]);
            if (!block.text)
                return false;
            blocks_.push_back(std::move(block));
        }
        SHAREDBLOCK& block = blocks_.back();
        stored = block.text.get() + block.used;
        block.used += length + 1;
        ++block.lines;
    }
    std::memcpy(stored, text, length);
    stored[length] = '\0';
    lines_.push_back(stored);
    textBytes_ += length;
    return true;
}

// The lines go in order, so the oldest short line is always in the first
// shared block; a block is freed with its last line, except the one still
// being filled, which starts again from its beginning.
size_t LOGLINES::DropOldest()
{
    char* oldest = lines_.front();
    const size_t length = std::strlen(oldest);
    lines_.pop_front();
    textBytes_ -= length;
    if (length > LongLogLine) {
        longHeld_ -= HeldBy(oldest);
        std::free(oldest);
        return length;
    }
    SHAREDBLOCK& block = blocks_.front();
    if (--block.lines == 0) {
        if (blocks_.size() > 1)
            blocks_.pop_front();
        else
            block.used = 0;
    }
    return length;
}

void LOGLINES::Clear()
{
    for (char* line : lines_)
        if (std::strlen(line) > LongLogLine)
            std::free(line);
    lines_.clear();
    blocks_.clear();
    textBytes_ = 0;
    longHeld_ = 0;
}

void LOGLINES::Swap(LOGLINES& other) noexcept
{
    std::swap(lines_, other.lines_);
    std::swap(blocks_, other.blocks_);
    std::swap(textBytes_, other.textBytes_);
    std::swap(longHeld_, other.longHeld_);
}

size_t LOGLINES::Overhead() const
{
    // The index is a deque of pointers: nodes of 512 bytes, the first and
    // the last partly used, and a word of its map for each node.
    constexpr size_t Node = 512;
    const size_t nodes = lines_.size() * sizeof(char*) / Node + 2;
    const size_t index = nodes * (Node + sizeof(char*));
    const size_t shared = blocks_.size() * (LogBlockBytes + 2 * sizeof(size_t));
    return index + shared + longHeld_ - textBytes_;
}

void LogLine(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatMessage(LoadFormat(format), args);
    va_end(args);

    if (text.empty())
        return;
    if (LogObserver)
        LogObserver(text.c_str());

    if (!Log.StoreLines)
        return;

    // A view at the end of the log stays at its end; one scrolled up stays put.
    const bool follow = Log.VScrollPos == Log.VScrollMax;
    while (Log.LogLineCount > 0
           && (Log.LogLineCount >= MaxLogLines || Log.LogLineBytes + text.size() > MaxLogBytes))
        DropOldestLine();
    if (!Log.LogLineText.Append(text.data(), text.size()))
        return;
    ++Log.LogLineCount;
    Log.LogLineBytes += text.size();
    Log.LogChanged = 1;

    UpdateScrollRanges(Log.Window, text.size() > INT_MAX ? INT_MAX : static_cast<int>(text.size()), follow);
}

// The rule works in plain integers: with a million lines and lines of any
// length, 16 bits would wrap and hide lines from the scroll bars.
void UpdateScrollRanges(HWND window, int lineLength, bool follow)
{
    // Without a window there are no metrics yet and nothing to divide by.
    if (Log.CharWidth == 0 || Log.LineHeight == 0)
        return;

    int vMax = Log.LogLineCount + 2 - Log.ClientHeight / Log.LineHeight;
    if (vMax < 0)
        vMax = 0;
    Log.VScrollMax = vMax;
    if (follow || Log.VScrollPos > vMax)
        Log.VScrollPos = vMax;
    SetScrollRange(window, SB_VERT, 0, Log.VScrollMax, FALSE);
    SetScrollPos(window, SB_VERT, Log.VScrollPos, TRUE);

    if (lineLength >= 0) {
        const long long candidate = (static_cast<long long>(lineLength) + 3) * Log.CharWidth;
        const int width = candidate > INT_MAX ? INT_MAX : static_cast<int>(candidate);
        if (width >= Log.WidestLine)
            Log.WidestLine = width;
    }

    int hMax = (Log.WidestLine - Log.ClientWidth) / Log.CharWidth + 2;
    if (hMax < 0)
        hMax = 0;
    Log.HScrollMax = hMax;
    if (Log.HScrollPos > hMax)
        Log.HScrollPos = hMax;
    SetScrollRange(window, SB_HORZ, 0, Log.HScrollMax, FALSE);
    SetScrollPos(window, SB_HORZ, Log.HScrollPos, TRUE);
}

void RefreshLog(HWND window)
{
    if (!Log.LogChanged)
        return;
    // While an operation runs, new lines are shown at most once a frame: a
    // decode of many small files would otherwise spend its time painting.
    // The refresh after the operation, with BusyFlag clear, always shows them.
    static std::chrono::steady_clock::time_point lastShown;
    const auto now = std::chrono::steady_clock::now();
    if (Log.BusyFlag && now - lastShown < RefreshInterval)
        return;
    lastShown = now;
    Log.LogChanged = 0;
    // A null window would stand for every window; the console has none.
    if (!window)
        return;
    RECT client;
    GetClientRect(window, &client);
    InvalidateRect(window, &client, FALSE);
    NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, window, OBJID_CLIENT, CHILDID_SELF);
}

void YieldToWindow(HWND window)
{
    // A null window would mean "any window" to PeekMessage; the console has
    // no window to keep alive.
    if (!window)
        return;
    // Lines logged while an operation runs come into view within a frame,
    // even in the middle of a long section.
    if (Log.BusyFlag && Log.LogChanged)
        RefreshLog(window);
    if (!Log.YieldAcceleratorsLoaded) {
        Log.YieldAccelerators = LoadAccelerators(Log.Instance, "ZOLT_MENU");
        Log.YieldAcceleratorsLoaded = 1;
    }
    MSG msg;
    if (!PeekMessage(&msg, window, 0, 0, PM_REMOVE))
        return;
    if (!TranslateAccelerator(window, Log.YieldAccelerators, &msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}
