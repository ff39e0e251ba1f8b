/*
 * Checks who may do what in a project and how people prove who they are. For the shared-file tests
 * a real project file is written first; then one or two stations open it, each with its own store,
 * tables and access control, so that a log-in at one is seen by the other through the file alone.
 * Tests that need no file fill their tables in memory or use an access control without a document.
 * Dialogs and prompts are replaced by scripted ones, whose answers must be queued before the call
 * that uses them.
 */
#include "records/project/AccessControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/RecordTable.h"
#include "core/containers/Dates.h"
#include "core/containers/FileStream.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "fakes/FakeDBDoc.h"
#include "fakes/FakeServices.h"
#include "platform/Clock.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "support/ByteBuilder.h"
#include "support/ScriptedPromptService.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;
using platform::PromptAnswer;

constexpr uint32_t kUserTable = FourCharCode("user");
constexpr uint32_t kGroupTable = FourCharCode("ugrp");

const char* const kRememberedLoginRefused =
    "The user name or password you last used for this project file is not valid.";
const char* const kLoggedInElsewhere =
    "That user is already logged in somewhere, please login under a different user name.";
const char* const kPasswordRefused = "This password cannot be stored. Please choose another one.";

// The table 'user' as the project keeps it, counting its write-backs; a status set in
// failUpdates is answered without writing.
class PeopleTable : public CRecordTable {
public:
    explicit PeopleTable(IDBDoc* owner) : CRecordTable(kUserTable, owner) {}
    CRecord* CreateRecordFromBuffer(const uint8_t* body, size_t length) override {
        return body != nullptr ? new CUserRecord(Owner(), body, length) : nullptr;
    }
    CRecord* CreateRecord() override { return new CUserRecord(Owner()); }
    // The attempt is counted before the set failure is returned, so a refused write also raises
    // updates by one; tests that expect no write at all must see 0.
    DBStatus UpdateRecord(CRecord* record) override {
        ++updates;
        if (failUpdates != dbNoError) return failUpdates;
        return CRecordTable::UpdateRecord(record);
    }
    int updates = 0;
    DBStatus failUpdates = dbNoError;
};

void Append(CSerializableArray& list, uint32_t value) {
    list.InsertAt(1, CDynamicArray::kEndIndex, &value);
}

std::vector<uint8_t> UserChanged(uint32_t id) {
    return ByteBuilder().U32(kUserTable).U32(id).Take();
}

// Which of the rights -1..68 are allowed, as "0 2 3 5 6 ..." (the numbers allowed).
std::string Allowed(const CAccessControl& access) {
    // Starts one below and ends one above the valid numbers, so a missing range check at either
    // end would show as an extra number.
    std::string text;
    for (int16_t right = -1; right <= 68; ++right) {
        if (access.IsAllowed(right)) text += std::to_string(right) + " ";
    }
    return text;
}

// Builds the same form as Allowed, trailing blank included, over 0 to 67. Since -1 and 68 never
// appear here, a comparison also demands that both are denied. With {1, 4} it gives "0 2 3 5 6"
// and so on up to 67.
std::string AllowedExcept(std::vector<int> leftOut) {
    std::string text;
    for (int right = 0; right <= 67; ++right) {
        if (std::find(leftOut.begin(), leftOut.end(), right) == leftOut.end()) {
            text += std::to_string(right) + " ";
        }
    }
    return text;
}

// The people of the test project: Ann of the Testers (who lose rights 1 and 4; the group's list
// also names 0 and 99), Bob without a group, a Carl marked deleted before a live Carl, and Dana,
// whose password was typed "SeCreT".
struct People {
    static constexpr const char* kAnnPassword = "secret";
    static constexpr const char* kBobPassword = "bobpw";
};

// Creates the record without putting it in a table; the caller does that. The password is checked
// here because a refused one would make later log-ins fail far from the cause.
CUserRecord* NewPerson(CRecordTable& users, IDBDoc* owner, const char* login,
                       const char* password, uint32_t groupId = 0, bool deleted = false) {
    auto* person = new CUserRecord(owner);
    person->SetLoginName(login);
    EXPECT_TRUE(person->SetPassword(password));
    person->SetGroupId(groupId);
    person->SetDeleted(deleted);
    return person;
}

// A multi-user project file holding the people above, written by a station of its own.
class ProjectFile {
public:
    ProjectFile() : path(dir.File("Project.knr")) {
        // The store is declared before the document and the tables that use it, so it goes away
        // after them, and all are gone when the constructor ends: no station shares objects with
        // the writer, just the file.
        CRecordStore store;
        EXPECT_EQ(store.Create(path, 1), dbNoError);
        EXPECT_EQ(store.CreateTable(kUserTable, "Users"), dbNoError);
        EXPECT_EQ(store.CreateTable(kGroupTable, "User Groups"), dbNoError);
        fakes::FakeDBDoc document;
        PeopleTable users(&document);
        CUserGroupTable groups(&document);
        users.SetStore(&store);
        groups.SetStore(&store);

        auto* testers = static_cast<CUserGroupRecord*>(groups.CreateRecord());
        testers->SetName("Testers");
        // 1 and 4 are real rights to take away; 0 and 99 must have no effect. The list is filled
        // before Add, because nothing writes the group again afterwards.
        for (uint32_t right : {1, 4, 0, 99}) Append(testers->GetDisabledRights(), right);
        Add(groups, testers);
        testersId = testers->Id();

        annId = Add(users, NewPerson(users, &document, "ann", People::kAnnPassword, testersId));
        bobId = Add(users, NewPerson(users, &document, "bob", People::kBobPassword));
        // The deleted Carl is added first so that a search by login meets him before the live one;
        // the different passwords show which of the two was compared.
        deletedCarlId = Add(users, NewPerson(users, &document, "carl", "old", 0, true));
        carlId = Add(users, NewPerson(users, &document, "Carl", "new"));
        danaId = Add(users, NewPerson(users, &document, "dana", "SeCreT"));
    }

    TempDir dir;
    std::string path;
    uint32_t testersId = 0;
    uint32_t annId = 0;
    uint32_t bobId = 0;
    uint32_t deletedCarlId = 0;
    uint32_t carlId = 0;
    uint32_t danaId = 0;

private:
    // Returns the id the record has once it is in the table. After success the table keeps the
    // record; after a failure it still belongs to this method, which deletes it and answers 0.
    static uint32_t Add(CRecordTable& table, CRecord* record) {
        const DBStatus added = table.AddRecord(record);
        EXPECT_EQ(added, dbNoError);
        if (added != dbNoError) {
            delete record;
            return 0;
        }
        return record->Id();
    }
};

// One station of the project: its own store on the file, the tables loaded from it, and a
// multi-user access control.
struct Station {
    // The tables need the open store before they can load, and the document must know them before
    // the access control looks people up. The mode is set explicitly because a new access control
    // starts as single-user.
    Station(const std::string& path, platform::Clock& clock) : access(&document, clock) {
        EXPECT_EQ(store.Open(path), dbNoError);
        users.SetStore(&store);
        groups.SetStore(&store);
        document.AddTable(users);
        document.AddTable(groups);
        users.LoadAll(false);
        groups.LoadAll(true);
        access.SetMode(CAccessControl::kMultiUser);
        document.accessControl = &access;
    }

    CUserRecord* Person(uint32_t id) { return static_cast<CUserRecord*>(users.FindById(id)); }
    CUserGroupRecord* Group(uint32_t id) {
        return static_cast<CUserGroupRecord*>(groups.FindById(id));
    }
    // Asks the store, not the access control, so the list includes people registered by other
    // stations on the same file. It is sorted because the order of registration doesn't matter to
    // the tests.
    std::vector<uint32_t> Registered() {
        std::vector<uint32_t> ids;
        EXPECT_EQ(store.GetRegisteredUsers(ids), dbNoError);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // access comes last because it is given the document's address, and the members are destroyed
    // in reverse, so it goes before the document and tables it works with.
    CRecordStore store;
    fakes::FakeDBDoc document;
    PeopleTable users{&document};
    CUserGroupTable groups{&document};
    CAccessControl access;
};

std::vector<uint32_t> Ids(std::vector<uint32_t> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A project in memory only (no file): a user table and a group table the test fills.
struct MemoryProject {
    // The records here don't go through AddRecord, so the test gives them their ids itself. A
    // log-in still works without a file, but RegisterCurrentUser answers dbNotOpen.
    MemoryProject() : access(&document) {
        document.AddTable(users);
        document.AddTable(groups);
        document.accessControl = &access;
    }
    CUserRecord* AddPerson(uint32_t id, const char* login, const char* password,
                           uint32_t groupId = 0) {
        CRecord* person = NewPerson(users, &document, login, password, groupId);
        person->SetId(id);
        users.InsertAt(1, CObjectList::kEndIndex, &person);
        return static_cast<CUserRecord*>(person);
    }
    CUserGroupRecord* AddGroup(uint32_t id, std::vector<uint32_t> disabled) {
        auto* group = new CUserGroupRecord(&document);
        group->SetId(id);
        for (uint32_t right : disabled) Append(group->GetDisabledRights(), right);
        CRecord* record = group;
        groups.InsertAt(1, CObjectList::kEndIndex, &record);
        return group;
    }

    fakes::FakeDBDoc document;
    PeopleTable users{&document};
    CUserGroupTable groups{&document};
    CAccessControl access;
};

// ---- Rights -------------------------------------------------------------------------------------

TEST(AccessControlTest, RightsInEveryState) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    MemoryProject project;
    project.AddGroup(3, {1, 4, 0, 99});
    project.AddPerson(10, "ann", "secret", 3);
    CAccessControl& access = project.access;

    EXPECT_EQ(Allowed(access), AllowedExcept({})) << "single-user, nobody logged in";
    access.SetMode(CAccessControl::kMultiUser);
    // Right 0 stays allowed in each of these states, even when the group lists it, and 99 lies
    // outside the known rights; so only 1 and 4 go missing after the log-in.
    EXPECT_EQ(Allowed(access), "0 ") << "multi-user before the log-in";
    ASSERT_EQ(access.LogIn("ann", "secret"), CAccessControl::kLoggedIn);
    EXPECT_EQ(Allowed(access), AllowedExcept({1, 4})) << "a group that disables 1, 4, 0, 99";
    EXPECT_EQ(project.document.GetCurrentUserId(), 10u);
    EXPECT_EQ(CAccessControl::GetRightCount(), 67);
}

TEST(AccessControlTest, MemberOfADamagedGroupHoldsNoRight) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    MemoryProject project;
    // The body ends after the name, so no list of disabled rights can be read. The log-in still
    // succeeds, but the member is left with right 0 instead of gaining everything the unread list
    // might forbid.
    const Bytes cut = ByteBuilder().U16(259).U8(0).PString("Cut").Take();
    CRecord* damaged = project.groups.CreateRecordFromBuffer(cut.data(), cut.size());
    damaged->SetId(3);
    project.groups.InsertAt(1, CObjectList::kEndIndex, &damaged);
    project.AddPerson(10, "ann", "secret", 3);
    project.access.SetMode(CAccessControl::kMultiUser);
    ASSERT_EQ(project.access.LogIn("ann", "secret"), CAccessControl::kLoggedIn);
    EXPECT_EQ(Allowed(project.access), "0 ");
}

TEST(AccessControlTest, ModeTextsAndRightNames) {
    CAccessControl access(nullptr);
    std::string text;
    // SetMode takes 2 and -1 as well, but they have an empty text. Since text still holds
    // "Multi-user" when 2 is tried, the call must clear it.
    const std::vector<std::pair<int16_t, std::string>> modes = {
        {0, "Single-user"}, {1, "Multi-user"}, {2, ""}, {-1, ""}};
    for (const auto& [mode, expected] : modes) {
        access.SetMode(mode);
        access.GetModeText(text);
        EXPECT_EQ(text, expected) << mode;
    }
    const std::vector<std::pair<int16_t, std::string>> rights = {
        {1, "Add Defects"}, {13, "See Security Tab"}, {67, "Save Project Template"},
        {0, ""}, {68, ""}};
    for (const auto& [right, expected] : rights) {
        text = "junk";
        CAccessControl::GetRightName(right, text);
        EXPECT_EQ(text, expected) << right;
    }
}

// ---- Stored form --------------------------------------------------------------------------------

TEST(AccessControlTest, GoldenStreamReadsAndWritesBackTheSameBytes) {
    const Bytes golden = ReadGoldenFile("access-control-257.hex");
    CAccessControl access(nullptr);
    CMemoryFile in(golden.data(), golden.size());
    access.Read(in);
    EXPECT_EQ(access.GetMode(), CAccessControl::kMultiUser);
    std::string password;
    access.GetFilePassword(password);
    EXPECT_EQ(password, "secret");

    CMemoryFile out;
    EXPECT_TRUE(access.Write(out));
    EXPECT_EQ(out.TakeData(), golden);
}

TEST(AccessControlTest, Version256PasswordIsPlainAndIsWrittenScrambled) {
    // The older layout is version, mode and a password with its length in front, readable as it
    // stands. Writing uses the newer form, so the bytes match the stored 257 file even though 256
    // was read.
    const Bytes old = ByteBuilder().U16(256).U16(1).PString("secret").Take();
    CAccessControl access(nullptr);
    CMemoryFile in(old.data(), old.size());
    access.Read(in);
    std::string password;
    access.GetFilePassword(password);
    EXPECT_EQ(password, "secret");

    CMemoryFile out;
    ASSERT_TRUE(access.Write(out));
    EXPECT_EQ(out.TakeData(), ReadGoldenFile("access-control-257.hex"));
}

TEST(AccessControlTest, StreamsItCannotReadChangeNothing) {
    // 31 + 2 + 2 bytes. A cut at 32 would keep just the first byte of the two-byte character, so
    // the cut falls back to 31.
    const std::string longPassword = std::string(31, 'p') + "\xC3\xA9" + "qq";
    struct Case {
        const char* what;
        Bytes body;
        int16_t mode;
        std::string password;
    };
    // An unsupported version is turned away before the mode is taken, so the mode stays 0. With
    // version 256 the mode is taken at once and stays 1 even if the password behind it is missing
    // or short. The cut password announces nine characters and holds three.
    const std::vector<Case> cases = {
        {"version 255", ByteBuilder().U16(255).U16(1).PString("new").Take(), 0, "kept"},
        {"version 258", ByteBuilder().U16(258).U16(1).PString("new").Take(), 0, "kept"},
        {"no password", ByteBuilder().U16(256).U16(1).Take(), 1, "kept"},
        {"password cut", ByteBuilder().U16(256).U16(1).PString("new", 9).Take(), 1, "kept"},
        {"empty", Bytes{}, 0, "kept"},
        // Cut at 32 bytes without splitting the two-byte character.
        {"too long", ByteBuilder().U16(256).U16(1).PString(longPassword).Take(), 1,
         std::string(31, 'p')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAccessControl access(nullptr);
        ASSERT_TRUE(access.SetFilePassword("kept"));
        CMemoryFile in(c.body.data(), c.body.size());
        access.Read(in);
        EXPECT_EQ(access.GetMode(), c.mode);
        std::string password;
        access.GetFilePassword(password);
        EXPECT_EQ(password, c.password);
    }
}

TEST(AccessControlTest, AfterLogOutNothingIsWrittenUntilTheNextRead) {
    const Bytes golden = ReadGoldenFile("access-control-257.hex");
    CAccessControl access(nullptr);
    CMemoryFile in(golden.data(), golden.size());
    access.Read(in);
    access.LogOut();
    EXPECT_EQ(access.GetMode(), CAccessControl::kSingleUser);
    CMemoryFile out;
    // Write answers false without putting out a single byte, so the single-user state left by the
    // log-out can't take the place of the settings that were read.
    EXPECT_FALSE(access.Write(out));
    EXPECT_EQ(out.GetLength(), 0u);

    CMemoryFile again(golden.data(), golden.size());
    access.Read(again);
    EXPECT_TRUE(access.Write(out));
    EXPECT_EQ(out.TakeData(), golden);
}

TEST(AccessControlTest, FailedWritePassesOnToTheCaller) {
    // A file that takes the version and the mode, then is full.
    class FullFile : public CMemoryFile {
    public:
        void Write(const void* buffer, size_t count) override {
            // Version and mode take two bytes each and fill the four; the password then goes over
            // the limit. The check comes before the write, so a refused piece is not stored in
            // part.
            if (GetLength() + count > 4) {
                throw CFileException(platform::FileError::DiskFull, ENOSPC, "full");
            }
            CMemoryFile::Write(buffer, count);
        }
    };
    CAccessControl access(nullptr);
    ASSERT_TRUE(access.SetFilePassword("secret"));
    FullFile file;
    EXPECT_THROW(access.Write(file), CFileException);
}

// ---- Log-in on a shared file --------------------------------------------------------------------

class AccessLogInTest : public ::testing::Test {
protected:
    // The project is declared before the stations, so the file is complete when they open it.
    // Dialog attempts are checked by a unless a test calls CheckWith.
    AccessLogInTest() : prompts_(prompts), a(project.path, clock), b(project.path, clock) {
        CheckWith(a);
    }

    // The log-on dialog checks its attempts with station's access control, as the real one does.
    void CheckWith(Station& station) {
        services.loginDialogs.checker = [&station](std::string_view name,
                                                   std::string_view password, CUserRecord** user) {
            return station.access.CheckLogin(name, password, user);
        };
    }

    // Runs one check and returns the user it found. CheckLogin answers 0 for accepted, 1 for a
    // missing result pointer, 2 for an unknown name, 3 for a wrong password and 4 for a user
    // logged in at another station.
    CUserRecord* Check(Station& station, const std::string& name, const std::string& password,
                       int16_t expected) {
        // A pointer that is neither null nor a real user: a check that fails without setting it
        // would return this value and not the null the tests expect.
        CUserRecord* user = reinterpret_cast<CUserRecord*>(0x1);
        EXPECT_EQ(station.access.CheckLogin(name, password, &user), expected)
            << name << "/" << password;
        return user;
    }

    fakes::FakeServices services;
    ScriptedPromptService prompts;
    ScopedPromptService prompts_;
    platform::ManualClock clock{1'200'000'000};
    ProjectFile project;
    Station a;
    Station b;
};

TEST_F(AccessLogInTest, NamesAndPasswordsCompareWithoutCase) {
    EXPECT_EQ(Check(a, "ANN", "SECRET", 0), a.Person(project.annId));
    EXPECT_EQ(Check(a, "Ann", "secret", 0), a.Person(project.annId));
    EXPECT_EQ(Check(a, "ann", "secrets", 3), nullptr);
    EXPECT_EQ(Check(a, "anne", "secret", 2), nullptr);
    EXPECT_EQ(Check(a, "", "secret", 2), nullptr);
    EXPECT_EQ(a.access.CheckLogin("ann", "secret", nullptr), 1);
}

TEST_F(AccessLogInTest, DeletedUserIsPassedOverForALaterOneOfTheSameLogin) {
    ASSERT_TRUE(a.Person(project.deletedCarlId)->IsDeleted());
    EXPECT_EQ(Check(a, "carl", "new", 0), a.Person(project.carlId));
    // "old" is right for the deleted Carl and yet gives 3: the password is compared with the live
    // one.
    EXPECT_EQ(Check(a, "CARL", "old", 3), nullptr);
}

TEST_F(AccessLogInTest, UserLoggedInAtOneStationIsRefusedAtAnother) {
    ASSERT_EQ(a.access.LogIn("ann", "secret"), CAccessControl::kLoggedIn);
    EXPECT_EQ(Check(b, "ann", "secret", 4), nullptr);
    // Remembered credentials of that user: the message that says so (not that they are
    // wrong), no dialog, refused.
    prompts.Expect(PromptAnswer::Ok);
    EXPECT_EQ(b.access.LogIn("ann", "secret"), CAccessControl::kLogInRefused);
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].text, kLoggedInElsewhere);
    EXPECT_TRUE(services.loginDialogs.shown.empty());
    EXPECT_EQ(b.access.GetCurrentUser(), nullptr);

    // Logging out at a removes the registration, and the same check at b now succeeds with nothing
    // reloaded there.
    a.access.LogOut();
    EXPECT_EQ(Check(b, "ann", "secret", 0), b.Person(project.annId));
}

TEST_F(AccessLogInTest, LoggingInTheCurrentUserAgainChangesNothing) {
    ASSERT_EQ(a.access.LogIn("ann", "secret"), CAccessControl::kLoggedIn);
    const std::string rights = Allowed(a.access);
    // The group changes in memory; only a new log-in would take it.
    Append(a.Group(project.testersId)->GetDisabledRights(), 2);

    // Ann is registered, but by this very station, so the answer is not a refusal. If the log-in
    // ran again, right 2 would drop out of the rights, and a logout time, a write and a message
    // would appear.
    EXPECT_EQ(a.access.LogIn("ANN", "SECRET"), CAccessControl::kAlreadyCurrent);
    EXPECT_EQ(a.access.GetCurrentUser(), a.Person(project.annId));
    EXPECT_EQ(Allowed(a.access), rights);
    EXPECT_EQ(a.Registered(), Ids({project.annId}));
    EXPECT_EQ(a.users.updates, 0);
    EXPECT_EQ(a.Person(project.annId)->GetLastLogout(), 0u);
    EXPECT_TRUE(a.document.postedMessages.empty());
}

TEST_F(AccessLogInTest, SwitchingUserStampsAndUnregistersOnlyThePreviousOne) {
    ASSERT_EQ(b.access.LogIn("carl", "new"), CAccessControl::kLoggedIn);
    ASSERT_EQ(a.access.LogIn("ann", "secret"), CAccessControl::kLoggedIn);
    EXPECT_EQ(a.Registered(), Ids({project.annId, project.carlId}));

    ASSERT_EQ(a.access.LogIn("bob", "bobpw"), CAccessControl::kLoggedIn);
    EXPECT_EQ(a.access.GetCurrentUser(), a.Person(project.bobId));
    EXPECT_EQ(a.Registered(), Ids({project.bobId, project.carlId}));
    EXPECT_EQ(Allowed(a.access), AllowedExcept({})) << "Bob has no group";

    // The manual clock isn't moved during the test, so the time read here is exactly the one
    // stamped on Ann.
    uint32_t now = 0;
    GetNowSeconds(&now, clock);
    EXPECT_EQ(a.Person(project.annId)->GetLastLogout(), now);
    EXPECT_EQ(a.users.updates, 1);
    ASSERT_EQ(a.document.postedMessages.size(), 1u);
    EXPECT_EQ(a.document.postedMessages[0].kind, kRecordChangedMessage);
    EXPECT_EQ(a.document.postedMessages[0].data, UserChanged(project.annId));
    // Stored: the other station reads it from the file.
    b.users.ReloadRecord(b.Person(project.annId));
    // b loaded Ann when it was built, so without the reload it would still show the old time.
    EXPECT_EQ(b.Person(project.annId)->GetLastLogout(), now);
    EXPECT_EQ(b.access.GetCurrentUser(), b.Person(project.carlId));
}

TEST_F(AccessLogInTest, LogOutUnregistersTheUserAndLeavesSingleUser) {
    ASSERT_EQ(a.access.LogIn("ann", "secret"), CAccessControl::kLoggedIn);
    a.access.LogOut();
    EXPECT_EQ(a.Registered(), std::vector<uint32_t>{});
    EXPECT_EQ(a.access.GetCurrentUser(), nullptr);
    EXPECT_EQ(a.document.GetCurrentUserId(), 0u);
    EXPECT_EQ(a.access.GetMode(), CAccessControl::kSingleUser);
    EXPECT_EQ(Allowed(a.access), AllowedExcept({}));
}

TEST_F(AccessLogInTest, RegisterCurrentUserKeepsTheRights) {
    EXPECT_EQ(a.access.RegisterCurrentUser(nullptr), dbBadArgument);
    ASSERT_EQ(a.access.RegisterCurrentUser(a.Person(project.annId)), dbNoError);
    EXPECT_EQ(a.access.GetCurrentUser(), a.Person(project.annId));
    EXPECT_EQ(a.Registered(), Ids({project.annId}));
    // Ann's group disables 1 and 4, but that list is taken in by a log-in; registering her alone
    // leaves the full set in force.
    EXPECT_EQ(Allowed(a.access), AllowedExcept({}));

    MemoryProject memory;  // no file
    CUserRecord* ann = memory.AddPerson(10, "ann", "secret");
    // Without a file there is nowhere to register the user, and a failed registration must not
    // make her current.
    EXPECT_EQ(memory.access.RegisterCurrentUser(ann), dbNotOpen);
    EXPECT_EQ(memory.access.GetCurrentUser(), nullptr);
}

// ---- Log-in through the dialogs -----------------------------------------------------------------

TEST_F(AccessLogInTest, MissingPasswordOpensTheLogOnWhichTriesUntilAccepted) {
    fakes::FakeLoginDialogs& dialogs = services.loginDialogs;
    // A name without a password goes straight to the dialog, with no message about refused
    // credentials. The first try gives 3 and keeps the dialog open, the second gives 0 and closes
    // it.
    dialogs.logonAttempts = {{"ann", "wrong"}, {"ann", "Secret"}};
    EXPECT_EQ(a.access.LogIn("ann", std::nullopt), CAccessControl::kLoggedIn);
    EXPECT_EQ(dialogs.checks, (std::vector<int16_t>{3, 0}));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].document, &a.document);
    EXPECT_EQ(a.access.GetCurrentUser(), a.Person(project.annId));
    EXPECT_EQ(a.Registered(), Ids({project.annId}));
    EXPECT_TRUE(prompts.Shown().empty());
}

TEST_F(AccessLogInTest, CancelledLogOnLeavesThePreviousUserRightsAndRegistration) {
    ASSERT_EQ(a.access.LogIn("ann", "secret"), CAccessControl::kLoggedIn);
    const std::string rights = Allowed(a.access);
    fakes::FakeLoginDialogs& dialogs = services.loginDialogs;
    // Cancel at once, then after a refused try: nothing changes either time.
    for (int i = 0; i < 2; ++i) {
        // With no attempts queued the fake dialog cancels at once. In the second round one wrong
        // password is tried before the attempts run out, which is the single 3 among the checks
        // below.
        if (i == 1) dialogs.logonAttempts = {{"bob", "wrong"}};
        EXPECT_EQ(a.access.LogIn(std::nullopt, std::nullopt), CAccessControl::kLogInRefused);
        EXPECT_EQ(a.access.GetCurrentUser(), a.Person(project.annId));
        EXPECT_EQ(Allowed(a.access), rights);
        EXPECT_EQ(a.Registered(), Ids({project.annId}));
        EXPECT_EQ(a.users.updates, 0);
        EXPECT_TRUE(a.document.postedMessages.empty());
    }
    EXPECT_EQ(dialogs.checks, (std::vector<int16_t>{3}));
    EXPECT_EQ(dialogs.ShownDialogs(), (std::vector<std::string>{"Logon", "Logon"}));
}

TEST_F(AccessLogInTest, RememberedCredentials) {
    struct Case {
        const char* name;
        const char* password;
        int logonAnswers;    // the dialog answers with Bob this many times
        int16_t result;
        int dialogs;
    };
    // A known name with a wrong password is refused outright. A name that belongs to nobody leads
    // on to the dialog, where Bob logs in. The message about the remembered credentials comes
    // first in each case.
    const std::vector<Case> cases = {
        {"ann", "wrong", 0, CAccessControl::kLogInRefused, 0},
        {"zed", "secret", 1, CAccessControl::kLoggedIn, 1},
        {"", "secret", 1, CAccessControl::kLoggedIn, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.password);
        Station station(project.path, clock);
        fakes::FakeLoginDialogs& dialogs = services.loginDialogs;
        dialogs.shown.clear();
        CheckWith(station);
        for (int i = 0; i < c.logonAnswers; ++i) {
            dialogs.logonAttempts.push_back({"bob", People::kBobPassword});
        }
        prompts.Expect(PromptAnswer::Ok);
        // The prompts add up over the rounds, so the count is compared with the one before this
        // log-in.
        const size_t shownBefore = prompts.Shown().size();
        EXPECT_EQ(station.access.LogIn(c.name, c.password), c.result);
        ASSERT_EQ(prompts.Shown().size(), shownBefore + 1);
        EXPECT_EQ(prompts.Shown().back().text, kRememberedLoginRefused);
        EXPECT_EQ(int(dialogs.shown.size()), c.dialogs);
        // Bob must be unregistered before the next round; its new station would otherwise refuse
        // him as logged in elsewhere.
        station.access.LogOut();
    }
}

// Without the window layer a project that needs a log-in is refused, and what the dialog would
// have asked is still told through the prompt service, once a dialog.
TEST_F(AccessLogInTest, WithoutTheDialogServiceEachDialogTellsItsPromptAndCancels) {
    Services().loginDialogs = nullptr;
    const auto lastPromptStartsWith = [&](std::string_view start) {
        return !prompts.Shown().empty() && prompts.Shown().back().text.rfind(start, 0) == 0;
    };
    // From here on prompts need no scripted answer; the test counts them instead: 1, then 3, 4 and
    // 5.
    prompts.AllowUnscripted();
    EXPECT_EQ(a.access.LogIn(std::nullopt, std::nullopt), CAccessControl::kLogInRefused);
    EXPECT_EQ(prompts.Shown().size(), 1u);
    EXPECT_TRUE(lastPromptStartsWith("Please enter your user name and password for the file: "));
    // Remembered credentials of nobody: their message, then the log-on's prompt.
    EXPECT_EQ(a.access.LogIn("zed", "secret"), CAccessControl::kLogInRefused);
    ASSERT_EQ(prompts.Shown().size(), 3u);
    EXPECT_EQ(prompts.Shown()[1].text, kRememberedLoginRefused);
    EXPECT_EQ(a.access.GetCurrentUser(), nullptr);

    CAccessControl single(&a.document);
    ASSERT_TRUE(single.SetFilePassword("secret"));
    EXPECT_EQ(single.LogIn(std::nullopt, std::nullopt), CAccessControl::kLogInRefused);
    EXPECT_EQ(prompts.Shown().size(), 4u);
    EXPECT_TRUE(lastPromptStartsWith("The file "));
    // A cancelled change is not an error, so the result is dbNoError and the password must be
    // checked separately.
    EXPECT_EQ(single.ChangePassword(), dbNoError);
    EXPECT_EQ(prompts.Shown().size(), 5u);
    EXPECT_EQ(prompts.Shown().back().text, "Please type the old password.");
    std::string password;
    single.GetFilePassword(password);
    EXPECT_EQ(password, "secret");
}

TEST(AccessControlTest, SingleUserLogInAsksOnlyForTheFilePassword) {
    fakes::FakeServices services;
    fakes::FakeDBDoc document;
    CAccessControl access(&document);
    // With no file password set there is nothing to ask for, so even a name the document has no
    // record of is let in.
    EXPECT_EQ(access.LogIn("ann", "secret"), CAccessControl::kLoggedIn);
    EXPECT_TRUE(services.loginDialogs.shown.empty());

    ASSERT_TRUE(access.SetFilePassword("Secret"));
    services.loginDialogs.filePasswordAnswers.Push(true);
    services.loginDialogs.filePasswordAnswers.Push(false);
    EXPECT_EQ(access.LogIn(std::nullopt, std::nullopt), CAccessControl::kLoggedIn);
    EXPECT_EQ(access.LogIn(std::nullopt, std::nullopt), CAccessControl::kLogInRefused);
    ASSERT_EQ(services.loginDialogs.shown.size(), 2u);
    EXPECT_EQ(services.loginDialogs.shown[0].dialog, "Enter Password");
    EXPECT_EQ(services.loginDialogs.shown[0].document, &document);
    // The dialog is given the password as it is kept, in lower case, not as it was set.
    EXPECT_EQ(services.loginDialogs.shown[0].password, "secret");
    EXPECT_EQ(access.GetCurrentUser(), nullptr);
    EXPECT_EQ(Allowed(access), AllowedExcept({}));

    access.SetMode(7);
    EXPECT_EQ(access.LogIn("ann", "secret"), CAccessControl::kLogInRefused);
}

// ---- Passwords ----------------------------------------------------------------------------------

TEST(AccessControlTest, NewPasswordsAreKeptInLowerCaseAndNeverCut) {
    struct Case {
        std::string text;
        bool accepted;
        int16_t formStatus;    // of 'PWRD'
        std::string stored;
    };
    // 32 bytes are the most a password may have, and a longer one is refused whole rather than
    // cut, so "old" stays. The last literal is written in two parts because B would otherwise be
    // read as another hex digit of the escape before it.
    const std::vector<Case> cases = {
        {"SeCreT", true, 0, "secret"},
        {std::string(32, 'Q'), true, 0, std::string(32, 'q')},
        {std::string(33, 'q'), false, 2, "old"},
        {"\xFF", false, 2, "old"},                    // scrambles to a form holding a 0 byte
        {"\xC3\x84" "Bc", true, 0, "\xC3\x84" "bc"},    // only A-Z change
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The same text goes through a user's password, the posted form field and the file
        // password; the three must agree on what they accept and keep.
        CUserRecord user(nullptr);
        ASSERT_TRUE(user.SetPassword("old"));
        EXPECT_EQ(user.SetPassword(c.text), c.accepted);
        std::string stored;
        user.GetPassword(stored);
        EXPECT_EQ(stored, c.stored);

        CUserRecord posted(nullptr);
        ASSERT_TRUE(posted.SetPassword("old"));
        EXPECT_EQ(posted.SetFieldByCode(FourCharCode("PWRD"), c.text), c.formStatus);
        posted.GetPassword(stored);
        EXPECT_EQ(stored, c.stored);

        CAccessControl access(nullptr);
        ASSERT_TRUE(access.SetFilePassword("old"));
        EXPECT_EQ(access.SetFilePassword(c.text), c.accepted);
        access.GetFilePassword(stored);
        EXPECT_EQ(stored, c.stored);
    }
}

TEST_F(AccessLogInTest, PasswordTypedInMixedCaseMatchesAfterTheFileIsReopened) {
    std::string stored;
    // The project file was written with "SeCreT" and a has read it back, so this is the stored
    // form.
    a.Person(project.danaId)->GetPassword(stored);
    EXPECT_EQ(stored, "secret");
    EXPECT_EQ(a.access.LogIn("DANA", "SECRET"), CAccessControl::kLoggedIn);
}

TEST(AccessControlTest, ChangingTheFilePasswordStoresTheSecuritySettingsOnce) {
    fakes::FakeServices services;
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    fakes::FakeDBDoc document;
    CAccessControl access(&document);
    ASSERT_TRUE(access.SetFilePassword("old"));
    std::string password;

    services.loginDialogs.newPasswordAnswers.Push("NewPw");
    EXPECT_EQ(access.ChangePassword(), dbNoError);
    access.GetFilePassword(password);
    EXPECT_EQ(password, "newpw");
    EXPECT_EQ(document.securitySettingsSaved, 1);
    ASSERT_EQ(services.loginDialogs.shown.size(), 1u);
    EXPECT_EQ(services.loginDialogs.shown[0].dialog, "Set Password");
    EXPECT_EQ(services.loginDialogs.shown[0].password, "old");

    // The settings cannot be stored: the password stays.
    document.saveSecuritySettingsAnswer = dbFileError;
    services.loginDialogs.newPasswordAnswers.Push("other");
    // The error reaches the caller and the old password stays in force, so memory doesn't run
    // ahead of what is stored.
    EXPECT_EQ(access.ChangePassword(), dbFileError);
    access.GetFilePassword(password);
    EXPECT_EQ(password, "newpw");
    EXPECT_EQ(document.securitySettingsSaved, 2);

    // Cancel, and a password that cannot be stored: nothing changes, nothing is stored.
    document.saveSecuritySettingsAnswer = dbNoError;
    services.loginDialogs.newPasswordAnswers.Push(std::nullopt);
    // The answers for both calls below are queued together: the first is the cancel, the second a
    // password one byte too long. Just the second brings a prompt, and both calls return
    // dbNoError.
    services.loginDialogs.newPasswordAnswers.Push(std::string(33, 'x'));
    prompts.Expect(PromptAnswer::Ok);
    EXPECT_EQ(access.ChangePassword(), dbNoError);
    EXPECT_EQ(access.ChangePassword(), dbNoError);
    access.GetFilePassword(password);
    EXPECT_EQ(password, "newpw");
    EXPECT_EQ(document.securitySettingsSaved, 2);
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].text, kPasswordRefused);

    // An empty new password: the file has none.
    services.loginDialogs.newPasswordAnswers.Push("");
    EXPECT_EQ(access.ChangePassword(), dbNoError);
    access.GetFilePassword(password);
    EXPECT_EQ(password, "");
    EXPECT_TRUE(document.postedMessages.empty());
}

TEST_F(AccessLogInTest, ChangingTheUsersPasswordStoresAndPostsTheUserOnce) {
    ASSERT_EQ(a.access.LogIn("ann", "secret"), CAccessControl::kLoggedIn);
    services.loginDialogs.newPasswordAnswers.Push("Fresh");
    // With a user logged in, the change goes to that user's record and not to the file password:
    // one record write, one message, no saved security settings.
    EXPECT_EQ(a.access.ChangePassword(), dbNoError);
    EXPECT_EQ(services.loginDialogs.shown.back().password, "secret");
    EXPECT_EQ(a.users.updates, 1);
    ASSERT_EQ(a.document.postedMessages.size(), 1u);
    EXPECT_EQ(a.document.postedMessages[0].kind, kRecordChangedMessage);
    EXPECT_EQ(a.document.postedMessages[0].data, UserChanged(project.annId));
    EXPECT_EQ(a.document.securitySettingsSaved, 0);

    // Ann must leave a first, or b would refuse her as logged in elsewhere; the reload brings b
    // the new password.
    a.access.LogOut();
    b.users.ReloadRecord(b.Person(project.annId));
    EXPECT_EQ(b.access.LogIn("ann", "FRESH"), CAccessControl::kLoggedIn);
}

TEST_F(AccessLogInTest, UsersPasswordThatCannotBeStoredStaysTheOldOne) {
    ASSERT_EQ(a.access.LogIn("ann", "secret"), CAccessControl::kLoggedIn);
    CUserRecord* ann = a.Person(project.annId);
    std::string password;

    // Refused before anything is written.
    services.loginDialogs.newPasswordAnswers.Push("\xFF");
    prompts.Expect(PromptAnswer::Ok);
    EXPECT_EQ(a.access.ChangePassword(), dbNoError);
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].text, kPasswordRefused);
    EXPECT_EQ(a.users.updates, 0);

    // The write fails.
    a.users.failUpdates = dbBusy;
    services.loginDialogs.newPasswordAnswers.Push("fresh");
    // The caller gets the table's error and Ann keeps the old password; the attempt itself is
    // counted, hence the 1.
    EXPECT_EQ(a.access.ChangePassword(), dbBusy);
    ann->GetPassword(password);
    EXPECT_EQ(password, "secret");
    EXPECT_EQ(a.users.updates, 1);

    // Cancel.
    a.users.failUpdates = dbNoError;
    services.loginDialogs.newPasswordAnswers.Push(std::nullopt);
    EXPECT_EQ(a.access.ChangePassword(), dbNoError);
    ann->GetPassword(password);
    EXPECT_EQ(password, "secret");
    EXPECT_EQ(a.users.updates, 1);
    EXPECT_TRUE(a.document.postedMessages.empty());
    EXPECT_EQ(a.document.securitySettingsSaved, 0);
}

TEST_F(AccessLogInTest, MultiUserWithoutAUserHasNoPasswordToChange) {
    // There is neither a user whose password could change nor a fallback to the file password, and
    // this counts as success.
    EXPECT_EQ(a.access.ChangePassword(), dbNoError);
    EXPECT_TRUE(services.loginDialogs.shown.empty());
    EXPECT_EQ(a.document.securitySettingsSaved, 0);
}

}  // namespace
