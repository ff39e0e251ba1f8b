// The builder of the web tests' project (MakeWebTestProject), for the fixtures that build on it:
// a fixture derives from it, runs Build() and then adds its own records after everything Build()
// made, so that no id the web tests rely on moves.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

#include "support/WebTestProject.h"

namespace webtest {

// Fills a new project with users, groups, filters, defects and a test configuration whose ids must
// equal constants fixed beforehand. Build() runs the steps in one set order, because ids come from
// the tables as records are added and later steps refer to ids handed out, or still to be handed
// out, by others. The Add helpers create a record, add it to its table, notify the document and
// give up ownership, and Expect() stops the fill as soon as an id differs. Defect contents, dates
// and history are computed from the defect number alone, so a test can work out what any defect
// holds.
constexpr uint32_t kDefectTable = FourCharCode("dfct");
// Item() takes one of these list codes together with an item's text, and its result is what the
// defect setters store. The texts in the arrays below must therefore be items of the matching
// list.
constexpr uint32_t kTypeList = FourCharCode("type");
constexpr uint32_t kPriorityList = FourCharCode("prio");
constexpr uint32_t kResolutionList = FourCharCode("reso");
constexpr uint32_t kReproducedList = FourCharCode("rpro");
constexpr uint32_t kSeverityList = FourCharCode("sevr");
constexpr uint32_t kDispositionList = FourCharCode("usta");

// Defect n is found kOldestDaysAgo - n days ago, so defect 1 is 59 days old and defect 10 is 50.
// The arithmetic is unsigned: n plus the days its history takes must not exceed 60, or the
// subtraction wraps to a huge number of days.
constexpr uint32_t kOldestDaysAgo = 60;

// Cycled through by the defect number, so that the columns have something to sort by.
constexpr const char* kTypes[] = {"Incorrect Functionality", "Crash - Data Loss", "Cosmetic"};
// The array lengths are repeated as plain divisors in NewDefect (3 types, 4 priorities, 4
// severities, 2 dispositions, 2 reproduced). An entry added here stays unused until its divisor is
// raised, and one removed makes the index run past the end.
constexpr const char* kPriorities[] = {"Immediate", "Before Beta", "Before Final",
                                       "Future Release"};
constexpr const char* kSeverities[] = {"Causes Crash", "Workaround", "No Workaround", "Cosmetic"};
constexpr const char* kDispositions[] = {"Open - Reviewed", "Open - Not Reviewed"};
constexpr const char* kReproduced[] = {"Always", "Sometimes"};

// Fills the open, freshly created secured project of a document, its administrator logged in.
class WebProjectBuilder : public CProjectFiller {
public:
    WebProjectBuilder(CDBDoc& document, uint32_t now) : CProjectFiller(document, now) {}

    // The order is part of the result. Filters come before the groups that name them, bob and
    // carol before the defects they report, and new kinds of records at the end. It is not
    // virtual: a derived fixture has its own Build() and calls this one first.
    void Build() {
        MakeDemoAndAlice();
        MakeFilters();
        MakeGroupsBobAndCarol();
        MakeDefects();
        MakeLeadsAndViewers();
        MakeStaffAndDave();
        MakeAnn();
        MakeLab();
        MakeOdd();
    }

protected:
    // The table handed out the id the header promises, or the project is not the one tests
    // rely on.
    static void Expect(uint32_t id, uint32_t expected, const std::string& what) {
        // Stopping here keeps a shifted id from passing unseen into records made later, many of
        // which are given the constants and not the ids the tables returned. The message names
        // both numbers, as in: user "bob" got the id 4, not 3.
        if (id == expected) return;
        throw ProjectFillFailure{what + " got the id " + std::to_string(id) + ", not " +
                           std::to_string(expected)};
    }

    // ---- Users and groups -----------------------------------------------------------------------

    uint32_t AddUser(const char* login, const char* password, CUserGroupRecord* group) {
        // Membership is stored on both sides. The user carries the group's id before it is added,
        // while the group can list the user only afterwards, when the table has given the user an
        // id. With a null group both steps are skipped, as for alice.
        const std::string what = "user \"" + std::string(login) + "\"";
        auto person = std::make_unique<CUserRecord>(&document_);
        Name(*person, login, password);
        if (group != nullptr) person->SetGroupId(group->Id());
        Check(document_.Users().AddRecord(person.get()), what);
        // Ownership is let go only after Check has returned, so an exception up to then still
        // frees the record. From here on the plain pointer is used and nothing in this class
        // deletes it.
        CUserRecord* user = person.release();
        document_.NotifyUserAdded(user);
        if (group != nullptr) {
            Check(group->AddUser(user->Id()), "the group of " + what);
            document_.NotifyUserGroupChanged(group, false);
        }
        return user->Id();
    }

    CUserGroupRecord* AddGroup(const char* name, const char* description,
                               const std::function<void(CUserGroupRecord&)>& settings) {
        // settings runs before the record is added, so what it sets is part of the record as first
        // stored and no update has to follow. For the same reason it cannot use the group's id,
        // which the table has not given yet.
        auto group = std::make_unique<CUserGroupRecord>(&document_);
        group->SetName(name);
        group->SetDescription(description);
        settings(*group);
        Check(document_.UserGroups().AddRecord(group.get()),
              "user group \"" + std::string(name) + "\"");
        CUserGroupRecord* added = group.release();
        document_.NotifyUserGroupAdded(added);
        return added;
    }

    void MakeDemoAndAlice() {
        // The administrator that came with the project becomes demo; no new user is added for it.
        // Both its id and its group are checked, since demo is the owner of filters and an actor
        // in defect histories made later.
        const CUserRecord& demo = AdministratorAsDemo();
        Expect(demo.Id(), kDemoId, "user \"demo\"");
        Expect(demo.GetGroupId(), kAdministrationGroupId, "the group of user \"demo\"");
        // alice is made without a group, and before the filters, because one of them is hers and
        // another selects what is assigned to her.
        Expect(AddUser("alice", "alicepw", nullptr), kAliceId, "user \"alice\"");
    }

    void MakeGroupsBobAndCarol() {
        CUserGroupRecord* readers =
            AddGroup("Report readers", "May only look at reports", [](CUserGroupRecord& group) {
                // Every right is disabled but the ones named.
                group.SetFieldByCode(FourCharCode("SCMD"), std::to_string(kRightViewReports));
            });
        Expect(readers->Id(), kReportReadersGroupId, "user group \"Report readers\"");
        CUserGroupRecord* own =
            AddGroup("Own defects", "See what they reported, within a filter",
                     [](CUserGroupRecord& group) {
                         // Two limits apply to this group at once: its members' own defects, and
                         // the filter that ends just below kCarolHiddenDefect. MakeFilters has
                         // already stored that filter under the id used here.
                         group.SetLimitedToOwnDefects(true);
                         group.SetFilterId(kCarolGroupFilterId);
                     });
        Expect(own->Id(), kOwnDefectsGroupId, "user group \"Own defects\"");
        Expect(AddUser("bob", "bobpw", readers), kBobId, "user \"bob\"");
        Expect(AddUser("carol", "carolpw", own), kCarolId, "user \"carol\"");
    }

    // The enabled-rights text that leaves every right on but the ones denied.
    static std::string AllRightsBut(std::initializer_list<int16_t> denied) {
        // Walks the rights from 1 to kRightCount in rising order and joins those not denied with
        // commas. With five rights in all, denying 2 and 4 would give "1,3,5". Denying a number
        // outside the range changes nothing, and a right added to the program is enabled here
        // unless it is denied by name.
        std::string text;
        for (int16_t right = 1; right <= CAccessControl::kRightCount; ++right) {
            if (std::find(denied.begin(), denied.end(), right) != denied.end()) continue;
            if (!text.empty()) text += ',';
            text += std::to_string(right);
        }
        return text;
    }

    // Added after the defects, so that no earlier record's id moves.
    void MakeLeadsAndViewers() {
        CUserGroupRecord* leads =
            AddGroup("Leads", "Run the team, but not its security or its closed defects",
                     [](CUserGroupRecord& group) {
                         // The list names what is taken away, whereas the text stored under SCMD
                         // names what stays on, hence the inversion by AllRightsBut.
                         group.SetFieldByCode(FourCharCode("SCMD"),
                                              AllRightsBut({kRightSeeSecurityTab,
                                                            kRightEditUserLogin,
                                                            kRightEditClosedDefects}));
                     });
        Expect(leads->Id(), kLeadsGroupId, "user group \"Leads\"");
        CUserGroupRecord* viewers =
            AddGroup("Viewers", "May only look at defects", [](CUserGroupRecord& group) {
                // A single number is a complete rights text: the right it names stays on and the
                // others are disabled.
                group.SetFieldByCode(FourCharCode("SCMD"), std::to_string(kRightViewDefects));
            });
        Expect(viewers->Id(), kViewersGroupId, "user group \"Viewers\"");
        Expect(AddUser("erin", "erinpw", leads), kErinId, "user \"erin\"");
        Expect(AddUser("vic", "vicpw", viewers), kVicId, "user \"vic\"");
    }

    // Added last of all, so that no earlier record's id moves.
    void MakeStaffAndDave() {
        // The filter is stored first because the group below refers to it by id. Its range ends
        // one short of kStaffHiddenAnnDefect, which keeps that defect just out of the group's
        // reach.
        AddFilter(kStaffGroupFilterId, "Below 41", kDemoId, CSharedRecord::kSharingPrivate,
                  int16_t(FilterRestriction::kDefectNumber),
                  {{FourCharCode("FROM"), "1"},
                   {FourCharCode("THRU"), std::to_string(kStaffHiddenAnnDefect - 1)}});
        CUserGroupRecord* staff =
            AddGroup("Staff", "Work on defects below 41, but manage nobody",
                     [](CUserGroupRecord& group) {
                         group.SetFieldByCode(FourCharCode("SCMD"),
                                              AllRightsBut({kRightAddUsers, kRightDeleteUsers,
                                                            kRightAddUserGroups,
                                                            kRightEditUserGroups,
                                                            kRightDeleteUserGroups,
                                                            kRightSeeSecurityTab,
                                                            kRightEditUserLogin}));
                         group.SetFilterId(kStaffGroupFilterId);
                     });
        Expect(staff->Id(), kStaffGroupId, "user group \"Staff\"");
        Expect(AddUser("dave", "davepw", staff), kDaveId, "user \"dave\"");
        // Comes after AddUser, whose id check has by now shown that dave really is kDaveId. The
        // filter uses that id twice, as its owner and as the assigned user it selects.
        AddFilter(kDaveOnlyFilterId, "dave-only", kDaveId, CSharedRecord::kSharingPrivate,
                  int16_t(FilterRestriction::kAssignedTo), {{FourCharCode("LIST"),
                                                             std::to_string(kDaveId)}});
    }

    void MakeAnn() {
        // Ann is built by hand and not through AddUser because she is a customer with no login,
        // password or group. Defects stored earlier already name kAnnId as a reporter, so the id
        // check at the end is what makes those reports hers.
        auto person = std::make_unique<CUserRecord>(&document_);
        person->SetFirstName("Ann");
        person->SetLastName("Acme");
        person->SetCompany("Acme");
        person->SetCustomer(true);
        Check(document_.Users().AddRecord(person.get()), "customer \"Ann Acme\"");
        CUserRecord* ann = person.release();
        document_.NotifyUserAdded(ann);
        Expect(ann->Id(), kAnnId, "customer \"Ann Acme\"");
    }

    void MakeLab() {
        CSystemTable& configurations = document_.TestConfigs();
        // The table creates the record, and the plain pointer it returns is wrapped at once so
        // that a failure before the release below frees it. The static casts rely on this table
        // creating CSystemRecord objects; they check nothing at run time.
        std::unique_ptr<CRecord> record(configurations.CreateRecord());
        static_cast<CSystemRecord&>(*record).SetName("Lab");
        static_cast<CSystemRecord&>(*record).SetMultipleMonitors(true);
        Check(configurations.AddRecord(record.get()), "test configuration \"Lab\"");
        CRecord* lab = record.release();
        document_.NotifyTestConfigAdded(lab);
        Expect(lab->Id(), kLabConfigId, "test configuration \"Lab\"");
    }

    // A stored disabled list no form makes: the set-own-password right among it, and a right
    // number past the last right.
    void MakeOdd() {
        CUserGroupRecord* odd =
            AddGroup("Odd", "Stored with a disabled list no form makes", [](CUserGroupRecord& group) {
                // The array is changed directly and not through the SCMD text the other restricted
                // groups use, which lets it hold numbers AllRightsBut could not produce. One entry
                // at the end is taken out, then 5, 37 and 99 are appended in that order.
                CSerializableArray& disabled = group.GetDisabledRights();
                disabled.RemoveAt(disabled.Count(), 1);
                // InsertAt receives the address of the element, so the loop variable has to be a
                // uint32_t and not a narrower type such as the int16_t used for rights elsewhere.
                for (uint32_t right : {5u, 37u, 99u}) {
                    disabled.InsertAt(1, CDynamicArray::kEndIndex, &right);
                }
            });
        Expect(odd->Id(), kOddGroupId, "user group \"Odd\"");
    }

    // ---- Filters --------------------------------------------------------------------------------

    void AddFilter(uint32_t expectedId, const char* name, uint32_t owner, int16_t sharing,
                   int16_t restriction, const std::vector<std::pair<uint32_t, std::string>>& values) {
        // expectedId is not given to the record; it is only compared with what the table hands
        // out, so the order of AddFilter calls decides the ids. The restriction goes along with
        // every field, since the same code, such as LIST, is used with different restrictions.
        auto filter = std::make_unique<CFilterRecord>(&document_);
        filter->SetName(name);
        filter->SetOwnerId(owner);
        filter->SetSharing(sharing);
        filter->SetFilterFieldByCode(FourCharCode("BUTN"), "2", restriction);  // in use
        for (const auto& [code, text] : values) {
            filter->SetFilterFieldByCode(code, text, restriction);
        }
        const std::string what = "filter \"" + std::string(name) + "\"";
        Check(document_.Filters().AddRecord(filter.get()), what);
        CFilterRecord* added = filter.release();
        document_.NotifyFilterAdded(added);
        Expect(added->Id(), expectedId, what);
    }

    void MakeFilters() {
        const uint32_t list = FourCharCode("LIST");
        const uint32_t from = FourCharCode("FROM");
        const uint32_t thru = FourCharCode("THRU");
        AddFilter(kPublicFilterId, "Assigned to alice", kDemoId, CSharedRecord::kSharingPublic,
                  int16_t(FilterRestriction::kAssignedTo), {{list, std::to_string(kAliceId)}});
        // carol does not exist yet when this filter names her. The filter selects the right
        // reporter because MakeGroupsBobAndCarol, the next step, insists that she gets kCarolId.
        AddFilter(kAlicePrivateFilterId, "Reported by carol", kAliceId,
                  CSharedRecord::kSharingPrivate, int16_t(FilterRestriction::kFoundBy),
                  {{list, std::to_string(kCarolId)}});
        AddFilter(kSharedFilterId, "First ten", kDemoId, CSharedRecord::kSharingShared,
                  int16_t(FilterRestriction::kDefectNumber), {{from, "1"}, {thru, "10"}});
        // The upper end is derived from kCarolHiddenDefect, so moving that constant moves the
        // range with it; the number in the filter's name is plain text and would have to be
        // changed by hand.
        AddFilter(kCarolGroupFilterId, "Below 45", kDemoId, CSharedRecord::kSharingPrivate,
                  int16_t(FilterRestriction::kDefectNumber),
                  {{from, "1"}, {thru, std::to_string(kCarolHiddenDefect - 1)}});
    }

    // ---- Defects --------------------------------------------------------------------------------

    static uint32_t ReporterOf(uint32_t n) {
        // Numbers ending in 5 belong to carol, whatever their remainder by 3. The rest rotate: 6
        // goes to demo, 7 to alice and 8 to bob, while 15 is carol's although 15 % 3 is 0.
        if (n % 10 == 5) return kCarolId;
        static constexpr uint32_t kByRest[] = {kDemoId, kAliceId, kBobId};
        return kByRest[n % 3];
    }

    std::unique_ptr<CDefectRecord> NewDefect(uint32_t n) {
        // As 3 and 8 share no factor, eight defects in a row get eight different topics, but not
        // in array order: defects 1, 2 and 3 take topics 3, 6 and 1. The number at the end makes
        // each summary unique.
        const std::string summary =
            std::string(kWebTestSummaryTopics[(3 * n) % 8]) + " " + std::to_string(n);
        auto defect = std::make_unique<CDefectRecord>(&document_);
        defect->SetSummary(summary);
        defect->SetType(Item(kTypeList, kTypes[n % 3]));
        defect->SetPriority(Item(kPriorityList, kPriorities[n % 4]));
        // Halving n first gives neighbours such as 4 and 5 the same severity and keeps it from
        // moving in step with the priority. Defect 5 gets "Before Beta" from 5 % 4 = 1, but "No
        // Workaround" from (5 / 2) % 4 = 2.
        defect->SetSeverity(Item(kSeverityList, kSeverities[(n / 2) % 4]));
        defect->SetDisposition(Item(kDispositionList, kDispositions[n % 2]));
        defect->SetProduct(product_);

        const uint32_t reporter = ReporterOf(n);
        const uint32_t found = DaysAgo(kOldestDaysAgo - n);
        auto entry = std::make_unique<CReportedByEntry>(&document_);
        entry->SetReporter(reporter);
        entry->SetDateFound(found);
        entry->SetVersionFound("1.0");
        const std::string description = "What goes wrong in defect " + std::to_string(n) + ".";
        entry->SetDescription(description.c_str());
        entry->SetReproduced(Item(kReproducedList, kReproduced[n % 2]));
        // The entry has been moved away and cannot be used after this call. A refusal ends the
        // whole fill, as a defect lacking its report would not match what the tests count on.
        if (!defect->AddReportedByEntry(std::move(entry))) {
            throw ProjectFillFailure{"the report of defect " + std::to_string(n) + " was refused"};
        }
        // Ann adds to the reporter's entry and never replaces it, so her defects hold two entries,
        // or three for kAnnTwiceDefect.
        const uint32_t annEntries = n == kDeletedDefect || n == kStaffHiddenAnnDefect ? 1
                                    : n == kAnnTwiceDefect                            ? 2
                                                                                      : 0;
        for (uint32_t k = 1; k <= annEntries; ++k) {
            // Ann is stored later (after every defect); her id is fixed by then.
            auto report = std::make_unique<CReportedByEntry>(&document_);
            report->SetReporter(kAnnId);
            // Each of Ann's reports comes a quarter of a day after the one before: the first 6
            // hours after the defect was found, the second 12 hours after. The reporter's own
            // entry thus stays the earliest.
            report->SetDateFound(found + k * kSecondsPerDay / 4);
            report->SetVersionFound("1.0");
            const std::string text = "Ann saw defect " + std::to_string(n) + " too.";
            report->SetDescription(text.c_str());
            if (!defect->AddReportedByEntry(std::move(report))) {
                throw ProjectFillFailure{"Ann's report of defect " + std::to_string(n) +
                                         " was refused"};
            }
        }
        // Called once the last entry is in, so that Ann's reports are there too when it runs.
        defect->UpdateFoundBySummary();
        defect->SetEnteredBy(reporter);
        defect->SetDateEntered(found);
        defect->SetAddedTime(found);
        return defect;
    }

    // The history of defect n (see the header); answers how many days after it was found the
    // last event came.
    uint32_t AddHistory(CDefectRecord& defect, uint32_t n) {
        // Counted in days before now, so a smaller number is a later day: found - 1 is the day
        // after the defect was found. The return value must agree with the last event added,
        // because MakeDefects derives the time of the last change from it.
        const uint32_t found = kOldestDaysAgo - n;  // days ago
        switch (n % 4) {
            case 1:
                defect.AddEvent(std::make_unique<CAssignEvent>(kAliceId, DaysAgo(found)));
                return 0;
            case 2:
                defect.AddEvent(std::make_unique<CAssignEvent>(kBobId, DaysAgo(found)));
                return 0;
            case 3:
                defect.AddEvent(std::make_unique<CAssignEvent>(kAliceId, DaysAgo(found)));
                defect.AddEvent(std::make_unique<CFixEvent>(kAliceId, DaysAgo(found - 1),
                                                            "Fixed.", 1.5, 0, 0, codeChange_,
                                                            "1.1"));
                return 1;
            default:
                // Multiples of 4 split in two: 4, 12 and 20 have no events at all, while 8, 16 and
                // 24 go through the full course to closed. Defect 8 is assigned 52 days ago, fixed
                // 51, verified 50 and closed 49 days ago.
                if (n % 8 != 0) return 0;
                defect.AddEvent(std::make_unique<CAssignEvent>(kBobId, DaysAgo(found)));
                defect.AddEvent(std::make_unique<CFixEvent>(kBobId, DaysAgo(found - 1), nullptr,
                                                            2.0, 0, 0, codeChange_, "1.1"));
                defect.AddEvent(std::make_unique<CVerifyEvent>(kDemoId, DaysAgo(found - 2),
                                                               nullptr, kVerifyPassed));
                defect.AddEvent(std::make_unique<CCloseEvent>(kDemoId, DaysAgo(found - 3),
                                                              nullptr, codeChange_));
                return 3;
        }
    }

    void MakeDefects() {
        // Looked up once before the loop, as NewDefect reads product_ and AddHistory reads
        // codeChange_ for every fix and close. Both are 0 until then, so neither method may be
        // called earlier.
        product_ = FirstProduct();
        codeChange_ = Item(kResolutionList, "Code Change");

        for (uint32_t n = 1; n <= kDefectCount; ++n) {
            std::unique_ptr<CDefectRecord> defect = NewDefect(n);
            // The history is attached before the defect is added, so the stored record already
            // holds it. For defect 3 this gives 1, and the last change falls 60 - 3 - 1 = 56 days
            // ago, the day of its fix.
            const uint32_t lastEvent = AddHistory(*defect, n);
            CDefectRecord* added =
                AddNumbered(std::move(defect), n, DaysAgo(kOldestDaysAgo - n - lastEvent));
            // The defect is added like the others and only then deleted, so it uses up its number
            // and id. Skipping it instead would shift every later defect and fail the checks in
            // AddNumbered.
            if (n == kDeletedDefect) {
                Check(document_.Defects().DeleteRecord(added, true),
                      "the deletion of defect " + std::to_string(n));
                document_.NotifyRecordDeleted(kDefectTable, added);
            }
        }
    }

    // Numbered by the project's counter and added (CProjectFiller::AddNumbered); the number and
    // the record id must both be expected.
    CDefectRecord* AddNumbered(std::unique_ptr<CDefectRecord> defect, uint32_t expected,
                               uint32_t lastChange) {
        // The class name is needed because this method hides the inherited one of the same name.
        // Number and record id are given out separately, so each is checked; they agree only as
        // long as defects are added one by one from 1.
        CDefectRecord& added = CProjectFiller::AddNumbered(std::move(defect), lastChange);
        const std::string what = "defect " + std::to_string(expected);
        Expect(static_cast<uint32_t>(added.GetNumber()), expected, "the number of " + what);
        Expect(added.Id(), expected, what);
        return &added;
    }

    uint32_t product_ = 0;
    uint32_t codeChange_ = 0;
};

}  // namespace webtest
