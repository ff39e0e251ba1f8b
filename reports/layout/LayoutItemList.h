// CLayoutItemList is the page that records print onto: an ILayoutSink that measures with a
// device and keeps every value appended as a layout item of its own, in the order appended. The
// list owns its items.
//
//   CLayoutItemList items(dc);               // dc has the regular report font selected
//   int32_t top = 0;
//   for (CRecord* record : records) {
//       record->Print(items, top);
//       items.AddSpace(top);                 // or a rule between two records
//   }
//   for (size_t i = 0; i < items.Count(); ++i) items[i].Measure(dc, bodyWidth);
//
// Line height is what the builders step by: ascent + descent + internal leading of the device's
// current font, at most the largest int16 height. The device is only measured with, never drawn
// on, and must outlive the list's use as a sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/services/IReports.h"
#include "platform/DeviceContext.h"
#include "reports/layout/LayoutItem.h"

class CLayoutItemList : public ILayoutSink {
public:
    explicit CLayoutItemList(platform::CDeviceContext& dc) : dc_(dc) {}

    CLayoutItemList(const CLayoutItemList&) = delete;
    CLayoutItemList& operator=(const CLayoutItemList&) = delete;

    // ---- ILayoutSink ------------------------------------------------------------------------

    int16_t LineHeight() const override;
    int32_t TextWidth(std::string_view text) const override;

    // A CLayoutTextItem, CLayoutTextBlockItem or CLayoutRuleItem of the value, at its y.
    void Add(CLayoutText item) override;
    void Add(CLayoutTextBlock item) override;
    void Add(CLayoutRule item) override;

    // ---- The report views' own items ----------------------------------------------------------

    // Appends a CLayoutSpace at top: a new page starts there.
    void AddSpace(int32_t top);
    // Appends an item of any kind; null is ignored.
    void Append(std::unique_ptr<CLayoutItem> item);

    // ---- The items ----------------------------------------------------------------------------

    size_t Count() const { return items_.size(); }
    bool IsEmpty() const { return items_.empty(); }
    // Item 0 .. Count() - 1, in the order appended.
    CLayoutItem& operator[](size_t index) { return *items_[index]; }
    const CLayoutItem& operator[](size_t index) const { return *items_[index]; }
    // Deletes every item.
    void Clear() { items_.clear(); }

private:
    platform::CDeviceContext& dc_;
    std::vector<std::unique_ptr<CLayoutItem>> items_;
};
