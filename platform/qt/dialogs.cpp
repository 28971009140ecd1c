// Dialog boxes built from the templates in res/: a Qt dialog whose controls
// report to a dialog procedure as WM_COMMAND, run modally by DialogBox in the
// layer's modal loop, which keeps the other windows painting and their queued
// messages flowing.
#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <strings.h>
#include <vector>

#include "platform/flavour.h"
#include "platform/internal.h"
#include "platform/resource.h"

namespace {

constexpr WORD BnClicked = 0;
// The kind of a control sits in the low bits of its style.
constexpr DWORD ControlKindMask = 0x0F;

class DialogWidget;

struct DialogControl {
    int id;
    DWORD style;
    QWidget* widget;
    int group;  // radio buttons of one group exclude each other
};

struct OpenDialog {
    HWND handle = nullptr;
    const RESDIALOG* layout = nullptr;
    QPointer<DialogWidget> widget;
    std::vector<DialogControl> controls;
    bool ended = false;
    int result = -1;
};

std::map<HWND, OpenDialog*> OpenDialogs;

OpenDialog* FindDialog(HWND dialog)
{
    auto found = OpenDialogs.find(dialog);
    return found == OpenDialogs.end() ? nullptr : found->second;
}

const DialogControl* FindControl(const OpenDialog* state, int id)
{
    for (const DialogControl& control : state->controls)
        if (control.id == id)
            return &control;
    return nullptr;
}

QAbstractButton* FindButton(HWND dialog, int id)
{
    OpenDialog* state = FindDialog(dialog);
    const DialogControl* control = state ? FindControl(state, id) : nullptr;
    return control ? qobject_cast<QAbstractButton*>(control->widget) : nullptr;
}

void SendCommand(const OpenDialog* state, int id)
{
    SendMessage(state->handle, WM_COMMAND, static_cast<WORD>(id), MAKELPARAM(0, BnClicked));
}

class DialogWidget : public QDialog {
public:
    DialogWidget(OpenDialog* state, QWidget* owner) : QDialog(owner), state_(state) {}

protected:
    // Escape asks the procedure for IDCANCEL; what it does with it is its own
    // business. Enter and the rest stay with QDialog (the default button).
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Cancel))
            SendCommand(state_, IDCANCEL);
        else
            QDialog::keyPressEvent(event);
    }

    // Only EndDialog closes the window; the title bar's close button asks for
    // IDCANCEL like Escape, also on a box without a system menu whose close
    // the window manager offers all the same.
    void closeEvent(QCloseEvent* event) override
    {
        if (!state_->ended)
            SendCommand(state_, IDCANCEL);
        if (state_->ended)
            event->accept();
        else
            event->ignore();
    }

private:
    OpenDialog* state_;
};

// An automatic radio button: a click checks it and clears the others of its
// group; setting its state from the program touches no other button.
class AutoRadioButton : public QRadioButton {
public:
    AutoRadioButton(const QString& text, QWidget* parent, OpenDialog* state, int group)
        : QRadioButton(text, parent), state_(state), group_(group)
    {
        setAutoExclusive(false);
    }

protected:
    // The arrow keys move the selection within the group, wrapping round, as
    // they do among automatic radio buttons on the desktop the program was
    // written for: the next button takes the focus and is clicked.
    void keyPressEvent(QKeyEvent* event) override
    {
        int step = 0;
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Left: step = -1; break;
        case Qt::Key_Down:
        case Qt::Key_Right: step = 1; break;
        default: QRadioButton::keyPressEvent(event); return;
        }
        std::vector<AutoRadioButton*> group;
        for (const DialogControl& control : state_->controls)
            if (control.group == group_)
                if (auto* button = dynamic_cast<AutoRadioButton*>(control.widget))
                    if (button->isEnabled() && button->isVisible()) group.push_back(button);
        auto self = std::find(group.begin(), group.end(), this);
        if (self == group.end() || group.size() < 2) return;
        size_t at = static_cast<size_t>(self - group.begin());
        AutoRadioButton* next = group[(at + group.size() + step) % group.size()];
        next->setFocus(Qt::TabFocusReason);
        next->click();
    }

    void nextCheckState() override
    {
        setChecked(true);
        for (const DialogControl& control : state_->controls)
            if (control.group == group_ && control.widget != this)
                if (auto* other = dynamic_cast<AutoRadioButton*>(control.widget))
                    other->setChecked(false);
    }

private:
    OpenDialog* state_;
    int group_;
};

const RESDIALOG* FindLayout(LPCSTR name)
{
    if (!name || IS_INTRESOURCE(name))
        return nullptr;
    return FindInLanguage(ZoltDialogs, ZoltDialogCount,
                          [name](const RESDIALOG& d) { return strcasecmp(d.name, name) == 0; });
}

// The icon a static control names ("#301"), at the size icons have, and the
// name that assistive technology reads for it.
void ShowIcon(QLabel* label, const char* name)
{
    HICON icon = LoadIcon(nullptr, name);
    label->setPixmap(zplat::IconOf(icon).pixmap(32, 32));
    label->setAccessibleName(zplat::IconNameOf(icon));
    DestroyIcon(icon);
}

// Dialog units as Windows converts them: a quarter of the font's average
// character width across, an eighth of its height down. The average is taken
// over the letters, rounded, as Windows does for dialog fonts.
struct DialogUnits {
    int charWidth;
    int charHeight;
    int X(int units) const { return units * charWidth / 4; }
    int Y(int units) const { return units * charHeight / 8; }
};

DialogUnits UnitsOf(const QFont& font)
{
    QFontMetrics metrics(font);
    int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(letters / 26 + 1) / 2, metrics.height()};
}

QWidget* MakeButton(OpenDialog* state, const RESDLGITEM& item, const QString& text, int group)
{
    DialogWidget* dialog = state->widget;
    QAbstractButton* button = nullptr;
    switch (item.style & ControlKindMask) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON: {
        auto* push = new QPushButton(text, dialog);
        push->setAutoDefault(true);
        push->setDefault((item.style & ControlKindMask) == BS_DEFPUSHBUTTON);
        button = push;
        break;
    }
    case BS_AUTOCHECKBOX:
        button = new QCheckBox(text, dialog);
        break;
    case BS_AUTORADIOBUTTON:
        button = new AutoRadioButton(text, dialog, state, group);
        break;
    default:
        return nullptr;
    }
    int id = item.id;
    QObject::connect(button, &QAbstractButton::clicked, [state, id] { SendCommand(state, id); });
    return button;
}

QWidget* MakeStatic(OpenDialog* state, const RESDLGITEM& item, QString text)
{
    auto* label = new QLabel(state->widget);
    label->setTextFormat(Qt::PlainText);
    if ((item.style & ControlKindMask) == SS_ICON) {
        ShowIcon(label, item.text);
        return label;
    }
    // The templates separate lines with LF CR; the CR has no meaning on screen.
    text.remove(QLatin1Char('\r'));
    label->setText(text);
    label->setWordWrap(true);
    label->setAlignment((item.style & ControlKindMask) == SS_CENTER
                            ? Qt::AlignHCenter | Qt::AlignTop
                            : Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// An edit control: one line of text; ES_NUMBER takes digits only.
QWidget* MakeEdit(OpenDialog* state, const RESDLGITEM& item, const QString& text)
{
    auto* edit = new QLineEdit(text, state->widget);
    if (item.style & ES_NUMBER)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

void BuildControls(OpenDialog* state, const DialogUnits& units)
{
    const RESDIALOG& layout = *state->layout;
    int group = 0;
    for (int i = 0; i < layout.count; ++i) {
        const RESDLGITEM& item = layout.items[i];
        if (i > 0 && (item.style & WS_GROUP))
            ++group;
        QString text = QString::fromUtf8(item.text ? item.text : "");
        QWidget* widget = nullptr;
        if (strcasecmp(item.windowClass, "BUTTON") == 0)
            widget = MakeButton(state, item, text, group);
        else if (strcasecmp(item.windowClass, "STATIC") == 0)
            widget = MakeStatic(state, item, text);
        else if (strcasecmp(item.windowClass, "EDIT") == 0)
            widget = MakeEdit(state, item, text);
        if (!widget)
            continue;

        widget->setGeometry(units.X(item.x), units.Y(item.y), units.X(item.cx), units.Y(item.cy));
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // An icon keeps its own size, whatever the template says.
            if ((item.style & ControlKindMask) == SS_ICON)
                label->resize(label->pixmap().size());
            label->setFocusPolicy(Qt::NoFocus);
        } else {
            widget->setFocusPolicy((item.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
        }
        // The desktop's stand-in for the template font may run wider: a box
        // or radio button then grows to the right to show its text whole.
        if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget))
            widget->resize(std::max(widget->width(), widget->sizeHint().width()), widget->height());
        if (!(item.style & WS_VISIBLE))
            widget->hide();
        state->controls.push_back({item.id, item.style, widget, group});
    }
}

void BuildWindow(OpenDialog* state, HWND owner)
{
    const RESDIALOG& layout = *state->layout;
    QWidget* ownerWidget = zplat::WidgetOf(owner);
    state->widget = new DialogWidget(state, ownerWidget);
    DialogWidget* dialog = state->widget;

    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if ((layout.style & WS_CAPTION) == WS_CAPTION)
        flags |= Qt::WindowTitleHint;
    if (layout.style & WS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    dialog->setWindowFlags(flags);
    dialog->setWindowModality(ownerWidget ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setWindowTitle(QString::fromUtf8(layout.caption ? layout.caption : ""));

    // Fonts missing here are replaced by the nearest the desktop has.
    QFont font = dialog->font();
    if ((layout.style & DS_SETFONT) && layout.faceName) {
        font = QFont(QString::fromLatin1(layout.faceName));
        font.setPointSize(layout.pointSize);
        dialog->setFont(font);
    }
    DialogUnits units = UnitsOf(font);
    BuildControls(state, units);

    // The position is counted from the owner's client area.
    QWidget* origin = zplat::ClientWidgetOf(owner);
    if (!origin)
        origin = ownerWidget;
    QPoint offset(units.X(layout.x), units.Y(layout.y));
    dialog->move(origin ? origin->mapToGlobal(offset) : offset);
    dialog->setFixedSize(units.X(layout.cx), units.Y(layout.cy));
}

void FocusFirstTabStop(const OpenDialog* state)
{
    for (const DialogControl& control : state->controls) {
        if ((control.style & WS_TABSTOP) && (control.style & WS_VISIBLE) &&
            control.widget->isEnabled()) {
            control.widget->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

Qt::Key QtKeyOf(int virtualKey, QString& text)
{
    switch (virtualKey) {
    case VK_RETURN:
        text = QStringLiteral("\r");
        return Qt::Key_Return;
    case VK_ESCAPE:
        text = QStringLiteral("\x1b");
        return Qt::Key_Escape;
    case VK_SPACE:
        text = QStringLiteral(" ");
        return Qt::Key_Space;
    case VK_TAB:
        text = QStringLiteral("\t");
        return Qt::Key_Tab;
    case VK_UP:
        text.clear();
        return Qt::Key_Up;
    case VK_DOWN:
        text.clear();
        return Qt::Key_Down;
    case VK_LEFT:
        text.clear();
        return Qt::Key_Left;
    case VK_RIGHT:
        text.clear();
        return Qt::Key_Right;
    default:
        text.clear();
        return Qt::Key_unknown;
    }
}

}  // namespace

int DialogBox(HINSTANCE, LPCSTR templateName, HWND owner, DLGPROC proc)
{
    const RESDIALOG* layout = FindLayout(templateName);
    if (!layout || !proc || !zplat::HaveQtApp())
        return -1;

    auto state = std::make_unique<OpenDialog>();
    state->layout = layout;
    BuildWindow(state.get(), owner);
    state->handle = zplat::NewDialogHandle(state->widget, proc);
    OpenDialogs[state->handle] = state.get();

    if (SendMessage(state->handle, WM_INITDIALOG, 0, 0))
        FocusFirstTabStop(state.get());
    if (!state->ended && state->widget) {
        state->widget->show();
        state->widget->activateWindow();
        if (zplat::DialogAnswers()) {
            zplat::ProcessQtEvents(false);
            zplat::DialogAnswerer answerer = zplat::DialogAnswers();
            answerer(state->handle, layout->name);
            if (!state->ended)
                EndDialog(state->handle, -1);
        } else {
            OpenDialog* open = state.get();
            zplat::RunModalLoop([open] { return !open->ended && open->widget; });
        }
    }

    OpenDialogs.erase(state->handle);
    zplat::ForgetWindow(state->handle);
    delete state->widget.data();
    zplat::GiveKeyboardBack(owner);
    return state->ended ? state->result : -1;
}

BOOL EndDialog(HWND dialog, int result)
{
    OpenDialog* state = FindDialog(dialog);
    if (!state || state->ended)
        return FALSE;
    state->ended = true;
    state->result = result;
    if (state->widget)
        state->widget->hide();
    return TRUE;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    QAbstractButton* button = FindButton(dialog, id);
    if (!button || !button->isCheckable())
        return FALSE;
    button->setChecked(check != BST_UNCHECKED);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    QAbstractButton* button = FindButton(dialog, id);
    return button && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text)
{
    OpenDialog* state = FindDialog(dialog);
    const DialogControl* control = state ? FindControl(state, id) : nullptr;
    if (!control)
        return FALSE;
    QString value = QString::fromUtf8(text ? text : "");
    value.remove(QLatin1Char('\r'));
    if (auto* button = qobject_cast<QAbstractButton*>(control->widget))
        button->setText(value);
    else if (auto* label = qobject_cast<QLabel*>(control->widget))
        label->setText(value);
    else if (auto* edit = qobject_cast<QLineEdit*>(control->widget))
        edit->setText(value);
    else
        return FALSE;
    return TRUE;
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned)
{
    if (translated)
        *translated = FALSE;
    OpenDialog* state = FindDialog(dialog);
    const DialogControl* control = state ? FindControl(state, id) : nullptr;
    auto* edit = control ? qobject_cast<QLineEdit*>(control->widget) : nullptr;
    if (!edit)
        return 0;
    const std::string text = edit->text().trimmed().toStdString();
    const char* start = text.c_str();
    if (!isSigned && *start == '-')
        return 0;
    char* end = nullptr;
    errno = 0;
    const long long value = strtoll(start, &end, 10);
    const long long least = isSigned ? INT_MIN : 0, most = isSigned ? INT_MAX : UINT_MAX;
    if (end == start || *end || errno || value < least || value > most)
        return 0;
    if (translated)
        *translated = TRUE;
    return static_cast<UINT>(value);
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned)
{
    const std::string text = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
    return SetDlgItemText(dialog, id, text.c_str());
}

namespace zplat {

// A person's click: the control takes the focus as the mouse gives it, then
// clicks.
void ClickDialogControl(HWND dialog, int id)
{
    QAbstractButton* button = FindButton(dialog, id);
    if (!button)
        return;
    if (button->focusPolicy() & Qt::ClickFocus)
        button->setFocus(Qt::MouseFocusReason);
    button->click();
}

void PressDialogKey(HWND dialog, int virtualKey)
{
    OpenDialog* state = FindDialog(dialog);
    if (!state || !state->widget)
        return;
    QString text;
    Qt::Key key = QtKeyOf(virtualKey, text);
    if (key == Qt::Key_unknown)
        return;
    QWidget* target = state->widget->focusWidget();
    if (!target)
        target = state->widget;
    QPointer<QWidget> guard(target);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    if (!guard)
        return;
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
}

bool CloseDialogByTitleBar(HWND dialog)
{
    OpenDialog* state = FindDialog(dialog);
    if (!state || !state->widget || !(state->layout->style & WS_SYSMENU))
        return false;
    if (QWindow* window = state->widget->windowHandle())
        window->close();
    else
        state->widget->close();
    return true;
}

bool DialogIsOpen(HWND dialog)
{
    OpenDialog* state = FindDialog(dialog);
    return state && !state->ended;
}

std::string DialogControlText(HWND dialog, int id)
{
    OpenDialog* state = FindDialog(dialog);
    const DialogControl* control = state ? FindControl(state, id) : nullptr;
    if (!control)
        return "";
    if (auto* button = qobject_cast<QAbstractButton*>(control->widget))
        return button->text().toUtf8().toStdString();
    if (auto* label = qobject_cast<QLabel*>(control->widget))
        return label->text().toUtf8().toStdString();
    if (auto* edit = qobject_cast<QLineEdit*>(control->widget))
        return edit->text().toUtf8().toStdString();
    return "";
}

int DialogFocusId(HWND dialog)
{
    OpenDialog* state = FindDialog(dialog);
    if (!state || !state->widget)
        return 0;
    QWidget* focus = state->widget->focusWidget();
    for (const DialogControl& control : state->controls)
        if (control.widget == focus)
            return control.id;
    return 0;
}

}  // namespace zplat
