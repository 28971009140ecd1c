// The icons of the tables in res/ and the two cursors of the desktop the
// program asks for, as Qt pictures and cursor shapes.
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QWidget>
#include <string>
#include <unordered_set>

#include "platform/internal.h"
#include "platform/resource.h"
#include "platform/wndimpl.h"

struct ZoltIcon {
    const char* const* xpm;
    const char* name;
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

// The desktop's theme may hold the program's icon under its desktop id, drawn
// for every size the task bar asks; the class icon stands in for it.
void ApplyClassIcon(Window* w)
{
    HICON icon = w->cls.icon;
    if (!w->frame || !icon || !Icons.count(icon)) return;
    QIcon own(QPixmap(icon->xpm));
    QString id = QGuiApplication::desktopFileName();
    w->top->setWindowIcon(id.isEmpty() ? own : QIcon::fromTheme(id, own));
}

}  // namespace zplat

using namespace zplat;

HICON LoadIcon(HINSTANCE, LPCSTR name)
{
    long number = ResourceNumber(name);
    for (int i = 0; i < ZoltIconCount; ++i) {
        if (static_cast<long>(ZoltIcons[i].id) != number) continue;
        auto* icon = new ZoltIcon{ZoltIcons[i].xpm, ZoltIcons[i].name};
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

QString zplat::IconNameOf(HICON icon)
{
    if (!icon || !Icons.count(icon)) return QString();
    return QString::fromUtf8(icon->name ? icon->name : "");
}
