// What the report view tests share: a record whose field texts, printed lines, plain text and
// HTML the test sets, the fixed clock of 2000-02-29 10:00 UTC, and a window that records what the
// view asks of it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Record.h"
#include "core/containers/CountedString.h"
#include "core/containers/FileStream.h"
#include "core/services/IReports.h"
#include "platform/Clock.h"
#include "reports/view/ReportPageView.h"
#include "support/FixedMetricsDC.h"

namespace reportview_test {

// 2000-02-29 10:00:00 UTC.
inline constexpr int64_t kFixedUnixTime = 951818400;
// The date of kFixedUnixTime in UTC, month first. The two constants must change together, and the
// header test also relies on the text being ten characters long.
inline constexpr const char* kFixedDate = "02/29/2000";

// A record without a document whose answers are the public members below; tests fill them directly
// before the view reads them.
class FakeReportRecord : public CRecord {
public:
    FakeReportRecord() : CRecord(nullptr) {}

    struct Field {
        std::string text;
        std::string longText;
    };
    // One printed line. The height is also how far the next line moves down, and block chooses a
    // text block over a plain text.
    struct Line {
        std::string text;
        int16_t height;
        bool block = false;
    };

    // An id that was not set returns false and leaves text as the caller had it. Looking up with
    // find keeps the map from gaining an empty field.
    bool GetFieldText(uint16_t fieldId, std::string& text, CCountedString* longText) override {
        auto found = fields.find(fieldId);
        if (found == fields.end()) return false;
        text = found->second.text;
        // An empty long text is not written, so longText then keeps its earlier contents even
        // though the call returns true.
        if (longText != nullptr && !found->second.longText.empty()) {
            longText->SetFromCString(found->second.longText);
        }
        return true;
    }
    // Moves top past what was added, so records printed in turn follow each other. With top at
    // 1000 and heights 240 and 300, the lines stand at 1000 and 1240 and top ends at 1540.
    void Print(ILayoutSink& page, int32_t& top) override {
        for (const Line& line : lines) {
            if (line.block) {
                page.Add(CLayoutTextBlock(line.text, 0, 0, top, line.height));
            } else {
                page.Add(CLayoutText(line.text, 0, 0, top, line.height));
            }
            top += line.height;
        }
    }
    void GetPlainText(CFileStream& file) override { file.Write(plain.data(), plain.size()); }
    void GetHtml(CFileStream& file) override { file.Write(html.data(), html.size()); }

    std::map<uint16_t, Field> fields;
    std::vector<Line> lines;
    std::string plain;
    std::string html;
};

// The bytes written to a memory file.
inline std::string Written(const CMemoryFile& file) {
    // Built from the length rather than a terminator, so zero bytes in the file are kept.
    return std::string(reinterpret_cast<const char*>(file.GetData()),
                       static_cast<size_t>(file.GetLength()));
}

// Stands in for the window a view is attached to. Ranges and thumbs keep the last value set,
// scrolled keeps every move in order, and repaints and layout contexts are counted.
class RecordingWindow : public IPageViewWindow {
public:
    ViewSize GetClientSize() const override { return client; }
    void SetScrollRanges(int32_t x, int32_t y) override { ranges = {x, y}; }
    void SetScrollThumbs(int32_t x, int32_t y) override { thumbs = {x, y}; }
    void ScrollContents(int32_t dx, int32_t dy) override { scrolled.push_back({dx, dy}); }
    void Repaint() override { ++repaints; }
    // Each call makes a new context owned by the caller, so the test sees how many were asked for
    // but not what was done on them.
    std::unique_ptr<platform::CDeviceContext> MakeLayoutContext() override {
        ++layoutContexts;
        return std::make_unique<FixedMetricsDC>();
    }

    // In pixels; at 96 dpi this is 12000 x 9000 twips. Tests that need another size set it before
    // attaching the window.
    ViewSize client{800, 600};
    // Empty until the view sets a range, which tells a range of zero from none set.
    std::optional<ViewSize> ranges;
    platform::DevicePoint thumbs;
    std::vector<platform::DevicePoint> scrolled;
    int repaints = 0;
    int layoutContexts = 0;
};

}  // namespace reportview_test
