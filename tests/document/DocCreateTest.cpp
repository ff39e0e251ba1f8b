// Creating a project: what a new file holds, read back through a bare store and fresh tables, and
// what a creation that cannot finish leaves behind (nothing).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "support/TempDir.h"
#include "document/DBDoc.h"
#include "document/prefs/Preferences.h"
#include "core/store/RecordStore.h"
#include "fakes/FakeServices.h"
#include "platform/File.h"
#include "records/defects/ListItem.h"
#include "records/project/AccessControl.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

// Runs each test twice, passing the parameter (1 or 0) straight to CreateProject, and compares the
// outcome with what the document, the file or the fake services then show. Content is checked by
// letting the document go out of scope and opening its file again with a separate store, onto
// which new table objects are loaded. Mail start-up is judged by the order of lines in the fakes'
// shared journal. Failures are forced through the platform's write hook, after a first run without
// faults has counted the writes.
constexpr uint32_t kMisc = FourCharCode("misc");

// Positions count from 1 to count inclusive. The ids are sorted so that a comparison does not
// depend on the order in which the store lists its records.
std::vector<uint32_t> RecordIds(CRecordStore& store, uint32_t table) {
    std::vector<uint32_t> ids;
    uint32_t count = 0;
    EXPECT_EQ(store.GetRecordCount(table, count), dbNoError);
    for (uint32_t position = 1; position <= count; ++position) {
        std::vector<uint8_t> body;
        uint32_t id = 0;
        EXPECT_EQ(store.ReadRecordAt(table, position, body, &id), dbNoError);
        ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A failed read is recorded but does not stop the test, so the caller's comparison still runs on
// whatever body holds.
std::vector<uint8_t> Body(CRecordStore& store, uint32_t table, uint32_t id) {
    std::vector<uint8_t> body;
    EXPECT_EQ(store.ReadRecord(table, id, body), dbNoError);
    return body;
}

// The names of a pick list as stored, in order.
std::vector<std::string> StoredNames(CRecordStore& store, uint32_t code) {
    CListItemTable list(code, nullptr);
    // The table needs its store before LoadAll can read anything. RecordAt below counts from 1,
    // and the cast relies on a CListItemTable holding CListItem records.
    list.SetStore(&store);
    list.LoadAll(true);
    std::vector<std::string> names;
    for (uint32_t i = 1; i <= list.Count(); ++i) {
        names.push_back(static_cast<CListItem*>(list.RecordAt(i))->Name());
    }
    return names;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DocCreateTest : public ::testing::TestWithParam<int16_t> {
protected:
    TempDir dir;
    // Initialised from dir, so dir must stay declared before it; being declared first, the folder
    // is also destroyed after the other members.
    std::string path = dir.File("Demo.knr");
    fakes::FakeServices services;
    CPreferences preferences;
};

TEST_P(DocCreateTest, ANewProjectHoldsItsTablesSettingsAndPickLists) {
    const int16_t secured = GetParam();
    {
        // The inner scope destroys the document before the store below opens the same path, so the
        // later checks read the file and not the document's memory.
        CDBDoc document;
        ASSERT_TRUE(document.CreateProject(path, secured));
        EXPECT_EQ(document.GetPathName(), platform::RealPath(path));
        EXPECT_EQ(document.IsMultiUser(), secured == 1);
        // Six statuses in the document, yet the stored 'stat' list is expected to be empty further
        // down: these entries are not records in the file.
        EXPECT_EQ(document.GetPickList(FourCharCode("stat"))->Count(), 6u);
        EXPECT_TRUE(document.Periodic().periodicWork);
        if (secured) {
            CUserRecord* admin = document.GetAccessControl()->GetCurrentUser();
            ASSERT_NE(admin, nullptr);
            std::vector<uint32_t> registered;
            ASSERT_EQ(document.GetRecordStore()->GetRegisteredUsers(registered), dbNoError);
            // Creating a secured project also logs its administrator in, and that user is the only
            // one registered with the store.
            EXPECT_EQ(registered, std::vector<uint32_t>{admin->Id()});
        } else {
            EXPECT_EQ(document.GetCurrentUserId(), 0u);
        }
    }

    CRecordStore store;
    ASSERT_EQ(store.Open(path), dbNoError);
    const TableDirectory& directory = store.Directory();
    const char* const kTables[] = {"msgs", "misc", "dfct", "scfg", "user", "ugrp", "dflt",
                                   "rprt", "type", "reso", "prio", "prod", "stat", "comp",
                                   "rpro", "atch", "task", "sevr", "usta", "etmp"};
    // Stops here on a different count, since the loop indexes both arrays together. The order of
    // the codes is checked as well as their presence.
    ASSERT_EQ(directory.inUse, std::size(kTables));
    for (size_t i = 0; i < std::size(kTables); ++i) {
        char code[5];
        // Takes the code apart from the highest byte down, with shifts of 24, 16, 8 and 0:
        // 0x6D697363 gives 6D 69 73 63, which reads "misc". The zero set after the loop ends the
        // string for the comparison.
        for (int c = 0; c < 4; ++c) code[c] = char(directory.entries[i].code >> (24 - 8 * c));
        code[4] = 0;
        EXPECT_STREQ(code, kTables[i]) << "table " << i;
    }

    // Record 3 exists only in an unsecured project, where it holds the user settings decoded
    // below; id 4 is expected in neither.
    const std::vector<uint32_t> miscIds =
        secured ? std::vector<uint32_t>{1, 2, 5, 6, 7, 8} : std::vector<uint32_t>{1, 2, 3, 5, 6, 7, 8};
    EXPECT_EQ(RecordIds(store, kMisc), miscIds);
    for (uint32_t counter : {5u, 6u, 7u}) {
        EXPECT_EQ(Body(store, kMisc, counter), (std::vector<uint8_t>{0, 0, 0, 0}));
    }
    EXPECT_EQ(Body(store, kMisc, 8), (std::vector<uint8_t>{0, 1, 1, 1, 1, 1}));
    if (!secured) {
        std::vector<uint8_t> body = Body(store, kMisc, 3);
        CMemoryFile file(body.data(), body.size());
        ProjectUserSettings stored;
        // Overwritten before the read, so the comparison sees either this 0 or the value from the
        // file, not the constructor's default.
        stored.nameOrder = 0;
        ASSERT_TRUE(ReadProjectUserSettings(file, stored));
        ProjectUserSettings expected;
        expected.fonts.fill(ReportFont{"Arial", 9});
        EXPECT_EQ(stored, expected);
    }

    using Names = std::vector<std::string>;
    EXPECT_EQ(StoredNames(store, FourCharCode("type")),
              (Names{"Crash - Data Loss", "Crash - No Data Loss", "Incorrect Functionality",
                     "Cosmetic", "Feature Request"}));
    EXPECT_EQ(StoredNames(store, FourCharCode("reso")),
              (Names{"Code Change", "Documentation Change", "Clarification", "Not Our Bug",
                     "Not a Bug", "On Hold"}));
    EXPECT_EQ(StoredNames(store, FourCharCode("prio")),
              (Names{"Immediate", "Before Alpha", "Before Beta", "Before Final",
                     "Future Release"}));
    EXPECT_EQ(StoredNames(store, FourCharCode("rpro")),
              (Names{"Always", "Sometimes", "Rarely", "Could Not", "I Didn't Try"}));
    EXPECT_EQ(StoredNames(store, FourCharCode("sevr")),
              (Names{"Causes Crash", "No Workaround", "Workaround", "Cosmetic"}));
    EXPECT_EQ(StoredNames(store, FourCharCode("usta")),
              (Names{"Open - Not Reviewed", "Open - Reviewed", "Need Customer Input",
                     "Fix In Future Release", "Hold"}));
    // The product list starts with one entry, the project's file name with its extension.
    EXPECT_EQ(StoredNames(store, FourCharCode("prod")), Names{"Demo.knr"});
    EXPECT_EQ(StoredNames(store, FourCharCode("comp")), Names{});
    EXPECT_EQ(StoredNames(store, FourCharCode("stat")), Names{});

    CUserTable users(nullptr);
    users.SetStore(&store);
    users.LoadAll(true);
    CUserGroupTable groups(nullptr);
    groups.SetStore(&store);
    groups.LoadAll(true);
    // An unsecured project has no users or groups, so the administrator checks below must not be
    // reached.
    if (!secured) {
        EXPECT_EQ(users.Count(), 0u);
        EXPECT_EQ(groups.Count(), 0u);
        return;
    }
    ASSERT_EQ(users.Count(), 1u);
    ASSERT_EQ(groups.Count(), 1u);
    auto* admin = static_cast<CUserRecord*>(users.RecordAt(1));
    auto* group = static_cast<CUserGroupRecord*>(groups.RecordAt(1));
    std::string text;
    admin->GetLoginName(text);
    EXPECT_EQ(text, "admin");
    admin->GetPassword(text);
    EXPECT_EQ(text, "");
    admin->GetFirstName(text);
    EXPECT_EQ(text, "Project Admin");
    EXPECT_EQ(std::string(admin->GetNotes().GetText()),
              "Administrator for this project. Responsible for managing security and backing "
              "up this project file.");
    group->GetName(text);
    EXPECT_EQ(text, "Administration");
    // Membership is kept on both sides: the user names its group, and the group lists the user.
    EXPECT_EQ(admin->GetGroupId(), group->Id());
    EXPECT_TRUE(group->IsMember(admin->Id()));
}

TEST_P(DocCreateTest, MailStartsPerThePreferenceAndLeftMailIsLoadedThenWoken) {
    for (int32_t background : {1, 0}) {
        SCOPED_TRACE(background);
        // A new folder for each pass, because CreateProject refuses a path that already exists.
        // The journal and status texts belong to the fixture and would otherwise carry over from
        // the first pass.
        TempDir folder;
        services.journal.clear();
        services.shell.statusTexts.clear();
        preferences.SetBackgroundMail(background);
        CDBDoc document;
        ASSERT_TRUE(document.CreateProject(folder.File("Mail.knr"), GetParam()));
        std::vector<std::string> mail;
        for (const std::string& line : services.journal) {
            // The second condition is a starts-with test; it is needed because "load knmapi.dat"
            // does not contain "mail".
            if (line.find("mail") != std::string::npos || line.rfind("load ", 0) == 0) {
                mail.push_back(line);
            }
        }
        std::vector<std::string> expected;
        // Only the thread's start depends on the preference: four lines are expected with 1 and
        // three with 0, the wake-up last in both.
        if (background) expected.push_back("start mail thread");
        expected.insert(expected.end(), {"load knmapi.dat", "load knsmtp.dat", "wake mail thread"});
        EXPECT_EQ(mail, expected);
        EXPECT_EQ(services.shell.statusTexts, std::vector<std::string>{"Ready"});
    }
}

TEST_P(DocCreateTest, AnExistingFileIsNeverReplaced) {
    {
        // The block closes the stream, so the text is on disk before CreateProject meets the file.
        std::ofstream out(path, std::ios::binary);
        out << "someone else's file";
    }
    CDBDoc document;
    EXPECT_FALSE(document.CreateProject(path, GetParam()));
    EXPECT_EQ(ReadWholeFile(path), "someone else's file");
    EXPECT_EQ(document.GetRecordStore(), nullptr);
}

// Fails write number failAt (counted from 1) to the project file, or none for 0; counts them.
class FailingWrites {
public:
    explicit FailingWrites(int failAt) {
        // The hook captures this, so the object must stay where it is until its destructor removes
        // the hook.
        platform::SetWriteHook([this, failAt](const platform::WriteHookCall& call) {
            platform::WriteHookDecision decision;
            // The increment comes last, so syncs and writes to other paths are not counted. With
            // failAt 10, writes 1 to 9 pass, the tenth fails and later ones pass again; 0 never
            // matches, as the first value compared is 1.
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

TEST_P(DocCreateTest, AWriteFailureAtAnyStepLeavesNoFileAndNoLogIn) {
    int total = 0;
    {
        FailingWrites counting(0);
        CDBDoc document;
        ASSERT_TRUE(document.CreateProject(path, GetParam()));
        // Read while the document is still open, so writes made by closing it are not part of the
        // total.
        total = counting.writes;
    }
    // The counting run succeeded and left its file, which would make each creation below fail for
    // the wrong reason.
    platform::RemoveFile(path);
    ASSERT_GT(total, 40);

    // Every ninth write and the last one: inside the tables, the settings records, the
    // administrator, the pick lists, the counters and the final store of the access control.
    std::vector<int> failures;
    // The strict bound keeps the last write from being listed twice: a total of 46 gives 1, 10,
    // 19, 28, 37, and then 46 once from the line below.
    for (int failAt = 1; failAt < total; failAt += 9) failures.push_back(failAt);
    failures.push_back(total);
    for (int failAt : failures) {
        SCOPED_TRACE(failAt);
        // Declared before the document and so destroyed after it: the hook is still in place while
        // the document closes. The test also relies on each run making the same writes, or the
        // last number would never be reached and creation would succeed.
        FailingWrites failing(failAt);
        CDBDoc document;
        EXPECT_FALSE(document.CreateProject(path, GetParam()));
        EXPECT_FALSE(platform::FileExists(path));
        EXPECT_EQ(document.GetCurrentUserId(), 0u);
        EXPECT_EQ(document.GetRecordStore(), nullptr);
        EXPECT_TRUE(document.GetPathName().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Secured, DocCreateTest, ::testing::Values(int16_t{1}, int16_t{0}),
                         [](const auto& info) { return info.param ? "Secured" : "Unsecured"; });

}  // namespace
