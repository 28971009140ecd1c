// What each flavour of the API layer supplies to the files it shares with the
// other: the Qt flavour (platform/qt/) for the window program and the tests,
// the console flavour (platform/console/) for a program without a display.
// The shared files (platform/*.cpp) hold everything that needs no Qt.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/questions.h"
#include "platform/winapi.h"

namespace zplat {

// ---- messages -------------------------------------------------------------
// Lets the desktop deliver its pending input; called on every PeekMessage,
// so it may do nothing when it ran a moment ago.
void PollDesktop();
// Blocks until the desktop delivers something; false when there is no
// desktop whose events could bring a message.
bool WaitForDesktop();
// A window (the one given, or any when null) that waits to be painted, or null.
// Asked only while PaintMayBeDue is set; it clears the flag when no window at
// all waits.
HWND WindowToPaint(HWND window);
// Set by the flavour whenever a window may have become one to paint.
extern bool PaintMayBeDue;

// ---- message boxes --------------------------------------------------------
// Shows the box to a person and returns the button pressed, or 0 when no box
// can be shown or it closed without a button.
int ShowMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// ---- file pickers ---------------------------------------------------------
// Lets a person choose: the chosen paths (several only where the request
// allows a multiple selection); nothing when no dialog can be shown or it was
// cancelled.
std::optional<std::vector<std::string>> ShowPicker(const PickerRequest& request);
// Where a picker opens: the initial folder, or the current directory.
std::string PickerStartFolder(const PickerRequest& request);
// The default extension without its leading dot.
std::string PickerSuffix(const std::string& defExt);

// ---- dialog boxes, worked as a person would ---------------------------------
// A click on the control with this id, through the control itself.
void ClickDialogControl(HWND dialog, int id);
// A key press (VK_RETURN, VK_ESCAPE, VK_SPACE, VK_TAB, the arrows) delivered to the dialog's focus.
void PressDialogKey(HWND dialog, int virtualKey);
// A click on the title bar's close button; false when the dialog has none.
bool CloseDialogByTitleBar(HWND dialog);
bool DialogIsOpen(HWND dialog);
// The control's text; "" when there is no such control.
std::string DialogControlText(HWND dialog, int id);
// The id of the control that has the focus, or 0.
int DialogFocusId(HWND dialog);

// ---- drops ----------------------------------------------------------------
// A drop of these paths on the window, delivered as the desktop would.
void DropFiles(HWND window, const std::vector<std::string>& paths);

}  // namespace zplat
