// The modal questions of the API layer as whoever answers them sees them: a
// message box or a file picker with its whole request, and the answer taken
// back. Besides a person at a real window, an answerer may take a kind of
// question (see internal.h for what the layer consults).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/winapi.h"

namespace zplat {

// ---- message boxes --------------------------------------------------------
struct MessageBoxRequest {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};
// Returns the button pressed (IDOK, IDYES, IDNO, IDRETRY, IDCANCEL).
using MessageBoxAnswerer = std::function<int(const MessageBoxRequest&)>;

// ---- file pickers ---------------------------------------------------------
enum class PickerKind { Open, Save, Folder };
struct PickerRequest {
    PickerKind kind;
    OPENFILENAME record;  // the request as passed; string fields copied below
    std::vector<std::pair<std::string, std::string>> filters;  // name, pattern
    std::string fileField;    // lpstrFile on entry
    std::string initialDir;   // lpstrInitialDir, "" for none
    std::string title;        // lpstrTitle, "" for none
    std::string defExt;       // lpstrDefExt, "" for none
    bool hasInitialDir, hasTitle, hasDefExt;
};
struct PickerAnswer {
    PickerAnswer() = default;
    PickerAnswer(bool c, std::string p, std::vector<std::string> m = {})
        : confirmed(c), path(std::move(p)), more(std::move(m))
    {
    }
    bool confirmed = false;
    std::string path;  // the chosen file (or folder): handled as a person's choice;
                       // empty for the folder chooser's choice of no folder
    std::vector<std::string> more;  // the further files chosen with it (OFN_ALLOWMULTISELECT)
};
using PickerAnswerer = std::function<PickerAnswer(const PickerRequest&)>;

// ---- dialog boxes ---------------------------------------------------------
// Called once the dialog exists and WM_INITDIALOG has been handled, in place
// of the dialog's own message loop. The answerer works the dialog and must
// end it; a dialog still open when the answerer returns is ended with -1.
using DialogAnswerer = std::function<void(HWND dialog, const std::string& templateName)>;

}  // namespace zplat
