// Windows: the message sequence of creating, showing and destroying; the
// frame's menu, close button, keys, mouse and resizing; the scroll bars.
#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <filesystem>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QWheelEvent>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include "res/ids.h"
#include "test_window_fixture.h"
#include "testutil.h"

namespace {

// Packs the client size the way WM_SIZE carries it, width in the low word and height in the high
// word. It reads the size at the moment of the call, so call it while the window still has the
// size the message reported.
LPARAM SizeParam(HWND w)
{
    RECT rc;
    GetClientRect(w, &rc);
    return MAKELPARAM(rc.right, rc.bottom);
}

// The width a vertical bar takes from the client, and the height a horizontal one takes. It is
// asked of the window's own style, because a fixed number would hold for one Qt style and fail
// under another.
int BarExtent(HWND w)
{
    return zplat::WidgetOf(w)->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                    zplat::WidgetOf(w));
}

}  // namespace

// Follows one window from creation to destruction. The record of messages is cleared between the
// steps, so that each comparison sees what the call just before it caused.
TEST_F(TestWindow, CreateShowUpdateDestroySequence)
{
    HWND seenDuringCreate = nullptr;
    TestHandler() = [&](HWND w, UINT m, WPARAM, LPARAM) -> LRESULT {
        // IsWindow is asked inside the handler, so the handle has to be valid before the creating
        // call has returned it. If it were not, seenDuringCreate would stay null and the
        // comparison below would fail.
        if (m == WM_CREATE) seenDuringCreate = IsWindow(w) ? w : nullptr;
        if (m == WM_PAINT) {
            // BeginPaint and EndPaint take away the area waiting to be painted. Without the pair,
            // the second UpdateWindow below would find the client still invalid and send WM_PAINT
            // again.
            PAINTSTRUCT ps;
            BeginPaint(w, &ps);
            EndPaint(w, &ps);
        }
        return 0;
    };
    HWND w = Make();
    ASSERT_TRUE(w);
    EXPECT_EQ(seenDuringCreate, w);
    EXPECT_EQ(SeenMessages(), (std::vector<Seen>{{WM_CREATE, 0, 0}}));
    EXPECT_FALSE(zplat::WidgetOf(w)->isVisible());

    SeenMessages().clear();
    // ShowWindow answers whether the window was visible before the call, hence FALSE here and TRUE
    // for the repeat further down.
    EXPECT_FALSE(ShowWindow(w, SW_SHOWNORMAL));
    EXPECT_TRUE(zplat::WidgetOf(w)->isVisible());
    EXPECT_EQ(SeenMessages(), (std::vector<Seen>{{WM_SIZE, 0, SizeParam(w)}}));
    RECT rc;
    GetClientRect(w, &rc);
    EXPECT_GT(rc.right, 0);
    EXPECT_GT(rc.bottom, 0);

    // The first showing leaves the whole client to be painted.
    SeenMessages().clear();
    UpdateWindow(w);
    EXPECT_EQ(SeenMessages(), (std::vector<Seen>{{WM_PAINT, 0, 0}}));
    SeenMessages().clear();
    UpdateWindow(w);
    EXPECT_TRUE(SeenMessages().empty());

    // A second showing reports no size.
    EXPECT_TRUE(ShowWindow(w, SW_SHOWNORMAL));
    EXPECT_TRUE(SeenMessages().empty());

    EXPECT_TRUE(DestroyWindow(w));
    EXPECT_EQ(SeenMessages(), (std::vector<Seen>{{WM_DESTROY, 0, 0}}));
    EXPECT_FALSE(IsWindow(w));
    // The dead handle is passed in on purpose: it must give no widget here and FALSE from a second
    // DestroyWindow.
    EXPECT_EQ(zplat::WidgetOf(w), nullptr);
    EXPECT_FALSE(DestroyWindow(w));
}

TEST_F(TestWindow, CreationFailures)
{
    EXPECT_EQ(CreateWindow("NOSUCHCLASS", "x", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, 100, 100,
                           nullptr, nullptr, nullptr, nullptr),
              nullptr);

    // Answering -1 to WM_CREATE refuses the window. The creating call then gives null, but the
    // procedure still receives WM_DESTROY, where it can release what it set up before refusing.
    TestHandler() = [](HWND, UINT m, WPARAM, LPARAM) -> LRESULT { return m == WM_CREATE ? -1 : 0; };
    EXPECT_EQ(Make(), nullptr);
    EXPECT_EQ(SeenMessages(), (std::vector<Seen>{{WM_CREATE, 0, 0}, {WM_DESTROY, 0, 0}}));

    // The procedure and the name are both filled in, so the refusal comes from the name being
    // taken already.
    WNDCLASS again{};
    again.lpfnWndProc = TestWndProc;
    again.lpszClassName = "zoltplattest";  // class names ignore case
    EXPECT_FALSE(RegisterClass(&again));
}

TEST_F(TestWindow, ClassNameFromWindowStyleAndTitle)
{
    // WS_VISIBLE makes the creation show the window as well, with no call to ShowWindow. The
    // checks on the record look at its two ends, WM_CREATE first and WM_SIZE last, and leave open
    // what comes between.
    HWND w = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    EXPECT_TRUE(zplat::WidgetOf(w)->isVisible());
    EXPECT_EQ(zplat::WidgetOf(w)->windowTitle(), "Test window");
    EXPECT_EQ(SeenMessages().front().message, static_cast<UINT>(WM_CREATE));
    EXPECT_EQ(SeenMessages().back().message, static_cast<UINT>(WM_SIZE));
    EXPECT_EQ(zplat::HandleOf(zplat::WidgetOf(w)), w);
}

TEST_F(TestWindow, NullWindowCallsDoNothing)
{
    // The rectangle starts with 3 in right, so the 0 expected below proves that GetClientRect
    // writes to it even for a null window.
    RECT rc{1, 2, 3, 4};
    GetClientRect(nullptr, &rc);
    EXPECT_EQ(rc.right, 0);
    EXPECT_FALSE(IsWindow(nullptr));
    EXPECT_FALSE(ShowWindow(nullptr, SW_SHOWNORMAL));
    EXPECT_FALSE(DestroyWindow(nullptr));
    EXPECT_EQ(SendMessage(nullptr, WM_USER, 1, 2), 0);
    EXPECT_EQ(SetScrollPos(nullptr, SB_VERT, 5, TRUE), 0);
    EXPECT_EQ(GetScrollPos(nullptr, SB_VERT), 0);
    EXPECT_EQ(GetDC(nullptr), nullptr);
    // The results of these four calls are not looked at. Getting past them without a crash is the
    // check.
    UpdateWindow(nullptr);
    InvalidateRect(nullptr, nullptr, TRUE);
    SetScrollRange(nullptr, SB_VERT, 0, 5, FALSE);
    DragAcceptFiles(nullptr, TRUE);
    EXPECT_EQ(zplat::WidgetOf(nullptr), nullptr);
    EXPECT_EQ(zplat::ClientWidgetOf(nullptr), nullptr);
    EXPECT_EQ(zplat::ScrollBarOf(nullptr, SB_VERT), nullptr);
}

TEST_F(TestWindow, MinimisedWithoutFocus)
{
    HWND w = Make();
    // This mode has two effects to check: the window is minimised, and Qt's
    // WA_ShowWithoutActivating is set, which keeps a newly shown window from taking the focus.
    ShowWindow(w, SW_SHOWMINNOACTIVE);
    QWidget* top = zplat::WidgetOf(w);
    EXPECT_TRUE(top->isMinimized());
    EXPECT_TRUE(top->testAttribute(Qt::WA_ShowWithoutActivating));
    // The record is not cleared after Make, so entry 0 is its WM_CREATE and entry 1 the size
    // message of the showing. That message has wParam 0 although the window is minimised.
    ASSERT_EQ(SeenMessages().size(), 2u);
    EXPECT_EQ(SeenMessages()[1], (Seen{WM_SIZE, 0, SizeParam(w)}));
}

TEST_F(TestWindow, CloseButtonAsksAndTheWindowStays)
{
    HWND w = MakeShown();
    QWidget* top = zplat::WidgetOf(w);
    // QWidget::close answers false when the close event was refused. The layer turns the request
    // into a queued WM_CLOSE and leaves the decision to the program, so the window is still there
    // after the events have run.
    EXPECT_FALSE(top->close());
    PumpQt();
    EXPECT_TRUE(top->isVisible());
    EXPECT_TRUE(IsWindow(w));
    EXPECT_EQ(TakeQueued(w), (std::vector<Seen>{{WM_CLOSE, 0, 0}}));

    // The default handling of the request destroys the window.
    EXPECT_EQ(DefWindowProc(w, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(TestWindow, MenuBarFromTheClassMenu)
{
    HWND w = MakeShown();
    QMenuBar* bar = zplat::MenuBarOf(w);
    ASSERT_TRUE(bar);
    QStringList top;
    for (QAction* a : bar->actions()) top << a->text();
    // One bar, Help last, so that the arrow keys and screen readers reach it.
    EXPECT_EQ(top, (QStringList{"&File", "&Preferences", "&Help"}));
    EXPECT_EQ(bar->cornerWidget(Qt::TopRightCorner), nullptr);

    // The text after an item's tab is its shortcut, not part of its name.
    QStringList file, fileKeys;
    // Names and shortcuts are gathered side by side. The separator adds "-" to one list and an
    // empty string to the other, so an index means the same item in both.
    for (QAction* a : bar->actions()[0]->menu()->actions()) {
        file << (a->isSeparator() ? "-" : a->text());
        fileKeys << a->shortcut().toString();
    }
    EXPECT_EQ(file, (QStringList{"&Decode...", "&Encode...", "&Stop", "-", "E&xit"}));
    EXPECT_EQ(fileKeys, (QStringList{"Ctrl+O", "Ctrl+E", "Esc", "", "Ctrl+Q"}));
    // An item the resource greys starts greyed.
    EXPECT_FALSE(bar->actions()[0]->menu()->actions()[2]->isEnabled());
    EXPECT_TRUE(bar->actions()[0]->menu()->actions()[0]->isEnabled());
    QStringList prefs;
    for (QAction* a : bar->actions()[1]->menu()->actions())
        prefs << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(prefs, (QStringList{"&Decode...", "&Encode...", "-", "D&rag Drop...", "-",
                                  "&Output Directory..."}));

    // F1 is Index's shortcut, shown beside it and told to screen readers,
    // but the key reaches the program, whose accelerator table acts on it:
    // a press as the desktop delivers it is a key, not a command.
    QList<QAction*> helpItems = bar->actions()[2]->menu()->actions();
    ASSERT_EQ(helpItems.size(), 3);
    EXPECT_EQ(helpItems[0]->text(), "&Index");
    EXPECT_EQ(helpItems[0]->shortcut(), QKeySequence(Qt::Key_F1));
    QTest::keyPress(zplat::ClientWidgetOf(w), Qt::Key_F1);
    std::vector<Seen> pressed = TakeQueued(w);
    ASSERT_EQ(pressed.size(), 1u);
    // Had Qt acted on F1 as the shortcut of Index, a WM_COMMAND would be waiting here and the
    // accelerator table would not see the key.
    EXPECT_EQ(pressed[0].message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(pressed[0].wParam, static_cast<WPARAM>(VK_F1));

    // The indexes count separators too: Exit is 4 because the File menu's separator is 3, and
    // Output Directory is 5 because it follows three items and two separators. Adding an item to a
    // menu shifts the numbers after it.
    struct Case {
        QAction* action;
        WPARAM id;
    } cases[] = {
        {bar->actions()[0]->menu()->actions()[0], IDM_DECODE},
        {bar->actions()[0]->menu()->actions()[4], IDM_EXIT},
        {bar->actions()[1]->menu()->actions()[5], IDM_OUTDIR},
        {helpItems[0], IDM_HELPINDEX},
        {helpItems[2], IDM_ABOUT},
    };
    for (const Case& c : cases) {
        // trigger() does what choosing the item does. It must leave exactly one message, with the
        // item's id in wParam and 0 in lParam.
        c.action->trigger();
        EXPECT_EQ(TakeQueued(w), (std::vector<Seen>{{WM_COMMAND, c.id, 0}}))
            << c.action->text().toStdString();
    }
}

TEST_F(TestWindow, KeysBecomeVirtualKeys)
{
    HWND w = MakeShown();
    QWidget* client = zplat::ClientWidgetOf(w);
    // Return and Enter are two keys in Qt but share VK_RETURN. Letters and digits have their
    // character as virtual key, so Qt::Key_A comes out as 'A'.
    struct Case {
        int qtKey;
        WPARAM vk;
    } cases[] = {
        {Qt::Key_PageUp, VK_PRIOR}, {Qt::Key_PageDown, VK_NEXT},
        {Qt::Key_End, VK_END},      {Qt::Key_Home, VK_HOME},
        {Qt::Key_Left, VK_LEFT},    {Qt::Key_Up, VK_UP},
        {Qt::Key_Right, VK_RIGHT},  {Qt::Key_Down, VK_DOWN},
        {Qt::Key_F1, VK_F1},        {Qt::Key_Return, VK_RETURN},
        {Qt::Key_Enter, VK_RETURN}, {Qt::Key_Escape, VK_ESCAPE},
        {Qt::Key_Tab, VK_TAB},      {Qt::Key_Space, VK_SPACE},
        {Qt::Key_A, 'A'},           {Qt::Key_Z, 'Z'},
        {Qt::Key_0, '0'},           {Qt::Key_9, '9'},
    };
    for (const Case& c : cases) {
        QKeyEvent press(QEvent::KeyPress, c.qtKey, Qt::NoModifier);
        // sendEvent delivers before it returns, so the message can be taken right after it. One
        // press gives one WM_KEYDOWN and no character message.
        QApplication::sendEvent(client, &press);
        std::vector<Seen> got = TakeQueued(w);
        ASSERT_EQ(got.size(), 1u) << c.qtKey;
        EXPECT_EQ(got[0].message, static_cast<UINT>(WM_KEYDOWN));
        EXPECT_EQ(got[0].wParam, c.vk) << c.qtKey;
    }
    // Tab stays with the window instead of moving the focus.
    EXPECT_TRUE(client->hasFocus() || !QApplication::focusWidget());

    // A key without a virtual key in the layer must post nothing, rather than a WM_KEYDOWN with a
    // code the program could mistake for another key.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_Pause, Qt::NoModifier);
    QApplication::sendEvent(client, &other);
    EXPECT_TRUE(TakeQueued(w).empty());
}

TEST_F(TestWindow, MouseMovesInClientCoordinatesMerged)
{
    HWND w = MakeShown();
    QWidget* client = zplat::ClientWidgetOf(w);
    // Both moves happen before the queue is read, so they have to merge into one message that
    // carries the later point, (30, 40). The range WM_MOUSEMOVE to WM_MOUSEMOVE keeps other
    // messages out of the count.
    QTest::mouseMove(client, QPoint(10, 20));
    QTest::mouseMove(client, QPoint(30, 40));
    std::vector<Seen> got = TakeQueued(w, WM_MOUSEMOVE, WM_MOUSEMOVE);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].lParam, MAKELPARAM(30, 40));
}

TEST_F(TestWindow, ResizeSendsSizeAtOnceAndRedrawsAll)
{
    HWND w = MakeShown();
    // An empty range hides a bar. With both gone, the client is the window less its menu bar, and
    // the expected sizes need no bar extents.
    SetScrollRange(w, SB_VERT, 0, 0, FALSE);
    SetScrollRange(w, SB_HORZ, 0, 0, FALSE);
    // Hiding the bars resized the client and left messages of its own. Both the queue and the
    // record are emptied, so that entry 0 below belongs to the resize.
    TakeQueued();
    SeenMessages().clear();

    QWidget* top = zplat::WidgetOf(w);
    // Measured before the resize, so the sums below count on the menu bar keeping its height at a
    // width of 500.
    int menu = zplat::MenuBarOf(w)->height();
    top->resize(500, 350);
    PumpQt();
    ASSERT_FALSE(SeenMessages().empty());
    EXPECT_EQ(SeenMessages()[0], (Seen{WM_SIZE, 0, MAKELPARAM(500, 350 - menu)}));
    RECT rc;
    GetClientRect(w, &rc);
    EXPECT_EQ(rc.right, 500);
    EXPECT_EQ(rc.bottom, 350 - menu);

    // CS_HREDRAW | CS_VREDRAW: the whole client waits to be painted.
    PAINTSTRUCT ps;
    BeginPaint(w, &ps);
    EXPECT_EQ(ps.rcPaint.right, 500);
    EXPECT_EQ(ps.rcPaint.bottom, 350 - menu);
    EndPaint(w, &ps);
}

TEST_F(TestWindow, EnableMenuItemGreysAndEnablesByCommand)
{
    HWND w = MakeShown();
    HMENU menu = GetMenu(w);
    ASSERT_TRUE(menu);
    // Entries 0 and 2 are Decode and Stop. The actions are fetched once, before the calls, so
    // EnableMenuItem has to change them in place; a rebuilt menu would leave these pointers
    // behind.
    QList<QAction*> file = zplat::MenuBarOf(w)->actions()[0]->menu()->actions();
    // Each call answers the state the item had.
    const struct {
        UINT id, enable, answer;
        bool decodeOn, stopOn;
    } calls[] = {
        {IDM_DECODE, MF_BYCOMMAND | MF_GRAYED, MF_ENABLED, false, false},
        {IDM_DECODE, MF_BYCOMMAND | MF_GRAYED, MF_GRAYED, false, false},
        {IDM_STOP, MF_BYCOMMAND | MF_ENABLED, MF_GRAYED, false, true},
        {IDM_DECODE, MF_BYCOMMAND | MF_ENABLED, MF_GRAYED, true, true},
        {9999, MF_BYCOMMAND | MF_GRAYED, static_cast<UINT>(-1), true, true},
    };
    for (const auto& c : calls) {
        EXPECT_EQ(EnableMenuItem(menu, c.id, c.enable), c.answer) << c.id;
        EXPECT_EQ(file[0]->isEnabled(), c.decodeOn) << c.id;
        EXPECT_EQ(file[2]->isEnabled(), c.stopOn) << c.id;
    }
    // A window without a menu has none; a pop-up menu's items take the state too.
    EXPECT_EQ(EnableMenuItem(nullptr, IDM_DECODE, MF_GRAYED), static_cast<UINT>(-1));
    // This menu is attached to no window, so nothing else would free it and the test destroys it
    // at the end.
    HMENU popup = CreatePopupMenu();
    AppendMenu(popup, MF_STRING, 7, "Seven");
    EXPECT_EQ(EnableMenuItem(popup, 7, MF_BYCOMMAND | MF_GRAYED), static_cast<UINT>(MF_ENABLED));
    EXPECT_EQ(EnableMenuItem(popup, 7, MF_BYCOMMAND | MF_ENABLED), static_cast<UINT>(MF_GRAYED));
    DestroyMenu(popup);
}

TEST_F(TestWindow, ScrollBarHideAndShowResizeTheClient)
{
    HWND w = Make();
    ASSERT_TRUE(zplat::ScrollBarOf(w, SB_VERT));
    ShowWindow(w, SW_SHOWNORMAL);
    PumpQt();
    QScrollBar* vbar = zplat::ScrollBarOf(w, SB_VERT);
    QScrollBar* hbar = zplat::ScrollBarOf(w, SB_HORZ);
    // A scroll-bar style starts with the bar shown over 0 .. 100.
    int min, max;
    GetScrollRange(w, SB_VERT, &min, &max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 100);
    EXPECT_TRUE(vbar->isVisible());

    // This size, taken with both bars shown, is the base of the sums below. The extent is added to
    // the width while the vertical bar is hidden, and to the height while the horizontal one is.
    RECT before;
    GetClientRect(w, &before);
    int extent = BarExtent(w);
    SeenMessages().clear();
    // A range with equal ends hides the bar and gives its room to the client. The WM_SIZE arrives
    // during the call itself, so it is in the record without any pumping of events.
    SetScrollRange(w, SB_VERT, 0, 0, FALSE);
    EXPECT_FALSE(vbar->isVisible());
    EXPECT_EQ(SeenMessages(),
              (std::vector<Seen>{{WM_SIZE, 0, MAKELPARAM(before.right + extent, before.bottom)}}));

    SeenMessages().clear();
    SetScrollRange(w, SB_HORZ, 0, 0, FALSE);
    EXPECT_FALSE(hbar->isVisible());
    EXPECT_EQ(SeenMessages(),
              (std::vector<Seen>{
                  {WM_SIZE, 0, MAKELPARAM(before.right + extent, before.bottom + extent)}}));

    // A range of the same kind again changes nothing; a real range shows it.
    SeenMessages().clear();
    SetScrollRange(w, SB_HORZ, 0, 0, FALSE);
    EXPECT_TRUE(SeenMessages().empty());
    // The vertical bar is back, so the width returns to before.right. The height keeps its extra
    // extent, because the horizontal bar is still hidden.
    SetScrollRange(w, SB_VERT, 0, 22, FALSE);
    EXPECT_TRUE(vbar->isVisible());
    EXPECT_EQ(SeenMessages(),
              (std::vector<Seen>{{WM_SIZE, 0, MAKELPARAM(before.right, before.bottom + extent)}}));
    EXPECT_EQ(vbar->maximum(), 22);
}

TEST_F(TestWindow, BarsChangedBeforeTheFirstShowAreReportedByIt)
{
    HWND w = Make();
    RECT before;
    GetClientRect(w, &before);
    SeenMessages().clear();
    // The window has not been shown yet, so hiding the bar changes the layout without a message.
    // The single WM_SIZE of the first showing then carries the wider client, before.right plus one
    // bar.
    SetScrollRange(w, SB_VERT, 0, 0, FALSE);
    EXPECT_TRUE(SeenMessages().empty());
    ShowWindow(w, SW_SHOWNORMAL);
    EXPECT_EQ(
        SeenMessages(),
        (std::vector<Seen>{{WM_SIZE, 0, MAKELPARAM(before.right + BarExtent(w), before.bottom)}}));
}

TEST_F(TestWindow, ClassIconBecomesTheWindowIcon)
{
    WNDCLASS wc{};
    wc.lpfnWndProc = TestWndProc;
    wc.hIcon = LoadIcon(nullptr, MAKEINTRESOURCE(IDI_ZOLTICON));
    wc.lpszClassName = "ZOLTPLATICON";
    ASSERT_TRUE(RegisterClass(&wc));
    HWND w = CreateWindow("ZOLTPLATICON", "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, 200, 100,
                          nullptr, nullptr, nullptr, nullptr);
    made.push_back(w);
    EXPECT_FALSE(zplat::WidgetOf(w)->windowIcon().isNull());
    EXPECT_TRUE(zplat::WidgetOf(Make())->windowIcon().isNull());  // the test class has none
    // The window goes before its class, since Windows refuses to unregister a class that still has
    // windows. Unregistering frees the name; while it is taken, the RegisterClass above would fail
    // on a repeated run in the same process.
    DestroyWindow(w);
    EXPECT_TRUE(UnregisterClass("ZOLTPLATICON", nullptr));
}

// The icon theme's picture under the program's desktop id wins over the
// class icon, which stands in where the theme has none.
TEST_F(TestWindow, ThemeIconOfTheDesktopIdComesFirst)
{
    TempDir theme;
    std::filesystem::create_directories(theme / "hicolor/48x48/apps");
    // Qt accepts the directory as a theme through index.theme and finds the picture's folder
    // through its Directories line.
    WriteWholeFile(theme / "hicolor/index.theme",
                   "[Icon Theme]\nName=hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n");
    // One plain colour is enough: the middle pixel alone then tells the theme's picture from the
    // class icon.
    QImage red(48, 48, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(theme / "hicolor/48x48/apps/org.example.Themed.png")));
    // The search paths, the theme name and the desktop id belong to the whole application, not to
    // a window. They are saved here and put back at the end, or later tests in the same process
    // would look up icons in this temporary theme.
    QStringList savedPaths = QIcon::themeSearchPaths();
    QString savedTheme = QIcon::themeName();
    QString savedId = QGuiApplication::desktopFileName();
    QIcon::setThemeSearchPaths({QString::fromStdString(theme.path)});
    QIcon::setThemeName("hicolor");

    WNDCLASS wc{};
    wc.lpfnWndProc = TestWndProc;
    wc.hIcon = LoadIcon(nullptr, MAKEINTRESOURCE(IDI_ZOLTICON));
    wc.lpszClassName = "ZOLTPLATTHEMED";
    ASSERT_TRUE(RegisterClass(&wc));
    // Makes a new window under the given desktop id and reads the middle pixel of its icon. The id
    // is set before the window is created. The mask drops the alpha byte, so opaque red compares
    // as 0xFF0000.
    auto centreOfIcon = [](const char* id) {
        QGuiApplication::setDesktopFileName(id);
        HWND w = CreateWindow("ZOLTPLATTHEMED", "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, 200, 100,
                              nullptr, nullptr, nullptr, nullptr);
        QRgb centre = zplat::WidgetOf(w)->windowIcon().pixmap(48, 48).toImage().pixel(24, 24) & 0xFFFFFF;
        DestroyWindow(w);
        return centre;
    };
    EXPECT_EQ(centreOfIcon("org.example.Themed"), 0xFF0000u);
    // This relies on the class icon not being pure red at its centre. If the resource's picture
    // changes, check that first.
    EXPECT_NE(centreOfIcon("org.example.Unthemed"), 0xFF0000u) << "the class icon";
    EXPECT_TRUE(UnregisterClass("ZOLTPLATTHEMED", nullptr));

    QGuiApplication::setDesktopFileName(savedId);
    QIcon::setThemeName(savedTheme);
    QIcon::setThemeSearchPaths(savedPaths);
}

TEST_F(TestWindow, ScrollPositionsAreClampedAndShown)
{
    HWND w = MakeShown();
    SetScrollRange(w, SB_VERT, 0, 22, FALSE);
    // Each row starts from the position the row before left behind. Setting 30 in a range that
    // ends at 22 stores 22, which the next row gets back as the previous position; -4 is stored as
    // 0.
    struct Case {
        int set, previous, now;
    } cases[] = {{10, 0, 10}, {30, 10, 22}, {-4, 22, 0}, {22, 0, 22}};
    for (const Case& c : cases) {
        EXPECT_EQ(SetScrollPos(w, SB_VERT, c.set, TRUE), c.previous);
        EXPECT_EQ(GetScrollPos(w, SB_VERT), c.now);
        EXPECT_EQ(zplat::ScrollBarOf(w, SB_VERT)->value(), c.now);
    }
    // A smaller range pulls the position in.
    SetScrollRange(w, SB_VERT, 0, 5, FALSE);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 5);
    // 7 is neither SB_VERT nor SB_HORZ, so there is no bar to ask and the answer is 0.
    EXPECT_EQ(GetScrollPos(w, 7), 0);
}

TEST_F(TestWindow, ScrollBarActionsArePostedAndTheBarStays)
{
    HWND w = MakeShown();
    SetScrollRange(w, SB_VERT, 0, 30, FALSE);
    // Position 10 in a range of 0 to 30 leaves room on both sides, so a bar that moved by itself
    // would show it in either direction.
    SetScrollPos(w, SB_VERT, 10, TRUE);
    SetScrollRange(w, SB_HORZ, 0, 30, FALSE);
    SetScrollPos(w, SB_HORZ, 10, TRUE);
    TakeQueued();
    // The codes are written with their vertical names but serve both bars, because the horizontal
    // names have the same values: SB_LINERIGHT equals SB_LINEDOWN.
    struct Case {
        QAbstractSlider::SliderAction action;
        WPARAM code;
    } cases[] = {
        {QAbstractSlider::SliderSingleStepAdd, SB_LINEDOWN},
        {QAbstractSlider::SliderSingleStepSub, SB_LINEUP},
        {QAbstractSlider::SliderPageStepAdd, SB_PAGEDOWN},
        {QAbstractSlider::SliderPageStepSub, SB_PAGEUP},
        {QAbstractSlider::SliderToMinimum, SB_TOP},
        {QAbstractSlider::SliderToMaximum, SB_BOTTOM},
    };
    for (int bar : {SB_VERT, SB_HORZ}) {
        UINT message = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
        QScrollBar* qbar = zplat::ScrollBarOf(w, bar);
        for (const Case& c : cases) {
            qbar->triggerAction(c.action);
            EXPECT_EQ(TakeQueued(w), (std::vector<Seen>{{message, c.code, 0}})) << c.action;
            // The action is just a request to the program. Qt keeps value and slider position
            // apart, so both are checked: neither may leave 10 until SetScrollPos is called.
            EXPECT_EQ(qbar->value(), 10);
            EXPECT_EQ(qbar->sliderPosition(), 10);
        }
    }
}

TEST_F(TestWindow, ThumbDragTracksThenReleasesAndEnds)
{
    HWND w = MakeShown();
    SetScrollRange(w, SB_VERT, 0, 30, FALSE);
    SetScrollPos(w, SB_VERT, 4, TRUE);
    TakeQueued();
    QScrollBar* bar = zplat::ScrollBarOf(w, SB_VERT);
    // setSliderDown starts and ends a drag without a mouse. Each new position in between is
    // tracked, and letting go reports the last one, 12, before the end of the scroll.
    bar->setSliderDown(true);
    bar->setSliderPosition(9);
    bar->setSliderPosition(12);
    bar->setSliderDown(false);
    // The code stands alone in wParam and the position in lParam, unlike Win32, which packs both
    // into wParam. A handler ported from there has to read the position from lParam.
    EXPECT_EQ(TakeQueued(w), (std::vector<Seen>{{WM_VSCROLL, SB_THUMBTRACK, 9},
                                                {WM_VSCROLL, SB_THUMBTRACK, 12},
                                                {WM_VSCROLL, SB_THUMBPOSITION, 12},
                                                {WM_VSCROLL, SB_ENDSCROLL, 0}}));
    // The program did not move it: back where it was set.
    EXPECT_EQ(bar->value(), 4);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 4);
}

TEST_F(TestWindow, BarsShowAChangeAtOnceAndAStreamOfThemOnceAFrame)
{
    HWND w = MakeShown();
    SetScrollRange(w, SB_VERT, 0, 100000, FALSE);
    QScrollBar* bar = zplat::ScrollBarOf(w, SB_VERT);
    // A quiet frame, and the change after it is on the bar at once.
    QTest::qWait(60);
    SetScrollPos(w, SB_VERT, 7, TRUE);
    EXPECT_EQ(bar->value(), 7);
    // A stream of changes, as a long job's log makes: the bar ends where
    // the program put it last, without any further call.
    for (int i = 1; i <= 20000; ++i) {
        // The last round sets the maximum to 100000 + 20000 = 120000 and the position to 20000,
        // the two numbers awaited below.
        SetScrollRange(w, SB_VERT, 0, 100000 + i, FALSE);
        SetScrollPos(w, SB_VERT, i, TRUE);
    }
    // qWaitFor runs the event loop while it waits, which gives a delayed update of the bar its
    // chance. Value and maximum are awaited together, so neither may stay behind.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == 20000 && bar->maximum() == 120000; }));
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 20000);
}

TEST_F(TestWindow, ThumbPositionsPast65535ComeWhole)
{
    HWND w = MakeShown();
    SetScrollRange(w, SB_VERT, 0, 1048575, FALSE);
    TakeQueued();
    QScrollBar* bar = zplat::ScrollBarOf(w, SB_VERT);
    bar->setSliderDown(true);
    // 70000 does not fit into 16 bits: cut to one word it would arrive as 70000 - 65536 = 4464.
    // The message has to carry the position in the full lParam.
    bar->setSliderPosition(70000);
    bar->setSliderDown(false);
    EXPECT_EQ(TakeQueued(w), (std::vector<Seen>{{WM_VSCROLL, SB_THUMBTRACK, 70000},
                                                {WM_VSCROLL, SB_THUMBPOSITION, 70000},
                                                {WM_VSCROLL, SB_ENDSCROLL, 0}}));
}

TEST_F(TestWindow, RealThumbDragWithTheMouse)
{
    HWND w = MakeShown();
    SetScrollRange(w, SB_VERT, 0, 30, FALSE);
    TakeQueued();
    QScrollBar* bar = zplat::ScrollBarOf(w, SB_VERT);
    // QScrollBar does not offer its own style option to outside callers, so it is rebuilt here
    // from the bar's values. The style needs the range, position and page step to work out where
    // the thumb lies and how long it is.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    QPoint thumb =
        bar->style()
            ->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar)
            .center();
    // The press has to land on the thumb itself; on the groove beside it the bar would take it as
    // something other than a drag.
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, thumb);
    QTest::mouseMove(bar, thumb + QPoint(0, bar->height() / 3));
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, thumb + QPoint(0, bar->height() / 3));
    std::vector<Seen> got = TakeQueued(w);
    // One tracked position, the release and the end make three, and more tracking messages are
    // allowed. Where the thumb ends up depends on the style's sizes, so the position is read from
    // the first message instead of being written down here.
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0].wParam, static_cast<WPARAM>(SB_THUMBTRACK));
    // LOWORD is enough because the range ends at 30. The release must repeat this same position,
    // as there was one mouse move in the drag.
    int dragged = LOWORD(got[0].lParam);
    EXPECT_GT(dragged, 0);
    EXPECT_EQ(got[got.size() - 2], (Seen{WM_VSCROLL, SB_THUMBPOSITION, MAKELPARAM(dragged, 0)}));
    EXPECT_EQ(got.back(), (Seen{WM_VSCROLL, SB_ENDSCROLL, 0}));
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(TestWindow, MouseClickOnTheBarArrowEndsTheScroll)
{
    HWND w = MakeShown();
    SetScrollRange(w, SB_VERT, 0, 30, FALSE);
    TakeQueued();
    QScrollBar* bar = zplat::ScrollBarOf(w, SB_VERT);
    // Three pixels above the bottom edge, in the middle of the bar, lies the down arrow, provided
    // that the style draws its arrow buttons at the ends.
    QPoint downArrow(bar->width() / 2, bar->height() - 3);
    // triggerAction posts the step alone, as the test of the actions shows; a real press and
    // release also ends with SB_ENDSCROLL.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, downArrow);
    EXPECT_EQ(TakeQueued(w),
              (std::vector<Seen>{{WM_VSCROLL, SB_LINEDOWN, 0}, {WM_VSCROLL, SB_ENDSCROLL, 0}}));
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(TestWindow, SetCursorReachesTheClientAndReturnsThePrevious)
{
    HWND w = MakeShown();
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
    ASSERT_TRUE(arrow && wait && arrow != wait);
    QWidget* client = zplat::ClientWidgetOf(w);
    EXPECT_EQ(client->cursor().shape(), Qt::ArrowCursor);
    SetCursor(wait);
    EXPECT_EQ(client->cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(SetCursor(arrow), wait);
    EXPECT_EQ(client->cursor().shape(), Qt::ArrowCursor);
    // Null is a valid choice that hides the pointer, Qt's BlankCursor, and the call still returns
    // the cursor it replaced.
    EXPECT_EQ(SetCursor(nullptr), arrow);
    EXPECT_EQ(client->cursor().shape(), Qt::BlankCursor);
    // SetCursor names no window, so its state is not tied to this one. The arrow is put back so
    // that the pointer does not stay hidden.
    SetCursor(arrow);
}

// The wheel: per notch the desktop's lines per notch, each a line step of
// the bar it turns; fine-grained turns add up to notches; a hidden bar
// takes no turn.
TEST_F(TestWindow, WheelScrollsTheDesktopsLinesPerNotch)
{
    HWND w = MakeShown();
    SetScrollRange(w, SB_VERT, 0, 30, FALSE);
    SetScrollRange(w, SB_HORZ, 0, 30, FALSE);
    TakeQueued();
    // The lines per notch are a setting of the whole application, so the old number is put back at
    // the end. 4 differs from Qt's usual 3, so a fixed count in the layer would be noticed.
    int savedLines = QApplication::wheelScrollLines();
    QApplication::setWheelScrollLines(4);
    QWidget* client = zplat::ClientWidgetOf(w);
    // delta is Qt's angle delta, where 120 is one notch; a negative y turns down and a negative x
    // turns right. The pixel delta before it stays empty, so the angle alone decides.
    auto turn = [&](QWidget* target, QPoint delta) {
        QWheelEvent wheel(QPointF(20, 20), client->mapToGlobal(QPointF(20, 20)), QPoint(), delta,
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
        return TakeQueued(w);
    };
    auto steps = [](UINT message, WPARAM code, int n) { return std::vector<Seen>(n, Seen{message, code, 0}); };
    EXPECT_EQ(turn(client, {0, -120}), steps(WM_VSCROLL, SB_LINEDOWN, 4));
    // Two notches of 120 at four lines each make eight steps.
    EXPECT_EQ(turn(client, {0, 240}), steps(WM_VSCROLL, SB_LINEUP, 8));
    // Half a notch posts nothing yet, but it is remembered: the next 60 completes 120 and brings
    // all four lines at once.
    EXPECT_EQ(turn(client, {0, -60}), steps(WM_VSCROLL, SB_LINEDOWN, 0));
    EXPECT_EQ(turn(client, {0, -60}), steps(WM_VSCROLL, SB_LINEDOWN, 4));
    EXPECT_EQ(turn(client, {-120, 0}), steps(WM_HSCROLL, SB_LINERIGHT, 4));
    EXPECT_EQ(turn(zplat::ScrollBarOf(w, SB_VERT), {0, -120}), steps(WM_VSCROLL, SB_LINEDOWN, 4))
        << "over the bar itself";
    SetScrollRange(w, SB_VERT, 0, 0, FALSE);
    // Hiding the bar resizes the client. What that may have queued is dropped, so that the empty
    // list below speaks for the wheel alone.
    TakeQueued();
    EXPECT_EQ(turn(client, {0, -120}), std::vector<Seen>{}) << "hidden bar";
    QApplication::setWheelScrollLines(savedLines);
}

// The context-menu request: the right button with its point of the screen,
// the Menu key with (-1, -1).
TEST_F(TestWindow, ContextMenuRequestsArePostedWithTheirPoint)
{
    HWND w = MakeShown();
    QWidget* client = zplat::ClientWidgetOf(w);
    QPoint at(30, 25);
    QPoint global = client->mapToGlobal(at);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, global);
    QApplication::sendEvent(client, &click);
    QKeyEvent menuKey(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
    QApplication::sendEvent(client, &menuKey);
    // The mouse request carries the point of the screen, not the client's (30, 25). MAKELPARAM
    // keeps 16 bits of each number, so -1 arrives as 0xFFFF and a handler has to read the words as
    // signed to recognise the Menu key.
    EXPECT_EQ(TakeQueued(w, WM_CONTEXTMENU, WM_CONTEXTMENU),
              (std::vector<Seen>{{WM_CONTEXTMENU, reinterpret_cast<WPARAM>(w), MAKELPARAM(global.x(), global.y())},
                                 {WM_CONTEXTMENU, reinterpret_cast<WPARAM>(w), MAKELPARAM(-1, -1)}}));
}

// A pop-up menu shows its items in order and posts the chosen one's id.
TEST_F(TestWindow, PopupMenuPostsTheChosenItem)
{
    HWND w = MakeShown();
    HMENU menu = CreatePopupMenu();
    EXPECT_TRUE(AppendMenu(menu, MF_STRING, 41, "&First"));
    EXPECT_TRUE(AppendMenu(menu, MF_SEPARATOR, 0, nullptr));
    EXPECT_TRUE(AppendMenu(menu, MF_STRING, 42, "Second"));
    EXPECT_TRUE(AppendMenu(menu, MF_STRING | MF_GRAYED, 44, "Greyed"));
    // The call returns before anything is chosen, and the menu handle is destroyed right after it.
    // The menu on the screen must therefore keep its items and ids without the handle.
    EXPECT_TRUE(TrackPopupMenu(menu, TPM_LEFTALIGN, -1, -1, 0, w, nullptr));
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(DestroyMenu(menu));
    EXPECT_FALSE(AppendMenu(menu, MF_STRING, 43, "gone"));
    PumpQt();
    auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(shown);
    QStringList texts;
    for (QAction* a : shown->actions()) texts << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(texts, (QStringList{"&First", "-", "Second", "Greyed"}));
    EXPECT_TRUE(shown->actions()[2]->isEnabled());
    EXPECT_FALSE(shown->actions()[3]->isEnabled());
    // Triggering a disabled action does nothing in Qt, so 44 must be missing from the queue and 42
    // is the one command that arrives.
    shown->actions()[3]->trigger();
    shown->actions()[2]->trigger();
    shown->close();
    EXPECT_EQ(TakeQueued(w, WM_COMMAND, WM_COMMAND), (std::vector<Seen>{{WM_COMMAND, 42, 0}}));
}

// The clipboard takes the block's text, UTF-8 where valid, else Latin-1,
// only while it is open.
TEST_F(TestWindow, ClipboardTakesTheTextOfTheBlock)
{
    HWND w = MakeShown();
    // The size counts the terminating zero, because CF_TEXT is zero-ended text. The block is
    // movable, so it is written through the pointer from GlobalLock and unlocked before it is
    // handed on.
    auto block = [](const char* text) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(strlen(text) + 1));
        strcpy(static_cast<char*>(GlobalLock(h)), text);
        GlobalUnlock(h);
        return h;
    };
    long live = zplat::LiveGlobalBlocks();
    HGLOBAL early = block("x");
    EXPECT_EQ(SetClipboardData(CF_TEXT, early), nullptr) << "not open";
    // A refused block still belongs to the caller and has to be freed here. An accepted one passes
    // to the clipboard, so the block given further down is not freed by the test.
    GlobalFree(early);
    ASSERT_TRUE(OpenClipboard(w));
    // Opening is exclusive: until it is closed, even the same window is refused a second time.
    EXPECT_FALSE(OpenClipboard(w));
    EXPECT_TRUE(EmptyClipboard());
    // The first line is valid UTF-8, while the lone E9 in the second is not and is read as
    // Latin-1. Both must come out as café, so the choice cannot be made once for the whole block:
    // Latin-1 throughout would turn the first line into cafÃ©.
    EXPECT_TRUE(SetClipboardData(CF_TEXT, block("caf\xC3\xA9\nand caf\xE9")));
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("café\nand café"));
    EXPECT_EQ(zplat::LiveGlobalBlocks(), live) << "the clipboard freed the block";
}

// The desktop's text comes back as UTF-8 in a block that is the clipboard's
// until it closes; there is none while the clipboard is closed, for another
// format, or when the clipboard holds no text.
TEST_F(TestWindow, ClipboardGivesItsTextInABlock)
{
    HWND w = MakeShown();
    // The count is compared as a difference, so blocks that were alive before the test do not
    // matter.
    long live = zplat::LiveGlobalBlocks();
    QGuiApplication::clipboard()->setText(QString::fromUtf8("begin 644 caf\u00e9\nend\n"));
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr) << "not open";
    ASSERT_TRUE(OpenClipboard(w));
    EXPECT_EQ(GetClipboardData(CF_TEXT + 1), nullptr) << "another format";
    HGLOBAL first = GetClipboardData(CF_TEXT);
    ASSERT_TRUE(first);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(first)), "begin 644 caf\xC3\xA9\nend\n");
    GlobalUnlock(first);
    HGLOBAL again = GetClipboardData(CF_TEXT);
    ASSERT_TRUE(again);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(again)), "begin 644 caf\xC3\xA9\nend\n");
    GlobalUnlock(again);
    // The limit of one holds whether the second call reuses the first block or replaces it, so
    // first must not be used after that call.
    EXPECT_EQ(zplat::LiveGlobalBlocks(), live + 1) << "one block at a time";
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(zplat::LiveGlobalBlocks(), live) << "freed at the close";

    // A clipboard without text still opens; it is the request for the data that gives null.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(OpenClipboard(w));
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr) << "no text";
    EXPECT_TRUE(CloseClipboard());
}

TEST_F(TestWindow, WindowTextIsTheTitle)
{
    HWND w = MakeShown();
    // The two bytes C3 A9 have to reach Qt as the one character é. The percent sign is plain text
    // here, not the start of a format.
    EXPECT_TRUE(SetWindowText(w, "Zolterra - caf\xC3\xA9.uue 42%"));
    EXPECT_EQ(zplat::WidgetOf(w)->windowTitle(), QString::fromUtf8("Zolterra - café.uue 42%"));
    EXPECT_FALSE(SetWindowText(nullptr, "x"));
}
