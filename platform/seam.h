// The seam through which a program without a person at the screen (the tests,
// the console program) answers the modal questions of the API layer, and
// through which the tests watch what the layer was asked to do.
//
// Answering: while an answerer of a kind is installed, every modal question of
// that kind goes to it instead of to a real window, and it sees the whole
// request. Without one, the layer shows the real Qt window (or, in the console
// flavour or with no Qt application at all, gives the cancel answer).
//
// Recording: while recording, each call listed below appends one line of text
// to the record, in the order the calls happen, so that a test can compare the
// record with a table of expected calls. Window handles are not written.
//
//   "SetScrollRange(bar,min,max,redraw)"   e.g. "SetScrollRange(1,0,22,0)"
//   "SetScrollPos(bar,pos,redraw)"         e.g. "SetScrollPos(1,10,1)"
//   "InvalidateRect(l,t,r,b,erase)"        "InvalidateRect(null,1)" for no rectangle
//   "BeginPaint(l,t,r,b)"                  the paint rectangle it reports
//   "EndPaint"
//   "SetBkMode(mode)"  "SetTextColor(0xBBGGRR)"  "SetTextAlign(align)"
//   "TextOut(x,y,text)"
//   "ScrollWindow(dx,dy)"
//   "UpdateWindow"
//   "SetCursor(id)"                        32512 arrow, 32514 wait, 0 none
//   "DragAcceptFiles(accept)"
//   "DestroyWindow"
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/winapi.h"

namespace seam {

// ---- message boxes --------------------------------------------------------
struct MessageBoxRequest {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};
// Returns the button pressed (IDOK, IDYES, IDNO, IDRETRY, IDCANCEL).
using MessageBoxAnswerer = std::function<int(const MessageBoxRequest&)>;
void AnswerMessageBoxes(MessageBoxAnswerer answerer);  // empty function: real boxes again

// ---- file pickers ---------------------------------------------------------
enum class PickerKind { Open, Save, Folder };
struct PickerRequest {
    PickerKind kind;
    OPENFILENAME record;  // the request as passed; string fields copied below
    std::vector<std::pair<std::string, std::string>> filters;  // name, pattern
    std::string fileField;    // lpstrFile on entry
    std::string initialDir;   // lpstrInitialDir, "" for none
    std::string title;        // lpstrTitle, "" for none
    std::string defExt;       // lpstrDefExt, "" for none
    bool hasInitialDir, hasTitle, hasDefExt;
};
struct PickerAnswer {
    bool confirmed = false;
    std::string path;  // the chosen file (or folder): handled as a person's choice;
                       // empty for the folder chooser's choice of no folder
};
using PickerAnswerer = std::function<PickerAnswer(const PickerRequest&)>;
void AnswerPickers(PickerAnswerer answerer);

// ---- dialog boxes ---------------------------------------------------------
// Called once the dialog exists and WM_INITDIALOG has been handled, in place
// of the dialog's own message loop. The answerer works the dialog through the
// functions below and must end it; a dialog still open when the answerer
// returns is ended with -1.
using DialogAnswerer = std::function<void(HWND dialog, const std::string& templateName)>;
void AnswerDialogs(DialogAnswerer answerer);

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

// ---- recording ------------------------------------------------------------
void StartRecording();
std::vector<std::string> TakeRecording();  // returns the record and clears it
void StopRecording();

// ---- drops ----------------------------------------------------------------
// Delivers a drop of these paths to the window as the desktop would.
void DropFiles(HWND window, const std::vector<std::string>& paths);

}  // namespace seam
