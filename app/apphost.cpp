/*
 * Connects running jobs to the window: their log lines, progress and questions go to the log, the
 * title bar, and pickers or message boxes. A question blocks the job until it is answered; the
 * result is a yes or no, and a picked path travels back through the question's choice record. What
 * the jobs have written is kept in App, where the window's commands and notification read it. Stop
 * requests arrive through one global flag, which the job sees whenever it yields or asks.
 */
#include "app/apphost.h"

#include "app/app.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/appstate.h"
#include "app/picker.h"
#include "core/paths.h"
#include "log/log.h"
#include "jobs/stop.h"
#include "res/ids.h"

namespace {

// A string of the table with the one %s it holds filled in.
std::string StringWith(UINT id, const std::string& value)
{
    char format[256];
    LoadString(App.AppInstance, id, format, sizeof format);
    // The first pass only measures, so a long path is never cut: "%s exists" with "a.txt" gives
    // 12. The second pass writes 12 characters and the NUL the string already has room for. A
    // formatting error leaves the text empty.
    const int length = std::snprintf(nullptr, 0, format, value.c_str());
    std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, format, value.c_str());
    return text;
}

std::string String(UINT id)
{
    char text[256];
    LoadString(App.AppInstance, id, text, sizeof text);
    return text;
}

// The save picker over the choice: its file field shows what an earlier
// picker left there, and takes the chosen path.
bool AskSave(SAVECHOICE* choice, const char* title)
{
    std::vector<char> fileName(PickerRoom, '\0');
    // Copying at most PickerRoom - 1 bytes leaves the last zero in place, so the picker receives a
    // terminated name.
    std::memcpy(fileName.data(), choice->fileField.data(),
                std::min<size_t>(choice->fileField.size(), PickerRoom - 1));
    char filter[256];
    LoadFilter(IDS_ALLFILES_FILTER, filter);
    OPENFILENAME request = PickerRecord(App.MainWindow, filter, fileName.data(), choice->folder.c_str(),
                                        OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                                        choice->extension.c_str());
    request.lpstrTitle = title;
    const bool chosen = GetSaveFileName(&request);
    // The field is taken over even after a cancel, unlike in AskOpen, which leaves the choice
    // untouched then.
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
    // The record holds only a pointer, so this copy keeps the folder's text valid while the picker
    // is open.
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
    // The line goes in as an argument, because a percent sign in a file name would otherwise be
    // read as a format.
    LogLine("%s", line.c_str());
}

bool APPHOST::Ask(const QUESTION& question)
{
    switch (question.kind) {
    case Question::OutputExists:
    case Question::EncodedExists: {
        // The title says which file is there, so the picker is not taken
        // for a plain Save As.
        const std::string title = StringWith(IDS_EXISTSTITLE, LeafOf(question.path));
        return AskSave(question.choice, title.c_str());
    }
    case Question::SaveElsewhere:
        return AskSave(question.choice, nullptr);
    case Question::NameTakenMeanwhile:
        return AskSave(question.choice, String(IDS_LATENAMETITLE).c_str());
    case Question::CreateFailed: {
        const std::string message = StringWith(IDS_CANNOTWRITE, question.path);
        return MessageBox(App.MainWindow, message.c_str(), String(IDS_ERROR).c_str(), MB_RETRYCANCEL) == IDRETRY;
    }
    case Question::RunProgram: {
        const std::string message = StringWith(IDS_RUNPROGRAM, question.path);
        // No is the default button, so pressing Enter by habit does not run the program.
        return MessageBox(App.MainWindow, message.c_str(), "Zolterra", MB_YESNO | MB_DEFBUTTON2) == IDYES;
    }
    case Question::MissingInput:
        return AskOpen(question.choice);
    }
    // A kind without a case counts as refused.
    return false;
}

bool APPHOST::Yield()
{
    // The flag is read after the yield, so a stop requested during it is reported by this same
    // call.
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
    // The count runs on across jobs; the command-line decode zeroes it before it starts.
    ++App.FilesWritten;
}

void APPHOST::Refresh()
{
    RefreshLog(App.MainWindow);
}

bool APPHOST::StopRequested()
{
    // Without the :: the name would mean this method, not the global flag.
    return ::StopRequested != 0;
}

HOST& JobHost()
{
    // App.Host is looked up at each call, so it must be set before a job asks for its host.
    static APPHOST own;
    return App.Host ? *App.Host : own;
}
