// What the parts of the API layer share among themselves (and what the layer's
// own tests reach): the message queue, the window registry, the Qt event pump,
// the config folder, the answerers and the call record. Not for the program.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/questions.h"
#include "platform/winapi.h"

class QIcon;
class QString;
class QImage;
class QMenuBar;
class QWidget;
class QScrollBar;

namespace zplat {

// The language a locale's variables choose (any may be null or empty).
LANGID LanguageFromLocale(const char* lcAll, const char* lcMessages, const char* lang, const char* language);

// True when a Qt application object exists (Qt flavour only).
bool HaveQtApp();

// Lets Qt handle its pending events once; with wait, first blocks until at
// least one event arrives.
void ProcessQtEvents(bool wait);

// The loop of a modal window: while open() holds, waits for the desktop's
// events and dispatches the program's messages for every window, so that the owner keeps
// painting. A quit message ends the loop and is posted again.
void RunModalLoop(const std::function<bool()>& open);

// ---- message queue --------------------------------------------------------
// Input from the desktop carries the modifier keys (FSHIFT, FCONTROL, FALT)
// and the character of a key, which TranslateAccelerator and TranslateMessage
// read back when the message is taken.
void PostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int modifiers = 0,
               unsigned character = 0);
int ModifiersOfTakenKey(const MSG* msg);
unsigned CharacterOfTakenKey(const MSG* msg);
// Drops the window's queued messages, freeing the drops they carry.
void DropQueuedMessagesFor(HWND window);

// ---- drops ----------------------------------------------------------------
// A drop handle holding these paths, valid until DragFinish.
HDROP NewDrop(const std::vector<std::string>& paths);
// Frees the drop that a WM_DROPFILES message carries.
void FreeDropOfMessage(const MSG& msg);

// ---- window registry ------------------------------------------------------
// A dialog window: messages sent, posted or dispatched to its handle go to
// proc. The widget stays owned by the caller.
HWND NewDialogHandle(QWidget* dialog, DLGPROC proc);
// The handle becomes invalid; messages still queued for it are dropped.
void ForgetWindow(HWND window);
// The top-level widget behind a handle, or nullptr.
QWidget* WidgetOf(HWND window);
// After a modal box or picker: the owner, when shown, becomes the active
// window again, as on the desktop the program was written for; without a
// window manager nobody else would give it the keyboard back.
void GiveKeyboardBack(HWND owner);
// The client-area widget of an overlapped window, or nullptr.
QWidget* ClientWidgetOf(HWND window);
// The window's own scroll bar (SB_VERT or SB_HORZ), or nullptr.
QScrollBar* ScrollBarOf(HWND window, int bar);
// The menu bar of an overlapped window, or nullptr. A drop-down marked
// MF_HELP sits on a second bar in its top-right corner.
QMenuBar* MenuBarOf(HWND window);
// The image that the client area shows (client size), or nullptr.
const QImage* BackingImageOf(HWND window);
// The handle of a top-level widget, or 0.
HWND HandleOf(const QWidget* widget);

// ---- resources ------------------------------------------------------------
// The number of a resource named by number or by "#number"; -1 otherwise.
long ResourceNumber(LPCSTR name);
// The picture of an icon from LoadIcon; a null icon without Qt.
QIcon IconOf(HICON icon);
// The name assistive technology reads for an icon from LoadIcon.
QString IconNameOf(HICON icon);

// ---- memory ---------------------------------------------------------------
// Global memory blocks allocated and not yet freed.
long LiveGlobalBlocks();

// ---- files ----------------------------------------------------------------
// The descriptor behind a handle, or -1.
int DescriptorOf(HFILE file);
// A handle that writes to fd, a new file (or a stream) the layer made, through
// the layer's buffers; the handle owns fd.
HFILE AdoptWriteDescriptor(int fd);
// Writes out everything a file open for writing holds and gives back the room
// reserved beyond its end, leaving it open: 0, or the errno of the file's
// first failure, which stays.
int FinishWriting(HFILE file);
// Marks a file open for writing as failed with err, as a failed write would.
void NoteFileError(HFILE file, int err);
// Closes the file as _lclose does; the result is 0 or the errno of the close
// itself, whatever failed before.
int CloseOnly(HFILE file);
// What _lclose does after the close to remove an output's temporary name
// until it is published (nothing once it is).
void SetUnpublishedName(HFILE file, std::function<void()> remove);

// ---- config folder --------------------------------------------------------
// $XDG_CONFIG_HOME/zolterra, or ~/.config/zolterra when that variable is unset,
// empty or not an absolute path. Not created here.
std::string ConfigFolder();

// ---- profiles -------------------------------------------------------------
// While set, a profile write stops as a crash would, after the temporary file
// is complete and before it is renamed over the old file.
bool ProfileWriteStopsBeforeRename();
// Seconds added to the clock by which the reader judges whether a file's
// times could still hide a change.
long ProfileClockOffset();
// Counts a read of a profile's text from its file.
void CountProfileTextRead();

// ---- answerers ------------------------------------------------------------
// The answerer of each kind of modal question, or an empty function while a
// person (or the cancel answer) decides.
const MessageBoxAnswerer& MessageBoxAnswers();
const PickerAnswerer& PickerAnswers();
const DialogAnswerer& DialogAnswers();

// ---- file pickers ---------------------------------------------------------
// A picker's pattern list ("*.txt;*.doc") as Qt name patterns ("*.txt *.doc"),
// with "*.*" standing for every file as it does on Windows.
std::string PickerPatterns(const std::string& windowsPatterns);

// ---- call record ----------------------------------------------------------
bool Recording();
void Record(const std::string& call);

}  // namespace zplat
