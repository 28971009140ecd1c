// The Settings record, the settings file and the preference dialogs.
#pragma once
#include <string>

#include "platform/winapi.h"

// Switches: only zero against non-zero counts.
extern int LaunchDecoded;
extern int CheckFileSize;
extern int TestCheckSum;
extern int WriteFileSize;
extern int WriteTable;
extern int UseBackQuote;
extern int DragDropDecode;
// Ends with '/' as the Output Directory command stores it; empty: beside the input.
extern std::string OutDir;

std::string SettingsFilePath();
void LoadSettings();
void WriteSwitch(const char* key, int value);
void WriteOutDir();

BOOL ABOUTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL DECODEDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL ENCODEDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL DRAGDROPDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
