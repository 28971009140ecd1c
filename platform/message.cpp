// The program's one message queue. Posted messages and the input that Qt
// delivers wait here in order; WM_QUIT and WM_PAINT are never queued but made
// up when nothing else waits, as the desktop the program was written for does.
// Qt's own events are pumped from PeekMessage at most every few milliseconds,
// so that a long operation that peeks once per line stays cheap.
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <deque>

#include "platform/internal.h"
#include "platform/wndimpl.h"

namespace zplat {

namespace {

struct Queued {
    MSG msg;
    int modifiers;
    unsigned character;
};

std::deque<Queued> Queue;
bool QuitPosted = false;
int QuitCode = 0;

// What the last key message taken carried beyond its MSG.
struct TakenKey {
    HWND hwnd = nullptr;
    WPARAM key = 0;
    DWORD time = 0;
    int modifiers = 0;
    unsigned character = 0;
} LastKey;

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

DWORD MessageTime()
{
    static const auto start = std::chrono::steady_clock::now();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - start)
                                  .count());
}

bool InRange(UINT message, UINT filterMin, UINT filterMax)
{
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

void Remember(const Queued& q)
{
    if (q.msg.message == WM_KEYDOWN)
        LastKey = {q.msg.hwnd, q.msg.wParam, q.msg.time, q.modifiers, q.character};
}

// The queue in order, then the quit request (only for a call without a
// window filter), then a window that waits to be painted.
bool Take(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, bool remove)
{
    for (auto it = Queue.begin(); it != Queue.end(); ++it) {
        if (window && it->msg.hwnd != window) continue;
        if (!InRange(it->msg.message, filterMin, filterMax)) continue;
        *msg = it->msg;
        Remember(*it);
        if (remove) Queue.erase(it);
        return true;
    }
    if (QuitPosted && !window && InRange(WM_QUIT, filterMin, filterMax)) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(QuitCode), 0, MessageTime(), {0, 0}};
        if (remove) QuitPosted = false;
        return true;
    }
    if (InRange(WM_PAINT, filterMin, filterMax)) {
        for (Window* w : OverlappedWindows()) {
            if (window && w->handle != window) continue;
            if (!NeedsPaint(w)) continue;
            *msg = MSG{w->handle, WM_PAINT, 0, 0, MessageTime(), {0, 0}};
            return true;
        }
    }
    return false;
}

void Enqueue(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int modifiers,
             unsigned character)
{
    Queue.push_back(
        {MSG{window, message, wParam, lParam, MessageTime(), {0, 0}}, modifiers, character});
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

void RunModalLoop(const std::function<bool()>& open)
{
    MSG msg;
    while (open()) {
        while (open() && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        if (!open() || !HaveQtApp()) return;
        ProcessQtEvents(true);
    }
}

void PostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int modifiers,
               unsigned character)
{
    if (!WindowFrom(window)) return;
    // Mouse moves that the program has not taken yet merge into the latest.
    if (message == WM_MOUSEMOVE && !Queue.empty() && Queue.back().msg.hwnd == window &&
        Queue.back().msg.message == WM_MOUSEMOVE) {
        Queue.back().msg.wParam = wParam;
        Queue.back().msg.lParam = lParam;
        Queue.back().msg.time = MessageTime();
        return;
    }
    Enqueue(window, message, wParam, lParam, modifiers, character);
}

int ModifiersOfTakenKey(const MSG* msg)
{
    if (msg && msg->hwnd == LastKey.hwnd && msg->wParam == LastKey.key && msg->time == LastKey.time)
        return LastKey.modifiers;
    return 0;
}

unsigned CharacterOfTakenKey(const MSG* msg)
{
    if (msg && msg->hwnd == LastKey.hwnd && msg->wParam == LastKey.key && msg->time == LastKey.time)
        return LastKey.character;
    return 0;
}

void DropQueuedMessagesFor(HWND window)
{
    for (auto it = Queue.begin(); it != Queue.end();) {
        if (it->msg.hwnd == window) {
            FreeDropOfMessage(it->msg);
            it = Queue.erase(it);
        } else {
            ++it;
        }
    }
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

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window && !WindowFrom(window)) return FALSE;
    Enqueue(window, message, wParam, lParam, 0, 0);
    return TRUE;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = WindowFrom(window);
    if (!w) return 0;
    if (w->dialog) return w->dlgProc ? w->dlgProc(window, message, wParam, lParam) : 0;
    return w->proc ? w->proc(window, message, wParam, lParam) : 0;
}

BOOL PeekMessage(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (!msg) return FALSE;
    if (HaveQtApp() && CoarseNowNs() >= NextPumpNs) ProcessQtEvents(false);
    return Take(msg, window, filterMin, filterMax, removeFlags & PM_REMOVE) ? TRUE : FALSE;
}

BOOL GetMessage(LPMSG msg, HWND window, UINT filterMin, UINT filterMax)
{
    if (!msg) return -1;
    for (;;) {
        if (Take(msg, window, filterMin, filterMax, true)) return msg->message == WM_QUIT ? 0 : 1;
        // Nothing can arrive for a window that is gone, or without Qt.
        if ((window && !WindowFrom(window)) || !HaveQtApp()) return -1;
        ProcessQtEvents(true);
    }
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || msg->message != WM_KEYDOWN) return FALSE;
    unsigned ch = CharacterOfTakenKey(msg);
    if (!ch) return FALSE;
    // The character comes next, before anything queued behind its key.
    Queue.push_front({MSG{msg->hwnd, WM_CHAR, ch, msg->lParam, msg->time, msg->pt}, 0, 0});
    return TRUE;
}

LRESULT DispatchMessage(const MSG* msg)
{
    if (!msg || !msg->hwnd) return 0;
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode)
{
    QuitPosted = true;
    QuitCode = exitCode;
}
