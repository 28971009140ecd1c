// The file pickers: the desktop's native file dialog where the platform theme
// or a portal offers one, Qt's own where none does (a bare X server, the
// tests). The folder chooser is always Qt's own, the one that can carry the
// further choice of no folder.
//
// Whoever shows the dialog, each field of the request keeps its effect. The
// default extension is applied by this layer, never by the dialog's own
// suffix: on accept in Qt's own dialog, where the name typed can still be
// changed before the dialog's checks; to the answer of a native one, asking
// the overwrite question itself when that makes the answer an existing file.
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/flavour.h"
#include "platform/internal.h"

using namespace zplat;

namespace {

bool HasExtension(const QString& name)
{
    return QFileInfo(name).fileName().contains(QLatin1Char('.'));
}

class PickerDialog : public QFileDialog {
public:
    PickerDialog(QWidget* owner, const PickerRequest& request)
        : QFileDialog(owner), request_(request),
          suffix_(QString::fromLocal8Bit(PickerSuffix(request.defExt)))
    {
    }

    bool noFolderChosen = false;

    void OfferNoFolder(const QString& text)
    {
        auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        if (!box) return;
        QPushButton* none = box->addButton(text, QDialogButtonBox::ActionRole);
        none->setObjectName(QStringLiteral("noFolderButton"));
        connect(none, &QPushButton::clicked, this, [this] {
            noFolderChosen = true;
            QDialog::accept();
        });
    }

    void accept() override
    {
        if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            ApplyDefaultExtension(edit);
        QFileDialog::accept();
    }

private:
    // An open dialog takes a typed name that exists as it stands, else the
    // name with the extension when that exists; a save dialog gives the
    // extension to a name without one.
    void ApplyDefaultExtension(QLineEdit* edit)
    {
        QString typed = edit->text().trimmed();
        if (suffix_.isEmpty() || typed.isEmpty() || typed.startsWith(QLatin1Char('"'))) return;
        QString full = directory().absoluteFilePath(typed);
        QString extended = typed + QLatin1Char('.') + suffix_;
        if (request_.kind == PickerKind::Open) {
            if (!QFileInfo::exists(full) && QFileInfo::exists(directory().absoluteFilePath(extended)))
                edit->setText(extended);
        } else if (request_.kind == PickerKind::Save && !HasExtension(typed)) {
            edit->setText(extended);
        }
    }

    const PickerRequest& request_;
    QString suffix_;
};

void SetUp(PickerDialog& dialog, const PickerRequest& request, const QString& fileField)
{
    if (request.hasTitle) dialog.setWindowTitle(QString::fromLocal8Bit(request.title));
    dialog.setDirectory(QFile::decodeName(PickerStartFolder(request).c_str()));
    DWORD flags = request.record.Flags;
    switch (request.kind) {
    case PickerKind::Open:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(flags & OFN_ALLOWMULTISELECT ? QFileDialog::ExistingFiles
                           : flags & OFN_FILEMUSTEXIST  ? QFileDialog::ExistingFile
                                                        : QFileDialog::AnyFile);
        break;
    case PickerKind::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!(flags & OFN_OVERWRITEPROMPT)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
        break;
    case PickerKind::Folder:
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        if ((flags & OFN_OFFERNOFOLDER) && request.record.lpstrFileTitle)
            dialog.OfferNoFolder(QString::fromUtf8(request.record.lpstrFileTitle));
        break;
    }
    if (request.kind != PickerKind::Folder && !request.filters.empty()) {
        // The names show as the program wrote them; Qt reads the patterns
        // from the parentheses added at the end.
        QStringList filters;
        for (const auto& [name, pattern] : request.filters)
            filters << QString::fromLocal8Bit(name + " (" + PickerPatterns(pattern) + ")");
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setNameFilters(filters);
        DWORD index = request.record.nFilterIndex;
        dialog.selectNameFilter(
            filters.value(index >= 1 && index <= filters.size() ? static_cast<int>(index - 1) : 0));
    }
    if (request.kind != PickerKind::Folder && !fileField.isEmpty()) dialog.selectFile(fileField);
}

}  // namespace

std::optional<std::vector<std::string>> zplat::ShowPicker(const PickerRequest& request)
{
    if (!HaveQtApp()) return std::nullopt;
    QString fileField = QFile::decodeName(request.fileField.c_str());
    for (;;) {
        PickerDialog dialog(WidgetOf(request.record.hwndOwner), request);
        SetUp(dialog, request, fileField);
        const int shown = dialog.exec();
        GiveKeyboardBack(request.record.hwndOwner);
        if (shown != QDialog::Accepted) return std::nullopt;
        if (dialog.noFolderChosen) return std::vector<std::string>{std::string()};
        QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty()) return std::nullopt;
        if (request.kind == PickerKind::Open) {
            std::vector<std::string> paths;
            for (const QString& one : chosen) paths.push_back(QFile::encodeName(one).toStdString());
            return paths;
        }
        QString path = chosen.first();
        // A native save dialog knows nothing of the extension: it goes on
        // here, and a name that then turns out to exist is asked about.
        bool nativeUsed = !dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QString suffix = QString::fromLocal8Bit(PickerSuffix(request.defExt));
        if (nativeUsed && request.kind == PickerKind::Save && !suffix.isEmpty() &&
            !HasExtension(path)) {
            path += QLatin1Char('.') + suffix;
            if ((request.record.Flags & OFN_OVERWRITEPROMPT) && QFileInfo::exists(path)) {
                const std::string name = QFileInfo(path).fileName().toStdString();
                const char* format = LoadFormat("%s already exists.\nDo you want to replace it?");
                std::vector<char> question(std::strlen(format) + name.size() + 1);
                std::snprintf(question.data(), question.size(), format, name.c_str());
                if (MessageBox(request.record.hwndOwner, question.data(), LoadFormat("Confirm Save As"),
                               MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
                    fileField = QFileInfo(path).fileName();
                    continue;
                }
            }
        }
        return std::vector<std::string>{QFile::encodeName(path).toStdString()};
    }
}
