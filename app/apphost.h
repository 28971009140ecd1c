// The window program's host: the log in the window, the questions as the
// pickers and message boxes a desktop user answers.
#pragma once
#include "jobs/host.h"

class APPHOST : public HOST {
public:
    void Log(const std::string& line) override;
    // The log line is the report: the window shows it.
    void Report(const FAILURE&) override {}
    bool Ask(const QUESTION& question) override;
    bool Yield() override;
    void Refresh() override;
    void Progress(const char* name, long long done, long long total) override;
    // Remembered for Open Output Folder.
    void Written(const std::string& path) override;
    bool StopRequested() override;
};

// The host the window program's jobs run in: App.Host when one is set (the
// console's, without a display), else its own.
HOST& JobHost();
