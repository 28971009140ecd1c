#include "log/log.h"

#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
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
    Log.LogLineBytes -= strlen(Log.LogLineText.front());
    GlobalUnlock(Log.LogLineMemory.front());
    GlobalFree(Log.LogLineMemory.front());
    Log.LogLineMemory.pop_front();
    Log.LogLineText.pop_front();
    --Log.LogLineCount;
    if (Log.VScrollPos > 0)
        --Log.VScrollPos;
}

}  // namespace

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

    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(text.size() + 1));
    if (!block)
        return;
    char* stored = static_cast<char*>(GlobalLock(block));
    if (!stored) {
        GlobalFree(block);
        return;
    }
    memcpy(stored, text.c_str(), text.size() + 1);
    // A view at the end of the log stays at its end; one scrolled up stays put.
    const bool follow = Log.VScrollPos == Log.VScrollMax;
    while (Log.LogLineCount > 0
           && (Log.LogLineCount >= MaxLogLines || Log.LogLineBytes + text.size() > MaxLogBytes))
        DropOldestLine();
    Log.LogLineMemory.push_back(block);
    Log.LogLineText.push_back(stored);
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
