// The main window procedure: creation, the close request, destruction, the
// cursor and the command-line decode; the log view, the commands and drops
// are handled by their own modules.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/apphost.h"
#include "jobs/inputfile.h"
#include "jobs/inputset.h"
#include "app/appstate.h"
#include "log/log.h"
#include "log/logview.h"
#include "res/ids.h"

namespace {

LRESULT OnCreate(HWND window)
{
    HDC dc = GetDC(window);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    TEXTMETRIC metrics{};
    GetTextMetrics(dc, &metrics);
    Log.CharWidth = metrics.tmAveCharWidth;
    Log.LineHeight = metrics.tmHeight + metrics.tmExternalLeading;
    ReleaseDC(window, dc);

    Log.WidestLine = 0;
    DragAcceptFiles(window, TRUE);
    return 0;
}

LRESULT OnClose(HWND window)
{
    // A running job is stopped first, when the user says so; the window
    // closes once it has ended.
    if (App.JobRunning || Log.BusyFlag) {
        StopJobToClose();
        return 0;
    }
    DragAcceptFiles(window, FALSE);
    if (App.AppIcon) {
        DestroyIcon(App.AppIcon);
        App.AppIcon = nullptr;
    }
    FreeLogLines();
    DestroyWindow(window);
    return 0;
}

LRESULT OnDestroy()
{
    PostQuitMessage(0);
    return 0;
}

// At every paint and every mouse move the cursor shows whether a job runs.
LRESULT ShowBusyCursor()
{
    SetCursor(Log.BusyFlag ? App.WaitCursor : App.ArrowCursor);
    return 0;
}

// How long the notification shows: longer when it offers the log.
constexpr UINT NotifyTimeout = 8000;
constexpr UINT NotifyFailedTimeout = 20000;

std::string ResourceText(UINT id)
{
    char text[256] = "";
    LoadString(App.AppInstance, id, text, sizeof text);
    return text;
}

// A decode started from the file manager shows its result as the desktop's
// notification; false when there is no service to show it.
bool NotifyCmdLineResult(HWND window)
{
    const bool failed = App.CmdLineResult != DecodeResult::Complete;
    std::string leaf;
    for (const std::string& file : App.CmdFiles)
        leaf += (leaf.empty() ? "" : ", ") + file.substr(file.rfind('/') + 1);
    char title[1024];
    std::snprintf(title, sizeof title, ResourceText(IDS_NOTIFY_TITLE).c_str(), leaf.c_str());
    std::string body;
    if (App.FilesWritten > 0) {
        const std::string& last = App.LastWrittenFile;
        const std::string folder = last.substr(0, std::max<size_t>(last.rfind('/'), 1));
        std::vector<char> text(folder.size() + 256);
        std::snprintf(text.data(), text.size(), ResourceText(IDS_NOTIFY_WRITTEN).c_str(), App.FilesWritten,
                      folder.c_str());
        body = text.data();
    } else {
        body = ResourceText(IDS_NOTIFY_NONE);
    }
    std::string action;
    if (failed) {
        body += ResourceText(IDS_NOTIFY_FAILED);
        action = ResourceText(IDS_NOTIFY_SHOWLOG);
    }
    NOTIFYICONDATA data{};
    data.hWnd = window;
    data.uFlags = NIF_INFO | NIF_MESSAGE;
    data.uCallbackMessage = WM_NOTIFYANSWER;
    data.pszInfoTitle = title;
    data.pszInfo = body.c_str();
    data.pszInfoAction = action.c_str();
    data.uTimeout = failed ? NotifyFailedTimeout : NotifyTimeout;
    data.dwInfoFlags = failed ? NIIF_ERROR : NIIF_INFO;
    return Shell_NotifyIcon(NIM_ADD, &data);
}

LRESULT OnDecodeCmdLine(HWND window)
{
    App.FilesWritten = 0;
    // The command line's files are one set, in the order given.
    std::vector<SETINPUT> inputs;
    for (const std::string& file : App.CmdFiles)
        inputs.push_back({file, file});
    RunJob([&] { App.CmdLineResult = DecodeInputSet(Settings, inputs, JobHost()); });
    // Without a display the console's lines say it all; a stop was the
    // user's own. Until the notification is answered the program waits
    // with no window.
    if (!App.Host && App.CmdLineResult != DecodeResult::Stopped && NotifyCmdLineResult(window)) {
        App.NotificationShown = true;
        ShowWindow(window, SW_HIDE);
        return 0;
    }
    PostMessage(window, WM_CLOSE, 0, 0);
    return 0;
}

// The log's action shows the window with the log of the run; otherwise
// the program ends with the notification.
LRESULT OnNotifyAnswer(HWND window, LPARAM what)
{
    if (!App.NotificationShown)
        return 0;
    App.NotificationShown = false;
    if (what == NIN_BALLOONUSERCLICK) {
        ShowWindow(window, SW_SHOWNORMAL);
        RefreshLog(window);
        return 0;
    }
    PostMessage(window, WM_CLOSE, 0, 0);
    return 0;
}

}  // namespace

LRESULT MAINWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        return OnCreate(window);
    case WM_CLOSE:
        return OnClose(window);
    case WM_DESTROY:
        return OnDestroy();
    case WM_MOUSEMOVE:
        return ShowBusyCursor();
    case WM_DECODECMDLINE:
        return OnDecodeCmdLine(window);
    case WM_NOTIFYANSWER:
        return OnNotifyAnswer(window, lParam);
    case WM_SIZE:
        return OnSize(window, lParam);
    case WM_PAINT:
        OnPaint(window, App.TextColour);
        return ShowBusyCursor();
    case WM_VSCROLL:
        return OnVScroll(window, wParam, lParam);
    case WM_HSCROLL:
        return OnHScroll(window, wParam, lParam);
    case WM_KEYDOWN:
        return OnKeyDown(window, wParam);
    case WM_CONTEXTMENU:
        return OnContextMenu(window, lParam, !App.LastWrittenFile.empty());
    case WM_GETTEXTLENGTH:
        return OnGetTextLength();
    case WM_GETTEXT:
        return OnGetText(wParam, lParam);
    case WM_QUERYDROPOBJECT:
        // A drop while busy would be refused: the desktop shows it so.
        return Log.BusyFlag ? 0 : 1;
    case WM_COMMAND:
        return OnCommand(window, wParam);
    case WM_DROPFILES:
        DroppedFiles(reinterpret_cast<HDROP>(wParam), window);
        return 0;
    default:
        return DefWindowProc(window, message, wParam, lParam);
    }
}
