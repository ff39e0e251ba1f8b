// The demo project: what MakeDemoProject stores, read back by a fresh document as the program
// would read it, and `kntool demo` as a process with a registry of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "document/prefs/Preferences.h"
#include "platform/File.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ListItem.h"
#include "records/project/AccessControl.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/StoredValue.h"
#include "support/TempDir.h"
#include "tools/demo/DemoProject.h"

namespace {

constexpr uint32_t kMisc = FourCharCode("misc");

// A null user and a user without a login both give an empty string, so the defect rows can write
// "" for nobody.
std::string LoginOf(CUserRecord* user) {
    std::string login;
    if (user != nullptr) user->GetLoginName(login);
    return login;
}

// Nothing is made in SetUp: some tests want path_ still free, or let kntool make the file.
// document_ is declared last and so destroyed before the folder.
class DemoProjectTest : public testing::Test {
protected:
    // Makes the demo at path_ and attaches a fresh document to it, its users and groups loaded.
    void MakeAndAttach() {
        std::string error;
        ASSERT_TRUE(MakeDemoProject(path_, &error)) << error;
        ASSERT_EQ(document_.AttachFile(path_), dbNoError);
    }

    CUserRecord* User(const char* login) { return document_.Users().FindByLoginName(login); }

    TempDir dir_;
    std::string path_ = dir_.File("Demo.knr");
    CDBDoc document_;
};

TEST_F(DemoProjectTest, ThreeUsersLogInWithTheirOwnPasswords) {
    MakeAndAttach();
    CAccessControl& access = *document_.GetAccessControl();
    EXPECT_EQ(access.GetMode(), CAccessControl::kMultiUser);
    // Three users and one customer share the table.
    EXPECT_EQ(document_.Users().Count(), 4u);

    struct Case {
        const char* login;
        const char* password;
        const char* group;
    };
    for (const Case& c : {Case{"demo", "demo", "Administration"},
                          Case{"alice", "alice", "Developers"}, Case{"bob", "bob", "Developers"}}) {
        SCOPED_TRACE(c.login);
        CUserRecord* user = nullptr;
        ASSERT_EQ(access.CheckLogin(c.login, c.password, &user), CAccessControl::kLoginAccepted);
        ASSERT_NE(user, nullptr);
        std::string text;
        user->GetFirstName(text);
        EXPECT_EQ(text, c.login);
        user->GetLastName(text);
        EXPECT_EQ(text, "");
        user->GetGroupName(text);
        EXPECT_EQ(text, c.group);
        EXPECT_FALSE(user->IsCustomer());
        // Nobody gets in without a password, nor with another user's.
        EXPECT_EQ(access.CheckLogin(c.login, "", &user), CAccessControl::kLoginWrongPassword);
        // Compared as std::string, since == on the pointers would compare addresses. Bob is tried
        // with alice's password, demo and alice with bob's, so nobody is tried with their own.
        const char* other = std::string(c.password) == "bob" ? "alice" : "bob";
        EXPECT_EQ(access.CheckLogin(c.login, other, &user), CAccessControl::kLoginWrongPassword);
    }
    // The administrator the creation made is demo now, not a second user.
    CUserRecord* user = nullptr;
    EXPECT_EQ(access.CheckLogin("admin", "", &user), CAccessControl::kLoginUnknownName);

    // Nobody stays registered in the file: a station's log-in would otherwise be refused.
    std::vector<uint32_t> registered;
    ASSERT_EQ(document_.GetRecordStore()->GetRegisteredUsers(registered), dbNoError);
    EXPECT_TRUE(registered.empty());
}

TEST_F(DemoProjectTest, OneCustomerWithoutLoginAndAPublicFilterBesideOneOfBobsPrivateOnes) {
    MakeAndAttach();
    std::vector<CUserRecord*> customers;
    for (uint32_t i = 1; i <= document_.Users().Count(); ++i) {
        auto* person = static_cast<CUserRecord*>(document_.Users().RecordAt(i));
        if (person->IsCustomer()) customers.push_back(person);
    }
    ASSERT_EQ(customers.size(), 1u);
    std::string text;
    customers[0]->GetName(text);
    EXPECT_NE(text.find("Reyes"), std::string::npos) << text;
    customers[0]->GetCompany(text);
    EXPECT_EQ(text, "Harbour Freight Lines");
    EXPECT_EQ(LoginOf(customers[0]), "");
    EXPECT_EQ(customers[0]->GetGroupId(), 0u);

    document_.Filters().LoadAll(true);
    ASSERT_EQ(document_.Filters().Count(), 2u);
    struct Case {
        const char* name;
        const char* owner;
        int16_t sharing;
    };
    for (const Case& c : {Case{"Open defects", "demo", CSharedRecord::kSharingPublic},
                          Case{"Mine", "bob", CSharedRecord::kSharingPrivate}}) {
        SCOPED_TRACE(c.name);
        auto* filter = static_cast<CFilterRecord*>(
            document_.FindRecordByName(FourCharCode("dflt"), c.name));
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(filter->GetOwnerId(), User(c.owner)->Id());
        EXPECT_EQ(filter->GetSharing(), c.sharing);
        EXPECT_EQ(filter->GetKind(), 1);
    }
}

// A group lists the rights it takes away, so an empty list of disabled rights leaves its members
// all of them. The number of members together with the IsMember checks shows who belongs to it and
// that nobody else does: two members, alice and bob, leave no room for a third.
TEST_F(DemoProjectTest, DevelopersLoseNoRightAndAdministrationHoldsDemo) {
    MakeAndAttach();
    EXPECT_EQ(document_.UserGroups().Count(), 2u);
    auto* developers = static_cast<CUserGroupRecord*>(
        document_.FindRecordByName(FourCharCode("ugrp"), "Developers"));
    auto* administration = static_cast<CUserGroupRecord*>(
        document_.FindRecordByName(FourCharCode("ugrp"), "Administration"));
    ASSERT_NE(developers, nullptr);
    ASSERT_NE(administration, nullptr);
    EXPECT_EQ(developers->GetDisabledRights().Count(), 0u);
    EXPECT_EQ(developers->GetMembers().Count(), 2u);
    EXPECT_TRUE(developers->IsMember(User("alice")->Id()));
    EXPECT_TRUE(developers->IsMember(User("bob")->Id()));
    EXPECT_EQ(administration->GetMembers().Count(), 1u);
    EXPECT_TRUE(administration->IsMember(User("demo")->Id()));
}

TEST_F(DemoProjectTest, SixDefectsNumberedByTheCounterWithTheirHistories) {
    MakeAndAttach();
    for (uint32_t code : CDBDoc::kPickListCodes) {
        // The items are loaded for the lookups by id at the end of the defect loop. None of those
        // asks for a state, which is compared as a plain value.
        if (code != CListItemTable::kStateList) document_.GetPickList(code)->LoadAll(true);
    }
    document_.Defects().LoadAll(true);
    ASSERT_EQ(document_.Defects().Count(), 6u);

    uint32_t counter = 0;
    ASSERT_EQ(document_.ReadCounter(kMisc, kMiscDefectNumberCounter, counter), dbNoError);
    // The counter holds the last number given, so six defects leave it at 6 and the next one made
    // gets 7.
    EXPECT_EQ(counter, 6u);

    struct Case {
        DefectState state;
        const char* assignedTo;  // "" nobody
        std::vector<DefectEventType> events;
    };
    // Row order is defect number: defect 3 is cases[2]. The assignee follows from the events, as a
    // fix leaves the defect with nobody. Defect 3 ends on a fix and has none; defect 6 is
    // assigned, fixed, closed and reopened, and it takes the final assignment to give it to bob.
    const Case cases[] = {
        {kStateOpen, "bob", {kEventAssign}},
        {kStateOpen, "alice", {kEventAssign, kEventEstimate, kEventComment}},
        {kStateFixed, "", {kEventAssign, kEventFix}},
        {kStatePassedVerification, "", {kEventAssign, kEventFix, kEventVerify, kEventReleaseNotes}},
        {kStateClosed, "", {kEventAssign, kEventFix, kEventVerify, kEventClose, kEventReleaseNotes}},
        {kStateReopened, "bob",
         {kEventAssign, kEventFix, kEventClose, kEventReopen, kEventAssign}},
    };
    // The order of records in the table is not relied on. Six records, numbers held between 1 and
    // 6 and no number met twice together mean that each number occurs once.
    std::vector<bool> seen(6, false);
    for (uint32_t i = 1; i <= document_.Defects().Count(); ++i) {
        auto* defect = static_cast<CDefectRecord*>(document_.Defects().RecordAt(i));
        const int32_t number = defect->GetNumber();
        // These end the test before number - 1 is used as an index; a number of 0 would reach
        // before the start of seen and cases.
        ASSERT_GE(number, 1);
        ASSERT_LE(number, 6);
        SCOPED_TRACE("defect " + std::to_string(number));
        EXPECT_FALSE(seen[number - 1]);
        seen[number - 1] = true;
        const Case& c = cases[number - 1];

        EXPECT_EQ(defect->GetState(), c.state);
        EXPECT_EQ(LoginOf(defect->GetAssignedToRecord()), c.assignedTo);
        ASSERT_EQ(defect->GetEventCount(), c.events.size());
        for (uint32_t e = 1; e <= defect->GetEventCount(); ++e) {
            EXPECT_EQ(defect->GetEvent(e)->GetType(), c.events[e - 1]) << "event " << e;
            EXPECT_NE(document_.Users().FindById(defect->GetEvent(e)->GetUser()), nullptr);
        }
        EXPECT_FALSE(defect->GetSummary().empty());
        ASSERT_EQ(defect->GetReportedByCount(), 1u);
        EXPECT_NE(defect->GetFoundByRecord(), nullptr);
        EXPECT_NE(defect->GetEnteredByRecord(), nullptr);

        // Every classification is an item the new project made for itself.
        const std::pair<uint32_t, uint32_t> items[] = {
            {FourCharCode("type"), defect->GetType()},
            {FourCharCode("prio"), defect->GetPriority()},
            {FourCharCode("sevr"), defect->GetSeverity()},
            {FourCharCode("usta"), defect->GetDisposition()},
            {FourCharCode("prod"), defect->GetProduct()},
            {FourCharCode("rpro"), defect->GetFoundBySummary().reproducibility},
        };
        for (const auto& [list, id] : items) {
            EXPECT_NE(document_.FindRecord(list, id), nullptr) << TableCodeText(list, true);
        }
        // Defects 3, 4 and 5 have been through a fix without being reopened, so they must carry a
        // resolution. Nothing is asked of 1, 2 and 6.
        if (c.state != kStateOpen && c.state != kStateReopened) {
            EXPECT_NE(document_.FindRecord(FourCharCode("reso"), defect->GetResolution()),
                      nullptr);
        }
    }
    std::string product;
    document_.GetPickList(FourCharCode("prod"))->RecordAt(1)->GetName(product);
    EXPECT_EQ(product, "Demo.knr");
}

TEST_F(DemoProjectTest, RefusesWhateverIsThereAlready) {
    const std::string garbage = dir_.File("garbage.knr");
    std::ofstream(garbage, std::ios::binary) << "not a project";
    const std::string link = dir_.File("link.knr");
    // The link points at nothing, so a check that follows links would find the path free. Writing
    // through it would then make nowhere.knr, which is looked for at the end.
    std::filesystem::create_symlink(dir_.File("nowhere.knr"), link);
    std::string error;
    ASSERT_TRUE(MakeDemoProject(path_, &error)) << error;
    const std::string demo = ReadWholeFile(path_);

    for (const std::string& path : {path_, garbage, link}) {
        SCOPED_TRACE(path);
        error.clear();
        EXPECT_FALSE(MakeDemoProject(path, &error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find("exists"), std::string::npos) << error;
    }
    EXPECT_EQ(ReadWholeFile(path_), demo);
    EXPECT_EQ(ReadWholeFile(garbage), "not a project");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("nowhere.knr")));

    // A file that cannot be made leaves nothing and says where.
    const std::string nofolder = dir_.File("missing/Demo.knr");
    EXPECT_FALSE(MakeDemoProject(nofolder, &error));
    EXPECT_NE(error.find(nofolder), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir_.File("missing")));
}

// ---- kntool demo --------------------------------------------------------------------------------

struct KntoolRun {
    int status = -1;  // exit status; -1 when it did not exit
    std::string err;
};

// Runs kntool with args and its own registry.
KntoolRun Kntool(const TempDir& dir, const std::vector<std::string>& args) {
    // Truncated by each run, so err holds the messages of this run alone. The registry file beside
    // it stays between runs in the same folder, which lets one run see the preferences another has
    // set.
    const std::string errPath = dir.File("stderr");
    const std::string registry = dir.File("registry");
    std::vector<std::string> words = {KORRIN_KNTOOL};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv holds pointers into words, so words must be complete before this loop and last until
    // the exec; growing it afterwards could move the strings. execv needs the null pointer at the
    // end.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    KntoolRun run;
    const pid_t child = fork();
    if (child == 0) {
        setenv("KORRIN_REGISTRY", registry.c_str(), 1);
        if (!freopen(errPath.c_str(), "w", stderr)) _exit(127);
        execv(argv[0], argv.data());
        // Reached when execv has failed. _exit leaves out the exit handlers and buffered output
        // that the child has copied from the test program.
        _exit(127);
    }
    int status = 0;
    // After a failed fork, waitpid must not be called: a pid of -1 would wait for any child. In
    // both cases the run keeps status -1 and an empty err.
    if (child < 0 || waitpid(child, &status, 0) != child) return run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = ReadWholeFile(errPath);
    return run;
}

// Gives the raw bytes as the registry file holds them, so callers spell out byte order and closing
// null. A value that cannot be read counts as a failure but does not end the test.
std::string Stored(const TempDir& dir, const char* name) {
    const StoredValue value = ReadStoredValue(dir.File("registry"), kPreferencesKey, name);
    EXPECT_EQ(value.result, 0) << name;
    return value.bytes;
}

TEST_F(DemoProjectTest, KntoolDemoMakesTheProjectAndRemembersItForAnAutomaticLogin) {
    // The other preferences stay as they were.
    ASSERT_EQ(Kntool(dir_, {"prefs", "set", "Port", "8099"}).status, 0);
    std::filesystem::create_directory(dir_.File("sub"));
    // The way through sub, which must exist for .. to resolve, leads to path_. It shows that the
    // path remembered is the resolved one and not the one typed.
    const KntoolRun made = Kntool(dir_, {"demo", dir_.File("sub/../Demo.knr")});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string canonical = std::filesystem::canonical(path_).string();

    // A length is given because the text contains nulls: this is 1 as four bytes, lowest first.
    // For the strings below, length 5 takes in the null after demo.
    EXPECT_EQ(Stored(dir_, "OpenLastFile"), std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(Stored(dir_, "LastOpenFile"), canonical + '\0');
    EXPECT_EQ(Stored(dir_, "AutoLogin"), std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(Stored(dir_, "LastUserName"), std::string("demo", 5));
    EXPECT_EQ(Stored(dir_, "LastPassword"), std::string("demo", 5));
    // 8099 is 0x1FA3, stored in two bytes with the lower one, a3, first.
    EXPECT_EQ(Stored(dir_, "Port"), std::string("\xa3\x1f", 2));

    // What it remembers logs in.
    ASSERT_EQ(document_.AttachFile(path_), dbNoError);
    CUserRecord* user = nullptr;
    EXPECT_EQ(document_.GetAccessControl()->CheckLogin("demo", "demo", &user),
              CAccessControl::kLoginAccepted);
}

TEST_F(DemoProjectTest, KntoolDemoTwiceRefusesAndChangesNothing) {
    ASSERT_EQ(Kntool(dir_, {"demo", path_}).status, 0);
    const std::string project = ReadWholeFile(path_);
    const std::string registry = ReadWholeFile(dir_.File("registry"));

    const KntoolRun again = Kntool(dir_, {"demo", path_});
    EXPECT_NE(again.status, 0);
    EXPECT_NE(again.err.find(path_), std::string::npos) << again.err;
    EXPECT_NE(again.err.find("exists"), std::string::npos) << again.err;
    EXPECT_EQ(ReadWholeFile(path_), project);
    EXPECT_EQ(ReadWholeFile(dir_.File("registry")), registry);

    EXPECT_EQ(Kntool(dir_, {"demo"}).status, 2);  // usage
}

// Fails write number failAt (counted from 1) to the demo's file, or none for 0; counts them.
class FailingWrites {
public:
    // The hook captures this, so the object has to stay in place while the hook is installed. The
    // destructor clears whatever hook is set, so the lifetimes of two such objects must not
    // overlap.
    explicit FailingWrites(int failAt) {
        platform::SetWriteHook([this, failAt](const platform::WriteHookCall& call) {
            platform::WriteHookDecision decision;
            // The order of the conditions matters: ++writes runs only for real writes to this
            // file, so syncs and other files do not shift the count. With failAt 0 no write fails,
            // because writes is at least 1 when compared.
            if (!call.isSync && call.path.find("Demo.knr") != std::string::npos &&
                ++writes == failAt) {
                decision.action = platform::WriteHookDecision::Fail;
            }
            return decision;
        });
    }
    ~FailingWrites() { platform::SetWriteHook(nullptr); }
    int writes = 0;
};

TEST_F(DemoProjectTest, AWriteFailureAfterTheCreationLeavesNoFile) {
    int created = 0;
    {
        FailingWrites counting(0);
        CDBDoc creation;
        ASSERT_TRUE(creation.CreateProject(path_, 1));
        // Read before the log-out, so that writes made by it are not counted as part of the
        // creation.
        created = counting.writes;
        creation.GetAccessControl()->LogOut();
    }
    platform::RemoveFile(path_);
    int total = 0;
    {
        FailingWrites counting(0);
        ASSERT_TRUE(MakeDemoProject(path_));
        total = counting.writes;
    }
    platform::RemoveFile(path_);
    // More than 20 writes apart gives a step of at least 2 below; a step of 0 would never end the
    // loop.
    ASSERT_GT(total, created + 20);

    // The first write after the creation, then through the users, the group, the counter and
    // the defects, and the last one.
    std::vector<int> failures;
    const int step = (total - created) / 10;
    // With created 30 and total 230, say, step is 20 and the loop gives 31, 51 and so on to 211;
    // 230, the last write, is added after it.
    for (int failAt = created + 1; failAt < total; failAt += step) failures.push_back(failAt);
    failures.push_back(total);
    for (int failAt : failures) {
        SCOPED_TRACE(failAt);
        FailingWrites failing(failAt);
        std::string error;
        EXPECT_FALSE(MakeDemoProject(path_, &error));
        // Shows that the chosen write was reached and the making did not stop for some earlier
        // reason. Writes made after the failed one may take the count past failAt.
        EXPECT_GE(failing.writes, failAt);
        EXPECT_FALSE(platform::FileExists(path_));
        // rfind from position 0 can match only at the start, so the message must begin with the
        // path.
        EXPECT_EQ(error.rfind(path_ + ": ", 0), 0u) << error;
    }
}

}  // namespace
