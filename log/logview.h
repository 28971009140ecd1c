// The log view: the main window's handlers that size, paint and scroll the
// message log, and the release of the log's memory at close.
#pragma once
#include "platform/winapi.h"

LRESULT OnSize(HWND window, LPARAM lParam);
LRESULT OnPaint(HWND window, COLORREF textColour);
LRESULT OnVScroll(HWND window, WPARAM code, LPARAM lParam);
LRESULT OnHScroll(HWND window, WPARAM code, LPARAM lParam);
LRESULT OnKeyDown(HWND window, WPARAM key);

// The log's context menu: Copy All, Save Log As and Open Output Folder,
// greyed out unless canOpenFolder.
LRESULT OnContextMenu(HWND window, LPARAM lParam, bool canOpenFolder);
// The log for assistive technology: its lines with '\n' between them.
LRESULT OnGetTextLength();
LRESULT OnGetText(WPARAM room, LPARAM buffer);
// The whole log on the clipboard, lines separated by '\n'.
void CopyLogToClipboard(HWND window);
// Asks for a file with the save picker, opened in folder (empty: the current
// directory), and writes the log to it, each line ended by '\n'.
void SaveLogAs(HWND window, const char* folder);

// Gives back the memory of every log line; the window closes right after.
void FreeLogLines();
