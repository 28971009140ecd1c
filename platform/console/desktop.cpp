// The console flavour's desktop: nothing delivers events, no window waits to
// be painted, and a question that no answerer takes gets the cancel answer.
#include "platform/flavour.h"

void zplat::PollDesktop() {}

bool zplat::WaitForDesktop() { return false; }

HWND zplat::WindowToPaint(HWND)
{
    PaintMayBeDue = false;
    return nullptr;
}

int zplat::ShowMessageBox(HWND, LPCSTR, LPCSTR, UINT) { return 0; }

std::optional<std::vector<std::string>> zplat::ShowPicker(const PickerRequest&) { return std::nullopt; }

// The console has no desktop to notify.
BOOL Shell_NotifyIcon(DWORD, NOTIFYICONDATA*) { return FALSE; }
