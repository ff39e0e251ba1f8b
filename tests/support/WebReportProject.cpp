// The report pages' project: the web test project, then report definitions of every type,
// stored through the project document as the program stores them.
#include "support/WebReportProject.h"

#include <memory>
#include <string>

#include "core/services/Services.h"
#include "document/DBDoc.h"
#include "reports/model/DetailReportRecord.h"
#include "reports/model/DistributionReportRecord.h"
#include "reports/model/ListReportRecord.h"
#include "reports/model/ReportService.h"
#include "reports/model/ReportTable.h"
#include "reports/model/TrendReportRecord.h"
#include "support/WebProjectBuilder.h"
#include "tools/demo/ProjectMaker.h"

namespace {

using namespace webtest;

// Adds six report definitions to the finished web test project and wraps the whole fill in one
// function that tests call. MakeWebReportProject installs a reports service, lets
// MakeFilledProject run the builder's Build() on the new document, and puts the former service
// back. Build() first makes the base project, then finds the report table and passes each
// definition to Store(), whose id check ties the order of the calls to the constants in the
// header.
class WebReportBuilder : public WebProjectBuilder {
public:
    using WebProjectBuilder::WebProjectBuilder;

    void Build() {
        WebProjectBuilder::Build();
        // The cast gives null both when there is no such table and when the table is of another
        // class, so a project made without the reports service stops here and not at the first
        // Store().
        auto* table = dynamic_cast<CReportTable*>(document_.GetTable(CReportRecord::kTableCode));
        if (table == nullptr) throw ProjectFillFailure{"the project has no report table"};
        table_ = table;

        auto byType = std::make_unique<CDistributionReportRecord>(&document_);
        byType->SetReportOn(2);
        byType->SetChoices(1, 2, 1);
        Store(std::move(byType), kByTypeReportId, "By type", kDemoId,
              CSharedRecord::kSharingPublic);

        auto list = std::make_unique<CListReportRecord>(&document_);
        list->SetFields({1, 2});
        Store(std::move(list), kAliceListReportId, "Alice list", kAliceId,
              CSharedRecord::kSharingPrivate);

        auto users = std::make_unique<CDetailReportRecord>(&document_);
        users->SetSubject(uint16_t(ReportSubject::kUsers));
        Store(std::move(users), kAliceUsersReportId, "Alice users", kAliceId,
              CSharedRecord::kSharingShared);

        Store(std::make_unique<CTrendReportRecord>(&document_), kDailyReportId, "Daily", kDemoId,
              CSharedRecord::kSharingPublic);

        CReportRecord& gone = Store(std::make_unique<CDetailReportRecord>(&document_),
                                    kGoneReportId, "Gone", kDemoId, CSharedRecord::kSharingPublic);
        // Marked only after it was stored, so that it takes up id 5 and the next definition gets
        // 6. The change is made in memory and needs UpdateRecord to reach the table.
        gone.SetDeleted(true);
        if (table_->UpdateRecord(&gone) != 0) throw ProjectFillFailure{"\"Gone\" was not marked"};

        Store(std::make_unique<CDetailReportRecord>(&document_), kHostileReportId,
              kHostileReportName, kDemoId, CSharedRecord::kSharingPublic);
    }

private:
    // Needs table_, which Build() sets first. The reference returned stays usable after the
    // release, which lets the caller go on changing the stored record, as is done for "Gone".
    CReportRecord& Store(std::unique_ptr<CReportRecord> report, uint32_t id, const char* name,
                         uint32_t owner, int16_t sharing) {
        report->SetName(name);
        report->SetTitle(name);
        report->SetOwnerId(owner);
        report->SetSharing(sharing);
        report->SetAddedTime(DaysAgo(1));
        const std::string what = "the definition \"" + std::string(name) + "\"";
        Check(table_->AddRecord(report.get()), what);
        CReportRecord* added = report.release();
        document_.NotifyReportAdded(added);
        Expect(added->Id(), id, what);
        return *added;
    }

    CReportTable* table_ = nullptr;
};

}  // namespace

bool MakeWebReportProject(const std::string& path, std::string* error, platform::Clock& clock) {
    // The project's report table holds definitions only where the reports service makes it.
    CReportService reports;
    // The service is a local object, so the global pointer must not keep pointing to it after the
    // return. That is why the result is held in made until the former service is back.
    IReports* previous = Services().reports;
    Services().reports = &reports;
    const bool made = MakeFilledProject(path, "the report pages' test project",
                                        webtest::kOldestDaysAgo + 40, clock,
                                        [](CDBDoc& document, uint32_t now) {
                                            WebReportBuilder(document, now).Build();
                                        },
                                        error);
    Services().reports = previous;
    return made;
}
