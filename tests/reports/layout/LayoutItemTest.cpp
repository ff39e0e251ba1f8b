// Layout items measured and drawn on a device of fixed metrics (ascent 160, descent 40, internal
// leading 40, 100 twips a byte), and the item list as the sink records print onto.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/FakePrinting.h"
#include "reports/layout/LayoutDrawState.h"
#include "reports/layout/LayoutItem.h"
#include "reports/layout/LayoutItemList.h"
#include "support/FixedMetricsDC.h"

namespace {

using platform::DeviceFont;
using platform::DevicePoint;
using platform::DeviceRect;
using Call = FixedMetricsDC::DrawCall;

const DeviceFont kReportFont{"DejaVu Sans", 9, false, false};
constexpr int32_t kBaselineDrop = FixedMetricsDC::kAscent + FixedMetricsDC::kDescent;  // 200

void DrawAll(const std::vector<std::unique_ptr<CLayoutItem>>& items, FixedMetricsDC& dc,
             CLayoutDrawState& state, DevicePoint origin) {
    for (const auto& item : items) item->Draw(dc, state, origin);
}

TEST(LayoutItemTest, LabelAndValuesFollowEachOtherOnOneBaseline) {
    FixedMetricsDC dc;
    CLayoutDrawState state;
    state.SetReportFonts(kReportFont);
    std::vector<std::unique_ptr<CLayoutItem>> items;
    items.push_back(std::make_unique<CLayoutTextItem>("Name: ", 1, 0, 480, 240));
    items.push_back(std::make_unique<CLayoutTextItem>("Ann", 0, -1, 480, 240));
    items.push_back(std::make_unique<CLayoutTextItem>(" Lee", 0, -1, 480, 240));
    // The next line's label starts over at its own place.
    items.push_back(std::make_unique<CLayoutTextItem>("Phone: ", 1, 3960, 720, 240));
    items.push_back(std::make_unique<CLayoutTextItem>("555", 0, -1, 720, 240));

    DrawAll(items, dc, state, {720, 0});

    ASSERT_EQ(dc.calls.size(), 5u);
    const int32_t baseline = 480 + kBaselineDrop;
    EXPECT_EQ(dc.calls[0].at, (DevicePoint{720, baseline}));
    EXPECT_EQ(dc.calls[1].at, (DevicePoint{720 + 600, baseline}));
    EXPECT_EQ(dc.calls[2].at, (DevicePoint{720 + 900, baseline}));
    EXPECT_EQ(dc.calls[3].at, (DevicePoint{720 + 3960, 720 + kBaselineDrop}));
    EXPECT_EQ(dc.calls[4].at, (DevicePoint{720 + 3960 + 700, 720 + kBaselineDrop}));
    EXPECT_TRUE(dc.calls[0].font.bold);
    EXPECT_FALSE(dc.calls[1].font.bold);
    EXPECT_EQ(dc.calls[2].text, " Lee");
}

// Empty items draw nothing and still take their height. An empty text at a place of its own
// still marks where the line goes on, so a value after it does not land after an earlier line.
TEST(LayoutItemTest, EmptyItemsDrawNothingButKeepTheirHeight) {
    FixedMetricsDC dc;
    CLayoutDrawState state;
    CLayoutTextItem label("Owner: ", 1, 0, 0, 240);
    CLayoutTextItem emptyAtPlace("", 1, 3960, 240, 240);
    CLayoutTextItem emptyValue("", 0, -1, 240, 240);
    CLayoutTextItem value("Ann", 0, -1, 240, 240);
    CLayoutTextBlockItem emptyBlock("", 0, 16, 480, 240);

    EXPECT_EQ(emptyAtPlace.Measure(dc, 10800), 240);
    EXPECT_EQ(emptyValue.Measure(dc, 10800), 240);
    EXPECT_EQ(emptyBlock.Measure(dc, 10800), 240);
    EXPECT_EQ(emptyBlock.Height(), 240);

    label.Draw(dc, state, {0, 0});
    emptyAtPlace.Draw(dc, state, {0, 0});
    emptyValue.Draw(dc, state, {0, 0});
    emptyBlock.Draw(dc, state, {0, 0});
    ASSERT_EQ(dc.calls.size(), 1u);
    EXPECT_EQ(dc.calls[0].text, "Owner: ");

    value.Draw(dc, state, {0, 0});
    ASSERT_EQ(dc.calls.size(), 2u);
    EXPECT_EQ(dc.calls[1].at, (DevicePoint{3960, 240 + kBaselineDrop}));
}

// A block wraps in the width from its x to the right edge, takes at least its minimum height,
// and never more than an int16 height holds.
TEST(LayoutItemTest, BlockMeasuresTheWidthItFills) {
    const std::string words = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj";  // 49 bytes
    std::string tall;
    for (int i = 0; i < 200; ++i) tall += "x\r";
    const struct {
        const char* what;
        std::string text;
        int32_t x;
        int16_t minHeight;
        int16_t height;
    } cases[] = {
        {"one short line keeps the minimum", "one line", 0, 240, 240},
        {"at x 0 eight words fit a line", words, 0, 240, 400},
        {"at x 2000 only four do", words, 2000, 240, 600},
        {"CR LF, CR and LF each break once", "a\r\nb\rc\nd", 0, 240, 800},
        {"a word wider than the width stands alone", std::string(60, 'w') + " x", 0, 240, 400},
        {"at x -1 there is nothing to measure", words, -1, 240, 240},
        {"taller than int16 stops at its largest", tall, 0, 240,
         std::numeric_limits<int16_t>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FixedMetricsDC dc;
        CLayoutTextBlockItem block(c.text, 0, c.x, 0, c.minHeight);
        EXPECT_EQ(block.Measure(dc, 4000), c.height);
        EXPECT_EQ(block.Height(), c.height);
        EXPECT_EQ(block.Width(), 4000);
    }
}

// The block fills the rectangle it was measured for, its first line on the baseline of the
// texts beside it, in the device's current font.
TEST(LayoutItemTest, BlockDrawsIntoTheRectangleItMeasured) {
    FixedMetricsDC dc;
    CLayoutDrawState state;
    state.SetReportFonts(kReportFont);
    CLayoutTextBlockItem block("aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj", 3, 2000, 1000,
                               240);
    block.Measure(dc, 4000);
    block.Draw(dc, state, {720, 0});

    ASSERT_EQ(dc.calls.size(), 1u);
    EXPECT_EQ(dc.calls[0].kind, Call::Kind::kWrappedText);
    EXPECT_EQ(dc.calls[0].rect, (DeviceRect{2720, 1040, 720 + 4000, 1040 + 600}));
    EXPECT_EQ(dc.calls[0].font, dc.font);
    EXPECT_EQ(dc.fontSelections, 0);

    CLayoutTextBlockItem continued("text", 0, -1, 1000, 240);
    continued.Measure(dc, 4000);
    continued.Draw(dc, state, {720, 0});
    EXPECT_EQ(dc.calls.size(), 1u);
}

TEST(LayoutItemTest, RuleLinesAreCentredOneTwipApart) {
    FixedMetricsDC dc;
    CLayoutDrawState state;
    CLayoutRuleItem rule(2, 2000, 12);
    EXPECT_EQ(rule.Measure(dc, 10800), 12);
    rule.Draw(dc, state, {720, 0});

    ASSERT_EQ(dc.calls.size(), 2u);
    EXPECT_EQ(dc.calls[0].at, (DevicePoint{720, 2005}));
    EXPECT_EQ(dc.calls[0].to, (DevicePoint{720 + 10800, 2005}));
    EXPECT_EQ(dc.calls[1].at, (DevicePoint{720, 2006}));
    EXPECT_EQ(dc.calls[1].to, (DevicePoint{720 + 10800, 2006}));
}

// Text and rules take their minimum height for any width; space takes none and keeps its
// height and width as they were.
TEST(LayoutItemTest, OnlyBlocksGrowWhenMeasured) {
    FixedMetricsDC dc;
    CLayoutTextItem text(std::string(200, 't'), 0, 0, 0, 240);
    CLayoutRuleItem rule(3, 0, 30);
    CLayoutSpace space(5000);

    EXPECT_EQ(text.Measure(dc, 500), 240);
    EXPECT_EQ(text.Width(), 500);
    EXPECT_EQ(rule.Measure(dc, 500), 30);
    EXPECT_EQ(space.Measure(dc, 500), 0);
    EXPECT_EQ(space.Height(), 0);
    EXPECT_EQ(space.Width(), 0);
    EXPECT_EQ(space.Kind(), LayoutItemKind::kSpace);
    EXPECT_EQ(space.Top(), 5000);
}

// Every kind draws where the view shows the document: 1440 twips higher when scrolled down an
// inch, the continue position included.
TEST(LayoutItemTest, ScrollMovesEveryDrawing) {
    std::vector<std::unique_ptr<CLayoutItem>> items;
    items.push_back(std::make_unique<CLayoutTextItem>("Name: ", 1, 0, 2000, 240));
    items.push_back(std::make_unique<CLayoutTextItem>("Ann", 0, -1, 2000, 240));
    items.push_back(std::make_unique<CLayoutTextBlockItem>("notes", 0, 16, 2240, 240));
    items.push_back(std::make_unique<CLayoutRuleItem>(2, 2480, 12));
    FixedMetricsDC measure;
    for (auto& item : items) item->Measure(measure, 10800);

    const auto drawn = [&](DevicePoint scroll) {
        FixedMetricsDC dc;
        CLayoutDrawState state;
        state.SetScroll(scroll);
        DrawAll(items, dc, state, {720, 0});
        return dc.calls;
    };
    const std::vector<Call> still = drawn({0, 0});
    const std::vector<Call> scrolled = drawn({0, 1440});

    ASSERT_EQ(still.size(), 5u);
    ASSERT_EQ(scrolled.size(), still.size());
    EXPECT_EQ(still[0].at, (DevicePoint{720, 2200}));
    for (size_t i = 0; i < still.size(); ++i) {
        SCOPED_TRACE(i);
        const DeviceRect& rect = still[i].rect;
        switch (still[i].kind) {
            case Call::Kind::kLine:
                EXPECT_EQ(scrolled[i].to, (DevicePoint{still[i].to.x, still[i].to.y - 1440}));
                [[fallthrough]];
            case Call::Kind::kText:
                EXPECT_EQ(scrolled[i].at, (DevicePoint{still[i].at.x, still[i].at.y - 1440}));
                break;
            case Call::Kind::kWrappedText:
                EXPECT_EQ(scrolled[i].rect,
                          (DeviceRect{rect.left, rect.top - 1440, rect.right, rect.bottom - 1440}));
                break;
        }
    }
    EXPECT_EQ(scrolled[1].at, (DevicePoint{720 + 600, 2200 - 1440}));

    CLayoutDrawState state;
    state.SetScroll({300, 1440});
    EXPECT_EQ(state.DocToView({1000, 1000}), (DevicePoint{700, -440}));
}

// The four report fonts come from the report font's face and size alone; outside a body draw
// there are none, and a text then stays in the device's font, as it does for an index the table
// does not have. A font that was selected is put back.
TEST(LayoutItemTest, TextFontsComeFromTheTableWhileThereIsOne) {
    CLayoutDrawState state;
    state.SetReportFonts({"DejaVu Sans", 9, true, true});
    const struct {
        int16_t index;
        bool bold;
        bool italic;
    } fonts[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
    for (const auto& f : fonts) {
        const DeviceFont* font = state.ReportFont(f.index);
        ASSERT_NE(font, nullptr) << f.index;
        EXPECT_EQ(*font, (DeviceFont{"DejaVu Sans", 9, f.bold, f.italic})) << f.index;
    }
    EXPECT_EQ(state.ReportFont(-1), nullptr);
    EXPECT_EQ(state.ReportFont(4), nullptr);

    FixedMetricsDC dc;
    const DeviceFont deviceFont = dc.font;
    CLayoutTextItem bold("Bold", 1, 0, 0, 240);
    CLayoutTextItem unknown("Seven", 7, 0, 0, 240);
    bold.Draw(dc, state, {0, 0});
    unknown.Draw(dc, state, {0, 0});
    state.ClearReportFonts();
    EXPECT_FALSE(state.HasReportFonts());
    bold.Draw(dc, state, {0, 0});

    ASSERT_EQ(dc.calls.size(), 3u);
    EXPECT_EQ(dc.calls[0].font, (DeviceFont{"DejaVu Sans", 9, true, false}));
    EXPECT_EQ(dc.calls[1].font, deviceFont);
    EXPECT_EQ(dc.calls[2].font, deviceFont);
    EXPECT_EQ(dc.font, deviceFont);
    EXPECT_EQ(dc.fontSelections, 2);  // the bold one and back, once
}

// ---- The item list as the sink records print onto -------------------------------------------

// Prints as a record does: a label and its value, a long text, a closing rule.
void PrintSample(ILayoutSink& page, int32_t& top) {
    const std::string caption = "Notes: ";
    page.Add(CLayoutText(caption, 1, 0, top, page.LineHeight()));
    page.Add(CLayoutText("Korrin & Co", 0, -1, top, page.LineHeight()));
    top += page.LineHeight();
    std::string notes = "first line\rsecond line";
    page.Add(CLayoutTextBlock(notes, 0, 720 + page.TextWidth(caption), top, page.LineHeight()));
    notes.assign(notes.size(), 'x');  // the builder reuses its string
    top += page.LineHeight();
    page.Add(CLayoutRule(2, top, 12));
    top += 12;
}

struct ItemLine {
    LayoutItemKind kind;
    int32_t x;
    int32_t top;
    int16_t minHeight;
    int16_t font;
    std::string text;

    bool operator==(const ItemLine&) const = default;
};

std::vector<ItemLine> Lines(const fakes::FakeLayoutSink& sink) {
    std::vector<ItemLine> lines;
    for (const auto& item : sink.items) {
        if (const auto* text = std::get_if<CLayoutText>(&item)) {
            lines.push_back({LayoutItemKind::kText, text->x, text->y, text->minHeight, text->font,
                             text->text});
        } else if (const auto* block = std::get_if<CLayoutTextBlock>(&item)) {
            lines.push_back({LayoutItemKind::kTextBlock, block->x, block->y, block->minHeight,
                             block->font, block->text});
        } else if (const auto* rule = std::get_if<CLayoutRule>(&item)) {
            lines.push_back({LayoutItemKind::kRule, 0, rule->y, rule->minHeight, 0,
                             std::to_string(rule->lineCount)});
        }
    }
    return lines;
}

std::vector<ItemLine> Lines(const CLayoutItemList& list) {
    std::vector<ItemLine> lines;
    for (size_t i = 0; i < list.Count(); ++i) {
        const CLayoutItem& item = list[i];
        ItemLine line{item.Kind(), item.X(), item.TopAsBuilt(), item.GetMinHeight(), 0, ""};
        if (const auto* text = dynamic_cast<const CLayoutTextItem*>(&item)) {
            line.font = text->Font();
            line.text = text->Text();
        } else if (const auto* block = dynamic_cast<const CLayoutTextBlockItem*>(&item)) {
            line.font = block->Font();
            line.text = block->Text();
        } else if (const auto* rule = dynamic_cast<const CLayoutRuleItem*>(&item)) {
            line.text = std::to_string(rule->LineCount());
        }
        lines.push_back(line);
    }
    return lines;
}

// A record prints the same items onto the list over the fixed device as onto the fake page.
TEST(LayoutItemTest, ListTakesWhatARecordPrints) {
    FixedMetricsDC dc;
    CLayoutItemList list(dc);
    EXPECT_EQ(list.LineHeight(), 240);
    EXPECT_EQ(list.TextWidth("Notes: "), 700);

    fakes::FakeLayoutSink fake;
    int32_t listTop = 1440;
    int32_t fakeTop = 1440;
    PrintSample(list, listTop);
    PrintSample(fake, fakeTop);

    EXPECT_EQ(listTop, fakeTop);
    EXPECT_EQ(Lines(list), Lines(fake));
    ASSERT_EQ(list.Count(), 4u);
    EXPECT_EQ(list[2].Kind(), LayoutItemKind::kTextBlock);
    EXPECT_EQ(static_cast<const CLayoutTextBlockItem&>(list[2]).Text(),
              "first line\rsecond line");
    EXPECT_EQ(list[2].Top(), list[2].TopAsBuilt());
    EXPECT_EQ(list[2].Height(), 240);
    EXPECT_EQ(list[2].Page(), 0);

    list.AddSpace(listTop);
    list.Append(nullptr);
    ASSERT_EQ(list.Count(), 5u);
    EXPECT_EQ(list[4].Kind(), LayoutItemKind::kSpace);
    EXPECT_EQ(list[4].TopAsBuilt(), listTop);
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
}

// A text item keeps at most 255 bytes and no half character, whether it is made from the
// sink's value or directly.
TEST(LayoutItemTest, LongTextIsCutAtACharacterBoundary) {
    std::string accented;
    for (int i = 0; i < 200; ++i) accented += "\xC3\xA9";
    FixedMetricsDC dc;
    CLayoutItemList list(dc);
    list.Add(CLayoutText(accented, 0, 0, 0, 240));
    CLayoutTextItem direct(accented, 0, 0, 0, 240);

    EXPECT_EQ(static_cast<const CLayoutTextItem&>(list[0]).Text(), accented.substr(0, 254));
    EXPECT_EQ(direct.Text(), accented.substr(0, 254));
}

}  // namespace
