// The console program: the same modules as the window program, with the log
// printed on standard output and the modal questions answered here.
#pragma once
#include <string>

// Prints every log line as it is logged and notes the lines that tell of a
// failed decode.
void StartConsoleLog();
// True once a line telling of a failure has been logged.
bool ConsoleSawFailure();

// Answers pickers and message boxes as a person who keeps existing files
// would; with overwrite, a save picker is answered by choosing the same file.
void InstallConsoleAnswers(bool overwrite);
