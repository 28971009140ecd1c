// Resources read from the tables in res/: accelerators, strings and icons;
// and the two cursors of the desktop the program asks for.
#include <QIcon>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "platform/internal.h"
#include "platform/resource.h"
#include "platform/wndimpl.h"

struct ZoltIcon {
    const char* const* xpm;
};

struct ZoltCursor {
    int id;
    Qt::CursorShape shape;
};

namespace {

ZoltCursor Arrow{32512, Qt::ArrowCursor};
ZoltCursor Wait{32514, Qt::WaitCursor};
HCURSOR Current = &Arrow;
bool CursorSet = false;  // until SetCursor, each window shows its class cursor

std::unordered_set<ZoltIcon*> Icons;

// A resource named by number, or by "#number".
long ResourceNumber(LPCSTR name)
{
    if (!name) return -1;
    if (IS_INTRESOURCE(name)) return static_cast<long>(reinterpret_cast<uintptr_t>(name));
    if (name[0] == '#') {
        char* end;
        long n = std::strtol(name + 1, &end, 10);
        if (end != name + 1 && *end == '\0') return n;
    }
    return -1;
}

const RESACCELTABLE* TableOf(HACCEL table)
{
    for (int i = 0; i < ZoltAccelTableCount; ++i)
        if (reinterpret_cast<HACCEL>(const_cast<RESACCELTABLE*>(&ZoltAccelTables[i])) == table)
            return &ZoltAccelTables[i];
    return nullptr;
}

bool ModifiersMatch(BYTE fVirt, int modifiers)
{
    return ((fVirt & FSHIFT) != 0) == ((modifiers & Qt::ShiftModifier) != 0) &&
           ((fVirt & FCONTROL) != 0) == ((modifiers & Qt::ControlModifier) != 0) &&
           ((fVirt & FALT) != 0) == ((modifiers & Qt::AltModifier) != 0);
}

}  // namespace

namespace zplat {

void ApplyCursor(Window* w)
{
    if (!w->client) return;
    HCURSOR cursor = CursorSet ? Current : w->cls.cursor;
    if (CursorSet && !cursor)
        w->client->setCursor(Qt::BlankCursor);
    else
        w->client->setCursor(cursor ? cursor->shape : Qt::ArrowCursor);
}

void ApplyClassIcon(Window* w)
{
    HICON icon = w->cls.icon;
    if (w->frame && icon && Icons.count(icon)) w->top->setWindowIcon(QIcon(QPixmap(icon->xpm)));
}

}  // namespace zplat

using namespace zplat;

HACCEL LoadAccelerators(HINSTANCE, LPCSTR name)
{
    if (!name) return nullptr;
    long number = ResourceNumber(name);
    for (int i = 0; i < ZoltAccelTableCount; ++i) {
        const RESACCELTABLE& t = ZoltAccelTables[i];
        bool match = number >= 0 ? (t.name[0] == '#' && std::atol(t.name + 1) == number)
                                 : std::strcmp(t.name, name) == 0;
        if (match) return reinterpret_cast<HACCEL>(const_cast<RESACCELTABLE*>(&t));
    }
    return nullptr;
}

int TranslateAccelerator(HWND window, HACCEL table, LPMSG msg)
{
    const RESACCELTABLE* t = TableOf(table);
    if (!t || !msg || !IsWindow(window)) return 0;
    if (msg->message != WM_KEYDOWN && msg->message != WM_CHAR) return 0;
    int modifiers = msg->message == WM_KEYDOWN ? ModifiersOfTakenKey(msg) : 0;
    for (int i = 0; i < t->count; ++i) {
        const RESACCEL& a = t->entries[i];
        bool virtualKey = a.fVirt & FVIRTKEY;
        bool hit = virtualKey ? msg->message == WM_KEYDOWN && msg->wParam == a.key &&
                                    ModifiersMatch(a.fVirt, modifiers)
                              : msg->message == WM_CHAR && msg->wParam == a.key;
        if (hit) {
            SendMessage(window, WM_COMMAND, a.cmd, MAKELPARAM(0, 1));
            return 1;
        }
    }
    return 0;
}

int LoadString(HINSTANCE, UINT id, LPSTR buffer, int size)
{
    if (!buffer || size <= 0) return 0;
    for (int i = 0; i < ZoltStringCount; ++i) {
        if (ZoltStrings[i].id != id) continue;
        size_t length = std::strlen(ZoltStrings[i].text);
        size_t n = std::min(length, static_cast<size_t>(size - 1));
        std::memcpy(buffer, ZoltStrings[i].text, n);
        buffer[n] = '\0';
        return static_cast<int>(n);
    }
    buffer[0] = '\0';
    return 0;
}

HICON LoadIcon(HINSTANCE, LPCSTR name)
{
    long number = ResourceNumber(name);
    for (int i = 0; i < ZoltIconCount; ++i) {
        if (static_cast<long>(ZoltIcons[i].id) != number) continue;
        auto* icon = new ZoltIcon{ZoltIcons[i].xpm};
        Icons.insert(icon);
        return icon;
    }
    return nullptr;
}

BOOL DestroyIcon(HICON icon)
{
    if (!icon || !Icons.count(icon)) return FALSE;
    Icons.erase(icon);
    delete icon;
    return TRUE;
}

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name)
{
    if (instance) return nullptr;  // the program has no cursors of its own
    if (name == IDC_ARROW) return &Arrow;
    if (name == IDC_WAIT) return &Wait;
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    if (cursor != &Arrow && cursor != &Wait) cursor = nullptr;
    if (Recording()) Record("SetCursor(" + std::to_string(cursor ? cursor->id : 0) + ")");
    HCURSOR previous = Current;
    bool changed = !CursorSet || cursor != previous;
    Current = cursor;
    CursorSet = true;
    if (changed)
        for (Window* w : OverlappedWindows()) ApplyCursor(w);
    return previous;
}

// The QIcon of an icon handle, for the dialogs' icon controls.
QIcon zplat::IconOf(HICON icon)
{
    if (!icon || !Icons.count(icon) || !HaveQtApp()) return QIcon();
    return QIcon(QPixmap(icon->xpm));
}
