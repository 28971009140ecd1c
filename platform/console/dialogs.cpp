// The console flavour's dialog boxes: a dialog window cannot be made, so
// DialogBox fails with -1 (whether or not an answerer is set, since the
// answerer works a real dialog) and there is never an open dialog to work.
#include "platform/flavour.h"
#include "platform/winapi.h"

int DialogBox(HINSTANCE, LPCSTR, HWND, DLGPROC) { return -1; }
BOOL EndDialog(HWND, int) { return FALSE; }
BOOL CheckDlgButton(HWND, int, UINT) { return FALSE; }
UINT IsDlgButtonChecked(HWND, int) { return BST_UNCHECKED; }
BOOL SetDlgItemText(HWND, int, LPCSTR) { return FALSE; }
UINT GetDlgItemInt(HWND, int, BOOL* translated, BOOL)
{
    if (translated)
        *translated = FALSE;
    return 0;
}
BOOL SetDlgItemInt(HWND, int, UINT, BOOL) { return FALSE; }

void zplat::ClickDialogControl(HWND, int) {}
void zplat::PressDialogKey(HWND, int) {}
bool zplat::CloseDialogByTitleBar(HWND) { return false; }
bool zplat::DialogIsOpen(HWND) { return false; }
std::string zplat::DialogControlText(HWND, int) { return ""; }
int zplat::DialogFocusId(HWND) { return 0; }
