// The detail and list report definitions of the report fixture.
#include "support/ReportFixture.h"

#include <memory>
#include <string>

#include "document/DBDoc.h"
#include "reports/model/DetailReportRecord.h"
#include "reports/model/ListReportRecord.h"
#include "reports/model/ReportTable.h"
#include "tools/demo/ProjectMaker.h"

namespace reportfixture {

namespace {

// Names and titles the report, hands it to the table and gives up ownership once the table has
// accepted it. AddRecord gets a raw pointer, so until release() the unique_ptr still owns the
// record and deletes it when the throw leaves this function.
template <class T>
T& Store(CReportTable& reports, std::unique_ptr<T> report, const char* name) {
    report->SetName(name);
    report->SetTitle(kTitle);
    if (reports.AddRecord(report.get()) != dbNoError) {
        throw ProjectFillFailure{"the report definition \"" + std::string(name) + "\" was refused"};
    }
    // Without release() the record would be deleted here while the table still holds it.
    return *report.release();
}

}  // namespace

// Needs ids.bob already looked up, since the last two definitions store it as their owner.
void AddDetailAndListDefinitions(CDBDoc& document, CReportTable& reports, const Ids& ids) {
    Store(reports, std::make_unique<CDetailReportRecord>(&document), kDetailDefects);
    auto users = std::make_unique<CDetailReportRecord>(&document);
    users->SetSubject(uint16_t(ReportSubject::kUsers));
    Store(reports, std::move(users), kDetailUsers);
    auto customers = std::make_unique<CDetailReportRecord>(&document);
    customers->SetSubject(uint16_t(ReportSubject::kCustomers));
    Store(reports, std::move(customers), kDetailCustomers);

    auto defects = std::make_unique<CListReportRecord>(&document);
    // The subject stays as the constructor set it, which makes this a list of defects. Field
    // numbers count within the subject: here 4 is Type and 2 is Summary.
    defects->SetFields({4, 2});
    Store(reports, std::move(defects), kListDefects);
    auto people = std::make_unique<CListReportRecord>(&document);
    people->SetSubject(uint16_t(ReportSubject::kUsers));
    // For users and customers field 1 is Name, whereas in Bob's defect lists below the same 1 is
    // No.
    people->SetFields({1});
    Store(reports, std::move(people), kListUsers);
    auto buyers = std::make_unique<CListReportRecord>(&document);
    buyers->SetSubject(uint16_t(ReportSubject::kCustomers));
    buyers->SetFields({1});
    Store(reports, std::move(buyers), kListCustomers);

    // Bob's own definitions: the private one is his alone, the shared one everybody's list shows.
    auto mine = std::make_unique<CListReportRecord>(&document);
    mine->SetFields({1});
    mine->SetOwnerId(ids.bob);
    mine->SetSharing(CSharedRecord::kSharingPrivate);
    Store(reports, std::move(mine), kBobPrivate);
    auto ours = std::make_unique<CListReportRecord>(&document);
    ours->SetFields({1});
    ours->SetOwnerId(ids.bob);
    ours->SetSharing(CSharedRecord::kSharingShared);
    Store(reports, std::move(ours), kBobShared);
}

}  // namespace reportfixture
