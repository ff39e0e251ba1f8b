// Web sessions on the web test project: log-in, rights, the cached lists and how change notices
// keep them, the open record's lock, idle expiry and the cookie guessing limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/document/DBDoc.h"
#include "core/RecordTable.h"
#include "core/store/RecordStore.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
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

constexpr uint32_t kDefects = FourCharCode("dfct");
constexpr uint32_t kCustomers = FourCharCode("cust");
constexpr uint32_t kUsers = FourCharCode("user");
constexpr uint32_t kGroups = FourCharCode("ugrp");
constexpr uint32_t kConfigs = FourCharCode("scfg");
constexpr uint32_t kFilters = FourCharCode("dflt");
constexpr uint32_t kReports = FourCharCode("rprt");
constexpr uint32_t kTasks = FourCharCode("task");
constexpr uint16_t kPort = 99;

class WebSessionTest : public servertest::WebProjectTest {
protected:
    // A new session made by WebLogin; fails the test when the log-in is refused.
    CWebSession* LogIn(const std::string& user, const std::string& password) {
        uint32_t cookie = 0;
        const WebLoginResult result = WebLogin(Document(), user, password, kPort, cookie);
        EXPECT_EQ(result, WebLoginResult::LoggedIn) << user;
        CWebSession* session = FindWebSession(Document(), cookie);
        EXPECT_NE(session, nullptr) << user;
        return session;
    }

    uint32_t CookieOf(const CWebSession& session) {
        return wire::PackLoginCookie(session.Counter(), session.Number(),
                                     wire::CookiePortByte(kPort));
    }

    CDefectRecord* Defect(uint32_t id) {
        return dynamic_cast<CDefectRecord*>(Document().Defects().FindById(id));
    }
    CUserRecord* User(uint32_t id) {
        return dynamic_cast<CUserRecord*>(Document().Users().FindById(id));
    }

    bool Registered(uint32_t userId) {
        bool registered = false;
        EXPECT_EQ(Document().GetRecordStore()->IsUserRegistered(userId, registered), dbNoError);
        return registered;
    }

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
    const Case cases[] = {
        {"alice", "alicepw", WebLoginResult::LoggedIn},
        {"ALICE", "ALICEPW", WebLoginResult::LoggedIn},
        {"alice", "alicepx", WebLoginResult::WrongPassword},
        {"alice", "alicepw2", WebLoginResult::WrongPassword},
        {"nobody", "alicepw", WebLoginResult::UnknownUser},
        {"", "", WebLoginResult::UnknownUser},
    };
    for (const Case& c : cases) {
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
    EXPECT_EQ(session, WebSessionAt(Document(), 0));
    EXPECT_EQ(session->GetUserId(), webtest::kAliceId);
    EXPECT_GE(session->Number(), 1);
    EXPECT_EQ(wire::UnpackLoginCookie(cookie).portByte, kPort);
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
    EXPECT_EQ(second, 0u);
    uint32_t found = 0;
    EXPECT_EQ(FindWebLogin(Document(), "carol", "CAROLPW", kPort, found), WebLoginResult::LoggedIn);
    EXPECT_EQ(found, first);
    EXPECT_EQ(FindWebLogin(Document(), "carol", "wrong", kPort, found),
              WebLoginResult::WrongPassword);
    EXPECT_EQ(Document().WebSessions().size(), 1u);
    EXPECT_EQ(FindWebLogin(Document(), "alice", "alicepw", kPort, found),
              WebLoginResult::AlreadyLoggedIn);
}

TEST_F(WebSessionTest, AUserLoggedInAtTheDesktopCannotLogInThroughTheWeb) {
    uint32_t cookie = 0;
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
    const uint32_t otherCounter = wire::PackLoginCookie(
        static_cast<uint16_t>(alice->Counter() + 1), alice->Number(), kPort);
    EXPECT_EQ(FindWebSession(Document(), otherCounter), nullptr);
    // The port byte does not take part.
    EXPECT_EQ(FindWebSession(Document(), wire::PackLoginCookie(alice->Counter(), alice->Number(),
                                                               7)),
              alice);
}


// ---- Rights ------------------------------------------------------------------------------------

TEST_F(WebSessionTest, RightsComeFromTheUsersGroup) {
    CWebSession* alice = LogIn("alice", "alicepw");
    CWebSession* bob = LogIn("bob", "bobpw");
    CWebSession* carol = LogIn("carol", "carolpw");
    ASSERT_TRUE(alice && bob && carol);
    for (int right = 1; right <= CWebSession::kRightCount; ++right) {
        EXPECT_TRUE(alice->HasRight(right)) << right;
        EXPECT_TRUE(carol->HasRight(right)) << right;
        EXPECT_EQ(bob->HasRight(right), right == 23) << right;
    }
    for (int outside : {-1, 68, 1000}) EXPECT_FALSE(alice->HasRight(outside));
    EXPECT_TRUE(bob->HasRight(0));
    const uint32_t codes[] = {kDefects, kCustomers, kUsers, kGroups,
                              kConfigs, kFilters,   kReports, kTasks};
    for (uint32_t code : codes) {
        EXPECT_TRUE(alice->CanOpenList(code));
        EXPECT_EQ(bob->CanOpenList(code), code == kReports);
    }
    EXPECT_FALSE(alice->CanOpenList(FourCharCode("type")));
}

// ---- Lists -------------------------------------------------------------------------------------

TEST_F(WebSessionTest, EachListHoldsWhatTheUserMaySee) {
    CWebSession* alice = LogIn("alice", "alicepw");
    CWebSession* carol = LogIn("carol", "carolpw");
    ASSERT_TRUE(alice && carol);

    EXPECT_EQ(alice->GetList(kDefects)->Count(), webtest::kLiveDefectCount);
    EXPECT_EQ(Ids(alice->GetList(kDefects)).count(webtest::kDeletedDefect), 0u);
    EXPECT_EQ(Ids(carol->GetList(kDefects)), (std::set<uint32_t>{5, 15, 25, 35}));

    const std::set<uint32_t> people = {webtest::kDemoId, webtest::kAliceId, webtest::kBobId,
                                       webtest::kCarolId};
    EXPECT_EQ(Ids(alice->GetList(kUsers)), people);
    EXPECT_TRUE(Ids(alice->GetList(kCustomers)).empty());
    EXPECT_EQ(alice->GetList(kGroups)->Count(), 3u);
    // Shared filters are never listed; private ones only to their owner.
    EXPECT_EQ(Ids(alice->GetList(kFilters)),
              (std::set<uint32_t>{webtest::kPublicFilterId, webtest::kAlicePrivateFilterId}));
    EXPECT_EQ(Ids(carol->GetList(kFilters)), (std::set<uint32_t>{webtest::kPublicFilterId}));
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
        EXPECT_GT(item->Id(), 0x80000000u);
        mirrored.insert(item->GetMirroredDefect()->Id());
    }
    std::set<uint32_t> expected;
    for (uint32_t n = 1; n <= 45; n += 4) expected.insert(n);
    EXPECT_EQ(mirrored.size(), 12u);
    EXPECT_EQ(mirrored, expected);
}

}  // namespace
