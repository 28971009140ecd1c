// How far the job that reads an input has come, for whoever shows it: the
// window program in its title, the console program on a terminal. The
// readers report every buffer they take; the hook decides how often to show.
#pragma once

// total is -1 when the input's size is not known (a pipe).
typedef void (*PROGRESSHOOK)(const char* name, long long done, long long total);
// The hook is called at the start, after every buffer, and once at the end
// with a null name; none by default.
void SetProgressHook(PROGRESSHOOK hook);

void StartProgress(const char* name, long long total);
void AddProgress(long long bytes);
void EndProgress();

// The job's input as last started, its bytes read and its size.
extern const char* ProgressName;
extern long long ProgressDone;
extern long long ProgressTotal;
