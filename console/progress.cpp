// The progress line: on a terminal, a job that has read for more than about a
// second shows its input, how much of it is read and the rate, on one line of
// standard error redrawn in place, and erased before anything else is
// written there and when the job ends.
#include <cstdio>
#include <ctime>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/console.h"

namespace {

constexpr double ShowAfter = 1.0;
constexpr double RedrawEvery = 0.2;

double JobStart = 0;
double LastDrawn = 0;
bool Shown = false;
// Set once the console decides that the line is to be drawn.
bool Started = false;

double Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string Amount(double bytes)
{
    static const char* const Units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    snprintf(text, sizeof text, unit ? "%.1f %s" : "%.0f %s", bytes, Units[unit]);
    return text;
}

size_t TerminalWidth()
{
    winsize size;
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

// A line longer than the terminal would wrap, and a wrapped line cannot be
// redrawn in place: the name gives way, from its start.
void Draw(const char* name, long long done, long long total, double elapsed)
{
    char figures[96];
    const std::string rate = Amount(static_cast<double>(done) / elapsed) + "/s";
    if (total > 0)
        snprintf(figures, sizeof figures, "  %3d%%  %s", static_cast<int>(100 * done / total), rate.c_str());
    else
        snprintf(figures, sizeof figures, "  %s  %s", Amount(static_cast<double>(done)).c_str(), rate.c_str());
    std::string shown = EscapeForTerminal(name);
    const size_t room = TerminalWidth() - 1;
    const size_t used = std::string(figures).size();
    if (used >= room)
        shown.clear();
    else if (shown.size() + used > room)
        shown = "..." + shown.substr(shown.size() + used + 3 - room);
    WriteAllTo(STDERR_FILENO, "\r" + shown + figures + "\x1b[K");
    Shown = true;
}

}  // namespace

void ShowProgressLine(const char* name, long long done, long long total)
{
    if (!Started)
        return;
    if (!name) {
        EraseProgressLine();
        JobStart = 0;
        return;
    }
    const double now = Now();
    if (JobStart == 0 || done == 0) {
        JobStart = now;
        LastDrawn = 0;
        return;
    }
    const double elapsed = now - JobStart;
    if (elapsed < ShowAfter || now - LastDrawn < RedrawEvery)
        return;
    LastDrawn = now;
    Draw(name, done, total, elapsed);
}

void StartProgressLine()
{
    Started = true;
}

void EraseProgressLine()
{
    if (!Shown)
        return;
    Shown = false;
    WriteAllTo(STDERR_FILENO, "\r\x1b[K");
}
