/*
 * Holds the one definition of each shared global, null, zero or empty until assigned.
 */
#include "log/appstate.h"

HINSTANCE AppInstance = nullptr;
HWND MainWindow = nullptr;
HCURSOR WaitCursor = nullptr;
HCURSOR ArrowCursor = nullptr;
COLORREF TextColour = 0;
std::string PickerStartDir;
