// The application shell: entry, main window, commands and drops.
#pragma once
#include <functional>

#include "platform/winapi.h"

// cmdLine: the files to decode as one set, each NUL-ended and the list ended
// by an empty item, as a picker's multiple selection ("" for none).
int WINMAIN(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int showCommand);
BOOL RegisterMainClass(HINSTANCE instance);
// How far the running job has read its input, in the title (a null name:
// the job ended).
void ShowProgressInTitle(const char* name, long long done, long long total);
BOOL InitMainWindow(HINSTANCE instance, int showCommand);
LRESULT MAINWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// WM_COMMAND of the main window: the menu commands and the F1 accelerator.
LRESULT OnCommand(HWND window, WPARAM command);
void DroppedFiles(HDROP drop, HWND window);
// Runs a command's job: StopRequested cleared first, Stop offered and the
// commands that cannot start meanwhile greyed while it runs, and a close
// the user asked for meanwhile made once it has ended.
void RunJob(const std::function<void()>& job);
// Asks whether to stop the running job to close the window; a yes stops it
// and has the window closed once it has ended.
void StopJobToClose();
void EncodeToOutDir(const char* path);
