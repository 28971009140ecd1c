// A message box as a Qt message box, modal to its owner.
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "platform/flavour.h"
#include "platform/internal.h"

namespace {

// The program's texts break lines with "\n\r" (and "\r\n"); Qt wants "\n".
QString BoxText(const char* text)
{
    QString s = QString::fromUtf8(text ? text : "");
    // The pairs must go before the lone "\r". "a\r\nb" becomes "a\nb" here, but replacing "\r"
    // first would turn it into two line breaks.
    s.replace(QLatin1String("\n\r"), QLatin1String("\n"));
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

// Pairs the button Qt shows with the id the caller gets back for it.
struct Button {
    QMessageBox::StandardButton qt;
    int id;
};

}  // namespace

int zplat::ShowMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    if (!HaveQtApp()) return 0;

    std::vector<Button> buttons;
    // The low four bits choose the buttons. Their order in the vector matters, because the default
    // button below is picked by index.
    switch (type & 0x0F) {
    case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case MB_RETRYCANCEL:
        buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    default: buttons = {{QMessageBox::Ok, IDOK}}; break;
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (type & 0xF0) {
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
    default: break;
    }

    QWidget* parent = WidgetOf(owner);
    // The box is a child of the owner's widget and can be destroyed with it while the loop runs.
    // The QPointer then turns null, which ends the loop and skips the delete.
    QPointer<QMessageBox> box =
        new QMessageBox(icon, QString::fromUtf8(caption ? caption : LoadFormat("Error")), BoxText(text),
                        QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::PlainText);
    for (const Button& b : buttons) box->addButton(b.qt);
    // MB_YESNO with MB_DEFBUTTON2 gives index 1, the No button. A box with one button stays at
    // index 0.
    size_t defaultButton = (type & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
    box->setDefaultButton(buttons[defaultButton].qt);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    bool done = false;
    QObject::connect(box, &QDialog::finished, box, [&done] { done = true; });
    box->show();
    RunModalLoop([&] { return box && !done; });

    // Stays 0 when the box vanished before an answer or the clicked button matches no entry.
    int answer = 0;
    if (box) {
        QMessageBox::StandardButton pressed = box->standardButton(box->clickedButton());
        for (const Button& b : buttons)
            if (b.qt == pressed) answer = b.id;
        delete box;
    }
    GiveKeyboardBack(owner);
    return answer;
}
