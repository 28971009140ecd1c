// The costs of the API layer that long operations pay on every line of work:
// PeekMessage with nothing pending (goal: well under 100 ns, since the
// program peeks once or twice per line), a post and take, and one paint of
// a window full of log-sized lines.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>

#include "bench/benchutil.h"
#include "platform/internal.h"
#include "platform/winapi.h"

namespace {

const char Line[] =
    "Creating /home/user/Downloads/some-posting/a-rather-long-file-name.zip as archive.zip";

LRESULT BenchWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_PAINT) return DefWindowProc(window, message, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    for (int i = 0; i < 40; ++i) TextOut(dc, 8, 16 * (i + 1), Line, static_cast<int>(strlen(Line)));
    EndPaint(window, &ps);
    return 0;
}

// A shown window with nothing left to paint, on Qt's offscreen platform.
HWND BenchWindow()
{
    static HWND window = nullptr;
    if (window) return window;
    EnsureQt();
    WNDCLASS wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = BenchWndProc;
    wc.hbrBackground = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
    wc.lpszClassName = "ZOLTPLATBENCH";
    RegisterClass(&wc);
    window = CreateWindow("ZOLTPLATBENCH", "bench", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL,
                          CW_USEDEFAULT, 0, 800, 700, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    return window;
}

void BM_PeekMessageNothingPending(benchmark::State& state)
{
    HWND window = BenchWindow();
    MSG msg;
    for (auto _ : state) benchmark::DoNotOptimize(PeekMessage(&msg, window, 0, 0, PM_REMOVE));
}
BENCHMARK(BM_PeekMessageNothingPending);

void BM_PostThenPeek(benchmark::State& state)
{
    HWND window = BenchWindow();
    MSG msg;
    for (auto _ : state) {
        PostMessage(window, WM_USER, 1, 2);
        benchmark::DoNotOptimize(PeekMessage(&msg, window, 0, 0, PM_REMOVE));
    }
}
BENCHMARK(BM_PostThenPeek);

void BM_PaintFortyLines(benchmark::State& state)
{
    HWND window = BenchWindow();
    for (auto _ : state) {
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
    }
}
BENCHMARK(BM_PaintFortyLines)->Unit(benchmark::kMicrosecond);

}  // namespace
