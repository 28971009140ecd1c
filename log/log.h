// The message log: the line store, the scroll state it drives, and the hooks
// that long operations use to keep the window alive.
#pragma once
#include <deque>

#include "platform/winapi.h"

// The newest lines kept; each line past them drops the oldest.
constexpr int MaxLogLines = 1048576;

// Line store: entry i of both is line i, the oldest first. A line is stored
// whole, whatever its length, and never edited.
extern int LogLineCount;
extern std::deque<char*> LogLineText;
extern std::deque<HGLOBAL> LogLineMemory;
extern int LogChanged;

// View state, in pixels, lines and character widths
extern int CharWidth;
extern int LineHeight;
extern int ClientWidth;
extern int ClientHeight;
extern int WidestLine;
extern int VScrollPos;
extern int VScrollMax;
extern int HScrollPos;
extern int HScrollMax;

extern HACCEL YieldAccelerators;
extern int YieldAcceleratorsLoaded;

// 1 while an encode has its files open or an input file is being decoded.
extern int BusyFlag;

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
