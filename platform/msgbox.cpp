// Message boxes: the answerer's answer when one is set, else a box
// shown by the flavour; a box that cannot be shown or closes without a button
// gives the cancel answer.
#include "platform/flavour.h"
#include "platform/internal.h"

namespace {

int CancelAnswer(UINT type)
{
    switch (type & 0x0F) {
    case MB_OKCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    default: return IDOK;
    }
}

}  // namespace

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    if (const zplat::MessageBoxAnswerer& answerer = zplat::MessageBoxAnswers())
        return answerer({owner, text ? text : "", caption ? caption : LoadFormat("Error"), type});
    int pressed = zplat::ShowMessageBox(owner, text, caption, type);
    return pressed ? pressed : CancelAnswer(type);
}
