// What a record needs of the report pages to print itself, and the report operations that the
// project document starts.
//
// A record prints by appending layout items to a page through an ILayoutSink, at a running
// vertical position that it advances. Positions and heights are in twips (1440 to the inch); a
// larger y lies lower on the page. The items are plain values: each owns its text, so a builder
// may free or reuse its own strings as soon as the item is handed over.
//
// Report fonts are numbered 0 to 3: 0 regular, 1 bold, 2 italic, 3 bold italic. Builders put
// captions in font 1, values and word-wrapped blocks in font 0, section headings in font 3 and
// closing notes in font 2, and step to the next line by the sink's LineHeight.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/DeviceContext.h"
#include "platform/Printing.h"
#include "platform/Utf8.h"

class CDBDoc;
class CRecordTable;
class CReportPageView;

// One line of text in one report font. An x of -1 continues the line: the text is drawn directly
// after the end of the text item drawn before it.
struct CLayoutText {
    static constexpr size_t kMaxLength = 255;

    // A longer text is cut to at most kMaxLength bytes, never inside a UTF-8 character.
    CLayoutText(std::string_view text, int16_t font, int32_t x, int32_t y, int16_t minHeight)
        : text(platform::CutAtCharBoundary(text, kMaxLength)), font(font), x(x), y(y),
          minHeight(minHeight) {}

    std::string text;
    int16_t font;
    int32_t x;
    int32_t y;
    int16_t minHeight;
};

// A word-wrapped block of text starting at x, drawn in the regular report font. The block owns
// its text, whether the builder assembled it for the block or copied it from a record: nothing
// the builder frees afterwards can leave the page pointing at freed text. It takes at least
// minHeight; a longer block grows downwards and the page layout makes room for it, so the
// builder advances its position by one line only.
struct CLayoutTextBlock {
    CLayoutTextBlock(std::string text, int16_t font, int32_t x, int32_t y, int16_t minHeight)
        : text(std::move(text)), font(font), x(x), y(y), minHeight(minHeight) {}

    std::string text;
    int16_t font;
    int32_t x;
    int32_t y;
    int16_t minHeight;
};

// lineCount horizontal rules one twip apart, across the page at y (x is always 0), centred
// vertically in minHeight.
struct CLayoutRule {
    CLayoutRule(int16_t lineCount, int32_t y, int16_t minHeight)
        : lineCount(lineCount), y(y), minHeight(minHeight) {}

    int16_t lineCount;
    int32_t y;
    int16_t minHeight;
};

// The page a record prints onto: the layout context that measures, and the page's item list.
// Items are kept in the order they are appended; the page owns them.
class ILayoutSink {
public:
    virtual ~ILayoutSink() = default;

    // The height of the context's current (regular report) font plus its internal leading: the
    // step from one printed line to the next, and the minimum height of each line's items.
    virtual int16_t LineHeight() const = 0;
    // The width of text in the context's current font, in twips.
    virtual int32_t TextWidth(std::string_view text) const = 0;

    virtual void Add(CLayoutText item) = 0;
    virtual void Add(CLayoutTextBlock item) = 0;
    virtual void Add(CLayoutRule item) = 0;
};

// Report kinds of a report definition.
enum class ReportKind : int16_t { kDetail = 1, kDistribution = 2, kList = 3, kTrend = 4 };

// The report operations the project document starts.
class IReports {
public:
    virtual ~IReports() = default;

    // A new, empty table object of the report definitions (table code 'rprt') for the project.
    // The caller owns it and loads, notifies and deletes it like every other table. Null when it
    // cannot be made.
    virtual CRecordTable* CreateReportTable(CDBDoc& document) = 0;
    // Opens a new report definition window of that kind in add mode, with no record list.
    virtual void OpenNewReportWindow(CDBDoc& document, ReportKind kind) = 0;
    // The Create Release Notes command: asks for the versions that bound the release, collects
    // the release events between them, and shows or saves the notes. It reports its own failures.
    virtual void CreateReleaseNotes(CDBDoc& document) = 0;
};

// Opens report previews.
class IReportPreview {
public:
    virtual ~IReportPreview() = default;

    // Shows view (laid out by the caller) in a preview frame titled title. With ownsView the
    // frame deletes the view when it closes; otherwise the caller keeps it alive until then.
    virtual void ShowPreview(CReportPageView* view, CDBDoc* document, std::string_view title,
                             bool ownsView) = 0;
};
