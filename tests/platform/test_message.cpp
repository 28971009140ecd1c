// The message queue: order and filters, the made-up WM_PAINT and WM_QUIT,
// sending and dispatching (also to dialog handles), accelerators and the
// modal loop.
#include <QDialog>
#include <QKeyEvent>
#include <QTimer>

#include "res/ids.h"
#include "test_window_fixture.h"
#include "testutil.h"

namespace {

// The dialog procedure takes no context argument, so it records into this static list. The list
// outlives a test, which is why its user clears it first.
std::vector<Seen>& DialogSeen()
{
    static std::vector<Seen> seen;
    return seen;
}

BOOL TestDlgProc(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    DialogSeen().push_back({message, wParam, lParam});
    // 42 is neither TRUE nor FALSE, so a sender that gets 42 back shows that the procedure's
    // result was passed on unchanged.
    return message == WM_USER + 7 ? 42 : FALSE;
}

}  // namespace

TEST_F(TestWindow, PeekFiltersByWindowAndNumberInOrder)
{
    HWND a = MakeShown();
    HWND b = MakeShown();
    // The wParam values 1 to 5 number the posts, so each later check can tell by them which post
    // it got and in what order.
    PostMessage(a, WM_USER + 1, 1, 0);
    PostMessage(b, WM_USER + 2, 2, 0);
    PostMessage(a, WM_COMMAND, 3, 0);
    PostMessage(b, WM_USER + 1, 4, 0);
    PostMessage(a, WM_USER + 3, 5, 0);

    MSG msg;
    // PM_NOREMOVE looks without taking.
    ASSERT_TRUE(PeekMessage(&msg, b, 0, 0, PM_NOREMOVE));
    // Message 1 is older but belongs to a, so b's filter passes over it and finds 2.
    EXPECT_EQ(msg.wParam, 2u);
    EXPECT_EQ(msg.hwnd, b);
    ASSERT_TRUE(PeekMessage(&msg, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 2u);

    // WM_COMMAND lies below WM_USER, so the range takes posts 1 and 5 and leaves 3 in the queue.
    EXPECT_EQ(TakeQueued(a, WM_USER, WM_USER + 0xFF),
              (std::vector<Seen>{{WM_USER + 1, 1, 0}, {WM_USER + 3, 5, 0}}));
    EXPECT_FALSE(PeekMessage(&msg, a, WM_USER, WM_USER + 0xFF, PM_REMOVE));
    EXPECT_EQ(TakeQueued(b), (std::vector<Seen>{{WM_USER + 2, 2, 0}, {WM_USER + 1, 4, 0}}));
    // Only post 3 is left, which shows that the filtered reads neither lost nor took another
    // window's messages.
    EXPECT_EQ(TakeQueued(), (std::vector<Seen>{{WM_COMMAND, 3, 0}}));
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(TestWindow, PostToAGoneWindowFailsAndItsMessagesGo)
{
    HWND w = MakeShown();
    PostMessage(w, WM_USER, 0, 0);
    // Destroying the window also drops what was already posted to it; the unfiltered peek below
    // finds nothing.
    DestroyWindow(w);
    EXPECT_FALSE(PostMessage(w, WM_USER, 0, 0));
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(TestWindow, PaintOnlyWithAnUpdateRegionAndNothingElseWaiting)
{
    HWND w = MakeShown();
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, w, 0, 0, PM_REMOVE));  // validated: nothing

    // The window is invalidated before the post, yet the posted message comes out first: a paint
    // is made up only when nothing else matches.
    InvalidateRect(w, nullptr, FALSE);
    PostMessage(w, WM_USER, 0, 0);
    ASSERT_TRUE(PeekMessage(&msg, w, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));

    // Taking WM_PAINT does not remove it: it comes until the window is
    // painted, and a posted message still goes first.
    ASSERT_TRUE(PeekMessage(&msg, w, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
    PostMessage(w, WM_USER + 1, 0, 0);
    ASSERT_TRUE(PeekMessage(&msg, w, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
    ASSERT_TRUE(PeekMessage(&msg, w, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
    EXPECT_EQ(msg.hwnd, w);

    // Filtered for other numbers, the paint is not offered.
    EXPECT_FALSE(PeekMessage(&msg, w, WM_USER, WM_USER, PM_REMOVE));

    // Cleared so that the comparison below holds nothing but the dispatched paint.
    SeenMessages().clear();
    // msg still holds the WM_PAINT taken above, because the peek that found nothing left it alone.
    // After this dispatch the window has nothing more to paint.
    DispatchMessage(&msg);
    EXPECT_EQ(SeenMessages(), (std::vector<Seen>{{WM_PAINT, 0, 0}}));
    EXPECT_FALSE(PeekMessage(&msg, w, 0, 0, PM_REMOVE));

    // A hidden window is not painted.
    ShowWindow(w, SW_HIDE);
    InvalidateRect(w, nullptr, FALSE);
    EXPECT_FALSE(PeekMessage(&msg, w, 0, 0, PM_REMOVE));
}

TEST_F(TestWindow, GetMessageEndsWithQuitAfterThePostedMessages)
{
    HWND w = MakeShown();
    PostMessage(w, WM_USER, 1, 0);
    // Quit is requested between two posts but is held back until both have been taken.
    PostQuitMessage(3);
    PostMessage(w, WM_USER, 2, 0);

    MSG msg;
    // A window filter never takes the quit message.
    EXPECT_EQ(TakeQueued(w), (std::vector<Seen>{{WM_USER, 1, 0}, {WM_USER, 2, 0}}));
    EXPECT_FALSE(PeekMessage(&msg, w, 0, 0, PM_REMOVE));
    PostMessage(w, WM_USER, 3, 0);
    // GetMessage gives 1 for an ordinary message and 0 for WM_QUIT, which is what ends a message
    // loop.
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    // This 3 is the exit code given to PostQuitMessage. The last posted message carried 3 too, so
    // the message number and the null window are what tell them apart.
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(msg.hwnd, nullptr);
    // The quit message is delivered once and is then gone.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(TestWindow, GetMessageWaitsInQtUntilInputArrives)
{
    HWND w = MakeShown();
    QWidget* client = zplat::ClientWidgetOf(w);
    // The timer can fire only while Qt's event loop runs, so the key arrives only if GetMessage
    // runs that loop while it waits.
    QTimer::singleShot(20, client, [client] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
        QApplication::sendEvent(client, &press);
    });
    // If no key comes, the quit message makes GetMessage return 0 and the assertion below fails
    // instead of the test hanging.
    Deadline bound(10000, [] { PostQuitMessage(1); });
    MSG msg;
    ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_HOME));
    EXPECT_EQ(msg.hwnd, w);
    // Nothing can come for a window that is gone.
    DestroyWindow(w);
    // The result is -1, not 0, so a loop that merely tests for non-zero would go on after this
    // error.
    EXPECT_EQ(GetMessage(&msg, w, 0, 0), -1);
}

TEST_F(TestWindow, SendCallsAtOnceDispatchRoutes)
{
    HWND w = MakeShown();
    // Doubling wParam gives each call a result of its own: 21 sent gives 42, and 5 dispatched
    // gives 10.
    TestHandler() = [](HWND, UINT m, WPARAM wp, LPARAM) -> LRESULT {
        return m == WM_USER ? static_cast<LRESULT>(wp * 2) : 0;
    };
    EXPECT_EQ(SendMessage(w, WM_USER, 21, 0), 42);
    EXPECT_EQ(SeenMessages(), (std::vector<Seen>{{WM_USER, 21, 0}}));
    MSG msg{w, WM_USER, 5, 6, 0, {0, 0}};
    EXPECT_EQ(DispatchMessage(&msg), 10);
    MSG none{nullptr, WM_USER, 5, 6, 0, {0, 0}};
    // A message without a window has no procedure to go to, so the result is 0.
    EXPECT_EQ(DispatchMessage(&none), 0);
}

TEST_F(TestWindow, DialogHandlesReachTheirDialogProcedure)
{
    DialogSeen().clear();
    QDialog dialog;
    // The handle is tied to the widget in both directions, and messages for it go to TestDlgProc
    // instead of a window class's procedure.
    HWND d = zplat::NewDialogHandle(&dialog, TestDlgProc);
    EXPECT_TRUE(IsWindow(d));
    EXPECT_EQ(zplat::WidgetOf(d), &dialog);
    EXPECT_EQ(zplat::HandleOf(&dialog), d);

    EXPECT_EQ(SendMessage(d, WM_USER + 7, 1, 2), 42);
    PostMessage(d, WM_COMMAND, IDOK, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, d, 0, 0, PM_REMOVE));
    DispatchMessage(&msg);
    EXPECT_EQ(DialogSeen(), (std::vector<Seen>{{WM_USER + 7, 1, 2}, {WM_COMMAND, IDOK, 0}}));

    PostMessage(d, WM_COMMAND, IDCANCEL, 0);
    // The widget still exists here; only its handle is withdrawn. The pending IDCANCEL goes with
    // it, and a later send returns 0, not 42, as the procedure is no longer reached.
    zplat::ForgetWindow(d);
    EXPECT_FALSE(IsWindow(d));
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(SendMessage(d, WM_USER + 7, 0, 0), 0);
}

TEST_F(TestWindow, F1AcceleratorSendsTheHelpCommand)
{
    HWND w = MakeShown();
    HACCEL table = LoadAccelerators(nullptr, "ZOLT_MENU");
    ASSERT_TRUE(table);
    QWidget* client = zplat::ClientWidgetOf(w);

    // A modifier makes a different key: only plain F1 matches the table, and F1 with Shift or Ctrl
    // is left for normal handling.
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool translated;
    } cases[] = {
        {Qt::Key_F1, Qt::NoModifier, true},        {Qt::Key_F1, Qt::ShiftModifier, false},
        {Qt::Key_F1, Qt::ControlModifier, false},  {Qt::Key_F2, Qt::NoModifier, false},
        {Qt::Key_PageDown, Qt::NoModifier, false},
    };
    Deadline bound(10000, [] { PostQuitMessage(1); });
    for (const Case& c : cases) {
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        // The Qt key event is turned into a queued WM_KEYDOWN, so the accelerator is tried on a
        // message made the real way.
        QApplication::sendEvent(client, &press);
        MSG msg;
        ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
        ASSERT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
        SeenMessages().clear();
        EXPECT_EQ(TranslateAccelerator(w, table, &msg), c.translated ? 1 : 0) << c.key;
        // In the 16-bit layout of WM_COMMAND the high word of lParam is 1 for an accelerator and
        // the low word, the control, is 0.
        if (c.translated)
            EXPECT_EQ(SeenMessages(),
                      (std::vector<Seen>{{WM_COMMAND, IDM_HELPINDEX, MAKELPARAM(0, 1)}}));
        else
            EXPECT_TRUE(SeenMessages().empty());
    }
    // wParam holds the F1 key code but the message is no key press, so the message number has to
    // be checked as well as the code.
    MSG notKey{w, WM_USER, VK_F1, 0, 0, {0, 0}};
    EXPECT_EQ(TranslateAccelerator(w, table, &notKey), 0);
    EXPECT_EQ(TranslateAccelerator(w, nullptr, &notKey), 0);
    EXPECT_EQ(LoadAccelerators(nullptr, "NO_SUCH_TABLE"), nullptr);
}

TEST_F(TestWindow, TranslateMessagePutsTheCharacterNext)
{
    HWND w = MakeShown();
    QWidget* client = zplat::ClientWidgetOf(w);
    // The event carries the text "a", which is where the later WM_CHAR gets its character; Home
    // has no text.
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(client, &a);
    PostMessage(w, WM_USER, 0, 0);
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
    QApplication::sendEvent(client, &home);

    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, w, 0, 0, PM_REMOVE));
    EXPECT_TRUE(TranslateMessage(&msg));
    // The character goes to the front, ahead of the post and the Home key that were already
    // waiting. At the back, it would come after input typed later.
    EXPECT_EQ(TakeQueued(w),
              (std::vector<Seen>{{WM_CHAR, 'a', 1}, {WM_USER, 0, 0}, {WM_KEYDOWN, VK_HOME, 1}}));
    EXPECT_FALSE(TranslateMessage(&msg));  // that key was taken long ago
}

TEST_F(TestWindow, ModalLoopDispatchesAndPaintsUntilClosed)
{
    HWND w = MakeShown();
    int posted = 0;
    TestHandler() = [&](HWND h, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == WM_USER) ++posted;
        if (m == WM_PAINT) {
            PAINTSTRUCT ps;
            // BeginPaint and EndPaint validate the window. Without them WM_PAINT would be offered
            // on each turn and the count below would exceed 1.
            BeginPaint(h, &ps);
            EndPaint(h, &ps);
        }
        return 0;
    };
    PostMessage(w, WM_USER, 0, 0);
    InvalidateRect(w, nullptr, TRUE);
    bool open = true;
    // The loop goes on while its condition holds, so this timer, run from inside the loop, is what
    // ends it.
    QTimer::singleShot(30, [&] { open = false; });
    Deadline bound(10000, [&] { open = false; });
    zplat::RunModalLoop([&] { return open; });
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(std::count(SeenMessages().begin(), SeenMessages().end(), Seen{WM_PAINT, 0, 0}), 1);

    // A quit request ends the loop and stays for the main loop.
    PostQuitMessage(0);
    // Set again because the first loop ended by making it false; the second must end through the
    // quit request alone.
    open = true;
    Deadline quitBound(10000, [&] { open = false; });
    zplat::RunModalLoop([&] { return open; });
    MSG msg;
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);
}
