// Every test starts from the program's start state, whatever the tests
// before it did and in whatever order they run.
#pragma once
#include <string>

// The hooks that the reset puts back, at hand in every test.
#include "platform/testhooks.h"

// Puts back what the program holds program-wide: no windows, an empty queue
// and log, the switches' defaults, no answerers or recording, an empty
// config folder, and the test program's starting folder.
void ResetBetweenTests();

// An empty log and view state, as at start, with no operation busy and no
// window or instance handed to the log.
void ClearLogState();

// The folder the test program started in.
std::string& StartFolder();

// Installs the per-test reset and the rescue of modal windows: a modal
// window (message box, dialog, picker) that stays open for longer than
// seconds is closed and fails the test, so that no test waits for a person.
void InstallTestGuards(int modalSeconds = 30);
