// The queue with two windows: what one window's filter may take, and input
// of one window never merged into another's.
#include <QMouseEvent>
#include <QWidget>

#include "test_window_fixture.h"

namespace {

void MoveMouse(HWND window, int x, int y)
{
    QWidget* client = zplat::ClientWidgetOf(window);
    const QPointF at(x, y);
    QMouseEvent move(QEvent::MouseMove, at, client->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(client, &move);
}

struct Taken {
    HWND hwnd;
    UINT message;
    LPARAM lParam;
    bool operator==(const Taken& o) const
    {
        return hwnd == o.hwnd && message == o.message && lParam == o.lParam;
    }
};

std::ostream& operator<<(std::ostream& os, const Taken& t)
{
    return os << "{" << t.hwnd << ", 0x" << std::hex << t.message << std::dec << ", " << t.lParam
              << "}";
}

// One PeekMessage: what it gave, or {nullptr, 0, 0} for nothing.
Taken Peek(HWND filter, UINT flags = PM_REMOVE)
{
    MSG msg;
    if (!PeekMessage(&msg, filter, 0, 0, flags)) return {nullptr, 0, 0};
    return {msg.hwnd, msg.message, msg.lParam};
}

}  // namespace

TEST_F(TestWindow, PaintIsOfferedOnlyToItsOwnWindowsFilter)
{
    HWND a = MakeShown();
    HWND b = MakeShown();
    InvalidateRect(a, nullptr, FALSE);

    // b has nothing to paint, whatever a needs.
    EXPECT_EQ(Peek(b), (Taken{nullptr, 0, 0}));
    EXPECT_EQ(Peek(b, PM_NOREMOVE), (Taken{nullptr, 0, 0}));
    EXPECT_EQ(Peek(a, PM_NOREMOVE), (Taken{a, WM_PAINT, 0}));
    EXPECT_EQ(Peek(nullptr, PM_NOREMOVE), (Taken{a, WM_PAINT, 0}));

    // With both waiting, each filter gets its own window.
    InvalidateRect(b, nullptr, FALSE);
    EXPECT_EQ(Peek(b), (Taken{b, WM_PAINT, 0}));
    EXPECT_EQ(Peek(a), (Taken{a, WM_PAINT, 0}));

    // Once a is painted, only b is offered, to b's filter and to none.
    MSG paint{a, WM_PAINT, 0, 0, 0, {0, 0}};
    DispatchMessage(&paint);
    EXPECT_EQ(Peek(a), (Taken{nullptr, 0, 0}));
    EXPECT_EQ(Peek(nullptr, PM_NOREMOVE), (Taken{b, WM_PAINT, 0}));
    paint.hwnd = b;
    DispatchMessage(&paint);
    EXPECT_EQ(Peek(nullptr), (Taken{nullptr, 0, 0}));
}

TEST_F(TestWindow, MouseMovesMergeOnlyWithinOneWindow)
{
    HWND a = MakeShown();
    HWND b = MakeShown();
    MoveMouse(a, 1, 2);
    MoveMouse(b, 3, 4);
    MoveMouse(b, 5, 6);  // merges into b's move before it
    MoveMouse(a, 7, 8);  // a's move before it is not the last one queued
    MoveMouse(a, 9, 10);

    EXPECT_EQ(Peek(nullptr), (Taken{a, WM_MOUSEMOVE, MAKELPARAM(1, 2)}));
    EXPECT_EQ(Peek(nullptr), (Taken{b, WM_MOUSEMOVE, MAKELPARAM(5, 6)}));
    EXPECT_EQ(Peek(nullptr), (Taken{a, WM_MOUSEMOVE, MAKELPARAM(9, 10)}));
    EXPECT_EQ(Peek(nullptr), (Taken{nullptr, 0, 0}));
}
