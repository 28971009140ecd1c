// The line store, the scroll-range rule, the refresh and the yield.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "log/log.h"
#include "log/logview.h"
#include "platform/internal.h"
#include "platform/seam.h"
#include "programstate.h"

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
        wc.hInstance = Log.Instance;
        wc.lpszClassName = "ZoltLogTest";
        registered = RegisterClass(&wc);
    }
    return CreateWindow("ZoltLogTest", "log test", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL, 0, 0,
                        400, 300, nullptr, nullptr, Log.Instance, nullptr);
}

// Lines of n characters, numbered so that they differ.
std::string Text(size_t n, char c = 'x') { return std::string(n, c); }

class LogStore : public testing::Test {
protected:
    void SetUp() override
    {
        ClearLogState();
        Observed.clear();
        SetLogObserver(Observe);
    }
    void TearDown() override
    {
        SetLogObserver(nullptr);
        ClearLogState();
    }
};

TEST_F(LogStore, FormatsStoresAndCountsEachLine)
{
    LogLine("sums: %u %ld %ld", 513u, 2L, 1500L);
    LogLine("Processed %i output files.", 3);
    LogLine("%s", " ");
    ASSERT_EQ(Log.LogLineCount, 3);
    EXPECT_STREQ(Log.LogLineText[0], "sums: 513 2 1500");
    EXPECT_STREQ(Log.LogLineText[1], "Processed 3 output files.");
    EXPECT_STREQ(Log.LogLineText[2], " ");
    EXPECT_EQ(Log.LogLineBytes, 16u + 25u + 1u);
    EXPECT_EQ(Log.LogChanged, 1);
    EXPECT_EQ(Observed, (std::vector<std::string>{"sums: 513 2 1500", "Processed 3 output files.", " "}));
}

TEST_F(LogStore, EmptyResultChangesNothing)
{
    LogLine("%s", "");
    EXPECT_EQ(Log.LogLineCount, 0);
    EXPECT_EQ(Log.LogChanged, 0);
    EXPECT_TRUE(Observed.empty());
}

TEST_F(LogStore, LinesAreStoredWholeWhateverTheirLength)
{
    for (size_t length : {255u, 256u, 300u, 70000u}) {
        LogLine("%s: %s", "name", Text(length).c_str());
        ASSERT_GT(Log.LogLineCount, 0);
        EXPECT_EQ(std::string(Log.LogLineText[Log.LogLineCount - 1]), "name: " + Text(length));
        EXPECT_EQ(Observed.back(), "name: " + Text(length));
    }
    EXPECT_EQ(Log.LogLineCount, 4);
}

TEST_F(LogStore, PastItsCapTheOldestLinesGoAndTheNewestStay)
{
    for (int i = 1; i <= MaxLogLines + 5; ++i)
        LogLine("line %i", i);
    EXPECT_EQ(Log.LogLineCount, MaxLogLines);
    EXPECT_EQ(Log.LogLineText.size(), static_cast<size_t>(MaxLogLines));
    EXPECT_STREQ(Log.LogLineText[0], "line 6");
    EXPECT_STREQ(Log.LogLineText[MaxLogLines - 1], ("line " + std::to_string(MaxLogLines + 5)).c_str());
    // The dropped lines' memory is given back.
    EXPECT_LE(Log.LogLineText.Overhead(), 32u * MaxLogLines);
    EXPECT_EQ(Observed.size(), static_cast<size_t>(MaxLogLines + 5));
}

TEST_F(LogStore, PastItsByteBoundTheOldestLinesGoAndTheNewestStay)
{
    // 64 KiB lines: 2048 of them fill the bound, each further line drops one;
    // a short line fits without dropping another.
    const std::string wide(65536, 'w');
    for (int i = 0; i < 2050; ++i)
        LogLine("%s", wide.c_str());
    EXPECT_EQ(Log.LogLineCount, 2048);
    EXPECT_EQ(Log.LogLineBytes, MaxLogBytes);
    LogLine("short");
    EXPECT_EQ(Log.LogLineCount, 2048);
    EXPECT_STREQ(Log.LogLineText.back(), "short");
    EXPECT_EQ(Log.LogLineBytes, MaxLogBytes - 65536 + 5);
    // Beside the shared block the short line opened.
    EXPECT_LE(Log.LogLineText.Overhead(), 32u * 2048u + LOGLINES::LogBlockBytes);
    // A line longer than the bound is kept alone.
    const std::string huge(MaxLogBytes + 1, 'h');
    LogLine("%s", huge.c_str());
    EXPECT_EQ(Log.LogLineCount, 1);
    EXPECT_EQ(Log.LogLineBytes, huge.size());
}

TEST_F(LogStore, EachLineTakesAtMost32BytesBeyondItsText)
{
    // Rows: the lengths logged in turn, and how many lines. Around the
    // length where a line leaves the shared blocks, and both kinds mixed, so
    // that the blocks' unused ends count.
    const struct {
        std::vector<size_t> lengths;
        int lines;
    } cases[] = {
        {{1}, 50000},
        {{40}, 50000},
        {{LOGLINES::LongLogLine}, 20000},
        {{LOGLINES::LongLogLine + 1}, 20000},
        {{4000}, 2000},
        {{LOGLINES::LongLogLine, 1, LOGLINES::LongLogLine + 1, 300}, 20000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lengths.front());
        ClearLogState();
        std::vector<std::string> lines;
        for (int i = 0; i < c.lines; ++i) {
            const size_t length = c.lengths[static_cast<size_t>(i) % c.lengths.size()];
            lines.push_back(std::string(length, static_cast<char>('a' + i % 26)));
            LogLine("%s", lines.back().c_str());
        }
        ASSERT_EQ(Log.LogLineText.size(), lines.size());
        EXPECT_LE(Log.LogLineText.Overhead(), 32u * lines.size());
        EXPECT_EQ(std::vector<std::string>(Log.LogLineText.begin(), Log.LogLineText.end()), lines);
    }
}

TEST_F(LogStore, DroppingEveryLineGivesBackAllButOneBlock)
{
    // A long line and short ones: at the line cap, each new line drops the
    // oldest, and every shared block emptied meanwhile is freed.
    LogLine("%s", Text(LOGLINES::LongLogLine + 1).c_str());
    for (int i = 1; i <= MaxLogLines; ++i)
        LogLine("line %i", i);
    EXPECT_EQ(Log.LogLineCount, MaxLogLines);
    EXPECT_STREQ(Log.LogLineText[0], "line 1");
    for (int i = 0; i < MaxLogLines; ++i)
        LogLine("%s", "z");
    EXPECT_STREQ(Log.LogLineText[0], "z");
    EXPECT_EQ(Log.LogLineBytes, static_cast<size_t>(MaxLogLines));
    const size_t reused = Log.LogLineText.Overhead();
    // The same lines in a store that never dropped one: at most the block
    // the oldest "z" shares with the last "line" more.
    ClearLogState();
    for (int i = 0; i < MaxLogLines; ++i)
        LogLine("%s", "z");
    EXPECT_LE(reused, Log.LogLineText.Overhead() + LOGLINES::LogBlockBytes + 16);
}

TEST_F(LogStore, WithoutStoringTheObserverStillGetsEveryLine)
{
    Log.StoreLines = 0;
    for (int i = 0; i < 1000; ++i)
        LogLine("line %i", i);
    LogLine("%s", Text(70000).c_str());
    EXPECT_EQ(Log.LogLineCount, 0);
    EXPECT_EQ(Log.LogLineText.size(), 0u);
    EXPECT_EQ(Log.LogLineBytes, 0u);
    ASSERT_EQ(Observed.size(), 1001u);
    EXPECT_EQ(Observed[999], "line 999");
    EXPECT_EQ(Observed[1000], Text(70000));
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
        ClearLogState();
        window = MakeWindow();
        ASSERT_NE(window, nullptr);
        Log.Window = window;
        Log.CharWidth = 8;
        Log.LineHeight = 16;
        Log.ClientWidth = 400;
        Log.ClientHeight = 160;
    }
    void TearDown() override
    {
        seam::StopRecording();
        ClearLogState();
        DestroyWindow(window);
    }
    // Fills the store with lines of one character, without the scroll rule.
    void Prefill(int lines)
    {
        int charWidth = Log.CharWidth;
        Log.CharWidth = 0;
        while (Log.LogLineCount < lines)
            LogLine("%s", "y");
        Log.CharWidth = charWidth;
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
        Log.VScrollPos = c.vPosBefore;
        Log.WidestLine = c.widestBefore;
        seam::StartRecording();
        LogLine("%s", Text(static_cast<size_t>(c.length)).c_str());
        EXPECT_EQ(Log.VScrollMax, c.vMax);
        EXPECT_EQ(Log.VScrollPos, c.vPos);
        EXPECT_EQ(Log.WidestLine, c.widest);
        EXPECT_EQ(Log.HScrollMax, c.hMax);
        EXPECT_EQ(seam::TakeRecording(),
                  (std::vector<std::string>{
                      "SetScrollRange(1,0," + std::to_string(c.vMax) + ",0)",
                      "SetScrollPos(1," + std::to_string(c.vPos) + ",1)",
                      "SetScrollRange(0,0," + std::to_string(c.hMax) + ",0)",
                      "SetScrollPos(0,0,1)",
                  }));
        EXPECT_EQ(Log.HScrollPos, 0);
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
        Log.WidestLine = 344;
        Log.ClientWidth = c.clientWidth;
        Log.HScrollPos = c.hPosBefore;
        UpdateScrollRanges(window, -1);
        EXPECT_EQ(Log.HScrollMax, c.hMax);
        EXPECT_EQ(Log.HScrollPos, c.hPos);
        EXPECT_EQ(Log.WidestLine, 344);
    }
}

TEST_F(ScrollRule, RangesReachPast16Bits)
{
    // A line of 5000 characters is 40024 pixels wide, and 40000 lines need
    // positions past 32767: neither may wrap.
    LogLine("%s", Text(5000).c_str());
    EXPECT_EQ(Log.WidestLine, 40024);
    EXPECT_EQ(Log.HScrollMax, (40024 - 400) / 8 + 2);
    Prefill(39999);
    LogLine("%s", "last");
    EXPECT_EQ(Log.VScrollMax, 40000 + 2 - 10);
    EXPECT_EQ(Log.VScrollPos, Log.VScrollMax);
}

TEST_F(ScrollRule, TheViewFollowsTheLogOnlyFromItsEnd)
{
    // Rows: lines stored before, VScrollPos and VScrollMax before, and the
    // position after one more line.
    const struct {
        int lines, vPos, vMax, vPosAfter;
    } cases[] = {
        {20, 12, 12, 13},  // at the end: follows
        {20, 5, 12, 5},    // scrolled up: stays
        {20, 0, 12, 0},    // at the top: stays
        {5, 0, 0, 0},      // everything in view: nothing to follow
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vPos);
        ClearLogState();
        Log.CharWidth = 8;
        Log.LineHeight = 16;
        Log.ClientWidth = 400;
        Log.ClientHeight = 160;
        Log.Window = window;
        Prefill(c.lines);
        Log.VScrollPos = c.vPos;
        Log.VScrollMax = c.vMax;
        seam::StartRecording();
        LogLine("%s", "new");
        EXPECT_EQ(Log.VScrollPos, c.vPosAfter);
        std::vector<std::string> record = seam::TakeRecording();
        ASSERT_GE(record.size(), 2u);
        EXPECT_EQ(record[1], "SetScrollPos(1," + std::to_string(c.vPosAfter) + ",1)");
    }
}

TEST_F(ScrollRule, DroppedLinesMoveTheViewWithThem)
{
    // At the cap each new line drops the oldest: a view scrolled up moves
    // down by one, so that it shows the same lines, but never below 0; a
    // view at the end stays there. WidestLine is kept.
    Prefill(MaxLogLines);
    const int vMax = MaxLogLines + 2 - 10;
    const struct {
        int vPos, vPosAfter;
    } cases[] = {{100, 99}, {0, 0}, {vMax, vMax}};
    for (const auto& c : cases) {
        Log.VScrollPos = c.vPos;
        Log.VScrollMax = vMax;
        Log.WidestLine = 5000;
        const std::string shown = Log.LogLineText[c.vPos == 0 ? 1 : c.vPos];
        LogLine("%s", "newest");
        EXPECT_EQ(Log.LogLineCount, MaxLogLines);
        EXPECT_EQ(Log.VScrollPos, c.vPosAfter) << c.vPos;
        EXPECT_EQ(Log.WidestLine, 5000);
        if (c.vPos != 0 && c.vPos != vMax) {
            EXPECT_EQ(Log.LogLineText[Log.VScrollPos], shown);
        }
        EXPECT_STREQ(Log.LogLineText[MaxLogLines - 1], "newest");
    }
}

TEST(ScrollRuleWithoutMetrics, IsSkipped)
{
    ClearLogState();
    seam::StartRecording();
    LogLine("%s", "no window yet");
    EXPECT_TRUE(seam::TakeRecording().empty());
    seam::StopRecording();
    EXPECT_EQ(Log.LogLineCount, 1);
    EXPECT_EQ(Log.WidestLine, 0);
    EXPECT_EQ(Log.VScrollMax, 0);
    ClearLogState();
}

TEST(RefreshLog, InvalidatesTheClientAreaOnceAfterNewLines)
{
    ClearLogState();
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
    EXPECT_EQ(Log.LogChanged, 0);
    seam::StopRecording();
    DestroyWindow(window);
    ClearLogState();
}

TEST(RefreshLog, WhileBusyShowsNewLinesAtMostOnceAFrameAndAlwaysAtTheEnd)
{
    ClearLogState();
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    auto invalidations = [] {
        int n = 0;
        for (const std::string& call : seam::TakeRecording())
            n += call.rfind("InvalidateRect", 0) == 0;
        return n;
    };
    // A frame after any refresh an earlier test made.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    seam::StartRecording();
    Log.BusyFlag = 1;
    LogLine("%s", "first");
    RefreshLog(window);
    LogLine("%s", "second");
    RefreshLog(window);
    EXPECT_EQ(invalidations(), 1);
    EXPECT_EQ(Log.LogChanged, 1);
    // A yield a frame later shows what waited.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    YieldToWindow(window);
    EXPECT_EQ(invalidations(), 1);
    EXPECT_EQ(Log.LogChanged, 0);
    // The refresh after the operation shows its last lines at once.
    LogLine("%s", "third");
    RefreshLog(window);
    Log.BusyFlag = 0;
    RefreshLog(window);
    EXPECT_EQ(invalidations(), 1);
    seam::StopRecording();
    DestroyWindow(window);
    ClearLogState();
}

class Yield : public testing::Test {
protected:
    HWND first = nullptr, second = nullptr;
    void SetUp() override
    {
        Received.clear();
        Log.YieldAccelerators = nullptr;
        Log.YieldAcceleratorsLoaded = 0;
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
    EXPECT_EQ(Log.YieldAcceleratorsLoaded, 0);
    MSG msg;
    EXPECT_TRUE(PeekMessage(&msg, first, 0, 0, PM_NOREMOVE));
    EXPECT_TRUE(Received.empty());
}

TEST_F(Yield, LoadsTheAcceleratorsOnceAndTranslatesF1)
{
    YieldToWindow(first);
    EXPECT_EQ(Log.YieldAcceleratorsLoaded, 1);
    EXPECT_NE(Log.YieldAccelerators, nullptr);

    PostMessage(first, WM_KEYDOWN, VK_F1, 0);
    YieldToWindow(first);
    ASSERT_EQ(Received.size(), 1u);
    EXPECT_EQ(Received[0].message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(LOWORD(Received[0].wParam), 101);

    // As after a failed load: the table is not asked for again.
    Log.YieldAccelerators = nullptr;
    YieldToWindow(first);
    EXPECT_EQ(Log.YieldAccelerators, nullptr);
    PostMessage(first, WM_KEYDOWN, VK_F1, 0);
    YieldToWindow(first);
    EXPECT_EQ(Received.back().message, static_cast<UINT>(WM_KEYDOWN));
}

}  // namespace
