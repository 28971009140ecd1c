// The application shell: entry, main window, commands and drops.
#pragma once
#include <string>

#include "jobs/inputfile.h"
#include "platform/winapi.h"

// The command line as the program was given it: one path, kept whole and
// made absolute; empty when there is none.
extern std::string CmdLine;
// What DecodeInputFile answered for the command line's file; NotOpened
// before it ran.
extern DecodeResult CmdLineResult;
// Icon 301 as this instance loaded it for the class; 0 when it registered none.
extern HICON AppIcon;

int WINMAIN(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int showCommand);
BOOL RegisterMainClass(HINSTANCE instance);
BOOL InitMainWindow(HINSTANCE instance, int showCommand);
LRESULT MAINWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// WM_COMMAND of the main window: the menu commands and the F1 accelerator.
LRESULT OnCommand(HWND window, WPARAM command);
void DroppedFiles(HDROP drop, HWND window);
void EncodeToOutDir(const char* path);
