// Distribution and trend runs on the report fixture (support/ReportFixture.h) and on a project of
// their own for the period's ends: the counts, the restrictions of the running person, the text a
// run writes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/containers/Dates.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/ReportedByEntry.h"
#include "reports/model/DistributionReportRecord.h"
#include "reports/model/TabularReportView.h"
#include "reports/model/TrendReportRecord.h"
#include "tools/demo/ProjectMaker.h"
#include "ReportTestSupport.h"

namespace {

using reportfixture::Day;
using reporttest::ReportFixtureTest;

// One wanted table row. ExpectRows compares counts as a whole vector, so it needs one entry per
// column of the report, zeros included.
struct Expected {
    std::string name;
    std::vector<int32_t> counts;
};

// Takes the length from the file instead of looking for a terminator, so the tests compare the
// output byte for byte, line ends and tabs included.
std::string Written(const CMemoryFile& file) {
    return std::string(reinterpret_cast<const char*>(file.GetData()),
                       static_cast<size_t>(file.GetLength()));
}

// The tests call Open() first, because both factories hand document_.get() to the report they
// make. A test then goes from a factory through Run to ExpectRows, which compares the copied table
// with literal rows and totals.
class TabularRunTest : public ReportFixtureTest {
protected:
    // Which choice matters depends on reportOn. With 1 the rows are users and choice1 picks the
    // role; with 2 choice2 picks the field that makes the rows (1 status, 2 type, 3 priority);
    // with 3 the rows are statuses and choice3 picks the field that makes the columns.
    std::unique_ptr<CDistributionReportRecord> Distribution(uint16_t reportOn, uint16_t choice1,
                                                            uint16_t choice2, uint16_t choice3) {
        auto report = std::make_unique<CDistributionReportRecord>(document_.get());
        Prepare(*report);
        report->SetReportOn(reportOn);
        report->SetChoices(choice1, choice2, choice3);
        return report;
    }
    // Period 1 makes daily rows and 2 weekly ones. With reportOn 1 the columns are statuses; with
    // 2 choice1 picks the event and choice2 the field that splits it into columns, 1 being the
    // type.
    std::unique_ptr<CTrendReportRecord> Trend(uint16_t period, uint16_t reportOn, uint16_t choice1,
                                              uint16_t choice2) {
        auto report = std::make_unique<CTrendReportRecord>(document_.get());
        Prepare(*report);
        report->SetPeriod(period);
        report->SetReportOn(reportOn);
        report->SetChoices(choice1, choice2);
        return report;
    }
    static void Prepare(CReportRecord& report) {
        report.SetTitle(reportfixture::kTitle);
        report.SetPeriodStart(reportfixture::PeriodStart());
        report.SetPeriodEnd(reportfixture::PeriodEnd());
    }

    // The table a run of report for user shows; fails the test without a view.
    static CReportCountTable Run(CReportRecord& report, uint32_t user = 0) {
        std::unique_ptr<CReportPageView> view = report.CreateReportView(user);
        // A cast of a null pointer yields null, so the one check below covers both a report that
        // gave no view and a view of another kind.
        auto* tabular = dynamic_cast<CTabularReportView*>(view.get());
        if (tabular == nullptr) {
            // ADD_FAILURE is used because the ASSERT macros return without a value and do not
            // compile in a function that returns a table. The empty table handed back then fails
            // the row count in ExpectRows as well.
            ADD_FAILURE() << "no view";
            return {};
        }
        // Returned by value, since the view that holds the table is destroyed at the end of this
        // function.
        return tabular->Table();
    }

    static void ExpectRows(const CReportCountTable& table, const std::vector<Expected>& rows,
                           const std::vector<int32_t>& totals) {
        // Guards the indexing below. A fatal failure leaves only this helper, so the calling test
        // goes on with its next check.
        ASSERT_EQ(table.rows.size(), rows.size());
        for (size_t r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(table.rows[r].name, rows[r].name) << r;
            EXPECT_EQ(table.rows[r].counts, rows[r].counts) << rows[r].name;
        }
        // The totals are collected into one vector so that a missing or surplus column fails too,
        // not just a wrong sum.
        std::vector<int32_t> made;
        for (const CountColumn& column : table.columns) made.push_back(column.total);
        EXPECT_EQ(made, totals);
    }

    // Rows d1..d7 of a daily trend, all zero but those given.
    static std::vector<Expected> Days(std::vector<std::vector<int32_t>> counts) {
        // Day numbers start at 1 and the vector at 0, so d3 reads counts[2]. The caller has to
        // pass seven entries, as nothing here checks the size.
        std::vector<Expected> rows;
        for (int n = 1; n <= 7; ++n) {
            std::string name;
            FormatDate(Day(n), false, name);
            rows.push_back({name, counts[static_cast<size_t>(n - 1)]});
        }
        return rows;
    }
};

// Runs the user distribution once per role, 1 to 6. The same four rows are expected each time: a
// person without a count keeps a row with 0, and Unknown stands last even when nothing falls under
// it.
TEST_F(TabularRunTest, DistributionReportRunByUserCountsEveryRole) {
    Open();
    struct Case {
        uint16_t role;
        const char* column;
        std::vector<int32_t> counts;  // Ann, Bob, Cy, Unknown
    };
    const Case cases[] = {
        {1, "Found", {2, 0, 1, 0}},     {2, "Assigned", {1, 0, 0, 0}},
        {3, "Fixed", {0, 1, 0, 0}},     {4, "Verified", {1, 0, 0, 0}},
        {5, "Closed", {1, 0, 0, 0}},    {6, "Re-opened", {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // The temporary report lives until the end of this statement, and Run hands back a table
        // of its own, so nothing below depends on the report.
        const CReportCountTable table = Run(*Distribution(1, c.role, 1, 1));
        EXPECT_EQ(table.heading, "User Name");
        ASSERT_EQ(table.columns.size(), 1u);
        EXPECT_EQ(table.columns[0].name, c.column);
        // The wanted column total is the sum of the wanted rows: for Found 2 + 0 + 1 + 0 = 3, for
        // Fixed 0 + 1 + 0 + 0 = 1.
        int32_t total = 0;
        for (int32_t n : c.counts) total += n;
        ExpectRows(table,
                   {{"Ann", {c.counts[0]}}, {"Bob", {c.counts[1]}}, {"Cy", {c.counts[2]}},
                    {"Unknown", {c.counts[3]}}},
                   {total});
    }
}

TEST_F(TabularRunTest, DistributionReportRunByFieldAndStatusByPriority) {
    Open();
    ExpectRows(Run(*Distribution(2, 1, 2, 1)), {{"Bug", {2}}, {"Feature", {1}}}, {3});
    // The three defects split into High, Low and Unknown, so one without either priority still has
    // a row here and the total stays 3.
    ExpectRows(Run(*Distribution(2, 1, 3, 1)), {{"High", {1}}, {"Low", {1}}, {"Unknown", {1}}},
               {3});
    ExpectRows(Run(*Distribution(2, 1, 1, 1)),
               {{"Open", {1}}, {"Fixed", {0}}, {"Verify Failed", {0}}, {"Verify Passed", {1}},
                {"Closed", {0}}, {"Re-opened", {1}}},
               {3});
    // Broken down by priority there are columns for High and Low but none for Unknown. The Open
    // defect, counted in the status run above, therefore drops out: its row is {0, 0} and the
    // totals add up to 2, not 3.
    const CReportCountTable byPriority = Run(*Distribution(3, 1, 1, 2));
    EXPECT_EQ(byPriority.heading, "Status");
    ASSERT_EQ(byPriority.columns.size(), 2u);
    EXPECT_EQ(byPriority.columns[0].name, "High");
    ExpectRows(byPriority,
               {{"Open", {0, 0}}, {"Fixed", {0, 0}}, {"Verify Failed", {0, 0}},
                {"Verify Passed", {1, 0}}, {"Closed", {0, 0}}, {"Re-opened", {0, 1}}},
               {1, 1});

    // The report is a temporary and gone after this statement, so WriteText below has to work from
    // what the view itself holds.
    std::unique_ptr<CReportPageView> view = Distribution(2, 1, 2, 1)->CreateReportView(0);
    ASSERT_NE(view, nullptr);
    CMemoryFile text;
    view->WriteText(text);
    EXPECT_EQ(Written(text),
              "T\r\n03/20/2001\r\n\r\n\tFound\r\nBug\t2\r\nFeature\t1\r\nTotals\t3\r\n");
}

// The wanted totals add up to 3 + 2 + 0 + 1 + 1 + 1 = 8, though the distribution counts three
// defects. A trend on status thus counts a defect under several statuses over the period, not just
// under its latest one.
TEST_F(TabularRunTest, TrendReportRunStatusByDayAndWeek) {
    Open();
    ExpectRows(Run(*Trend(1, 1, 1, 1)),
               Days({{1, 0, 0, 0, 0, 0},
                     {1, 0, 0, 0, 0, 0},
                     {0, 1, 0, 0, 0, 0},
                     {0, 0, 0, 1, 0, 0},
                     {1, 1, 0, 0, 0, 0},
                     {0, 0, 0, 0, 1, 0},
                     {0, 0, 0, 0, 0, 1}}),
               {3, 2, 0, 1, 1, 1});
    // The week gathers the same seven days into one row named after its first day. Its counts are
    // the daily column sums: the first column has 1 on d1, d2 and d5, which makes 3.
    ExpectRows(Run(*Trend(2, 1, 1, 1)), {{"03/05/2001", {3, 2, 0, 1, 1, 1}}}, {3, 2, 0, 1, 1, 1});
}

// Checks events 1 to 6 split by type. Event 4 does not occur in the period and still has to give
// seven rows of zeros, so days without events are not left out.
TEST_F(TabularRunTest, TrendReportRunEventsByType) {
    Open();
    using Counts = std::vector<std::vector<int32_t>>;
    struct Case {
        uint16_t event;
        Counts days;  // Bug, Feature per day
        std::vector<int32_t> totals;
    };
    const Counts none(7, {0, 0});
    // Builds the seven rows of a case from the days that have counts, so {3, {1, 0}} sets index 2.
    // It works on a copy of none, which keeps the cases apart.
    auto with = [&](std::vector<std::pair<int, std::vector<int32_t>>> set) {
        Counts days = none;
        for (auto& [day, counts] : set) days[static_cast<size_t>(day - 1)] = counts;
        return days;
    };
    // Event 1 falls on d1 and d5 for bugs and on d2 for a feature. Its totals 2 and 1 agree with
    // the distribution by type.
    const Case cases[] = {
        {1, with({{1, {1, 0}}, {2, {0, 1}}, {5, {1, 0}}}), {2, 1}},
        {2, with({{3, {1, 0}}}), {1, 0}},
        {3, with({{4, {1, 0}}}), {1, 0}},
        {4, none, {0, 0}},
        {5, with({{4, {1, 0}}}), {1, 0}},
        {6, with({{7, {1, 0}}}), {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        ExpectRows(Run(*Trend(1, 2, c.event, 1)), Days(c.days), c.totals);
    }
}

// Runs the same definitions for user 0, Cy and Bob on one document. A restriction lowers counts
// but removes no rows: Cy gets Bug with 0 and Bob gets Feature with 0, where user 0 has 2 and 1.
TEST_F(TabularRunTest, RunsCountOnlyWhatTheRunningPersonMaySee) {
    Open();
    // Cy sees only what Cy reported.
    ExpectRows(Run(*Distribution(2, 1, 2, 1), ids_.cy), {{"Bug", {0}}, {"Feature", {1}}}, {1});
    ExpectRows(Run(*Trend(1, 1, 1, 1), ids_.cy),
               Days({{0, 0, 0, 0, 0, 0},
                     {1, 0, 0, 0, 0, 0},
                     {0, 0, 0, 0, 0, 0},
                     {0, 0, 0, 0, 0, 0},
                     {0, 0, 0, 0, 0, 0},
                     {0, 0, 0, 0, 0, 0},
                     {0, 0, 0, 0, 0, 0}}),
               {1, 0, 0, 0, 0, 0});
    // Bob's group sees bugs only.
    ExpectRows(Run(*Distribution(2, 1, 2, 1), ids_.bob), {{"Bug", {2}}, {"Feature", {0}}}, {2});

    // A defect marked deleted counts for nobody.
    auto* bad = dynamic_cast<CDefectRecord*>(document_->FindRecord(CDefectTable::kTableCode, ids_.d3));
    ASSERT_NE(bad, nullptr);
    // This changes the record in the open document, and the runs below read it there. It has to
    // come after the checks for Cy and Bob, whose counts include this defect's type: by type, Bug
    // falls from 2 to 1 and the total from 3 to 2.
    bad->SetDeleted(true);
    ExpectRows(Run(*Distribution(2, 1, 2, 1)), {{"Bug", {1}}, {"Feature", {1}}}, {2});
    const CReportCountTable daily = Run(*Trend(1, 1, 1, 1));
    ASSERT_EQ(daily.rows.size(), 7u);
    // Rows 4 to 6 are d5 to d7. Before the deletion they held four counts, all of them from this
    // defect, so they must now be zero in all six columns.
    for (size_t r = 4; r < 7; ++r) {
        EXPECT_EQ(daily.rows[r].counts, (std::vector<int32_t>(6, 0))) << r;
    }
}

// A definition that cannot run is reported by a null view, not by an empty table. The cases spoil
// one setting at a time and keep the others usable, so a failure points at the setting named in
// what.
TEST_F(TabularRunTest, DefinitionsThatCannotRunGiveNoView) {
    Open();
    struct Case {
        const char* what;
        std::function<std::unique_ptr<CReportRecord>()> make;
    };
    const Case cases[] = {
        {"reversed period",
         [&] {
             auto r = Distribution(2, 1, 2, 1);
             // Replaces the period set by Prepare. Both days lie within the fixture's week, so it
             // is their order alone that stops the run.
             r->SetPeriodStart(Day(3));
             r->SetPeriodEnd(Day(2));
             return std::unique_ptr<CReportRecord>(std::move(r));
         }},
        {"field 9", [&] { return std::unique_ptr<CReportRecord>(Distribution(2, 1, 9, 1)); }},
        {"role 0", [&] { return std::unique_ptr<CReportRecord>(Distribution(1, 0, 1, 1)); }},
        {"breakdown 5", [&] { return std::unique_ptr<CReportRecord>(Distribution(3, 1, 1, 5)); }},
        {"period 4", [&] { return std::unique_ptr<CReportRecord>(Trend(4, 1, 1, 1)); }},
        {"event 7", [&] { return std::unique_ptr<CReportRecord>(Trend(1, 2, 7, 1)); }},
        {"trend breakdown 0", [&] { return std::unique_ptr<CReportRecord>(Trend(1, 2, 1, 0)); }},
        {"trend report on 3", [&] { return std::unique_ptr<CReportRecord>(Trend(1, 3, 1, 1)); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.make()->CreateReportView(0), nullptr) << c.what;
    }
    // A report-on that counts nothing shows an empty table.
    std::unique_ptr<CReportPageView> empty = Distribution(7, 1, 1, 1)->CreateReportView(0);
    // Here the two reports differ: an unknown report-on gives a distribution a view without rows,
    // while the trend with report-on 3 above gives no view at all.
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(static_cast<CTabularReportView&>(*empty).Table().rows.empty());
}

// ---- The period's ends, on a project of their own ---------------------------------------------

// A found d10 with a comment on d30, B found d20, C found d11 09:00; all of the first type.
class EndsFiller : public CProjectFiller {
public:
    EndsFiller(CDBDoc& document, uint32_t now) : CProjectFiller(document, now) {}
    // type_ has to be set before the first Add, which copies it into the defect.
    void Build() {
        AdministratorAsDemo();
        type_ = document_.GetTable(FourCharCode("type"))->RecordAt(1)->Id();
        Add("A", Day(10), DateToSeconds(2001, 4, 3, 12, 0, 0));  // d30
        Add("B", Day(20), kDateNotSet);
        Add("C", DateToSeconds(2001, 3, 15, 9, 0, 0), kDateNotSet);
    }

private:
    // Makes one defect with a single reported-by entry. A comment of kDateNotSet means that no
    // event is added, so the found date is then the defect's only activity.
    void Add(const char* summary, uint32_t found, uint32_t comment) {
        auto defect = std::make_unique<CDefectRecord>(&document_);
        defect->SetSummary(summary);
        defect->SetType(type_);
        auto entry = std::make_unique<CReportedByEntry>(&document_);
        // The date is set before the entry moves into the defect, because the local pointer is
        // empty afterwards.
        entry->SetDateFound(found);
        defect->AddReportedByEntry(std::move(entry));
        defect->UpdateFoundBySummary();
        if (comment != kDateNotSet) defect->AddEvent(std::make_unique<CCommentEvent>(0, comment));
        AddNumbered(std::move(defect), found);
    }
    uint32_t type_ = 0;
};

// Covers reports without a period of their own, which take its ends from the defects, and then a
// monthly one whose given ends fall inside a month.
TEST(DistributionReportRunTest, PeriodEndsAtTheLatestActivityAndStartsAtTheEarliestFound) {
    // Set before any date is made, so that day limits and row names do not depend on the time zone
    // of the machine; tzset makes the C library read the new value.
    setenv("TZ", "UTC", 1);
    tzset();
    TempDir dir;
    // 1 May 2001 12:00 UTC.
    platform::ManualClock clock(988718400);
    std::string error;
    const std::string path = dir.File("ends.knr");
    ASSERT_TRUE(MakeFilledProject(path, "the period ends project", 60, clock,
                                  [](CDBDoc& document, uint32_t now) {
                                      EndsFiller(document, now).Build();
                                  },
                                  &error))
        << error;
    // The project is made at path first and then opened from there, so the reports read stored
    // records. The clock is declared earlier and thus outlives the document that uses it.
    CDBDoc document(clock);
    ASSERT_TRUE(document.OpenProject(path, "demo", "demo"));
    document.Defects().SetClock(&clock);

    // No period is set, unlike in Prepare, and all three defects have to be counted.
    CDistributionReportRecord byType(&document);
    byType.SetReportOn(2);
    byType.SetChoices(1, 2, 1);
    std::unique_ptr<CReportPageView> view = byType.CreateReportView(0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(static_cast<CTabularReportView&>(*view).Table().columns[0].total, 3);

    // Left at its defaults, a trend report runs by day. The last day comes from A's comment, as
    // the latest found date is only d20.
    CTrendReportRecord daily(&document);
    view = daily.CreateReportView(0);
    ASSERT_NE(view, nullptr);
    const CReportCountTable& table = static_cast<CTabularReportView&>(*view).Table();
    // From d10 (14 March) to the comment of d30 (3 April): 21 days, C in the second.
    ASSERT_EQ(table.rows.size(), 21u);
    EXPECT_EQ(table.rows[1].name, "03/15/2001");
    EXPECT_EQ(table.rows[1].counts[0], 1);
    // A falls on row 0, C on row 1 and B, found d20, on row 10.
    EXPECT_EQ(table.columns[0].total, 3);

    // Months keep their names alone.
    CTrendReportRecord monthly(&document);
    monthly.SetPeriod(3);
    // C was found at 09:00 on this day, before the 10:30 given here, and is still counted below.
    // The start therefore works as a whole day, not as a moment.
    monthly.SetPeriodStart(DateToSeconds(2001, 3, 15, 10, 30, 0));
    monthly.SetPeriodEnd(DateToSeconds(2001, 5, 20, 0, 0, 0));
    // The assignment destroys the daily view, so table must not be read from here on.
    view = monthly.CreateReportView(0);
    ASSERT_NE(view, nullptr);
    const CReportCountTable& months = static_cast<CTabularReportView&>(*view).Table();
    // April and May have rows although no defect was found in them; the rows follow from the
    // period's ends.
    ASSERT_EQ(months.rows.size(), 3u);
    EXPECT_EQ(months.rows[0].name, "March");
    EXPECT_EQ(months.rows[1].name, "April");
    EXPECT_EQ(months.rows[2].name, "May");
    // A comes in March (14 March is before the 15th: not counted), B and C too.
    EXPECT_EQ(months.rows[0].counts[0], 2);
}

}  // namespace
