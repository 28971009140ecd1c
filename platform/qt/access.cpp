// Assistive technology: the client area of an overlapped window is a
// read-only text of many lines, whose text its window procedure answers
// (WM_GETTEXTLENGTH, WM_GETTEXT). Qt carries it to the desktop's bridge.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QWidget>
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "platform/internal.h"
#include "platform/wndimpl.h"

namespace {

// Counts the changes each window told of, so that a text fetched before one
// is fetched again, whether anyone listened at the time or not.
std::unordered_map<HWND, unsigned> Changes;

class ClientText : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    ClientText(QWidget* widget, HWND window)
        : QAccessibleWidget(widget, QAccessible::EditableText), handle(window)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name) return QString::fromUtf8(LoadFormat("Message log"));
        if (kind == QAccessible::Value) return Whole();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.editable = false;
        s.selectableText = true;
        return s;
    }

    // The text as the procedure answers it now; asked again only after the
    // window said that it changed.
    const QString& Whole() const
    {
        unsigned now = Changes[handle];
        if (!fetched || seen != now) {
            cached = Fetch();
            fetched = true;
            seen = now;
        }
        return cached;
    }

    QString Fetch() const
    {
        LRESULT length = SendMessage(handle, WM_GETTEXTLENGTH, 0, 0);
        if (length <= 0) return QString();
        std::vector<char> room(static_cast<size_t>(length) + 1, '\0');
        LRESULT got = SendMessage(handle, WM_GETTEXT, room.size(), reinterpret_cast<LPARAM>(room.data()));
        if (got <= 0) return QString();
        return zplat::TextOfBytes(room.data(), static_cast<int>(std::min<LRESULT>(got, length)));
    }

    // The text as last fetched, for the event that tells of a change.
    QString Previous() const { return fetched ? cached : QString(); }

    // QAccessibleTextInterface: no selection and no caret of its own.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return caret; }
    void setCursorPosition(int position) override { caret = std::clamp(position, 0, characterCount()); }
    QString text(int start, int end) const override
    {
        const QString& all = Whole();
        if (end < 0 || end > all.size()) end = all.size();
        start = std::clamp(start, 0, static_cast<int>(all.size()));
        return end > start ? all.mid(start, end - start) : QString();
    }
    int characterCount() const override { return static_cast<int>(Whole().size()); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = *end = offset;
        return QString();
    }

private:
    HWND handle;
    mutable QString cached;
    mutable bool fetched = false;
    mutable unsigned seen = 0;
    int caret = 0;
};

// The frame of an overlapped window is a window with a title, a frame to
// assistive technology, not a filler.
QAccessibleInterface* Factory(const QString&, QObject* object)
{
    if (zplat::HandleOfFrame(object))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    HWND window = zplat::HandleOfClientArea(object);
    if (!window) return nullptr;
    return new ClientText(static_cast<QWidget*>(object), window);
}

}  // namespace

void zplat::InstallAccessibility()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(Factory);
}

// Only the window's client text is told of, and only while some assistive
// technology listens: building the event costs a copy of the text.
void NotifyWinEvent(DWORD event, HWND window, LONG object, LONG)
{
    if (event != EVENT_OBJECT_VALUECHANGE || object != OBJID_CLIENT) return;
    QWidget* client = zplat::ClientWidgetOf(window);
    if (!client) return;
    ++Changes[window];
    if (!QAccessible::isActive()) return;
    auto* text = dynamic_cast<ClientText*>(QAccessible::queryAccessibleInterface(client));
    if (!text) return;
    QString old = text->Previous();
    const QString& now = text->Whole();
    if (now.startsWith(old)) {
        if (now.size() == old.size()) return;
        QAccessibleTextInsertEvent inserted(client, static_cast<int>(old.size()), now.mid(old.size()));
        QAccessible::updateAccessibility(&inserted);
    } else {
        QAccessibleTextUpdateEvent updated(client, 0, old, now);
        QAccessible::updateAccessibility(&updated);
    }
}
