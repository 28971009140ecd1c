// Start-up: the class, the main window, the settings, the command-line decode
// and the message loop.
#include "app/app.h"
#include "app/apphost.h"

#include <cstdio>
#include <cstring>

#include "app/appstate.h"
#include "jobs/ahead.h"
#include "jobs/paths.h"
#include "log/log.h"
#include "res/ids.h"
#include "settings/settings.h"

namespace {

const char MainClassName[] = "ZOLTWORK";
const char MainMenuName[] = "ZOLT_MENU";
const char MainTitle[] = "Zolterra";

// While a read waits for its input the window goes on answering: each
// message waiting is handled, and the user's stop ends the wait.
BOOL AnswerWhileReading()
{
    MSG msg;
    for (int handled = 0; handled < 64 && PeekMessage(&msg, App.MainWindow, 0, 0, PM_NOREMOVE); ++handled)
        if (JobHost().Yield())
            return TRUE;
    return JobHost().StopRequested();
}

// The title changes at most this often, so that a long job costs the window
// manager nothing worth noticing.
constexpr DWORD ProgressInterval = 250;

}  // namespace

// While a job reads its input the title reads "Zolterra - NAME NN%", NAME
// being the input's file name; at its end the title is the plain one again.
void ShowProgressInTitle(const char* name, long long done, long long total)
{
    static DWORD lastShown = 0;
    if (!App.MainWindow)
        return;
    if (!name) {
        SetWindowText(App.MainWindow, MainTitle);
        return;
    }
    DWORD now = GetTickCount();
    if (done > 0 && now - lastShown < ProgressInterval)
        return;
    lastShown = now;
    const char* slash = std::strrchr(name, '/');
    const char* leaf = slash ? slash + 1 : name;
    char title[512];
    if (total > 0) {
        long long percent = done >= total ? 100 : done * 100 / total;
        std::snprintf(title, sizeof title, "%s - %s %lld%%", MainTitle, leaf, percent);
    } else {
        std::snprintf(title, sizeof title, "%s - %s", MainTitle, leaf);
    }
    SetWindowText(App.MainWindow, title);
}

int WINMAIN(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int showCommand)
{
    // Made absolute at once: a confirmed save picker moves the current
    // directory, and the later sections must still find their folder.
    App.CmdFiles.clear();
    for (const char* file = cmdLine; file && *file; file += std::strlen(file) + 1)
        App.CmdFiles.push_back(AbsolutePath(file));
    App.PickerStartDir.clear();

    // A later instance uses the class the first one registered.
    if (!previous && !RegisterMainClass(instance))
        return 0;
    if (!InitMainWindow(instance, showCommand))
        return 0;

    HACCEL accelerators = LoadAccelerators(instance, MainMenuName);
    MSG msg{};
    while (GetMessage(&msg, nullptr, 0, 0)) {
        if (!TranslateAccelerator(App.MainWindow, accelerators, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    return static_cast<int>(msg.wParam);
}

BOOL RegisterMainClass(HINSTANCE instance)
{
    App.AppIcon = LoadIcon(instance, MAKEINTRESOURCE(IDI_ZOLTICON));

    WNDCLASS wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MAINWNDPROC;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = instance;
    wc.hIcon = App.AppIcon;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
    wc.lpszMenuName = MainMenuName;
    wc.lpszClassName = MainClassName;
    return RegisterClass(&wc);
}

BOOL InitMainWindow(HINSTANCE instance, int showCommand)
{
    App.AppInstance = instance;
    Log.Instance = instance;
    App.MainWindow = CreateWindow(MainClassName, MainTitle, WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                                  nullptr, instance, nullptr);
    // From here on each new line moves the window's scroll bars.
    Log.Window = App.MainWindow;
    if (!App.MainWindow)
        return FALSE;

    SetBlockingHook(AnswerWhileReading);
    // The inputs of a selection or a drop are decoded on every processor.
    DecodeJobs = 0;

    // Writes the first log line, which needs the metrics that WM_CREATE set.
    if (const std::optional<FAILURE> failure = LoadSettings())
        JobHost().Report(*failure);

    // With a file to decode the window starts as an inactive icon; the decode
    // is posted so that it runs from the message loop once start-up is done.
    if (!App.CmdFiles.empty()) {
        showCommand = SW_SHOWMINNOACTIVE;
        PostMessage(App.MainWindow, WM_DECODECMDLINE, 512, 512);
    }
    ShowWindow(App.MainWindow, showCommand);

    App.WaitCursor = LoadCursor(nullptr, IDC_WAIT);
    App.ArrowCursor = LoadCursor(nullptr, IDC_ARROW);
    App.TextColour = GetSysColor(COLOR_WINDOWTEXT);

    UpdateWindow(App.MainWindow);
    return TRUE;
}
