// The console flavour's windows: without a display no window can be made, so
// every call on a window, its painting, scroll bars, cursor, icon, drops, menus,
// clipboard or accessibility finds none and does nothing.
#include "platform/flavour.h"
#include "platform/winapi.h"

// FALSE reports a failed registration, so a caller that checks it can stop before it asks for a
// window.
BOOL RegisterClass(const WNDCLASS*) { return FALSE; }
BOOL UnregisterClass(LPCSTR, HINSTANCE) { return FALSE; }

HWND CreateWindow(LPCSTR, LPCSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, LPVOID)
{
    return nullptr;
}

BOOL ShowWindow(HWND, int) { return FALSE; }
void UpdateWindow(HWND) {}
BOOL DestroyWindow(HWND) { return FALSE; }
LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

// The rectangle is still written: OnPaint passes an uninitialised RECT and would otherwise hand
// its leftover stack contents on.
void GetClientRect(HWND, LPRECT rect)
{
    if (rect) *rect = {0, 0, 0, 0};
}

BOOL IsWindow(HWND) { return FALSE; }
// No window procedure runs, so a key that OnKeyDown turns into WM_VSCROLL scrolls nothing here.
LRESULT SendMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }

void InvalidateRect(HWND, const RECT*, BOOL) {}
HDC BeginPaint(HWND, LPPAINTSTRUCT) { return nullptr; }
void EndPaint(HWND, const PAINTSTRUCT*) {}
HDC GetDC(HWND) { return nullptr; }
int ReleaseDC(HWND, HDC) { return 0; }
HGDIOBJ GetStockObject(int) { return nullptr; }
HGDIOBJ SelectObject(HDC, HGDIOBJ) { return nullptr; }
BOOL DeleteObject(HGDIOBJ) { return FALSE; }
// The structure stays unwritten, so its fields may be read only after a result other than FALSE.
BOOL GetTextMetrics(HDC, LPTEXTMETRIC) { return FALSE; }
int SetBkMode(HDC, int) { return 0; }
COLORREF SetTextColor(HDC, COLORREF) { return 0; }
UINT SetTextAlign(HDC, UINT) { return 0; }
BOOL TextOut(HDC, int, int, LPCSTR, int) { return FALSE; }
HBRUSH CreateSolidBrush(COLORREF) { return nullptr; }
COLORREF GetSysColor(int) { return 0; }
void ScrollWindow(HWND, int, int, const RECT*, const RECT*) {}

void SetScrollRange(HWND, int, int, int, BOOL) {}
int SetScrollPos(HWND, int, int, BOOL) { return 0; }

// Both ends become 0, a range with nowhere to scroll. Either pointer may be null when just the
// other end is wanted.
void GetScrollRange(HWND, int, int* minPos, int* maxPos)
{
    if (minPos) *minPos = 0;
    if (maxPos) *maxPos = 0;
}

int GetScrollPos(HWND, int) { return 0; }

HICON LoadIcon(HINSTANCE, LPCSTR) { return nullptr; }
BOOL DestroyIcon(HICON) { return FALSE; }
HCURSOR LoadCursor(HINSTANCE, LPCSTR) { return nullptr; }
HCURSOR SetCursor(HCURSOR) { return nullptr; }

void DragAcceptFiles(HWND, BOOL) {}
void zplat::DropFiles(HWND, const std::vector<std::string>&) {}
BOOL SetWindowText(HWND, LPCSTR) { return FALSE; }

// OnContextMenu carries on with this null menu; adding to it, showing it and destroying it then
// all answer FALSE.
HMENU CreatePopupMenu() { return nullptr; }
BOOL AppendMenu(HMENU, UINT, UINT, LPCSTR) { return FALSE; }
BOOL TrackPopupMenu(HMENU, UINT, int, int, int, HWND, const RECT*) { return FALSE; }
BOOL DestroyMenu(HMENU) { return FALSE; }

// On this FALSE CopyLogToClipboard frees its block and returns, before it would empty the
// clipboard.
BOOL OpenClipboard(HWND) { return FALSE; }
BOOL EmptyClipboard() { return FALSE; }
// Null means that the block was not taken over: the caller still owns it and must free it.
HGLOBAL SetClipboardData(UINT, HGLOBAL) { return nullptr; }
HGLOBAL GetClipboardData(UINT) { return nullptr; }
BOOL CloseClipboard() { return FALSE; }

void NotifyWinEvent(DWORD, HWND, LONG, LONG) {}
