// The API layer's hooks for the tests, the fuzz target and the benchmarks:
// answerers for its modal questions (platform/seam.h), a dialog worked as a
// person would, a drop as the desktop delivers it, the record of calls, and the
// profile writer's crash point and reader's clock. Never for the program.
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

#include <string>
#include <vector>

#include "platform/questions.h"
#include "platform/seam.h"
#include "platform/winapi.h"

namespace seam {

// ---- dialog boxes ---------------------------------------------------------
// The answerer works the dialog through the functions below (see
// zplat::DialogAnswerer); the console flavour never opens a dialog.
using zplat::DialogAnswerer;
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

// ---- profiles -------------------------------------------------------------
// While set, a profile write stops as a crash would, after the temporary file
// is complete and before it is renamed over the old file.
void SetProfileWriteFailpoint(bool crashBeforeRename);
// For the tests of the reader's cache: how many times a profile's text was
// read from its file, and a shift of the clock by which the reader judges
// whether a file's times could still hide a change.
long ProfileTextReads();
void SetProfileClockOffset(long seconds);

}  // namespace seam
