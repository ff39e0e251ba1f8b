/*
 * Turns each value a record prints into an owned layout item, appended in call order with the
 * value's y as its top. LineHeight and TextWidth answer for whatever font the device has selected
 * at the time of the call.
 */
#include "reports/layout/LayoutItemList.h"

#include <algorithm>
#include <limits>
#include <utility>

int16_t CLayoutItemList::LineHeight() const {
    const platform::FontMetrics metrics = dc_.GetFontMetrics();
    // Summed in 64 bits so that large metrics cannot overflow before the clamp; 200 + 50 + 30
    // gives a line of 280.
    const int64_t height = int64_t{metrics.ascent} + metrics.descent + metrics.internalLeading;
    constexpr int64_t kLargest = std::numeric_limits<int16_t>::max();
    return static_cast<int16_t>(std::clamp<int64_t>(height, 0, kLargest));
}

int32_t CLayoutItemList::TextWidth(std::string_view text) const {
    return text.empty() ? 0 : dc_.GetTextWidth(text);
}

void CLayoutItemList::Add(CLayoutText item) {
    items_.push_back(
        std::make_unique<CLayoutTextItem>(item.text, item.font, item.x, item.y, item.minHeight));
}

void CLayoutItemList::Add(CLayoutTextBlock item) {
    items_.push_back(std::make_unique<CLayoutTextBlockItem>(std::move(item.text), item.font,
                                                            item.x, item.y, item.minHeight));
}

void CLayoutItemList::Add(CLayoutRule item) {
    // A rule carries no x; its item starts at the body's left edge.
    items_.push_back(std::make_unique<CLayoutRuleItem>(item.lineCount, item.y, item.minHeight));
}

void CLayoutItemList::AddSpace(int32_t top) {
    items_.push_back(std::make_unique<CLayoutSpace>(top));
}

void CLayoutItemList::Append(std::unique_ptr<CLayoutItem> item) {
    if (item) items_.push_back(std::move(item));
}
