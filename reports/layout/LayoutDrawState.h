// CLayoutDrawState is what the layout items of one page share while they are drawn: the report
// fonts, the continue position where a text at x -1 goes on, and the view's scroll position. The
// view that draws owns one and hands it to every item's Draw, so two views (a preview and a
// print under way) never see each other's fonts or positions.
//
//   CLayoutDrawState state;
//   state.SetScroll(view.GetScrollPosition());
//   state.SetReportFonts(reportFont);        // only while the page body is drawn
//   for (const auto& item : items) item->Draw(dc, state, {0, 0});
//   state.ClearReportFonts();
//
// Report fonts are numbered 0 regular, 1 bold, 2 italic, 3 bold italic, all four made from the
// one report font of the project. Outside the drawing of a page body the table is empty, and an
// item asking for a font then draws in the device's current font.
//
// Positions held here are view positions: document twips less the scroll position.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/DeviceContext.h"

class CLayoutDrawState {
public:
    static constexpr int16_t kFontCount = 4;

    // Fills the font table from the report font, whose own styles are ignored: 0 as plain, 1
    // bold, 2 italic, 3 bold italic, each in the report font's face and size.
    void SetReportFonts(const platform::DeviceFont& reportFont);
    // Empties the font table.
    void ClearReportFonts() { fonts_.reset(); }
    bool HasReportFonts() const { return fonts_.has_value(); }
    // The report font of that index; null while the table is empty or for an index outside
    // 0 .. kFontCount - 1.
    const platform::DeviceFont* ReportFont(int16_t index) const;

    // Where the next text item at x -1 is drawn (the left end of its baseline, in view
    // coordinates). Each text item drawn at an x of its own puts it at the end of its text; each
    // one at x -1 moves it on by the width of its own.
    platform::DevicePoint ContinuePosition() const { return continuePosition_; }
    void SetContinuePosition(platform::DevicePoint position) { continuePosition_ = position; }

    // The view's scroll position, a document point; (0, 0) draws the document unshifted.
    platform::DevicePoint Scroll() const { return scroll_; }
    void SetScroll(platform::DevicePoint scroll) { scroll_ = scroll; }
    // A document point as the view shows it: the point less the scroll position.
    platform::DevicePoint DocToView(platform::DevicePoint point) const {
        return {point.x - scroll_.x, point.y - scroll_.y};
    }

private:
    std::optional<std::array<platform::DeviceFont, kFontCount>> fonts_;
    platform::DevicePoint continuePosition_;
    platform::DevicePoint scroll_;
};
