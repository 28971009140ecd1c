// The Settings record, the settings file and the preference dialogs.
#pragma once
#include <optional>
#include <string>

#include "core/encoder.h"
#include "core/failure.h"

#include "platform/winapi.h"

// The seven switches, the encoder's format and the output directory, with
// their compiled-in defaults. Switches: only zero against non-zero counts.
struct SETTINGS {
    int LaunchDecoded = 0;
    int CheckFileSize = 1;
    int TestCheckSum = 1;
    int WriteFileSize = 1;
    int WriteTable = 1;
    int UseBackQuote = 1;
    int DragDropDecode = 1;
    // Stored by its name (Format=uu); a name of no format leaves uuencode.
    EncodeFormat Format = EncodeFormat::Uu;
    // The data lines of each part of an encoded text (PartLines=); 0: one
    // text, not parts.
    int PartLines = 0;
    // Never stored: when set, the number of parts (the console's --parts),
    // in place of PartLines.
    int Parts = 0;
    // Ends with '/' as the Output Directory command stores it; empty: beside the input.
    std::string OutDir;
    // Never stored: when set, the path of a job's one output file (the
    // console's -o FILE), in place of OutDir and the name it would get.
    std::string OutPath;
    // Never stored: decoded files get their header's permission bits, less
    // the umask (the console's decode --keep-mode).
    bool KeepMode = false;
};

// The program's settings, as loaded and as the dialogs change them.
extern SETTINGS Settings;

std::string SettingsFilePath();
// Whether the load logs the window program's start-up line for an output
// folder left empty; a folder that is set is always logged.
enum class InputFolderLine { Logged, Silent };
// The failure to read an existing settings file (logged), if there was one.
std::optional<FAILURE> LoadSettings(InputFolderLine inputFolderLine = InputFolderLine::Logged);
void WriteSwitch(const char* key, int value);
void WriteOutDir();
void WriteFormat();
void WritePartLines();

BOOL ABOUTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL DECODEDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL ENCODEDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL DRAGDROPDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
