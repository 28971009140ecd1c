// The console's answers to the questions the window program asks a person.
#include <string>

#include "console/console.h"
#include "jobs/section.h"
#include "jobs/paths.h"
#include "platform/seam.h"

namespace {

bool Overwrite = false;

// A missing input (the open picker) and the output folder picker are
// cancelled; an existing output file is kept (cancel) unless overwriting,
// which chooses the file the picker was offered.
seam::PickerAnswer AnswerPicker(const seam::PickerRequest& request)
{
    seam::PickerAnswer answer;
    // A name taken while the job ran belongs to someone else: never replaced.
    if (request.kind != seam::PickerKind::Save || !Overwrite || request.title == LateNameTitle)
        return answer;
    std::string path = request.initialDir.empty() ? request.fileField
                                                  : request.initialDir + "/" + request.fileField;
    // A relative answer would be taken inside the picker's own start folder.
    path = AbsolutePath(path);
    answer.confirmed = true;
    answer.path = path;
    return answer;
}

// A failed create is not retried and a decoded program is not run.
int AnswerMessageBox(const seam::MessageBoxRequest& request)
{
    switch (request.type & 0x0F) {
    case MB_RETRYCANCEL:
    case MB_OKCANCEL:
        return IDCANCEL;
    case MB_YESNO:
        return IDNO;
    default:
        return IDOK;
    }
}

}  // namespace

void InstallConsoleAnswers(bool overwrite)
{
    Overwrite = overwrite;
    seam::AnswerPickers(AnswerPicker);
    seam::AnswerMessageBoxes(AnswerMessageBox);
}
