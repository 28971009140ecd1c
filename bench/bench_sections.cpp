// A decode of many small sections in the shown window: the main window at its
// normal size on the offscreen platform, the view following the log, every
// section's lines painted as the decode goes. bench/sections.sh compares its
// time with the console program's decode of the same input. Input:
// $ZOLT_BENCH_SECTIONS_INPUT with $ZOLT_BENCH_SECTIONS_OUT as output folder,
// or 100,000 sections made here.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "app/apphost.h"
#include "app/app.h"
#include "app/appstate.h"
#include "bench/benchutil.h"
#include "jobs/inputfile.h"
#include "log/log.h"
#include "log/logview.h"
#include "platform/testhooks.h"
#include "res/ids.h"
#include "settings/settings.h"

namespace {

// Sections of three bytes each, with their size records.
void MakeSections(const std::string& path, int count)
{
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < count; ++i)
        out << "begin 644 s" << i << ".txt\n#86)C\n`\nend\nsize 3\n";
}

void BM_WindowDecodesManySections(benchmark::State& state)
{
    std::string folder = std::filesystem::temp_directory_path() / ("zolt-sections-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder + "/config");
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    EnsureQt();

    const char* given = std::getenv("ZOLT_BENCH_SECTIONS_INPUT");
    const char* givenOut = std::getenv("ZOLT_BENCH_SECTIONS_OUT");
    std::string input = given && *given ? given : folder + "/sections.uue";
    std::string out = givenOut && *givenOut ? givenOut : folder + "/out/";
    if (!given || !*given)
        MakeSections(input, 100000);
    std::filesystem::create_directories(out);
    if (out.back() != '/')
        out += '/';

    // Nothing in the run may wait for a person.
    NobodyAnswers nobody;

    // The main window as the start-up makes it; the class goes again at the
    // end, so that the other window benchmarks can register theirs.
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(1);
    if (!RegisterMainClass(instance)) {
        state.SkipWithError("the main class could not be registered");
        return;
    }
    double seconds = 0;
    int lines = 0;
    size_t text = 0, overhead = 0;
    for (auto _ : state) {
        if (!InitMainWindow(instance, SW_SHOWNORMAL)) {
            state.SkipWithError("the main window could not be made");
            break;
        }
        HWND window = App.MainWindow;
        Settings.LaunchDecoded = 0;
        Settings.CheckFileSize = 1;
        Settings.TestCheckSum = 1;
        Settings.OutDir = out;
        auto start = std::chrono::steady_clock::now();
        DecodeInputFile(Settings, input.c_str(), JobHost());
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        lines = Log.LogLineCount;
        text = Log.LogLineBytes;
        overhead = Log.LogLineText.Overhead();
        FreeLogLines();
        DestroyWindow(window);
        App.MainWindow = nullptr;
        Log.Window = nullptr;
    }
    UnregisterClass("ZOLTWORK", instance);
    std::printf("sections: window decode %.3f s\n", seconds);
    std::printf("sections: window log %d lines, %zu bytes of text, %.1f bytes a line beyond it (goal: at most 32)\n",
                lines, text, lines ? static_cast<double>(overhead) / lines : 0.0);

    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

}  // namespace

BENCHMARK(BM_WindowDecodesManySections)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
