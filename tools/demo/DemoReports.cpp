/*
 * Builds three report definitions, a distribution, a trend and a list, and stores them as public
 * reports of one owner. AddDemoReports works on an open document and throws on a refusal.
 * AddDemoReportsToProject wraps it for a file on disk: it counts the existing definitions first,
 * opens the document only when there are none, and turns the exception into an error text.
 */
#include "tools/demo/DemoReports.h"

#include <memory>
#include <string_view>

#include "core/containers/Dates.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "reports/model/DistributionReportRecord.h"
#include "reports/model/ListReportRecord.h"
#include "reports/model/ReportTable.h"
#include "reports/model/TrendReportRecord.h"
#include "tools/demo/ProjectMaker.h"

namespace {

constexpr uint32_t kSecondsPerDay = 86400;
constexpr uint32_t kDemoDays = 14;

// Takes the report over. Until the add succeeds the unique_ptr still owns it, so the throw frees a
// refused definition; on success release prevents a second deletion.
void Store(CReportTable& reports, std::unique_ptr<CReportRecord> report, const char* name,
           const char* title, uint32_t owner) {
    report->SetName(name);
    report->SetTitle(title);
    report->SetOwnerId(owner);
    report->SetSharing(CSharedRecord::kSharingPublic);
    const DBStatus status = reports.AddRecord(report.get());
    if (status != dbNoError) {
        throw ProjectFillFailure{"the report definition \"" + std::string(name) +
                                 "\" could not be stored (" + std::to_string(status) + ")"};
    }
    report.release();  // the table's now
}

}  // namespace

void AddDemoReports(CDBDoc& document, uint32_t now, uint32_t owner) {
    CReportTable reports(&document);
    // The table is a local one, so it must be given the document's record store before the first
    // Store call.
    reports.SetStore(document.GetRecordStore());

    auto byType = std::make_unique<CDistributionReportRecord>(&document);
    byType->SetReportOn(2);
    byType->SetChoices(1, 2, 1);
    Store(reports, std::move(byType), kDemoReportByType, "Defects by type", owner);

    auto byDay = std::make_unique<CTrendReportRecord>(&document);
    DateFields today;
    // Goes back 14 days, then drops the time of day. With now on the 20th at 15:30, the period
    // starts on the 6th at 00:00, so its first day is a whole one.
    SplitSeconds(now - kDemoDays * kSecondsPerDay, today);
    byDay->SetPeriodStart(DateToSeconds(today.year, today.month, today.day, 0, 0, 0));
    byDay->SetPeriodEnd(now);
    Store(reports, std::move(byDay), kDemoReportStatusByDay, "Status by day", owner);

    auto open = std::make_unique<CListReportRecord>(&document);
    open->SetSubject(0);
    open->SetFields({1, 2, 6, 15});
    open->SetGridLines(true);
    Store(reports, std::move(open), kDemoReportOpenDefects, "Open defects", owner);
}

bool AddDemoReportsToProject(const std::string& path, bool& added, std::string* error) {
    added = false;
    auto fail = [&](const std::string& what) {
        if (error != nullptr) *error = path + ": " + what;
        return false;
    };
    {
        // Looked at without a log-in, which would stamp the user's record.
        CRecordStore store;
        if (store.Open(path) != dbNoError) return fail("the project file cannot be opened");
        uint32_t count = 0;
        if (store.GetRecordCount(CReportRecord::kTableCode, count) != dbNoError) {
            return fail("its report definitions cannot be counted");
        }
        if (count > 0) return true;
    }
    // The block above has ended, so the store used for counting is destroyed before the document
    // opens the same file.
    CDBDoc document;
    if (!document.OpenProject(path, std::string_view("demo"), std::string_view("demo"))) {
        return fail("the project cannot be opened as demo");
    }
    const CUserRecord* demo = document.Users().FindByLoginName("demo");
    uint32_t now = 0;
    GetNowSeconds(&now);
    try {
        AddDemoReports(document, now, demo != nullptr ? demo->Id() : 0);
    } catch (const ProjectFillFailure& failure) {
        document.Close();
        return fail(failure.what);
    }
    document.Close();
    // Set only after all three definitions are stored; on the earlier returns added stays false,
    // even where the result is true.
    added = true;
    return true;
}
