#include "app/apphost.h"

#include "app/app.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/appstate.h"
#include "app/picker.h"
#include "core/paths.h"
#include "log/log.h"
#include "jobs/stop.h"
#include "res/ids.h"

const char LateNameTitle[] = "Save As: the name was taken meanwhile";

namespace {

// The save picker over the choice: its file field shows what an earlier
// picker left there, and takes the chosen path.
bool AskSave(SAVECHOICE* choice, const char* title)
{
    std::vector<char> fileName(PickerRoom, '\0');
    std::memcpy(fileName.data(), choice->fileField.data(),
                std::min<size_t>(choice->fileField.size(), PickerRoom - 1));
    char filter[256];
    LoadFilter(IDS_ALLFILES_FILTER, filter);
    OPENFILENAME request = PickerRecord(App.MainWindow, filter, fileName.data(), choice->folder.c_str(),
                                        OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                                        choice->extension.c_str());
    request.lpstrTitle = title;
    const bool chosen = GetSaveFileName(&request);
    choice->fileField = fileName.data();
    return chosen;
}

// The Open picker for an input that is not there, in the folder the input
// pickers open in.
bool AskOpen(SAVECHOICE* choice)
{
    std::vector<char> fileName(PickerRoom, '\0');
    std::memcpy(fileName.data(), choice->fileField.data(),
                std::min<size_t>(choice->fileField.size(), PickerRoom - 1));
    char filter[256];
    LoadFilter(IDS_UUE_FILTER, filter);
    const std::string initialDir = App.PickerStartDir;
    OPENFILENAME request = PickerRecord(App.MainWindow, filter, fileName.data(), initialDir.c_str(),
                                        OFN_FILEMUSTEXIST | OFN_READONLY, choice->extension.c_str());
    if (!GetOpenFileName(&request))
        return false;
    choice->fileField = fileName.data();
    return true;
}

}  // namespace

void APPHOST::Log(const std::string& line)
{
    LogLine("%s", line.c_str());
}

bool APPHOST::Ask(const QUESTION& question)
{
    switch (question.kind) {
    case Question::OutputExists:
    case Question::EncodedExists: {
        // The title says which file is there, so the picker is not taken
        // for a plain Save As.
        const std::string title = LeafOf(question.path) + " exists: save as";
        return AskSave(question.choice, title.c_str());
    }
    case Question::SaveElsewhere:
        return AskSave(question.choice, nullptr);
    case Question::NameTakenMeanwhile:
        return AskSave(question.choice, LateNameTitle);
    case Question::CreateFailed: {
        const std::string message = "Cannot open file for write: " + question.path + ".";
        return MessageBox(App.MainWindow, message.c_str(), "Error", MB_RETRYCANCEL) == IDRETRY;
    }
    case Question::RunProgram: {
        const std::string message = question.path + " is a program. Do you want to run it?";
        return MessageBox(App.MainWindow, message.c_str(), "Zolterra", MB_YESNO | MB_DEFBUTTON2) == IDYES;
    }
    case Question::MissingInput:
        return AskOpen(question.choice);
    }
    return false;
}

bool APPHOST::Yield()
{
    YieldToWindow(App.MainWindow);
    return ::StopRequested != 0;
}

void APPHOST::Progress(const char* name, long long done, long long total)
{
    ShowProgressInTitle(name, done, total);
}

void APPHOST::Written(const std::string& path)
{
    App.LastWrittenFile = path;
}

void APPHOST::Refresh()
{
    RefreshLog(App.MainWindow);
}

bool APPHOST::StopRequested()
{
    return ::StopRequested != 0;
}

HOST& JobHost()
{
    static APPHOST own;
    return App.Host ? *App.Host : own;
}
