// Dialog boxes of the API layer, as conformance tables: a template opened with
// a procedure that writes down what it receives, worked through the dialog
// seam, then the messages it received, in order, and what the controls show.
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/resource.h"
#include "platform/testhooks.h"
#include "platform/winapi.h"
#include "res/ids.h"

namespace {

// Each test opens a template through DialogBox, works it from an answerer handed to
// seam::AnswerDialogs, and then compares what RecordingProc wrote into Calls with the expected
// messages. The answerer runs while DialogBox is still on the stack, so clicks, keys and checks on
// live widgets happen inside lambdas, and the outcome is judged after Run returns. The
// namespace-level variables tell the procedure when to end the dialog and carry its records out,
// so the fixture resets them around every test. The last test installs no answerer and lets the
// real loop run against an owner window.
std::vector<std::string> Calls;
int EndOnCommand;  // the command id that ends the dialog, 0 for none
// Handed to EndDialog when EndOnCommand matches, and so what DialogBox then returns.
int EndResult;
// Set at WM_INITDIALOG and cleared by Reset, not when the dialog ends. OwnerProc and the rescue
// timer reach the dialog through it, as they are given no handle of their own.
HWND OpenDialogHandle;

// Writes down WM_INITDIALOG and each WM_COMMAND with its id, its lParam and,
// for a button that can be checked, the state the sender shows by then.
BOOL RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        OpenDialogHandle = dialog;
        Calls.push_back("WM_INITDIALOG");
        return TRUE;
    case WM_COMMAND: {
        int id = static_cast<int>(wParam);
        std::string call = "WM_COMMAND(" + std::to_string(id) + "," + std::to_string(lParam) + ")";
        // Ids above 100 are read as checkable buttons. IDOK and IDCANCEL are 1 and 2, so their
        // records carry no state. Reading the state here, inside the message, is what proves that
        // the control changed before the procedure heard of it.
        if (id > 100)
            call += " checked=" + std::to_string(IsDlgButtonChecked(dialog, id));
        Calls.push_back(call);
        // The test against 0 keeps a command with id 0 from ending the dialog when no ending id is
        // set.
        if (EndOnCommand != 0 && id == EndOnCommand) {
            EndDialog(dialog, EndResult);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

class DialogBoxTest : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override
    {
        // The answerer refers to the arguments of a Run that has returned by now, so it must not
        // outlive the test.
        seam::AnswerDialogs(nullptr);
        Reset();
    }
    static void Reset()
    {
        Calls.clear();
        EndOnCommand = 0;
        EndResult = 0;
        OpenDialogHandle = nullptr;
    }

    // Opens the template with the recording procedure; answer works it. A
    // dialog that answer leaves open is ended here with 99.
    static int Run(const char* name, const std::function<void(HWND)>& answer, HWND owner = nullptr)
    {
        // Captures answer by reference, which is valid only while Run is on the stack. A test that
        // calls DialogBox itself after Run has to install its own answerer first.
        seam::AnswerDialogs([&](HWND dialog, const std::string&) {
            answer(dialog);
            if (seam::DialogIsOpen(dialog))
                EndDialog(dialog, 99);
        });
        // The value is the one given to EndDialog: EndResult if the procedure ended the dialog, 99
        // if the answerer had to.
        return DialogBox(nullptr, name, owner, MakeProcInstance(RecordingProc, nullptr));
    }
};

using CallList = std::vector<std::string>;

TEST_F(DialogBoxTest, ClicksReachTheProcedureAfterTheControlChanged)
{
    EndOnCommand = IDOK;
    EndResult = 42;
    int result = Run("Decode_Prefs", [](HWND d) {
        // Ticked beforehand so that the single click on 102 unticks it, while 101 starts empty and
        // goes to 1 and back to 0.
        EXPECT_TRUE(CheckDlgButton(d, 102, BST_CHECKED));
        seam::ClickDialogControl(d, 101);
        seam::ClickDialogControl(d, 101);
        seam::ClickDialogControl(d, 102);
        // Only IDOK is set to end this dialog, so the procedure returns FALSE here and the box
        // must stay open.
        seam::ClickDialogControl(d, IDCANCEL);
        EXPECT_TRUE(seam::DialogIsOpen(d)) << "the procedure did not end it on IDCANCEL";
        seam::ClickDialogControl(d, IDOK);
        EXPECT_FALSE(seam::DialogIsOpen(d));
    });
    EXPECT_EQ(result, 42);
    EXPECT_EQ(Calls, (CallList{"WM_INITDIALOG", "WM_COMMAND(101,0) checked=1",
                             "WM_COMMAND(101,0) checked=0", "WM_COMMAND(102,0) checked=0",
                             "WM_COMMAND(2,0)", "WM_COMMAND(1,0)"}));
}

TEST_F(DialogBoxTest, ProgramSetStatesSendNothingAndReadBack)
{
    Run("Decode_Prefs", [](HWND d) {
        // Covers both changes, on and off, and leaves the box ticked. A message sent by any of
        // them would show up in Calls below.
        for (UINT state : {BST_CHECKED, BST_UNCHECKED, BST_CHECKED}) {
            EXPECT_TRUE(CheckDlgButton(d, 103, state));
            EXPECT_EQ(IsDlgButtonChecked(d, 103), state);
        }
        // An unknown id fails on setting and reads back as unchecked, with no message to the
        // procedure.
        EXPECT_FALSE(CheckDlgButton(d, 555, BST_CHECKED)) << "no such control";
        EXPECT_EQ(IsDlgButtonChecked(d, 555), 0u);
    });
    EXPECT_EQ(Calls, CallList{"WM_INITDIALOG"});
}

// ---- keys -----------------------------------------------------------------

struct KeyCase {
    const char* name;
    // Pressed in order, starting with the focus on IDOK.
    std::vector<int> keys;
    CallList commands;  // after WM_INITDIALOG
    // The id that has the focus after the last key, while the dialog is still open.
    int focusAfter;
};

// The tab order behind the rows is IDOK, IDCANCEL, 101, 102, 103. Two tabs therefore land on 101,
// three on 102, and five come round to IDOK. EndOnCommand stays 0 in these cases, so even Enter
// and Escape leave the dialog open and the focus can be read.
const KeyCase KeyCases[] = {
    {"EnterPressesDefault", {VK_RETURN}, {"WM_COMMAND(1,0)"}, IDOK},
    {"EscapeIsCancel", {VK_ESCAPE}, {"WM_COMMAND(2,0)"}, IDOK},
    {"SpacePressesFocusedButton", {VK_SPACE}, {"WM_COMMAND(1,0)"}, IDOK},
    {"EnterPressesFocusedPushButton", {VK_TAB, VK_RETURN}, {"WM_COMMAND(2,0)"}, IDCANCEL},
    {"SpaceTicksFocusedBox", {VK_TAB, VK_TAB, VK_SPACE}, {"WM_COMMAND(101,0) checked=1"}, 101},
    {"EnterOnBoxPressesDefault", {VK_TAB, VK_TAB, VK_RETURN}, {"WM_COMMAND(1,0)"}, 101},
    {"EscapeOnBoxIsCancel", {VK_TAB, VK_TAB, VK_TAB, VK_ESCAPE}, {"WM_COMMAND(2,0)"}, 102},
    {"TabWrapsInTemplateOrder", {VK_TAB, VK_TAB, VK_TAB, VK_TAB, VK_TAB}, {}, IDOK},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of the
// bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class DialogKeys : public DialogBoxTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(DialogKeys, ReachTheControlsAsOnWindows)
{
    const KeyCase& c = GetParam();
    int focus = 0;
    int result = Run("Decode_Prefs", [&](HWND d) {
        // A failed ASSERT leaves the lambda only. Run then still ends the dialog with 99 and the
        // checks below go on with focus at 0.
        ASSERT_EQ(seam::DialogFocusId(d), IDOK) << "focus on the first tab stop";
        for (int key : c.keys)
            seam::PressDialogKey(d, key);
        // Taken before the lambda returns, because Run ends the dialog straight afterwards.
        focus = seam::DialogFocusId(d);
        EXPECT_TRUE(seam::DialogIsOpen(d)) << "the procedure ends nothing";
    });
    // 99 comes from the answerer, so no key closed the dialog by itself.
    EXPECT_EQ(result, 99);
    CallList expected{"WM_INITDIALOG"};
    expected.insert(expected.end(), c.commands.begin(), c.commands.end());
    EXPECT_EQ(Calls, expected);
    EXPECT_EQ(focus, c.focusAfter);
}

// The row's name becomes the last part of the test name, so it must be unique in the table and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Keys, DialogKeys, testing::ValuesIn(KeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogBoxTest, TabVisitsTheTabStopsInTemplateOrder)
{
    std::vector<int> visited;
    Run("Decode_Prefs", [&](HWND d) {
        // Five tabs for five stops: the last one has to wrap from 103 to IDOK.
        for (int i = 0; i < 5; ++i) {
            seam::PressDialogKey(d, VK_TAB);
            visited.push_back(seam::DialogFocusId(d));
        }
    });
    EXPECT_EQ(visited, (std::vector<int>{IDCANCEL, 101, 102, 103, IDOK}));
}

// ---- closing by the title bar ---------------------------------------------

TEST_F(DialogBoxTest, TitleBarCloseIsCancelWithASystemMenu)
{
    Run("Decode_Prefs", [](HWND d) {
        EXPECT_TRUE(zplat::WidgetOf(d)->windowFlags() & Qt::WindowCloseButtonHint);
        // The seam reports that there was a close button to press. The close turns into WM_COMMAND
        // with IDCANCEL (2), and the box must neither close nor hide unless the procedure ends it.
        EXPECT_TRUE(seam::CloseDialogByTitleBar(d));
        EXPECT_TRUE(seam::DialogIsOpen(d)) << "the procedure did not end it";
        EXPECT_TRUE(zplat::WidgetOf(d)->isVisible());
    });
    EXPECT_EQ(Calls, (CallList{"WM_INITDIALOG", "WM_COMMAND(2,0)"}));
}

// The window manager may offer a close on a box without a system menu: it
// asks for Cancel like the button would.
TEST_F(DialogBoxTest, WithoutSystemMenuThereIsNoCloseButtonButACloseIsCancel)
{
    // Here the procedure does end the box on Cancel, so the close below must really finish it.
    EndOnCommand = IDCANCEL;
    Run("AboutBox", [](HWND d) {
        QWidget* box = zplat::WidgetOf(d);
        EXPECT_FALSE(box->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(seam::CloseDialogByTitleBar(d));
        // Closes the native window directly, since the seam refuses without a close button. Calls
        // must hold one Cancel, from this close and not from the refused one.
        box->windowHandle()->close();
        EXPECT_FALSE(seam::DialogIsOpen(d));
    });
    EXPECT_EQ(Calls, (CallList{"WM_INITDIALOG", "WM_COMMAND(2,0)"}));
}

// ---- radio buttons ---------------------------------------------------------

TEST_F(DialogBoxTest, AutomaticRadioButtonsOfOneGroupExcludeEachOther)
{
    std::vector<std::pair<UINT, UINT>> shown;  // 101, 102 after each step
    Run("DragDropPrefs", [&](HWND d) {
        // Reads both buttons together, so each entry of shown is one moment of the group.
        auto look = [&] { shown.push_back({IsDlgButtonChecked(d, 101), IsDlgButtonChecked(d, 102)}); };
        CheckDlgButton(d, 101, BST_CHECKED);
        CheckDlgButton(d, 102, BST_CHECKED);
        look();  // the program may set both: only a click excludes
        // Both are set at this point, so the click has to clear 101: {1,1} becomes {0,1}.
        seam::ClickDialogControl(d, 102);
        look();
        seam::ClickDialogControl(d, 102);
        look();  // a click on the checked one keeps it checked
        seam::ClickDialogControl(d, 101);
        look();
    });
    EXPECT_EQ(shown, (std::vector<std::pair<UINT, UINT>>{{1, 1}, {0, 1}, {0, 1}, {1, 0}}));
    // Three clicks give three messages, the one on the already checked button included. The two
    // CheckDlgButton calls give none.
    EXPECT_EQ(Calls, (CallList{"WM_INITDIALOG", "WM_COMMAND(102,0) checked=1",
                             "WM_COMMAND(102,0) checked=1", "WM_COMMAND(101,0) checked=1"}));
}

// Arrow keys move the selection through the group and round, each move a
// click of the button it lands on.
TEST_F(DialogBoxTest, ArrowKeysSelectTheNextRadioButtonOfTheGroup)
{
    std::vector<std::pair<UINT, UINT>> shown;
    std::vector<int> focus;
    Run("DragDropPrefs", [&](HWND d) {
        CheckDlgButton(d, 101, BST_CHECKED);
        // Makes 101 the button the arrows start from. Its own message is dropped by the clear that
        // follows, so Calls holds the arrow keys' messages alone.
        seam::ClickDialogControl(d, 101);
        Calls.clear();
        // With two buttons every arrow goes to the other one. Down moves 101 to 102, the second
        // Down wraps to 101, Up wraps back to 102, Right wraps to 101 and Left wraps to 102.
        for (int key : {VK_DOWN, VK_DOWN, VK_UP, VK_RIGHT, VK_LEFT}) {
            seam::PressDialogKey(d, key);
            shown.push_back({IsDlgButtonChecked(d, 101), IsDlgButtonChecked(d, 102)});
            focus.push_back(seam::DialogFocusId(d));
        }
    });
    EXPECT_EQ(shown, (std::vector<std::pair<UINT, UINT>>{{0, 1}, {1, 0}, {0, 1}, {1, 0}, {0, 1}}));
    EXPECT_EQ(focus, (std::vector<int>{102, 101, 102, 101, 102}));
    EXPECT_EQ(Calls, (CallList{"WM_COMMAND(102,0) checked=1", "WM_COMMAND(101,0) checked=1",
                             "WM_COMMAND(102,0) checked=1", "WM_COMMAND(101,0) checked=1",
                             "WM_COMMAND(102,0) checked=1"}));
}

// ---- the dialog's life -----------------------------------------------------

TEST_F(DialogBoxTest, ResultAndEnd)
{
    // Keeps the handle past the dialog's end, to ask what a stale handle answers: not open,
    // EndDialog fails, and control text is empty.
    HWND seen = nullptr;
    EXPECT_EQ(Run("Encode_Prefs", [&](HWND d) { seen = d; }), 99) << "ended by the answerer";
    EXPECT_FALSE(seam::DialogIsOpen(seen)) << "gone once DialogBox returns";
    EXPECT_FALSE(EndDialog(seen, 1));
    EXPECT_EQ(seam::DialogControlText(seen, IDOK), "");

    // This answerer neither ends the dialog nor waits, and DialogBox must then return -1 instead
    // of blocking.
    seam::AnswerDialogs([](HWND, const std::string&) {});
    EXPECT_EQ(DialogBox(nullptr, "Encode_Prefs", nullptr, RecordingProc), -1) << "left open";

    // The two dialogs above each recorded a WM_INITDIALOG. From here on an empty list means that
    // the procedure was not called for a template that cannot be found, by name or by number.
    Calls.clear();
    EXPECT_EQ(DialogBox(nullptr, "NoSuchDialog", nullptr, RecordingProc), -1);
    EXPECT_EQ(DialogBox(nullptr, MAKEINTRESOURCE(5), nullptr, RecordingProc), -1);
    EXPECT_TRUE(Calls.empty());
}

TEST_F(DialogBoxTest, ProcInstancesAreTheProcedures)
{
    DLGPROC instance = MakeProcInstance(RecordingProc, nullptr);
    // The instance equals the plain function, which is why tests may pass either form to
    // DialogBox.
    EXPECT_EQ(instance, &RecordingProc);
    FreeProcInstance(instance);
}

// ---- layout ----------------------------------------------------------------

// Dialog units to pixels: a quarter of the font's average letter width
// across, an eighth of its height down. Arial 8 pt is DejaVu Sans in the
// tests' font configuration, whose letters average 7 pixels by 13.
TEST_F(DialogBoxTest, LayoutInDialogUnitsOfTheTemplateFont)
{
    Run("Encode_Prefs", [](HWND d) {
        QWidget* dialog = zplat::WidgetOf(d);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Encode Preferences");
        EXPECT_EQ(dialog->font().family(), "Arial");
        EXPECT_EQ(dialog->font().pointSize(), 8);
        // font().family() is the name asked for, QFontInfo the font really used. The pixel values
        // below hold for this font alone, so the test stops here if another was picked.
        ASSERT_EQ(QFontInfo(dialog->font()).family(), "DejaVu Sans");

        // 200 by 116 units.
        EXPECT_EQ(dialog->size(), QSize(350, 188));

        struct Place {
            int id, x, y, w, h;  // pixels
        };
        // Worked for IDOK: x is 142 * 7 / 4 = 248.5, so 248; y is 10 * 13 / 8 = 16.25, so 16; the
        // width 87.5 becomes 87 and the height 22.75 becomes 22.
        for (Place p : {Place{IDOK, 248, 16, 87, 22},     // 142, 10, 50, 14 units
                        Place{IDCANCEL, 248, 48, 87, 22}, // 142, 30, 50, 14
                        Place{101, 35, 16, 157, 19},      // 20, 10, 90, 12
                        Place{103, 35, 61, 175, 19},      // 20, 38, 100, 12
                        Place{-1, 35, 89, 105, 14},       // 20, 55, 60, 9: the Format label
                        Place{107, 140, 130, 96, 19},     // 80, 80, 55, 12
                        Place{-1, 35, 159, 210, 14},      // 20, 98, 120, 9: the Lines Per Part label
                        Place{IDC_PARTLINES, 248, 156, 87, 19}}) {  // 142, 96, 50, 12
            // Controls are looked up by their top left corner, because the labels share the id -1.
            // A wrong position therefore shows as a control not found. Asking for the dialog as
            // parent keeps out widgets nested inside a control.
            QWidget* control = nullptr;
            for (QWidget* child : dialog->findChildren<QWidget*>())
                if (child->isVisible() && child->parentWidget() == dialog &&
                    child->geometry().topLeft() == QPoint(p.x, p.y))
                    control = child;
            ASSERT_NE(control, nullptr) << p.id;
            EXPECT_EQ(control->height(), p.h) << p.id;
            if (qobject_cast<QCheckBox*>(control) || qobject_cast<QRadioButton*>(control)) {
                // A box may grow to show its text in a wider stand-in font.
                EXPECT_GE(control->width(), p.w) << p.id;
                EXPECT_GE(control->width(), control->sizeHint().width()) << p.id;
            } else {
                EXPECT_EQ(control->width(), p.w) << p.id;
            }
            // A label's text fits on its one line.
            if (auto* label = qobject_cast<QLabel*>(control)) {
                EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width()) << p.id;
            }
        }
    });
}

// Every box in every language, as laid out: no minimise or maximise button,
// and a gap of at least a pixel between any two controls.
TEST_F(DialogBoxTest, EveryTemplateKeepsItsControlsApartAndHasNoMinMax)
{
    for (int i = 0; i < ZoltDialogCount; ++i) {
        // Set before Run, so that the template opens in this row's language.
        SetThreadUILanguage(ZoltDialogs[i].language);
        const char* name = ZoltDialogs[i].name;
        int count = ZoltDialogs[i].count;
        Run(name, [name, count](HWND d) {
            QWidget* dialog = zplat::WidgetOf(d);
            ASSERT_NE(dialog, nullptr) << name;
            EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMinimizeButtonHint) << name;
            EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint) << name;
            // Direct children only: widgets that a control builds inside itself would upset the
            // count and overlap their own parent.
            QList<QWidget*> controls = dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            ASSERT_EQ(controls.size(), count) << name;
            for (qsizetype a = 0; a < controls.size(); ++a) {
                // One pixel wider on every side. A control over pixels 0 to 9 grows to -1 to 10,
                // so a neighbour starting at 10 intersects and fails, while one starting at 11
                // leaves the one pixel and passes.
                QRect grown = controls[a]->geometry().adjusted(-1, -1, 1, 1);
                EXPECT_TRUE(dialog->rect().contains(controls[a]->geometry())) << name << " control " << a;
                // Starting after a takes each pair once, which is enough because growing either of
                // the two gives the same answer.
                for (qsizetype b = a + 1; b < controls.size(); ++b)
                    EXPECT_FALSE(grown.intersects(controls[b]->geometry()))
                        << name << ": controls " << a << " and " << b << " at "
                        << controls[a]->geometry().x() << "," << controls[a]->geometry().y() << " "
                        << controls[a]->width() << "x" << controls[a]->height() << " and "
                        << controls[b]->geometry().x() << "," << controls[b]->geometry().y() << " "
                        << controls[b]->width() << "x" << controls[b]->height();
            }
        });
    }
}

TEST_F(DialogBoxTest, StaticsShowLinesCentredAndTheIcon)
{
    Run("AboutBox", [](HWND d) {
        QWidget* dialog = zplat::WidgetOf(d);
        std::vector<QLabel*> labels;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            labels.push_back(label);
        ASSERT_EQ(labels.size(), 2u);
        // Told apart by the pixmap, so the order in which the labels were created does not matter.
        QLabel* icon = labels[0]->pixmap().isNull() ? labels[1] : labels[0];
        QLabel* text = icon == labels[0] ? labels[1] : labels[0];
        EXPECT_EQ(icon->size(), QSize(32, 32));
        // Two line breaks make three lines. The carriage returns of a Windows line end must not
        // reach the label.
        EXPECT_EQ(text->text().count('\n'), 2);
        EXPECT_FALSE(text->text().contains('\r'));
        EXPECT_TRUE(text->alignment() & Qt::AlignHCenter);
        EXPECT_EQ(seam::DialogFocusId(d), IDOK) << "statics take no focus";
    });
}

// ---- modal to the owner, whose messages keep flowing ---------------------

std::vector<std::string> OwnerCalls;
// Worked out by OwnerProc while the dialog is up, since window and modality are gone once
// DialogBox returns.
bool ModalToOwner;

LRESULT OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_USER + 7: {
        OwnerCalls.push_back("WM_USER+7");
        QWidget* dialog = zplat::WidgetOf(OpenDialogHandle);
        // The dialog must be shown, modal to its window and parented to this very owner. A missing
        // dialog leaves the flag false.
        ModalToOwner = dialog && dialog->isVisible() &&
                       dialog->windowModality() == Qt::WindowModal &&
                       dialog->parentWidget() == zplat::WidgetOf(window);
        return 0;
    }
    case WM_PAINT: {
        // The BeginPaint and EndPaint pair validates the window. Without it the update region
        // would stay and WM_PAINT would keep coming.
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        OwnerCalls.push_back("WM_PAINT");
        // The paint ends the dialog only after the posted message has come first. In the other
        // order nothing ends it here, and the rescue timer makes the test fail.
        if (OpenDialogHandle && !OwnerCalls.empty() && OwnerCalls.front() == "WM_USER+7")
            EndDialog(OpenDialogHandle, 5);
        return 0;
    }
    default:
        return DefWindowProc(window, message, wParam, lParam);
    }
}

TEST_F(DialogBoxTest, RealLoopIsModalToTheOwnerAndKeepsItsMessagesFlowing)
{
    WNDCLASS wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "DialogOwnerTest";
    ASSERT_TRUE(RegisterClass(&wc));
    HWND owner = CreateWindow("DialogOwnerTest", "Owner", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                              nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    ShowWindow(owner, SW_SHOWNORMAL);
    // Gets the first paint out of the way, so that the clear below removes its record.
    UpdateWindow(owner);
    OwnerCalls.clear();

    // Invalidated before the post and yet expected after it: WM_PAINT waits until no posted
    // message is left.
    InvalidateRect(owner, nullptr, TRUE);
    PostMessage(owner, WM_USER + 7, 0, 0);
    ModalToOwner = false;
    // Should the loop not deliver, end the dialog so that the test fails instead of hanging.
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [] { EndDialog(OpenDialogHandle, -2); });
    rescue.start(10000);
    // No answerer is installed, so this blocks in the real loop. It returns 5 if the owner's paint
    // ended the dialog and -2 if the timer did.
    int result = DialogBox(nullptr, "Decode_Prefs", owner, RecordingProc);

    EXPECT_EQ(result, 5);
    EXPECT_EQ(OwnerCalls, (CallList{"WM_USER+7", "WM_PAINT"}));
    EXPECT_TRUE(ModalToOwner);
    DestroyWindow(owner);
}

}  // namespace
