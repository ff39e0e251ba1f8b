// Detail report definitions run on the report fixture: which records they take for whom, their
// descriptions, and the desktop's preview, print and windows.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/FakeServices.h"
#include "records/defects/DefectRecord.h"
#include "reports/model/DetailReportRecord.h"
#include "reports/model/ReportTestSupport.h"
#include "reports/layout/LayoutItem.h"
#include "reports/layout/LayoutItemList.h"
#include "reports/view/RecordReportView.h"
#include "support/FixedMetricsDC.h"

namespace {

using reporttest::ReportFixtureTest;

// Runs stored detail definitions of the fixture's document and checks the records, texts and
// service calls that result. The tests call Open first, fetch a definition through Detail, change
// it in place and then either take the record ids through Run or the description through
// PlainText. Because the definitions and defects belong to the open document, a change to one
// shows in the next run of it. Printing is checked against a fake layout sink and against real
// layout items, and the last test goes through fake desktop services.
class DetailReportRunTest : public ReportFixtureTest {
protected:
    // Gives the document's own record, not a copy, so what a test sets on it holds for the later
    // calls in the same test. The cast also checks the kind: a stored name of another report class
    // fails here under its name.
    CDetailReportRecord& Detail(const char* name) {
        auto* report = dynamic_cast<CDetailReportRecord*>(Definition(name));
        EXPECT_NE(report, nullptr) << name;
        return *report;
    }
    // The records a run for userId takes, as record ids; {0} when it gives no view.
    std::vector<uint32_t> Run(CReportRecord& report, uint32_t userId = 0) {
        // The view is owned here and is gone on return, which is why the records are reduced to
        // ids first. A user id of 0 runs the report with no person's restrictions.
        std::unique_ptr<CReportPageView> view = report.CreateReportView(userId);
        auto* records = dynamic_cast<CDetailReportView*>(view.get());
        // {0} differs from the empty list, which stands for a view that took no records. A view of
        // another class also ends up here.
        if (records == nullptr) return {0};
        std::vector<uint32_t> ids;
        for (CRecord* record : records->Records()) ids.push_back(record->Id());
        return ids;
    }
    std::string PlainText(CRecord& report) {
        CMemoryFile file;
        report.GetPlainText(file);
        const std::vector<unsigned char> bytes = file.TakeData();
        return std::string(bytes.begin(), bytes.end());
    }
    // The lookup also finds defects that carry the deleted mark, so a test can set the mark
    // through this reference.
    CDefectRecord& Defect(uint32_t id) {
        return *static_cast<CDefectRecord*>(document_->Defects().FindById(id));
    }
};

TEST_F(DetailReportRunTest, TheDocumentsTableHoldsDetailDefinitions) {
    Open();
    CRecordTable* table = document_->GetTable(CReportRecord::kTableCode);
    ASSERT_NE(dynamic_cast<CReportTable*>(table), nullptr);
    // Subject 1 stands for users in a definition.
    EXPECT_EQ(Detail(reportfixture::kDetailUsers).GetSubject(), 1);
}

TEST_F(DetailReportRunTest, EachSubjectTakesItsLiveRecords) {
    Open();
    EXPECT_EQ(Run(Detail(reportfixture::kDetailUsers)), (std::vector<uint32_t>{ids_.ann, ids_.bob}));
    EXPECT_EQ(Run(Detail(reportfixture::kDetailCustomers)), (std::vector<uint32_t>{ids_.cy}));
    EXPECT_EQ(Run(Detail(reportfixture::kDetailDefects)),
              (std::vector<uint32_t>{ids_.d1, ids_.d2, ids_.d3}));
    // The mark alone takes the defect out: it stays in the table, and the next run, which makes a
    // new view, leaves out d3.
    Defect(ids_.d3).SetDeleted(true);
    EXPECT_EQ(Run(Detail(reportfixture::kDetailDefects)), (std::vector<uint32_t>{ids_.d1, ids_.d2}));
}

TEST_F(DetailReportRunTest, ThePersonsRestrictionsHold) {
    Open();
    CDetailReportRecord& defects = Detail(reportfixture::kDetailDefects);
    EXPECT_EQ(Run(defects, ids_.cy), (std::vector<uint32_t>{ids_.d2}));   // own defects only
    EXPECT_EQ(Run(defects, ids_.bob), (std::vector<uint32_t>{ids_.d1, ids_.d3}));  // bugs only
    // Ann gets the same three defects as a run for user 0.
    EXPECT_EQ(Run(defects, ids_.ann), (std::vector<uint32_t>{ids_.d1, ids_.d2, ids_.d3}));
}

TEST_F(DetailReportRunTest, TheReportsFilterAndAMissingOne) {
    Open();
    CDetailReportRecord& defects = Detail(reportfixture::kDetailDefects);
    // The bugs filter passes d1 and d3. The description has to name the same filter that the run
    // applied, so both are checked after each change.
    defects.SetFilterId(ids_.bugsFilter);
    EXPECT_EQ(Run(defects), (std::vector<uint32_t>{ids_.d1, ids_.d3}));
    EXPECT_NE(PlainText(defects).find("Defects are filtered using: Bugs\r\n"), std::string::npos);
    // No filter has id 999. The run then falls back to all three defects instead of none, and the
    // description says None.
    defects.SetFilterId(999);
    EXPECT_EQ(Run(defects), (std::vector<uint32_t>{ids_.d1, ids_.d2, ids_.d3}));
    EXPECT_NE(PlainText(defects).find("Defects are filtered using: None\r\n"), std::string::npos);
}

TEST_F(DetailReportRunTest, SelectedItemsKeepTheirOrderAndTheirKind) {
    Open();
    CDetailReportRecord& users = Detail(reportfixture::kDetailUsers);
    users.SetAllItems(false);
    // The order given here decides the result, so Bob comes before Ann although a run over all
    // users gives Ann first. 77 names no user and drops out without leaving a gap.
    users.SetItems({ids_.bob, 77, ids_.cy, ids_.ann});
    // Cy is a customer: a report on users leaves her out, as it does with all items.
    EXPECT_EQ(Run(users), (std::vector<uint32_t>{ids_.bob, ids_.ann}));
    // The names follow the same order and leave out the same ids as the run, so the description
    // matches the pages.
    EXPECT_EQ(users.ItemNames(), "Bob, Ann");
}

TEST_F(DetailReportRunTest, AStoredSubjectOutsideTheKindsRunsToNoView) {
    Open();
    CDetailReportRecord& users = Detail(reportfixture::kDetailUsers);
    // 0xFFFF is the largest value a uint16_t subject can hold, so the top of the range is covered
    // along with two small values.
    for (uint16_t subject : {5, 9, 0xFFFF}) {
        users.SetSubject(subject);
        EXPECT_EQ(Run(users), (std::vector<uint32_t>{0})) << subject;
        // The description is made without a view, so it has to cope with an unknown subject by
        // itself.
        EXPECT_NO_THROW(PlainText(users));
    }
}

TEST_F(DetailReportRunTest, ThePlainDescriptionOfEachSubject) {
    Open();
    // The whole text is compared once, which fixes the order of the lines and their CR LF ends.
    // The caption before the names has a line end of its own, so the names start on a new line.
    EXPECT_EQ(PlainText(Detail(reportfixture::kDetailCustomers)),
              "Name: Detail customers\r\nType of Report: Detail\r\nTitle: T\r\n"
              "Reporting on: Customers\r\nCustomers reported on include: \r\nAll Customers\r\n"
              "Page break after each item: Yes\r\n");
    CDetailReportRecord& users = Detail(reportfixture::kDetailUsers);
    users.SetAllItems(false);
    users.SetItems({ids_.ann, ids_.bob});
    users.SetPageBreak(false);
    // With all items off, the names take the place of "All Users", in the order set above and
    // joined by a comma and a space.
    EXPECT_NE(PlainText(users).find("Reporting on: Users\r\nUsers reported on include: \r\n"
                                    "Ann, Bob\r\nPage break after each item: No\r\n"),
              std::string::npos);
    // A report on defects has its filter line where the other subjects have the list of names.
    EXPECT_NE(PlainText(Detail(reportfixture::kDetailDefects))
                  .find("Reporting on: Defects\r\nDefects are filtered using: None\r\n"),
              std::string::npos);
}

TEST_F(DetailReportRunTest, ThePrintedDescriptionHoldsTheNamesInABlock) {
    Open();
    CDetailReportRecord& users = Detail(reportfixture::kDetailUsers);
    fakes::FakeLayoutSink page;
    int32_t top = 0;
    users.Print(page, top);
    // The description adds its items from top and moves top down past them: six line heights for
    // twelve items, which are six captions with a value after each.
    EXPECT_EQ(top, 6 * page.lineHeight);
    ASSERT_EQ(page.items.size(), 12u);
    // Captions sit at even indexes with their values right after them. Four pairs come before the
    // names, so their caption is item 2 * 4 = 8 and the block is item 9.
    EXPECT_EQ(std::get<CLayoutText>(page.items[8]).text, "Users reported on include: ");
    const auto& names = std::get<CLayoutTextBlock>(page.items[9]);
    EXPECT_EQ(names.text, "All Users");
    // The block starts at the left edge, not beside its caption, which leaves long lists of names
    // the full width.
    EXPECT_EQ(names.x, 0);
    EXPECT_EQ(names.font, 0);
    EXPECT_EQ(std::get<CLayoutText>(page.items[11]).text, "Yes");
}

// The report list prints a selection of definitions as a detail report of their descriptions.
TEST_F(DetailReportRunTest, DefinitionsPrintTheirDescriptionsOnRealPages) {
    Open();
    FixedMetricsDC dc;
    CLayoutItemList items(dc);
    int32_t top = 0;
    Detail(reportfixture::kDetailCustomers).Print(items, top);
    // The height of one line as the fixed metrics give it. Building it from the constants keeps
    // the expected top right if the metrics change.
    const int32_t line = FixedMetricsDC::kAscent + FixedMetricsDC::kDescent +
                         FixedMetricsDC::kInternalLeading;
    EXPECT_EQ(top, 6 * line);
    ASSERT_EQ(items.Count(), 12u);
    // Item 2 is the caption of the second pair, after the caption and value of the name.
    auto* type = dynamic_cast<CLayoutTextItem*>(&items[2]);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->Text(), "Type of Report: ");
    EXPECT_EQ(type->X(), 3960);

    CDetailReportView view(clock_);
    // The view is filled by hand with definitions of two kinds, detail and list, since its records
    // can be of any class that prints a description.
    view.SetRecords(document_.get(),
                    {Definition(reportfixture::kDetailUsers), Definition(reportfixture::kListUsers)},
                    "Reports");
    view.SetPageBreak(false);
    view.Layout(dc);
    CMemoryFile file;
    view.WriteText(file);
    const std::vector<unsigned char> bytes = file.TakeData();
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("Name: Detail users"), std::string::npos) << text;
    EXPECT_NE(text.find("Name: List users"), std::string::npos) << text;
}

TEST_F(DetailReportRunTest, PreviewPrintAndWindowsGoThroughTheServices) {
    fakes::FakeServices services;
    // The fake services are in place before the document is opened, and the report services point
    // at the fixture's own object.
    Services().reports = &reports_;
    // Gives the fake preview the means to delete a view it was handed to own.
    services.reportPreview.deleteOwned = [](CReportPageView* view) { delete view; };
    Open();
    CDetailReportRecord& users = Detail(reportfixture::kDetailUsers);

    users.ShowPreview(false);
    ASSERT_EQ(services.reportPreview.previews.size(), 1u);
    EXPECT_EQ(services.reportPreview.previews[0].title, reportfixture::kDetailUsers);
    // The run's view has nobody else to free it.
    EXPECT_TRUE(services.reportPreview.previews[0].ownsView);
    // Ownership went to the preview along with the view. If the definition claimed it too, the
    // view would be freed twice.
    EXPECT_FALSE(users.OwnsView());

    // No printer set up: the print dialog still comes, and the printer chosen there prints (the
    // PDF file of a desktop without one: ReportRecordPrintTest).
    ASSERT_FALSE(services.printer.printerPage.has_value());
    fakes::FakePrinterService::DialogAnswer chosen;
    chosen.page = PrinterPage{10080, 14400, {1440, 1440}};
    // The fake dialog takes its answers from this queue, so each one has to be pushed before the
    // PrintReport call that uses it.
    services.printer.dialogAnswers.Push(chosen);
    users.PrintReport();
    // One entry is recorded for each dialog shown, so this proves that the dialog came up exactly
    // once.
    EXPECT_EQ(services.printer.dialogPageCounts.size(), 1u);
    ASSERT_EQ(services.printer.documents.size(), 1u);
    EXPECT_TRUE(services.printer.documents[0].ended);
    EXPECT_FALSE(services.printer.documents[0].pages.empty());
    // An answer with nothing filled in still leads to a second document that is started and ended.
    services.printer.dialogAnswers.Push(fakes::FakePrinterService::DialogAnswer{});
    users.PrintReport();
    ASSERT_EQ(services.printer.documents.size(), 2u);
    EXPECT_TRUE(services.printer.documents[1].ended);

    users.OpenViewWindow();
    ASSERT_EQ(services.recordWindows.openedWindows.size(), 1u);
    const RecordWindowRequest& request = services.recordWindows.openedWindows[0];
    EXPECT_EQ(request.kind, RecordWindowKind::kReport);
    EXPECT_EQ(request.mode, RecordWindowMode::kView);
    // The request points at the definition itself, so the window works on the document's record.
    EXPECT_EQ(request.records, (std::vector<CRecord*>{&users}));
    EXPECT_EQ(request.document, document_.get());

    reports_.OpenNewReportWindow(*document_, ReportKind::kTrend);
    ASSERT_EQ(services.recordWindows.openedWindows.size(), 2u);
    EXPECT_EQ(services.recordWindows.openedWindows[1].mode, RecordWindowMode::kAdd);
    // A new report has no record to pass yet, so the list below is empty and the request carries 4
    // for a trend report.
    EXPECT_EQ(services.recordWindows.openedWindows[1].value, 4);
    EXPECT_TRUE(services.recordWindows.openedWindows[1].records.empty());
    // The fakes are local to this test and go at its end, before the fixture's members do. Closing
    // the document here lets it go while they still exist.
    document_.reset();
}

}  // namespace
