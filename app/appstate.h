// The shell's program-wide values: the instance and the main window, the
// cursors and text colour taken at start-up, and the folder in which the
// input pickers open. Only the window program reads them; the log is handed
// what it needs of them at start-up.
#pragma once
#include <string>

#include "platform/winapi.h"

inline HINSTANCE AppInstance = nullptr;
inline HWND MainWindow = nullptr;  // 0 in the console program
inline HCURSOR WaitCursor = nullptr;
inline HCURSOR ArrowCursor = nullptr;
inline COLORREF TextColour = 0;
// Empty means the current directory. Kept whole, whatever its length.
inline std::string PickerStartDir;
