// Window classes and overlapped windows: a Qt top-level frame with the class
// menu, a client area showing the window's backing image, and the window's own
// scroll bars, laid out here so that a bar that appears or goes changes the
// client size at once.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/internal.h"
#include "platform/resource.h"
#include "platform/wndimpl.h"

namespace zplat {

namespace {

std::map<std::string, ClassRecord> Classes;  // by upper-case name
std::unordered_map<uintptr_t, std::unique_ptr<Window>> Windows;
std::vector<Window*> Overlapped;
uintptr_t NextHandle = 0x100;
int RelayoutDepth = 0;

constexpr int DefaultWidth = 640;
constexpr int DefaultHeight = 420;

std::string NameOf(LPCSTR name)
{
    if (!name) return "";
    if (IS_INTRESOURCE(name)) return std::string(1, '#').append(std::to_string(reinterpret_cast<uintptr_t>(name)));
    return name;
}

std::string UpperName(LPCSTR name)
{
    std::string s = NameOf(name);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// The wheel works the scroll bar it would turn on the desktop: per notch the
// desktop's number of lines, each a line step of that bar. Fine-grained
// wheels add up to whole notches.
void WheelLines(HWND window, QWheelEvent* e)
{
    e->accept();
    Window* w = WindowFrom(window);
    if (!w) return;
    QPoint delta = e->angleDelta();
    if (e->inverted()) delta = -delta;
    bool horizontal = std::abs(delta.x()) > std::abs(delta.y());
    int bar = horizontal ? SB_HORZ : SB_VERT;
    QScrollBar* qbar = w->bars[bar];
    if (!qbar || !qbar->isVisible()) return;
    // Up and left are positive on the wheel.
    int& rest = w->wheelRest[bar];
    rest += horizontal ? delta.x() : delta.y();
    int notches = rest / QWheelEvent::DefaultDeltasPerStep;
    rest -= notches * QWheelEvent::DefaultDeltasPerStep;
    int lines = std::clamp(notches * QApplication::wheelScrollLines(), -1000, 1000);
    UINT message = horizontal ? WM_HSCROLL : WM_VSCROLL;
    for (int i = 0; i < std::abs(lines); ++i)
        PostInput(window, message, lines > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
}

class Frame : public QWidget {
public:
    explicit Frame(HWND window) : handle(window) {}
    HWND Handle() const { return handle; }

protected:
    bool event(QEvent* e) override
    {
        QtHandlerScope scope;
        return QWidget::event(e);
    }
    void resizeEvent(QResizeEvent*) override
    {
        if (Window* w = WindowFrom(handle)) Relayout(w);
    }
    // Only DestroyWindow closes a window: the title bar's close button asks.
    void closeEvent(QCloseEvent* e) override
    {
        e->ignore();
        PostMessage(handle, WM_CLOSE, 0, 0);
    }
    // The procedure is asked at every move, so that a drag held over the
    // window while a job starts or ends shows the answer of the moment.
    void dragEnterEvent(QDragEnterEvent* e) override { AnswerDrag(e); }
    void dragMoveEvent(QDragMoveEvent* e) override { AnswerDrag(e); }
    void dropEvent(QDropEvent* e) override
    {
        Window* w = WindowFrom(handle);
        if (!w || !w->acceptDrops) return;
        std::vector<std::string> paths = LocalFiles(e->mimeData());
        if (paths.empty()) return;
        e->acceptProposedAction();
        DeliverDrop(handle, paths);
    }

private:
    void AnswerDrag(QDragMoveEvent* e)
    {
        Window* w = WindowFrom(handle);
        if (w && w->acceptDrops && HasLocalFiles(e->mimeData()) &&
            SendMessage(handle, WM_QUERYDROPOBJECT, 0, 0))
            e->acceptProposedAction();
        else
            e->ignore();
    }

    HWND handle;
};

class ClientArea : public QWidget {
public:
    ClientArea(HWND window, QWidget* parent) : QWidget(parent), handle(window)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    bool event(QEvent* e) override
    {
        QtHandlerScope scope;
        // Tab and Backtab would move the focus before keyPressEvent sees them.
        if (e->type() == QEvent::KeyPress) {
            KeyPress(static_cast<QKeyEvent*>(e));
            return true;
        }
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent*) override
    {
        Window* w = WindowFrom(handle);
        QPainter p(this);
        if (w && !w->image.isNull())
            p.drawImage(QPoint(0, 0), w->image);
        else
            p.fillRect(rect(), palette().base());
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        WPARAM keys = 0;
        Qt::MouseButtons b = e->buttons();
        if (b & Qt::LeftButton) keys |= 0x0001;
        if (b & Qt::RightButton) keys |= 0x0002;
        if (e->modifiers() & Qt::ShiftModifier) keys |= 0x0004;
        if (e->modifiers() & Qt::ControlModifier) keys |= 0x0008;
        if (b & Qt::MiddleButton) keys |= 0x0010;
        QPoint pos = e->position().toPoint();
        PostInput(handle, WM_MOUSEMOVE, keys, MAKELPARAM(pos.x(), pos.y()));
    }
    void wheelEvent(QWheelEvent* e) override { WheelLines(handle, e); }
    // The Menu key comes as a key press (see KeyPress); the mouse's request
    // carries the point of the screen it was made at.
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        if (e->reason() == QContextMenuEvent::Keyboard) return;
        QPoint at = e->globalPos();
        PostInput(handle, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(handle), MAKELPARAM(at.x(), at.y()));
    }

private:
    void KeyPress(QKeyEvent* e)
    {
        if (e->key() == Qt::Key_Menu) {
            PostInput(handle, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(handle), MAKELPARAM(-1, -1));
            return;
        }
        int vk = VirtualKeyOf(e->key(), e->modifiers() & Qt::KeypadModifier);
        if (!vk) return;
        LPARAM flags = 1;
        if (e->modifiers() & Qt::AltModifier) flags |= 1L << 29;
        if (e->isAutoRepeat()) flags |= 1L << 30;
        unsigned ch = 0;
        QString text = e->text();
        if (text.size() == 1 && text.at(0).unicode() < 256) ch = text.at(0).unicode();
        int modifiers = 0;
        if (e->modifiers() & Qt::ShiftModifier) modifiers |= FSHIFT;
        if (e->modifiers() & Qt::ControlModifier) modifiers |= FCONTROL;
        if (e->modifiers() & Qt::AltModifier) modifiers |= FALT;
        PostInput(handle, WM_KEYDOWN, static_cast<WPARAM>(vk), flags, modifiers, ch);
    }

    HWND handle;
};

// A scroll bar that reports what the user does and otherwise stays where the
// program put it with SetScrollPos.
class WindowScrollBar : public QScrollBar {
public:
    WindowScrollBar(HWND window, int bar, QWidget* parent)
        : QScrollBar(bar == SB_VERT ? Qt::Vertical : Qt::Horizontal, parent),
          handle(window),
          which(bar),
          message(bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL)
    {
        setFocusPolicy(Qt::NoFocus);
        setSingleStep(1);
        setPageStep(1);
        connect(this, &QAbstractSlider::actionTriggered, this, [this](int a) { OnAction(a); });
        connect(this, &QAbstractSlider::sliderPressed, this, [this] { SetDragging(true); });
        connect(this, &QAbstractSlider::sliderReleased, this, [this] { OnRelease(); });
    }

protected:
    bool event(QEvent* e) override
    {
        QtHandlerScope scope;
        return QScrollBar::event(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        bool acted = actedWhilePressed;
        actedWhilePressed = false;
        QScrollBar::mouseReleaseEvent(e);
        if (acted) Post(SB_ENDSCROLL);
    }
    void wheelEvent(QWheelEvent* e) override { WheelLines(handle, e); }

private:
    // A window's own bar has no control handle for the high word, so the
    // whole position travels in lParam: a log of a million lines scrolls past
    // 65,535 without wrapping, and a small position reads the same as its low
    // word.
    void Post(int code, int pos = 0)
    {
        PostInput(handle, message, static_cast<WPARAM>(code), static_cast<LPARAM>(pos));
    }

    void SetDragging(bool on)
    {
        dragging = on;
        if (Window* w = WindowFrom(handle)) w->scroll[which].dragging = on;
    }

    int ProgramPos() const
    {
        Window* w = WindowFrom(handle);
        return w ? w->scroll[which].pos : 0;
    }

    void OnAction(int action)
    {
        int programPos = ProgramPos();
        switch (action) {
        case SliderSingleStepAdd: Post(SB_LINEDOWN); break;
        case SliderSingleStepSub: Post(SB_LINEUP); break;
        case SliderPageStepAdd: Post(SB_PAGEDOWN); break;
        case SliderPageStepSub: Post(SB_PAGEUP); break;
        case SliderToMinimum: Post(SB_TOP); break;
        case SliderToMaximum: Post(SB_BOTTOM); break;
        case SliderMove:
            if (dragging) {
                // The thumb follows the mouse during a drag; the release
                // puts it back where the program says.
                if (isSliderDown()) Post(SB_THUMBTRACK, sliderPosition());
                return;
            }
            Post(SB_THUMBTRACK, sliderPosition());
            Post(SB_THUMBPOSITION, sliderPosition());
            Post(SB_ENDSCROLL);
            setSliderPosition(programPos);
            return;
        default: return;
        }
        actedWhilePressed = isSliderDown() || QApplication::mouseButtons() != Qt::NoButton;
        setSliderPosition(programPos);
    }

    void OnRelease()
    {
        int pos = sliderPosition();
        SetDragging(false);
        Post(SB_THUMBPOSITION, pos);
        Post(SB_ENDSCROLL);
        bool old = blockSignals(true);
        setValue(ProgramPos());
        blockSignals(old);
    }

    HWND handle;
    int which;
    UINT message;
    bool dragging = false;
    bool actedWhilePressed = false;
};

Window* WindowFrom(HWND window)
{
    if (!window) return nullptr;
    auto it = Windows.find(reinterpret_cast<uintptr_t>(window));
    return it == Windows.end() ? nullptr : it->second.get();
}

const std::vector<Window*>& OverlappedWindows() { return Overlapped; }

namespace {

// A menu item's shortcut is only shown and told to assistive technology: the
// program's accelerator table acts on the key, so Qt must never take it.
class MenuKeysStayWithProgram : public QObject {
public:
    static void Add(const QKeySequence& keys)
    {
        static MenuKeysStayWithProgram* filter = nullptr;
        if (!filter) {
            filter = new MenuKeysStayWithProgram;
            QCoreApplication::instance()->installEventFilter(filter);
        }
        filter->shown.push_back(keys);
    }

protected:
    // Accepting the override hands the key on as an ordinary key press.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::ShortcutOverride) return false;
        QKeySequence keys(static_cast<QKeyEvent*>(e)->keyCombination());
        if (std::find(shown.begin(), shown.end(), keys) == shown.end()) return false;
        e->accept();
        return true;
    }

private:
    std::vector<QKeySequence> shown;
};

// A German menu names the modifiers as German keyboards label them.
QString PortableKeys(QString keys)
{
    keys.replace(QLatin1String("Strg+"), QLatin1String("Ctrl+"));
    keys.replace(QLatin1String("Umschalt+"), QLatin1String("Shift+"));
    return keys;
}

// An item's text is its name, a tab, then the shortcut shown beside it.
QAction* AddMenuItem(QMenu* menu, const QString& text)
{
    qsizetype tab = text.indexOf(QLatin1Char('\t'));
    QAction* action = menu->addAction(text.left(tab));
    if (tab >= 0) {
        QKeySequence keys(PortableKeys(text.mid(tab + 1)), QKeySequence::PortableText);
        action->setShortcut(keys);
        MenuKeysStayWithProgram::Add(keys);
    }
    return action;
}

// A menu resource: a drop-down runs from its MF_POPUP item to the item with
// MF_END; a drop-down that itself carries MF_END is the last of its parent.
QMenuBar* BuildMenuBar(Frame* frame, HWND window, const std::string& name)
{
    const RESMENU* res =
        FindInLanguage(ZoltMenus, ZoltMenuCount, [&name](const RESMENU& m) { return name == m.name; });
    if (!res) return nullptr;

    // One bar holds every drop-down, the help one last as the resource puts
    // it, so that the arrow keys and assistive technology reach them all.
    auto* bar = new QMenuBar(frame);
    bar->setNativeMenuBar(false);
    struct Level {
        QMenu* menu;
        bool lastOfParent;
    };
    std::vector<Level> stack;
    for (int i = 0; i < res->count; ++i) {
        const RESMENUITEM& item = res->items[i];
        QString text = QString::fromUtf8(item.text ? item.text : "");
        if (item.flags & MF_POPUP) {
            QMenu* menu;
            if (!stack.empty())
                menu = stack.back().menu->addMenu(text);
            else
                menu = bar->addMenu(text);
            stack.push_back({menu, (item.flags & MF_END) != 0});
            continue;
        }
        if (stack.empty()) continue;
        QMenu* menu = stack.back().menu;
        if (item.flags & MF_SEPARATOR) {
            menu->addSeparator();
        } else {
            QAction* action = AddMenuItem(menu, text);
            action->setData(item.id);
            action->setEnabled(!(item.flags & MF_GRAYED));
            WPARAM id = item.id;
            QObject::connect(action, &QAction::triggered, action,
                             [window, id] { PostMessage(window, WM_COMMAND, id, 0); });
        }
        if (item.flags & MF_END) {
            bool last;
            do {
                last = stack.back().lastOfParent;
                stack.pop_back();
            } while (last && !stack.empty());
        }
    }
    return bar;
}

}  // namespace

void Relayout(Window* w)
{
    if (!w || !w->frame) return;
    QSize fs = w->frame->size();
    int menuHeight = 0;
    if (w->menuBar) {
        menuHeight = w->menuBar->heightForWidth(fs.width());
        if (menuHeight <= 0) menuHeight = w->menuBar->sizeHint().height();
        w->menuBar->setGeometry(0, 0, fs.width(), menuHeight);
    }
    int extent = w->frame->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w->frame);
    bool v = w->scroll[SB_VERT].visible;
    bool h = w->scroll[SB_HORZ].visible;
    int cw = std::max(0, fs.width() - (v ? extent : 0));
    int ch = std::max(0, fs.height() - menuHeight - (h ? extent : 0));
    QWidget* client = w->client;
    client->setGeometry(0, menuHeight, cw, ch);
    QScrollBar* vbar = w->bars[SB_VERT];
    QScrollBar* hbar = w->bars[SB_HORZ];
    vbar->setGeometry(cw, menuHeight, extent, ch);
    vbar->setVisible(v);
    hbar->setGeometry(0, menuHeight + ch, cw, extent);
    hbar->setVisible(h);

    QSize size(cw, ch);
    w->clientSize = size;
    ResizeBacking(w, size);
    // A WM_SIZE handler that shows or hides a bar comes back here; the depth
    // limit stops a program whose bars would flip for ever.
    if (w->sizeSent && size != w->reportedSize && RelayoutDepth < 8) {
        w->reportedSize = size;
        ++RelayoutDepth;
        SendMessage(w->handle, WM_SIZE, 0, MAKELPARAM(cw, ch));
        --RelayoutDepth;
    }
}

}  // namespace zplat

using namespace zplat;

// ---------------------------------------------------------------------------
// Registry functions shared with the dialogs and the tests

HWND zplat::NewDialogHandle(QWidget* dialog, DLGPROC proc)
{
    auto w = std::make_unique<Window>();
    w->handle = reinterpret_cast<HWND>(NextHandle++);
    w->dialog = true;
    w->dlgProc = proc;
    w->top = dialog;
    w->shown = true;
    HWND h = w->handle;
    Windows.emplace(reinterpret_cast<uintptr_t>(h), std::move(w));
    return h;
}

void zplat::ForgetWindow(HWND window)
{
    auto it = Windows.find(reinterpret_cast<uintptr_t>(window));
    if (it == Windows.end()) return;
    Overlapped.erase(std::remove(Overlapped.begin(), Overlapped.end(), it->second.get()),
                     Overlapped.end());
    Windows.erase(it);
    DropQueuedMessagesFor(window);
}

QWidget* zplat::WidgetOf(HWND window)
{
    Window* w = WindowFrom(window);
    return w ? w->top : nullptr;
}

void zplat::GiveKeyboardBack(HWND owner)
{
    if (QWidget* widget = WidgetOf(owner))
        if (widget->isVisible())
            widget->activateWindow();
}

QWidget* zplat::ClientWidgetOf(HWND window)
{
    Window* w = WindowFrom(window);
    return w ? w->client : nullptr;
}

namespace {
void ShowProgramPos(Window* w, int bar);
}  // namespace

QScrollBar* zplat::ScrollBarOf(HWND window, int bar)
{
    Window* w = WindowFrom(window);
    if (!w || (bar != SB_VERT && bar != SB_HORZ)) return nullptr;
    if (w->scroll[bar].stale) ShowProgramPos(w, bar);
    return w->bars[bar];
}

HWND zplat::HandleOfClientArea(const QObject* object)
{
    auto* client = dynamic_cast<const ClientArea*>(object);
    if (!client) return nullptr;
    for (auto& [key, w] : Windows)
        if (w->client == client) return w->handle;
    return nullptr;
}

QMenuBar* zplat::MenuBarOf(HWND window)
{
    Window* w = WindowFrom(window);
    return w ? w->menuBar : nullptr;
}

HWND zplat::HandleOfFrame(const QObject* object)
{
    auto* frame = dynamic_cast<const Frame*>(object);
    return frame ? frame->Handle() : nullptr;
}

HWND zplat::HandleOf(const QWidget* widget)
{
    if (!widget) return nullptr;
    for (auto& [key, w] : Windows)
        if (w->top == widget) return w->handle;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Window classes and windows

BOOL RegisterClass(const WNDCLASS* wc)
{
    if (!wc || !wc->lpfnWndProc || !wc->lpszClassName) return FALSE;
    std::string key = UpperName(wc->lpszClassName);
    if (key.empty() || Classes.count(key)) return FALSE;
    ClassRecord c;
    c.name = NameOf(wc->lpszClassName);
    c.style = wc->style;
    c.proc = wc->lpfnWndProc;
    c.icon = wc->hIcon;
    c.cursor = wc->hCursor;
    c.brush = wc->hbrBackground;
    c.menuName = NameOf(wc->lpszMenuName);
    Classes.emplace(key, std::move(c));
    return TRUE;
}

BOOL UnregisterClass(LPCSTR className, HINSTANCE)
{
    auto cls = Classes.find(UpperName(className));
    if (cls == Classes.end()) return FALSE;
    for (Window* w : Overlapped)
        if (UpperName(w->cls.name.c_str()) == cls->first) return FALSE;
    Classes.erase(cls);
    return TRUE;
}

HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                  int height, HWND, HMENU, HINSTANCE, LPVOID)
{
    if (!HaveQtApp()) return nullptr;
    InstallAccessibility();
    auto cls = Classes.find(UpperName(className));
    if (cls == Classes.end()) return nullptr;

    auto owned = std::make_unique<Window>();
    Window* w = owned.get();
    w->handle = reinterpret_cast<HWND>(NextHandle++);
    w->cls = cls->second;
    w->proc = w->cls.proc;
    HWND h = w->handle;

    auto* frame = new Frame(h);
    w->frame = frame;
    w->top = frame;
    frame->setWindowTitle(QString::fromUtf8(windowName ? windowName : ""));
    w->menuBar = BuildMenuBar(frame, h, w->cls.menuName);
    w->client = new ClientArea(h, frame);
    w->bars[SB_HORZ] = new WindowScrollBar(h, SB_HORZ, frame);
    w->bars[SB_VERT] = new WindowScrollBar(h, SB_VERT, frame);
    // A window made with a scroll-bar style starts with that bar shown over
    // a range of 0 .. 100, as on the desktop it was written for.
    for (int bar : {SB_HORZ, SB_VERT}) {
        bool on = style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL);
        w->scroll[bar] = {0, on ? 100 : 0, 0, on};
        QScrollBar* qbar = w->bars[bar];
        qbar->setRange(0, w->scroll[bar].max);
        qbar->setValue(0);
    }
    frame->resize(
        width == CW_USEDEFAULT ? DefaultWidth : std::max(width, 1),
        height == CW_USEDEFAULT || width == CW_USEDEFAULT ? DefaultHeight : std::max(height, 1));
    if (x != CW_USEDEFAULT) frame->move(x, y);
    w->client->setFocus();

    Windows.emplace(reinterpret_cast<uintptr_t>(h), std::move(owned));
    Overlapped.push_back(w);
    ApplyClassIcon(w);
    ApplyCursor(w);
    Relayout(w);

    if (SendMessage(h, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(h);
        return nullptr;
    }
    if (!WindowFrom(h)) return nullptr;
    if (style & WS_VISIBLE) ShowWindow(h, SW_SHOWNORMAL);
    return h;
}

BOOL ShowWindow(HWND window, int showCommand)
{
    Window* w = WindowFrom(window);
    if (!w) return FALSE;
    bool wasVisible = w->shown;
    if (w->dialog) {
        if (w->top) w->top->setVisible(showCommand != SW_HIDE);
        w->shown = showCommand != SW_HIDE;
        NotePaintMayBeDue();
        return wasVisible;
    }
    switch (showCommand) {
    case SW_HIDE:
        w->frame->hide();
        w->shown = false;
        return wasVisible;
    case SW_SHOWMINNOACTIVE:
        w->frame->setAttribute(Qt::WA_ShowWithoutActivating, true);
        w->frame->showMinimized();
        break;
    default:
        w->frame->setAttribute(Qt::WA_ShowWithoutActivating, false);
        w->frame->showNormal();
        w->frame->activateWindow();
        break;
    }
    w->shown = true;
    NotePaintMayBeDue();
    if (!wasVisible)
        AddToUpdate(w, QRegion(0, 0, w->clientSize.width(), w->clientSize.height()), TRUE);
    if (!w->sizeSent) {
        Relayout(w);
        w->sizeSent = true;
        w->reportedSize = w->clientSize;
        SendMessage(window, WM_SIZE, 0, MAKELPARAM(w->clientSize.width(), w->clientSize.height()));
    }
    return wasVisible;
}

void UpdateWindow(HWND window)
{
    if (Recording()) Record("UpdateWindow");
    Window* w = WindowFrom(window);
    if (w && !w->dialog && NeedsPaint(w)) SendMessage(window, WM_PAINT, 0, 0);
}

BOOL DestroyWindow(HWND window)
{
    if (Recording()) Record("DestroyWindow");
    Window* w = WindowFrom(window);
    if (!w || w->destroying) return FALSE;
    w->destroying = true;
    SendMessage(window, WM_DESTROY, 0, 0);
    w = WindowFrom(window);
    if (!w) return TRUE;
    QWidget* frame = w->dialog ? nullptr : w->top;
    ForgetWindow(window);
    if (frame) {
        frame->hide();
        if (InsideQtHandler())
            frame->deleteLater();
        else
            delete frame;
    }
    return TRUE;
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM, LPARAM)
{
    switch (message) {
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_QUERYDROPOBJECT: return 1;
    case WM_PAINT:
        if (Window* w = WindowFrom(window)) ValidateAll(w);
        return 0;
    default: return 0;
    }
}

void GetClientRect(HWND window, LPRECT rect)
{
    if (!rect) return;
    *rect = {0, 0, 0, 0};
    Window* w = WindowFrom(window);
    if (!w) return;
    if (w->dialog) {
        if (w->top) *rect = {0, 0, w->top->width(), w->top->height()};
        return;
    }
    *rect = {0, 0, w->clientSize.width(), w->clientSize.height()};
}

BOOL IsWindow(HWND window) { return WindowFrom(window) != nullptr; }

BOOL SetWindowText(HWND window, LPCSTR text)
{
    Window* w = WindowFrom(window);
    if (!w || !w->top) return FALSE;
    QString title = QString::fromUtf8(text ? text : "");
    if (w->top->windowTitle() != title) w->top->setWindowTitle(title);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Scroll bars

namespace {

void ShowProgramPos(Window* w, int bar)
{
    w->scroll[bar].stale = false;
    QScrollBar* qbar = w->bars[bar];
    if (!qbar) return;
    bool old = qbar->blockSignals(true);
    qbar->setRange(w->scroll[bar].min, w->scroll[bar].max);
    if (!w->scroll[bar].dragging) qbar->setValue(w->scroll[bar].pos);
    qbar->blockSignals(old);
}

// A program that logs a line per step of its work sets its bars thousands of
// times a second, and each change repaints the bar at the next pump. The
// first change after a quiet frame shows at once; later ones wait for the
// frame's end, from a timer that any event loop runs, a modal one included.
constexpr int BarFrameMs = 16;
QPointer<QTimer> BarTimer;

void ShowStaleBars()
{
    bool any = false;
    for (Window* w : Overlapped)
        for (int bar : {SB_HORZ, SB_VERT})
            if (w->scroll[bar].stale) {
                ShowProgramPos(w, bar);
                any = true;
            }
    // Changes keep coming: the next frame gathers them too.
    if (any) BarTimer->start();
}

void ShowWithinAFrame(Window* w, int bar)
{
    if (BarTimer && BarTimer->isActive()) {
        w->scroll[bar].stale = true;
        return;
    }
    ShowProgramPos(w, bar);
    if (!QCoreApplication::instance()) return;
    if (!BarTimer) {
        BarTimer = new QTimer(QCoreApplication::instance());
        BarTimer->setSingleShot(true);
        BarTimer->setInterval(BarFrameMs);
        QObject::connect(BarTimer, &QTimer::timeout, ShowStaleBars);
    }
    BarTimer->start();
}

Window* BarOwner(HWND window, int bar)
{
    Window* w = WindowFrom(window);
    if (!w || w->dialog || (bar != SB_VERT && bar != SB_HORZ)) return nullptr;
    return w;
}

}  // namespace

void SetScrollRange(HWND window, int bar, int minPos, int maxPos, BOOL redraw)
{
    if (Recording())
        Record("SetScrollRange(" + std::to_string(bar) + "," + std::to_string(minPos) + "," +
               std::to_string(maxPos) + "," + std::to_string(redraw ? 1 : 0) + ")");
    Window* w = BarOwner(window, bar);
    if (!w) return;
    ScrollState& s = w->scroll[bar];
    s.min = minPos;
    s.max = std::max(minPos, maxPos);
    s.pos = std::clamp(s.pos, s.min, s.max);
    bool visible = s.max > s.min;
    if (visible != s.visible) {
        ShowProgramPos(w, bar);
        s.visible = visible;
        Relayout(w);
    } else {
        ShowWithinAFrame(w, bar);
    }
}

int SetScrollPos(HWND window, int bar, int pos, BOOL redraw)
{
    if (Recording())
        Record("SetScrollPos(" + std::to_string(bar) + "," + std::to_string(pos) + "," +
               std::to_string(redraw ? 1 : 0) + ")");
    Window* w = BarOwner(window, bar);
    if (!w) return 0;
    ScrollState& s = w->scroll[bar];
    int previous = s.pos;
    s.pos = std::clamp(pos, s.min, s.max);
    if (s.pos != previous) ShowWithinAFrame(w, bar);
    return previous;
}

void GetScrollRange(HWND window, int bar, int* minPos, int* maxPos)
{
    Window* w = BarOwner(window, bar);
    if (minPos) *minPos = w ? w->scroll[bar].min : 0;
    if (maxPos) *maxPos = w ? w->scroll[bar].max : 0;
}

int GetScrollPos(HWND window, int bar)
{
    Window* w = BarOwner(window, bar);
    return w ? w->scroll[bar].pos : 0;
}
