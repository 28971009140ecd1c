#include "log/log.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "log/appstate.h"

int LogLineCount = 0;
char* LogLineText[MaxLogLines] = {};
HGLOBAL LogLineMemory[MaxLogLines] = {};
int LogChanged = 0;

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

int BusyFlag = 0;

static LOGOBSERVER LogObserver = nullptr;

void SetLogObserver(LOGOBSERVER observer)
{
    LogObserver = observer;
}

void LogLine(const char* format, ...)
{
    char text[MaxLogLineLength + 1];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);

    size_t length = strlen(text);
    if (length == 0)
        return;
    if (LogObserver)
        LogObserver(text);
    if (LogLineCount >= MaxLogLines)
        return;

    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(length + 1));
    if (!block)
        return;
    char* stored = static_cast<char*>(GlobalLock(block));
    if (!stored) {
        GlobalFree(block);
        return;
    }
    memcpy(stored, text, length + 1);
    LogLineMemory[LogLineCount] = block;
    LogLineText[LogLineCount] = stored;
    ++LogLineCount;
    LogChanged = 1;

    UpdateScrollRanges(MainWindow, static_cast<int>(length));
}

// The rule works in 16-bit signed integers as the view state is kept in them:
// every intermediate result wraps at 16 bits and divisions truncate toward zero.
void UpdateScrollRanges(HWND window, int lineLength)
{
    // Without a window there are no metrics yet and nothing to divide by.
    if (CharWidth == 0 || LineHeight == 0)
        return;
    const int16_t charWidth = static_cast<int16_t>(CharWidth);
    const int16_t lineHeight = static_cast<int16_t>(LineHeight);

    int16_t vMax = static_cast<int16_t>(LogLineCount + 2 - static_cast<int16_t>(ClientHeight) / lineHeight);
    if (vMax < 0)
        vMax = 0;
    VScrollMax = vMax;
    if (static_cast<int16_t>(VScrollPos) > vMax)
        VScrollPos = vMax;
    SetScrollRange(window, SB_VERT, 0, VScrollMax, FALSE);
    SetScrollPos(window, SB_VERT, VScrollPos, TRUE);

    if (lineLength >= 0) {
        const uint16_t candidate = static_cast<uint16_t>((lineLength + 3) * charWidth);
        if (candidate >= static_cast<uint16_t>(WidestLine))
            WidestLine = static_cast<int16_t>(candidate);
    }

    const int16_t excess = static_cast<int16_t>(static_cast<int16_t>(WidestLine) - static_cast<int16_t>(ClientWidth));
    int16_t hMax = static_cast<int16_t>(excess / charWidth + 2);
    if (hMax < 0)
        hMax = 0;
    HScrollMax = hMax;
    if (static_cast<int16_t>(HScrollPos) > hMax)
        HScrollPos = hMax;
    SetScrollRange(window, SB_HORZ, 0, HScrollMax, FALSE);
    SetScrollPos(window, SB_HORZ, HScrollPos, TRUE);
}

void RefreshLog(HWND window)
{
    if (!LogChanged)
        return;
    LogChanged = 0;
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
    if (!YieldAcceleratorsLoaded) {
        YieldAccelerators = LoadAccelerators(AppInstance, "ZOLT_MENU");
        YieldAcceleratorsLoaded = 1;
    }
    MSG msg;
    if (!PeekMessage(&msg, window, 0, 0, PM_REMOVE))
        return;
    if (!TranslateAccelerator(window, YieldAccelerators, &msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}
