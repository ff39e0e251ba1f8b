// Web sessions on the web test project: log-in, rights, the cached lists and how change notices
// keep them, the open record's lock, idle expiry and the cookie guessing limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/RecordTable.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/AccessControl.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/TaskRecord.h"
#include "records/project/TaskTable.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "server/ServerTestSupport.h"
#include "server/WebLogin.h"
#include "server/WebSession.h"
#include "support/WebTestProject.h"
#include "wire/WireProtocol.h"

namespace {

// Each code names one table wherever a session or the document is asked about a list, an open
// record, a column setting or a deletion. FourCharCode("type") is used further down as a code that
// a session keeps no list for.
constexpr uint32_t kDefects = FourCharCode("dfct");
constexpr uint32_t kCustomers = FourCharCode("cust");
constexpr uint32_t kUsers = FourCharCode("user");
constexpr uint32_t kGroups = FourCharCode("ugrp");
constexpr uint32_t kConfigs = FourCharCode("scfg");
constexpr uint32_t kFilters = FourCharCode("dflt");
constexpr uint32_t kReports = FourCharCode("rprt");
constexpr uint32_t kTasks = FourCharCode("task");
// Some tests hand this value to PackLoginCookie directly and compare it with the unpacked port
// byte, while CookieOf converts it first. It therefore has to be a port that CookiePortByte leaves
// unchanged.
constexpr uint16_t kPort = 99;

// Shared helpers for the session tests. Log-ins go through the same WebLogin call that is under
// test, and the record helpers return the document's own objects, so an edit made through them is
// what the sessions see as well.
class WebSessionTest : public servertest::WebProjectTest {
protected:
    // A new session made by WebLogin; fails the test when the log-in is refused.
    CWebSession* LogIn(const std::string& user, const std::string& password) {
        // The checks here are EXPECTs because the function returns a value, so a refused log-in
        // does not stop the test. The caller gets whatever the lookup found, possibly null, and
        // has to assert on it before using it.
        uint32_t cookie = 0;
        const WebLoginResult result = WebLogin(Document(), user, password, kPort, cookie);
        EXPECT_EQ(result, WebLoginResult::LoggedIn) << user;
        CWebSession* session = FindWebSession(Document(), cookie);
        EXPECT_NE(session, nullptr) << user;
        return session;
    }

    // Rebuilds the cookie from the session's counter and number, so a test can name a session it
    // holds only by pointer. It has to be called while the session is alive; tests that need the
    // cookie after a log-out keep a copy.
    uint32_t CookieOf(const CWebSession& session) {
        return wire::PackLoginCookie(session.Counter(), session.Number(),
                                     wire::CookiePortByte(kPort));
    }

    // Looks the defect up by record id, which stays the same when a test changes the defect's
    // number. An id that is not found gives null, because a dynamic_cast of a null pointer is
    // null.
    CDefectRecord* Defect(uint32_t id) {
        return dynamic_cast<CDefectRecord*>(Document().Defects().FindById(id));
    }
    CUserRecord* User(uint32_t id) {
        return dynamic_cast<CUserRecord*>(Document().Users().FindById(id));
    }


    // Asks the record store rather than the session list, so it also reports a registration made
    // by another station or by the desktop's own user.
    bool Registered(uint32_t userId) {
        bool registered = false;
        EXPECT_EQ(Document().GetRecordStore()->IsUserRegistered(userId, registered), dbNoError);
        return registered;
    }

    // Table positions run from 1 to Count(). The set drops order and repeats, and a null list
    // looks the same as an empty one, so tests that care about those check the pointer, Count() or
    // RecordAt() separately.
    static std::set<uint32_t> Ids(CRecordTable* list) {
        std::set<uint32_t> ids;
        if (list == nullptr) return ids;
        for (uint32_t i = 1; i <= list->Count(); ++i) ids.insert(list->RecordAt(i)->Id());
        return ids;
    }
};

// ---- Log-in ------------------------------------------------------------------------------------

TEST_F(WebSessionTest, CredentialsAnswerByUserAndPassword) {
    struct Case {
        const char* user;
        const char* password;
        WebLoginResult result;
    };
    // The second row shows that neither the name nor the password is compared by case. The next
    // two change one letter and add one at the end, so a password that merely begins with the
    // right text is refused as well.
    const Case cases[] = {
        {"alice", "alicepw", WebLoginResult::LoggedIn},
        {"ALICE", "ALICEPW", WebLoginResult::LoggedIn},
        {"alice", "alicepx", WebLoginResult::WrongPassword},
        {"alice", "alicepw2", WebLoginResult::WrongPassword},
        {"nobody", "alicepw", WebLoginResult::UnknownUser},
        {"", "", WebLoginResult::UnknownUser},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so the refused rows show that the check itself sets
        // the id to 0 instead of leaving the caller's variable alone.
        uint32_t userId = 99;
        EXPECT_EQ(CheckWebCredentials(Document(), c.user, c.password, userId), c.result)
            << c.user << "/" << c.password;
        EXPECT_EQ(userId, c.result == WebLoginResult::LoggedIn ? webtest::kAliceId : 0u);
    }
}

TEST_F(WebSessionTest, LogInMakesARegisteredSessionNamedByItsCookie) {
    uint32_t cookie = 0;
    ASSERT_EQ(WebLogin(Document(), "alice", "ALICEPW", kPort, cookie), WebLoginResult::LoggedIn);
    ASSERT_EQ(Document().WebSessions().size(), 1u);
    CWebSession* session = FindWebSession(Document(), cookie);
    ASSERT_NE(session, nullptr);
    // The cookie lookup and the zero-based index have to give the same object, not two sessions
    // with equal contents.
    EXPECT_EQ(session, WebSessionAt(Document(), 0));
    EXPECT_EQ(session->GetUserId(), webtest::kAliceId);
    EXPECT_GE(session->Number(), 1);
    EXPECT_EQ(wire::UnpackLoginCookie(cookie).portByte, kPort);
    // The log-in counts as the first activity. Idle expiry measures from this moment until the
    // session is touched.
    EXPECT_EQ(session->GetLastActivityTicks(), clock.Ticks());
    EXPECT_TRUE(Registered(webtest::kAliceId));
    // The station's own user is still the desktop's.
    EXPECT_EQ(Document().GetRecordStore()->OwnUser(), webtest::kDemoId);
}

TEST_F(WebSessionTest, ASecondLogInFindsTheSameSessionAndCookie) {
    uint32_t first = 0;
    ASSERT_EQ(WebLogin(Document(), "carol", "carolpw", kPort, first), WebLoginResult::LoggedIn);
    clock.AdvanceMilliseconds(10000);
    uint32_t second = 0;
    EXPECT_EQ(WebLogin(Document(), "carol", "carolpw", kPort, second),
              WebLoginResult::AlreadyLoggedIn);
    // A refused log-in hands out no cookie. The existing one is obtained from FindWebLogin, which
    // asks for the password again before giving it.
    EXPECT_EQ(second, 0u);
    uint32_t found = 0;
    EXPECT_EQ(FindWebLogin(Document(), "carol", "CAROLPW", kPort, found), WebLoginResult::LoggedIn);
    EXPECT_EQ(found, first);
    EXPECT_EQ(FindWebLogin(Document(), "carol", "wrong", kPort, found),
              WebLoginResult::WrongPassword);
    EXPECT_EQ(Document().WebSessions().size(), 1u);
    // Alice's password is right but she has no web session to find, and the answer is still
    // AlreadyLoggedIn. That result is therefore no proof that a session exists; only LoggedIn
    // comes with a usable cookie.
    EXPECT_EQ(FindWebLogin(Document(), "alice", "alicepw", kPort, found),
              WebLoginResult::AlreadyLoggedIn);
}

TEST_F(WebSessionTest, AUserLoggedInAtTheDesktopCannotLogInThroughTheWeb) {
    uint32_t cookie = 0;
    // The demo user is the station's own user and so is registered before the test begins. The
    // log-in is refused although the credentials are right, and the lookup below has no web
    // session to return.
    EXPECT_EQ(WebLogin(Document(), "demo", "demo", kPort, cookie),
              WebLoginResult::AlreadyLoggedIn);
    EXPECT_TRUE(Document().WebSessions().empty());
    EXPECT_EQ(FindWebLogin(Document(), "demo", "demo", kPort, cookie),
              WebLoginResult::AlreadyLoggedIn);
}

TEST_F(WebSessionTest, CookiesNameSessionsByCounterAndNumber) {
    CWebSession* alice = LogIn("alice", "alicepw");
    CWebSession* bob = LogIn("bob", "bobpw");
    ASSERT_NE(alice, nullptr);
    ASSERT_NE(bob, nullptr);
    EXPECT_NE(alice->Number(), bob->Number());
    EXPECT_EQ(FindWebSession(Document(), CookieOf(*alice)), alice);
    EXPECT_EQ(FindWebSession(Document(), CookieOf(*bob)), bob);
    // Only the counter differs; the number is still that of a live session. The cast keeps the sum
    // in 16 bits, so a counter of 65535 becomes 0, which is again a different counter.
    const uint32_t otherCounter = wire::PackLoginCookie(
        static_cast<uint16_t>(alice->Counter() + 1), alice->Number(), kPort);
    EXPECT_EQ(FindWebSession(Document(), otherCounter), nullptr);
    // The port byte does not take part.
    EXPECT_EQ(FindWebSession(Document(), wire::PackLoginCookie(alice->Counter(), alice->Number(),
                                                               7)),
              alice);
}


TEST_F(WebSessionTest, AUserRegisteredByAnotherStationCannotLogIn) {
    // A second store opened on the same file acts as the other station. Its registration is
    // visible to the document's store through that file, not through shared memory.
    CRecordStore other(clock);
    ASSERT_EQ(other.Open(Path()), dbNoError);
    ASSERT_EQ(other.RegisterUser(webtest::kCarolId), dbNoError);
    uint32_t cookie = 0;
    EXPECT_EQ(WebLogin(Document(), "carol", "carolpw", kPort, cookie),
              WebLoginResult::AlreadyLoggedIn);
    EXPECT_TRUE(Document().WebSessions().empty());
    // The same credentials work as soon as the other station lets go, which shows that the
    // registration alone caused the refusal.
    ASSERT_EQ(other.UnregisterUser(webtest::kCarolId), dbNoError);
    EXPECT_EQ(WebLogin(Document(), "carol", "carolpw", kPort, cookie), WebLoginResult::LoggedIn);
    other.Close();
}

// Every cookie number names one live session: the 256th session finds none free.
TEST_F(WebSessionTest, TwoHundredFiftyFiveSessionsLeaveNoNumber) {
    // Sessions of one user made directly, numbers 1 to 254; the log-ins check the numbers.
    for (int number = 1; number <= 254; ++number) {
        // Building the sessions directly goes round WebLogin, which would refuse a user who is
        // already logged in. Here many sessions may belong to bob, each with its own counter and
        // number.
        Document().AddWebSession(std::make_unique<CWebSession>(
            Document(), webtest::kBobId, static_cast<uint16_t>(number), static_cast<uint8_t>(number)));
    }
    // With 1 to 254 taken, 255 is the last number to give. Zero is not used as a spare: the next
    // log-in is refused with 255 sessions open.
    CWebSession* alice = LogIn("alice", "alicepw");
    ASSERT_NE(alice, nullptr);
    EXPECT_EQ(alice->Number(), 255);
    uint32_t cookie = 0;
    EXPECT_EQ(WebLogin(Document(), "carol", "carolpw", kPort, cookie),
              WebLoginResult::NoSessionLeft);
    EXPECT_EQ(Document().WebSessions().size(), 255u);
    // Carol's credentials were right, so the refusal must not leave her registered. Otherwise she
    // would count as logged in and the later log-in would fail too.
    EXPECT_FALSE(Registered(webtest::kCarolId));
    // A number comes free when its session ends.
    ASSERT_TRUE(LogOutWebSession(Document(), CookieOf(*WebSessionAt(Document(), 9))));
    // Index 9 counts from zero, so the session that ended was number 10. It is the only free
    // number now, and carol must get exactly that one.
    CWebSession* carol = LogIn("carol", "carolpw");
    ASSERT_NE(carol, nullptr);
    EXPECT_EQ(carol->Number(), 10);
}

// A session only ends the registration it made: the station's own user stays registered.
TEST_F(WebSessionTest, EndingASessionKeepsARegistrationItDidNotMake) {
    // Demo is already registered as the station's own user, so this session makes no registration.
    // The next one does make alice's, although it is built without WebLogin.
    Document().AddWebSession(std::make_unique<CWebSession>(Document(), webtest::kDemoId, 1, 1));
    Document().AddWebSession(std::make_unique<CWebSession>(Document(), webtest::kAliceId, 2, 2));
    EXPECT_TRUE(Registered(webtest::kAliceId));
    // Ending the first session moves the second to index 0, so the same index is used twice. A
    // session pointer must not be used after this call.
    Document().EndWebSession(WebSessionAt(Document(), 0));
    Document().EndWebSession(WebSessionAt(Document(), 0));
    EXPECT_TRUE(Document().WebSessions().empty());
    EXPECT_TRUE(Registered(webtest::kDemoId));
    EXPECT_EQ(Document().GetRecordStore()->OwnUser(), webtest::kDemoId);
    EXPECT_FALSE(Registered(webtest::kAliceId));
}

TEST_F(WebSessionTest, LogOutEndsTheSessionAndStampsTheUser) {
    CWebSession* alice = LogIn("alice", "alicepw");
    ASSERT_NE(alice, nullptr);
    const uint32_t cookie = CookieOf(*alice);
    // Zero means that no log-out has been stamped yet. It is asserted first so that the later
    // nonzero value can only come from this log-out.
    ASSERT_EQ(User(webtest::kAliceId)->GetLastLogout(), 0u);
    EXPECT_TRUE(LogOutWebSession(Document(), cookie));
    EXPECT_TRUE(Document().WebSessions().empty());
    EXPECT_FALSE(Registered(webtest::kAliceId));
    EXPECT_NE(User(webtest::kAliceId)->GetLastLogout(), 0u);
    // The cookie dies with its session: a second log-out finds nothing to end and reports false.
    EXPECT_FALSE(LogOutWebSession(Document(), cookie));
    EXPECT_EQ(FindWebSession(Document(), cookie), nullptr);
}

// ---- Rights ------------------------------------------------------------------------------------

TEST_F(WebSessionTest, RightsComeFromTheUsersGroup) {
    CWebSession* alice = LogIn("alice", "alicepw");
    CWebSession* bob = LogIn("bob", "bobpw");
    CWebSession* carol = LogIn("carol", "carolpw");
    ASSERT_TRUE(alice && bob && carol);
    // Rights are numbered from 1 to kRightCount inclusive. Bob's group leaves him a single one, so
    // the loop shows both that it is granted and that no other right slips through.
    for (int right = 1; right <= CWebSession::kRightCount; ++right) {
        EXPECT_TRUE(alice->HasRight(right)) << right;
        EXPECT_TRUE(carol->HasRight(right)) << right;
        EXPECT_EQ(bob->HasRight(right), right == 23) << right;
    }
    for (int outside : {-1, 68, 1000}) EXPECT_FALSE(alice->HasRight(outside));
    // Right 0 is answered with true even for bob, who holds a single right. Negative numbers and
    // numbers past the range are denied even to alice, who holds them all.
    EXPECT_TRUE(bob->HasRight(0));
    const uint32_t codes[] = {kDefects, kCustomers, kUsers, kGroups,
                              kConfigs, kFilters,   kReports, kTasks};
    for (uint32_t code : codes) {
        EXPECT_TRUE(alice->CanOpenList(code));
        EXPECT_EQ(bob->CanOpenList(code), code == kReports);
    }
    // Holding every right is not enough: a code outside the eight tables above is refused.
    EXPECT_FALSE(alice->CanOpenList(FourCharCode("type")));
}

// ---- Lists -------------------------------------------------------------------------------------

TEST_F(WebSessionTest, EachListHoldsWhatTheUserMaySee) {
    CWebSession* alice = LogIn("alice", "alicepw");
    CWebSession* carol = LogIn("carol", "carolpw");
    ASSERT_TRUE(alice && carol);

    EXPECT_EQ(alice->GetList(kDefects)->Count(), webtest::kLiveDefectCount);
    EXPECT_EQ(Ids(alice->GetList(kDefects)).count(webtest::kDeletedDefect), 0u);
    // Carol's group shows her only her own defects numbered 1 to 44. Defect 45 is hers too but
    // lies past the limit, so four remain.
    EXPECT_EQ(Ids(carol->GetList(kDefects)), (std::set<uint32_t>{5, 15, 25, 35}));

    const std::set<uint32_t> people = {webtest::kDemoId, webtest::kAliceId, webtest::kBobId,
                                       webtest::kCarolId, webtest::kErinId, webtest::kVicId,
                                       webtest::kDaveId};
    // Customers share the user table but not this list. Ann appears under the customer code only,
    // and a person is expected in one of the two lists, not in both.
    EXPECT_EQ(Ids(alice->GetList(kUsers)), people);
    EXPECT_EQ(Ids(alice->GetList(kCustomers)), (std::set<uint32_t>{webtest::kAnnId}));
    EXPECT_EQ(alice->GetList(kGroups)->Count(), webtest::kGroupCount);
    // Shared filters are never listed; private ones only to their owner.
    EXPECT_EQ(Ids(alice->GetList(kFilters)),
              (std::set<uint32_t>{webtest::kPublicFilterId, webtest::kAlicePrivateFilterId}));
    EXPECT_EQ(Ids(carol->GetList(kFilters)), (std::set<uint32_t>{webtest::kPublicFilterId}));
    // The pointer is checked before the count because an empty list and a missing list mean
    // different things: a known table without records still gives a list.
    ASSERT_NE(alice->GetList(kReports), nullptr);
    EXPECT_EQ(alice->GetList(kReports)->Count(), 0u);
    EXPECT_NE(alice->GetList(kConfigs), nullptr);
    EXPECT_EQ(alice->GetList(FourCharCode("type")), nullptr);
    // The list is kept: the same object until it is built again.
    EXPECT_EQ(alice->GetList(kDefects), alice->GetList(kDefects));
}

TEST_F(WebSessionTest, TheToDoListMirrorsTheDefectsAssignedToTheUser) {
    CWebSession* alice = LogIn("alice", "alicepw");
    ASSERT_NE(alice, nullptr);
    CRecordTable* tasks = alice->GetList(kTasks);
    ASSERT_NE(tasks, nullptr);
    std::set<uint32_t> mirrored;
    for (uint32_t i = 1; i <= tasks->Count(); ++i) {
        auto* item = dynamic_cast<CTaskRecord*>(tasks->RecordAt(i));
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->IsDefectItem());
        // A mirror is a task with an id of its own above 0x80000000, not the id of its defect. To
        // get from a to-do line to the defect, go through GetMirroredDefect().
        EXPECT_GT(item->Id(), 0x80000000u);
        mirrored.insert(item->GetMirroredDefect()->Id());
    }
    std::set<uint32_t> expected;
    // Every fourth defect is assigned to alice: 1, 5, 9 and so on up to 45. That is (45 - 1) / 4 +
    // 1 = 12 defects, the same twelve that the public filter lets through.
    for (uint32_t n = 1; n <= 45; n += 4) expected.insert(n);
    EXPECT_EQ(mirrored.size(), 12u);
    EXPECT_EQ(mirrored, expected);
}

// ---- Change notices ----------------------------------------------------------------------------

class WebSessionNoticeTest : public WebSessionTest {
protected:
    // Stores a changed defect and tells everybody, as the commands and windows do.
    // The first reporter, as an edit of the first reported-by entry makes it.
    void SetReporter(CDefectRecord* defect, uint32_t userId) {
        // Entries count from 1, and the entry is used straight away, so the defect has to have a
        // reported-by entry already.
        defect->GetReportedByEntry(1)->SetReporter(userId);
        // Runs after the reporter is set so that the summary is made with the new one. The order
        // matters to filters and lists that go by who found the defect.
        defect->UpdateFoundBySummary();
    }

    // The defect is stored before the notice goes out, so sessions react to a saved state. The
    // ASSERT only leaves this helper: if the store fails, no notice is sent and the calling test
    // runs on.
    void StoreDefect(CDefectRecord* defect) {
        ASSERT_EQ(Document().Defects().UpdateRecord(defect), dbNoError);
        Document().NotifyDefectChanged(defect, 0);
    }
};

TEST_F(WebSessionNoticeTest, ADefectLeavingTheGroupFilterLeavesTheList) {
    CWebSession* carol = LogIn("carol", "carolpw");
    ASSERT_NE(carol, nullptr);
    CRecordTable* list = carol->GetList(kDefects);
    ASSERT_EQ(Ids(list), (std::set<uint32_t>{5, 15, 25, 35}));

    Defect(35)->SetNumber(50);  // beyond the group filter's 1 to 44
    StoreDefect(Defect(35));
    // Ids() collects record ids, and the record's id stays 35 while its number is 50. The session
    // took it out of the cached list in place, so the pointer fetched earlier stays good, as the
    // next line checks.
    EXPECT_EQ(Ids(carol->GetList(kDefects)), (std::set<uint32_t>{5, 15, 25}));
    EXPECT_EQ(carol->GetList(kDefects), list);

    Defect(35)->SetNumber(35);
    StoreDefect(Defect(35));
    EXPECT_EQ(Ids(list), (std::set<uint32_t>{5, 15, 25, 35}));
}

TEST_F(WebSessionNoticeTest, ADefectPassingTheSessionFilterButNotTheGroupFilterStaysOut) {
    CWebSession* carol = LogIn("carol", "carolpw");
    ASSERT_NE(carol, nullptr);
    // Found by carol: her own, and within her group's numbers, but for 45.
    carol->SetFilter(webtest::kAlicePrivateFilterId, true);
    EXPECT_EQ(carol->GetFilterId(), webtest::kAlicePrivateFilterId);
    EXPECT_EQ(User(webtest::kCarolId)->GetDefectFilterId(), webtest::kAlicePrivateFilterId);
    CRecordTable* list = carol->GetList(kDefects);
    ASSERT_EQ(Ids(list), (std::set<uint32_t>{5, 15, 25, 35}));

    // Defect 7 now passes the session's filter because carol found it, but number 60 is past her
    // group's limit of 44. A change notice has to apply both tests, not just the filter the user
    // picked.
    SetReporter(Defect(7), webtest::kCarolId);
    Defect(7)->SetNumber(60);
    StoreDefect(Defect(7));
    EXPECT_EQ(Ids(list), (std::set<uint32_t>{5, 15, 25, 35}));

    // Defect 8 gets the same reporter but keeps a number inside the group's range, so it passes
    // both tests and joins the cached list.
    SetReporter(Defect(8), webtest::kCarolId);
    StoreDefect(Defect(8));
    EXPECT_EQ(Ids(list), (std::set<uint32_t>{5, 8, 15, 25, 35}));
}

TEST_F(WebSessionNoticeTest, AChangedDefectKeepsItsSortedPlace) {
    CWebSession* alice = LogIn("alice", "alicepw");
    ASSERT_NE(alice, nullptr);
    // Alice's defect list sorts by summary to begin with (the second column).
    CRecordTable* list = alice->GetList(kDefects);
    ASSERT_EQ(list->PrimarySortField(), CDefectTable::kFieldSummary);
    Defect(9)->SetSummary("AAA first of all");
    StoreDefect(Defect(9));
    EXPECT_EQ(list->RecordAt(1), Defect(9));
    Defect(9)->SetSummary("zzz last of all");
    StoreDefect(Defect(9));
    EXPECT_EQ(list->RecordAt(list->Count()), Defect(9));
    // The record was moved, not inserted a second time. An unchanged count shows that the old
    // place was given up on both moves.
    EXPECT_EQ(list->Count(), webtest::kLiveDefectCount);
    // Comparing each neighbour with the next covers the order of the whole list. The result must
    // be below zero, not zero, so no two records may tie in the list's order.
    for (uint32_t i = 1; i < list->Count(); ++i) {
        EXPECT_LT(list->CompareItems(list->RecordAt(i), list->RecordAt(i + 1)), 0) << i;
    }
}

TEST_F(WebSessionNoticeTest, ADeletedDefectLeavesTheListsWithItsMirror) {
    CWebSession* alice = LogIn("alice", "alicepw");
    ASSERT_NE(alice, nullptr);
    CRecordTable* defects = alice->GetList(kDefects);
    CRecordTable* tasks = alice->GetList(kTasks);
    // Defects 9 and 13 both belong to alice's assigned series, so each deletion should also cost
    // her one to-do line. The count is taken before either happens.
    const uint32_t taskCount = tasks->Count();

    // Marked deleted: the change notice takes it out.
    Document().Defects().DeleteRecord(Defect(9), true);
    Document().NotifyDefectChanged(Defect(9), 0);
    EXPECT_EQ(Ids(defects).count(9), 0u);
    EXPECT_EQ(tasks->Count(), taskCount - 1);

    // Deleted from the file: the delete notice.
    CDefectRecord* gone = Defect(13);
    ASSERT_EQ(Document().Defects().DeleteRecord(gone, false), dbNoError);
    // The notice is given the record after it has left the table, so the object has to stay
    // readable until the sessions have heard. They need it to find the entry in their lists.
    Document().NotifyRecordDeleted(kDefects, gone);
    EXPECT_EQ(Ids(defects).count(13), 0u);
    EXPECT_EQ(tasks->Count(), taskCount - 2);
    EXPECT_EQ(defects->Count(), webtest::kLiveDefectCount - 2);
}

TEST_F(WebSessionNoticeTest, AGroupThatDeniesARightReloadsTheRights) {
    CWebSession* carol = LogIn("carol", "carolpw");
    CWebSession* alice = LogIn("alice", "alicepw");
    ASSERT_TRUE(carol && alice);
    ASSERT_TRUE(carol->HasRight(kRightViewDefects));
    auto* group = dynamic_cast<CUserGroupRecord*>(
        Document().UserGroups().FindById(webtest::kOwnDefectsGroupId));
    ASSERT_NE(group, nullptr);
    // InsertAt is given an address, so the right goes into an int32_t variable first. The group
    // lists what it denies, so adding an entry takes a right away.
    const int32_t right = kRightViewDefects;
    group->GetDisabledRights().InsertAt(1, CDynamicArray::kEndIndex, &right);
    ASSERT_EQ(Document().UserGroups().UpdateRecord(group), dbNoError);
    // Storing the group does not by itself refresh a session, which keeps its rights loaded. The
    // notice makes carol's session read them again, while her other rights and alice's, from a
    // different group, stay as they were.
    Document().NotifyUserGroupChanged(group, false);
    EXPECT_FALSE(carol->HasRight(kRightViewDefects));
    EXPECT_TRUE(carol->HasRight(kRightAddDefects));
    EXPECT_TRUE(alice->HasRight(kRightViewDefects));
}

TEST_F(WebSessionNoticeTest, MovingTheUserToAnotherGroupReloadsRightsAndDefects) {
    CWebSession* carol = LogIn("carol", "carolpw");
    ASSERT_NE(carol, nullptr);
    ASSERT_EQ(carol->GetList(kDefects)->Count(), webtest::kCarolVisibleCount);
    CUserRecord* user = User(webtest::kCarolId);
    user->SetGroupId(webtest::kReportReadersGroupId);
    ASSERT_EQ(Document().Users().UpdateRecord(user), dbNoError);
    Document().NotifyUserChanged(user, false);
    // Rights and list contents are separate questions. Carol may no longer view defects, yet
    // GetList still builds a full list for her below, so code that serves a list has to ask for
    // the right itself.
    EXPECT_FALSE(carol->HasRight(kRightViewDefects));
    EXPECT_TRUE(carol->HasRight(kRightViewReports));
    // The report readers see every defect their rights let them list.
    EXPECT_EQ(carol->GetList(kDefects)->Count(), webtest::kLiveDefectCount);
}

// The session of a deleted user has nothing left to serve: it ends once every session heard.
TEST_F(WebSessionNoticeTest, DeletingTheUserEndsTheSession) {
    // The two ways to delete a user send different notices, and both must end the session. Marking
    // comes first because it can be undone for the second round.
    for (bool markOnly : {true, false}) {
        SCOPED_TRACE(markOnly ? "marked deleted" : "deleted from the file");
        CWebSession* alice = LogIn("alice", "alicepw");
        CWebSession* carol = LogIn("carol", "carolpw");
        ASSERT_TRUE(alice && carol);
        carol->SetOpenRecord(kDefects, Defect(5));
        ASSERT_TRUE(carol->HoldsLock());
        // The result is not needed. The call builds alice's user list before the deletion, so that
        // the notice has a cached list to take carol out of.
        alice->GetList(kUsers);
        CUserRecord* user = User(webtest::kCarolId);
        ASSERT_EQ(Document().Users().DeleteRecord(user, markOnly), dbNoError);
        // A marked record is still in the table and is announced as changed; one deleted from the
        // file is announced as deleted.
        if (markOnly) {
            Document().NotifyUserChanged(user, false);
        } else {
            Document().NotifyRecordDeleted(kUsers, user);
        }
        ASSERT_EQ(Document().WebSessions().size(), 1u);
        EXPECT_EQ(WebSessionAt(Document(), 0), alice);
        EXPECT_FALSE(Registered(webtest::kCarolId));
        EXPECT_EQ(Ids(alice->GetList(kUsers)).count(webtest::kCarolId), 0u);
        // Its lock went with it.
        alice->SetOpenRecord(kDefects, Defect(5));
        EXPECT_TRUE(alice->HoldsLock());
        // Without this log-out, alice would still be registered and her log-in in the next round
        // would be refused.
        ASSERT_TRUE(LogOutWebSession(Document(), CookieOf(*alice)));
        if (markOnly) {
            user->SetDeleted(false);  // back for the second round
            ASSERT_EQ(Document().Users().UpdateRecord(user), dbNoError);
        } else {
            break;
        }
    }
}

TEST_F(WebSessionNoticeTest, DeletingTheSessionFilterClearsIt) {
    CWebSession* alice = LogIn("alice", "alicepw");
    ASSERT_NE(alice, nullptr);
    alice->SetFilter(webtest::kPublicFilterId, false);
    // Twelve is the size of alice's assigned series 1, 5 ... 45, so the filter is known to be at
    // work before it is deleted.
    ASSERT_EQ(alice->GetList(kDefects)->Count(), 12u);  // assigned to alice
    CRecord* filter = Document().Filters().FindById(webtest::kPublicFilterId);
    ASSERT_EQ(Document().Filters().DeleteRecord(filter, false), dbNoError);
    Document().NotifyRecordDeleted(kFilters, filter);
    // The filter must vanish from every place that remembers it: the session's id and pointer, the
    // user record and the defect list, which goes from 12 entries back to all live defects. A
    // leftover pointer would refer to a deleted record.
    EXPECT_EQ(alice->GetFilterId(), 0u);
    EXPECT_EQ(alice->GetFilter(), nullptr);
    EXPECT_EQ(User(webtest::kAliceId)->GetDefectFilterId(), 0u);
    EXPECT_EQ(alice->GetList(kDefects)->Count(), webtest::kLiveDefectCount);
    EXPECT_EQ(Ids(alice->GetList(kFilters)), (std::set<uint32_t>{webtest::kAlicePrivateFilterId}));
}

TEST_F(WebSessionNoticeTest, AFilterMadeSharedLeavesItsOwnersList) {
    CWebSession* alice = LogIn("alice", "alicepw");
    CWebSession* bob = LogIn("bob", "bobpw");
    ASSERT_TRUE(alice && bob);
    // Asking for the list now also caches it, so the later checks show that a notice can add a
    // filter to a list already built.
    ASSERT_EQ(Ids(bob->GetList(kFilters)), (std::set<uint32_t>{webtest::kPublicFilterId}));
    auto* filter = dynamic_cast<CFilterRecord*>(
        Document().Filters().FindById(webtest::kAlicePrivateFilterId));
    // A shared filter is listed for nobody, not even its owner, so alice loses it at the notice.
    // Made public below, it appears for her and for bob, who never had it.
    filter->SetSharing(CSharedRecord::kSharingShared);
    ASSERT_EQ(Document().Filters().UpdateRecord(filter), dbNoError);
    Document().NotifyFilterChanged(filter, false);
    EXPECT_EQ(Ids(alice->GetList(kFilters)), (std::set<uint32_t>{webtest::kPublicFilterId}));
    filter->SetSharing(CSharedRecord::kSharingPublic);
    ASSERT_EQ(Document().Filters().UpdateRecord(filter), dbNoError);
    Document().NotifyFilterChanged(filter, false);
    const std::set<uint32_t> both = {webtest::kPublicFilterId, webtest::kAlicePrivateFilterId};
    EXPECT_EQ(Ids(alice->GetList(kFilters)), both);
    EXPECT_EQ(Ids(bob->GetList(kFilters)), both);
}

TEST_F(WebSessionNoticeTest, AddedRecordsJoinTheListsThatMayShowThem) {
    CWebSession* alice = LogIn("alice", "alicepw");
    CWebSession* bob = LogIn("bob", "bobpw");
    ASSERT_TRUE(alice && bob);
    CRecordTable* aliceTasks = alice->GetList(kTasks);
    CRecordTable* bobTasks = bob->GetList(kTasks);
    const uint32_t aliceBefore = aliceTasks->Count();
    const uint32_t bobBefore = bobTasks->Count();
    // These results are dropped on purpose. A list has to be built before a notice can change it;
    // one built later would read the finished table and prove nothing about the notices.
    alice->GetList(kFilters);
    bob->GetList(kFilters);
    alice->GetList(kCustomers);
    alice->GetList(kUsers);

    // A task for bob alone, and one for everybody.
    for (int16_t audience : {CTaskRecord::kOwnUserOnly, int16_t{1}}) {
        // The table creates the record, but it only becomes part of the table with AddRecord. The
        // notice comes last, when the task is complete and stored.
        auto* task = static_cast<CTaskRecord*>(Document().Tasks().CreateRecord());
        task->SetKind(CTaskRecord::kReminder);
        task->SetUserId(webtest::kBobId);
        task->SetAudience(audience);
        task->SetToDoText("Call back");
        ASSERT_EQ(Document().Tasks().AddRecord(task), dbNoError);
        Document().NotifyTaskAdded(task);
    }
    // Of the two tasks, both meant for bob, alice sees only the one with audience 1, so her count
    // grows by one and his by two.
    EXPECT_EQ(aliceTasks->Count(), aliceBefore + 1);
    EXPECT_EQ(bobTasks->Count(), bobBefore + 2);

    // A private filter of bob's.
    auto* filter = static_cast<CFilterRecord*>(Document().Filters().CreateRecord());
    filter->SetName("Bob's");
    filter->SetOwnerId(webtest::kBobId);
    filter->SetSharing(CSharedRecord::kSharingPrivate);
    ASSERT_EQ(Document().Filters().AddRecord(filter), dbNoError);
    Document().NotifyFilterAdded(filter);
    EXPECT_EQ(Ids(bob->GetList(kFilters)).count(filter->Id()), 1u);
    EXPECT_EQ(Ids(alice->GetList(kFilters)).count(filter->Id()), 0u);

    // A customer goes to the customer list only.
    auto* customer = static_cast<CUserRecord*>(Document().Users().CreateRecord());
    customer->SetLastName("Buyer");
    customer->SetCustomer(true);
    ASSERT_EQ(Document().Users().AddRecord(customer), dbNoError);
    Document().NotifyUserAdded(customer);
    EXPECT_EQ(Ids(alice->GetList(kCustomers)), (std::set<uint32_t>{webtest::kAnnId, customer->Id()}));
    EXPECT_EQ(Ids(alice->GetList(kUsers)).count(customer->Id()), 0u);
    // Made a user, it moves over.
    customer->SetCustomer(false);
    ASSERT_EQ(Document().Users().UpdateRecord(customer), dbNoError);
    // One change notice has to do two things: take the person out of the customer list and put
    // them into the user list.
    Document().NotifyUserChanged(customer, false);
    EXPECT_EQ(Ids(alice->GetList(kCustomers)), (std::set<uint32_t>{webtest::kAnnId}));
    EXPECT_EQ(Ids(alice->GetList(kUsers)).count(customer->Id()), 1u);
}

TEST_F(WebSessionNoticeTest, ToDoListsLeaveOutOthersPrivateTasksAndDeletedDefects) {
    // The tasks are added before any log-in and without a notice, so this covers the building of a
    // list. The joining of records to a list already built is covered by the test above.
    for (int16_t audience : {CTaskRecord::kOwnUserOnly, int16_t{1}}) {
        auto* task = static_cast<CTaskRecord*>(Document().Tasks().CreateRecord());
        task->SetKind(CTaskRecord::kReminder);
        task->SetUserId(webtest::kBobId);
        task->SetAudience(audience);
        ASSERT_EQ(Document().Tasks().AddRecord(task), dbNoError);
    }
    // A deleted defect assigned to alice gets no mirror.
    CDefectRecord* deleted = Defect(webtest::kDeletedDefect);
    ASSERT_TRUE(deleted->IsDeleted());
    CWebSession* alice = LogIn("alice", "alicepw");
    CWebSession* bob = LogIn("bob", "bobpw");
    ASSERT_TRUE(alice && bob);
    uint32_t aliceOwn = 0;
    CRecordTable* tasks = alice->GetList(kTasks);
    for (uint32_t i = 1; i <= tasks->Count(); ++i) {
        auto* item = static_cast<CTaskRecord*>(tasks->RecordAt(i));
        if (!item->IsDefectItem()) {
            ++aliceOwn;
            EXPECT_EQ(item->GetAudience(), 1);
        } else {
            EXPECT_FALSE(item->GetMirroredDefect()->IsDeleted());
        }
    }
    // Alice gets the audience 1 task but not the one for bob alone. Bob gets both, plus one mirror
    // for each of his 11 assigned defects, which makes 13.
    EXPECT_EQ(aliceOwn, 1u);
    EXPECT_EQ(bob->GetList(kTasks)->Count(), 2u + 11u);
}

// ---- The open record ---------------------------------------------------------------------------

using WebSessionLockTest = WebSessionTest;

TEST_F(WebSessionLockTest, ARecordOpenElsewhereIsInUseWithTheHoldersName) {
    CWebSession* alice = LogIn("alice", "alicepw");
    CWebSession* carol = LogIn("carol", "carolpw");
    ASSERT_TRUE(alice && carol);
    CDefectRecord* defect = Defect(5);
    alice->SetOpenRecord(kDefects, defect);
    EXPECT_TRUE(alice->HoldsLock());
    // Filled beforehand so that the check below shows the name being cleared when nobody else
    // holds the record.
    std::string name = "x";
    EXPECT_FALSE(alice->GetInUseBy(name));
    EXPECT_EQ(name, "");
    EXPECT_EQ(alice->GetOpenRecord(kDefects), defect);
    EXPECT_EQ(alice->GetOpenRecord(kUsers), nullptr);
    // What the defect was when the lock was taken.
    ASSERT_NE(alice->GetDefectAtOpen(), nullptr);
    EXPECT_EQ(alice->GetDefectAtOpen()->GetSummary(), defect->GetSummary());
    EXPECT_EQ(alice->GetAssigneeAtOpen(), User(webtest::kAliceId));

    // Opening a record that is locked elsewhere does not fail loudly: the call returns nothing.
    // The caller has to ask HoldsLock() or GetInUseBy() before allowing an edit, and there is no
    // copy of the defect without the lock.
    carol->SetOpenRecord(kDefects, defect);
    EXPECT_FALSE(carol->HoldsLock());
    EXPECT_TRUE(carol->GetInUseBy(name));
    EXPECT_EQ(name, "alice");
    EXPECT_EQ(carol->GetDefectAtOpen(), nullptr);

    // Once alice lets go, carol's next try takes it.
    alice->SetOpenRecord(0, nullptr);
    EXPECT_FALSE(alice->HoldsLock());
    EXPECT_EQ(alice->GetOpenRecord(kDefects), nullptr);
    carol->SetOpenRecord(kDefects, defect);
    EXPECT_TRUE(carol->HoldsLock());
    EXPECT_FALSE(carol->GetInUseBy(name));
}

TEST_F(WebSessionLockTest, ReleasingDropsAnEditNotSaved) {
    CWebSession* alice = LogIn("alice", "alicepw");
    ASSERT_NE(alice, nullptr);
    CDefectRecord* defect = Defect(6);
    // A copy of the text is needed, because the edit below changes the same record object in
    // memory.
    const std::string stored = defect->GetSummary();
    alice->SetOpenRecord(kDefects, defect);
    ASSERT_TRUE(alice->HoldsLock());
    defect->SetSummary("edited, never saved");
    // Opening another record releases this one too.
    alice->SetOpenRecord(kDefects, Defect(7));
    EXPECT_EQ(defect->GetSummary(), stored);
    Defect(7)->SetSummary("edited too");
    alice->SetOpenRecord(0, nullptr);
    EXPECT_NE(Defect(7)->GetSummary(), "edited too");
    // A saved edit stays.
    alice->SetOpenRecord(kDefects, defect);
    defect->SetSummary("saved");
    // Release puts the record back to its stored state, so an edit survives only if UpdateRecord
    // runs before the lock is given up.
    ASSERT_EQ(Document().Defects().UpdateRecord(defect), dbNoError);
    alice->SetOpenRecord(0, nullptr);
    EXPECT_EQ(defect->GetSummary(), "saved");
}

TEST_F(WebSessionLockTest, ANewRecordTakesNoLockAndIsDestroyedWhenReleased) {
    CWebSession* alice = LogIn("alice", "alicepw");
    ASSERT_NE(alice, nullptr);
    // The sanitizer's leak check tells whether the release destroyed it.
    CRecord* fresh = Document().Defects().CreateRecord();
    // The session takes ownership of a record that is not in a table yet and destroys it on
    // release, so the pointer must not be used afterwards. A record from a table is only locked
    // and stays with its table.
    alice->SetOpenRecord(kDefects, fresh);
    // Having no lock does not mean that somebody else has it. For a new record both HoldsLock()
    // and GetInUseBy() answer false.
    EXPECT_FALSE(alice->HoldsLock());
    std::string name;
    EXPECT_FALSE(alice->GetInUseBy(name));
    EXPECT_EQ(alice->GetOpenRecord(kDefects), fresh);
    alice->SetOpenRecord(0, nullptr);
    EXPECT_EQ(alice->GetOpenRecord(kDefects), nullptr);
    // One still open when the session ends goes with the session.
    alice->SetOpenRecord(kUsers, Document().Users().CreateRecord());
    ASSERT_TRUE(LogOutWebSession(Document(), CookieOf(*alice)));
}

TEST_F(WebSessionLockTest, AUserRecordKeepsItsGroupFromWhenTheLockWasTaken) {
    CWebSession* alice = LogIn("alice", "alicepw");
    ASSERT_NE(alice, nullptr);
    CUserRecord* bob = User(webtest::kBobId);
    alice->SetOpenRecord(kUsers, bob);
    ASSERT_TRUE(alice->HoldsLock());
    EXPECT_EQ(alice->GetGroupAtOpen(), webtest::kReportReadersGroupId);
    // Starts as the opposite of the expected answer, so a call that left it untouched would fail
    // the test. The later lock checks start from true for the same reason, since they expect
    // false.
    bool locked = false;
    ASSERT_EQ(Document().GetRecordStore()->IsRecordLocked(kUsers, webtest::kBobId, locked),
              dbNoError);
    EXPECT_TRUE(locked);
}

TEST_F(WebSessionLockTest, DeletingTheOpenRecordReleasesIt) {
    CWebSession* alice = LogIn("alice", "alicepw");
    ASSERT_NE(alice, nullptr);
    CDefectRecord* defect = Defect(10);
    alice->SetOpenRecord(kDefects, defect);
    ASSERT_TRUE(alice->HoldsLock());
    ASSERT_EQ(Document().Defects().DeleteRecord(defect, false), dbNoError);
    Document().NotifyRecordDeleted(kDefects, defect);
    EXPECT_EQ(alice->GetOpenRecord(kDefects), nullptr);
    EXPECT_FALSE(alice->HoldsLock());
    bool locked = true;
    // The store is asked as well as the session, because a lock left in the file would keep the id
    // taken even after the session forgot it.
    ASSERT_EQ(Document().GetRecordStore()->IsRecordLocked(kDefects, 10, locked), dbNoError);
    EXPECT_FALSE(locked);
}

TEST_F(WebSessionLockTest, AnEndedSessionFreesItsLock) {
    CWebSession* alice = LogIn("alice", "alicepw");
    CWebSession* carol = LogIn("carol", "carolpw");
    ASSERT_TRUE(alice && carol);
    alice->SetOpenRecord(kDefects, Defect(5));
    ASSERT_TRUE(alice->HoldsLock());
    ASSERT_TRUE(LogOutWebSession(Document(), CookieOf(*alice)));
    carol->SetOpenRecord(kDefects, Defect(5));
    EXPECT_TRUE(carol->HoldsLock());
}

// ---- Idle expiry -------------------------------------------------------------------------------

using WebSessionExpiryTest = WebSessionTest;

TEST_F(WebSessionExpiryTest, ASessionIdleExactlyTheTimeoutIsKeptOneSecondMoreEndsIt) {
    CWebSession* alice = LogIn("alice", "alicepw");
    CWebSession* carol = LogIn("carol", "carolpw");
    ASSERT_TRUE(alice && carol);
    alice->SetOpenRecord(kDefects, Defect(5));
    // The timeout is in seconds and the clock advances in milliseconds. Widening before the
    // multiplication keeps the product from overflowing 32 bits.
    const uint64_t timeout = uint64_t(Document().SessionTimeout()) * 1000;
    ASSERT_GT(timeout, 0u);

    // With a timeout of 600 seconds, carol is touched at 300. At 600 alice has been idle for 600
    // and carol for 300, so both stay; at 601 alice is one second over and only her session ends.
    clock.AdvanceMilliseconds(timeout / 2);
    carol->Touch();
    EXPECT_EQ(carol->GetLastActivityTicks(), clock.Ticks());
    clock.AdvanceMilliseconds(timeout - timeout / 2);
    Document().ExpireIdleSessions();
    ASSERT_EQ(Document().WebSessions().size(), 2u);

    clock.AdvanceMilliseconds(1000);
    Document().ExpireIdleSessions();
    ASSERT_EQ(Document().WebSessions().size(), 1u);
    EXPECT_EQ(WebSessionAt(Document(), 0), carol);
    EXPECT_FALSE(Registered(webtest::kAliceId));
    EXPECT_TRUE(Registered(webtest::kCarolId));
    // Expiry ends a session the way a log-out does: the registration goes, the lock is freed and
    // the user gets a log-out stamp.
    EXPECT_NE(User(webtest::kAliceId)->GetLastLogout(), 0u);
    EXPECT_EQ(User(webtest::kCarolId)->GetLastLogout(), 0u);
    bool locked = true;
    ASSERT_EQ(Document().GetRecordStore()->IsRecordLocked(kDefects, 5, locked), dbNoError);
    EXPECT_FALSE(locked);

    // The stamp is in the file.
    EXPECT_EQ(StoredUser(webtest::kAliceId)->GetLastLogout(),
              User(webtest::kAliceId)->GetLastLogout());
}

// ---- The cookie guessing limit -----------------------------------------------------------------

using WebSessionCookieTest = WebSessionTest;

// Throws what RequireWebSession throws for a cookie; 0 when it found the session.
int Required(CDBDoc& document, uint32_t cookie) {
    // RequireWebSession returns the session or throws a bare WireStatus value. Turning that into a
    // number lets a test compare results in one line; an exception of another type passes through
    // and fails the test.
    try {
        RequireWebSession(document, cookie);
        return 0;
    } catch (wire::WireStatus status) {
        return static_cast<int>(status);
    }
}

constexpr int kNotLoggedIn = static_cast<int>(wire::WireStatus::NotLoggedIn);
// The status thrown once the limit is reached. It differs from NotLoggedIn, so the tests can tell
// a closed door from an unknown cookie.
constexpr int kNoReply = static_cast<int>(wire::WireStatus::NetworkError);

TEST_F(WebSessionCookieTest, AHundredUnknownCookiesInAMinuteCloseTheDoorForAMinute) {
    CWebSession* alice = LogIn("alice", "alicepw");
    ASSERT_NE(alice, nullptr);
    const uint32_t good = CookieOf(*alice);
    const uint32_t forged = wire::PackLoginCookie(static_cast<uint16_t>(alice->Counter() + 1),
                                                  alice->Number(), kPort);
    for (int i = 0; i < 100; ++i) {
        // Each round adds i to the upper 16 bits, so i = 3 adds 0x30000. The hundred cookies all
        // differ and still count towards one limit.
        ASSERT_EQ(Required(Document(), forged + (uint32_t(i) << 16)), kNotLoggedIn) << i;
        // A hundred steps of 500 milliseconds make 50 seconds, so all the answers fall within one
        // minute.
        clock.AdvanceMilliseconds(500);
    }
    EXPECT_EQ(Required(Document(), forged), kNoReply);
    // The session itself is still served.
    EXPECT_EQ(Required(Document(), good), 0);
    EXPECT_EQ(&RequireWebSession(Document(), good), alice);
    clock.AdvanceMilliseconds(59'000);
    EXPECT_EQ(Required(Document(), forged), kNoReply);
    // Together with the 59 seconds before, a full minute has passed since the first refusal. The
    // attempt made at 59 seconds was refused as well but did not keep the door closed any longer.
    clock.AdvanceMilliseconds(1'000);
    EXPECT_EQ(Required(Document(), forged), kNotLoggedIn);
}

TEST_F(WebSessionCookieTest, AnswersSpreadOverMoreThanAMinuteKeepTheDoorOpen) {
    const uint32_t forged = wire::PackLoginCookie(1, 1, kPort);
    // The same cookie is answered 300 times over 183 seconds, three times the limit in total. Only
    // the number of answers within a minute may close the door, not the total.
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(Required(Document(), forged), kNotLoggedIn) << i;
        clock.AdvanceMilliseconds(610);  // 100 answers take 61 seconds
    }
}

// ---- Columns, sorting and paging ---------------------------------------------------------------

using WebSessionListTest = WebSessionTest;

TEST_F(WebSessionListTest, PositionsCountTheShownColumnsWhileTheUserKeepsIds) {
    CWebSession* alice = LogIn("alice", "alicepw");
    ASSERT_NE(alice, nullptr);
    CUserRecord* user = User(webtest::kAliceId);
    // A new user's defect list shows five columns and sorts by the second.
    EXPECT_EQ(alice->GetColumnList(kDefects), (std::vector<uint16_t>{1, 2, 4, 5, 6}));
    // The session speaks in positions among the shown columns, counted from 1, while the user
    // record stores column ids. For the columns 1, 2, 4, 5, 6, position 3 means id 4, as the next
    // step shows.
    EXPECT_EQ(alice->GetSortColumn(kDefects), 2);
    EXPECT_EQ(alice->GetSecondarySortColumn(kDefects), -1);
    EXPECT_EQ(alice->GetSortDirection(kDefects), 1);

    alice->SetSortColumn(kDefects, 3);
    alice->SetSecondarySortColumn(kDefects, 1);
    EXPECT_EQ(user->GetSortColumn(kDefects), 4);
    EXPECT_EQ(user->GetSecondarySortColumn(kDefects), 1);
    EXPECT_EQ(alice->GetSortColumn(kDefects), 3);
    EXPECT_EQ(alice->GetSecondarySortColumn(kDefects), 1);

    // Columns moved: the positions follow the ids.
    alice->SetColumnList(kDefects, {6, 4, 1});
    EXPECT_EQ(alice->GetColumnList(kDefects), (std::vector<uint16_t>{6, 4, 1}));
    EXPECT_EQ(user->GetColumnList(kDefects)->Count(), 10u);
    // The ids 4 and 1 are unchanged in the user record. In the new order 6, 4, 1 they stand at
    // positions 2 and 3.
    EXPECT_EQ(alice->GetSortColumn(kDefects), 2);
    EXPECT_EQ(alice->GetSecondarySortColumn(kDefects), 3);
    CRecordTable* list = alice->GetList(kDefects);
    EXPECT_EQ(list->PrimarySortField(), 4);
    EXPECT_EQ(list->SecondarySortField(), 1);

    // A sort column no longer shown has no position, and the list sorts by the number.
    alice->SetColumnList(kDefects, {2, 5});
    EXPECT_EQ(alice->GetSortColumn(kDefects), 0);
    EXPECT_EQ(alice->GetSecondarySortColumn(kDefects), -1);
    // The list was already built with the old sorting, so it has to be rebuilt to follow the new
    // columns. The rebuild reuses the same object, and the pointer fetched above stays good.
    alice->RebuildList(kDefects);
    EXPECT_EQ(list->PrimarySortField(), CDefectTable::kFieldNumber);
    EXPECT_EQ(list->SecondarySortField(), CRecordTable::kNoSortField);
    EXPECT_EQ(list->RecordAt(1), Defect(1));

    // A position outside the shown columns stores none.
    alice->SetSortColumn(kDefects, 3);
    alice->SetSecondarySortColumn(kDefects, 0);
    // Only two columns are shown, so position 3 is past the end, and 0 lies before the first
    // position. Both are stored as -1, though the session then reports a missing primary column as
    // 0.
    EXPECT_EQ(user->GetSortColumn(kDefects), -1);
    EXPECT_EQ(user->GetSecondarySortColumn(kDefects), -1);
    EXPECT_EQ(alice->GetSortColumn(kDefects), 0);

    EXPECT_TRUE(alice->HasColumnList(kCustomers));
    EXPECT_TRUE(alice->HasColumnList(kTasks));
    EXPECT_FALSE(alice->HasColumnList(FourCharCode("type")));
    EXPECT_TRUE(alice->GetColumnList(FourCharCode("type")).empty());
}

TEST_F(WebSessionListTest, ASortChangeAndRebuildResortsTheGroupList) {
    CWebSession* alice = LogIn("alice", "alicepw");
    ASSERT_NE(alice, nullptr);
    CRecordTable* groups = alice->GetList(kGroups);
    ASSERT_EQ(groups->Count(), webtest::kGroupCount);
    std::string first;
    groups->RecordAt(1)->GetName(first);
    alice->SetSortDirection(kGroups, CRecordTable::kSortDescending);
    alice->RebuildList(kGroups);
    EXPECT_EQ(alice->GetList(kGroups), groups);
    std::string last;
    groups->RecordAt(groups->Count())->GetName(last);
    // The name that came first in ascending order must now come last, which shows that the list
    // was really turned round and not just marked as descending.
    EXPECT_EQ(last, first);
    for (uint32_t i = 1; i < groups->Count(); ++i) {
        // CompareItems follows the list's direction: a record that stands earlier still compares
        // as less, even when the sort is descending.
        EXPECT_LT(groups->CompareItems(groups->RecordAt(i), groups->RecordAt(i + 1)), 0);
    }
}

TEST_F(WebSessionListTest, ListStartsAreKeptPerTable) {
    CWebSession* alice = LogIn("alice", "alicepw");
    ASSERT_NE(alice, nullptr);
    const uint32_t codes[] = {kDefects, kCustomers, kUsers, kGroups,
                              kConfigs, kFilters,   kReports, kTasks};
    for (uint32_t code : codes) EXPECT_EQ(alice->GetListStart(code), 1u);
    alice->SetListStart(kFilters, 21);
    EXPECT_EQ(alice->GetListStart(kFilters), 21u);
    EXPECT_EQ(alice->GetListStart(kDefects), 1u);
    // Setting a start for an unknown table is ignored, and reading it gives 0. That cannot be
    // mistaken for a real start, because those begin at 1.
    alice->SetListStart(FourCharCode("type"), 5);
    EXPECT_EQ(alice->GetListStart(FourCharCode("type")), 0u);
}

TEST_F(WebSessionListTest, SetFilterChangesTheUserRecordOnlyInMemory) {
    CWebSession* bob = LogIn("bob", "bobpw");
    ASSERT_NE(bob, nullptr);
    bob->SetFilter(webtest::kPublicFilterId, true);
    EXPECT_EQ(bob->GetList(kDefects)->Count(), 12u);
    // The filter has reached bob's record in memory, but the copy in the file still has none. It
    // is written only when SaveUserRecord is called.
    EXPECT_EQ(StoredUser(webtest::kBobId)->GetDefectFilterId(), 0u);
    // An id no filter has clears it.
    bob->SetFilter(999, true);
    EXPECT_EQ(bob->GetFilterId(), 0u);
    EXPECT_EQ(bob->GetList(kDefects)->Count(), webtest::kLiveDefectCount);
    // The stored filter is the session's from the start.
    bob->SetFilter(webtest::kPublicFilterId, false);
    ASSERT_TRUE(bob->SaveUserRecord());
    ASSERT_TRUE(LogOutWebSession(Document(), CookieOf(*bob)));
    // The old pointer died with the log-out, so it is replaced here. The filter can now only have
    // come from the saved user record.
    bob = LogIn("bob", "bobpw");
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(bob->GetFilterId(), webtest::kPublicFilterId);
}

TEST_F(WebSessionListTest, TheGroupDecidesWhatTheUserSeesTheFilterWhatIsListed) {
    CWebSession* alice = LogIn("alice", "alicepw");
    CWebSession* carol = LogIn("carol", "carolpw");
    ASSERT_TRUE(alice && carol);
    carol->SetFilter(webtest::kPublicFilterId, false);  // assigned to alice
    struct Case {
        uint32_t defect;
        bool carolSees;    // own defects within the group filter
        bool carolLists;   // and assigned to alice
    };
    // Alice's assigned series contains 5, 9, 25 and 45, but not 15. So 15 is visible to carol yet
    // not listed, while 9 and 45 match her filter and are still kept out by her group.
    const Case cases[] = {
        {5, true, true},    {15, true, false},  {25, true, true},
        {45, false, false},  // hers, beyond the group filter
        {9, false, false},   // not hers
        {46, false, false},  // deleted
    };
    for (const Case& c : cases) {
        CDefectRecord* defect = Defect(c.defect);
        ASSERT_NE(defect, nullptr);
        EXPECT_EQ(carol->VisibleToUser(*defect), c.carolSees) << c.defect;
        EXPECT_EQ(carol->PassesDefectTests(*defect), c.carolLists) << c.defect;
        EXPECT_EQ(alice->VisibleToUser(*defect), c.defect != webtest::kDeletedDefect) << c.defect;
    }
    // The built list has to agree with the two rows above that pass both tests, so building and
    // checking single defects follow the same rules.
    EXPECT_EQ(Ids(carol->GetList(kDefects)), (std::set<uint32_t>{5, 25}));
}

}  // namespace
