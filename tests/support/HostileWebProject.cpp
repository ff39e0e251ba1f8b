// The demo project with texts that are markup or the gateway's own placeholders, stored through
// the project document as the program stores them, for the tests that a page never hands a
// stored text to the browser as anything but text.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "core/store/DBStatus.h"
#include "core/store/FileFormat.h"
#include "document/DBDoc.h"
#include "platform/Clock.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ListItem.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/AccessControl.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/WebRoad.h"
#include "tools/demo/DemoProject.h"
#include "tools/demo/ProjectMaker.h"

namespace {

// Adds a public filter, a user and a defect reported by that user to an already filled demo
// project. Build needs a logged-in user to own the filter, and the new user's id before it can
// make the defect. Failures leave as exceptions for the caller of the fill function to handle.
class HostileFiller : public CProjectFiller {
public:
    HostileFiller(CDBDoc& document, uint32_t now) : CProjectFiller(document, now) {}

    void Build() {
        CUserRecord* demo = document_.GetAccessControl()->GetCurrentUser();
        if (demo == nullptr) throw ProjectFillFailure{"the project has no administrator logged in"};
        AddFilter(demo->Id());
        const uint32_t hostile = AddUser();
        AddDefect(hostile);
    }

private:
    void AddFilter(uint32_t owner) {
        auto filter = std::make_unique<CFilterRecord>(&document_);
        filter->SetName(kHostileFilterName);
        filter->SetOwnerId(owner);
        filter->SetSharing(CSharedRecord::kSharingPublic);
        // The three fields share this restriction and together describe one condition, defect
        // numbers from 1 to 100, with the bounds given as text.
        const int16_t numbers = int16_t(FilterRestriction::kDefectNumber);
        filter->SetFilterFieldByCode(FourCharCode("BUTN"), "2", numbers);  // in use
        filter->SetFilterFieldByCode(FourCharCode("FROM"), "1", numbers);
        filter->SetFilterFieldByCode(FourCharCode("THRU"), "100", numbers);
        Check(document_.Filters().AddRecord(filter.get()), "the hostile filter");
        // The document is told after the table has accepted the filter, and release happens here
        // so that the unique_ptr does not delete a record the table now holds.
        document_.NotifyFilterAdded(filter.release());
    }

    // No group: every right.
    uint32_t AddUser() {
        auto person = std::make_unique<CUserRecord>(&document_);
        Name(*person, kHostileUserName, "hostile");
        Check(document_.Users().AddRecord(person.get()), "the hostile user");
        // The plain pointer is kept because the record is needed twice after ownership has passed
        // on: for the notification and for the id that AddDefect uses as reporter.
        CUserRecord* user = person.release();
        document_.NotifyUserAdded(user);
        return user->Id();
    }

    void AddDefect(uint32_t reporter) {
        auto defect = std::make_unique<CDefectRecord>(&document_);
        defect->SetSummary(kHostileSummary);
        defect->SetProduct(FirstProduct());
        auto entry = std::make_unique<CReportedByEntry>(&document_);
        entry->SetReporter(reporter);
        entry->SetDateFound(DaysAgo(1));
        entry->SetVersionFound("1.0");
        // One text holds both markup and a placeholder, so a page showing it has to treat both as
        // plain characters.
        entry->SetDescription("<b>bold</b> %EMSG%");
        if (!defect->AddReportedByEntry(std::move(entry))) {
            throw ProjectFillFailure{"the report of the hostile defect was refused"};
        }
        // Called once the report is attached, so that the summary can take its reporter into
        // account.
        defect->UpdateFoundBySummary();
        defect->SetEnteredBy(reporter);
        defect->SetDateEntered(DaysAgo(1));
        defect->SetAddedTime(DaysAgo(1));
        // The defect is handed over complete, since the move leaves nothing here to change
        // afterwards; unlike the filter and the user, it is not added to its table directly in
        // this class.
        AddNumbered(std::move(defect), DaysAgo(1));
    }
};

}  // namespace

bool MakeHostileWebProject(const std::string& path, std::string* error) {
    return MakeFilledProject(path, "a hostile web project", kDemoEarliestDays,
                             platform::SystemClock(),
                             [](CDBDoc& document, uint32_t now) {
                                 // The demo content goes in first because HostileFiller builds on
                                 // it: AddDefect asks for the first product. Both fillers get the
                                 // same now, so their relative dates agree.
                                 FillDemoProject(document, now);
                                 HostileFiller(document, now).Build();
                             },
                             error);
}
