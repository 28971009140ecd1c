// Painting into the backing image: the update region and its erase part,
// BeginPaint's rectangle and clipping, ScrollWindow's strip, text output and
// the call record.
#include <QImage>
#include <QPalette>
#include <QWidget>
#include <set>

#include "test_window_fixture.h"

namespace {

// Counts the pixels of one colour inside the area. The top byte is masked off on both sides, so
// alpha plays no part.
int CountColour(const QImage& image, QRect area, QRgb colour)
{
    // Clipping to the image keeps the pixel reads in range; an area wholly outside it becomes
    // empty and counts 0.
    area &= image.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
    return n;
}

// The rows and columns in which some pixel is not white.
QRect InkBox(const QImage& image)
{
    // Starts empty and grows by one pixel at a time, so an image that is all white gives an empty
    // rectangle.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) box |= QRect(x, y, 1, 1);
    return box;
}

// Draws through GetDC, outside BeginPaint, so it needs no update region and leaves none behind.
// The defaults of the fresh context, such as its opaque background mode, are replaced first.
void DrawText(HWND w, int x, int y, const char* text, COLORREF colour, int mode = TRANSPARENT)
{
    HDC dc = GetDC(w);
    SetBkMode(dc, mode);
    SetTextColor(dc, colour);
    TextOut(dc, x, y, text, static_cast<int>(strlen(text)));
    ReleaseDC(w, dc);
}

// A long run of wide letters, meant to put ink across a row; the tests that depend on that check
// for the ink first.
const char Row[] = "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM";

RECT Client(HWND w)
{
    RECT rc;
    GetClientRect(w, &rc);
    return rc;
}

}  // namespace

// The paint is opaque: BeginPaint erases all it reports to the class brush,
// asked or not, so antialiased text is never drawn over its own image.
TEST_F(TestWindow, BeginPaintErasesTheWholeUpdateRegion)
{
    HWND w = MakeShown();
    RECT rc = Client(w);
    int half = rc.right / 2;
    // A reference to the live image, so each later count sees what has been drawn since.
    const QImage& image = *zplat::BackingImageOf(w);
    for (int y = 0; y < 60; y += 10) DrawText(w, 0, y, Row, RGB(255, 0, 0));
    QRect left(0, 0, half, 60), right(half, 0, rc.right - half, 60);
    // Both halves must hold red first, or finding none in the left half later would prove nothing.
    ASSERT_GT(CountColour(image, left, qRgb(255, 0, 0)), 0);
    ASSERT_GT(CountColour(image, right, qRgb(255, 0, 0)), 0);

    RECT leftRect{0, 0, half, 60};
    InvalidateRect(w, &leftRect, FALSE);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    ASSERT_TRUE(dc);
    EXPECT_EQ(ps.hdc, dc);
    EXPECT_FALSE(ps.fErase);  // the class brush did it
    EXPECT_EQ(ps.rcPaint.left, 0);
    EXPECT_EQ(ps.rcPaint.top, 0);
    EXPECT_EQ(ps.rcPaint.right, half);
    EXPECT_EQ(ps.rcPaint.bottom, 60);
    EndPaint(w, &ps);
    EXPECT_EQ(CountColour(image, left, qRgb(255, 0, 0)), 0);
    // The right half was not invalidated, so its red has to survive the erase.
    EXPECT_GT(CountColour(image, right, qRgb(255, 0, 0)), 0);

    // Painted over and over, the same text stays the same.
    auto paintRow = [&] {
        InvalidateRect(w, nullptr, FALSE);
        PAINTSTRUCT again;
        HDC pdc = BeginPaint(w, &again);
        SetBkMode(pdc, TRANSPARENT);
        SetTextColor(pdc, RGB(0, 0, 0));
        TextOut(pdc, 3, 3, "Mg", 2);
        EndPaint(w, &again);
        // A copy, because the backing image changes with the next call and two references to it
        // would always compare equal.
        return image.copy();
    };
    QImage first = paintRow();
    EXPECT_EQ(paintRow(), first);

    // Painted: nothing more to paint.
    BeginPaint(w, &ps);
    // With no update region left, the paint rectangle has no width.
    EXPECT_EQ(ps.rcPaint.right - ps.rcPaint.left, 0);
    EndPaint(w, &ps);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, w, WM_PAINT, WM_PAINT, PM_REMOVE));
}

TEST_F(TestWindow, PaintRectangleIsTheBoundingBoxAndDrawingIsClippedToTheRegion)
{
    HWND w = MakeShown();
    // The two rectangles do not touch. Their bounding box runs from the smallest left and top, 10
    // and 10, to the largest right and bottom, 50 and 35.
    RECT a{10, 10, 20, 20}, b{40, 30, 50, 35};
    InvalidateRect(w, &a, FALSE);
    InvalidateRect(w, &b, FALSE);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    EXPECT_EQ(ps.rcPaint.left, 10);
    EXPECT_EQ(ps.rcPaint.top, 10);
    EXPECT_EQ(ps.rcPaint.right, 50);
    EXPECT_EQ(ps.rcPaint.bottom, 35);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    // Text is laid over far more than the region, a row every 4 pixels, so that ink outside it
    // would show any failure to clip.
    for (int y = 0; y < 60; y += 4) TextOut(dc, 0, y, Row, static_cast<int>(strlen(Row)));
    EndPaint(w, &ps);
    QRect ink = InkBox(*zplat::BackingImageOf(w));
    EXPECT_FALSE(ink.isEmpty());
    // QRect takes a width and a height: 50 - 10 = 40 and 35 - 10 = 25.
    EXPECT_TRUE(QRect(10, 10, 40, 25).contains(ink));
    // This gap lies inside the bounding box but in neither rectangle, so black here would mean
    // clipping to the box instead of the region.
    EXPECT_EQ(CountColour(*zplat::BackingImageOf(w), QRect(20, 20, 20, 10), qRgb(0, 0, 0)), 0);
}

TEST_F(TestWindow, ScrollWindowMovesTheImageAndLeavesTheStripToPaint)
{
    HWND w = MakeShown();
    RECT rc = Client(w);
    const QImage& image = *zplat::BackingImageOf(w);
    DrawText(w, 20, 40, "MMMM", RGB(0, 0, 0));
    QRect before = InkBox(image);
    ASSERT_FALSE(before.isEmpty());

    // A part still waiting to be painted when the window scrolls has to move with the image, or
    // the wrong rows would be repainted.
    RECT pending{0, 60, 10, 70};
    InvalidateRect(w, &pending, FALSE);
    ScrollWindow(w, 0, -16, nullptr, nullptr);
    EXPECT_EQ(InkBox(image), before.translated(0, -16));

    // The strip uncovered at the bottom and the pending part, moved along.
    PAINTSTRUCT ps;
    BeginPaint(w, &ps);
    // The pending part began at 60 and moved up by 16, to 44. The uncovered strip spans the full
    // width down to the bottom, so the bounding box is as wide as the client area.
    EXPECT_EQ(ps.rcPaint.top, 44);
    EXPECT_EQ(ps.rcPaint.bottom, rc.bottom);
    EXPECT_EQ(ps.rcPaint.left, 0);
    EXPECT_EQ(ps.rcPaint.right, rc.right);
    EndPaint(w, &ps);

    // The region was emptied by the paint above, so this time only the 8 columns uncovered at the
    // right are reported.
    ScrollWindow(w, -8, 0, nullptr, nullptr);
    EXPECT_EQ(InkBox(image), before.translated(-8, -16));
    BeginPaint(w, &ps);
    EXPECT_EQ(ps.rcPaint.left, rc.right - 8);
    EXPECT_EQ(ps.rcPaint.right, rc.right);
    EXPECT_EQ(ps.rcPaint.top, 0);
    EXPECT_EQ(ps.rcPaint.bottom, rc.bottom);
    EndPaint(w, &ps);
}

TEST_F(TestWindow, TextGoesBelowAndRightOfItsPointAntialiased)
{
    HWND w = MakeShown();
    HDC dc = GetDC(w);
    TEXTMETRIC tm;
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    ReleaseDC(w, dc);
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GE(tm.tmExternalLeading, 0);
    EXPECT_GE(tm.tmInternalLeading, 0);
    EXPECT_GT(tm.tmHeight, 6);
    EXPECT_LT(tm.tmHeight, 60);

    const QImage& image = *zplat::BackingImageOf(w);
    DrawText(w, 5, 7, "Mg", RGB(0, 0, 0));
    QRect ink = InkBox(image);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.left(), 5);
    EXPECT_GE(ink.top(), 7);
    // QRect's bottom is the last row inside it, so it has to be less than the start plus the
    // height.
    EXPECT_LT(ink.bottom(), 7 + tm.tmHeight);
    // Two letters are allowed three times the greatest width, a loose bound that still catches
    // text drawn far too wide.
    EXPECT_LT(ink.right(), 5 + 3 * tm.tmMaxCharWidth);
    // Smoothed edges: black on white gives many greys between.
    std::set<QRgb> greys;
    for (int y = ink.top(); y <= ink.bottom(); ++y)
        for (int x = ink.left(); x <= ink.right(); ++x) greys.insert(image.pixel(x, y) & 0xFFFFFF);
    EXPECT_GT(greys.size(), 4u);
}

TEST_F(TestWindow, OpaqueTextFillsItsBoxTransparentTextDoesNot)
{
    HWND w = MakeShown();
    const QImage& image = *zplat::BackingImageOf(w);
    QRect area(0, 0, 200, 40);
    DrawText(w, 0, 0, Row, RGB(255, 0, 0));
    int red = CountColour(image, area, qRgb(255, 0, 0));
    ASSERT_GT(red, 0);
    // Transparent dots cover only their own pixels, so red must still show between them.
    DrawText(w, 0, 0, "....", RGB(0, 0, 0), TRANSPARENT);
    EXPECT_GT(CountColour(image, QRect(0, 0, 20, 40), qRgb(255, 0, 0)), 0);
    DrawText(w, 0, 0, "....................", RGB(0, 0, 0), OPAQUE);
    HDC dc = GetDC(w);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    ReleaseDC(w, dc);
    // Twenty dots were drawn but only ten average widths are checked, which leaves room for a dot
    // narrower than the average character.
    EXPECT_EQ(CountColour(image, QRect(0, 0, 10 * tm.tmAveCharWidth, tm.tmHeight), qRgb(255, 0, 0)),
              0);
}

TEST_F(TestWindow, ResizeWithoutRedrawStylesOnlyPaintsTheNewPart)
{
    // The style stays zero, so the class has neither CS_HREDRAW nor CS_VREDRAW and a change of
    // size keeps the old contents valid.
    WNDCLASS wc{};
    wc.lpfnWndProc = TestWndProc;
    wc.hbrBackground = TestBrush();
    wc.lpszClassName = "ZOLTPLATKEEP";
    RegisterClass(&wc);
    HWND w = CreateWindow("ZOLTPLATKEEP", "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, 300, 200,
                          nullptr, nullptr, nullptr, nullptr);
    made.push_back(w);
    ShowWindow(w, SW_SHOWNORMAL);
    PumpQt();
    // Clears away the messages from showing the window before its size is read and changed.
    TakeQueued();
    RECT old = Client(w);
    zplat::WidgetOf(w)->resize(340, 200);
    PumpQt();
    PAINTSTRUCT ps;
    BeginPaint(w, &ps);
    EXPECT_EQ(ps.rcPaint.left, old.right);
    // Only the width grows, by 40, so the part to paint is a strip of 40 columns beginning at the
    // old right edge.
    EXPECT_EQ(ps.rcPaint.right, old.right + 40);
    EXPECT_EQ(ps.rcPaint.top, 0);
    EndPaint(w, &ps);
}

TEST_F(TestWindow, PaintCallsAreRecordedAsTheyAreMade)
{
    HWND w = MakeShown();
    seam::StartRecording();
    RECT r{0, 0, 40, 20};
    InvalidateRect(w, &r, FALSE);
    InvalidateRect(w, nullptr, TRUE);
    // The call is recorded even though it names no window.
    UpdateWindow(nullptr);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    SetBkMode(dc, TRANSPARENT);
    // A COLORREF keeps red in its lowest byte, so 0x12, 0x34, 0x56 is recorded as 0x563412.
    SetTextColor(dc, RGB(0x12, 0x34, 0x56));
    SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    // Only the first five characters are drawn, so the record says "hello".
    TextOut(dc, 8, 16, "hello world", 5);
    EndPaint(w, &ps);
    ScrollWindow(w, 0, -16, nullptr, nullptr);
    SetScrollRange(w, SB_VERT, 0, 22, FALSE);
    SetScrollPos(w, SB_VERT, 10, TRUE);
    // Setting the cursor is recorded, while loading it and reading the client rectangle leave no
    // entry in the expected list.
    HCURSOR before = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    DragAcceptFiles(w, TRUE);
    RECT rc = Client(w);
    std::vector<std::string> expected = {
        "InvalidateRect(0,0,40,20,0)",
        "InvalidateRect(null,1)",
        "UpdateWindow",
        "BeginPaint(0,0," + std::to_string(rc.right) + "," + std::to_string(rc.bottom) + ")",
        "SetBkMode(1)",
        "SetTextColor(0x563412)",
        "SetTextAlign(0)",
        "TextOut(8,16,hello)",
        "EndPaint",
        "ScrollWindow(0,-16)",
        "SetScrollRange(1,0,22,0)",
        "SetScrollPos(1,10,1)",
        "SetCursor(32514)",
        "DragAcceptFiles(1)",
    };
    EXPECT_EQ(seam::TakeRecording(), expected);
    // Taking the recording also empties it.
    EXPECT_TRUE(seam::TakeRecording().empty());
    SetCursor(before);
    // Throws away the entry made by putting the cursor back, so that the next check sees only the
    // destruction.
    seam::TakeRecording();
    DestroyWindow(w);
    EXPECT_EQ(seam::TakeRecording(), (std::vector<std::string>{"DestroyWindow"}));
    seam::StopRecording();
    // Made while recording is off, and must not turn up once recording starts again.
    InvalidateRect(nullptr, nullptr, TRUE);
    seam::StartRecording();
    EXPECT_TRUE(seam::TakeRecording().empty());
}

TEST_F(TestWindow, GdiObjectsAndSystemColours)
{
    HWND w = MakeShown();
    HDC dc = GetDC(w);
    HGDIOBJ font = GetStockObject(SYSTEM_FONT);
    ASSERT_TRUE(font);
    // SelectObject returns the object that was selected before, here the same font.
    EXPECT_EQ(SelectObject(dc, font), font);  // a new context starts with it
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    EXPECT_TRUE(DeleteObject(brush));
    // A brush can be deleted once; the handle is refused after that.
    EXPECT_FALSE(DeleteObject(brush));
    EXPECT_TRUE(DeleteObject(font));  // stock objects stay
    EXPECT_EQ(GetStockObject(SYSTEM_FONT), font);
    // Each setter returns the previous value, which reveals the defaults: an opaque background and
    // black text.
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetBkMode(dc, OPAQUE), TRANSPARENT);
    EXPECT_EQ(SetTextColor(dc, RGB(9, 9, 9)), RGB(0, 0, 0));
    EXPECT_EQ(ReleaseDC(w, dc), 1);
    EXPECT_EQ(ReleaseDC(w, dc), 0);

    // The desktop's colours, whatever the palette holds (the next test gets
    // the palette of the start back).
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Base, QColor(0x10, 0x20, 0x30));
    palette.setColor(QPalette::Text, QColor(0xA1, 0xB2, 0xC3));
    QApplication::setPalette(palette);
    // The red byte 0x10 ends up lowest, so the colour reads 0x302010, the reverse of the order
    // given to QColor.
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), 0x302010u);
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), 0xC3B2A1u);
}
