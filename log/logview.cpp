// The log view. Vertical positions count lines, horizontal ones character
// widths; the top row of the client area stays empty and the text starts one
// character width from the left edge. Beside drawing the lines it hands over
// the whole log: to the clipboard, to a file, and to assistive technology.
#include "log/logview.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "log/log.h"
#include "res/ids.h"

namespace {

// The horizontal page: what the arrow keys and a click beside the thumb move.
constexpr int HorzPage = 8;

// The byte offset after count characters of text (its UTF-8 sequences
// counted by their lead bytes), or its length when it has fewer; *counted
// says how many there were.
size_t AfterCharacters(const char* text, size_t length, int count, int* counted)
{
    size_t at = 0;
    int seen = 0;
    while (at < length) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
            if (seen == count)
                break;
            ++seen;
        }
        ++at;
    }
    *counted = seen;
    return at;
}

}  // namespace

LRESULT OnSize(HWND window, LPARAM lParam)
{
    Log.ClientWidth = LOWORD(lParam);
    Log.ClientHeight = HIWORD(lParam);
    // The class redraws the whole window after a change of size, so no repaint
    // is asked for here.
    UpdateScrollRanges(window, -1);
    return 0;
}

LRESULT OnPaint(HWND window, COLORREF textColour)
{
    // Every paint covers the whole client area, so that all lines in view are
    // drawn whatever part of the window was uncovered.
    RECT client;
    GetClientRect(window, &client);
    InvalidateRect(window, &client, FALSE);

    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, textColour);
    SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);

    int first = paint.rcPaint.top / Log.LineHeight + Log.VScrollPos - 1;
    if (first < 0)
        first = 0;
    int end = paint.rcPaint.bottom / Log.LineHeight + Log.VScrollPos;
    if (end > Log.LogLineCount)
        end = Log.LogLineCount;
    // Only the characters that can be seen are drawn: shaping a line costs
    // what its length costs, and a line may be 64 KiB long. The font has
    // fixed pitch, so character k of a line starts at CharWidth * (1 + k -
    // HScrollPos); the one before HScrollPos is the first in view.
    const int skip = Log.HScrollPos > 0 ? Log.HScrollPos - 1 : 0;
    const int columns = Log.ClientWidth / Log.CharWidth + 2;
    for (int i = first; i < end; ++i) {
        const char* text = Log.LogLineText[i];
        const size_t length = std::strlen(text);
        int skipped;
        const size_t from = AfterCharacters(text, length, skip, &skipped);
        int shown;
        const size_t count = AfterCharacters(text + from, length - from, columns, &shown);
        TextOut(dc, Log.CharWidth * (1 + skipped - Log.HScrollPos), Log.LineHeight * (i - Log.VScrollPos + 1),
                text + from, static_cast<int>(count));
    }

    EndPaint(window, &paint);
    return 0;
}

LRESULT OnVScroll(HWND window, WPARAM code, LPARAM lParam)
{
    int increment;
    switch (code) {
    case SB_LINEUP:
        increment = -1;
        break;
    case SB_LINEDOWN:
        increment = 1;
        break;
    case SB_PAGEUP:
        increment = -Log.ClientHeight / Log.LineHeight;
        if (increment > -1)
            increment = -1;
        break;
    case SB_PAGEDOWN:
        increment = Log.ClientHeight / Log.LineHeight;
        if (increment < 1)
            increment = 1;
        break;
    case SB_THUMBTRACK:
        // The view follows the thumb while it is dragged; its release changes
        // nothing more.
        // The layer passes the whole position (lines past 65,535 included).
        increment = static_cast<int>(lParam) - Log.VScrollPos;
        break;
    case SB_TOP:
        increment = -Log.VScrollPos;
        break;
    case SB_BOTTOM:
        increment = Log.VScrollMax - Log.VScrollPos;
        break;
    default:
        increment = 0;
        break;
    }

    if (increment > Log.VScrollMax - Log.VScrollPos)
        increment = Log.VScrollMax - Log.VScrollPos;
    if (increment < -Log.VScrollPos)
        increment = -Log.VScrollPos;
    if (increment == 0)
        return 0;

    Log.VScrollPos += increment;
    ScrollWindow(window, 0, -Log.LineHeight * increment, nullptr, nullptr);
    SetScrollPos(window, SB_VERT, Log.VScrollPos, TRUE);
    UpdateWindow(window);
    return 0;
}

LRESULT OnHScroll(HWND window, WPARAM code, LPARAM lParam)
{
    int increment;
    switch (code) {
    case SB_LINELEFT:
        increment = -1;
        break;
    case SB_LINERIGHT:
        increment = 1;
        break;
    case SB_PAGELEFT:
        increment = -HorzPage;
        break;
    case SB_PAGERIGHT:
        increment = HorzPage;
        break;
    case SB_THUMBPOSITION:
        // This bar ignores the drag and jumps when the thumb is released.
        increment = static_cast<int>(lParam) - Log.HScrollPos;
        break;
    default:
        increment = 0;
        break;
    }

    if (increment > Log.HScrollMax - Log.HScrollPos)
        increment = Log.HScrollMax - Log.HScrollPos;
    if (increment < -Log.HScrollPos)
        increment = -Log.HScrollPos;
    if (increment == 0)
        return 0;

    Log.HScrollPos += increment;
    ScrollWindow(window, -Log.CharWidth * increment, 0, nullptr, nullptr);
    SetScrollPos(window, SB_HORZ, Log.HScrollPos, TRUE);
    // The uncovered strip waits for the next ordinary paint.
    return 0;
}

LRESULT OnKeyDown(HWND window, WPARAM key)
{
    switch (key) {
    case VK_PRIOR:
        SendMessage(window, WM_VSCROLL, SB_PAGEUP, 0);
        break;
    case VK_NEXT:
        SendMessage(window, WM_VSCROLL, SB_PAGEDOWN, 0);
        break;
    case VK_END:
        SendMessage(window, WM_VSCROLL, SB_BOTTOM, 0);
        break;
    case VK_HOME:
        SendMessage(window, WM_VSCROLL, SB_TOP, 0);
        break;
    case VK_LEFT:
        SendMessage(window, WM_HSCROLL, SB_PAGELEFT, 0);
        break;
    case VK_UP:
        SendMessage(window, WM_VSCROLL, SB_LINEUP, 0);
        break;
    case VK_RIGHT:
        SendMessage(window, WM_HSCROLL, SB_PAGERIGHT, 0);
        break;
    case VK_DOWN:
        SendMessage(window, WM_VSCROLL, SB_LINEDOWN, 0);
        break;
    default:
        break;
    }
    return 0;
}

namespace {

// The log as one text, each line followed by lineEnd, or separated by it
// when between is set.
std::string LogText(const char* lineEnd, bool between)
{
    size_t endLength = std::strlen(lineEnd);
    size_t size = 0;
    for (int i = 0; i < Log.LogLineCount; ++i)
        size += std::strlen(Log.LogLineText[i]) + endLength;
    std::string text;
    text.reserve(size);
    for (int i = 0; i < Log.LogLineCount; ++i) {
        if (between && i > 0)
            text += lineEnd;
        text += Log.LogLineText[i];
        if (!between)
            text += lineEnd;
    }
    return text;
}

}  // namespace

LRESULT OnContextMenu(HWND window, LPARAM lParam, bool canOpenFolder)
{
    HMENU menu = CreatePopupMenu();
    char copyAll[128], saveAs[128], openFolder[128];
    LoadString(Log.Instance, IDS_COPYLOG, copyAll, sizeof copyAll);
    LoadString(Log.Instance, IDS_SAVELOG, saveAs, sizeof saveAs);
    LoadString(Log.Instance, IDS_OPENOUTFOLDER, openFolder, sizeof openFolder);
    AppendMenu(menu, MF_STRING, IDM_COPYLOG, copyAll);
    AppendMenu(menu, MF_STRING, IDM_SAVELOG, saveAs);
    AppendMenu(menu, MF_STRING | (canOpenFolder ? 0 : MF_GRAYED), IDM_OPENOUTFOLDER, openFolder);
    TrackPopupMenu(menu, TPM_LEFTALIGN, static_cast<short>(LOWORD(lParam)),
                   static_cast<short>(HIWORD(lParam)), 0, window, nullptr);
    DestroyMenu(menu);
    return 0;
}

LRESULT OnGetTextLength()
{
    size_t size = 0;
    for (int i = 0; i < Log.LogLineCount; ++i)
        size += std::strlen(Log.LogLineText[i]) + (i > 0 ? 1 : 0);
    return static_cast<LRESULT>(size);
}

LRESULT OnGetText(WPARAM room, LPARAM buffer)
{
    char* out = reinterpret_cast<char*>(buffer);
    if (!out || room == 0)
        return 0;
    std::string text = LogText("\n", true);
    size_t n = text.size() < room - 1 ? text.size() : room - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<LRESULT>(n);
}

void CopyLogToClipboard(HWND window)
{
    std::string text = LogText("\n", true);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(text.size() + 1));
    if (!block)
        return;
    char* room = static_cast<char*>(GlobalLock(block));
    if (!room) {
        GlobalFree(block);
        return;
    }
    std::memcpy(room, text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    if (!OpenClipboard(window)) {
        GlobalFree(block);
        return;
    }
    EmptyClipboard();
    if (!SetClipboardData(CF_TEXT, block))
        GlobalFree(block);
    CloseClipboard();
}

void SaveLogAs(HWND window, const char* folder)
{
    // The string's '|' separators become the picker's NULs.
    char filter[256] = "";
    const int filterLength = LoadString(Log.Instance, IDS_LOG_FILTER, filter, sizeof filter - 1);
    for (int i = 0; i < filterLength; ++i)
        if (filter[i] == '|')
            filter[i] = '\0';
    char title[128];
    LoadString(Log.Instance, IDS_SAVELOGTITLE, title, sizeof title);
    std::vector<char> chosen(4096, '\0');
    std::strcpy(chosen.data(), "zolterra-log.txt");
    OPENFILENAME request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = window;
    request.lpstrFilter = filter;
    request.lpstrFile = chosen.data();
    request.nMaxFile = static_cast<DWORD>(chosen.size());
    request.lpstrInitialDir = folder;
    request.lpstrTitle = title;
    request.lpstrDefExt = ".txt";
    // Saving the log must not move the folder where encodes land.
    request.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetSaveFileName(&request))
        return;

    // Taken before the line below joins the log.
    std::string text = LogText("\n", false);
    // The name gets the log only once it is whole: a file the picker let the
    // user replace stays as it was when the save fails, and a link there is
    // replaced, never written through.
    HFILE file = CreateOutputFile(chosen.data());
    bool saved = file != HFILE_ERROR;
    if (saved) {
        saved = _lwrite(file, text.data(), static_cast<UINT>(text.size())) == text.size() &&
                FlushOutputFile(file) == 0;
        if (saved) {
            const int published = PublishOutputFile(file, chosen.data(), PUBLISH_REPLACE);
            saved = published != HFILE_ERROR && published != PUBLISHED_CLOSE_FAILED;
        } else {
            const int reason = errno;
            DiscardOutputFile(file);
            errno = reason;
        }
    }
    if (saved)
        LogLine("Log saved as %s", chosen.data());
    else
        LogLine("ERROR: the log could not be saved as %s: %s", chosen.data(), std::strerror(errno));
    RefreshLog(window);
}

void FreeLogLines()
{
    Log.LogLineText.Clear();
    Log.LogLineCount = 0;
    Log.LogLineBytes = 0;
}
