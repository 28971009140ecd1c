// The Windows-style API that the program is written against, implemented in
// this folder over Qt 6 Widgets. Only what the program uses is declared, under
// the classic names and with the classic values, so that the program code keeps
// the shape of a single-window Windows program.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Basic types

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef unsigned int UINT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef DWORD COLORREF;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Handles are opaque pointers, each kind a type of its own.
typedef struct ZoltInstance* HINSTANCE;
typedef struct ZoltWindow* HWND;
typedef struct ZoltGlobal* HGLOBAL;
typedef struct ZoltDC* HDC;
typedef struct ZoltGdiObject* HGDIOBJ;
typedef HGDIOBJ HBRUSH;
typedef HGDIOBJ HFONT;
typedef struct ZoltIcon* HICON;
typedef struct ZoltCursor* HCURSOR;
typedef struct ZoltMenu* HMENU;
typedef struct ZoltAccel* HACCEL;
typedef struct ZoltDrop* HDROP;
typedef int HFILE;

#define HFILE_ERROR (-1)

#define LOWORD(l) ((WORD)(((uintptr_t)(l)) & 0xFFFF))
#define HIWORD(l) ((WORD)((((uintptr_t)(l)) >> 16) & 0xFFFF))
#define MAKELONG(lo, hi) ((LONG)(((WORD)(lo)) | (((DWORD)((WORD)(hi))) << 16)))
#define MAKELPARAM(lo, hi) ((LPARAM)MAKELONG(lo, hi))

// A resource named by number travels in the name pointer, as on Windows.
#define MAKEINTRESOURCE(i) ((LPCSTR)((uintptr_t)((WORD)(i))))
#define IS_INTRESOURCE(p) ((((uintptr_t)(p)) >> 16) == 0)

struct RECT {
    int left, top, right, bottom;
};
typedef RECT* LPRECT;
struct POINT {
    int x, y;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
typedef MSG* LPMSG;

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// ---------------------------------------------------------------------------
// Messages

#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_SIZE 0x0005
#define WM_PAINT 0x000F
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_KEYDOWN 0x0100
#define WM_CHAR 0x0102
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_CONTEXTMENU 0x007B
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_MOUSEMOVE 0x0200
#define WM_QUERYDROPOBJECT 0x022B
#define WM_DROPFILES 0x0233
#define WM_USER 0x0400

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

// Scroll bars and scroll codes
#define SB_HORZ 0
#define SB_VERT 1
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8

// Virtual keys
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_F1 0x70
#define VK_APPS 0x5D

// ---------------------------------------------------------------------------
// Window classes, styles, showing

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002

#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_CAPTION 0x00C00000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)

#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L

#define SS_LEFT 0x00L
#define SS_CENTER 0x01L
#define SS_ICON 0x03L
#define BS_PUSHBUTTON 0x00L
#define BS_DEFPUSHBUTTON 0x01L
#define BS_AUTOCHECKBOX 0x03L
#define BS_AUTORADIOBUTTON 0x09L
// An edit control that takes only digits.
#define ES_NUMBER 0x2000L

#define CW_USEDEFAULT ((int)0x8000)

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINNOACTIVE 7

// The desktop's notifications, as balloons of the notification area: one
// shows a title, a text and at most one action, for at most uTimeout ms.
// What becomes of it is posted to hWnd as uCallbackMessage with wParam uID
// and lParam NIN_BALLOONUSERCLICK (the action was chosen), NIN_BALLOONHIDE
// (closed by the user or the desktop) or NIN_BALLOONTIMEOUT (its time ran
// out, or the desktop kept it longer than that), once. Shell_NotifyIcon
// answers FALSE when no notification service runs.
#define NIM_ADD 0x00000000
#define NIM_DELETE 0x00000002
#define NIF_MESSAGE 0x00000001
#define NIF_INFO 0x00000010
#define NIIF_INFO 0x00000001
#define NIIF_ERROR 0x00000003
#define NIN_BALLOONHIDE (WM_USER + 3)
#define NIN_BALLOONTIMEOUT (WM_USER + 4)
#define NIN_BALLOONUSERCLICK (WM_USER + 5)

struct NOTIFYICONDATA {
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    // This layer's texts are the caller's, copied by the call.
    LPCSTR pszInfoTitle;
    LPCSTR pszInfo;
    // The action offered; null or empty for none.
    LPCSTR pszInfoAction;
    UINT uTimeout;
    DWORD dwInfoFlags;
};

BOOL Shell_NotifyIcon(DWORD message, NOTIFYICONDATA* data);

struct WNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

BOOL RegisterClass(const WNDCLASS* wc);
// Fails while a window of the class exists.
BOOL UnregisterClass(LPCSTR className, HINSTANCE instance);
HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL ShowWindow(HWND window, int showCommand);
void UpdateWindow(HWND window);
BOOL DestroyWindow(HWND window);
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void GetClientRect(HWND window, LPRECT rect);
BOOL IsWindow(HWND window);
// The title of an overlapped window.
BOOL SetWindowText(HWND window, LPCSTR text);
// Milliseconds since some moment before the program started; monotonic.
DWORD GetTickCount();

// ---------------------------------------------------------------------------
// Message queue

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PeekMessage(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL GetMessage(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
void PostQuitMessage(int exitCode);

// ---------------------------------------------------------------------------
// Painting and GDI

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
};
typedef PAINTSTRUCT* LPPAINTSTRUCT;

struct TEXTMETRIC {
    int tmHeight;
    int tmAscent;
    int tmDescent;
    int tmInternalLeading;
    int tmExternalLeading;
    int tmAveCharWidth;
    int tmMaxCharWidth;
};
typedef TEXTMETRIC* LPTEXTMETRIC;

#define SYSTEM_FONT 13
#define TRANSPARENT 1
#define OPAQUE 2
#define TA_LEFT 0
#define TA_TOP 0
#define TA_NOUPDATECP 0

#define COLOR_WINDOW 5
#define COLOR_WINDOWTEXT 8

#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | (((WORD)((BYTE)(g))) << 8) | (((DWORD)((BYTE)(b))) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))

void InvalidateRect(HWND window, const RECT* rect, BOOL erase);
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
void EndPaint(HWND window, const PAINTSTRUCT* paint);
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
HGDIOBJ GetStockObject(int object);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
BOOL GetTextMetrics(HDC dc, LPTEXTMETRIC metrics);
int SetBkMode(HDC dc, int mode);
COLORREF SetTextColor(HDC dc, COLORREF colour);
UINT SetTextAlign(HDC dc, UINT align);
BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int length);
HBRUSH CreateSolidBrush(COLORREF colour);
COLORREF GetSysColor(int index);
void ScrollWindow(HWND window, int dx, int dy, const RECT* scrollRect, const RECT* clipRect);

// ---------------------------------------------------------------------------
// Scroll bars: a range of 0 .. 0 hides the bar, a larger one shows it.

void SetScrollRange(HWND window, int bar, int minPos, int maxPos, BOOL redraw);
int SetScrollPos(HWND window, int bar, int pos, BOOL redraw);
void GetScrollRange(HWND window, int bar, int* minPos, int* maxPos);
int GetScrollPos(HWND window, int bar);

// ---------------------------------------------------------------------------
// Resources, accelerators, cursors

#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_WAIT MAKEINTRESOURCE(32514)

#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

#define MF_STRING 0x0000
#define MF_BYCOMMAND 0x0000
#define MF_ENABLED 0x0000
#define MF_GRAYED 0x0001
#define MF_POPUP 0x0010
#define MF_END 0x0080
#define MF_SEPARATOR 0x0800
#define MF_HELP 0x4000

// Pop-up menus: TrackPopupMenu shows the menu at a point of the screen and
// posts WM_COMMAND with the chosen item's id to the window; it returns at
// once. A point of (-1, -1) places the menu at the window's focus.
#define TPM_LEFTALIGN 0x0000
HMENU CreatePopupMenu();
BOOL AppendMenu(HMENU menu, UINT flags, UINT id, LPCSTR text);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND window, const RECT* rect);
BOOL DestroyMenu(HMENU menu);
// The window's menu bar; nullptr when it has none.
HMENU GetMenu(HWND window);
// Greys (MF_GRAYED) or enables (MF_ENABLED) the item with the command id;
// the state it had, or (UINT)-1 when the menu has no such item.
UINT EnableMenuItem(HMENU menu, UINT id, UINT enable);

HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name);
int TranslateAccelerator(HWND window, HACCEL table, LPMSG msg);
int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int size);

// Languages, as Windows numbers them: a primary language and a sublanguage.
typedef WORD LANGID;
#define LANG_NEUTRAL 0x00
#define LANG_GERMAN 0x07
#define LANG_ENGLISH 0x09
#define SUBLANG_DEFAULT 0x01
#define MAKELANGID(p, s) ((LANGID)((((WORD)(s)) << 10) | (WORD)(p)))
#define PRIMARYLANGID(l) ((WORD)(l) & 0x3FF)
// The user's language comes from the locale (LC_ALL, then LC_MESSAGES, then
// LANG, and GNU's LANGUAGE list before them unless the locale is C): German
// for "de", English for everything else. The resources are read in the thread's language,
// which is the user's until set.
LANGID GetUserDefaultUILanguage();
LANGID GetThreadUILanguage();
LANGID SetThreadUILanguage(LANGID language);
// The twin of an English format in the thread's language, from the
// resources' catalog; the English format itself when there is none.
LPCSTR LoadFormat(LPCSTR english);
HICON LoadIcon(HINSTANCE instance, LPCSTR name);
BOOL DestroyIcon(HICON icon);
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
HCURSOR SetCursor(HCURSOR cursor);

// ---------------------------------------------------------------------------
// Message boxes

#define MB_OK 0x0000
#define MB_OKCANCEL 0x0001
#define MB_YESNO 0x0004
#define MB_RETRYCANCEL 0x0005
#define MB_ICONQUESTION 0x0020
#define MB_ICONEXCLAMATION 0x0030
#define MB_DEFBUTTON2 0x0100

#define IDOK 1
#define IDCANCEL 2
#define IDRETRY 4
#define IDYES 6
#define IDNO 7

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// ---------------------------------------------------------------------------
// Dialog boxes

#define BST_UNCHECKED 0
#define BST_CHECKED 1

DLGPROC MakeProcInstance(DLGPROC proc, HINSTANCE instance);
void FreeProcInstance(DLGPROC proc);
int DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc);
BOOL EndDialog(HWND dialog, int result);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// The text of a static, button or edit control; lines are separated as in
// templates.
BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text);
// The number an edit control holds (*translated: it held one, in range);
// signed: a leading '-' is read.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);

// ---------------------------------------------------------------------------
// Clipboard: text as NUL-ended bytes (UTF-8 where valid) in a global block,
// which the clipboard owns once SetClipboardData has taken it. The block
// GetClipboardData gives (the text in UTF-8) stays the clipboard's and is
// good until the clipboard is closed.

#define CF_TEXT 1

BOOL OpenClipboard(HWND window);
BOOL EmptyClipboard();
HGLOBAL SetClipboardData(UINT format, HGLOBAL data);
HGLOBAL GetClipboardData(UINT format);
BOOL CloseClipboard();

// ---------------------------------------------------------------------------
// Accessibility: the text of a window's client area is what its procedure
// answers to WM_GETTEXTLENGTH and WM_GETTEXT (wParam the room in bytes with
// its NUL, lParam the room); NotifyWinEvent tells assistive technology that
// it changed.

#define EVENT_OBJECT_VALUECHANGE 0x800E
#define OBJID_CLIENT ((LONG)0xFFFFFFFC)
#define CHILDID_SELF 0

void NotifyWinEvent(DWORD event, HWND window, LONG object, LONG child);

// ---------------------------------------------------------------------------
// Memory

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);

// ---------------------------------------------------------------------------
// Files

#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_SHARE_DENY_WRITE 0x0020
#define OF_CREATE 0x1000
#define OF_EXIST 0x4000

#define OFS_MAXPATHNAME 128
struct OFSTRUCT {
    BYTE cBytes;
    BYTE fFixedDisk;
    WORD nErrCode;
    BYTE reserved[4];
    char szPathName[OFS_MAXPATHNAME];
};
typedef OFSTRUCT* LPOFSTRUCT;

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

// OpenFile with OF_EXIST answers whether a file (not a folder; a symbolic link
// counts, even a dangling one) is there; with OF_CREATE | OF_WRITE it creates
// the file empty or cuts it to length 0, never through a symbolic link.
HFILE OpenFile(LPCSTR path, LPOFSTRUCT record, UINT style);
// Opens a file for reading (OF_READ); HFILE_ERROR on failure.
HFILE _lopen(LPCSTR path, int mode);
// Bytes read, 0 at the end of the file, (UINT)HFILE_ERROR on a read error.
UINT _lread(HFILE file, void* buffer, UINT count);
// Lends the rest of the next read-ahead buffer in *data, valid until the next
// call on the file: its byte count, 0 at the end of the file, (UINT)HFILE_ERROR
// on a read error. Mixes with _lread; a seek ends the loan.
UINT _lreadahead(HFILE file, const void** data);
// Called while a read waits for its data (a pipe, a FIFO whose writer has
// not come or stalls), every few milliseconds, so that a window keeps
// answering; TRUE gives the wait up, and the read fails with EINTR. The
// previous hook is returned; nullptr waits without one.
typedef BOOL (*BLOCKINGHOOK)(void);
BLOCKINGHOOK SetBlockingHook(BLOCKINGHOOK hook);
// Creates a file for writing, or cuts an existing one to length 0.
HFILE _lcreat(LPCSTR path, int attribute);
// Buffered: returns fewer bytes than asked when the data cannot be written.
UINT _lwrite(HFILE file, const void* data, UINT count);
// Lends the free end of the write buffer in *room, for bytes made there in
// place: its byte count, 0 when the buffer is full (the next _lwrite hands
// it on). *room is nullptr, and the count 0, when the file takes no bytes
// (not open for writing, or a write failed). _lwritten then takes the first
// count bytes of the room as written; any other call on the file ends the
// loan.
UINT _lwriteroom(HFILE file, void** room);
void _lwritten(HFILE file, UINT count);
// Shows every byte written to the file from now on, through _lwrite and the
// lent room alike, to watch (with context), in the order written, each
// byte once. A large file's buffers are shown on a thread of the layer's
// own, beside the writer, and each goes back to the caller once both are
// done with it; a small file's bytes are shown on the caller's thread, at
// _lwatched. Bytes dropped by a failed write before they were shown are not
// shown. A null watch ends the watching, after showing what was written; a
// seek or the close shows it first too. FALSE when the file takes no bytes
// (not open for writing, or a write failed), and nothing is then shown.
typedef void (*WRITEWATCH)(void* context, const void* data, UINT count);
BOOL _lwatch(HFILE file, WRITEWATCH watch, void* context);
// Waits until the watch has been shown every byte written so far.
void _lwatched(HFILE file);
// The position after writing out the buffer; -1 on failure. 64-bit.
int64_t _llseek(HFILE file, int64_t offset, int origin);
// HFILE_ERROR when the file could not be closed or its last buffer written.
HFILE _lclose(HFILE file);
// Every call above that reports a failure leaves its reason in errno.

// What an open file is: a regular file, a character device, a pipe, FIFO or
// socket, or something else (a folder, a block device); FILE_TYPE_UNKNOWN for
// a handle that is not open.
#define FILE_TYPE_UNKNOWN 0x0000
#define FILE_TYPE_DISK 0x0001
#define FILE_TYPE_CHAR 0x0002
#define FILE_TYPE_PIPE 0x0003
DWORD GetFileType(HFILE file);
struct stat;
// The status of an open file; for a file opened with _lopen, what the open
// found (its type, identity and size then). FALSE for a handle that is not
// open.
BOOL GetFileStatus(HFILE file, struct stat* info);

// Output files that appear under their name only once they are complete, so
// that a name holds a whole file or nothing, and a killed run leaves nothing
// under it.
//
// A job holds its output folder open from its start (OpenOutputFolder) and
// looks up, creates and publishes each output by its name in that folder,
// so that a folder renamed and replaced by a link meanwhile cannot send a
// file elsewhere: it goes into the folder held, wherever that now is.
struct stat;
typedef struct OUTPUTFOLDER* HFOLDER;
// Holds the folder path names (the current folder for ""): not a link put
// in its place, but a link the user named there leads to its target.
// nullptr with errno (ENOTDIR when it is no folder).
HFOLDER OpenOutputFolder(LPCSTR path);
// Lets the folder go; files created in it may still be published there.
void CloseOutputFolder(HFOLDER folder);
// Where the folder held is now, as an absolute path: its length, 0 when the
// system cannot say (or it was removed) or it does not fit in size bytes.
UINT GetOutputFolderPath(HFOLDER folder, LPSTR buffer, UINT size);
// Calls proc with each name in the folder ("." and ".." left out) while it
// answers TRUE. FALSE when the folder cannot be read, or when its file
// system may take one name for another (case folding, or a kind not known
// to tell them apart), so that its names do not say which others are free.
typedef BOOL (*FOLDERNAMEPROC)(LPCSTR name, void* data);
BOOL EnumOutputFolder(HFOLDER folder, FOLDERNAMEPROC proc, void* data);
// What is under name (no '/') in the folder, not through a link unless
// follow: TRUE with *info, FALSE with errno.
BOOL GetOutputNameInfo(HFOLDER folder, LPCSTR name, BOOL follow, struct stat* info);
// CreateOutputFile in a folder held: never a stream, whatever is under name.
HFILE CreateOutputFileIn(HFOLDER folder, LPCSTR name);
// PublishOutputFile under name in a folder held, which may be another one
// than the file was created in.
int PublishOutputFileIn(HFILE file, HFOLDER folder, LPCSTR name, UINT how);
//
// CreateOutputFile makes a file without a name in the folder of path, or
// where the file system cannot do that, under a hidden temporary name there;
// it is written with _lwrite. HFILE_ERROR with errno when the folder takes no
// new file. Nothing else is looked up under path: a file, folder or link there
// is met only when publishing. A path that names a character device, a FIFO or
// a socket (not through a link) is a stream: it is written directly, and
// publishing only closes it.
HFILE CreateOutputFile(LPCSTR path);
// Writes out everything the file holds and has the file system take it (the
// check a close makes), leaving the file open and unpublished: 0, or
// HFILE_ERROR with the reason of the file's first write failure in errno,
// which every later call gives again, or FLUSH_CLOSE_FAILED when every byte
// was written but the check a close makes failed (errno says why). Also for a
// standard output handle (GetStdHandle), which has no name to publish.
#define FLUSH_CLOSE_FAILED 2
HFILE FlushOutputFile(HFILE file);
// Gives the file the name path and closes it. Without PUBLISH_REPLACE an
// existing name (a file, a folder, a link, even a dangling one) is never
// replaced or written through; with it, the one atomic rename replaces what
// is there, so the old file stays whole until the new one is. path may lie
// in another folder, even on another file system (the bytes are then copied).
// What the file holds is published as it is: the caller decides whether a
// file whose writes failed is published at all.
//   0            published in one atomic step
//   1            published, but not atomically: the file system can neither
//                link nor rename without replacing, so the name was first
//                taken with an exclusive create and the file renamed over it
//   2            published, but its close failed (errno says why): the bytes
//                may not all have reached the disk
//   HFILE_ERROR  errno EEXIST: the name is taken and the file is still the
//                caller's, to publish under another name or to discard; any
//                other errno: not published and discarded
#define PUBLISHED_CLOSE_FAILED 2
#define PUBLISH_NOREPLACE 0x0000
#define PUBLISH_REPLACE 0x0001
int PublishOutputFile(HFILE file, LPCSTR path, UINT how);
// Closes the file and leaves nothing of it behind. _lclose does the same for
// an output that was never published.
void DiscardOutputFile(HFILE file);
// Gives an output file the permission bits mode (of 0777), less the umask,
// before it is published. FALSE with errno when the file system refuses.
BOOL SetOutputFileMode(HFILE file, UINT mode);
// A file that takes every byte and keeps none; its position (_llseek at
// FILE_CURRENT) counts what was written.
HFILE CreateNullFile();

#define STD_INPUT_HANDLE ((DWORD)-10)
#define STD_OUTPUT_HANDLE ((DWORD)-11)
// A standard stream as a file handle of its own (input for reading, output
// for writing), read and written as any file; closing it leaves the stream
// open. Its position counts the bytes written through this handle, as a pipe
// has none. HFILE_ERROR when the stream is not open.
HFILE GetStdHandle(DWORD which);
// Only HFILE_ERROR is taken: the stream is gone for the rest of the run (it
// was closed when the program started), and GetStdHandle fails for it with
// EBADF.
BOOL SetStdHandle(DWORD which, HFILE handle);

// ---------------------------------------------------------------------------
// Profiles and the config folder

// The program's per-user config folder: $XDG_CONFIG_HOME/zolterra when that
// is an absolute path, or ~/.config/zolterra. Returns its length; the folder
// is not created here.
UINT GetWindowsDirectory(LPSTR buffer, UINT size);
int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, int size);
int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                            int size, LPCSTR file);
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR file);
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
// Why the last profile call of this thread could not use the file it named:
// "" when it used it or there was none; else a reason to show the user, such
// as "not a regular file", "larger than 1 MiB" or the system's error text.
// A file that cannot be read counts as no file for the reading functions.
LPCSTR GetProfileError(void);

// ---------------------------------------------------------------------------
// Launching: no shell; the command line is the program, one space, one argument.

UINT WinExec(LPCSTR commandLine, UINT showCommand);

// ---------------------------------------------------------------------------
// File pickers

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_NOVALIDATE 0x00000100
// An open picker that lets several files of one folder be chosen. lpstrFile
// then holds a list, each item NUL-ended and the list ended by an empty one:
// one chosen file as its full path, several as the folder and then each
// file's name; nFileOffset is where the first file's name starts.
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
// This platform's folder chooser: offers a further choice, named by
// lpstrFileTitle, that confirms no folder at all (lpstrFile comes back empty
// and the current directory stays).
#define OFN_OFFERNOFOLDER 0x40000000

struct OPENFILENAME {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;  // pairs of name and pattern, each NUL-ended, two NULs at the end
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPSTR lpstrFile;  // in: the file name field; out: the chosen full path (see OFN_ALLOWMULTISELECT)
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    void* lpfnHook;
    LPCSTR lpTemplateName;
};
typedef OPENFILENAME* LPOPENFILENAME;

BOOL GetOpenFileName(LPOPENFILENAME request);
BOOL GetSaveFileName(LPOPENFILENAME request);
// This platform's folder chooser, for a request that picks a folder rather than
// a file: on confirmation the chosen folder becomes the current directory and
// its path is put in lpstrFile.
BOOL GetFolderName(LPOPENFILENAME request);

// ---------------------------------------------------------------------------
// Drag and drop: while files are dragged over a window that accepts them,
// WM_QUERYDROPOBJECT asks its procedure whether it would take them now (0:
// the desktop shows the drop as refused); DefWindowProc says yes.

void DragAcceptFiles(HWND window, BOOL accept);
UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size);
void DragFinish(HDROP drop);
