// The web tests' project, read back by a fresh document as the program reads it: who logs in
// with what, what each may do and see, and the records the tests count on.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/containers/Dates.h"
#include "core/containers/ObjectList.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "platform/Clock.h"
#include "records/defects/DefectEventList.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/project/AccessControl.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/TempDir.h"
#include "support/WebTestProject.h"

using namespace webtest;

namespace {

// Each test works on a project made anew in its own temporary folder, read by a document that had
// no part in making it. A failed ASSERT in SetUp keeps the test body from running, so the bodies
// can count on an attached document.
class WebTestProjectTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(MakeWebTestProject(path_, &error)) << error;
        ASSERT_EQ(document_.AttachFile(path_), dbNoError);
        document_.Filters().LoadAll(true);
        document_.Defects().LoadAll(true);
    }

    // Gives null when nothing is found or the record is of another class; callers check the
    // pointer before using it.
    CUserRecord* User(uint32_t id) {
        return dynamic_cast<CUserRecord*>(document_.FindRecord(FourCharCode("user"), id));
    }
    CDefectRecord* Defect(uint32_t id) {
        return dynamic_cast<CDefectRecord*>(document_.FindRecord(FourCharCode("dfct"), id));
    }

    // The ids of the live defects person may see, as the lists collect them.
    std::vector<uint32_t> VisibleTo(uint32_t person) {
        // No condition is set on this filter, so a defect missing from the result was left out for
        // being deleted or by the person's own limits. Carol's list, for instance, shrinks to four
        // this way.
        CFilterRecord everything(&document_);
        std::unique_ptr<CObjectList> seen = document_.Defects().CollectMatching(
            PassesFilterUnlessDeleted, &everything, person);
        std::vector<uint32_t> ids;
        for (uint32_t i = 1; i <= seen->Count(); ++i) {
            ids.push_back(static_cast<CRecord*>(seen->GetValueAt(i))->Id());
        }
        // Callers compare with lists written in ascending order, and the order of collecting
        // should not matter to them.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // The order of these members counts: path_ is built from dir_, and document_, declared last,
    // is destroyed first, before the folder that holds its file.
    TempDir dir_;
    std::string path_ = dir_.File("Web.knr");
    CDBDoc document_;
};

// Passwords are tried with CheckLogin, which gives the matching user record without logging it in;
// the list of registered users read at the end must therefore still be empty.
TEST_F(WebTestProjectTest, EveryUserLogsInWithItsPasswordAndNobodyIsLoggedIn) {
    CAccessControl& access = *document_.GetAccessControl();
    EXPECT_EQ(access.GetMode(), CAccessControl::kMultiUser);
    EXPECT_EQ(document_.Users().Count(), kUserCount);
    EXPECT_EQ(document_.UserGroups().Count(), kGroupCount);
    struct Case {
        const char* login;
        const char* password;
        uint32_t id;
        uint32_t group;
    };
    for (const Case& c : {Case{"demo", "demo", kDemoId, kAdministrationGroupId},
                          Case{"alice", "alicepw", kAliceId, 0},
                          Case{"bob", "bobpw", kBobId, kReportReadersGroupId},
                          Case{"carol", "carolpw", kCarolId, kOwnDefectsGroupId},
                          Case{"erin", "erinpw", kErinId, kLeadsGroupId},
                          Case{"vic", "vicpw", kVicId, kViewersGroupId},
                          Case{"dave", "davepw", kDaveId, kStaffGroupId}}) {
        SCOPED_TRACE(c.login);
        CUserRecord* user = nullptr;
        ASSERT_EQ(access.CheckLogin(c.login, c.password, &user), CAccessControl::kLoginAccepted);
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->Id(), c.id);
        EXPECT_EQ(user->GetGroupId(), c.group);
        EXPECT_EQ(access.CheckLogin(c.login, "wrong", &user), CAccessControl::kLoginWrongPassword);
    }
    CUserRecord* user = nullptr;
    EXPECT_EQ(access.CheckLogin("admin", "admin", &user), CAccessControl::kLoginUnknownName);

    std::vector<uint32_t> registered;
    // Asked of the record store rather than of the access control, and after the log-in checks, so
    // that it covers them as well.
    ASSERT_EQ(document_.GetRecordStore()->GetRegisteredUsers(registered), dbNoError);
    EXPECT_TRUE(registered.empty());
}

// IsAllowed answers for whoever is logged in, so this test does log in, one user after another,
// and asks about each right in turn. Demo has no row here.
TEST_F(WebTestProjectTest, EachUserHoldsExactlyTheRightsOfItsGroup) {
    CAccessControl& access = *document_.GetAccessControl();
    struct Case {
        const char* login;
        const char* password;
        bool onlyNamed;  // true: only the rights named are allowed; false: only they are denied
        std::vector<int16_t> named;
    };
    for (const Case& c : {
             Case{"alice", "alicepw", false, {}},
             Case{"bob", "bobpw", true, {kRightViewReports}},
             Case{"carol", "carolpw", false, {}},
             Case{"erin", "erinpw", false,
                  {kRightSeeSecurityTab, kRightEditUserLogin, kRightEditClosedDefects}},
             Case{"vic", "vicpw", true, {kRightViewDefects}},
             Case{"dave", "davepw", false,
                  {kRightAddUsers, kRightDeleteUsers, kRightAddUserGroups, kRightEditUserGroups,
                   kRightDeleteUserGroups, kRightSeeSecurityTab, kRightEditUserLogin}},
         }) {
        SCOPED_TRACE(c.login);
        ASSERT_EQ(access.LogIn(c.login, c.password), CAccessControl::kLoggedIn);
        // Rights are numbered from 1 up to and including kRightCount.
        for (int16_t right = 1; right <= CAccessControl::kRightCount; ++right) {
            const bool named =
                std::find(c.named.begin(), c.named.end(), right) != c.named.end();
            // The comparison covers both kinds of row. Bob's is true: viewing reports is named,
            // true == true, so allowed; adding users is not, false == true, so denied. Erin's is
            // false: seeing the security tab is named, true == false, so denied, and the rest,
            // false == false, is allowed.
            EXPECT_EQ(access.IsAllowed(right), named == c.onlyNamed) << right;
        }
        // The next log-in replaces this user; a log-out would leave multi-user mode.
    }
    access.LogOut();
}

TEST_F(WebTestProjectTest, ErinAndVicSeeEveryLiveDefect) {
    for (uint32_t person : {kErinId, kVicId}) {
        EXPECT_EQ(VisibleTo(person).size(), kLiveDefectCount) << person;
    }
}

TEST_F(WebTestProjectTest, FortySixDefectsNumberedAsTheirIdsTheLastDeleted) {
    CDefectTable& defects = document_.Defects();
    // Count() includes the deleted record, which is why the live ones are added up separately
    // below.
    ASSERT_EQ(defects.Count(), kDefectCount);
    uint32_t live = 0;
    for (uint32_t n = 1; n <= kDefectCount; ++n) {
        SCOPED_TRACE(n);
        CDefectRecord* defect = Defect(n);
        ASSERT_NE(defect, nullptr);
        EXPECT_EQ(defect->GetNumber(), int32_t(n));
        EXPECT_EQ(defect->IsDeleted(), n == kDeletedDefect);
        live += defect->IsDeleted() ? 0 : 1;
        // Since 3 and 8 share no factor, eight numbers in a row get eight different topics. Defect
        // 7 takes topic 21 % 8 = 5 and defect 8 topic 24 % 8 = 0, each followed by its number.
        EXPECT_EQ(defect->GetSummary(),
                  std::string(kWebTestSummaryTopics[(3 * n) % 8]) + " " + std::to_string(n));
        // Carol's rule comes before the round of three: 15 would be demo's by 15 % 3 = 0, but 15 %
        // 10 = 5 makes it carol's. Defect 7 is alice's, as 7 % 3 = 1.
        const uint32_t reporter =
            n % 10 == 5 ? kCarolId : std::vector<uint32_t>{kDemoId, kAliceId, kBobId}[n % 3];
        EXPECT_EQ(defect->GetFoundById(), reporter);

        // A fix leaves the defect assigned to nobody.
        const DefectWorkflow& workflow = defect->GetWorkflow();
        switch (n % 4) {
            case 1:
                EXPECT_EQ(defect->GetState(), kStateOpen);
                EXPECT_EQ(workflow.assignedTo, kAliceId);
                break;
            case 2:
                EXPECT_EQ(defect->GetState(), kStateOpen);
                EXPECT_EQ(workflow.assignedTo, kBobId);
                break;
            case 3:
                EXPECT_EQ(defect->GetState(), kStateFixed);
                EXPECT_EQ(workflow.assignedTo, 0u);
                EXPECT_EQ(workflow.fixedBy, kAliceId);
                break;
            default:
                // Here n divides by 4, and every second one by 8 as well: defect 8 is closed with
                // bob as its fixer, defect 4 open with no fixer. Neither is assigned.
                EXPECT_EQ(defect->GetState(), n % 8 == 0 ? kStateClosed : kStateOpen);
                EXPECT_EQ(workflow.assignedTo, 0u);
                EXPECT_EQ(workflow.fixedBy, n % 8 == 0 ? kBobId : 0u);
                break;
        }
    }
    EXPECT_EQ(live, kLiveDefectCount);
}

TEST_F(WebTestProjectTest, FiltersHaveTheirOwnersAndSharing) {
    CFilterTable& filters = document_.Filters();
    ASSERT_EQ(filters.Count(), 6u);
    struct Case {
        uint32_t id;
        const char* name;
        uint32_t owner;
        int16_t sharing;
    };
    // Below 45 is private to demo and yet works for carol, whose group uses it: a group's filter
    // need be neither shared nor owned by its members.
    for (const Case& c :
         {Case{kPublicFilterId, "Assigned to alice", kDemoId, CSharedRecord::kSharingPublic},
          Case{kAlicePrivateFilterId, "Reported by carol", kAliceId,
               CSharedRecord::kSharingPrivate},
          Case{kSharedFilterId, "First ten", kDemoId, CSharedRecord::kSharingShared},
          Case{kCarolGroupFilterId, "Below 45", kDemoId, CSharedRecord::kSharingPrivate},
          Case{kStaffGroupFilterId, "Below 41", kDemoId, CSharedRecord::kSharingPrivate},
          Case{kDaveOnlyFilterId, "dave-only", kDaveId, CSharedRecord::kSharingPrivate}}) {
        SCOPED_TRACE(c.name);
        auto* filter = dynamic_cast<CFilterRecord*>(filters.FindById(c.id));
        ASSERT_NE(filter, nullptr);
        std::string name;
        filter->GetName(name);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(filter->GetOwnerId(), c.owner);
        EXPECT_EQ(filter->GetSharing(), c.sharing);
    }
    auto* alices = dynamic_cast<CFilterRecord*>(filters.FindById(kPublicFilterId));
    ASSERT_NE(alices, nullptr);
    // Run as demo, who sees the whole live list, so the filter alone decides. Alice holds the
    // defects with n % 4 == 1: 1, 5, 9 and so on to 45, which makes twelve. Those she fixed, with
    // remainder 3, are assigned to nobody and do not pass.
    std::unique_ptr<CObjectList> passed =
        document_.Defects().CollectMatching(PassesFilterUnlessDeleted, alices, kDemoId);
    ASSERT_EQ(passed->Count(), 12u);
    for (uint32_t i = 1; i <= passed->Count(); ++i) {
        EXPECT_EQ(static_cast<CRecord*>(passed->GetValueAt(i))->Id() % 4, 1u);
    }
}

// Two limits work together on carol. Of the 46 defects, she found 5, 15, 25, 35 and 45; her
// group's filter, Below 45, then takes away the last.
TEST_F(WebTestProjectTest, CarolSeesOnlyHerOwnDefectsThatHerGroupFilterPasses) {
    CUserRecord* carol = User(kCarolId);
    ASSERT_NE(carol, nullptr);
    EXPECT_TRUE(carol->IsLimitedToOwnDefects());
    ASSERT_NE(carol->GetGroupFilter(), nullptr);
    EXPECT_EQ(carol->GetGroupFilter()->Id(), kCarolGroupFilterId);

    const std::vector<uint32_t> carols = VisibleTo(kCarolId);
    EXPECT_EQ(carols, (std::vector<uint32_t>{5, 15, 25, 35}));
    EXPECT_EQ(carols.size(), kCarolVisibleCount);
    // The hidden one is hers, live, and passes for everybody else.
    CDefectRecord* hidden = Defect(kCarolHiddenDefect);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->GetFoundById(), kCarolId);
    EXPECT_FALSE(hidden->IsDeleted());
    for (uint32_t person : {kDemoId, kAliceId}) {
        const std::vector<uint32_t> all = VisibleTo(person);
        EXPECT_EQ(all.size(), kLiveDefectCount) << person;
        EXPECT_NE(std::find(all.begin(), all.end(), kCarolHiddenDefect), all.end());
    }
    uint32_t carolReported = 0;
    for (uint32_t n = 1; n <= kDefectCount; ++n) {
        CDefectRecord* defect = Defect(n);
        if (defect != nullptr && !defect->IsDeleted() && defect->GetFoundById() == kCarolId) {
            ++carolReported;
        }
    }
    EXPECT_EQ(carolReported, kCarolReportedCount);
}

// Ann is a customer who appears in the reported-by entries without being the finder. Of her three
// defects one is deleted and one fails the filter of dave's group, which leaves him one.
TEST_F(WebTestProjectTest, AnnReportsThreeDefectsOfWhichStaffSeesOne) {
    CUserRecord* ann = User(kAnnId);
    ASSERT_NE(ann, nullptr);
    EXPECT_TRUE(ann->IsCustomer());
    std::string first, last;
    ann->GetFirstName(first);
    ann->GetLastName(last);
    EXPECT_EQ(first + " " + last, "Ann Acme");
    std::vector<uint32_t> reported;
    for (uint32_t n = 1; n <= kDefectCount; ++n) {
        CDefectRecord* defect = Defect(n);
        ASSERT_NE(defect, nullptr);
        uint32_t hers = 0;
        // Goes through all entries instead of stopping at the first match, because one defect has
        // her in two of them. Entries count from 1.
        for (uint32_t e = 1; e <= defect->GetReportedByCount(); ++e) {
            hers += defect->GetReportedByEntry(e)->GetReporter() == kAnnId ? 1 : 0;
        }
        const uint32_t expected = n == kAnnTwiceDefect                          ? 2
                                  : n == kStaffHiddenAnnDefect || n == kDeletedDefect ? 1
                                                                                    : 0;
        EXPECT_EQ(hers, expected) << n;
        if (hers != 0) reported.push_back(n);
        EXPECT_NE(defect->GetFoundById(), kAnnId) << n;  // never the first entry
    }
    EXPECT_EQ(reported, (std::vector<uint32_t>{kAnnTwiceDefect, kStaffHiddenAnnDefect,
                                               kDeletedDefect}));
    const std::vector<uint32_t> daves = VisibleTo(kDaveId);
    // Dave sees the defects before the hidden one and none from it on: with 41 hidden by Below 41,
    // 1 to 40 remain.
    EXPECT_EQ(daves.size(), kStaffHiddenAnnDefect - 1);
    EXPECT_EQ(std::find(daves.begin(), daves.end(), kStaffHiddenAnnDefect), daves.end());
    EXPECT_NE(std::find(daves.begin(), daves.end(), kAnnTwiceDefect), daves.end());
}

TEST_F(WebTestProjectTest, OddStoresItsDisabledListAsGivenAndLabIsAConfiguration) {
    auto* odd = dynamic_cast<CUserGroupRecord*>(
        document_.FindRecord(FourCharCode("ugrp"), kOddGroupId));
    ASSERT_NE(odd, nullptr);
    const CSerializableArray& disabled = odd->GetDisabledRights();
    std::vector<uint32_t> stored;
    for (uint32_t i = 1; i <= disabled.Count(); ++i) {
        uint32_t right = 0;
        ASSERT_TRUE(disabled.GetAt(i, &right));
        stored.push_back(right);
    }
    // The list must come back with the same values in the same order, whether or not they mean
    // anything as rights.
    EXPECT_EQ(stored, (std::vector<uint32_t>{5, 37, 99}));
    document_.TestConfigs().LoadAll(true);
    CRecord* lab = document_.FindRecord(FourCharCode("scfg"), kLabConfigId);
    ASSERT_NE(lab, nullptr);
    std::string name;
    lab->GetName(name);
    EXPECT_EQ(name, "Lab");
}

}  // namespace

namespace {

TEST(WebTestProjectMakingTest, DatesFollowTheClockGivenAndAnExistingFileIsLeftAlone) {
    TempDir dir;
    const std::string path = dir.File("Web.knr");
    platform::ManualClock clock(1'700'000'000);
    ASSERT_TRUE(MakeWebTestProject(path, nullptr, clock));
    uint32_t now = 0;
    GetNowSeconds(&now, clock);
    {
        // The block ends the document before the file's bytes are read for the comparison further
        // down.
        CDBDoc document;
        ASSERT_EQ(document.AttachFile(path), dbNoError);
        document.Defects().LoadAll(true);
        auto* first = dynamic_cast<CDefectRecord*>(document.FindRecord(FourCharCode("dfct"), 1));
        ASSERT_NE(first, nullptr);
        // 59 days of 86400 seconds put the first defect 5,097,600 seconds before the given now;
        // the clock of the machine must have no share in it.
        EXPECT_EQ(first->GetFoundBySummary().dateFound, now - 59u * 86400u);
    }

    const std::vector<uint8_t> before = ReadFileBytes(path);
    std::string error;
    // The refusal must name the reason and leave the file byte for byte, although the path and the
    // clock are the same as before.
    EXPECT_FALSE(MakeWebTestProject(path, &error, clock));
    EXPECT_NE(error.find("exists already"), std::string::npos) << error;
    EXPECT_EQ(ReadFileBytes(path), before);
}

}  // namespace
