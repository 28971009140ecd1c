// The state behind the test hooks, which the layer consults through
// internal.h, and the hooks that work dialogs and drops through the flavour.
#include <atomic>
#include <utility>

#include "platform/flavour.h"
#include "platform/internal.h"
#include "platform/testhooks.h"

namespace {

// An empty function means that no answerer of that kind is installed, which is the state at
// startup.
zplat::MessageBoxAnswerer Boxes;
zplat::PickerAnswerer Pickers;
zplat::DialogAnswerer Dialogs;

// Lines grows only while On is set; the two change together in StartRecording and StopRecording,
// but TakeRecording leaves On as it is.
bool On = false;
std::vector<std::string> Lines;

bool CrashBeforeRename = false;
long ClockOffset = 0;
// Atomic, so that counts made on several threads at once are not lost.
std::atomic<long> TextReads{0};

}  // namespace

// ---- what the layer consults ---------------------------------------------

const zplat::MessageBoxAnswerer& zplat::MessageBoxAnswers() { return Boxes; }
// The reference is to the installed function itself, not a copy, so a later AnswerPickers changes
// what its holder sees.
const zplat::PickerAnswerer& zplat::PickerAnswers() { return Pickers; }
const zplat::DialogAnswerer& zplat::DialogAnswers() { return Dialogs; }

bool zplat::Recording() { return On; }

void zplat::Record(const std::string& call)
{
    if (On) Lines.push_back(call);
}

bool zplat::ProfileWriteStopsBeforeRename() { return CrashBeforeRename; }
long zplat::ProfileClockOffset() { return ClockOffset; }
void zplat::CountProfileTextRead() { ++TextReads; }

// ---- the hooks ------------------------------------------------------------

void seam::AnswerMessageBoxes(MessageBoxAnswerer answerer) { Boxes = std::move(answerer); }
// Replaces the answerer before it; an empty function uninstalls it.
void seam::AnswerPickers(PickerAnswerer answerer) { Pickers = std::move(answerer); }
void seam::AnswerDialogs(DialogAnswerer answerer) { Dialogs = std::move(answerer); }

void seam::ClickDialogControl(HWND dialog, int id) { zplat::ClickDialogControl(dialog, id); }
void seam::PressDialogKey(HWND dialog, int virtualKey) { zplat::PressDialogKey(dialog, virtualKey); }
bool seam::CloseDialogByTitleBar(HWND dialog) { return zplat::CloseDialogByTitleBar(dialog); }
bool seam::DialogIsOpen(HWND dialog) { return zplat::DialogIsOpen(dialog); }
std::string seam::DialogControlText(HWND dialog, int id) { return zplat::DialogControlText(dialog, id); }
int seam::DialogFocusId(HWND dialog) { return zplat::DialogFocusId(dialog); }

void seam::StartRecording()
{
    // Lines left from an earlier recording go first, so the record holds only calls made from here
    // on.
    Lines.clear();
    On = true;
}

// Recording goes on if it was on, so a test can take the record in stages: after two calls it gets
// two lines, and the next take holds only what came later.
std::vector<std::string> seam::TakeRecording() { return std::exchange(Lines, {}); }

void seam::StopRecording()
{
    On = false;
    // Lines not yet taken are lost here, so TakeRecording has to come before StopRecording.
    Lines.clear();
}

void seam::DropFiles(HWND window, const std::vector<std::string>& paths) { zplat::DropFiles(window, paths); }

// The setting holds for every later write until it is set to false again.
void seam::SetProfileWriteFailpoint(bool crashBeforeRename) { CrashBeforeRename = crashBeforeRename; }
long seam::ProfileTextReads() { return TextReads; }
void seam::SetProfileClockOffset(long seconds) { ClockOffset = seconds; }
