// The Qt side of the message queue: Qt's event pump, which delivers the
// windows' input to the queue, and the window records that messages are sent
// to. The pump runs from PeekMessage at most every few milliseconds, so that a
// long operation that peeks once per line stays cheap.
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <ctime>

#include "platform/flavour.h"
#include "platform/internal.h"
#include "platform/wndimpl.h"

namespace zplat {

namespace {

int HandlerDepth = 0;

// With the coarse clock's tick of 1 to 4 ms this pumps once a tick.
constexpr int64_t PumpIntervalNs = 2'000'000;
int64_t NextPumpNs = 0;

int64_t CoarseNowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

bool HaveQtApp()
{
    static QCoreApplication* seen = nullptr;
    static bool widgets = false;
    QCoreApplication* app = QCoreApplication::instance();
    if (app != seen) {
        seen = app;
        widgets = qobject_cast<QApplication*>(app) != nullptr;
    }
    return app && widgets;
}

void ProcessQtEvents(bool wait)
{
    if (!HaveQtApp()) return;
    NextPumpNs = CoarseNowNs() + PumpIntervalNs;
    QCoreApplication::processEvents(wait ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void PollDesktop()
{
    if (HaveQtApp() && CoarseNowNs() >= NextPumpNs) ProcessQtEvents(false);
}

bool WaitForDesktop()
{
    if (!HaveQtApp()) return false;
    ProcessQtEvents(true);
    return true;
}

HWND WindowToPaint(HWND window)
{
    if (!PaintMayBeDue) return nullptr;
    bool any = false;
    for (Window* w : OverlappedWindows()) {
        if (!NeedsPaint(w)) continue;
        any = true;
        if (!window || w->handle == window) return w->handle;
    }
    PaintMayBeDue = any;
    return nullptr;
}

QtHandlerScope::QtHandlerScope() { ++HandlerDepth; }
QtHandlerScope::~QtHandlerScope() { --HandlerDepth; }
bool InsideQtHandler() { return HandlerDepth > 0; }

int VirtualKeyOf(int qtKey, bool keypad)
{
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return qtKey;  // upper-case ASCII
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return keypad ? 0x60 + (qtKey - Qt::Key_0) : qtKey;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return VK_F1 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    default: return 0;
    }
}

}  // namespace zplat

using namespace zplat;

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = WindowFrom(window);
    if (!w) return 0;
    if (w->dialog) return w->dlgProc ? w->dlgProc(window, message, wParam, lParam) : 0;
    return w->proc ? w->proc(window, message, wParam, lParam) : 0;
}
