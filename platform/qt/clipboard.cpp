// The clipboard: text handed over in a global block goes to the desktop's
// clipboard at once; the block is the clipboard's and is freed here. Text
// read from it is put in a block of its own, freed when the clipboard closes.
#include <QClipboard>
#include <QGuiApplication>
#include <cstring>

#include "platform/internal.h"
#include "platform/wndimpl.h"

namespace {

bool Open = false;
HGLOBAL Read = nullptr;

void FreeRead()
{
    if (Read)
        GlobalFree(Read);
    Read = nullptr;
}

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

HGLOBAL GetClipboardData(UINT format)
{
    if (!Open || format != CF_TEXT) return nullptr;
    const QByteArray text = QGuiApplication::clipboard()->text().toUtf8();
    if (text.isEmpty()) return nullptr;
    FreeRead();
    Read = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(text.size() + 1));
    char* room = Read ? static_cast<char*>(GlobalLock(Read)) : nullptr;
    if (!room) {
        FreeRead();
        return nullptr;
    }
    std::memcpy(room, text.constData(), static_cast<size_t>(text.size()) + 1);
    GlobalUnlock(Read);
    return Read;
}

BOOL CloseClipboard()
{
    if (!Open) return FALSE;
    FreeRead();
    Open = false;
    return TRUE;
}
