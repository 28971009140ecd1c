// The log view: the main window's handlers that size, paint and scroll the
// message log, and the release of the log's memory at close.
#pragma once
#include "platform/winapi.h"

LRESULT OnSize(HWND window, LPARAM lParam);
LRESULT OnPaint(HWND window);
LRESULT OnVScroll(HWND window, WPARAM code, LPARAM lParam);
LRESULT OnHScroll(HWND window, WPARAM code, LPARAM lParam);
LRESULT OnKeyDown(HWND window, WPARAM key);

// Gives back the block of every log line; the window closes right after.
void FreeLogLines();
