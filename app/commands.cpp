// The menu commands, the file pickers, the naming of encoded output and the
// files dropped on the window.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/app.h"
#include "app/apphost.h"
#include "app/appstate.h"
#include "jobs/inputfile.h"
#include "jobs/inputset.h"
#include "jobs/launch.h"
#include "jobs/naming.h"
#include "jobs/paths.h"
#include "jobs/tempfile.h"
#include "jobs/stop.h"
#include "app/picker.h"
#include "log/log.h"
#include "log/logview.h"
#include "res/ids.h"
#include "settings/settings.h"
#include "jobs/encode.h"

namespace {

constexpr DWORD OutDirFlags = OFN_HIDEREADONLY | OFN_NOVALIDATE | OFN_PATHMUSTEXIST;
constexpr DWORD InputFlags = OFN_READONLY | OFN_FILEMUSTEXIST;

// The Open picker for an input file (several with OFN_ALLOWMULTISELECT in
// flags); false when the user cancelled.
bool PickInputFile(int filterId, const char* defaultExtension, DWORD flags, std::vector<char>& chosen)
{
    std::string initialDir = App.PickerStartDir;
    char filter[256];
    LoadFilter(filterId, filter);
    chosen.assign(flags & OFN_ALLOWMULTISELECT ? MultiplePickerRoom : PickerRoom, '\0');

    OPENFILENAME request =
        PickerRecord(App.MainWindow, filter, chosen.data(), initialDir.c_str(), flags, defaultExtension);
    return GetOpenFileName(&request);
}

void ShowHelp()
{
    // 501 holds the two others appended: 447 characters in all, 560 in German.
    char text[1024] = "";
    char second[512] = "";
    char third[512] = "";
    LoadString(App.AppInstance, IDS_HELP1, text, sizeof text);
    LoadString(App.AppInstance, IDS_HELP2, second, sizeof second);
    LoadString(App.AppInstance, IDS_HELP3, third, sizeof third);
    std::strcat(text, second);
    std::strcat(text, third);
    char title[128];
    LoadString(App.AppInstance, IDS_HELPTITLE, title, sizeof title);
    MessageBox(App.MainWindow, text, title, MB_OK);
}

void ChooseOutDir(HWND window)
{
    char filter[256];
    LoadFilter(IDS_ALLFILES_FILTER, filter);
    std::vector<char> chosen(PickerRoom, '\0');

    OPENFILENAME request =
        PickerRecord(App.MainWindow, filter, chosen.data(), Settings.OutDir.c_str(), OutDirFlags | OFN_OFFERNOFOLDER,
                     nullptr);
    char title[128];
    LoadString(App.AppInstance, IDS_OUTDIRTITLE, title, sizeof title);
    request.lpstrTitle = title;
    // The folder chooser's way back to writing beside each input.
    char besideInput[128];
    LoadString(App.AppInstance, IDS_BESIDEINPUT, besideInput, sizeof besideInput);
    request.lpstrFileTitle = besideInput;

    // The input pickers go on opening where the user was before this one moves
    // the current directory to the chosen folder.
    App.PickerStartDir = CurrentDirectory();
    if (!GetFolderName(&request))
        return;
    if (chosen[0] == '\0') {
        Settings.OutDir.clear();
        LogLine("Output directory set to input directory.");
        RECT client;
        GetClientRect(window, &client);
        InvalidateRect(window, &client, TRUE);
        WriteOutDir();
        return;
    }

    // The chosen folder is now the current one; should it not read back, the
    // picker's answer names it.
    std::string folder = CurrentDirectory();
    if (folder.empty())
        folder = chosen.data();
    if (folder.empty())
        return;
    if (folder.back() != '/')
        folder += '/';
    Settings.OutDir = folder;
    LogLine("Output directory set to %s", Settings.OutDir.c_str());

    RECT client;
    GetClientRect(window, &client);
    InvalidateRect(window, &client, TRUE);
    WriteOutDir();
}

void RunDialog(const char* templateName, DLGPROC procedure)
{
    DLGPROC instance = MakeProcInstance(procedure, App.AppInstance);
    DialogBox(App.AppInstance, templateName, App.MainWindow, instance);
    FreeProcInstance(instance);
}

// Greys what cannot start while a job runs and offers Stop, or the reverse.
void ShowJobRunning(bool running)
{
    HMENU menu = GetMenu(App.MainWindow);
    if (!menu)
        return;
    const UINT idle = running ? MF_GRAYED : MF_ENABLED;
    EnableMenuItem(menu, IDM_DECODE, MF_BYCOMMAND | idle);
    EnableMenuItem(menu, IDM_ENCODE, MF_BYCOMMAND | idle);
    EnableMenuItem(menu, IDM_STOP, MF_BYCOMMAND | (running ? MF_ENABLED : MF_GRAYED));
}

void EncodeCommand()
{
    if (Log.BusyFlag || App.JobRunning)
        return;
    std::vector<char> chosen;
    if (!PickInputFile(IDS_ALLFILES_FILTER, nullptr, InputFlags, chosen)) {
        LogLine("Encode cancelled.");
        RefreshLog(App.MainWindow);
        return;
    }
    RunJob([&] { EncodeToOutDir(chosen.data()); });
}

void DecodeCommand()
{
    if (Log.BusyFlag || App.JobRunning)
        return;
    std::vector<char> chosen;
    if (!PickInputFile(IDS_UUE_FILTER, ".uue", InputFlags | OFN_ALLOWMULTISELECT, chosen)) {
        LogLine("Decode cancelled.");
        RefreshLog(App.MainWindow);
        return;
    }
    // The files chosen together are one set, in the order the picker gave.
    std::vector<SETINPUT> inputs;
    for (const std::string& file : ChosenFiles(chosen.data()))
        inputs.push_back({file, file});
    RunJob([&] { DecodeInputSet(Settings, inputs, JobHost()); });
}

// The clipboard's text; empty when it holds none.
std::string ClipboardText(HWND window)
{
    std::string text;
    if (!OpenClipboard(window))
        return text;
    if (HGLOBAL block = GetClipboardData(CF_TEXT)) {
        if (const char* bytes = static_cast<const char*>(GlobalLock(block))) {
            text = bytes;
            GlobalUnlock(block);
        }
    }
    CloseClipboard();
    return text;
}

// The clipboard's text is decoded as a file named "clipboard": it goes to a
// temporary file only this user can read, which is removed afterwards.
void PasteCommand(HWND window)
{
    if (Log.BusyFlag || App.JobRunning)
        return;
    const std::string text = ClipboardText(window);
    if (text.empty()) {
        LogLine("No text on the clipboard to decode.");
        RefreshLog(window);
        return;
    }
    std::string name;
    const int file = CreateTemporaryFile("zolterra-clipboard", &name);
    bool written = file >= 0 && WriteWhole(file, text.data(), text.size()) == 0;
    if (file >= 0 && close(file) != 0)
        written = false;
    if (written)
        RunJob([&] { DecodeNamedInput(Settings, "clipboard", name.c_str(), JobHost()); });
    else
        LogLine("ERROR: the clipboard could not be decoded: %s", std::strerror(errno));
    if (file >= 0)
        unlink(name.c_str());
    RefreshLog(window);
}

// The dropped files: decoded as one set, or each encoded in turn until the
// user stops the job.
void DecodeOrEncodeDropped(HDROP drop, HWND window)
{
    UINT count = DragQueryFile(drop, 0xFFFF, nullptr, 0);
    std::vector<SETINPUT> inputs;
    for (UINT i = 0; i < count && !::StopRequested; ++i) {
        UINT length = DragQueryFile(drop, i, nullptr, 0);
        std::vector<char> name(length + 1, '\0');
        DragQueryFile(drop, i, name.data(), length + 1);
        std::error_code error;
        if (std::filesystem::is_directory(name.data(), error)) {
            LogLine("Folder passed over: %s", name.data());
            RefreshLog(window);
            continue;
        }
        if (Settings.DragDropDecode)
            inputs.push_back({name.data(), name.data()});
        else
            EncodeToOutDir(name.data());
    }
    if (!inputs.empty())
        DecodeInputSet(Settings, inputs, JobHost());
}

// The desktop's file manager on the folder of the last file written.
void OpenOutputFolder(HWND window)
{
    if (App.LastWrittenFile.empty())
        return;
    const std::string folder = PickerFolder(FolderOf(App.LastWrittenFile));
    const UINT result = WinExec(("xdg-open " + folder).c_str(), SW_SHOWNORMAL);
    if (result < 32) {
        LogLine("ERROR: could not open %s with xdg-open: %s", folder.c_str(), LaunchFailure(result));
        RefreshLog(window);
    }
}

}  // namespace

LRESULT OnCommand(HWND window, WPARAM command)
{
    switch (LOWORD(command)) {
    case IDM_HELPINDEX:
        ShowHelp();
        break;
    case IDM_OUTDIR:
        ChooseOutDir(window);
        break;
    case IDM_ABOUT:
        RunDialog("AboutBox", ABOUTDLGPROC);
        break;
    case IDM_ENCODEPREFS:
        RunDialog("Encode_Prefs", ENCODEDLGPROC);
        break;
    case IDM_DECODEPREFS:
        RunDialog("Decode_Prefs", DECODEDLGPROC);
        break;
    case IDM_DRAGDROPPREFS:
        RunDialog("DragDropPrefs", DRAGDROPDLGPROC);
        break;
    case IDM_ENCODE:
        EncodeCommand();
        break;
    case IDM_DECODE:
        DecodeCommand();
        break;
    case IDM_COPYLOG:
        CopyLogToClipboard(window);
        break;
    case IDM_SAVELOG:
        SaveLogAs(window, App.PickerStartDir.c_str());
        break;
    case IDM_PASTE:
        PasteCommand(window);
        break;
    case IDM_OPENOUTFOLDER:
        OpenOutputFolder(window);
        break;
    case IDM_STOP:
        // As the console's Ctrl+C: the job ends at its next yield.
        if (App.JobRunning)
            ::StopRequested = 1;
        break;
    case IDM_EXIT:
        // Closing asks first when a job runs.
        PostMessage(App.MainWindow, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
    return 0;
}

void EncodeToOutDir(const char* path)
{
    std::string output;
    HOST& host = JobHost();
    if (ChooseEncodedOutput(Settings, path, host, &output))
        EncodeFile(Settings, host, EncodedBeginName(path).c_str(), path, output.c_str());
}

void RunJob(const std::function<void()>& job)
{
    ::StopRequested = 0;
    App.JobRunning = true;
    ShowJobRunning(true);
    job();
    App.JobRunning = false;
    ShowJobRunning(false);
    if (App.CloseAfterJob) {
        App.CloseAfterJob = false;
        PostMessage(App.MainWindow, WM_CLOSE, 0, 0);
    }
}

void StopJobToClose()
{
    char question[256];
    LoadString(App.AppInstance, IDS_STOPTOCLOSE, question, sizeof question);
    if (MessageBox(App.MainWindow, question, "Zolterra",
                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    ::StopRequested = 1;
    App.CloseAfterJob = true;
}

void DroppedFiles(HDROP drop, HWND window)
{
    if (Log.BusyFlag || App.JobRunning) {
        DragFinish(drop);
        return;
    }
    RunJob([&] { DecodeOrEncodeDropped(drop, window); });
    DragFinish(drop);
}
