// Start-up, the command-line decode, the close request and the cursor.
#include <QApplication>
#include <QPalette>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <filesystem>

#include "app/apphost.h"
#include "apptest.h"
#include "jobs/inputfile.h"
#include "res/ids.h"
#include "settings/settings.h"

namespace {

using Calls = std::vector<std::string>;

// What the log said during a run whose lines are freed at its close.
std::vector<std::string> Seen;
void KeepLine(const char* line) { Seen.push_back(line); }

bool SeenLine(const std::string& line)
{
    return std::find(Seen.begin(), Seen.end(), line) != Seen.end();
}

TEST(StartUp, FirstRunTellsThatFilesGoBesideTheirInput)
{
    // The text colour is the desktop's at the start (the next test gets the
    // palette of the start back).
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Text, QColor(0x12, 0x34, 0x56));
    QApplication::setPalette(palette);
    seam::StartRecording();
    ASSERT_TRUE(RegisterMainClass(TestInstance()));
    ASSERT_TRUE(InitMainWindow(TestInstance(), SW_SHOWNORMAL));
    Calls record = seam::TakeRecording();
    seam::StopRecording();

    ASSERT_EQ(Log.LogLineCount, 1);
    EXPECT_STREQ(Log.LogLineText[0], "Output directory set to input directory.");
    // The system font is DejaVu Sans Mono 9 pt in the tests' font
    // configuration: 7 pixels a character, 14 a line.
    EXPECT_EQ(Log.CharWidth, 7);
    EXPECT_EQ(Log.LineHeight, 14);

    // The window accepts drops from its creation and paints the first line in
    // the second row, in the colour taken at start-up.
    Calls wanted = {"DragAcceptFiles(1)", "SetTextColor(0x563412)",
                    "TextOut(7,14,Output directory set to input directory.)"};
    EXPECT_EQ(Only(record, {"DragAcceptFiles", "SetTextColor", "TextOut"}), wanted);
    EXPECT_EQ(App.TextColour, RGB(0x12, 0x34, 0x56));

    QWidget* top = zplat::WidgetOf(App.MainWindow);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->windowTitle().toStdString(), "Zolterra");
    EXPECT_TRUE(top->isVisible());
    EXPECT_FALSE(top->isMinimized());
    EXPECT_NE(App.AppIcon, nullptr);
}

TEST(StartUp, FirstLineNamesTheStoredOutputDirectory)
{
    ASSERT_TRUE(WritePrivateProfileString("ZoltPrefs", "OutDir", "/srv/zolt out/",
                                          SettingsFilePath().c_str()));
    StartMainWindow();
    ASSERT_GE(Log.LogLineCount, 1);
    EXPECT_STREQ(Log.LogLineText[0], "Output directory set to /srv/zolt out/");
    EXPECT_EQ(Settings.OutDir, "/srv/zolt out/");
}

// A decode from the command line shows the window as an inactive icon, then
// closes it; WINMAIN returns 0. The path is one argument, blanks included, and
// longer than any fixed buffer.
TEST(StartUp, CommandLineDecodesBesideTheInputAndEnds)
{
    TempDir tmp;
    std::string folder = tmp.path + "/" + std::string(120, 'd') + "/" + std::string(120, 'e');
    std::filesystem::create_directories(folder);
    std::string input = folder + "/two words.uue";
    std::string bytes = RandomBytes(1000, 7);
    WriteWholeFile(input, UuText("hello.bin", bytes));
    ASSERT_GT(input.size(), 255u);

    static bool minimised, active, checked;
    minimised = active = checked = false;
    SetLogObserver([](const char* line) {
        if (std::string(line).rfind("Processing input file:", 0) == 0 && App.MainWindow) {
            QWidget* top = zplat::WidgetOf(App.MainWindow);
            checked = top != nullptr;
            minimised = top && top->isMinimized();
            active = top && top->isActiveWindow();
        }
    });
    seam::StartRecording();
    std::vector<char> cmdLine(input.begin(), input.end());
    cmdLine.insert(cmdLine.end(), 2, '\0');
    Deadline bound(30000, [] { PostQuitMessage(1); });
    int status = WINMAIN(TestInstance(), nullptr, cmdLine.data(), SW_SHOWNORMAL);
    Calls record = seam::TakeRecording();
    seam::StopRecording();
    SetLogObserver(nullptr);

    EXPECT_EQ(status, 0);
    EXPECT_EQ(App.CmdFiles, std::vector<std::string>{input});
    EXPECT_EQ(ReadWholeFile(folder + "/hello.bin"), bytes);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(minimised);
    EXPECT_FALSE(active);
    EXPECT_FALSE(IsWindow(App.MainWindow));
    Calls end = Only(record, {"DragAcceptFiles", "DestroyWindow"});
    EXPECT_EQ(end, (Calls{"DragAcceptFiles(1)", "DragAcceptFiles(0)", "DestroyWindow"}));
}

// Several files on the command line are one set: a file in two parts,
// named last part first, is joined whole beside them.
TEST(StartUp, CommandLineFilesAreDecodedAsOneSet)
{
    TempDir tmp;
    const std::string bytes = RandomBytes(3000, 9);
    const std::string text = UuText("joined.bin", bytes);
    const size_t half = text.find('\n', text.size() / 2) + 1;
    WriteWholeFile(tmp / "part 1.txt", "Subject: joined.bin (1/2)\n\n" + text.substr(0, half));
    WriteWholeFile(tmp / "part 2.txt", "Subject: joined.bin (2/2)\n\n" + text.substr(half));
    const std::vector<std::string> files = {tmp / "part 2.txt", tmp / "part 1.txt"};
    std::vector<char> cmdLine;
    for (const std::string& file : files) {
        cmdLine.insert(cmdLine.end(), file.begin(), file.end());
        cmdLine.push_back('\0');
    }
    cmdLine.push_back('\0');
    Seen.clear();
    SetLogObserver(KeepLine);
    Deadline bound(30000, [] { PostQuitMessage(1); });
    int status = WINMAIN(TestInstance(), nullptr, cmdLine.data(), SW_SHOWNORMAL);
    SetLogObserver(nullptr);

    EXPECT_EQ(status, 0);
    EXPECT_EQ(App.CmdFiles, files);
    EXPECT_EQ(App.CmdLineResult, DecodeResult::Complete);
    EXPECT_TRUE(ReadWholeFile(tmp / "joined.bin") == bytes);
    EXPECT_TRUE(SeenLine("Decoded 1 file from 2 inputs: 1 complete, 0 with bad checksums, 0 partial or not written."));
    EXPECT_FALSE(IsWindow(App.MainWindow));
}

TEST(StartUp, RelativeCommandLineIsMadeAbsoluteBeforeAnyPickerMovesTheCurrentFolder)
{
    // The first section's file exists and is saved elsewhere, which moves the
    // current folder; the second still lands beside the input.
    TempDir tmp;
    std::filesystem::create_directories(tmp / "in");
    std::filesystem::create_directories(tmp / "else");
    WriteWholeFile(tmp / "in/two.uue", UuText("abc.txt", "abc") + UuText("xyz.txt", "xyz"));
    WriteWholeFile(tmp / "in/abc.txt", "old");
    const std::string chosen = std::filesystem::canonical(tmp / "else").string() + "/abc.txt";
    seam::AnswerPickers([&](const seam::PickerRequest&) { return seam::PickerAnswer{true, chosen}; });
    int status;
    {
        InFolder inTmp(tmp.path);
        std::string relative("in/two.uue\0", 11);
        status = WINMAIN(TestInstance(), nullptr, relative.data(), SW_SHOWNORMAL);
    }
    seam::AnswerPickers(nullptr);

    EXPECT_EQ(status, 0);
    EXPECT_EQ(App.CmdFiles, std::vector<std::string>{std::filesystem::canonical(tmp.path).string() + "/in/two.uue"});
    EXPECT_EQ(ReadWholeFile(tmp / "in/abc.txt"), "old");
    EXPECT_EQ(ReadWholeFile(chosen), "abc");
    EXPECT_EQ(ReadWholeFile(tmp / "in/xyz.txt"), "xyz");
    EXPECT_FALSE(FileExists(tmp / "else/xyz.txt"));
}

TEST(StartUp, CommandLineNamingAMissingFileEndsAfterTheCancelledPicker)
{
    TempDir tmp;
    int pickers = 0;
    seam::AnswerPickers([&](const seam::PickerRequest& request) {
        ++pickers;
        EXPECT_EQ(request.kind, seam::PickerKind::Open);
        return seam::PickerAnswer{};
    });
    Seen.clear();
    SetLogObserver(KeepLine);
    std::string missing = tmp / "missing.uue";
    missing += '\0';
    Deadline bound(30000, [] { PostQuitMessage(1); });
    int status = WINMAIN(TestInstance(), nullptr, missing.data(), SW_SHOWNORMAL);
    SetLogObserver(nullptr);
    seam::AnswerPickers(nullptr);

    EXPECT_EQ(status, 0);
    EXPECT_EQ(pickers, 1);
    EXPECT_TRUE(SeenLine("Decode cancelled."));
    EXPECT_FALSE(IsWindow(App.MainWindow));
}

// F1 reaches the help command through the message loop's accelerators; the
// box's answer then asks the window to close, which ends the loop.
TEST(StartUp, MessageLoopTranslatesF1AndEndsWithTheWindow)
{
    int boxes = 0;
    std::string caption;
    seam::AnswerMessageBoxes([&](const seam::MessageBoxRequest& request) {
        ++boxes;
        caption = request.caption;
        PostMessage(App.MainWindow, WM_CLOSE, 0, 0);
        return IDOK;
    });
    QTimer::singleShot(0, [] { PostMessage(App.MainWindow, WM_KEYDOWN, VK_F1, 0); });
    // Ends a loop that never saw the help box, so that the failure shows; it
    // goes with the test, so that it never closes a later test's window.
    QTimer stopper;
    stopper.setSingleShot(true);
    QObject::connect(&stopper, &QTimer::timeout, [] { PostMessage(App.MainWindow, WM_CLOSE, 0, 0); });
    stopper.start(5000);
    char empty[] = "";
    int status = WINMAIN(TestInstance(), nullptr, empty, SW_SHOWNORMAL);
    seam::AnswerMessageBoxes(nullptr);

    EXPECT_EQ(status, 0);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(caption, "How To Use Zolterra");
    EXPECT_FALSE(IsWindow(App.MainWindow));
}

TEST(StartUp, CloseAndExitAskWhileBusy)
{
    StartMainWindow();
    MSG msg;
    int asked = 0;
    seam::AnswerMessageBoxes([&](const seam::MessageBoxRequest& box) {
        EXPECT_EQ(box.text, "A job is running. Stop it and close Zolterra?");
        EXPECT_EQ(box.type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
        ++asked;
        return IDNO;
    });
    seam::StartRecording();
    Log.BusyFlag = 1;
    SendMessage(App.MainWindow, WM_CLOSE, 0, 0);
    SendMessage(App.MainWindow, WM_COMMAND, IDM_EXIT, 0);
    ASSERT_TRUE(PeekMessage(&msg, App.MainWindow, WM_CLOSE, WM_CLOSE, PM_REMOVE));
    DispatchMessage(&msg);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(IsWindow(App.MainWindow));
    EXPECT_EQ(Only(seam::TakeRecording(), {"DragAcceptFiles", "DestroyWindow"}), Calls{});
    seam::AnswerMessageBoxes(nullptr);

    Log.BusyFlag = 0;
    SendMessage(App.MainWindow, WM_COMMAND, IDM_EXIT, 0);
    ASSERT_TRUE(PeekMessage(&msg, App.MainWindow, WM_CLOSE, WM_CLOSE, PM_REMOVE));
    DispatchMessage(&msg);
    EXPECT_EQ(Only(seam::TakeRecording(), {"DragAcceptFiles", "DestroyWindow"}),
              (Calls{"DragAcceptFiles(0)", "DestroyWindow"}));
    seam::StopRecording();
    EXPECT_FALSE(IsWindow(App.MainWindow));

    // The destruction posts the quit message that ends the loop.
    Deadline bound(10000, [] { PostQuitMessage(1); });
    int taken = 0;
    while (GetMessage(&msg, nullptr, 0, 0) && ++taken < 100)
        DispatchMessage(&msg);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 0u);
}

TEST(StartUp, MouseShowsTheWaitCursorWhileBusy)
{
    StartMainWindow();
    seam::StartRecording();
    Log.BusyFlag = 1;
    SendMessage(App.MainWindow, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    Log.BusyFlag = 0;
    SendMessage(App.MainWindow, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(seam::TakeRecording(), (Calls{"SetCursor(32514)", "SetCursor(32512)"}));
    seam::StopRecording();
}

// A close request and mouse moves that arrive while a decode runs: the close
// is refused, the cursor is the wait cursor, the decode goes on to its end,
// and a close afterwards works.
TEST(StartUp, CloseDuringADecodeAsksAndANoWaitsForItsEnd)
{
    StartMainWindow();
    int asked = 0;
    seam::AnswerMessageBoxes([&](const seam::MessageBoxRequest&) {
        ++asked;
        return IDNO;
    });
    TempDir tmp;
    std::string bytes = RandomBytes(20000, 3);
    WriteWholeFile(tmp / "in.uue", UuText("out.bin", bytes));

    SetLogObserver([](const char* line) {
        if (std::string(line).rfind("Processing input file:", 0) == 0) {
            PostMessage(App.MainWindow, WM_CLOSE, 0, 0);
            PostMessage(App.MainWindow, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
        }
    });
    seam::StartRecording();
    DecodeInputFile(Settings, (tmp / "in.uue").c_str(), JobHost());
    Calls record = seam::TakeRecording();
    SetLogObserver(nullptr);

    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, App.MainWindow, WM_CLOSE, WM_CLOSE, PM_NOREMOVE));
    EXPECT_TRUE(IsWindow(App.MainWindow));
    EXPECT_EQ(ReadWholeFile(tmp / "out.bin"), bytes);
    EXPECT_TRUE(LogHas("Processed 1 output file."));
    EXPECT_EQ(asked, 1);
    seam::AnswerMessageBoxes(nullptr);
    EXPECT_EQ(Only(record, {"DestroyWindow"}), Calls{});
    Calls cursors = Only(record, {"SetCursor(32514)"});
    EXPECT_FALSE(cursors.empty());

    SendMessage(App.MainWindow, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(App.MainWindow));
    seam::StopRecording();
}

}  // namespace
