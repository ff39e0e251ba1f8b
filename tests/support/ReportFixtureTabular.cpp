// The distribution and trend report definitions of the report fixture.
#include "support/ReportFixture.h"

#include <memory>
#include <string>

#include "core/containers/Dates.h"
#include "document/DBDoc.h"
#include "reports/model/DistributionReportRecord.h"
#include "reports/model/ReportTable.h"
#include "reports/model/TrendReportRecord.h"
#include "tools/demo/ProjectMaker.h"

namespace reportfixture {

// The first second of d1: day N is (N + 4) March, so d1 is 5 March at 00:00:00.
uint32_t PeriodStart() {
    return DateToSeconds(2001, 3, 5, 0, 0, 0);
}

// The last second of d7, 11 March, so that D3's re-opening at noon that day still falls inside the
// period.
uint32_t PeriodEnd() {
    return DateToSeconds(2001, 3, 11, 23, 59, 59);
}

namespace {

// Takes the base class, so distribution and trend records both pass through here and share one
// period. The fields are set before AddRecord, and a refusal throws with the status while the
// unique_ptr still owns the record.
void Store(CReportTable& reports, std::unique_ptr<CReportRecord> report, const char* name) {
    report->SetName(name);
    report->SetTitle(kTitle);
    report->SetPeriodStart(PeriodStart());
    report->SetPeriodEnd(PeriodEnd());
    if (const DBStatus status = reports.AddRecord(report.get()); status != 0) {
        throw ProjectFillFailure{"the definition \"" + std::string(name) + "\" was refused (" +
                                 std::to_string(status) + ")"};
    }
    report.release();  // the table's now
}

}  // namespace

// The ids go unused because these definitions refer to no single record. The last two are stored
// with their constructors' settings, apart from what Store sets.
void AddTabularDefinitions(CDBDoc& document, CReportTable& reports, const Ids&) {
    auto byType = std::make_unique<CDistributionReportRecord>(&document);
    byType->SetReportOn(2);
    byType->SetChoices(1, 2, 1);
    Store(reports, std::move(byType), kByType);
    Store(reports, std::make_unique<CDistributionReportRecord>(&document), kByUser);
    Store(reports, std::make_unique<CTrendReportRecord>(&document), kDailyStatus);
}

}  // namespace reportfixture
