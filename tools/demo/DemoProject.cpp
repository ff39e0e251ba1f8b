// The demo project, made through the project document: its creation, its tables' adds and its
// defect-number counter, the change notices after each add, as the program itself stores records.
#include "tools/demo/DemoProject.h"

#include "tools/demo/DemoReports.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "document/DBDoc.h"
#include "tools/demo/ProjectMaker.h"
#include "core/store/DBStatus.h"
#include "core/store/FileFormat.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ListItem.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/AccessControl.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/SystemRecord.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

// Keys that tell Item which pick list to search. The same wording can stand in two lists: defect 4
// uses "Cosmetic" both as its type and as its severity, and only the key separates the two
// lookups.
constexpr uint32_t kTypeList = FourCharCode("type");
constexpr uint32_t kPriorityList = FourCharCode("prio");
constexpr uint32_t kResolutionList = FourCharCode("reso");
constexpr uint32_t kReproducedList = FourCharCode("rpro");
constexpr uint32_t kSeverityList = FourCharCode("sevr");
constexpr uint32_t kDispositionList = FourCharCode("usta");

// NewDefect puts this one version into the report of whichever defect it makes. The versions given
// to the fix events below are later ones, "1.0.1" and "1.1".
constexpr const char* kVersionFound = "1.0";

// The classification of a defect, by the names of the new project's pick-list items.
struct Classification {
    // The four strings go to four different pick lists but share one C++ type. Two of them swapped
    // in an initialiser still compile; the mistake shows only when Item looks for a name in the
    // wrong list.
    const char* type;
    const char* priority;
    const char* severity;
    const char* disposition;
};

// The first report of a defect.
struct Report {
    // The id of a stored user. NewDefect uses it twice, as the entry's reporter and as the person
    // who entered the defect, so MakeUsers must have run before a Report is filled in.
    uint32_t reporter;
    // One figure feeds three dates, the entry's date found and the defect's entered and added
    // dates, so they agree. The largest used is 14, which kDemoEarliestDays has to exceed.
    uint32_t daysAgo;
    const char* reproduced;
    const char* description;
    const char* steps;  // null: none
};

// Fills the open, freshly created secured project of a document, its administrator logged in.
class DemoBuilder : public CProjectFiller {
public:
    // The caller's now is handed on once, so that the dates of the whole demo are counted back
    // from the same moment, however long the filling takes.
    DemoBuilder(CDBDoc& document, uint32_t now) : CProjectFiller(document, now) {}

    // MakeUsers has to come first: it sets demo_, alice_ and bob_, which MakeFilters and
    // MakeDefects store as owners, reporters and event users. Run earlier, those two would store
    // the id 0. MakeCustomer and MakeTestConfigs read none of these members.
    void Build() {
        MakeUsers();
        MakeCustomer();
        MakeFilters();
        MakeDefects();
        MakeTestConfigs();
    }

private:
    // ---- Users ----------------------------------------------------------------------------------

    void MakeUsers() {
        demo_ = AdministratorAsDemo().Id();

        // The unique_ptr holds the group until its add has been checked, so an exception before
        // release frees it. The raw pointer is kept afterwards because AddDeveloper needs the
        // stored group's id and adds members to it.
        auto group = std::make_unique<CUserGroupRecord>(&document_);
        group->SetName("Developers");
        group->SetDescription("The people who fix the defects");
        Check(document_.UserGroups().AddRecord(group.get()), "user group \"Developers\"");
        CUserGroupRecord* developers = group.release();
        document_.NotifyUserGroupAdded(developers);

        alice_ = AddDeveloper(*developers, "alice");
        bob_ = AddDeveloper(*developers, "bob");
        // Sent after both AddDeveloper calls, so that one change notice covers both new members of
        // the group.
        document_.NotifyUserGroupChanged(developers, false);
    }

    // A customer reports and never logs in: no group, no login name, no password.
    void MakeCustomer() {
        // Same order as for the other records: fill, add, check, then notify. No group is set and
        // no member is added, which is what separates this path from AddDeveloper.
        auto person = std::make_unique<CUserRecord>(&document_);
        person->SetFirstName("Carla");
        person->SetLastName("Reyes");
        person->SetCompany("Harbour Freight Lines");
        person->SetEmailAddress("carla@harbour.example");
        person->SetCustomer(true);
        Check(document_.Users().AddRecord(person.get()), "customer \"Carla Reyes\"");
        // Here release can stand inside the notice, since nothing later needs the pointer; the
        // customer's id is not kept either, as no defect names the customer as its reporter.
        document_.NotifyUserAdded(person.release());
    }

    // A filter everyone sees, and one of bob's that only he sees.
    void MakeFilters() {
        AddFilter("Open defects", "Every defect not closed yet", demo_,
                  CSharedRecord::kSharingPublic);
        AddFilter("Mine", "The defects bob is working on", bob_, CSharedRecord::kSharingPrivate);
    }

    // Owner must be the id of a stored user, and sharing one of CSharedRecord's constants. The
    // name also goes into the text given to Check, so that a refused filter can be told from the
    // other one.
    void AddFilter(const char* name, const char* description, uint32_t owner, int16_t sharing) {
        auto filter = std::make_unique<CFilterRecord>(&document_);
        filter->SetName(name);
        filter->SetDescription(description);
        filter->SetOwnerId(owner);
        filter->SetSharing(sharing);
        Check(document_.Filters().AddRecord(filter.get()),
              "filter \"" + std::string(name) + "\"");
        document_.NotifyFilterAdded(filter.release());
    }

    // ---- Test configurations -------------------------------------------------------------------

    void MakeTestConfigs() {
        struct Config {
            const char* name;
            const char* brand;
            const char* model;
            const char* os;
        };
        // A further configuration needs only another row here: the loop below turns each row into
        // one stored record and one notice. The strings must follow the member order of Config.
        const Config configs[] = {
            {"Office desktop", "Dell", "OptiPlex 7010", "Windows"},
            {"Build server", "HP", "ProLiant DL380", "Linux"},
            {"Travel laptop", "Lenovo", "ThinkPad T480", "Windows"},
        };
        for (const Config& config : configs) {
            auto system = std::make_unique<CSystemRecord>(&document_);
            // The record's fields are set through four-character codes instead of named setters,
            // so the compiler cannot notice a mistyped code.
            system->SetFieldByCode(FourCharCode("NAME"), config.name);
            system->SetFieldByCode(FourCharCode("BRND"), config.brand);
            system->SetFieldByCode(FourCharCode("MODL"), config.model);
            system->SetFieldByCode(FourCharCode("OSTP"), config.os);
            // Takes no time argument, so the builder's now plays no part here, unlike in the
            // defects' dates.
            system->SetCreationTimeNow();
            Check(document_.TestConfigs().AddRecord(system.get()),
                  "test configuration \"" + std::string(config.name) + "\"");
            document_.NotifyTestConfigAdded(system.release());
        }
    }

    uint32_t AddDeveloper(CUserGroupRecord& developers, const char* login) {
        // Built once for two messages. For "alice" the first check names user "alice", the second
        // user group "Developers" with user "alice", which shows which of the two steps was
        // refused.
        const std::string what = "user \"" + std::string(login) + "\"";
        auto person = std::make_unique<CUserRecord>(&document_);
        Name(*person, login, login);
        person->SetEmailAddress(std::string(login) + "@demo.example");
        // Membership is recorded on both sides: the user gets the group's id before being stored,
        // and the group gets the user's id below, once the user is in the table. Leaving out
        // either would make the two records disagree.
        person->SetGroupId(developers.Id());
        Check(document_.Users().AddRecord(person.get()), what);
        CUserRecord* user = person.release();
        document_.NotifyUserAdded(user);
        Check(developers.AddUser(user->Id()), "user group \"Developers\" with " + what);
        return user->Id();
    }

    // ---- Defects --------------------------------------------------------------------------------

    std::unique_ptr<CDefectRecord> NewDefect(const char* summary, const Classification& kind,
                                             const Report& report) {
        // Builds the defect with its first report but neither stores nor numbers it. The caller
        // owns the result, adds the history and passes it to AddNumbered. Reads product_, which
        // MakeDefects must have set before.
        auto defect = std::make_unique<CDefectRecord>(&document_);
        defect->SetSummary(summary);
        defect->SetType(Item(kTypeList, kind.type));
        defect->SetPriority(Item(kPriorityList, kind.priority));
        defect->SetSeverity(Item(kSeverityList, kind.severity));
        defect->SetDisposition(Item(kDispositionList, kind.disposition));
        defect->SetProduct(product_);

        auto entry = std::make_unique<CReportedByEntry>(&document_);
        entry->SetReporter(report.reporter);
        entry->SetDateFound(DaysAgo(report.daysAgo));
        entry->SetVersionFound(kVersionFound);
        entry->SetDescription(report.description);
        // A null steps pointer never reaches the setter; the entry then simply has no steps set,
        // as for defects 2, 4 and 5.
        if (report.steps != nullptr) entry->SetStepsToReproduce(report.steps);
        entry->SetReproduced(Item(kReproducedList, report.reproduced));
        // The entry is moved into the defect, so it must be complete by now. On a refusal the
        // throw also frees the unfinished defect, which no table holds yet.
        if (!defect->AddReportedByEntry(std::move(entry))) {
            throw ProjectFillFailure{"the report of defect \"" + std::string(summary) + "\" was refused"};
        }
        // Called only after the entry has been accepted, so that the update finds the defect with
        // its report attached.
        defect->UpdateFoundBySummary();
        defect->SetEnteredBy(report.reporter);
        defect->SetDateEntered(DaysAgo(report.daysAgo));
        defect->SetAddedTime(DaysAgo(report.daysAgo));
        return defect;
    }

    // Each block makes a defect, adds its events from oldest to newest and ends with AddNumbered,
    // whose second argument is the day of the last event. The order of the blocks decides the
    // numbers, so a block moved or inserted changes which defect is number 3. No event lies before
    // its defect's report.
    void MakeDefects() {
        // Must precede the first NewDefect, which copies product_ into the defect; until this line
        // it is 0.
        product_ = FirstProduct();
        // The two resolutions are looked up once and shared by the fix and close events below. A
        // lookup that fails does so before any defect is stored.
        const uint32_t codeChange = Item(kResolutionList, "Code Change");
        const uint32_t documentation = Item(kResolutionList, "Documentation Change");

        // 1: open, assigned.
        auto crash = NewDefect(
            "The program quits when a report has no rows",
            {"Crash - Data Loss", "Immediate", "Causes Crash", "Open - Reviewed"},
            {alice_, 14, "Always",
             "Printing the monthly report for a month without entries ends the program; the "
             "unsaved changes are lost.",
             "1. Choose a month without entries.\r2. Print the monthly report."});
        // The first argument is the person the defect is assigned to. AddEvent takes over the
        // event through the unique_ptr, so there is nothing to free here.
        crash->AddEvent(std::make_unique<CAssignEvent>(
            bob_, DaysAgo(13), "Please look at this before the release."));
        // The move leaves crash empty, so whatever belongs to the defect has to be added above
        // this line. The same holds for the five blocks that follow.
        AddNumbered(std::move(crash), DaysAgo(13));

        // 2: open, assigned, estimated and commented.
        auto search = NewDefect(
            "Search finds nothing when the text ends with a blank",
            {"Incorrect Functionality", "Before Beta", "Workaround", "Open - Not Reviewed"},
            {bob_, 12, "Sometimes",
             "A search for \"invoice \" finds nothing, a search for \"invoice\" finds twelve "
             "records.",
             nullptr});
        // Set on the defect itself, because neither Classification nor Report has a place for a
        // workaround.
        search->SetWorkaround("Remove the blank at the end of the text.");
        search->AddEvent(std::make_unique<CAssignEvent>(alice_, DaysAgo(12)));
        // The later date is reckoned from the event's own day: 11 days ago plus 5 days gives 6
        // days ago. The null leaves this event without a text.
        search->AddEvent(std::make_unique<CEstimateEvent>(alice_, DaysAgo(11), nullptr, 3.0,
                                                          DaysAgo(11) + 5 * kSecondsPerDay, "1.1"));
        search->AddEvent(std::make_unique<CCommentEvent>(
            alice_, DaysAgo(9), "Only a blank at the end matters; blanks inside are fine."));
        AddNumbered(std::move(search), DaysAgo(9));

        // 3: fixed.
        auto dates = NewDefect(
            "The date column sorts as text",
            {"Incorrect Functionality", "Before Final", "No Workaround", "Open - Reviewed"},
            {demo_, 11, "Always", "Sorting the list by date puts 10/02 before 9/30.",
             "Sort the defect list by the date found."});
        dates->AddEvent(std::make_unique<CAssignEvent>(alice_, DaysAgo(10)));
        dates->AddEvent(std::make_unique<CFixEvent>(alice_, DaysAgo(7),
                                                    "Dates compare as dates now.", 2.5, 0, 1,
                                                    codeChange, "1.1"));
        AddNumbered(std::move(dates), DaysAgo(7));

        // 4: fixed and passed verification.
        auto title = NewDefect("Misspelled title on the log-in page",
                               {"Cosmetic", "Future Release", "Cosmetic", "Open - Reviewed"},
                               {alice_, 10, "Always", "The title reads \"Log-in Pgae\".", nullptr});
        title->AddEvent(std::make_unique<CAssignEvent>(bob_, DaysAgo(9)));
        title->AddEvent(std::make_unique<CFixEvent>(bob_, DaysAgo(6), nullptr, 0.5, 0, 0,
                                                    codeChange, "1.1"));
        // The history goes on to release notes but has no close event, which is what makes this
        // defect differ from number 5.
        title->AddEvent(
            std::make_unique<CVerifyEvent>(demo_, DaysAgo(3), "Reads right now.", kVerifyPassed));
        title->AddEvent(std::make_unique<CReleaseNotesEvent>(
            bob_, DaysAgo(3), "The log-in page's title is spelled right.", "1.1"));
        AddNumbered(std::move(title), DaysAgo(3));

        // 5: fixed, verified and closed.
        auto help = NewDefect(
            "The Help button opens the wrong page",
            {"Incorrect Functionality", "Before Final", "Workaround", "Open - Reviewed"},
            {bob_, 9, "Always",
             "The Help button of the search window opens the page about printing.", nullptr});
        help->AddEvent(std::make_unique<CAssignEvent>(alice_, DaysAgo(9)));
        help->AddEvent(std::make_unique<CFixEvent>(alice_, DaysAgo(7),
                                                   "The help index named the wrong page.", 1.0,
                                                   1, 0, documentation, "1.0.1"));
        help->AddEvent(std::make_unique<CVerifyEvent>(bob_, DaysAgo(6), nullptr, kVerifyPassed));
        // Closed with the same resolution the fix event carries, so the two events do not
        // contradict each other.
        help->AddEvent(std::make_unique<CCloseEvent>(demo_, DaysAgo(5), nullptr, documentation));
        help->AddEvent(std::make_unique<CReleaseNotesEvent>(
            alice_, DaysAgo(5), "The Help button of the search window opens its own page.",
            "1.0"));
        AddNumbered(std::move(help), DaysAgo(5));

        // 6: fixed and closed, then re-opened and assigned again.
        auto accents = NewDefect(
            "Export loses accented characters",
            {"Incorrect Functionality", "Before Beta", "No Workaround", "Need Customer Input"},
            {demo_, 8, "Sometimes",
             "Exported names show \"?\" in place of letters such as \"e\" with an accent.",
             "Export the customer list to a text file and open it."});
        accents->AddEvent(std::make_unique<CAssignEvent>(bob_, DaysAgo(8)));
        accents->AddEvent(std::make_unique<CFixEvent>(bob_, DaysAgo(7),
                                                      "The export writes UTF-8.", 4.0, 0, 0,
                                                      codeChange, "1.0.1"));
        accents->AddEvent(std::make_unique<CCloseEvent>(demo_, DaysAgo(6), nullptr, codeChange));
        // This event and the assignment after it bear the same time, DaysAgo(2). Only the order of
        // the AddEvent calls puts the re-opening before the new assignment.
        accents->AddEvent(std::make_unique<CReopenEvent>(
            alice_, DaysAgo(2), "Names in Greek letters are still lost."));
        accents->AddEvent(std::make_unique<CAssignEvent>(bob_, DaysAgo(2)));
        AddNumbered(std::move(accents), DaysAgo(2));
    }

    // Ids of stored records, 0 until MakeUsers has filled the first three and MakeDefects the
    // product.
    uint32_t demo_ = 0;
    uint32_t alice_ = 0;
    uint32_t bob_ = 0;
    uint32_t product_ = 0;
};

}  // namespace

// The builder lives only for this call; the document outlives it and keeps the records. A
// ProjectFillFailure passes through to the caller.
void FillDemoProject(CDBDoc& document, uint32_t now) { DemoBuilder(document, now).Build(); }

bool MakeDemoProject(const std::string& path, std::string* error) {
    // kDemoEarliestDays is 15 because the oldest date is 14 days back. The times are unsigned
    // seconds, so a clock showing fewer days than are subtracted would wrap round to a date far in
    // the future.
    return MakeFilledProject(path, "a demo project", kDemoEarliestDays, platform::SystemClock(),
                             [](CDBDoc& document, uint32_t now) {
                                 FillDemoProject(document, now);
                                 // The builder and its demo_ are gone by now, so the owner is
                                 // found again by login name. This has to follow FillDemoProject,
                                 // which sets up that user.
                                 const CUserRecord* demo = document.Users().FindByLoginName("demo");
                                 AddDemoReports(document, now, demo != nullptr ? demo->Id() : 0);
                             },
                             error);
}
