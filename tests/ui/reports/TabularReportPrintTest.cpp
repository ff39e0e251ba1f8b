// The distribution and trend views printed for real: a PDF QPrinter, read back with poppler's
// pdftotext page by page.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/containers/Dates.h"
#include "core/containers/Messages.h"
#include "fakes/FakeServices.h"
#include "platform/qt/QtDeviceContext.h"
#include "reports/model/ReportCounts.h"
#include "reports/model/TabularReportView.h"
#include "support/Environment.h"
#include "support/TempDir.h"
#include "support/qt/PdfPrinterService.h"

namespace {

// 20 March 2001 12:00 UTC.
constexpr int64_t kUnixNow = 985089600;

// Runs a shell command and returns what it wrote to standard output. Standard error goes to
// /dev/null and the exit status is not looked at, so a tool that is absent or a PDF that cannot be
// read gives an empty string. The tests then fail on the text they look for, not here.
std::string Output(const std::string& command) {
    std::string text;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return text;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
    pclose(pipe);
    return text;
}

// Each search restarts one character past the last hit, so overlapping hits count too, and a word
// inside a longer one counts as well.
size_t CountOf(const std::string& text, const std::string& word) {
    size_t count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
    return count;
}

// A trend table of periods from start to end by kind, its rows named as a run names them, every
// status counted once a row.
CReportCountTable TrendTable(uint32_t start, uint32_t end, uint16_t kind) {
    CReportCountTable table;
    table.heading = "Date";
    for (int s = 1; s <= 6; ++s) {
        std::string name;
        LoadIndexedString(name, 23200, s);
        table.columns.push_back({name, static_cast<uint32_t>(s), 0});
    }
    std::vector<uint16_t> months;
    // MakeTrendPeriods fills months alongside the periods it returns, so both are read by the same
    // index.
    for (const ReportPeriod& period : MakeTrendPeriods(start, end, kind, &months)) {
        std::string name;
        if (kind == 3) {
            // The row is not added yet, so rows.size() is the index of the current period: 0 for
            // the first one, which reads months[0].
            LoadIndexedString(name, 20200, months[table.rows.size()]);
        } else {
            FormatDate(period.start, false, name);
        }
        table.AddRow(name);
        // One count for each of the six status columns pushed above; the two numbers have to
        // change together.
        table.rows.back().counts.assign(6, 1);
    }
    table.SumColumns();
    return table;
}

class TabularReportPrintTest : public CLocaleTest {
protected:
    void SetUp() override {
        CLocaleTest::SetUp();
        Services().printer = &pdf_;
    }

    // Prints view through the print dialog, every page.
    int Print(CTabularReportView& view) {
        // The view is laid out against a measuring context first. The default answer names no
        // file, so the output stays in the one pdf_ was built with, path_, where the tests read
        // it.
        platform::QtDeviceContext measuring;
        view.Layout(measuring);
        pdf_.Answer({});
        EXPECT_TRUE(view.Print());
        return view.GetPageCount();
    }
    std::string PageText(int page) {
        return Output("pdftotext -layout -f " + std::to_string(page) + " -l " +
                      std::to_string(page) + " '" + path_ + "' -");
    }

    // The order of these members matters: path_ is made from dir_ and pdf_ from path_, and members
    // are initialised from top to bottom. The fixed time zone keeps the clock's date at 03/20/2001
    // on every machine.
    ScopedTimeZone utc_{"UTC"};
    platform::ManualClock clock_{kUnixNow};
    fakes::FakeServices services_;
    TempDir dir_;
    std::string path_ = dir_.File("trend.pdf");
    PdfPrinterService pdf_{path_};
};

TEST_F(TabularReportPrintTest, TrendReportRunFourteenMonthsNameMarchTwice) {
    CTrendReportView view(clock_);
    // Kind 3 makes one period a month and names it by month. March to December 2001 gives 10 rows
    // and January to April 2002 gives 4, together 14, with March at both ends of the run.
    view.SetData(nullptr,
                 TrendTable(DateToSeconds(2001, 3, 1, 0, 0, 0), DateToSeconds(2002, 4, 20, 0, 0, 0), 3),
                 true, "Fourteen months");
    ASSERT_EQ(view.Table().rows.size(), 14u);
    ASSERT_EQ(Print(view), 1);
    const std::string text = Output("pdftotext -layout '" + path_ + "' -");
    EXPECT_NE(text.find("Fourteen months"), std::string::npos);
    EXPECT_EQ(CountOf(text, "March"), 2u);
    EXPECT_EQ(CountOf(text, "Total"), 1u);
}

TEST_F(TabularReportPrintTest, TrendReportRunOf120DaysPutsEachDayOnExactlyOnePage) {
    CTrendReportView view(clock_);
    const uint32_t start = DateToSeconds(2000, 6, 1, 0, 0, 0);
    // The end is the start of the 120th day: 1 June 2000 plus 119 days is 28 September 2000. The
    // run stays clear of 20 March 2001, so leaving out the header's date below cannot drop a row.
    view.SetData(nullptr, TrendTable(start, start + 119 * 86400, 1), true, "Daily");
    ASSERT_EQ(view.Table().rows.size(), 120u);
    const int pages = Print(view);
    ASSERT_GT(pages, 1);
    std::map<std::string, int> pagesOfDay;
    const std::regex date("\\d\\d/\\d\\d/\\d\\d\\d\\d");
    for (int page = 1; page <= pages; ++page) {
        const std::string text = PageText(page);
        EXPECT_EQ(CountOf(text, "Total"), 1u) << "page " << page;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), date);
             it != std::sregex_iterator(); ++it) {
            if (it->str() != "03/20/2001") ++pagesOfDay[it->str()];  // not the header's date
        }
    }
    // 120 different dates show that no day was lost at a page break; the count of 1 for each shows
    // that none was printed again on the next page.
    ASSERT_EQ(pagesOfDay.size(), 120u);
    for (const auto& [day, count] : pagesOfDay) EXPECT_EQ(count, 1) << day;
}

TEST_F(TabularReportPrintTest, DistributionReportRunCutsALongNameWithDots) {
    CReportCountTable table;
    table.heading = "Type";
    table.columns.push_back({"Found", 0, 0});
    table.AddRow(std::string(255, 'W'));
    table.AddRow("Short");
    table.rows[0].counts = {4};
    table.SumColumns();
    CDistributionReportView view(clock_);
    view.SetData(nullptr, table, true, "Long names");
    ASSERT_EQ(Print(view), 1);
    const std::string text = Output("pdftotext -layout '" + path_ + "' -");
    std::smatch match;
    // The group catches the letters left before the dots. Fewer than 255 means the name was cut,
    // and more than 20 means that a useful part of it was kept.
    ASSERT_TRUE(std::regex_search(text, match, std::regex("(W+)\\.\\.\\.")));
    EXPECT_LT(match[1].length(), 255);
    EXPECT_GT(match[1].length(), 20);
    EXPECT_NE(text.find("Short"), std::string::npos);
}

}  // namespace
