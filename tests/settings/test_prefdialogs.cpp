// The About box and the preference dialogs, worked through the dialog seam as
// a person would: what they show, what OK stores and writes, in which order,
// and that every other way out stores nothing.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <map>

#include "app/appstate.h"
#include "platform/internal.h"
#include "platform/resource.h"
#include "platform/testhooks.h"
#include "res/ids.h"
#include "settingsfixture.h"

namespace {

using Answer = std::function<void(HWND)>;

class PrefDialogTest : public SettingsTest {
protected:
    void TearDown() override
    {
        seam::AnswerDialogs(nullptr);
        SettingsTest::TearDown();
    }

    // Opens the dialog as the menu commands do and lets answer work it.
    int Run(const char* name, DLGPROC proc, const Answer& answer)
    {
        seam::AnswerDialogs([&](HWND dialog, const std::string& templateName) {
            EXPECT_EQ(templateName, name);
            answer(dialog);
        });
        DLGPROC instance = MakeProcInstance(proc, App.AppInstance);
        int result = DialogBox(App.AppInstance, name, App.MainWindow, instance);
        FreeProcInstance(instance);
        seam::AnswerDialogs(nullptr);
        return result;
    }

    static std::string FileOrAbsent()
    {
        return std::filesystem::exists(SettingsFile()) ? ReadWholeFile(SettingsFile()) : "(absent)";
    }
};

struct Dialog {
    const char* name;
    DLGPROC proc;
};
void PrintTo(const Dialog& d, std::ostream* os)
{
    *os << d.name;
}

const Dialog DecodePrefs{"Decode_Prefs", DECODEDLGPROC};
const Dialog EncodePrefs{"Encode_Prefs", ENCODEDLGPROC};
const Dialog DragDropPrefs{"DragDropPrefs", DRAGDROPDLGPROC};

// ---- what each dialog shows when it opens ---------------------------------

struct ShowCase {
    const char* name;
    Dialog dialog;
    SettingsRecord record;
    std::map<int, std::pair<std::string, UINT>> controls;  // id: text, check state
};

const SettingsRecord AllOff{0, 0, 0, 0, 0, 0, 0, ""};

const ShowCase ShowCases[] = {
    {"DecodeDefaults", DecodePrefs, DefaultRecord(),
     {{IDOK, {"OK", 0}}, {IDCANCEL, {"Cancel", 0}}, {101, {"Launch Decoded File", 0}},
      {102, {"Verify Size", 1}}, {103, {"Verify Checksums", 1}}}},
    {"DecodeFromRecord", DecodePrefs, {2, 0, 1, 0, 0, 0, 0, ""},
     {{101, {"Launch Decoded File", 1}}, {102, {"Verify Size", 0}}, {103, {"Verify Checksums", 1}}}},
    {"EncodeDefaults", EncodePrefs, DefaultRecord(),
     {{IDOK, {"OK", 0}}, {IDCANCEL, {"Cancel", 0}}, {101, {"Write Encoding Table", 1}},
      {102, {"Write Size Record", 1}}, {103, {"Use BackQuotes For Spaces", 1}}, {104, {"uuencode", 1}},
      {105, {"xxencode", 0}}, {106, {"base64", 0}}, {107, {"yEnc", 0}}, {IDC_PARTLINES, {"0", 0}}}},
    {"EncodePartLinesFromRecord", EncodePrefs, {0, 1, 1, 1, 1, 1, 1, "", EncodeFormat::Uu, 5000},
     {{IDC_PARTLINES, {"5000", 0}}}},
    {"EncodeFormatFromRecord", EncodePrefs, {0, 1, 1, 1, 1, 1, 1, "", EncodeFormat::Yenc},
     {{101, {"Write Encoding Table", 1}}, {104, {"uuencode", 0}}, {105, {"xxencode", 0}}, {106, {"base64", 0}},
      {107, {"yEnc", 1}}}},
    {"EncodeFromRecord", EncodePrefs, {1, 1, 1, 0, 2, 0, 1, ""},
     {{101, {"Write Encoding Table", 1}}, {102, {"Write Size Record", 0}},
      {103, {"Use BackQuotes For Spaces", 0}}}},
    {"DragDropDefaults", DragDropPrefs, DefaultRecord(),
     {{IDOK, {"OK", 0}}, {IDCANCEL, {"Cancel", 0}}, {101, {"Decode Files", 1}},
      {102, {"Encode Files", 0}}}},
    {"DragDropEncode", DragDropPrefs, AllOff, {{101, {"Decode Files", 0}}, {102, {"Encode Files", 1}}}},
};

void PrintTo(const ShowCase& c, std::ostream* os)
{
    *os << c.name;
}

class PrefDialogShows : public PrefDialogTest, public testing::WithParamInterface<ShowCase> {};

TEST_P(PrefDialogShows, TheSwitchesInForceWithTheFocusOnOk)
{
    const ShowCase& c = GetParam();
    SetRecord(c.record);
    int result = Run(c.dialog.name, c.dialog.proc, [&](HWND dialog) {
        for (const auto& [id, shown] : c.controls) {
            EXPECT_EQ(seam::DialogControlText(dialog, id), shown.first) << id;
            EXPECT_EQ(IsDlgButtonChecked(dialog, id), shown.second) << id;
        }
        EXPECT_EQ(seam::DialogFocusId(dialog), IDOK);
        seam::ClickDialogControl(dialog, IDCANCEL);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(CurrentRecord(), c.record);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, PrefDialogShows, testing::ValuesIn(ShowCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- what OK stores and writes -------------------------------------------

struct OkCase {
    const char* name;
    Dialog dialog;
    SettingsRecord before;
    std::vector<int> clicks;  // control ids, then OK
    SettingsRecord after;
    const char* file;  // the settings file afterwards
};

const OkCase OkCases[] = {
    {"DecodeNothingClicked", DecodePrefs, DefaultRecord(), {}, DefaultRecord(), "(absent)"},
    {"DecodeOneBox", DecodePrefs, DefaultRecord(), {102}, {0, 0, 1, 1, 1, 1, 1, ""},
     "[ZoltPrefs]\nCheckFileSize=0\n"},
    {"DecodeBoxClickedTwiceWritesItsValue", DecodePrefs, DefaultRecord(), {101, 101},
     DefaultRecord(), "[ZoltPrefs]\nLaunchDecoded=0\n"},
    {"DecodeStoresInItsOrder", DecodePrefs, DefaultRecord(), {103, 101}, {1, 1, 0, 1, 1, 1, 1, ""},
     "[ZoltPrefs]\nLaunchDecoded=1\nTestCheckSum=0\n"},
    {"EncodeAllBoxesInItsOrder", EncodePrefs, DefaultRecord(), {101, 102, 103},
     {0, 1, 1, 0, 0, 0, 1, ""}, "[ZoltPrefs]\nWriteFileSize=0\nUseBackQuote=0\nWriteTable=0\n"},
    {"EncodeSwitchOfTwoClickedOnce", EncodePrefs, {0, 1, 1, 1, 1, 2, 1, ""}, {103},
     {0, 1, 1, 1, 1, 0, 1, ""}, "[ZoltPrefs]\nUseBackQuote=0\n"},
    {"EncodeSwitchOfTwoClickedTwice", EncodePrefs, {0, 1, 1, 1, 1, 2, 1, ""}, {103, 103},
     DefaultRecord(), "[ZoltPrefs]\nUseBackQuote=1\n"},
    {"EncodeFormatChosen", EncodePrefs, DefaultRecord(), {107}, {0, 1, 1, 1, 1, 1, 1, "", EncodeFormat::Yenc},
     "[ZoltPrefs]\nFormat=yenc\n"},
    {"EncodeFormatLastClickWins", EncodePrefs, DefaultRecord(), {105, 107, 106},
     {0, 1, 1, 1, 1, 1, 1, "", EncodeFormat::Base64}, "[ZoltPrefs]\nFormat=base64\n"},
    {"EncodeBoxesThenTheFormat", EncodePrefs, DefaultRecord(), {105, 101},
     {0, 1, 1, 1, 0, 1, 1, "", EncodeFormat::Xx}, "[ZoltPrefs]\nWriteTable=0\nFormat=xx\n"},
    {"EncodeSelectedFormatClickedCounts", EncodePrefs, {0, 1, 1, 1, 1, 1, 1, "", EncodeFormat::Xx}, {105},
     {0, 1, 1, 1, 1, 1, 1, "", EncodeFormat::Xx}, "[ZoltPrefs]\nFormat=xx\n"},
    {"EncodeBackToUuencode", EncodePrefs, {0, 1, 1, 1, 1, 1, 1, "", EncodeFormat::Yenc}, {104}, DefaultRecord(),
     "[ZoltPrefs]\nFormat=uu\n"},
    {"DragDropNothingClicked", DragDropPrefs, DefaultRecord(), {}, DefaultRecord(), "(absent)"},
    {"DragDropEncode", DragDropPrefs, DefaultRecord(), {102}, {0, 1, 1, 1, 1, 1, 0, ""},
     "[ZoltPrefs]\nDragDropDecode=0\n"},
    {"DragDropLastClickWins", DragDropPrefs, DefaultRecord(), {102, 101, 102, 101}, DefaultRecord(),
     "[ZoltPrefs]\nDragDropDecode=1\n"},
    {"DragDropSelectedButtonClickedCounts", DragDropPrefs, AllOff, {102}, AllOff,
     "[ZoltPrefs]\nDragDropDecode=0\n"},
};

void PrintTo(const OkCase& c, std::ostream* os)
{
    *os << c.name;
}

class PrefDialogOk : public PrefDialogTest, public testing::WithParamInterface<OkCase> {};

TEST_P(PrefDialogOk, StoresAndWritesTheClickedControls)
{
    const OkCase& c = GetParam();
    SetRecord(c.before);
    int result = Run(c.dialog.name, c.dialog.proc, [&](HWND dialog) {
        for (int id : c.clicks)
            seam::ClickDialogControl(dialog, id);
        EXPECT_EQ(CurrentRecord(), c.before) << "nothing is stored before OK";
        seam::ClickDialogControl(dialog, IDOK);
        EXPECT_FALSE(seam::DialogIsOpen(dialog));
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(CurrentRecord(), c.after);
    EXPECT_EQ(FileOrAbsent(), c.file);
    EXPECT_TRUE(LoggedLines().empty());
}

INSTANTIATE_TEST_SUITE_P(Dialogs, PrefDialogOk, testing::ValuesIn(OkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The keyboard reaches the same controls: Tab to the first box, Space ticks
// it, Enter on a box presses the default OK.
TEST_F(PrefDialogTest, KeyboardTicksABoxAndConfirms)
{
    Run("Decode_Prefs", DECODEDLGPROC, [](HWND dialog) {
        seam::PressDialogKey(dialog, VK_TAB);
        seam::PressDialogKey(dialog, VK_TAB);
        ASSERT_EQ(seam::DialogFocusId(dialog), 101);
        seam::PressDialogKey(dialog, VK_SPACE);
        EXPECT_EQ(IsDlgButtonChecked(dialog, 101), 1u);
        seam::PressDialogKey(dialog, VK_RETURN);
        EXPECT_FALSE(seam::DialogIsOpen(dialog));
    });
    EXPECT_EQ(Settings.LaunchDecoded, 1);
    EXPECT_EQ(FileOrAbsent(), "[ZoltPrefs]\nLaunchDecoded=1\n");
}

// The Format choice by the keyboard: Tab to the selected button, the arrows
// move the selection through the four, Enter confirms.
TEST_F(PrefDialogTest, KeyboardChoosesTheFormat)
{
    Run("Encode_Prefs", ENCODEDLGPROC, [](HWND dialog) {
        for (int i = 0; i < 5; ++i)
            seam::PressDialogKey(dialog, VK_TAB);
        ASSERT_EQ(seam::DialogFocusId(dialog), 104);
        for (int key : {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_UP, VK_UP})
            seam::PressDialogKey(dialog, key);
        EXPECT_EQ(IsDlgButtonChecked(dialog, 106), 1u);
        EXPECT_EQ(IsDlgButtonChecked(dialog, 104) + IsDlgButtonChecked(dialog, 105) + IsDlgButtonChecked(dialog, 107),
                  0u);
        seam::PressDialogKey(dialog, VK_RETURN);
        EXPECT_FALSE(seam::DialogIsOpen(dialog));
    });
    EXPECT_EQ(Settings.Format, EncodeFormat::Base64);
    EXPECT_EQ(FileOrAbsent(), "[ZoltPrefs]\nFormat=base64\n");
}

// The lines per part as typed: digits only, stored on OK when they changed;
// an empty field is 0, one text.
TEST_F(PrefDialogTest, EncodeTakesTheLinesPerPartAsTyped)
{
    const struct {
        int before;
        const char* typed;
        int after;
        const char* file;
    } cases[] = {
        {0, "5000", 5000, "[ZoltPrefs]\nPartLines=5000\n"},
        {0, "12ab3", 123, "[ZoltPrefs]\nPartLines=123\n"},
        {300, "", 0, "[ZoltPrefs]\nPartLines=0\n"},
        {300, "300", 300, "(absent)"},
        {0, "99999999999", 0, "(absent)"},
        {0, "2147483648", 2147483647, "[ZoltPrefs]\nPartLines=2147483647\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        std::filesystem::remove(SettingsFile());
        Settings.PartLines = c.before;
        Run("Encode_Prefs", ENCODEDLGPROC, [&](HWND dialog) {
            auto* edit = zplat::WidgetOf(dialog)->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            edit->setFocus();
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClicks(edit, c.typed);
            seam::ClickDialogControl(dialog, IDOK);
        });
        EXPECT_EQ(Settings.PartLines, c.after);
        EXPECT_EQ(FileOrAbsent(), c.file);
    }
}

// ---- ways out that store nothing ------------------------------------------

struct Way {
    const char* name;
    std::function<void(HWND)> leave;
};
const Way CancelWays[] = {
    {"CancelButton", [](HWND d) { seam::ClickDialogControl(d, IDCANCEL); }},
    {"Escape", [](HWND d) { seam::PressDialogKey(d, VK_ESCAPE); }},
    {"TitleBarClose", [](HWND d) { EXPECT_TRUE(seam::CloseDialogByTitleBar(d)); }},
};

void PrintTo(const Way& w, std::ostream* os)
{
    *os << w.name;
}

class PrefDialogCancel : public PrefDialogTest,
                         public testing::WithParamInterface<std::tuple<Dialog, Way>> {};

TEST_P(PrefDialogCancel, StoresAndWritesNothing)
{
    const auto& [dialog, way] = GetParam();
    int result = Run(dialog.name, dialog.proc, [&](HWND d) {
        for (int id : {101, 102, 103, 107})
            seam::ClickDialogControl(d, id);
        way.leave(d);
        EXPECT_FALSE(seam::DialogIsOpen(d));
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(CurrentRecord(), DefaultRecord());
    EXPECT_EQ(FileOrAbsent(), "(absent)");
}

INSTANTIATE_TEST_SUITE_P(Dialogs, PrefDialogCancel,
                         testing::Combine(testing::Values(DecodePrefs, EncodePrefs, DragDropPrefs),
                                          testing::ValuesIn(CancelWays)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// A preference dialog opens again with its clicks forgotten: a box clicked in
// a cancelled session is not stored by the next OK.
TEST_F(PrefDialogTest, ClicksOfACancelledSessionAreForgotten)
{
    Run("Encode_Prefs", ENCODEDLGPROC, [](HWND d) {
        seam::ClickDialogControl(d, 101);
        seam::ClickDialogControl(d, 107);
        seam::ClickDialogControl(d, IDCANCEL);
    });
    Run("Encode_Prefs", ENCODEDLGPROC, [](HWND d) { seam::ClickDialogControl(d, IDOK); });
    Run("DragDropPrefs", DRAGDROPDLGPROC, [](HWND d) {
        seam::ClickDialogControl(d, 102);
        seam::PressDialogKey(d, VK_ESCAPE);
    });
    Run("DragDropPrefs", DRAGDROPDLGPROC, [](HWND d) { seam::ClickDialogControl(d, IDOK); });
    EXPECT_EQ(CurrentRecord(), DefaultRecord());
    EXPECT_EQ(FileOrAbsent(), "(absent)");
}

// ---- a write that fails ---------------------------------------------------

TEST_F(PrefDialogTest, FailedWriteIsReportedAndTheChangeHolds)
{
    WriteWholeFile(SettingsFolder(), "not a folder");
    int result = Run("Decode_Prefs", DECODEDLGPROC, [](HWND d) {
        seam::ClickDialogControl(d, 102);
        seam::ClickDialogControl(d, IDOK);
        EXPECT_FALSE(seam::DialogIsOpen(d));
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Settings.CheckFileSize, 0);
    EXPECT_EQ(LoggedLines(),
              std::vector<std::string>{"ERROR: could not save settings to " + SettingsFile() +
                                       ": Not a directory"});
}

// ---- the About box --------------------------------------------------------

TEST_F(PrefDialogTest, AboutBoxShowsNameVersionAndIcon)
{
    Run("AboutBox", ABOUTDLGPROC, [](HWND d) {
        QWidget* box = zplat::WidgetOf(d);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), "About Zolterra");
        QStringList texts;
        bool icon = false;
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->pixmap().isNull())
                icon = true;
            else
                texts << label->text();
        }
        EXPECT_TRUE(icon);
        ASSERT_EQ(texts.size(), 1);
        // Name, version and copyright come from the version block.
        EXPECT_EQ(texts[0].toStdString(), std::string(ZoltVersion.productName) + " " + ZoltVersion.productVersionText +
                                              "\nCopyright (C) 2026\nThe Zolterra developers");
        QStringList lines = texts[0].split('\n');
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[0], "Zolterra 1.0.0");
        EXPECT_EQ(seam::DialogFocusId(d), IDOK);
        seam::ClickDialogControl(d, IDOK);
    });
}

// OK (or Enter on it), Escape and a close from the window manager each end
// the box; nothing is written.
TEST_F(PrefDialogTest, AboutBoxClosesOnEnterEscapeAndTitleBarClose)
{
    const std::function<void(HWND)> ways[] = {
        [](HWND d) { seam::PressDialogKey(d, VK_RETURN); },
        [](HWND d) { seam::PressDialogKey(d, VK_ESCAPE); },
        [](HWND d) { zplat::WidgetOf(d)->windowHandle()->close(); },
    };
    for (size_t i = 0; i < std::size(ways); ++i) {
        bool closed = false;
        int result = Run("AboutBox", ABOUTDLGPROC, [&](HWND d) {
            ways[i](d);
            closed = !seam::DialogIsOpen(d);
        });
        EXPECT_TRUE(closed) << "way " << i;
        EXPECT_EQ(result, 0) << "way " << i;
    }
    EXPECT_EQ(FileOrAbsent(), "(absent)");
}

// ---- the seam against Qt's own input --------------------------------------

// The same session, once through the seam and once through real mouse and key
// events on the dialog's widgets in the dialog's own modal loop, must leave
// the same record and the same file.
TEST_F(PrefDialogTest, SeamAndRealInputAgree)
{
    Run("Decode_Prefs", DECODEDLGPROC, [](HWND d) {
        seam::ClickDialogControl(d, 102);
        seam::PressDialogKey(d, VK_RETURN);
    });
    SettingsRecord bySeam = CurrentRecord();
    std::string fileBySeam = FileOrAbsent();
    ASSERT_EQ(fileBySeam, "[ZoltPrefs]\nCheckFileSize=0\n");

    Reset();
    bool driven = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QCheckBox* box = nullptr;
        for (QCheckBox* b : dialog->findChildren<QCheckBox*>())
            if (b->text() == "Verify Size")
                box = b;
        ASSERT_NE(box, nullptr);
        // On the box itself: a click beyond the label's text misses a check box.
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(4, box->height() / 2));
        QTest::keyClick(box, Qt::Key_Return);
        driven = true;
    });
    // Should the dialog not close, end it so that the test fails instead of hanging.
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout,
                     [] { EndDialog(zplat::HandleOf(QApplication::activeModalWidget()), -2); });
    rescue.start(10000);
    int result = DialogBox(App.AppInstance, "Decode_Prefs", App.MainWindow, DECODEDLGPROC);

    EXPECT_TRUE(driven);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(CurrentRecord(), bySeam);
    EXPECT_EQ(FileOrAbsent(), fileBySeam);
}

}  // namespace
