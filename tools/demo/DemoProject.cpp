// The demo project, made through the project document: its creation, its tables' adds and its
// defect-number counter, the change notices after each add, as the program itself stores records.
#include "tools/demo/DemoProject.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/document/DBDoc.h"
#include "core/containers/Dates.h"
#include "core/store/DBStatus.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "platform/File.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ListItem.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/AccessControl.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

constexpr uint32_t kMisc = FourCharCode("misc");
constexpr uint32_t kGroupTable = FourCharCode("ugrp");
constexpr uint32_t kTypeList = FourCharCode("type");
constexpr uint32_t kPriorityList = FourCharCode("prio");
constexpr uint32_t kResolutionList = FourCharCode("reso");
constexpr uint32_t kReproducedList = FourCharCode("rpro");
constexpr uint32_t kSeverityList = FourCharCode("sevr");
constexpr uint32_t kDispositionList = FourCharCode("usta");
constexpr uint32_t kProductList = FourCharCode("prod");

constexpr uint32_t kSecondsPerDay = 86400;
constexpr const char* kVersionFound = "1.0";

// Why the demo could not be filled; ends the filling.
struct DemoFailure {
    std::string what;
};

// The classification of a defect, by the names of the new project's pick-list items.
struct Classification {
    const char* type;
    const char* priority;
    const char* severity;
    const char* disposition;
};

// The first report of a defect.
struct Report {
    uint32_t reporter;
    uint32_t daysAgo;
    const char* reproduced;
    const char* description;
    const char* steps;  // null: none
};

// Fills the open, freshly created secured project of a document, its administrator logged in.
class DemoBuilder {
public:
    DemoBuilder(CDBDoc& document, uint32_t now) : document_(document), now_(now) {}

    void Build() {
        MakeUsers();
        MakeDefects();
    }

private:
    void Check(DBStatus status, const std::string& what) {
        if (status == dbNoError) return;
        throw DemoFailure{"storing " + what + " failed: " + std::to_string(status) + " (" +
                          DBStatusName(status) + ")"};
    }

    uint32_t DaysAgo(uint32_t days) const { return now_ - days * kSecondsPerDay; }

    // The id of the new project's item of that name; a list without it fails the demo, which
    // uses nothing but the items every new project has.
    uint32_t Item(uint32_t list, std::string_view name) {
        const uint32_t id = document_.FindRecordIdByName(list, name);
        if (id == 0) {
            throw DemoFailure{"the new project's " + TableCodeText(list, true) +
                              " list has no item \"" + std::string(name) + "\""};
        }
        return id;
    }

    // ---- Users ----------------------------------------------------------------------------------

    static void Name(CUserRecord& user, std::string_view login, std::string_view password) {
        user.SetFirstName(login);
        user.SetLastName("");
        if (!user.SetLoginName(login) || !user.SetPassword(password)) {
            throw DemoFailure{"the log-in of user \"" + std::string(login) + "\" was refused"};
        }
    }

    void MakeUsers() {
        // The administrator the creation made and logged in becomes "demo".
        CUserRecord* demo = document_.GetAccessControl()->GetCurrentUser();
        if (demo == nullptr) throw DemoFailure{"the new project has no administrator logged in"};
        Name(*demo, "demo", "demo");
        Check(document_.Users().UpdateRecord(demo), "user \"demo\"");
        document_.NotifyUserChanged(demo, true);
        demo_ = demo->Id();
        if (document_.FindRecordIdByName(kGroupTable, "Administration") != demo->GetGroupId()) {
            throw DemoFailure{"the new project's administrator is not in \"Administration\""};
        }

        auto group = std::make_unique<CUserGroupRecord>(&document_);
        group->SetName("Developers");
        group->SetDescription("The people who fix the defects");
        Check(document_.UserGroups().AddRecord(group.get()), "user group \"Developers\"");
        CUserGroupRecord* developers = group.release();
        document_.NotifyUserGroupAdded(developers);

        alice_ = AddDeveloper(*developers, "alice");
        bob_ = AddDeveloper(*developers, "bob");
        document_.NotifyUserGroupChanged(developers, false);
    }

    uint32_t AddDeveloper(CUserGroupRecord& developers, const char* login) {
        const std::string what = "user \"" + std::string(login) + "\"";
        auto person = std::make_unique<CUserRecord>(&document_);
        Name(*person, login, login);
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
        if (report.steps != nullptr) entry->SetStepsToReproduce(report.steps);
        entry->SetReproduced(Item(kReproducedList, report.reproduced));
        if (!defect->AddReportedByEntry(std::move(entry))) {
            throw DemoFailure{"the report of defect \"" + std::string(summary) + "\" was refused"};
        }
        defect->UpdateFoundBySummary();
        defect->SetEnteredBy(report.reporter);
        defect->SetDateEntered(DaysAgo(report.daysAgo));
        defect->SetAddedTime(DaysAgo(report.daysAgo));
        return defect;
    }

    // Numbers the defect from the project's counter, as every defect a user adds is numbered,
    // then stores it.
    void Store(std::unique_ptr<CDefectRecord> defect, uint32_t lastChangeDaysAgo) {
        const std::string what = "defect \"" + defect->GetSummary() + "\"";
        uint32_t number = 0;
        Check(document_.IncrementCounter(kMisc, kMiscDefectNumberCounter, number),
              "the number of " + what);
        defect->SetNumber(static_cast<int32_t>(number));
        defect->SetLastChangeTime(DaysAgo(lastChangeDaysAgo));
        Check(document_.Defects().AddRecord(defect.get()), what);
        document_.NotifyDefectAdded(defect.release());
    }

    void MakeDefects() {
        CListItemTable* products = document_.GetPickList(kProductList);
        CRecord* first = products != nullptr ? products->RecordAt(1) : nullptr;
        if (first == nullptr) throw DemoFailure{"the new project has no product"};
        product_ = first->Id();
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
        crash->AddEvent(std::make_unique<CAssignEvent>(
            bob_, DaysAgo(13), "Please look at this before the release."));
        Store(std::move(crash), 13);

        // 2: open, assigned, estimated and commented.
        auto search = NewDefect(
            "Search finds nothing when the text ends with a blank",
            {"Incorrect Functionality", "Before Beta", "Workaround", "Open - Not Reviewed"},
            {bob_, 12, "Sometimes",
             "A search for \"invoice \" finds nothing, a search for \"invoice\" finds twelve "
             "records.",
             nullptr});
        search->SetWorkaround("Remove the blank at the end of the text.");
        search->AddEvent(std::make_unique<CAssignEvent>(alice_, DaysAgo(12)));
        search->AddEvent(std::make_unique<CEstimateEvent>(alice_, DaysAgo(11), nullptr, 3.0,
                                                          DaysAgo(11) + 5 * kSecondsPerDay, "1.1"));
        search->AddEvent(std::make_unique<CCommentEvent>(
            alice_, DaysAgo(9), "Only a blank at the end matters; blanks inside are fine."));
        Store(std::move(search), 9);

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
        Store(std::move(dates), 7);

        // 4: fixed and passed verification.
        auto title = NewDefect("Misspelled title on the log-in page",
                               {"Cosmetic", "Future Release", "Cosmetic", "Open - Reviewed"},
                               {alice_, 10, "Always", "The title reads \"Log-in Pgae\".", nullptr});
        title->AddEvent(std::make_unique<CAssignEvent>(bob_, DaysAgo(9)));
        title->AddEvent(std::make_unique<CFixEvent>(bob_, DaysAgo(6), nullptr, 0.5, 0, 0,
                                                    codeChange, "1.1"));
        title->AddEvent(
            std::make_unique<CVerifyEvent>(demo_, DaysAgo(3), "Reads right now.", kVerifyPassed));
        Store(std::move(title), 3);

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
        help->AddEvent(std::make_unique<CCloseEvent>(demo_, DaysAgo(5), nullptr, documentation));
        Store(std::move(help), 5);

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
        accents->AddEvent(std::make_unique<CReopenEvent>(
            alice_, DaysAgo(2), "Names in Greek letters are still lost."));
        accents->AddEvent(std::make_unique<CAssignEvent>(bob_, DaysAgo(2)));
        Store(std::move(accents), 2);
    }

    CDBDoc& document_;
    const uint32_t now_;
    uint32_t demo_ = 0;
    uint32_t alice_ = 0;
    uint32_t bob_ = 0;
    uint32_t product_ = 0;
};

bool Fail(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
    return false;
}

// Fills the new project, then lets its user go; an empty answer when all was stored.
std::string FillAndLogOut(CDBDoc& document) {
    std::string failure;
    uint32_t now = kDateNotSet;
    GetNowSeconds(&now, document.Clock());
    if (now == kDateNotSet || now < 15 * kSecondsPerDay) {
        failure = "the local time cannot be had";
    } else {
        try {
            DemoBuilder(document, now).Build();
        } catch (const DemoFailure& stop) {
            failure = stop.what;
        } catch (DBStatus status) {
            failure = "a store failure: " + std::to_string(status) + " (" +
                      DBStatusName(status) + ")";
        } catch (const std::exception& exception) {
            failure = exception.what();
        } catch (long) {  // a record's memory failure
            failure = "out of memory";
        } catch (...) {
            failure = "an unexpected failure";
        }
    }

    CAccessControl& access = *document.GetAccessControl();
    if (CUserRecord* user = access.GetCurrentUser(); user != nullptr && failure.empty()) {
        // A user left in the file's user block would keep anyone else from logging in as
        // "demo" until the block noticed this process had gone.
        const DBStatus status = document.GetRecordStore()->UnregisterUser(user->Id());
        if (status != dbNoError) {
            failure = "logging out failed: " + std::to_string(status) + " (" +
                      DBStatusName(status) + ")";
        }
    }
    access.LogOut();
    return failure;
}

}  // namespace

bool MakeDemoProject(const std::string& path, std::string* error) {
    if (path.empty()) return Fail(error, "no path was given for the demo project");
    std::error_code code;
    const std::filesystem::file_status there = std::filesystem::symlink_status(path, code);
    if (there.type() == std::filesystem::file_type::none) {
        return Fail(error, path + ": " + code.message());
    }
    if (there.type() != std::filesystem::file_type::not_found) {
        return Fail(error, path + " exists already; a demo project is only made as a new file");
    }

    auto document = std::make_unique<CDBDoc>();
    if (!document->CreateProject(path, 1)) {
        return Fail(error, path + ": the project file could not be created");
    }
    platform::FileIdentity identity;
    std::string failure;
    try {
        identity = document->GetRecordStore()->GetFile()->Identity();
    } catch (const std::exception& exception) {
        failure = exception.what();
    }
    if (failure.empty()) {
        failure = FillAndLogOut(*document);
    } else {
        document->GetAccessControl()->LogOut();
    }
    document.reset();  // closes the file
    if (failure.empty()) return true;

    // Half a demo is no demo; but a file that is no longer the one made here is not ours.
    try {
        if (identity != platform::FileIdentity{} && platform::FileExists(path) &&
            platform::IdentityOf(path) == identity) {
            platform::RemoveFile(path);
        }
    } catch (const std::exception&) {
        // Nothing more can be done about a file that cannot be removed; the demo failed anyway.
    }
    return Fail(error, path + ": " + failure);
}
