/*
 * Keeps a running byte count and hands it to the host at every step.
 */
#include "jobs/progress.h"

void PROGRESS::Start(const char* name, long long total)
{
    name_ = name;
    done_ = 0;
    total_ = total;
    host_.Progress(name_, done_, total_);
}

void PROGRESS::Add(long long bytes)
{
    done_ += bytes;
    host_.Progress(name_, done_, total_);
}

void PROGRESS::End()
{
    // A repeated End, or one without Start, tells the host nothing.
    if (name_)
        host_.Progress(nullptr, done_, total_);
    name_ = nullptr;
}
