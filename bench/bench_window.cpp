// How promptly the window answers while it decodes the file named on its
// command line. The real start-up runs (WINMAIN with the file as command line)
// on the offscreen platform; a Qt timer posts a private message to the main
// window every 10 ms with the time of posting, and the window procedure,
// wrapped by registering the main class with a procedure of our own, notes
// how long each one waited. Input: $ZOLT_BENCH_WINDOW_INPUT (an encoded file
// whose decoded output does not exist yet), or a 64 MiB file made here.
#include <QApplication>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "app/apphost.h"
#include "app/app.h"
#include "app/appstate.h"
#include "bench/benchutil.h"
#include "log/log.h"
#include "platform/testhooks.h"
#include "res/ids.h"
#include "jobs/encode.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr UINT WM_BENCHPING = WM_USER + 100;

double LongestWaitMs = 0;
long Pings = 0;

long long NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

LRESULT PINGWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_BENCHPING) {
        double waited = (NowNs() - static_cast<long long>(lParam)) / 1e6;
        if (waited > LongestWaitMs)
            LongestWaitMs = waited;
        ++Pings;
        return 0;
    }
    return MAINWNDPROC(window, message, wParam, lParam);
}

// A file of random bytes, encoded by the program's own encoder.
std::string MakeInput(const std::string& folder)
{
    std::string raw = folder + "/random.bin";
    {
        std::ofstream out(raw, std::ios::binary);
        std::mt19937_64 random(42);
        std::vector<uint64_t> block(8192);
        for (int i = 0; i < 1024; ++i) {
            for (uint64_t& word : block)
                word = random();
            out.write(reinterpret_cast<const char*>(block.data()), block.size() * sizeof block[0]);
        }
    }
    std::string encoded = folder + "/random.uue";
    EncodeFile(Settings, JobHost(), "random.bin", raw.c_str(), encoded.c_str());
    std::filesystem::remove(raw);
    return encoded;
}

void BM_WindowAnswersWhileDecoding(benchmark::State& state)
{
    std::string folder = std::filesystem::temp_directory_path() / ("zolt-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder + "/config");
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    EnsureQt();

    const char* given = std::getenv("ZOLT_BENCH_WINDOW_INPUT");
    std::string input = given && *given ? given : MakeInput(folder);

    // Nothing in the run may wait for a person.
    NobodyAnswers nobody;

    HINSTANCE instance = reinterpret_cast<HINSTANCE>(1);
    WNDCLASS wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = PINGWNDPROC;
    wc.hInstance = instance;
    wc.hIcon = LoadIcon(instance, MAKEINTRESOURCE(IDI_ZOLTICON));
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
    wc.lpszMenuName = "ZOLT_MENU";
    wc.lpszClassName = "ZOLTWORK";
    if (!RegisterClass(&wc)) {
        state.SkipWithError("the main class could not be registered");
        return;
    }

    QTimer pinger;
    pinger.setInterval(10);
    QObject::connect(&pinger, &QTimer::timeout, [] {
        if (App.MainWindow && IsWindow(App.MainWindow))
            PostMessage(App.MainWindow, WM_BENCHPING, 0, static_cast<LPARAM>(NowNs()));
    });

    std::vector<char> cmdLine(input.begin(), input.end());
    cmdLine.push_back('\0');
    for (auto _ : state) {
        LongestWaitMs = 0;
        Pings = 0;
        pinger.start();
        // The class exists already, so start-up runs as a later instance.
        int status = WINMAIN(instance, instance, cmdLine.data(), SW_SHOWNORMAL);
        pinger.stop();
        benchmark::DoNotOptimize(status);
    }
    UnregisterClass("ZOLTWORK", instance);
    state.counters["longest_wait_ms"] = LongestWaitMs;
    state.counters["pings"] = static_cast<double>(Pings);
    std::printf("window: longest wait of a message posted during the decode: %.1f ms over %ld "
                "messages (goal <= 50 ms)\n",
                LongestWaitMs, Pings);

    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

}  // namespace

BENCHMARK(BM_WindowAnswersWhileDecoding)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
