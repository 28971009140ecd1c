// Drops: local files of a Qt drop become WM_DROPFILES with a drop handle.
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "test_window_fixture.h"

namespace {

// Drops reach a window either as Qt drag events built by Drop or through seam::DropFiles, and both
// must end as one WM_DROPFILES in the window's queue. TakeDrop fetches that message and gives its
// drop handle, or null when none was posted, and Names reads the paths out of the handle.
// DragAcceptFiles has to come first, and a handle is good until DragFinish.
HDROP TakeDrop(HWND w)
{
    MSG msg;
    if (!PeekMessage(&msg, w, WM_DROPFILES, WM_DROPFILES, PM_REMOVE)) return nullptr;
    return reinterpret_cast<HDROP>(msg.wParam);
}

std::vector<std::string> Names(HDROP drop)
{
    std::vector<std::string> names;
    // Index 0xFFFF asks for the number of files instead of a name.
    UINT count = DragQueryFile(drop, 0xFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // Without a buffer the call gives the length, not counting the terminating zero, so the
        // room below needs one more.
        UINT length = DragQueryFile(drop, i, nullptr, 0);
        // Filled with 'x' so that the zero checked at the end must have been written by the call.
        std::string name(length + 1, 'x');
        EXPECT_EQ(DragQueryFile(drop, i, name.data(), length + 1), length);
        EXPECT_EQ(name[length], '\0');
        name.resize(length);
        names.push_back(name);
    }
    return names;
}

void Drop(HWND w, const QList<QUrl>& urls)
{
    // The events only point to this data. It may live on the stack because sendEvent returns after
    // the event has been handled.
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(20, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zplat::WidgetOf(w), &enter);
    QDropEvent drop(QPointF(20, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zplat::WidgetOf(w), &drop);
}

}  // namespace

TEST_F(TestWindow, DropOfLocalFilesLeavesOutOtherUrls)
{
    HWND w = MakeShown();
    DragAcceptFiles(w, TRUE);
    EXPECT_TRUE(zplat::WidgetOf(w)->acceptDrops());
    Drop(w, {QUrl::fromLocalFile("/tmp/b file.uue"), QUrl("https://example.org/x.uue"),
             QUrl::fromLocalFile("/tmp/a.uue")});
    HDROP drop = TakeDrop(w);
    ASSERT_TRUE(drop);
    // The web address is left out and the two files keep the order of the drop.
    EXPECT_EQ(Names(drop), (std::vector<std::string>{"/tmp/b file.uue", "/tmp/a.uue"}));

    // A room too small gets the start of the name.
    char room[5] = "yyyy";
    // Room for 5 takes 4 characters and the zero, and the result counts the characters copied.
    EXPECT_EQ(DragQueryFile(drop, 1, room, sizeof room), 4u);
    EXPECT_STREQ(room, "/tmp");
    // Two files have the indexes 0 and 1, so 2 is past the end and gives 0.
    EXPECT_EQ(DragQueryFile(drop, 2, room, sizeof room), 0u);
    DragFinish(drop);
    EXPECT_EQ(DragQueryFile(drop, 0xFFFF, nullptr, 0), 0u);

    // Nothing local: no message.
    Drop(w, {QUrl("https://example.org/x.uue")});
    EXPECT_EQ(TakeDrop(w), nullptr);
}

TEST_F(TestWindow, DropsNeedAcceptanceAndTheSeamTakesTheSameRoad)
{
    HWND w = MakeShown();
    // Neither road may post anything before the window accepts files.
    seam::DropFiles(w, {"/tmp/a.uue"});
    Drop(w, {QUrl::fromLocalFile("/tmp/a.uue")});
    EXPECT_EQ(TakeDrop(w), nullptr);

    DragAcceptFiles(w, TRUE);
    seam::DropFiles(w, {"/tmp/one", "/tmp/two"});
    HDROP drop = TakeDrop(w);
    ASSERT_TRUE(drop);
    EXPECT_EQ(Names(drop), (std::vector<std::string>{"/tmp/one", "/tmp/two"}));
    DragFinish(drop);

    DragAcceptFiles(w, FALSE);
    EXPECT_FALSE(zplat::WidgetOf(w)->acceptDrops());
    seam::DropFiles(w, {"/tmp/one"});
    EXPECT_EQ(TakeDrop(w), nullptr);
}

// The procedure is asked at the drag: a refusal shows on the drag itself and
// the drop brings nothing.
TEST_F(TestWindow, AWindowThatRefusesAtTheDragGetsNoDrop)
{
    HWND w = MakeShown();
    DragAcceptFiles(w, TRUE);
    bool willing = false;
    // Captures willing by reference, so the loop can change the answer without a new handler. For
    // the same reason the handler must be taken out before the test returns.
    TestHandler() = [&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        return message == WM_QUERYDROPOBJECT && willing ? 1 : 0;
    };
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/a.uue")});
    // Refuses first and then accepts, with the move asked as well as the enter, so an earlier
    // refusal must not stick.
    for (bool answer : {false, true}) {
        willing = answer;
        QDragEnterEvent enter(QPoint(20, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zplat::WidgetOf(w), &enter);
        EXPECT_EQ(enter.isAccepted(), answer);
        QDragMoveEvent move(QPoint(30, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zplat::WidgetOf(w), &move);
        EXPECT_EQ(move.isAccepted(), answer);
    }
    // The drag leaves, as a cancelled one does: Qt forgets its target, which
    // goes with this test's window.
    QDragLeaveEvent leave;
    QApplication::sendEvent(zplat::WidgetOf(w), &leave);
    // The last drag was accepted. Refusing again shows that the seam's drop asks anew and does not
    // rest on that answer.
    willing = false;
    seam::DropFiles(w, {"/tmp/a.uue"});
    EXPECT_EQ(TakeDrop(w), nullptr);
    TestHandler() = nullptr;
}
