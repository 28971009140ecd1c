// The clipboard: text handed over in a global block goes to the desktop's
// clipboard at once; the block is the clipboard's and is freed here.
#include <QClipboard>
#include <QGuiApplication>
#include <cstring>

#include "platform/internal.h"
#include "platform/wndimpl.h"

namespace {

bool Open = false;

}  // namespace

BOOL OpenClipboard(HWND)
{
    if (Open || !zplat::HaveQtApp()) return FALSE;
    Open = true;
    return TRUE;
}

BOOL EmptyClipboard()
{
    if (!Open) return FALSE;
    QGuiApplication::clipboard()->clear();
    return TRUE;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL data)
{
    if (!Open || format != CF_TEXT || !data) return nullptr;
    const char* text = static_cast<const char*>(GlobalLock(data));
    if (!text) return nullptr;
    QGuiApplication::clipboard()->setText(zplat::TextOfBytes(text, static_cast<int>(std::strlen(text))));
    GlobalUnlock(data);
    GlobalFree(data);
    return data;
}

BOOL CloseClipboard()
{
    if (!Open) return FALSE;
    Open = false;
    return TRUE;
}
