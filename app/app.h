// The application shell: entry, main window, commands and drops.
#pragma once
#include "platform/winapi.h"

int WINMAIN(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int showCommand);
BOOL RegisterMainClass(HINSTANCE instance);
BOOL InitMainWindow(HINSTANCE instance, int showCommand);
LRESULT MAINWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void DroppedFiles(HDROP drop, HWND window);
void EncodeToOutDir(const char* path);
