// The file pickers as Qt's own file dialog (never the desktop's native one).
#include <QFile>
#include <QFileDialog>
#include <QStringList>

#include "platform/flavour.h"
#include "platform/internal.h"

using namespace zplat;

std::optional<std::string> zplat::ShowPicker(const seam::PickerRequest& request)
{
    if (!HaveQtApp())
        return std::nullopt;
    QFileDialog dialog(WidgetOf(request.record.hwndOwner));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (request.hasTitle)
        dialog.setWindowTitle(QString::fromLocal8Bit(request.title));
    dialog.setDirectory(QFile::decodeName(PickerStartFolder(request).c_str()));
    DWORD flags = request.record.Flags;
    switch (request.kind) {
    case seam::PickerKind::Open:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(flags & OFN_FILEMUSTEXIST ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        break;
    case seam::PickerKind::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The suffix goes on before the dialog closes, so that the overwrite
        // question names the file that will be written.
        dialog.setDefaultSuffix(QString::fromLocal8Bit(PickerSuffix(request.defExt)));
        if (!(flags & OFN_OVERWRITEPROMPT))
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        break;
    case seam::PickerKind::Folder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (request.kind != seam::PickerKind::Folder && !request.filters.empty()) {
        // The names show as the program wrote them; Qt reads the patterns
        // from the parentheses added at the end.
        QStringList filters;
        for (const auto& [name, pattern] : request.filters)
            filters << QString::fromLocal8Bit(name + " (" + PickerPatterns(pattern) + ")");
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setNameFilters(filters);
        DWORD index = request.record.nFilterIndex;
        dialog.selectNameFilter(filters.value(index >= 1 && index <= filters.size() ? static_cast<int>(index - 1) : 0));
    }
    if (request.kind != seam::PickerKind::Folder && !request.fileField.empty())
        dialog.selectFile(QFile::decodeName(request.fileField.c_str()));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    return QFile::encodeName(chosen.first()).toStdString();
}
