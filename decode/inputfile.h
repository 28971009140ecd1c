// Decoding every section of one input file.
#pragma once
#include "platform/winapi.h"

// 0 when the file was read to its end, 1 when it held no encoded file, -1
// when the picker was cancelled or the file could not be opened.
int DecodeInputFile(const char* inputPath, HWND owner, HINSTANCE instance);
