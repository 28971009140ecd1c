// The window program's program-wide values, one record for the program: the
// instance and the main window, the cursors and text colour taken at
// start-up, the folder in which the input pickers open, the command line,
// the host its jobs run in and the file they last wrote. Only the window program reads them; the log is
// handed what it needs of them at start-up.
#pragma once
#include <string>
#include <vector>

#include "jobs/inputfile.h"
#include "platform/winapi.h"

class HOST;

struct APPSTATE {
    HINSTANCE AppInstance = nullptr;
    HWND MainWindow = nullptr;
    HCURSOR WaitCursor = nullptr;
    HCURSOR ArrowCursor = nullptr;
    COLORREF TextColour = 0;
    // Empty means the current directory. Kept whole, whatever its length.
    std::string PickerStartDir;
    // The files of the command line, in the order given, each kept whole and
    // made absolute; empty when there are none.
    std::vector<std::string> CmdFiles;
    // What the decode of the command line's files as one set answered;
    // NotOpened before it ran.
    DecodeResult CmdLineResult = DecodeResult::NotOpened;
    // Icon 301 as this instance loaded it for the class; 0 when it registered
    // none.
    HICON AppIcon = nullptr;
    // The host the jobs run in when it is not the window program's own: the
    // console's, without a display.
    HOST* Host = nullptr;
    // The file a job last gave its name, absolute; empty before the first.
    std::string LastWrittenFile;
    // The files jobs have given their name.
    int FilesWritten = 0;
    // The command-line decode's notification shows: the window stays hidden
    // until it is answered.
    bool NotificationShown = false;
    // A command's job is running (Stop is offered), and the user asked to
    // close the window meanwhile: it closes once the job has stopped.
    bool JobRunning = false;
    bool CloseAfterJob = false;
};

inline APPSTATE App;
