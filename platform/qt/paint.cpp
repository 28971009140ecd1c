// Painting: every overlapped window draws into a backing image of its client
// size, which the client widget shows. The update region and the part of it
// to be erased first are kept per window; BeginPaint erases, reports and
// validates them, as the desktop the program was written for does.
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QStringDecoder>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <unordered_set>

#include "platform/internal.h"
#include "platform/wndimpl.h"

// What an HGDIOBJ points to. The colour matters for brushes only. The font is filled in by FontOf
// on first use, so that the static stock font can exist before the Qt application does.
struct ZoltGdiObject {
    enum Kind { Brush, Font } kind;
    COLORREF colour;
    bool stock;
    std::optional<QFont> font;
};

// What an HDC points to: the drawing state for one window. It stores the window's handle rather
// than its record, and drawing looks the window up again each time, so a DC may outlive its
// window.
struct ZoltDC {
    HWND window;
    bool paint;  // from BeginPaint: drawing is clipped to the region it validated
    QRegion clip;
    HGDIOBJ font;
    HGDIOBJ brush;
    int bkMode;
    COLORREF textColour;
    COLORREF bkColour;
    UINT align;
};

namespace {

// Lives outside Objects, so ValidObject tests for it separately, and the stock flag keeps
// DeleteObject from freeing it.
ZoltGdiObject StockSystemFont{ZoltGdiObject::Font, 0, true, std::nullopt};
// The live objects and DCs. Handles are plain pointers, so a handle is looked up here before it is
// dereferenced; a stale one is then refused instead of read.
std::unordered_set<ZoltGdiObject*> Objects;
std::unordered_set<ZoltDC*> DCs;

bool ValidObject(HGDIOBJ object) { return object == &StockSystemFont || Objects.count(object); }
bool ValidDC(HDC dc) { return dc && DCs.count(dc); }

QColor ColourOf(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF RefOf(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// The system font: the desktop's fixed-pitch font at a readable size, drawn
// with the desktop's anti-aliasing.
const QFont& FontOf(HGDIOBJ object)
{
    // A null or deleted handle, or one that is a brush, falls back to the system font, so callers
    // always get a usable font.
    ZoltGdiObject* f =
        ValidObject(object) && object->kind == ZoltGdiObject::Font ? object : &StockSystemFont;
    if (!f->font) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // Qt reports a pixel size of -1 for a font set in points. Only such fonts are checked, and
        // one under 8 points is raised to 10.
        if (font.pixelSize() <= 0 && font.pointSizeF() < 8) font.setPointSize(10);
        f->font = font;
    }
    return *f->font;
}

QRect ToQRect(const RECT& r)
{
    // A RECT excludes its right and bottom edges, while a QRect built from two points includes the
    // second. {0,0,10,5} becomes the corners (0,0) and (9,4), which is 10 wide and 5 high.
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

QRect ClientRect(const zplat::Window* w)
{
    return QRect(0, 0, w->clientSize.width(), w->clientSize.height());
}

int PixelRatio(const zplat::Window* w)
{
    qreal dpr = w->client ? w->client->devicePixelRatioF() : 1.0;
    // The backing image uses whole ratios, so that a logical pixel always covers a whole number of
    // image pixels. 1.25 gives 1 and 1.5 gives 2.
    return std::max(1, static_cast<int>(std::lround(dpr)));
}

// Text is the program's bytes: UTF-8 where they are valid UTF-8 (paths on
// this system), else the 8-bit Windows character set's Latin-1 part.
QString TextOfLine(const char* text, int length)
{
    QByteArrayView bytes(text, length);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // A single invalid sequence sends the whole text to Latin-1, not just the bad byte.
    QString s = utf8(bytes);
    if (!utf8.hasError()) return s;
    return QString::fromLatin1(text, length);
}

QString TextOf(const char* text, int length) { return TextOfLine(text, length); }

// Dialogs count as not paintable, so the painting calls treat a dialog's handle like an unknown
// one.
zplat::Window* PaintableWindow(HWND window)
{
    zplat::Window* w = zplat::WindowFrom(window);
    return w && !w->dialog ? w : nullptr;
}

}  // namespace

namespace zplat {

QString TextOfBytes(const char* text, int length)
{
    QString result;
    int start = 0;
    // Decodes line by line, so that one line with invalid UTF-8 does not change how the others are
    // read. The loop runs to length inclusive to emit the last line: "ab\ncd" gives "ab" and a
    // break at i = 2, then "cd" at i = 5.
    for (int i = 0; i <= length; ++i) {
        if (i < length && text[i] != '\n') continue;
        result += TextOfLine(text + start, i - start);
        if (i < length) result += QLatin1Char('\n');
        start = i + 1;
    }
    return result;
}

// Clips the region to the client area before adding it. What goes into erase also goes into
// update, so the region to erase stays within the region to paint.
void AddToUpdate(Window* w, const QRegion& region, bool erase)
{
    QRegion r = region.intersected(ClientRect(w));
    w->update += r;
    if (erase) w->erase += r;
    if (!r.isEmpty()) NotePaintMayBeDue();
}

void ValidateAll(Window* w)
{
    w->update = QRegion();
    w->erase = QRegion();
}

// Makes the backing image fit a new client size and marks what must be painted. The window's
// clientSize must already hold the new size, because AddToUpdate clips to it; with the old size
// the newly exposed strip would be cut away.
void ResizeBacking(Window* w, QSize size)
{
    int dpr = PixelRatio(w);
    // Sizes are compared in logical pixels and the ratio separately, since moving to a screen with
    // another ratio needs a new image even at the same size.
    QSize old = w->image.isNull() ? QSize(0, 0) : w->image.deviceIndependentSize().toSize();
    bool sameRatio = w->image.isNull() || static_cast<int>(w->image.devicePixelRatio()) == dpr;
    if (old == size && sameRatio && !w->image.isNull()) return;
    if (size.isEmpty()) {
        w->image = QImage();
    } else {
        bool valid;
        COLORREF c = BrushColour(w->cls.brush, &valid);
        QImage image(size * dpr, QImage::Format_RGB32);
        image.setDevicePixelRatio(dpr);
        image.fill(valid ? ColourOf(c) : QColor(Qt::white));
        // The old picture is kept in the top left corner. At another ratio it would have to be
        // scaled, so it is dropped and everything is redrawn.
        if (!w->image.isNull() && sameRatio) {
            QPainter p(&image);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(QPoint(0, 0), w->image);
        }
        w->image = image;
    }
    bool redrawAll = !sameRatio || ((w->cls.style & CS_HREDRAW) && old.width() != size.width()) ||
                     ((w->cls.style & CS_VREDRAW) && old.height() != size.height());
    // Growing from 100x50 to 120x50 leaves the strip of 20 columns from x = 100. With CS_HREDRAW
    // the changed width makes it the whole client area. Shrinking without a redraw style adds
    // nothing.
    QRegion fresh = redrawAll ? QRegion(0, 0, size.width(), size.height())
                              : QRegion(0, 0, size.width(), size.height()) -
                                    QRegion(0, 0, old.width(), old.height());
    w->update &= QRegion(0, 0, size.width(), size.height());
    w->erase &= QRegion(0, 0, size.width(), size.height());
    AddToUpdate(w, fresh, true);
}

}  // namespace zplat

using namespace zplat;

// The pointer refers to the window's own image, so the caller must not keep it beyond the window's
// life. The image itself is null while the client area is empty.
const QImage* zplat::BackingImageOf(HWND window)
{
    Window* w = PaintableWindow(window);
    return w ? &w->image : nullptr;
}

void InvalidateRect(HWND window, const RECT* rect, BOOL erase)
{
    // Recorded before the handle is checked, so calls on unknown windows appear in the record too.
    if (Recording()) {
        char line[96];
        if (rect)
            std::snprintf(line, sizeof line, "InvalidateRect(%d,%d,%d,%d,%d)", rect->left,
                          rect->top, rect->right, rect->bottom, erase ? 1 : 0);
        else
            std::snprintf(line, sizeof line, "InvalidateRect(null,%d)", erase ? 1 : 0);
        Record(line);
    }
    Window* w = PaintableWindow(window);
    if (!w) return;
    AddToUpdate(w, rect ? QRegion(ToQRect(*rect)) : QRegion(ClientRect(w)), erase);
}

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint)
{
    Window* w = PaintableWindow(window);
    QRect box = w ? w->update.boundingRect() : QRect();
    // QRect's right and bottom lie inside the box, hence the +1 to get back to a RECT's exclusive
    // edges. An empty update region reports all zeros.
    RECT rc = box.isEmpty() ? RECT{0, 0, 0, 0}
                            : RECT{box.left(), box.top(), box.right() + 1, box.bottom() + 1};
    if (Recording()) {
        char line[96];
        std::snprintf(line, sizeof line, "BeginPaint(%d,%d,%d,%d)", rc.left, rc.top, rc.right,
                      rc.bottom);
        Record(line);
    }
    if (!w || !paint) return nullptr;

    // The whole update region is erased to the class brush, whatever was
    // asked: antialiased text drawn again over its own earlier image would
    // grow bolder at every paint. The client shows the image only after
    // EndPaint, so the erase never flickers.
    bool haveBrush;
    COLORREF brush = BrushColour(w->cls.brush, &haveBrush);
    bool erased = false;
    if (!w->update.isEmpty() && haveBrush && !w->image.isNull()) {
        QPainter p(&w->image);
        p.setClipRegion(w->update);
        p.fillRect(ClientRect(w), ColourOf(brush));
        erased = true;
    }
    // The DC takes its own copy of the update region as its clip. This must come before
    // ValidateAll, which empties the region.
    auto* dc = new ZoltDC{window, true,         w->update,          &StockSystemFont, w->cls.brush,
                          OPAQUE, RGB(0, 0, 0), RGB(255, 255, 255), TA_LEFT | TA_TOP};
    DCs.insert(dc);
    paint->hdc = dc;
    // Set only when an erase was asked for and not done above, because the class has no valid
    // brush or there is no image. The program then has to erase for itself.
    paint->fErase = !w->erase.isEmpty() && !erased;
    paint->rcPaint = rc;
    ValidateAll(w);
    return dc;
}

void EndPaint(HWND, const PAINTSTRUCT* paint)
{
    if (Recording()) Record("EndPaint");
    // A second EndPaint with the same structure finds its DC no longer registered and does
    // nothing.
    if (!paint || !ValidDC(paint->hdc)) return;
    HDC dc = paint->hdc;
    // Only now is the client widget told to show the painted region. The window is looked up again
    // because it may have been destroyed since BeginPaint.
    if (Window* w = PaintableWindow(dc->window))
        if (w->client) w->client->update(dc->clip);
    DCs.erase(dc);
    delete dc;
}

HDC GetDC(HWND window)
{
    Window* w = PaintableWindow(window);
    if (!w) return nullptr;
    // Unlike a paint DC, this one has no clip and leaves the update region alone. The caller must
    // free it with ReleaseDC.
    auto* dc = new ZoltDC{window, false,        QRegion(),          &StockSystemFont, w->cls.brush,
                          OPAQUE, RGB(0, 0, 0), RGB(255, 255, 255), TA_LEFT | TA_TOP};
    DCs.insert(dc);
    return dc;
}

int ReleaseDC(HWND, HDC dc)
{
    if (!ValidDC(dc)) return 0;
    DCs.erase(dc);
    delete dc;
    return 1;
}

HGDIOBJ GetStockObject(int object) { return object == SYSTEM_FONT ? &StockSystemFont : nullptr; }

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    if (!ValidDC(dc) || !ValidObject(object)) return nullptr;
    // The object's kind picks the slot, so selecting a font leaves the brush in place.
    HGDIOBJ& slot = object->kind == ZoltGdiObject::Font ? dc->font : dc->brush;
    HGDIOBJ previous = slot;
    slot = object;
    return previous;
}

BOOL DeleteObject(HGDIOBJ object)
{
    if (!ValidObject(object)) return FALSE;
    if (object->stock) return TRUE;
    // DCs that still have the object selected are reset first, or they would keep a pointer to
    // freed memory. A font falls back to the system font, a brush to none.
    for (ZoltDC* dc : DCs) {
        if (dc->font == object) dc->font = &StockSystemFont;
        if (dc->brush == object) dc->brush = nullptr;
    }
    Objects.erase(object);
    delete object;
    return TRUE;
}

BOOL GetTextMetrics(HDC dc, LPTEXTMETRIC metrics)
{
    if (!ValidDC(dc) || !metrics || !HaveQtApp()) return FALSE;
    const QFont& font = FontOf(dc->font);
    QFontMetrics fm(font);
    metrics->tmAscent = fm.ascent();
    metrics->tmDescent = fm.descent();
    metrics->tmHeight = fm.ascent() + fm.descent();
    // The part of the height beyond the font's nominal size: ascent 15 and descent 4 with a pixel
    // size of 16 give 3. It is never reported below zero.
    metrics->tmInternalLeading = std::max(0, metrics->tmHeight - QFontInfo(font).pixelSize());
    metrics->tmExternalLeading = std::max(0, fm.leading());
    metrics->tmAveCharWidth = fm.averageCharWidth();
    metrics->tmMaxCharWidth = fm.maxWidth();
    return TRUE;
}

int SetBkMode(HDC dc, int mode)
{
    if (Recording()) Record("SetBkMode(" + std::to_string(mode) + ")");
    if (!ValidDC(dc)) return 0;
    int previous = dc->bkMode;
    dc->bkMode = mode;
    return previous;
}

COLORREF SetTextColor(HDC dc, COLORREF colour)
{
    if (Recording()) {
        char line[48];
        std::snprintf(line, sizeof line, "SetTextColor(0x%06X)", static_cast<unsigned>(colour));
        Record(line);
    }
    // No colour made by RGB has the top byte set, so this value cannot be mistaken for a previous
    // colour.
    if (!ValidDC(dc)) return 0xFFFFFFFF;
    COLORREF previous = dc->textColour;
    dc->textColour = colour;
    return previous;
}

UINT SetTextAlign(HDC dc, UINT align)
{
    if (Recording()) Record("SetTextAlign(" + std::to_string(align) + ")");
    if (!ValidDC(dc)) return 0xFFFFFFFF;
    UINT previous = dc->align;
    dc->align = align;
    return previous;
}

BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int length)
{
    // Null text or a negative length becomes an empty text, which keeps the string built for the
    // record valid.
    if (length < 0 || !text) length = 0;
    if (Recording())
        Record("TextOut(" + std::to_string(x) + "," + std::to_string(y) + "," +
               std::string(text ? text : "", static_cast<size_t>(length)) + ")");
    if (!ValidDC(dc)) return FALSE;
    Window* w = PaintableWindow(dc->window);
    if (!w) return FALSE;
    // Nothing to draw still counts as success; FALSE is kept for a bad DC or window.
    if (length == 0 || w->image.isNull()) return TRUE;

    const QFont& font = FontOf(dc->font);
    QFontMetrics fm(font);
    QString s = TextOf(text, length);
    QRect box(x, y, fm.horizontalAdvance(s), fm.height());
    QPainter p(&w->image);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    if (dc->paint) p.setClipRegion(dc->clip);
    if (dc->bkMode == OPAQUE) p.fillRect(box, ColourOf(dc->bkColour));
    p.setFont(font);
    p.setPen(ColourOf(dc->textColour));
    // The caller's y is the top of the text, but Qt draws from the baseline. With y = 20 and an
    // ascent of 12 the baseline is at 32.
    p.drawText(x, y + fm.ascent(), s);
    p.end();
    // A DC from GetDC has no EndPaint to show its work, so the widget is updated here. For a paint
    // DC, EndPaint does it.
    if (!dc->paint && w->client) w->client->update(box);
    return TRUE;
}

HBRUSH CreateSolidBrush(COLORREF colour)
{
    auto* brush = new ZoltGdiObject{ZoltGdiObject::Brush, colour, false, std::nullopt};
    // Registration makes the handle valid for SelectObject and BrushColour. The caller owns the
    // brush until DeleteObject.
    Objects.insert(brush);
    return brush;
}

COLORREF zplat::BrushColour(HBRUSH brush, bool* valid)
{
    // The lookup comes before the kind is read, so a class brush that has since been deleted
    // yields white and valid = false instead of a read of freed memory.
    bool ok = brush && Objects.count(brush) && brush->kind == ZoltGdiObject::Brush;
    if (valid) *valid = ok;
    return ok ? brush->colour : RGB(255, 255, 255);
}

COLORREF GetSysColor(int index)
{
    switch (index) {
    case COLOR_WINDOW:
        // Without a Qt application there is no palette to ask, so black text on white is used.
        return HaveQtApp() ? RefOf(QApplication::palette().color(QPalette::Base))
                           : RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
        return HaveQtApp() ? RefOf(QApplication::palette().color(QPalette::Text)) : RGB(0, 0, 0);
    default: return 0;
    }
}

void ScrollWindow(HWND window, int dx, int dy, const RECT* scrollRect, const RECT* clipRect)
{
    if (Recording()) Record("ScrollWindow(" + std::to_string(dx) + "," + std::to_string(dy) + ")");
    Window* w = PaintableWindow(window);
    if (!w) return;
    QRect client = ClientRect(w);
    QRect area = scrollRect ? ToQRect(*scrollRect) & client : client;
    QRect clip = clipRect ? ToQRect(*clipRect) & client : client;
    QRect visible = area & clip;
    // The part of the visible area that receives moved pixels. In an area 100 high with dy = -20
    // it is rows 0 to 79, filled from rows 20 to 99. A move larger than the area leaves it empty.
    QRect dest = area.translated(dx, dy) & visible;

    if (!dest.isEmpty() && !w->image.isNull()) {
        int dpr = static_cast<int>(w->image.devicePixelRatio());
        QRect source = dest.translated(-dx, -dy);
        // Source and destination usually overlap in the same image, so the pixels are copied out
        // first. The copy works in image pixels, hence the factor dpr; setting the ratio on the
        // copy lets it be drawn at logical positions.
        QImage moved = w->image.copy(QRect(source.topLeft() * dpr, source.size() * dpr));
        moved.setDevicePixelRatio(dpr);
        QPainter p(&w->image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(dest.topLeft(), moved);
    }
    // What was still to be painted moves with the picture; what the move
    // uncovered is to be erased and painted.
    QRegion inside(area);
    // A pending row 50 in the scrolled area becomes row 30 when dy is -20. Pending parts outside
    // the area stay where they are.
    auto shift = [&](QRegion& r) {
        QRegion movedPart = (r & inside).translated(dx, dy) & QRegion(visible);
        r = (r - inside) + movedPart;
    };
    shift(w->update);
    shift(w->erase);
    // In the same example this adds rows 80 to 99. It comes after the shifts, since otherwise the
    // uncovered strip would be moved along with the older regions.
    AddToUpdate(w, QRegion(visible) - QRegion(dest), true);
    if (w->client) w->client->update(visible);
}
