// A page that keeps the layout items a record prints, a reports service that records what the
// project document starts, a printer whose jobs record their pages on FixedMetricsDC, and a
// preview service that records what it was asked to show.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/services/IReports.h"
#include "fakes/Scripted.h"
#include "support/FixedMetricsDC.h"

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

// What one print job did: its document's name, each page as drawn, whether it ended.
struct PrintedDocument {
    std::string name;
    int32_t firstPage = 0;
    int32_t lastPage = 0;
    std::vector<std::vector<FixedMetricsDC::DrawCall>> pages;
    bool begun = false;
    bool ended = false;
};

// A job over FixedMetricsDC that writes what it prints into a PrintedDocument of its printer.
class FakePrintJob : public IPrintJob {
public:
    // allPages: the dialog's whole range, which follows the document's page count.
    FakePrintJob(int32_t first, int32_t last, bool allPages,
                 std::vector<PrintedDocument>& documents, Journal* journal)
        : first_(first), last_(last), allPages_(allPages), documents_(documents),
          journal_(journal) {}

    int32_t FirstPage() const override { return first_; }
    int32_t LastPage() const override { return last_; }
    void SetPageCount(int32_t pageCount) override {
        const int32_t count = std::max<int32_t>(1, pageCount);
        if (allPages_) {
            first_ = 1;
            last_ = count;
            return;
        }
        last_ = std::min(last_, count);
        first_ = std::min(first_, last_);
    }
    platform::CDeviceContext& LayoutContext() override { return layout_; }
    bool BeginDocument(std::string_view name) override {
        Note(journal_, "print: begin document");
        PrintedDocument document;
        document.name = name;
        document.firstPage = first_;
        document.lastPage = last_;
        document.begun = true;
        documents_.push_back(std::move(document));
        index_ = documents_.size() - 1;
        return true;
    }
    platform::CDeviceContext& BeginPage() override {
        Note(journal_, "print: begin page");
        page_ = std::make_unique<FixedMetricsDC>();
        return *page_;
    }
    void EndPage() override {
        Note(journal_, "print: end page");
        if (page_ && index_ < documents_.size()) documents_[index_].pages.push_back(page_->calls);
        page_.reset();
    }
    void EndDocument() override {
        Note(journal_, "print: end document");
        if (index_ < documents_.size()) documents_[index_].ended = true;
    }

private:
    int32_t first_;
    int32_t last_;
    bool allPages_;
    std::vector<PrintedDocument>& documents_;
    Journal* journal_;
    FixedMetricsDC layout_;
    std::unique_ptr<FixedMetricsDC> page_;
    size_t index_ = SIZE_MAX;
};

// The application's printer: 96 dpi screen, no printer until one is set, print dialogs answered
// from a script (none scripted: Cancel). A dialog answer may choose another page, which then
// becomes the printer's, as a printer or paper chosen in the real dialog does.
class FakePrinterService : public IPrinterService {
public:
    struct DialogAnswer {
        // Pages to print; none takes the whole range 1 .. page count.
        std::optional<int32_t> first;
        std::optional<int32_t> last;
        // The printer page chosen in the dialog, if any.
        std::optional<PrinterPage> page;
    };

    DeviceResolution ScreenResolution() override { return screen; }
    std::optional<PrinterPage> PrinterPageSize() override { return printerPage; }
    std::unique_ptr<IPrintJob> RunPrintDialog(int32_t pageCount) override {
        dialogPageCounts.push_back(pageCount);
        Note(journal, "print dialog");
        std::optional<DialogAnswer> answer = dialogAnswers.Next(std::nullopt);
        if (!answer) return nullptr;
        if (answer->page) printerPage = answer->page;
        const int32_t count = std::max<int32_t>(1, pageCount);
        const bool allPages = !answer->first && !answer->last;
        return std::make_unique<FakePrintJob>(answer->first.value_or(1),
                                              answer->last.value_or(count), allPages, documents,
                                              journal);
    }
    void RunPrintSetup() override {
        ++printSetups;
        Note(journal, "print setup");
    }

    DeviceResolution screen;
    std::optional<PrinterPage> printerPage;
    ScriptedAnswers<std::optional<DialogAnswer>> dialogAnswers;

    std::vector<int32_t> dialogPageCounts;
    int printSetups = 0;
    std::vector<PrintedDocument> documents;
    Journal* journal = nullptr;
};

// Records the previews asked for; deletes a view it was given to own when it goes.
class FakeReportPreview : public IReportPreview {
public:
    struct Preview {
        CReportPageView* view;
        CDBDoc* document;
        std::string title;
        bool ownsView;
    };

    ~FakeReportPreview() override {
        if (deleteOwned) {
            for (const Preview& preview : previews) {
                if (preview.ownsView) deleteOwned(preview.view);
            }
        }
    }

    void ShowPreview(CReportPageView* view, CDBDoc* document, std::string_view title,
                     bool ownsView) override {
        previews.push_back({view, document, std::string(title), ownsView});
        Note(journal, "preview");
    }

    std::vector<Preview> previews;
    // How an owned view is deleted (the fakes do not know the view's class); none: kept.
    void (*deleteOwned)(CReportPageView*) = nullptr;
    Journal* journal = nullptr;
};

}  // namespace fakes
