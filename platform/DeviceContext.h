// CDeviceContext is what report drawing asks of a screen, printer or PDF page: fonts, their
// metrics, text extents, and three ways to draw. The report layer measures and draws through it
// alone, so that the same layout runs on a real page (the Qt device of platform/qt/) and on a
// double with fixed metrics in the tests.
//
//   platform::ScopedFont bold(dc, &boldFont);           // previous font back at scope end
//   platform::FontMetrics metrics = dc.GetFontMetrics();
//   int32_t baseline = top + metrics.ascent + metrics.descent;
//   dc.DrawText({x, baseline}, "Name: ");
//   x += dc.GetTextWidth("Name: ");
//
// Coordinates. Everything is in twips (1440 to the inch): x runs to the right, y downward, from
// the top left of whatever the device shows (a printed page, the visible part of a view). A
// one-line text is placed by the left end of its baseline; a wrapped text by the top left of its
// rectangle.
//
// Texts are the bytes the records store: UTF-8, or, in an older project file, Windows-1252. The
// device shows either. Line breaks are CR, LF or CR LF, each one break.
//
// Standard library only; devices that need Qt live in platform/qt/.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A font as the reports ask for it: a face name, a size in whole points, and the three styles.
struct DeviceFont {
    std::string face;
    int32_t points = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    bool operator==(const DeviceFont&) const = default;
};

// The vertical measures of the current font, in twips. The font's cell height is ascent +
// descent; the internal leading is the part of that height above the capitals (accents), the
// external leading the gap the font suggests between two lines. None is negative.
struct FontMetrics {
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t internalLeading = 0;
    int32_t externalLeading = 0;
};

struct DevicePoint {
    int32_t x = 0;
    int32_t y = 0;

    bool operator==(const DevicePoint&) const = default;
};

// A colour as red, green and blue, 0 to 255 each.
struct DeviceColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;

    bool operator==(const DeviceColor&) const = default;
};

// left <= right and top <= bottom for a rectangle that holds anything.
struct DeviceRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool operator==(const DeviceRect&) const = default;
};

class CDeviceContext {
public:
    virtual ~CDeviceContext() = default;

    // ---- Fonts ------------------------------------------------------------------------------

    // Makes font the current font, in which every later measure and drawing of text is made, and
    // gives back the font it replaces, so that the caller can put it back (see ScopedFont). A
    // face the device does not have is replaced by one it has, at the same size and styles.
    virtual DeviceFont SelectFont(const DeviceFont& font) = 0;
    virtual FontMetrics GetFontMetrics() const = 0;

    // ---- Measuring ----------------------------------------------------------------------------

    // The width of text set on one line in the current font; line breaks are not looked at.
    virtual int32_t GetTextWidth(std::string_view text) const = 0;
    // The height DrawWrappedText takes for text in a rectangle width wide: the text broken into
    // lines at its line breaks and, between words, wherever the next word would pass the width (a
    // word wider than the width stands alone on its line and is not broken). 0 for the empty
    // text. A width of 0 or less puts every word on a line of its own.
    virtual int32_t GetWrappedTextHeight(std::string_view text, int32_t width) const = 0;

    // ---- Drawing ------------------------------------------------------------------------------

    // Draws text on one line in the current font, its baseline starting at baseline.
    virtual void DrawText(DevicePoint baseline, std::string_view text) = 0;
    // Draws text in the current font into rect, from its top left, wrapped as
    // GetWrappedTextHeight says for the rectangle's width; what would pass the rectangle's
    // bottom is cut off. Characters are drawn as they are ("&" is no mnemonic mark).
    virtual void DrawWrappedText(const DeviceRect& rect, std::string_view text) = 0;
    // Draws a straight line in the current pen from one point to the other.
    virtual void DrawLine(DevicePoint from, DevicePoint to) = 0;
    // Makes the pen of later DrawLine calls width twips wide (at least one) in color. A new
    // context draws one twip wide in black.
    virtual void SetPen(int32_t width, DeviceColor color) = 0;
    // Fills rect with fill and, when border is set, outlines its edges one twip wide in black.
    // The pen of DrawLine is not changed.
    virtual void DrawRectangle(const DeviceRect& rect, DeviceColor fill, bool border) = 0;
};

// Selects a font for the length of a scope and puts the previous one back at its end. A null
// font selects nothing, so that the current font stays.
class ScopedFont {
public:
    ScopedFont(CDeviceContext& dc, const DeviceFont* font) : dc_(dc), selected_(font != nullptr) {
        if (selected_) previous_ = dc_.SelectFont(*font);
    }
    ~ScopedFont() {
        if (selected_) dc_.SelectFont(previous_);
    }

    ScopedFont(const ScopedFont&) = delete;
    ScopedFont& operator=(const ScopedFont&) = delete;

private:
    CDeviceContext& dc_;
    bool selected_;
    DeviceFont previous_;
};

}  // namespace platform
