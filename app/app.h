// The application shell: entry, main window, commands and drops.
#pragma once
#include "platform/winapi.h"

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
void EncodeToOutDir(const char* path);
