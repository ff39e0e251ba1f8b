// List report definitions run on the report fixture: rows, columns and their order, for whom,
// and their descriptions.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/FakePrinting.h"
#include "records/defects/DefectRecord.h"
#include "reports/model/ListReportRecord.h"
#include "reports/model/ReportTestSupport.h"

namespace {

using reporttest::ReportFixtureTest;

// The start shared by the list reports' texts: title, the fixture's fixed date and an empty line.
// The tests fetch a definition through List, change its fields, subject or marks on the open
// document, and compare the whole text that RunText gives, or the description from PlainText.
// RunText answers "(no view)" where a run gives no view, so that case can be compared as text too.
constexpr const char* kHeading = "T\r\n03/20/2001\r\n\r\n";

class ListReportRunTest : public ReportFixtureTest {
protected:
    // Returns the document's record itself. Fields set through one call are still there when the
    // same name is fetched again.
    CListReportRecord& List(const char* name) {
        auto* report = dynamic_cast<CListReportRecord*>(Definition(name));
        EXPECT_NE(report, nullptr) << name;
        return *report;
    }
    std::string PlainText(CRecord& report) {
        CMemoryFile file;
        report.GetPlainText(file);
        const std::vector<unsigned char> bytes = file.TakeData();
        return std::string(bytes.begin(), bytes.end());
    }
    CDefectRecord& Defect(uint32_t id) {
        return *static_cast<CDefectRecord*>(document_->Defects().FindById(id));
    }
};

TEST_F(ListReportRunTest, DefectsSortByTheChosenFields) {
    Open();
    EXPECT_EQ(RunText(List(reportfixture::kListDefects)),
              std::string(kHeading) + "Type\tSummary\r\nBug\tBad\r\nBug\tCrash\r\nFeature\tAdd\r\n");
    // The fields give the columns and the sort order at once. With 2 (Summary) before 4 (Type) the
    // rows sort by summary first, so Add moves from the last row to the first.
    List(reportfixture::kListDefects).SetFields({2, 4});
    EXPECT_EQ(RunText(List(reportfixture::kListDefects)),
              std::string(kHeading) + "Summary\tType\r\nAdd\tFeature\r\nBad\tBug\r\nCrash\tBug\r\n");
}

TEST_F(ListReportRunTest, UsersAndCustomersListApart) {
    Open();
    EXPECT_EQ(RunText(List(reportfixture::kListUsers)), std::string(kHeading) + "Name\r\nAnn\r\nBob\r\n");
    EXPECT_EQ(RunText(List(reportfixture::kListCustomers)), std::string(kHeading) + "Name\r\nCy\r\n");
}

TEST_F(ListReportRunTest, ThePersonsRestrictionsAndTheDeletedMarkHold) {
    Open();
    CListReportRecord& defects = List(reportfixture::kListDefects);
    EXPECT_EQ(RunText(defects, ids_.bob),
              std::string(kHeading) + "Type\tSummary\r\nBug\tBad\r\nBug\tCrash\r\n");
    // Cy's run keeps the column headings and has d2 as its single row.
    EXPECT_EQ(RunText(defects, ids_.cy), std::string(kHeading) + "Type\tSummary\r\nFeature\tAdd\r\n");
    // d3 is the bug "Bad", so its row goes and "Crash" stays.
    Defect(ids_.d3).SetDeleted(true);
    EXPECT_EQ(RunText(defects),
              std::string(kHeading) + "Type\tSummary\r\nBug\tCrash\r\nFeature\tAdd\r\n");
}

TEST_F(ListReportRunTest, FieldsOutsideTheTableAreLeftOutAndLongTextsHaveHeadings) {
    Open();
    CListReportRecord& defects = List(reportfixture::kListDefects);
    // 0 and 99 name no column and are skipped without an error or an empty column. Of the seven
    // ids three give headings, in the order of the ids.
    defects.SetFields({0, 99, 4, 48, 208, 209, 210});
    std::vector<std::string> headings;
    for (const ReportColumn& column : defects.Columns()) headings.push_back(column.caption);
    EXPECT_EQ(headings, (std::vector<std::string>{"Type", "Close Notes", "Last Comments"}));

    CListReportRecord& users = List(reportfixture::kListUsers);
    users.SetFields({9, 5, 1});
    const std::vector<ReportColumn> columns = users.Columns();
    // One of the three ids is no field of users, so two columns remain.
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].caption, "e-mail Type");
    // 8 is not among the ids set above: a column carries its own field id, which need not be the
    // number stored in the definition.
    EXPECT_EQ(columns[0].fieldId, 8);
    EXPECT_EQ(columns[1].flags, 0x82);
    // Leaving out a field must not stop the run: the remaining columns still make a view.
    EXPECT_NE(RunText(users), "(no view)");
}

TEST_F(ListReportRunTest, AStoredSubjectOutsideTheKindsRunsToNoView) {
    Open();
    CListReportRecord& users = List(reportfixture::kListUsers);
    users.SetSubject(5);
    EXPECT_EQ(RunText(users), "(no view)");
    // The description has to survive the unknown subject as well, although there is no view.
    EXPECT_NO_THROW(PlainText(users));
}

TEST_F(ListReportRunTest, TheDescriptionNamesTheFields) {
    Open();
    CListReportRecord& defects = List(reportfixture::kListDefects);
    defects.SetGridLines(true);
    EXPECT_EQ(PlainText(defects),
              "Name: List defects\r\nType of Report: List\r\nTitle: T\r\n"
              "Reporting on: Defects\r\nDefects are filtered using: None\r\n"
              "Defects fields included in the report: \r\nType, Summary\r\nPrint grid lines: Yes\r\n");
    // Customers have no filter line: the fields follow right after the subject, where the defects
    // above have one line more.
    EXPECT_NE(PlainText(List(reportfixture::kListCustomers))
                  .find("Reporting on: Customers\r\nCustomers fields included in the report: \r\n"
                        "Name\r\nPrint grid lines: No\r\n"),
              std::string::npos);

    fakes::FakeLayoutSink page;
    int32_t top = 0;
    defects.Print(page, top);
    // Seven pairs of caption and value, one line height for each. The filter line of the defects
    // is one of them.
    EXPECT_EQ(top, 7 * page.lineHeight);
    // Five pairs come before the fields, so their caption is item 10 and the block with the names
    // is item 11.
    const auto& fields = std::get<CLayoutTextBlock>(page.items[11]);
    EXPECT_EQ(fields.text, "Type, Summary");
}

}  // namespace
