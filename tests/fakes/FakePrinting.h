// A page that keeps the layout items a record prints, and a reports service that records what
// the project document starts.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "core/services/Printing.h"
#include "fakes/Scripted.h"

namespace fakes {

// Measures with fixed metrics: every line lineHeight twips high, every character charWidth wide.
class FakeLayoutSink : public ILayoutSink {
public:
    using Item = std::variant<CLayoutText, CLayoutTextBlock, CLayoutRule>;

    int16_t LineHeight() const override { return lineHeight; }
    int32_t TextWidth(std::string_view text) const override {
        return static_cast<int32_t>(text.size()) * charWidth;
    }

    void Add(CLayoutText item) override { items.emplace_back(std::move(item)); }
    void Add(CLayoutTextBlock item) override { items.emplace_back(std::move(item)); }
    void Add(CLayoutRule item) override { items.emplace_back(std::move(item)); }

    int16_t lineHeight = 240;
    int32_t charWidth = 100;

    // In the order appended.
    std::vector<Item> items;
};

class FakeReports : public IReports {
public:
    struct NewReportWindow {
        CDBDoc* document;
        ReportKind kind;
    };

    CRecordTable* CreateReportTable(CDBDoc& document) override {
        reportTableRequests.push_back(&document);
        Note(journal, "create report table");
        CRecordTable* table = reportTableAnswer;
        reportTableAnswer = nullptr;  // handed over once: the caller owns it
        return table;
    }
    void OpenNewReportWindow(CDBDoc& document, ReportKind kind) override {
        newReportWindows.push_back({&document, kind});
        Note(journal, "new report window");
    }
    void CreateReleaseNotes(CDBDoc& document) override {
        releaseNotes.push_back(&document);
        Note(journal, "release notes");
    }

    // The table the next CreateReportTable hands over (null after that).
    CRecordTable* reportTableAnswer = nullptr;

    std::vector<CDBDoc*> reportTableRequests;
    std::vector<NewReportWindow> newReportWindows;
    std::vector<CDBDoc*> releaseNotes;
    Journal* journal = nullptr;
};

}  // namespace fakes
