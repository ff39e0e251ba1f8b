// The document's settings: which come from the logged-in user and which from the project, where
// the list settings are stored, and what the options change.
#include <gtest/gtest.h>

#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "document/prefs/Preferences.h"
#include "fakes/FakeServices.h"
#include "platform/File.h"
#include "records/project/AccessControl.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/TempDir.h"

namespace {

// The table code under which a single-user project keeps its user settings, as record 3. The tests
// below look for that record and overwrite it.
constexpr uint32_t kMisc = FourCharCode("misc");

// A person who is not the project's administrator, with every setting that follows the user set
// apart from the project's copies.
CUserRecord* AddDistinctUser(CDBDoc& document) {
    // The table makes the record, so the type is right for the cast. The record joins the table
    // only with AddRecord below.
    auto* user = static_cast<CUserRecord*>(document.Users().CreateRecord());
    user->SetFirstName("Ann");
    user->SetLoginName("ann");
    user->SetNameOrder(0);
    UserListSettings list;
    // 0 differs from the project's 1, so a getter that reads the wrong copy shows up in the
    // result.
    list.doubleClickEdits = 0;
    user->SetMailImportEnabled(true);
    user->SetMailCheckInterval(3);
    user->SetAcknowledgeSubmitter(false);
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function that
    // returns a pointer can't do.
    EXPECT_EQ(document.Users().AddRecord(user), dbNoError);
    EXPECT_EQ(user->SetListSettings(list), dbNoError);
    return user;
}

// Reads the header again before taking the counter. Two calls that answer the same number mean
// nothing was stored in between.
uint32_t ChangeCounter(CDBDoc& document) {
    CRecordStore* store = document.GetRecordStore();
    EXPECT_EQ(store->ReadHeader(), dbNoError);
    return store->Header().changeCounter;
}

// All eight combinations of three switches. Name order and double click come from the user only in
// multi-user mode with somebody logged in. The mail settings depend on the kind of file instead: a
// single-user file answers the project's copies in either mode, while a multi-user file answers
// the user's, or off, 10 and true when nobody is logged in.
TEST(DocSettingsTest, SettingsFollowTheUserByFileAndAccessMode) {
    struct Case {
        bool multiUserFile;
        int16_t accessMode;
        bool userLoggedIn;
        // What the getters answer.
        int16_t nameOrder;
        bool doubleClickEdits;
        bool importOn;
        int16_t interval;
        bool ack;
    };
    // The project's copies: name order 1, double click 1, import off, interval 5, ack true.
    // The user's: 0, 0, on, 3, false.
    const Case cases[] = {
        {true, CAccessControl::kMultiUser, true, 0, false, true, 3, false},
        {true, CAccessControl::kMultiUser, false, 1, true, false, 10, true},
        {true, CAccessControl::kSingleUser, true, 1, true, true, 3, false},
        {true, CAccessControl::kSingleUser, false, 1, true, false, 10, true},
        {false, CAccessControl::kMultiUser, true, 0, false, false, 5, true},
        {false, CAccessControl::kMultiUser, false, 1, true, false, 5, true},
        {false, CAccessControl::kSingleUser, true, 1, true, false, 5, true},
        {false, CAccessControl::kSingleUser, false, 1, true, false, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "file multi-user " << c.multiUserFile << ", mode "
                                          << c.accessMode << ", user " << c.userLoggedIn);
        // Declared first and so destroyed last: the document closes its file before the directory
        // goes, and the services and preferences outlive it too.
        TempDir dir;
        fakes::FakeServices services;
        CPreferences preferences;
        CDBDoc document;
        ASSERT_TRUE(document.CreateProject(dir.File("Demo.knr"), c.multiUserFile ? 1 : 0));
        // 5 differs from the user's 3 and from the 10 answered without a user, so the interval
        // alone tells where it came from.
        document.SetMailImportInterval(5);
        CAccessControl& access = *document.GetAccessControl();
        // Creating a multi-user project leaves its administrator logged in; without this the cases
        // with no user would still have one.
        access.LogOut();
        CUserRecord* user = AddDistinctUser(document);
        if (c.userLoggedIn) {
            ASSERT_EQ(access.RegisterCurrentUser(user), dbNoError);
        }
        // Set last and independently of the file, so that the file's kind and the access mode can
        // disagree, as in half of the cases.
        access.SetMode(c.accessMode);

        EXPECT_EQ(document.GetNameOrder(), c.nameOrder);
        EXPECT_EQ(document.DoubleClickEdits(), c.doubleClickEdits);
        EXPECT_EQ(document.GetPop3ImportOn(), c.importOn);
        EXPECT_EQ(document.GetMailImportInterval(), c.interval);
        EXPECT_EQ(document.GetAckMailSubmitter(), c.ack);
    }
}

TEST(DocSettingsTest, TheDefectListFilterIsStoredWithTheProjectOrTheUser) {
    TempDir dir;
    fakes::FakeServices services;
    CPreferences preferences;
    const std::string single = dir.File("Single.knr");
    {
        // The scope ends this document before the next one opens the same file, so the filter
        // found there must have been stored.
        CDBDoc document;
        ASSERT_TRUE(document.CreateProject(single, 0));
        const uint32_t before = ChangeCounter(document);
        EXPECT_EQ(document.SetDefectListFilter(0), dbNoError);  // the current one: nothing stored
        EXPECT_EQ(ChangeCounter(document), before);
        EXPECT_EQ(document.SetDefectListFilter(7), dbNoError);
        EXPECT_NE(ChangeCounter(document), before);
    }
    {
        CDBDoc document;
        ASSERT_EQ(document.AttachFile(single), dbNoError);
        document.LoadUserSettings();
        EXPECT_EQ(document.GetUserSettings().defectFilterId, 7u);
    }

    // In a multi-user project the filter goes into the current user's record, and no settings
    // record appears in the project.
    CDBDoc secured;
    ASSERT_TRUE(secured.CreateProject(dir.File("Secured.knr"), 1));
    EXPECT_EQ(secured.SetDefectListFilter(9), dbNoError);
    UserListSettings stored;
    secured.GetAccessControl()->GetCurrentUser()->GetListSettings(stored);
    EXPECT_EQ(stored.defectFilterId, 9u);
    uint32_t length = 0;
    // Only the status matters here; the length is just a place for the call to write to.
    EXPECT_EQ(secured.GetRecordStore()->GetRecordLength(kMisc, 3, &length), dbNoSuchRecord);
}

TEST(DocSettingsTest, AFailedStoreOfTheFilterKeepsItInMemoryAndAnswersTheStatus) {
    TempDir dir;
    fakes::FakeServices services;
    CPreferences preferences;
    CDBDoc document;
    ASSERT_TRUE(document.CreateProject(dir.File("Demo.knr"), 0));
    // Installed after the project is created, since from here on every write that reaches the hook
    // fails.
    platform::SetWriteHook([](const platform::WriteHookCall&) {
        platform::WriteHookDecision decision;
        decision.action = platform::WriteHookDecision::Fail;
        return decision;
    });
    // The status is kept rather than checked at once, so the hook is removed before anything else
    // can write, the closing document included.
    const DBStatus status = document.SetDefectListFilter(4);
    platform::SetWriteHook(nullptr);
    EXPECT_NE(status, dbNoError);
    EXPECT_EQ(document.GetUserSettings().defectFilterId, 4u);
    // The returned status is the only report: no status window opens.
    EXPECT_TRUE(services.shell.statusWindows.empty());
}

TEST(DocSettingsTest, AnOldRawUserSettingsRecordReadsAsMissing) {
    TempDir dir;
    fakes::FakeServices services;
    CPreferences preferences;
    const std::string path = dir.File("Demo.knr");
    {
        CDBDoc document;
        ASSERT_TRUE(document.CreateProject(path, 0));
        // 80 zero bytes written straight to the store, past the code that normally writes the
        // settings.
        const std::vector<uint8_t> raw(80, 0);
        ASSERT_EQ(document.GetRecordStore()->WriteRecord(kMisc, 3, raw.data(), 80), dbNoError);
    }
    CDBDoc document;
    ASSERT_EQ(document.AttachFile(path), dbNoError);
    // The old bytes are not taken for settings that are all zero: loading throws the status
    // instead.
    EXPECT_THROW(document.LoadUserSettings(), DBStatus);
    // What the opening then does: the defaults take the record's place.
    document.AddDefaultUserSettings();
    EXPECT_NO_THROW(document.LoadUserSettings());
}

TEST(DocSettingsTest, ApplyOptionsTakesTheIntervalsAgain) {
    TempDir dir;
    fakes::FakeServices services;
    CPreferences preferences;
    // The windows outlive the document, which closes the ones it still holds.
    fakes::FakeRecordListFrame defects(ListWindowKind::kDefects);
    fakes::FakeRecordListFrame workbook(ListWindowKind::kWorkbook);
    CDBDoc document;
    ASSERT_TRUE(document.CreateProject(dir.File("Demo.knr"), 1));
    document.SetListFrame(ListWindowKind::kDefects, &defects);
    document.SetListFrame(ListWindowKind::kWorkbook, &workbook);

    // A reference, so the checks below see what ApplyOptions changes, and the test can plant
    // values for it to replace.
    CDBDoc::PeriodicTimes& times = document.Periodic();
    EXPECT_EQ(times.databaseCheckInterval, 30);
    EXPECT_NE(times.nextDatabaseCheck, 0u);
    EXPECT_EQ(times.fennickCheckInterval, -1);

    preferences.DBCheckTime = 0;
    preferences.FennickCheckTime = 3;
    // Values that ApplyOptions must visibly change: the flag has to turn true and the import time
    // has to drop to 0.
    times.periodicWork = false;
    times.nextMailImport = 1234;
    EXPECT_EQ(document.ApplyOptions(true), dbNoError);
    EXPECT_EQ(times.databaseCheckInterval, 0);
    EXPECT_EQ(times.nextDatabaseCheck, 0u);  // due at once
    // Choice 3 gives an interval of 60, where the default preferences gave -1.
    EXPECT_EQ(times.fennickCheckInterval, 60);
    EXPECT_EQ(times.nextFennickCheck, 0u);
    EXPECT_TRUE(times.periodicWork);
    EXPECT_EQ(times.nextMailImport, 0u);  // the admin's choice is 10: never

    auto names = [](const fakes::FakeRecordListFrame& frame) {
        std::vector<std::string> calls;
        for (const auto& call : frame.calls) calls.push_back(call.name);
        return calls;
    };
    // With true the defect list is redrawn after its fonts are updated; the workbook gets the
    // fonts alone.
    EXPECT_EQ(names(defects), (std::vector<std::string>{"UpdateFonts", "RedrawList"}));
    EXPECT_EQ(names(workbook), std::vector<std::string>{"UpdateFonts"});

    // A mail-import choice other than 10 keeps the next import as it was.
    CUserRecord* admin = document.GetAccessControl()->GetCurrentUser();
    admin->SetMailCheckInterval(2);
    // Planted again because the first call cleared it. Choice 2 gives an interval of 600 and must
    // leave this time alone.
    times.nextMailImport = 1234;
    preferences.FennickCheckTime = 9;
    times.periodicWork = false;
    EXPECT_EQ(document.ApplyOptions(false), dbNoError);
    EXPECT_EQ(times.nextMailImport, 1234u);
    EXPECT_EQ(times.mailImportInterval, 600);
    EXPECT_FALSE(times.periodicWork);
    // Only the latest call is looked at, since the frame still holds those of the first run. With
    // false no redraw follows the fonts.
    EXPECT_EQ(names(defects).back(), "UpdateFonts");
}

TEST(DocSettingsTest, ANewNameOrderRefreshesEveryListAndRepaintsTheRecordWindows) {
    TempDir dir;
    fakes::FakeServices services;
    CPreferences preferences;
    fakes::FakeRecordListFrame users(ListWindowKind::kUsers);
    CDBDoc document;
    ASSERT_TRUE(document.CreateProject(dir.File("Demo.knr"), 1));
    document.SetListFrame(ListWindowKind::kUsers, &users);

    // 1 is already the order in force, so neither the list nor the record windows are touched.
    EXPECT_EQ(document.SetNameOrder(1), dbNoError);  // unchanged
    EXPECT_TRUE(users.calls.empty());
    EXPECT_EQ(services.shell.repaints, 0);

    EXPECT_EQ(document.SetNameOrder(0), dbNoError);
    EXPECT_EQ(document.GetNameOrder(), 0);
    ASSERT_EQ(users.calls.size(), 1u);
    EXPECT_EQ(users.calls[0].name, "Refresh");
    EXPECT_TRUE(users.calls[0].flag);
    EXPECT_EQ(services.shell.repaints, 1);

    // The administrator's record carries it into the file.
    CUserTable stored(nullptr);
    // A second table on the same store loads its own records, so the order it shows was stored and
    // isn't just the document's copy in memory. The store has to be set before LoadAll.
    stored.SetStore(document.GetRecordStore());
    stored.LoadAll(false);
    ASSERT_EQ(stored.Count(), 1u);
    // Positions count from 1, and the administrator is the only user in a new project.
    EXPECT_EQ(static_cast<CUserRecord*>(stored.RecordAt(1))->GetNameOrder(), 0);
}

}  // namespace
