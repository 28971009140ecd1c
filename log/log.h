// The message log: the line store, the scroll state it drives, and the hooks
// that long operations use to keep the window alive.
#pragma once
#include "platform/winapi.h"

constexpr int MaxLogLines = 1024;
constexpr int MaxLogLineLength = 255;

// Line store
extern int LogLineCount;
extern char* LogLineText[MaxLogLines];
extern HGLOBAL LogLineMemory[MaxLogLines];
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
// as the resize handler needs.
void UpdateScrollRanges(HWND window, int lineLength);
void RefreshLog(HWND window);
void YieldToWindow(HWND window);

// Receives every non-empty formatted line, stored or not; none by default.
typedef void (*LOGOBSERVER)(const char* line);
void SetLogObserver(LOGOBSERVER observer);
