#include "jobs/progress.h"

const char* ProgressName = nullptr;
long long ProgressDone = 0;
long long ProgressTotal = -1;

namespace {
PROGRESSHOOK Hook = nullptr;
}

void SetProgressHook(PROGRESSHOOK hook)
{
    Hook = hook;
}

void StartProgress(const char* name, long long total)
{
    ProgressName = name;
    ProgressDone = 0;
    ProgressTotal = total;
    if (Hook)
        Hook(ProgressName, ProgressDone, ProgressTotal);
}

void AddProgress(long long bytes)
{
    ProgressDone += bytes;
    if (Hook)
        Hook(ProgressName, ProgressDone, ProgressTotal);
}

// The name is the caller's and may be gone after this.
void EndProgress()
{
    if (Hook && ProgressName)
        Hook(nullptr, ProgressDone, ProgressTotal);
    ProgressName = nullptr;
}
