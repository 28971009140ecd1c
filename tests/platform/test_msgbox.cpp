// Message boxes through the seam and as real Qt boxes.
#include <QAbstractButton>
#include <QPushButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "test_window_fixture.h"

namespace {

// Presses a button of the message box that is open once the loop runs.
void PressLater(QMessageBox::StandardButton which)
{
    // MessageBox blocks, so the press has to be scheduled before the call and runs inside the
    // box's own event loop.
    QTimer::singleShot(10, [which] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (box && box->isVisible()) box->button(which)->click();
        }
    });
}

// Finds the visible message box among the top-level widgets, or gives null when none is open. It
// is useful only from a timer while MessageBox blocks, or afterwards to show that the box has
// gone.
QMessageBox* OpenBox()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) return box;
    return nullptr;
}

}  // namespace

TEST_F(TestWindow, MessageBoxThroughTheSeamSeesTheWholeRequest)
{
    HWND w = MakeShown();
    std::vector<seam::MessageBoxRequest> asked;
    // While an answerer is set no box appears, and what it returns becomes the result of
    // MessageBox.
    seam::AnswerMessageBoxes([&](const seam::MessageBoxRequest& r) {
        asked.push_back(r);
        return IDRETRY;
    });
    EXPECT_EQ(MessageBox(w, "Disk full", "Zolterra", MB_RETRYCANCEL | MB_ICONEXCLAMATION), IDRETRY);
    // The answer is passed on as it is: IDRETRY comes back even though an MB_OK box has no such
    // button.
    EXPECT_EQ(MessageBox(nullptr, nullptr, nullptr, MB_OK), IDRETRY);
    // A null answerer restores the real boxes; one left behind would refer to this test's dead
    // locals.
    seam::AnswerMessageBoxes(nullptr);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].owner, w);
    EXPECT_EQ(asked[0].text, "Disk full");
    EXPECT_EQ(asked[0].caption, "Zolterra");
    EXPECT_EQ(asked[0].type, static_cast<UINT>(MB_RETRYCANCEL | MB_ICONEXCLAMATION));
    EXPECT_EQ(asked[1].text, "");
    // A null caption becomes "Error", while a null text becomes an empty string.
    EXPECT_EQ(asked[1].caption, "Error");
}

TEST_F(TestWindow, RealMessageBoxAnswersWithThePressedButton)
{
    HWND w = MakeShown();
    struct Case {
        UINT type;
        QMessageBox::StandardButton press;
        int answer;
    } cases[] = {
        {MB_OK, QMessageBox::Ok, IDOK},
        {MB_YESNO, QMessageBox::Yes, IDYES},
        {MB_YESNO, QMessageBox::No, IDNO},
        {MB_RETRYCANCEL, QMessageBox::Retry, IDRETRY},
        {MB_RETRYCANCEL, QMessageBox::Cancel, IDCANCEL},
    };
    for (const Case& c : cases) {
        PressLater(c.press);
        EXPECT_EQ(MessageBox(w, "Question", "Caption", c.type), c.answer) << c.type;
    }
    // Each box is gone once its call has returned.
    EXPECT_EQ(OpenBox(), nullptr);
}

TEST_F(TestWindow, RealMessageBoxShowsTheTextModalToItsOwnerWhileTheOwnerPaints)
{
    HWND w = MakeShown();
    // The owner needs painting when the box opens, so a WM_PAINT seen from the timer must have
    // been dispatched by the box's loop.
    InvalidateRect(w, nullptr, FALSE);
    QString text, caption;
    bool modal = false, ownerPainted = false;
    QTimer::singleShot(10, [&] {
        QMessageBox* box = OpenBox();
        ASSERT_TRUE(box);
        text = box->text();
        caption = box->windowTitle();
        // The box is read while it is open, as it no longer exists for the checks after the call.
        modal = box->parentWidget() == zplat::WidgetOf(w) && box->isModal();
        ownerPainted = !SeenMessages().empty() && SeenMessages().back().message == WM_PAINT;
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(MessageBox(w, "One\n\r\n\rTwo", "How To", MB_OK), IDOK);
    // The carriage returns are dropped and each line feed stays, so "\n\r\n\r" becomes two line
    // breaks.
    EXPECT_EQ(text, "One\n\nTwo");
    EXPECT_EQ(caption, "How To");
    EXPECT_TRUE(modal);
    EXPECT_TRUE(ownerPainted);
}

TEST_F(TestWindow, RealMessageBoxDefaultButtonIsTheFirstUnlessTheSecondIsAskedFor)
{
    HWND w = MakeShown();
    // MB_OK has a single button, so asking for the second falls back to the first.
    struct Case {
        UINT type;
        QMessageBox::StandardButton expected;
    } cases[] = {
        {MB_YESNO, QMessageBox::Yes},
        {MB_YESNO | MB_DEFBUTTON2, QMessageBox::No},
        {MB_RETRYCANCEL | MB_DEFBUTTON2, QMessageBox::Cancel},
        {MB_OK | MB_DEFBUTTON2, QMessageBox::Ok},
    };
    for (const Case& c : cases) {
        // Filled in before Enter is pressed. The button Qt marks as default and the answer Enter
        // produces are checked apart, as one could be right without the other.
        QMessageBox::StandardButton seen = QMessageBox::NoButton;
        QTimer::singleShot(10, [&] {
            QMessageBox* box = OpenBox();
            ASSERT_TRUE(box);
            seen = box->standardButton(box->defaultButton());
            // Enter presses the default button.
            QTest::keyClick(box, Qt::Key_Return);
        });
        // The nested choice maps the expected Qt button to its Windows answer, with IDOK for what
        // remains.
        int answer = MessageBox(w, "Run it?", "Zolterra", c.type);
        EXPECT_EQ(seen, c.expected) << c.type;
        EXPECT_EQ(answer, c.expected == QMessageBox::No ? IDNO : c.expected == QMessageBox::Yes ? IDYES
                          : c.expected == QMessageBox::Cancel ? IDCANCEL : IDOK)
            << c.type;
    }
}
