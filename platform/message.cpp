// The program's one message queue. Posted messages and the input that the
// desktop delivers wait here in order; WM_QUIT and WM_PAINT are never queued
// but made up when nothing else waits, as the desktop the program was written
// for does. The desktop's own events are polled from PeekMessage and waited
// for in GetMessage and in the modal loop.
#include <chrono>
#include <deque>

#include "platform/flavour.h"
#include "platform/internal.h"

namespace zplat {

namespace {

struct Queued {
    MSG msg;
    int modifiers;
    unsigned character;
};

std::deque<Queued> Queue;
bool QuitPosted = false;

// Even the coarse clock costs more than the rest of an idle PeekMessage, and a
// long operation peeks millions of times: the desktop is polled every few calls.
constexpr int CallsPerPoll = 16;
int CallsUntilPoll = 0;
int QuitCode = 0;

// What the last key message taken carried beyond its MSG.
struct TakenKey {
    HWND hwnd = nullptr;
    WPARAM key = 0;
    DWORD time = 0;
    int modifiers = 0;
    unsigned character = 0;
} LastKey;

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
    if (PaintMayBeDue && InRange(WM_PAINT, filterMin, filterMax)) {
        if (HWND painted = WindowToPaint(window)) {
            *msg = MSG{painted, WM_PAINT, 0, 0, MessageTime(), {0, 0}};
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

bool PaintMayBeDue = true;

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
        if (!open() || !WaitForDesktop()) return;
    }
}

void PostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int modifiers,
               unsigned character)
{
    if (!IsWindow(window)) return;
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

}  // namespace zplat

using namespace zplat;

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window && !IsWindow(window)) return FALSE;
    Enqueue(window, message, wParam, lParam, 0, 0);
    return TRUE;
}

BOOL PeekMessage(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (!msg) return FALSE;
    if (--CallsUntilPoll <= 0) {
        CallsUntilPoll = CallsPerPoll;
        PollDesktop();
    }
    if (Queue.empty() && !QuitPosted && !PaintMayBeDue) return FALSE;
    return Take(msg, window, filterMin, filterMax, removeFlags & PM_REMOVE) ? TRUE : FALSE;
}

BOOL GetMessage(LPMSG msg, HWND window, UINT filterMin, UINT filterMax)
{
    if (!msg) return -1;
    for (;;) {
        if (Take(msg, window, filterMin, filterMax, true)) return msg->message == WM_QUIT ? 0 : 1;
        // Nothing can arrive for a window that is gone, or without a desktop.
        if ((window && !IsWindow(window)) || !WaitForDesktop()) return -1;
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

// The same clock as the messages' time stamps.
DWORD GetTickCount() { return MessageTime(); }
