// A test window of its own class whose procedure writes down every message it
// gets, for the conformance tables of the window, message, paint and drop
// tests.
#pragma once

#include <QApplication>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "platform/internal.h"
#include "platform/testhooks.h"
#include "platform/winapi.h"

struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Seen& o) const
    {
        return message == o.message && wParam == o.wParam && lParam == o.lParam;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Seen& s)
{
    return os << "{0x" << std::hex << s.message << std::dec << ", " << s.wParam << ", " << s.lParam
              << "}";
}

inline std::vector<Seen>& SeenMessages()
{
    static std::vector<Seen> seen;
    return seen;
}

// What the test procedure does beyond writing the message down; unset, it
// paints nothing (validating with BeginPaint/EndPaint) and answers 0.
inline std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>& TestHandler()
{
    static std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> handler;
    return handler;
}

inline LRESULT TestWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    SeenMessages().push_back({message, wParam, lParam});
    if (TestHandler()) return TestHandler()(window, message, wParam, lParam);
    if (message == WM_QUERYDROPOBJECT) return DefWindowProc(window, message, wParam, lParam);
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
    }
    return 0;
}

inline const char* TestClassName() { return "ZOLTPLATTEST"; }

inline HBRUSH TestBrush()
{
    static HBRUSH brush = CreateSolidBrush(RGB(255, 255, 255));
    return brush;
}

inline void RegisterTestClass()
{
    static bool done = false;
    if (done) return;
    WNDCLASS wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = TestWndProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = TestBrush();
    wc.lpszMenuName = "ZOLT_MENU";
    wc.lpszClassName = TestClassName();
    ASSERT_TRUE(RegisterClass(&wc));
    done = true;
}

// Takes every queued message that matches, in order, without dispatching;
// a WM_PAINT is dispatched (so that it validates) and not returned.
inline std::vector<Seen> TakeQueued(HWND window = nullptr, UINT first = 0, UINT last = 0)
{
    std::vector<Seen> out;
    MSG msg;
    for (int guard = 0; guard < 1000 && PeekMessage(&msg, window, first, last, PM_REMOVE);
         ++guard) {
        if (msg.message == WM_PAINT)
            DispatchMessage(&msg);
        else
            out.push_back({msg.message, msg.wParam, msg.lParam});
    }
    return out;
}

inline void PumpQt()
{
    for (int i = 0; i < 5; ++i) zplat::ProcessQtEvents(false);
}

class TestWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestClass();
        SeenMessages().clear();
        TestHandler() = nullptr;
    }
    void TearDown() override
    {
        TestHandler() = nullptr;
        seam::StopRecording();
        for (HWND w : made)
            if (IsWindow(w)) DestroyWindow(w);
        made.clear();
        TakeQueued();
        SeenMessages().clear();
    }

    HWND Make(DWORD style = WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL, int width = 400,
              int height = 300)
    {
        HWND w = CreateWindow(TestClassName(), "Test window", style, CW_USEDEFAULT, 0, width,
                              height, nullptr, nullptr, nullptr, nullptr);
        made.push_back(w);
        return w;
    }

    // A window that is shown and has handled what its showing brought.
    HWND MakeShown(DWORD style = WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL)
    {
        HWND w = Make(style);
        ShowWindow(w, SW_SHOWNORMAL);
        PumpQt();
        TakeQueued();
        SeenMessages().clear();
        return w;
    }

    std::vector<HWND> made;
};
