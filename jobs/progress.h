// How far a job that reads an input has come, told to its host: the window
// program shows it in its title, the console program on a terminal. The
// readers report every buffer they take; the host decides how often to show.
#pragma once

#include "jobs/host.h"

class PROGRESS {
public:
    explicit PROGRESS(HOST& host) : host_(host) {}
    // total is -1 when the input's size is not known (a pipe). The name is
    // the caller's and must stay until End.
    void Start(const char* name, long long total);
    void Add(long long bytes);
    // Tells the host once, with no name, that the job has ended.
    void End();

private:
    HOST& host_;
    const char* name_ = nullptr;
    long long done_ = 0;
    long long total_ = -1;
};
