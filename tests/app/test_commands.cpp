// The menu commands, their pickers, the naming of encoded output and drops.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "app/apphost.h"
#include "apptest.h"
#include "jobs/inputfile.h"
#include "log/logview.h"
#include "platform/internal.h"
#include "res/ids.h"
#include "settings/settings.h"
#include "yencrules.h"

namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

const Pairs AllFiles = {{"All Files (*.*)", "*.*"}};
// The Decode picker: uuencoded files, then mail, news and the other
// encodings, then everything.
const Pairs UueFiles = {{"UUEncoded files (*.uue)", "*.uue"},
                        {"Mail, news and other encodings (*.eml *.mbox *.mbx *.nws *.yenc *.ntx *.b64 *.xxe *.uu)",
                         "*.eml;*.mbox;*.mbx;*.nws;*.yenc;*.ntx;*.b64;*.xxe;*.uu"},
                        {"All Files (*.*)", "*.*"}};

class Commands : public testing::Test {
protected:
    KeepCurrentDir keep;
    TempDir tmp;
    std::vector<seam::PickerRequest> requests;
    std::vector<seam::PickerAnswer> answers;  // given in order; then cancel

    void SetUp() override
    {
        StartMainWindow();
        AnswerPickersFrom(requests, answers);
    }

    void TearDown() override
    {
        seam::AnswerPickers(nullptr);
        seam::AnswerMessageBoxes(nullptr);
        seam::AnswerDialogs(nullptr);
        seam::StopRecording();
        SetLogObserver(nullptr);
        Log.BusyFlag = 0;
    }

    void Command(int id) { SendMessage(App.MainWindow, WM_COMMAND, id, 0); }

    void Confirm(const std::string& path) { answers.push_back({true, path}); }

    std::string Last() { return Log.LogLineCount ? Log.LogLineText[Log.LogLineCount - 1] : ""; }

    // The index of the first log line that begins with text, or -1.
    int LineStarting(const std::string& text)
    {
        for (int i = 0; i < Log.LogLineCount; ++i)
            if (std::string(Log.LogLineText[i]).rfind(text, 0) == 0)
                return i;
        return -1;
    }

    std::string StoredOutDir()
    {
        char value[4096];
        GetPrivateProfileString("ZoltPrefs", "OutDir", "<none>", value, sizeof value,
                                SettingsFilePath().c_str());
        return value;
    }

    void Drop(const std::vector<std::string>& paths)
    {
        seam::DropFiles(App.MainWindow, paths);
        PumpMessages();
    }
};

TEST_F(Commands, InputPickersAskAsTheCommandsSayAndLogACancel)
{
    struct Case {
        int command;
        std::string startDir;
        Pairs filters;
        bool hasDefExt;
        std::string defExt;
        std::string cancelled;
        DWORD flags;
    };
    const std::string longDir = "/" + std::string(300, 'p');
    const Case cases[] = {
        {IDM_ENCODE, "", AllFiles, false, "", "Encode cancelled.", OFN_READONLY | OFN_FILEMUSTEXIST},
        {IDM_DECODE, "", UueFiles, true, ".uue", "Decode cancelled.",
         OFN_READONLY | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT},
        {IDM_ENCODE, longDir, AllFiles, false, "", "Encode cancelled.", OFN_READONLY | OFN_FILEMUSTEXIST},
        {IDM_DECODE, longDir, UueFiles, true, ".uue", "Decode cancelled.",
         OFN_READONLY | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT},
    };
    for (const Case& c : cases) {
        App.PickerStartDir = c.startDir;
        requests.clear();
        seam::StartRecording();
        Command(c.command);
        Calls record = seam::TakeRecording();
        seam::StopRecording();

        ASSERT_EQ(requests.size(), 1u) << c.cancelled;
        const seam::PickerRequest& r = requests[0];
        EXPECT_EQ(r.kind, seam::PickerKind::Open);
        EXPECT_EQ(r.record.hwndOwner, App.MainWindow);
        EXPECT_EQ(r.filters, c.filters);
        EXPECT_EQ(r.record.nFilterIndex, 0u);
        EXPECT_EQ(r.record.lpstrCustomFilter, nullptr);
        EXPECT_EQ(r.fileField, "");
        EXPECT_TRUE(r.hasInitialDir);
        EXPECT_EQ(r.initialDir, c.startDir);
        EXPECT_FALSE(r.hasTitle);
        EXPECT_EQ(r.record.Flags, c.flags);
        EXPECT_EQ(r.hasDefExt, c.hasDefExt);
        EXPECT_EQ(r.defExt, c.defExt);
        EXPECT_EQ(r.record.lpstrFileTitle, nullptr);

        // The cancel is logged and the log repainted without erasing.
        EXPECT_EQ(Last(), c.cancelled);
        Calls refresh = Only(record, {"InvalidateRect"});
        ASSERT_EQ(refresh.size(), 1u);
        EXPECT_EQ(refresh[0].substr(refresh[0].size() - 3), ",0)");
    }
}

TEST_F(Commands, OutputDirectoryIsTheConfirmedFolderWithASlash)
{
    std::string before = CurrentDir();
    fs::create_directory(tmp / "out");
    std::string chosen = fs::canonical(tmp / "out").string();
    Settings.OutDir = "/old/place/";
    Confirm(chosen);
    int lines = Log.LogLineCount;
    seam::StartRecording();
    Command(IDM_OUTDIR);
    Calls record = seam::TakeRecording();
    seam::StopRecording();

    ASSERT_EQ(requests.size(), 1u);
    const seam::PickerRequest& r = requests[0];
    EXPECT_EQ(r.kind, seam::PickerKind::Folder);
    EXPECT_EQ(r.record.hwndOwner, App.MainWindow);
    EXPECT_EQ(r.title, "Select Output Directory");
    EXPECT_EQ(r.record.Flags, static_cast<DWORD>(0x0904 | OFN_OFFERNOFOLDER));
    ASSERT_TRUE(r.record.lpstrFileTitle);
    EXPECT_STREQ(r.record.lpstrFileTitle, "&Input Directory");
    EXPECT_EQ(r.initialDir, "/old/place/");
    EXPECT_EQ(r.filters, AllFiles);
    EXPECT_FALSE(r.hasDefExt);

    EXPECT_EQ(Settings.OutDir, chosen + "/");
    EXPECT_EQ(CurrentDir(), chosen);
    EXPECT_EQ(Log.LogLineCount, lines + 1);
    EXPECT_EQ(Last(), "Output directory set to " + chosen + "/");
    EXPECT_EQ(StoredOutDir(), chosen + "/");
    Calls erase = Only(record, {"InvalidateRect"});
    ASSERT_FALSE(erase.empty());
    EXPECT_EQ(erase[0].substr(erase[0].size() - 3), ",1)");

    // The input pickers open where the user was before choosing the folder.
    Command(IDM_ENCODE);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].initialDir, before);
}

// The chooser's further choice goes back to writing beside each input: the
// empty OutDir, stored, and the line that tells so; the current directory
// stays.
TEST_F(Commands, OutputDirectoryCanGoBackToTheInputDirectory)
{
    Settings.OutDir = "/old/place/";
    WriteOutDir();
    std::string cwd = CurrentDir();
    answers.push_back({true, ""});
    seam::StartRecording();
    Command(IDM_OUTDIR);
    Calls record = seam::TakeRecording();
    seam::StopRecording();

    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Settings.OutDir, "");
    EXPECT_EQ(Last(), "Output directory set to input directory.");
    EXPECT_EQ(StoredOutDir(), "");
    EXPECT_EQ(CurrentDir(), cwd);
    EXPECT_EQ(requests.size(), 1u);
    Calls erase = Only(record, {"InvalidateRect"});
    ASSERT_FALSE(erase.empty());
    EXPECT_EQ(erase[0].substr(erase[0].size() - 3), ",1)");
}

TEST_F(Commands, OutputDirectoryAtTheRootKeepsOneSlash)
{
    Confirm("/");
    Command(IDM_OUTDIR);
    EXPECT_EQ(Settings.OutDir, "/");
    EXPECT_EQ(Last(), "Output directory set to /");
    EXPECT_EQ(StoredOutDir(), "/");
}

TEST_F(Commands, CancelledOutputDirectoryChangesOnlyWherePickersOpen)
{
    fs::create_directory(tmp / "here");
    ASSERT_EQ(chdir((tmp / "here").c_str()), 0);
    std::string here = CurrentDir();
    Settings.OutDir = "/old/place/";
    int lines = Log.LogLineCount;
    Command(IDM_OUTDIR);

    EXPECT_EQ(Settings.OutDir, "/old/place/");
    EXPECT_EQ(Log.LogLineCount, lines);
    EXPECT_EQ(StoredOutDir(), "<none>");
    EXPECT_EQ(App.PickerStartDir, here);
    ASSERT_EQ(chdir("/"), 0);
    Command(IDM_DECODE);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].initialDir, here);
}

TEST_F(Commands, EncodedOutputIsNamedFromTheInputAndOutDir)
{
    fs::create_directories(tmp / "in");
    fs::create_directories(tmp / "out");
    fs::create_directories(tmp / "cwd");
    ASSERT_EQ(chdir((tmp / "cwd").c_str()), 0);
    struct Case {
        std::string input, outDir, outPath, written, name;
    };
    const std::string cwd = CurrentDir();
    const Case cases[] = {
        {tmp / "in/REPORT.DOC", tmp / "out/", tmp / "out/REPORT.DOC.uue", tmp / "out/REPORT.DOC.uue", "REPORT.DOC"},
        // The log names the output by its full path.
        {tmp / "in/REPORT.DOC", "", cwd + "/REPORT.DOC.uue", tmp / "cwd/REPORT.DOC.uue", "REPORT.DOC"},
        {tmp / "in/README", tmp / "out/", tmp / "out/README.uue", tmp / "out/README.uue", "README"},
        // A hand-edited folder without its slash stands for the one above it.
        {tmp / "in/notes.txt", tmp / "out", tmp.path + "/notes.txt.uue", tmp / "notes.txt.uue", "notes.txt"},
        // Names are kept whole, and ".uue" is appended.
        {tmp / "in/a much longer name.tar.gz", tmp / "out/", tmp / "out/a much longer name.tar.gz.uue",
         tmp / "out/a much longer name.tar.gz.uue", "a much longer name.tar.gz"},
        {tmp / "in/.bashrc", tmp / "out/", tmp / "out/.bashrc.uue", tmp / "out/.bashrc.uue", ".bashrc"},
    };
    for (const Case& c : cases) {
        WriteWholeFile(c.input, "some bytes of " + c.name);
        Settings.OutDir = c.outDir;
        EncodeToOutDir(c.input.c_str());
        EXPECT_TRUE(LogHas("Encoding " + c.input + " as " + c.outPath + ".")) << c.input;
        std::string text = ReadWholeFile(c.written);
        size_t begin = text.find("begin ");
        ASSERT_NE(begin, std::string::npos) << c.written;
        std::string line = text.substr(begin, text.find_first_of("\r\n", begin) - begin);
        ASSERT_GT(line.size(), c.name.size()) << line;
        EXPECT_EQ(line.substr(line.size() - c.name.size() - 1), " " + c.name) << line;
    }
}

TEST_F(Commands, ConfirmedPickersEncodeAndDecodeTheChosenFile)
{
    std::string bytes = RandomBytes(500, 11);
    WriteWholeFile(tmp / "data.bin", bytes);
    Confirm(tmp / "data.bin");
    Command(IDM_ENCODE);
    // The picker left the current directory at the chosen file's folder.
    ASSERT_TRUE(FileExists(tmp / "data.bin.uue"));

    fs::remove(tmp / "data.bin");
    Confirm(tmp / "data.bin.uue");
    Command(IDM_DECODE);
    EXPECT_EQ(ReadWholeFile(tmp / "data.bin"), bytes);
    EXPECT_GE(LineStarting("Processing input file: " + tmp / "data.bin.uue"), 0);
}

// The files chosen together in the Decode picker are one set: a file in
// three parts, chosen in another order, is joined whole.
TEST_F(Commands, TheDecodePickersFilesAreDecodedAsOneSet)
{
    const std::string bytes = RandomBytes(4000, 5);
    const std::string text = UuText("pic.bin", bytes);
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at) + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    const size_t third = lines.size() / 3;
    for (int part = 1; part <= 3; ++part) {
        std::string body = "Subject: pic.bin (" + std::to_string(part) + "/3)\n\n";
        const size_t from = (part - 1) * third, to = part == 3 ? lines.size() : part * third;
        for (size_t i = from; i < to; ++i)
            body += lines[i];
        WriteWholeFile(tmp / ("part" + std::to_string(part) + ".txt"), body);
    }
    answers.push_back({true, tmp / "part3.txt", {tmp / "part1.txt", tmp / "part2.txt"}});
    Command(IDM_DECODE);
    EXPECT_TRUE(ReadWholeFile(tmp / "pic.bin") == bytes);
    int last = -1;
    for (const char* name : {"part3.txt", "part1.txt", "part2.txt"}) {
        const int at = LineStarting("Processing input file: " + tmp / name);
        EXPECT_GT(at, last) << name;
        last = at;
    }
    EXPECT_GE(LineStarting("Decoded 1 file from 3 inputs: 1 complete"), 0);
}

// The Format of the Encode preferences decides the text and its name, and
// the save picker's extension when that name is taken.
TEST_F(Commands, EncodeWritesTheFormatOfThePreferences)
{
    fs::create_directories(tmp / "in");
    const std::string folder = fs::canonical(tmp / "in").string() + "/";
    WriteWholeFile(folder + "x.bin", "contents");
    Settings.OutDir = folder;
    Settings.Format = EncodeFormat::Yenc;

    EncodeToOutDir((folder + "x.bin").c_str());
    const YENCREAD read = ReadDraftYenc(ReadWholeFile(folder + "x.bin.yenc"));
    EXPECT_EQ(read.problem, "");
    EXPECT_EQ(read.name, "x.bin");
    EXPECT_EQ(read.bytes, "contents");
    EXPECT_TRUE(requests.empty());

    EncodeToOutDir((folder + "x.bin").c_str());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].fileField, "x.bin.yenc");
    EXPECT_EQ(requests[0].title, "x.bin.yenc exists: save as");
    EXPECT_EQ(requests[0].defExt, ".yenc");
}

// With Lines Per Part set the Encode command writes parts; a part whose
// name is taken is asked about with the save picker, as a whole text is.
TEST_F(Commands, EncodeWritesThePartsOfThePreferences)
{
    fs::create_directories(tmp / "in");
    const std::string folder = fs::canonical(tmp / "in").string() + "/";
    WriteWholeFile(folder + "x.bin", RandomBytes(45 * 5, 7));
    Settings.OutDir = folder;
    Settings.PartLines = 2;

    EncodeToOutDir((folder + "x.bin").c_str());
    EXPECT_TRUE(requests.empty());
    for (const char* part : {"x.bin.001.uue", "x.bin.002.uue", "x.bin.003.uue"})
        EXPECT_TRUE(FileExists(folder + part)) << part;
    EXPECT_FALSE(FileExists(folder + "x.bin.uue"));
    EXPECT_EQ(ReadWholeFile(folder + "x.bin.002.uue").substr(0, 13), "x.bin (2/3)\r\n");
    EXPECT_EQ(LogLines().back(), "Encoding complete. 5 lines, 225 bytes in 3 parts.");

    EncodeToOutDir((folder + "x.bin").c_str());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].fileField, "x.bin.001.uue");
    EXPECT_EQ(requests[0].title, "x.bin.001.uue exists: save as");
    EXPECT_EQ(LogLines().back(), "File exists: " + folder + "x.bin.001.uue. User chose to bypass.");
}

// An existing output is never replaced unasked: the save picker asks as a
// decode asks, a cancel passes the input over, and an output that is the
// input under another name is refused even when chosen.
TEST_F(Commands, EncodeAsksBeforeAnExistingOutput)
{
    fs::create_directories(tmp / "in");
    const std::string folder = fs::canonical(tmp / "in").string() + "/";
    const std::string input = folder + "x.bin";
    const std::string output = folder + "x.bin.uue";
    WriteWholeFile(input, "contents");
    WriteWholeFile(output, "old");
    Settings.OutDir = folder;

    EncodeToOutDir(input.c_str());
    ASSERT_EQ(requests.size(), 1u);
    const seam::PickerRequest& r = requests[0];
    EXPECT_EQ(r.kind, seam::PickerKind::Save);
    EXPECT_EQ(r.record.hwndOwner, App.MainWindow);
    EXPECT_EQ(r.filters, AllFiles);
    EXPECT_EQ(r.fileField, "x.bin.uue");
    EXPECT_EQ(r.title, "x.bin.uue exists: save as");
    EXPECT_EQ(r.initialDir, folder.substr(0, folder.size() - 1));
    EXPECT_EQ(r.record.Flags, static_cast<DWORD>(OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT));
    EXPECT_EQ(r.defExt, ".uue");
    EXPECT_EQ(LogLines().back(), "File exists: " + output + ". User chose to bypass.");
    EXPECT_EQ(LogLines()[Log.LogLineCount - 2], " ");
    EXPECT_EQ(ReadWholeFile(output), "old");

    Confirm(folder + "chosen.uue");
    EncodeToOutDir(input.c_str());
    EXPECT_EQ(ReadWholeFile(output), "old");
    EXPECT_NE(ReadWholeFile(folder + "chosen.uue").find("begin 600 x.bin\r\n"), std::string::npos);

    // The output is a link to the input, and the user chooses it.
    fs::remove(output);
    fs::create_symlink(input, output);
    Confirm(output);
    EncodeToOutDir(input.c_str());
    EXPECT_EQ(LogLines().back().rfind("ERROR:", 0), 0u) << LogLines().back();
    EXPECT_EQ(ReadWholeFile(input), "contents");
}

// A log past its cap keeps its newest lines: an encode after a million
// lines is there, in view at the end of the log, and painted.
TEST_F(Commands, AnEncodeAfterTheLogIsFullIsLoggedAndInView)
{
    for (int i = Log.LogLineCount; i < MaxLogLines + 10; ++i)
        LogLine("line %i", i);
    ASSERT_EQ(Log.LogLineCount, MaxLogLines);
    WriteWholeFile(tmp / "late.bin", "late");
    Settings.OutDir = tmp.path + "/";
    EncodeToOutDir((tmp / "late.bin").c_str());

    EXPECT_EQ(Log.LogLineCount, MaxLogLines);
    EXPECT_EQ(Last(), "Encoding complete. 1 lines, 4 bytes.");
    EXPECT_EQ(Log.VScrollPos, Log.VScrollMax);
    seam::StartRecording();
    RECT client;
    GetClientRect(App.MainWindow, &client);
    InvalidateRect(App.MainWindow, &client, FALSE);
    UpdateWindow(App.MainWindow);
    Calls painted = Only(seam::TakeRecording(), {"TextOut"});
    seam::StopRecording();
    ASSERT_FALSE(painted.empty());
    EXPECT_NE(painted.back().find(",Encoding complete. 1 lines, 4 bytes.)"), std::string::npos) << painted.back();
    FreeLogLines();
}

// Dropped names are read whole, however long; the log line only shows the
// first 255 characters of one.
TEST_F(Commands, DroppedFilesAreDecodedOneAfterAnotherInOrder)
{
    std::string deep = tmp / std::string(250, 'f');
    fs::create_directories(deep);
    std::vector<std::string> folders = {tmp.path, deep, tmp.path};
    std::vector<std::string> names = {"c", "a", "b"}, inputs;
    for (size_t i = 0; i < names.size(); ++i) {
        inputs.push_back(folders[i] + "/" + names[i] + ".uue");
        WriteWholeFile(inputs.back(), UuText(names[i] + ".out", RandomBytes(300, names[i][0])));
    }
    Settings.DragDropDecode = 1;
    Drop(inputs);
    int last = -1;
    for (const std::string& input : inputs) {
        int at = LineStarting("Processing input file: " + input);
        EXPECT_GT(at, last) << input;
        last = at;
    }
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(ReadWholeFile(folders[i] + "/" + names[i] + ".out"), RandomBytes(300, names[i][0]))
            << inputs[i];
}

TEST_F(Commands, DroppedFilesAreEncodedWhenDropsDoNotDecode)
{
    std::vector<std::string> inputs = {tmp / "z.dat", tmp / "y.dat", tmp / "x.dat"};
    for (const std::string& input : inputs)
        WriteWholeFile(input, input);
    Settings.OutDir = tmp.path + "/";
    Settings.DragDropDecode = 0;
    Drop(inputs);
    int last = -1;
    for (const std::string& input : inputs) {
        int at = LineStarting("Encoding " + input + " as ");
        EXPECT_GT(at, last) << input;
        last = at;
    }
    for (std::string name : {"z", "y", "x"})
        EXPECT_TRUE(FileExists(tmp / (name + ".dat.uue"))) << name;
}

// A dropped folder is no input: one line says it was passed over, and the
// files dropped with it are still handled.
TEST_F(Commands, DroppedFolderIsPassedOver)
{
    fs::create_directory(tmp / "folder.uue");
    WriteWholeFile(tmp / "after.uue", UuText("after.bin", "after"));
    Settings.DragDropDecode = 1;
    int lines = Log.LogLineCount;
    Drop({tmp / "folder.uue", tmp / "after.uue"});
    ASSERT_GT(Log.LogLineCount, lines);
    EXPECT_EQ(std::string(Log.LogLineText[lines]), "Folder passed over: " + (tmp / "folder.uue"));
    EXPECT_EQ(LineStarting("Processing input file: " + (tmp / "folder.uue")), -1);
    EXPECT_EQ(ReadWholeFile(tmp / "after.bin"), "after");
    EXPECT_TRUE(requests.empty());
}

// A drop, Encode and Decode that arrive while a decode runs start nothing;
// Help still works, and the running decode goes on undisturbed.
TEST_F(Commands, NothingStartsWhileADecodeRuns)
{
    std::string bytes = RandomBytes(30000, 5);
    WriteWholeFile(tmp / "running.uue", UuText("running.bin", bytes));
    WriteWholeFile(tmp / "other.uue", UuText("other.bin", "other"));
    static std::string other;
    other = tmp / "other.uue";
    int boxes = 0;
    seam::AnswerMessageBoxes([&](const seam::MessageBoxRequest&) {
        ++boxes;
        return IDOK;
    });
    SetLogObserver([](const char* line) {
        if (std::string(line).rfind("Processing input file:", 0) == 0 &&
            std::string(line).find("running.uue") != std::string::npos) {
            seam::DropFiles(App.MainWindow, {other});
            PostMessage(App.MainWindow, WM_COMMAND, IDM_DECODE, 0);
            PostMessage(App.MainWindow, WM_COMMAND, IDM_ENCODE, 0);
            PostMessage(App.MainWindow, WM_COMMAND, IDM_HELPINDEX, 0);
        }
    });
    Settings.DragDropDecode = 1;
    Confirm(tmp / "other.uue");
    Confirm(tmp / "other.uue");
    DecodeInputFile(Settings, (tmp / "running.uue").c_str(), JobHost());
    SetLogObserver(nullptr);

    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(LineStarting("Processing input file: " + other), -1);
    EXPECT_FALSE(FileExists(tmp / "other.bin"));
    EXPECT_EQ(ReadWholeFile(tmp / "running.bin"), bytes);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, App.MainWindow, WM_DROPFILES, WM_DROPFILES, PM_NOREMOVE));
    EXPECT_FALSE(PeekMessage(&msg, App.MainWindow, WM_COMMAND, WM_COMMAND, PM_NOREMOVE));

    // Once the decode has ended a drop works again.
    Drop({other});
    EXPECT_EQ(ReadWholeFile(tmp / "other.bin"), "other");
}

// Whether the File menu's items are enabled: Decode, Encode, Stop, Exit.
std::vector<bool> FileItemsEnabled()
{
    std::vector<bool> enabled;
    for (QAction* a : zplat::MenuBarOf(App.MainWindow)->actions()[0]->menu()->actions())
        if (!a->isSeparator())
            enabled.push_back(a->isEnabled());
    return enabled;
}

TEST_F(Commands, StopEndsTheRunningJobAndIsOfferedOnlyMeanwhile)
{
    // Stop (or Escape) while a decode runs: the file being written is
    // discarded and the job ends; meanwhile Decode and Encode are greyed.
    const std::string bytes = RandomBytes(300000, 6);
    WriteWholeFile(tmp / "long.uue", UuText("long.bin", bytes));
    static std::vector<bool> during;
    SetLogObserver([](const char* line) {
        if (std::string(line).rfind("Creating long.bin", 0) == 0) {
            during = FileItemsEnabled();
            PostMessage(App.MainWindow, WM_COMMAND, IDM_STOP, 0);
        }
    });
    EXPECT_EQ(FileItemsEnabled(), (std::vector<bool>{true, true, false, true}));
    Confirm(tmp / "long.uue");
    Command(IDM_DECODE);
    SetLogObserver(nullptr);
    EXPECT_EQ(during, (std::vector<bool>{false, false, true, true}));
    EXPECT_GE(LineStarting("Stopped by the user: " + (tmp / "long.bin") + " not written."), 0);
    EXPECT_FALSE(FileExists(tmp / "long.bin"));
    EXPECT_EQ(FileItemsEnabled(), (std::vector<bool>{true, true, false, true}));

    // The next job starts afresh; Stop when nothing runs does nothing.
    Command(IDM_STOP);
    Confirm(tmp / "long.uue");
    Command(IDM_DECODE);
    EXPECT_EQ(ReadWholeFile(tmp / "long.bin"), bytes);
}

TEST_F(Commands, TheWindowAnswersWhileTheInputStalls)
{
    // The writer gives half a section, then stalls (for at most 20 s): the
    // Stop posted meanwhile is handled while the decode waits for input.
    const std::string fifo = tmp / "stalled.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string text = UuText("stalled.bin", RandomBytes(100000, 8));
    std::thread writer([&] {
        const int fd = open(fifo.c_str(), O_WRONLY);
        if (fd < 0)
            return;
        const ssize_t wrote = write(fd, text.data(), text.size() / 2);
        (void)wrote;
        std::this_thread::sleep_for(std::chrono::seconds(20));
        close(fd);
    });
    SetLogObserver([](const char* line) {
        if (std::string(line).rfind("Creating stalled.bin", 0) == 0)
            PostMessage(App.MainWindow, WM_COMMAND, IDM_STOP, 0);
    });
    const auto start = std::chrono::steady_clock::now();
    Confirm(fifo);
    Command(IDM_DECODE);
    SetLogObserver(nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_GE(LineStarting("Stopped by the user: " + (tmp / "stalled.bin") + " not written."), 0);
    EXPECT_FALSE(FileExists(tmp / "stalled.bin"));
    writer.detach();
}

TEST_F(Commands, ClosingWhileAJobRunsStopsItWhenTheUserSaysSo)
{
    const std::string bytes = RandomBytes(300000, 7);
    WriteWholeFile(tmp / "long.uue", UuText("long.bin", bytes));
    static int answer;
    int asked = 0;
    seam::AnswerMessageBoxes([&](const seam::MessageBoxRequest&) {
        ++asked;
        return answer;
    });
    SetLogObserver([](const char* line) {
        if (std::string(line).rfind("Creating long.bin", 0) == 0)
            PostMessage(App.MainWindow, WM_CLOSE, 0, 0);
    });
    // No: the job goes on to its end and the window stays.
    answer = IDNO;
    Confirm(tmp / "long.uue");
    Command(IDM_DECODE);
    PumpMessages();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ReadWholeFile(tmp / "long.bin"), bytes);
    EXPECT_TRUE(IsWindow(App.MainWindow));
    fs::remove(tmp / "long.bin");

    // Yes: the job stops, and the window closes once it has.
    answer = IDYES;
    Confirm(tmp / "long.uue");
    Command(IDM_DECODE);
    SetLogObserver(nullptr);
    PumpMessages();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(FileExists(tmp / "long.bin"));
    EXPECT_FALSE(IsWindow(App.MainWindow));
}

TEST_F(Commands, HelpShowsTheThreeTextsInOneBox)
{
    std::vector<seam::MessageBoxRequest> boxes;
    seam::AnswerMessageBoxes([&](const seam::MessageBoxRequest& request) {
        boxes.push_back(request);
        return IDOK;
    });
    Command(IDM_HELPINDEX);
    ASSERT_EQ(boxes.size(), 1u);
    const std::string text =
        "This application will accept UUencoded files and decode them to the specified output "
        "file directory, or to the input directory, if the output directory has not been "
        "specified.\n\r\n\r"
        "To UUencode files for transmission, Use File/Encode. Encoded file will be written to "
        "the output file directory.\n\r\n\r"
        "To use Drag and Drop, drag the files to encode or decode from File Manager, and drop "
        "them onto the window area of this program, or its icon if minimized.";
    EXPECT_EQ(text.size(), 447u);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].caption, "How To Use Zolterra");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(boxes[0].owner, App.MainWindow);
}

TEST_F(Commands, DialogCommandsOpenTheirDialogs)
{
    std::vector<std::string> opened;
    seam::AnswerDialogs([&](HWND, const std::string& name) { opened.push_back(name); });
    for (int id : {IDM_ABOUT, IDM_ENCODEPREFS, IDM_DECODEPREFS, IDM_DRAGDROPPREFS})
        Command(id);
    EXPECT_EQ(opened, (Calls{"AboutBox", "Encode_Prefs", "Decode_Prefs", "DragDropPrefs"}));
}

TEST_F(Commands, UnknownCommandsDoNothing)
{
    int lines = Log.LogLineCount;
    int boxes = 0;
    seam::AnswerMessageBoxes([&](const seam::MessageBoxRequest&) { return ++boxes, IDOK; });
    seam::AnswerDialogs([&](HWND, const std::string&) { ++boxes; });
    seam::StartRecording();
    for (int id : {0, 100, 102, 110, 201, 203})
        Command(id);
    EXPECT_EQ(seam::TakeRecording(), Calls{});
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, App.MainWindow, WM_CLOSE, WM_CLOSE, PM_NOREMOVE));
    EXPECT_EQ(boxes, 0);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(Log.LogLineCount, lines);
}

}  // namespace
