// The line store, the scroll-range rule, the refresh and the yield.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/appstate.h"
#include "log/log.h"
#include "platform/seam.h"

namespace {

std::vector<std::string> Observed;
void Observe(const char* line) { Observed.push_back(line); }

struct RECEIVED {
    HWND window;
    UINT message;
    WPARAM wParam;
};
std::vector<RECEIVED> Received;

LRESULT TESTWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= WM_USER || message == WM_COMMAND || message == WM_KEYDOWN)
        Received.push_back({window, message, wParam});
    return DefWindowProc(window, message, wParam, lParam);
}

HWND MakeWindow()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc{};
        wc.lpfnWndProc = TESTWNDPROC;
        wc.hInstance = AppInstance;
        wc.lpszClassName = "ZoltLogTest";
        registered = RegisterClass(&wc);
    }
    return CreateWindow("ZoltLogTest", "log test", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL, 0, 0,
                        400, 300, nullptr, nullptr, AppInstance, nullptr);
}

// Lines of n characters, numbered so that they differ.
std::string Text(size_t n, char c = 'x') { return std::string(n, c); }

class LogStore : public testing::Test {
protected:
    void SetUp() override
    {
        Observed.clear();
        SetLogObserver(Observe);
    }
    void TearDown() override { SetLogObserver(nullptr); }
};

TEST_F(LogStore, FormatsStoresAndCountsEachLine)
{
    LogLine("sums: %u %ld %ld", 513u, 2L, 1500L);
    LogLine("Processed %i output files.", 3);
    LogLine("%s", " ");
    ASSERT_EQ(LogLineCount, 3);
    EXPECT_STREQ(LogLineText[0], "sums: 513 2 1500");
    EXPECT_STREQ(LogLineText[1], "Processed 3 output files.");
    EXPECT_STREQ(LogLineText[2], " ");
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(LogLineMemory[i], nullptr);
    EXPECT_EQ(LogChanged, 1);
    EXPECT_EQ(Observed, (std::vector<std::string>{"sums: 513 2 1500", "Processed 3 output files.", " "}));
}

TEST_F(LogStore, EmptyResultChangesNothing)
{
    LogLine("%s", "");
    EXPECT_EQ(LogLineCount, 0);
    EXPECT_EQ(LogChanged, 0);
    EXPECT_TRUE(Observed.empty());
}

TEST_F(LogStore, LongMessageIsCutTo255Characters)
{
    LogLine("%s", Text(300).c_str());
    ASSERT_EQ(LogLineCount, 1);
    EXPECT_EQ(std::string(LogLineText[0]), Text(255));
    EXPECT_EQ(Observed.at(0), Text(255));
}

TEST_F(LogStore, KeepsThe1024thLineAndDropsLaterOnesButStillObservesThem)
{
    for (int i = 1; i <= 1030; ++i)
        LogLine("line %i", i);
    EXPECT_EQ(LogLineCount, 1024);
    EXPECT_STREQ(LogLineText[1023], "line 1024");
    EXPECT_EQ(Observed.size(), 1030u);
    EXPECT_EQ(Observed.back(), "line 1030");
}

// The rule's numbers, one row per logged line: metrics, the line, the state
// before, and the state after.
struct SCROLLCASE {
    int lines;       // lines stored before this one
    int length;      // characters of the new line
    int vPosBefore;  // VScrollPos before
    int widestBefore;
    int vMax, vPos, widest, hMax;
};

class ScrollRule : public testing::Test {
protected:
    HWND window = nullptr;
    void SetUp() override
    {
        window = MakeWindow();
        ASSERT_NE(window, nullptr);
        MainWindow = window;
        CharWidth = 8;
        LineHeight = 16;
        ClientWidth = 400;
        ClientHeight = 160;
    }
    void TearDown() override
    {
        seam::StopRecording();
        MainWindow = nullptr;
        DestroyWindow(window);
    }
    // Fills the store with lines of one character, without the scroll rule.
    void Prefill(int lines)
    {
        int charWidth = CharWidth;
        CharWidth = 0;
        while (LogLineCount < lines)
            LogLine("%s", "y");
        CharWidth = charWidth;
    }
};

TEST_F(ScrollRule, LogLineAppliesTheWholeRule)
{
    const SCROLLCASE cases[] = {
        {4, 40, 0, 0, 0, 0, 344, 0},     // 5 + 2 - 10 < 0; (344 - 400) / 8 + 2 < 0
        {11, 60, 7, 344, 4, 4, 504, 15}, // 12 + 2 - 10; VScrollPos 7 pulled back
        {12, 10, 2, 504, 5, 2, 504, 15}, // a shorter line leaves WidestLine
    };
    for (const SCROLLCASE& c : cases) {
        SCOPED_TRACE(c.lines);
        Prefill(c.lines);
        VScrollPos = c.vPosBefore;
        WidestLine = c.widestBefore;
        seam::StartRecording();
        LogLine("%s", Text(static_cast<size_t>(c.length)).c_str());
        EXPECT_EQ(VScrollMax, c.vMax);
        EXPECT_EQ(VScrollPos, c.vPos);
        EXPECT_EQ(WidestLine, c.widest);
        EXPECT_EQ(HScrollMax, c.hMax);
        EXPECT_EQ(seam::TakeRecording(),
                  (std::vector<std::string>{
                      "SetScrollRange(1,0," + std::to_string(c.vMax) + ",0)",
                      "SetScrollPos(1," + std::to_string(c.vPos) + ",1)",
                      "SetScrollRange(0,0," + std::to_string(c.hMax) + ",0)",
                      "SetScrollPos(0,0,1)",
                  }));
        EXPECT_EQ(HScrollPos, 0);
    }
}

TEST_F(ScrollRule, HorizontalRangeTruncatesTowardZero)
{
    struct {
        int clientWidth, hPosBefore, hMax, hPos;
    } const cases[] = {
        {344, 9, 2, 2},  // as wide as the widest line
        {351, 9, 2, 2},  // wider by less than one character
        {352, 9, 1, 1},  // by one character
        {359, 0, 1, 0},
        {360, 9, 0, 0},  // by two
        {200, 9, 20, 9}, // narrower: (344 - 200) / 8 + 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clientWidth);
        WidestLine = 344;
        ClientWidth = c.clientWidth;
        HScrollPos = c.hPosBefore;
        UpdateScrollRanges(window, -1);
        EXPECT_EQ(HScrollMax, c.hMax);
        EXPECT_EQ(HScrollPos, c.hPos);
        EXPECT_EQ(WidestLine, 344);
    }
}

TEST_F(ScrollRule, WorksIn16BitIntegers)
{
    // (258 * 200) = 51600 wraps to -13936: unsigned it is the widest so far,
    // signed it makes the range negative, so 0.
    CharWidth = 200;
    WidestLine = 30000;
    LogLine("%s", Text(255).c_str());
    EXPECT_EQ(WidestLine, -13936);
    EXPECT_EQ(HScrollMax, 0);
    // Below the stored value as unsigned: kept.
    LogLine("%s", Text(200).c_str());
    EXPECT_EQ(WidestLine, -13936);
}

TEST(ScrollRuleWithoutMetrics, IsSkipped)
{
    seam::StartRecording();
    LogLine("%s", "no window yet");
    EXPECT_TRUE(seam::TakeRecording().empty());
    seam::StopRecording();
    EXPECT_EQ(LogLineCount, 1);
    EXPECT_EQ(WidestLine, 0);
    EXPECT_EQ(VScrollMax, 0);
}

TEST(RefreshLog, InvalidatesTheClientAreaOnceAfterNewLines)
{
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    // The client area of the 400 by 300 window, less its two scroll bars of
    // 14 pixels.
    const std::string invalidate = "InvalidateRect(0,0,386,286,0)";

    seam::StartRecording();
    RefreshLog(window);
    EXPECT_TRUE(seam::TakeRecording().empty());
    LogLine("%s", "a line");
    RefreshLog(window);
    RefreshLog(window);
    EXPECT_EQ(seam::TakeRecording(), std::vector<std::string>{invalidate});
    EXPECT_EQ(LogChanged, 0);
    seam::StopRecording();
    DestroyWindow(window);
}

class Yield : public testing::Test {
protected:
    HWND first = nullptr, second = nullptr;
    void SetUp() override
    {
        Received.clear();
        first = MakeWindow();
        second = MakeWindow();
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
    }
    void TearDown() override
    {
        DestroyWindow(first);
        DestroyWindow(second);
    }
    std::vector<UINT> ReceivedBy(HWND window)
    {
        std::vector<UINT> messages;
        for (const RECEIVED& r : Received)
            if (r.window == window)
                messages.push_back(r.message);
        return messages;
    }
};

TEST_F(Yield, TakesOneMessageOfTheGivenWindowPerCall)
{
    PostMessage(second, WM_USER + 7, 0, 0);
    PostMessage(first, WM_USER + 5, 0, 0);
    PostMessage(first, WM_USER + 6, 0, 0);

    YieldToWindow(first);
    EXPECT_EQ(ReceivedBy(first), std::vector<UINT>{WM_USER + 5});
    YieldToWindow(first);
    YieldToWindow(first);
    EXPECT_EQ(ReceivedBy(first), (std::vector<UINT>{WM_USER + 5, WM_USER + 6}));
    EXPECT_TRUE(ReceivedBy(second).empty());

    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, second, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 7));
}

TEST_F(Yield, WithoutAWindowTakesNothingAndLoadsNothing)
{
    PostMessage(first, WM_USER + 5, 0, 0);
    YieldToWindow(nullptr);
    EXPECT_EQ(YieldAcceleratorsLoaded, 0);
    MSG msg;
    EXPECT_TRUE(PeekMessage(&msg, first, 0, 0, PM_NOREMOVE));
    EXPECT_TRUE(Received.empty());
}

TEST_F(Yield, LoadsTheAcceleratorsOnceAndTranslatesF1)
{
    YieldToWindow(first);
    EXPECT_EQ(YieldAcceleratorsLoaded, 1);
    EXPECT_NE(YieldAccelerators, nullptr);

    PostMessage(first, WM_KEYDOWN, VK_F1, 0);
    YieldToWindow(first);
    ASSERT_EQ(Received.size(), 1u);
    EXPECT_EQ(Received[0].message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(LOWORD(Received[0].wParam), 101);

    // As after a failed load: the table is not asked for again.
    YieldAccelerators = nullptr;
    YieldToWindow(first);
    EXPECT_EQ(YieldAccelerators, nullptr);
    PostMessage(first, WM_KEYDOWN, VK_F1, 0);
    YieldToWindow(first);
    EXPECT_EQ(Received.back().message, static_cast<UINT>(WM_KEYDOWN));
}

}  // namespace
