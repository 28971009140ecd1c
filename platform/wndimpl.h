// The window record behind a window handle and the functions that the window,
// message, painting, resource and drop parts of the Qt flavour share. Private
// to platform/qt/.
#pragma once

#include <QImage>
#include <QRegion>
#include <QSize>
#include <string>
#include <vector>

#include "platform/flavour.h"
#include "platform/winapi.h"

class QObject;
class QString;
class QWheelEvent;
class QWidget;
class QMenuBar;
class QMimeData;
class QScrollBar;

namespace zplat {

class Frame;

struct ClassRecord {
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH brush = nullptr;
    std::string menuName;
};

struct ScrollState {
    int min = 0;
    int max = 0;
    int pos = 0;
    bool visible = false;
    bool dragging = false;  // the user holds the thumb
    bool stale = false;     // the Qt bar does not show these values yet
};

struct Window {
    HWND handle = nullptr;
    bool dialog = false;
    WNDPROC proc = nullptr;
    DLGPROC dlgProc = nullptr;
    ClassRecord cls;

    // A dialog's widget belongs to its caller; an overlapped window's frame
    // is ours and holds the menu bar, the client area and the two bars.
    QWidget* top = nullptr;
    Frame* frame = nullptr;
    QWidget* client = nullptr;
    QMenuBar* menuBar = nullptr;
    QScrollBar* bars[2] = {nullptr, nullptr};
    ScrollState scroll[2];

    QSize clientSize{0, 0};
    QSize reportedSize{0, 0};
    bool sizeSent = false;  // the first show has reported the client size
    bool shown = false;
    bool destroying = false;
    bool acceptDrops = false;
    int wheelRest[2] = {0, 0};  // wheel turns short of a notch, per bar

    QImage image;    // what the client area shows
    QRegion update;  // the part still to be painted
    QRegion erase;   // the part of it to be erased first
};

// The live window behind a handle, or nullptr.
Window* WindowFrom(HWND window);
// Overlapped windows in the order they were made.
const std::vector<Window*>& OverlappedWindows();

// Places menu bar, client and scroll bars in the frame; reports a changed
// client size with WM_SIZE once the window has been shown.
void Relayout(Window* w);

// Turns a wheel event over the client or a bar into line steps of a bar.
void WheelLines(HWND window, QWheelEvent* e);

// Painting (qt/paint.cpp).
void ResizeBacking(Window* w, QSize size);
void AddToUpdate(Window* w, const QRegion& region, bool erase);
inline bool NeedsPaint(const Window* w) { return w->shown && !w->update.isEmpty(); }
// Called whenever a window may have become one to paint (a region added, a
// window shown), so that an idle PeekMessage need not look at every window.
inline void NotePaintMayBeDue() { PaintMayBeDue = true; }
void ValidateAll(Window* w);

// Qt events (qt/message.cpp). Counts Qt event handlers of our widgets that
// are running, so that a window is never deleted under its own handler.
struct QtHandlerScope {
    QtHandlerScope();
    ~QtHandlerScope();
};
bool InsideQtHandler();

// Virtual-key code of a Qt key, or 0 for a key the program never sees.
int VirtualKeyOf(int qtKey, bool keypad);

// Resources (qt/resources.cpp).
void ApplyCursor(Window* w);
void ApplyClassIcon(Window* w);
COLORREF BrushColour(HBRUSH brush, bool* valid);

// The program's bytes as text: each line UTF-8 where it is valid UTF-8, else
// the 8-bit Windows character set's Latin-1 part (qt/paint.cpp).
QString TextOfBytes(const char* text, int length);

// Accessibility (qt/access.cpp): installs the interfaces of the client areas
// once.
void InstallAccessibility();
// The window whose client area the object is, or nullptr.
HWND HandleOfClientArea(const QObject* object);
// The window whose frame the object is, or nullptr.
HWND HandleOfFrame(const QObject* object);

// Drops (qt/dragdrop.cpp).
bool HasLocalFiles(const QMimeData* data);
std::vector<std::string> LocalFiles(const QMimeData* data);
void DeliverDrop(HWND window, const std::vector<std::string>& paths);

}  // namespace zplat
