// Program-wide values that every module may read: the instance and the main
// window, the cursors and text colour taken at start-up, and the folder in
// which the input pickers open.
#pragma once
#include <string>

#include "platform/winapi.h"

extern HINSTANCE AppInstance;
extern HWND MainWindow;  // 0 in the console program
extern HCURSOR WaitCursor;
extern HCURSOR ArrowCursor;
extern COLORREF TextColour;
// Empty means the current directory. Kept whole, whatever its length.
extern std::string PickerStartDir;
