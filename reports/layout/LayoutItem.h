// Layout items: the printed form of records on a report page. A record prints by appending
// values to an ILayoutSink (core/services/IReports.h); the report's item list (LayoutItemList.h)
// turns each into one of the items here, which the detail report view then measures, places on
// its pages and draws.
//
//   CLayoutTextBlockItem block("Steps to reproduce ...", 0, 16, top, lineHeight);
//   block.Measure(dc, bodyWidth);            // height grows with the wrapped lines
//   block.SetTop(documentTop);               // where the page layout put it
//   block.Draw(dc, state, {leftMargin, 0});
//
// Places. x is the left offset in twips from the body's left edge; -1 marks a text that goes on
// after the text item drawn before it. The top as built is the builder's running position,
// relative to the start of its record list; the page layout moves the item by setting top, the
// document y it draws at, and the page that shows it. Draw adds x and top to the origin it is
// given, a document point, and draws the result where the view shows it
// (CLayoutDrawState::DocToView).
//
// Heights. Every item takes at least its minimum height. Measure settles the height for the
// width that the item is given, the body's width: a text block grows to its wrapped lines, the
// others keep the minimum height, and empty space takes none. Before Measure the height is the
// minimum height and the width 0.
//
// Text sits on its baseline: a line's baseline lies the font's ascent + descent below the
// item's top, and a block's first line is placed to sit on that same baseline, so a block and
// the texts beside it line up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/DeviceContext.h"
#include "reports/layout/LayoutDrawState.h"

enum class LayoutItemKind : int16_t { kSpace = 1, kText = 2, kTextBlock = 3, kRule = 4 };

// The base of the four kinds. It draws nothing and measures 0 without changing anything.
class CLayoutItem {
public:
    virtual ~CLayoutItem() = default;

    CLayoutItem(const CLayoutItem&) = delete;
    CLayoutItem& operator=(const CLayoutItem&) = delete;

    // Draws the item at origin + (x, top) into dc, with the page's shared state.
    virtual void Draw(platform::CDeviceContext& dc, CLayoutDrawState& state,
                      platform::DevicePoint origin) const;
    // Settles height and width for the available width and answers the height.
    virtual int16_t Measure(platform::CDeviceContext& dc, int32_t width);
    virtual int16_t GetMinHeight() const { return minHeight_; }

    LayoutItemKind Kind() const { return kind_; }
    int32_t X() const { return x_; }
    int32_t TopAsBuilt() const { return topAsBuilt_; }
    int32_t Top() const { return top_; }
    void SetTop(int32_t top) { top_ = top; }
    int16_t Height() const { return height_; }
    // The width the item was last measured for; 0 before that.
    int32_t Width() const { return width_; }
    int16_t Page() const { return page_; }
    void SetPage(int16_t page) { page_ = page; }

protected:
    CLayoutItem(LayoutItemKind kind, int32_t x, int32_t top, int16_t minHeight)
        : x_(x), topAsBuilt_(top), minHeight_(minHeight), top_(top), height_(minHeight),
          kind_(kind) {}

    // What text and rule items measure: the minimum height, for any width.
    int16_t MeasureMinimum(int32_t width);
    void SetMeasured(int16_t height, int32_t width) {
        height_ = height;
        width_ = width;
    }

private:
    int32_t x_;
    int32_t topAsBuilt_;
    int16_t minHeight_;
    int32_t top_;
    int16_t height_;
    int32_t width_ = 0;
    int16_t page_ = 0;
    LayoutItemKind kind_;
};

// Empty space at a top: the place where the report's layout starts a new page. It draws nothing,
// measures 0 and has no minimum height.
class CLayoutSpace : public CLayoutItem {
public:
    explicit CLayoutSpace(int32_t top) : CLayoutItem(LayoutItemKind::kSpace, 0, top, 0) {}
};

// One line of text in a report font, never wrapped; the text is cut to kMaxLength bytes, at a
// character boundary.
//
// Draw selects the report font of the item (none while the state has no font table: the
// device's font then stays) and puts the previous font back afterwards. At an x of its own the
// text's baseline lies ascent + descent below the top, and the continue position becomes the
// end of the text; at x -1 the text is drawn at the continue position, which moves on by the
// text's width, so that a label and the values after it follow each other on one baseline. An
// empty text draws nothing; at an x of its own it still sets the continue position, to its x.
class CLayoutTextItem : public CLayoutItem {
public:
    static constexpr size_t kMaxLength = 255;

    CLayoutTextItem(std::string_view text, int16_t font, int32_t x, int32_t top,
                    int16_t minHeight);

    void Draw(platform::CDeviceContext& dc, CLayoutDrawState& state,
              platform::DevicePoint origin) const override;
    // The minimum height.
    int16_t Measure(platform::CDeviceContext& dc, int32_t width) override;

    const std::string& Text() const { return text_; }
    int16_t Font() const { return font_; }

private:
    std::string text_;
    int16_t font_;
};

// A word-wrapped block of text from x to the right edge of the width it was measured for,
// always in the device's current font (the regular report font while a page body is drawn); the
// font index is kept as the builder gave it.
//
// Measure takes the height of the wrapped text for width - x, at least the minimum height, and
// never more than the largest int16 height. Draw fills the rectangle from (x, top + descent) to
// the measured width and height. A block at x -1 has no place of its own: it draws nothing and
// measures its minimum height, as does an empty block.
class CLayoutTextBlockItem : public CLayoutItem {
public:
    CLayoutTextBlockItem(std::string text, int16_t font, int32_t x, int32_t top, int16_t minHeight);

    void Draw(platform::CDeviceContext& dc, CLayoutDrawState& state,
              platform::DevicePoint origin) const override;
    int16_t Measure(platform::CDeviceContext& dc, int32_t width) override;

    const std::string& Text() const { return text_; }
    int16_t Font() const { return font_; }

private:
    // The width the text wraps in for an available width; never below 0.
    int32_t FillWidth(int32_t width) const;

    std::string text_;
    int16_t font_;
};

// lineCount horizontal lines, one twip apart, centred in the item's height and as wide as the
// width it was measured for (x is always 0). The first line lies (height - lineCount) / 2 below
// the top. No lines for a count of 0 or less.
class CLayoutRuleItem : public CLayoutItem {
public:
    CLayoutRuleItem(int16_t lineCount, int32_t top, int16_t minHeight);

    void Draw(platform::CDeviceContext& dc, CLayoutDrawState& state,
              platform::DevicePoint origin) const override;
    // The minimum height.
    int16_t Measure(platform::CDeviceContext& dc, int32_t width) override;

    int16_t LineCount() const { return lineCount_; }

private:
    int16_t lineCount_;
};

// The height text takes wrapped into width in dc's current font; 0 for the empty text.
int32_t TextHeight(platform::CDeviceContext& dc, std::string_view text, int32_t width);
