// Opening or running a decoded file with the program the profile names.
#pragma once
#include "jobs/host.h"
#include "platform/winapi.h"

// Why WinExec could not start a program, from its small result.
const char* LaunchFailure(UINT result);

// extension is the text after the last dot of the file's name, without the
// dot; empty when the name has none.
void LaunchDecodedFile(HOST& host, const char* outputPath, const char* extension);
