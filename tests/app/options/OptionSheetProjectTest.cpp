// The Options sheet over a multi-user project: a copy of the demo, alice logged in, bob at a
// second station.
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QComboBox>

#include <gtest/gtest.h>

#include "app/options/OptionsSheet.h"
#include "core/RecordNames.h"
#include "core/containers/FileStream.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "document/OptionsSave.h"
#include "document/prefs/Preferences.h"
#include "fakes/FakeServices.h"
#include "platform/File.h"
#include "platform/ModalDialog.h"
#include "records/defects/ProjectInfo.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/ScriptedPromptService.h"
#include "support/TempDir.h"
#include "ui/framework/RecordPopup.h"
#include "ui/records/DemoDocument.h"

namespace {

using platform::kIdOk;
using platform::ModalDialog;
using namespace options;

constexpr uint32_t kMisc = FourCharCode("misc");

// Keeps the sheet's own order, so comparing the result with a literal list fails on a missing
// page, an extra one or a moved one alike.
std::vector<std::string> Titles(COptionsSheet& sheet) {
    std::vector<std::string> titles;
    for (int i = 0; i < sheet.GetPageCount(); ++i) titles.push_back(sheet.GetPage(i)->Title());
    return titles;
}

// Looks the page up by template id because its index shifts with the project and the user's
// rights. A failed ASSERT or FAIL leaves this helper alone: the calling script runs on, and its
// next presses meet whichever page is in front.
void ShowPage(ModalDialog& dialog, int templateId) {
    auto& sheet = dynamic_cast<COptionsSheet&>(dialog);
    for (int i = 0; i < sheet.GetPageCount(); ++i) {
        if (sheet.GetPage(i)->TemplateId() == templateId) {
            ASSERT_TRUE(sheet.SetActivePage(i));
            return;
        }
    }
    FAIL() << "no page " << templateId;
}

// Members are built in declaration order before SetUp runs, and destroyed in reverse. So dir_
// outlives alice_, which is built from it, and installed_ comes before alice_ so that prompts_ is
// in place for as long as her project exists.
class OptionSheetProjectTest : public testing::Test {
protected:
    // The variable is set before LoadPreferences, so that the preferences come from a registry
    // path in this test's own temporary directory.
    void SetUp() override {
        setenv("KORRIN_REGISTRY", dir_.File("registry").c_str(), 1);
        RegisterFrameworkControlClasses();
        preferences_.LoadPreferences();
    }
    // Runs after a failed ASSERT as well, so a test that returns before clearing its hook does not
    // leave the writes of later tests failing.
    void TearDown() override { platform::SetWriteHook(nullptr); }

    // Reads the raw bytes from the store instead of asking the ProjectInfo object, so that
    // comparing two results covers the whole stored record. The check is an EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    std::vector<uint8_t> StoredProjectInfo() {
        std::vector<uint8_t> body;
        EXPECT_EQ(alice_.Doc().GetRecordStore()->ReadRecord(kMisc, kMiscProjectInfo, body), 0);
        return body;
    }

    // alice's and bob's group loses right, stored for the stations that log in after.
    void TakeAway(int32_t right) {
        auto* group = dynamic_cast<CUserGroupRecord*>(
            FindRecordByName(&alice_.Doc().UserGroups(), "Developers"));
        ASSERT_NE(group, nullptr);
        // The list holds the rights the group lacks, so taking one away means adding an entry.
        group->GetDisabledRights().InsertAt(1, CDynamicArray::kEndIndex, &right);
        // Without this store the change would stay in alice's memory, and a station opening the
        // file would still find the right granted.
        ASSERT_EQ(alice_.Doc().UserGroups().UpdateRecord(group), 0);
    }

    TempDir dir_;
    fakes::FakeServices services_;
    CPreferences preferences_;
    ScriptedPromptService prompts_;
    ScopedPromptService installed_{prompts_};
    DemoDocument alice_{dir_, "alice"};
};

// bob's OK has to store his user record and leave the project information byte for byte as it was.
// The results are checked in bob's own document first, then through a third login that reads the
// file afresh.
TEST_F(OptionSheetProjectTest, WithoutRight28NoAssignPageAndTheProjectInformationStaysAsStored) {
    TakeAway(kChangeProjectPrefsRight);
    CUserRecord* stored = alice_.User("bob");
    // The start value is 0x25. Button 1034 clears 0x01 and button 1036 sets 0x02, while 0x20 and
    // 0x04 stay, which gives the 0x26 expected at the end.
    stored->SetNotificationBits(0x20 | 0x01 | 0x04);
    ASSERT_EQ(alice_.Doc().Users().UpdateRecord(stored), 0);
    CDBDoc bob(alice_.Clock());
    ASSERT_TRUE(bob.OpenProject(alice_.Path(), "bob", "bob"));
    // Shows that the disabled right reached bob's login; otherwise the page list below would be
    // tested under the wrong condition.
    ASSERT_FALSE(bob.HoldsRight(kChangeProjectPrefsRight));
    // Taken after the whole setup is stored, so a difference found later can come only from bob's
    // session with the sheet.
    const std::vector<uint8_t> before = StoredProjectInfo();
    prompts_.OnModal([](ModalDialog& dialog) {
        auto& sheet = dynamic_cast<COptionsSheet&>(dialog);
        // A single-user project shows Project and Assign between Import Mail and Fennick; here the
        // User page stands there instead, and Assign is left out for want of the right.
        EXPECT_EQ(Titles(sheet),
                  (std::vector<std::string>{"General", "Server", "Send Mail", "Reports",
                                            "Import Mail", "User", "Fennick"}));
        ShowPage(dialog, kUserPage);
        auto* filters = dynamic_cast<CRecordPopup*>(sheet.User()->GetDlgItem(1400));
        ASSERT_NE(filters, nullptr);
        EXPECT_EQ(filters->itemText(0).toStdString(), "Not Filtered");
        // Row 0 stands for no mail filter and is the current one, as nothing here gives bob a
        // filter.
        EXPECT_EQ(filters->currentIndex(), 0);
        EXPECT_TRUE(dialog.PressButton(1034));  // bit 1 off
        EXPECT_TRUE(dialog.PressButton(1036));  // bit 2 on
        EXPECT_TRUE(dialog.PressButton(1353));  // first name first, then back
        EXPECT_TRUE(dialog.PressButton(1354));  // last name first
        // The double-click group keeps its choice: each group clears only its own buttons.
        auto checked = [&](int id) {
            return sheet.User()->GetDlgItem<QAbstractButton>(id)->isChecked();
        };
        // One button of the pair must be checked and the other not. The inequality holds for
        // either stored choice, so the test need not know which one bob had.
        EXPECT_NE(checked(1018), checked(1020));
        EXPECT_FALSE(checked(1353));
        dialog.PressButton(kIdOk);
    });
    ASSERT_TRUE(RunOptions(preferences_, &bob, nullptr));
    EXPECT_EQ(StoredProjectInfo(), before);
    // The bits the page does not show are kept; the user's record was stored.
    CUserRecord* own = bob.Users().FindByLoginName("bob");
    EXPECT_EQ(own->GetNotificationBits(), 0x20u | 0x02u | 0x04u);
    EXPECT_EQ(own->GetNameOrder(), 1);
    bob.Close();
    // A new document has nothing of bob's session in memory, so what it shows of him was read from
    // the file.
    CDBDoc reader(alice_.Clock());
    ASSERT_TRUE(reader.OpenProject(alice_.Path(), "demo", "demo"));
    EXPECT_EQ(reader.Users().FindByLoginName("bob")->GetNotificationBits(), 0x26u);
    EXPECT_EQ(reader.Users().FindByLoginName("bob")->GetNameOrder(), 1);
    reader.Close();
}

// alice's sheet opens on project information that goes stale while it shows. Storing that copy
// whole would bring the old name back, so the record must end up with bob's name and alice's
// assignment together.
TEST_F(OptionSheetProjectTest, AChangedAssignmentKeepsTheNameAnotherStationStoredMeanwhile) {
    CDBDoc bob(alice_.Clock());
    ASSERT_TRUE(bob.OpenProject(alice_.Path(), "bob", "bob"));
    const uint32_t bobId = bob.GetCurrentUserId();
    prompts_.OnModal([&](ModalDialog& dialog) {
        // The other station renames the project while the sheet is open.
        bob.ProjectInfo().SetName("Renamed elsewhere");
        // The store happens inside the script, after the sheet has taken its values and before its
        // OK. That order creates the conflict under test.
        bob.SaveProjectInfo();
        auto& sheet = dynamic_cast<COptionsSheet&>(dialog);
        ShowPage(dialog, kAssignPage);
        EXPECT_TRUE(dialog.PressButton(1402));
        auto* users = dynamic_cast<CRecordPopup*>(sheet.Assign()->GetDlgItem(1022));
        // Rule button 1402 enables the user list. If it did not, the ASSERT would leave the script
        // here, before a user is selected or OK pressed.
        ASSERT_TRUE(users->isEnabled());
        users->SelectRecordId(bobId);
        dialog.PressButton(kIdOk);
    });
    ASSERT_TRUE(RunOptions(preferences_, &alice_.Doc(), nullptr));
    bob.Close();

    // The file is read through a store of its own and parsed into a CProjectInfo without a
    // document, so neither station's copy in memory can stand in for the stored record.
    CRecordStore store;
    ASSERT_EQ(store.Open(alice_.Path()), 0);
    std::vector<uint8_t> body;
    ASSERT_EQ(store.ReadRecord(kMisc, kMiscProjectInfo, body), 0);
    store.Close();
    CProjectInfo info(nullptr);
    CMemoryFile file(body.data(), body.size());
    info.ReadStream(file);
    std::string name;
    info.GetName(name);
    EXPECT_EQ(name, "Renamed elsewhere");
    EXPECT_EQ(info.NewDefectAssignment(), 2);
    EXPECT_EQ(info.NewDefectAssignee(), bobId);
}

TEST_F(OptionSheetProjectTest, AnAssignmentThatCannotBeStoredIsToldAndTheStoredRecordKept) {
    const std::vector<uint8_t> before = StoredProjectInfo();
    const std::string project = alice_.Path();
    // The path is captured by value because the hook is called later, from inside RunOptions.
    // Writes to other paths get the default decision, so the failures are those of the project
    // file.
    platform::SetWriteHook([project](const platform::WriteHookCall& call) {
        if (call.path != project) return platform::WriteHookDecision{};
        return platform::WriteHookDecision{platform::WriteHookDecision::Fail, 0, 5};
    });
    // The user's own record and the project information each tell their failure.
    prompts_.Expect(platform::PromptAnswer::Ok).Expect(platform::PromptAnswer::Ok);
    prompts_.OnModal([](ModalDialog& dialog) {
        ShowPage(dialog, kAssignPage);
        // The assignment has to change, since an unchanged Assign page stores no project
        // information and there would be no second failure to tell.
        EXPECT_TRUE(dialog.PressButton(1405));
        dialog.PressButton(kIdOk);
    });
    // The answer is true although the stores failed: it says that the sheet was confirmed, not
    // that its settings were written.
    ASSERT_TRUE(RunOptions(preferences_, &alice_.Doc(), nullptr));
    platform::SetWriteHook(nullptr);
    ASSERT_EQ(prompts_.Shown().size(), 2u);
    for (const platform::Prompt& shown : prompts_.Shown()) {
        // Searching backwards from position 0 can match at the very start only, so this is a
        // prefix test. What stands between the two fragments is left open.
        EXPECT_EQ(shown.text.rfind("Error ", 0), 0u) << shown.text;
        EXPECT_NE(shown.text.find(" occured while saving the project settings."),
                  std::string::npos);
    }
    EXPECT_EQ(StoredProjectInfo(), before);
}

TEST_F(OptionSheetProjectTest, AMailFilterMarkedDeletedIsShownAndKeptByAnOk) {
    CDBDoc& doc = alice_.Doc();
    auto* filter = static_cast<CFilterRecord*>(doc.Filters().CreateRecord());
    filter->SetName("Retired filter");
    filter->SetOwnerId(doc.GetCurrentUserId());
    ASSERT_EQ(doc.Filters().AddRecord(filter), 0);
    // The filter is marked deleted but its record stays, and the lines below go on using its id.
    ASSERT_EQ(doc.Filters().DeleteRecord(filter, true), 0);
    auto* alice = static_cast<CUserRecord*>(doc.Users().FindById(doc.GetCurrentUserId()));
    alice->SetMailFilterId(filter->Id());
    ASSERT_EQ(doc.Users().UpdateRecord(alice), 0);

    prompts_.OnModal([](ModalDialog& dialog) {
        ShowPage(dialog, kUserPage);
        auto& sheet = dynamic_cast<COptionsSheet&>(dialog);
        // Were the deleted filter left out of the list, alice's choice would have no row to be
        // shown in, and an OK without a change could replace it.
        auto* list = sheet.GetActivePage()->GetDlgItem<QComboBox>(1400);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->currentText().toStdString(), "Retired filter");
        dialog.PressButton(kIdOk);
    });
    ASSERT_TRUE(RunOptions(preferences_, &doc, nullptr));
    std::vector<uint8_t> body;
    // The record is parsed from its stored bytes, since the object in memory would hold the filter
    // id even if the OK had stored something else.
    ASSERT_EQ(doc.GetRecordStore()->ReadRecord(FourCharCode("user"), alice->Id(), body), 0);
    EXPECT_EQ(CUserRecord(&doc, body.data(), body.size()).GetMailFilterId(), filter->Id());
}

TEST_F(OptionSheetProjectTest, AutomaticLogInRemembersTheLoggedInUser) {
    prompts_.OnModal([](ModalDialog& dialog) {
        ShowPage(dialog, kGeneralPage);
        EXPECT_TRUE(dialog.PressButton(1025));
        dialog.PressButton(kIdOk);
    });
    ASSERT_TRUE(RunOptions(preferences_, &alice_.Doc(), nullptr));
    char name[64];
    char password[64];
    // The demo's users have their own names as passwords, so both strings read alice.
    preferences_.GetLastLogin(name, password);
    EXPECT_STREQ(name, "alice");
    EXPECT_STREQ(password, "alice");
    EXPECT_EQ(preferences_.AutoLogin, 1);
}

TEST_F(OptionSheetProjectTest, BackgroundMailSwitchedOnStartsTheMailThread) {
    // The preference and the fake's thread flag both start as off, so the press switches the box
    // on and a running thread afterwards is the work of the OK.
    preferences_.SetBackgroundMail(0);
    services_.mail.threadRunning = false;
    prompts_.OnModal([](ModalDialog& dialog) {
        ShowPage(dialog, kMailPage);
        EXPECT_TRUE(dialog.PressButton(1021));
        dialog.PressButton(kIdOk);
    });
    ASSERT_TRUE(RunOptions(preferences_, &alice_.Doc(), nullptr));
    EXPECT_EQ(preferences_.GetMailSettings().BackgroundMail, 1);
    EXPECT_TRUE(services_.mail.threadRunning);
}

TEST_F(OptionSheetProjectTest, PreferencesThatCannotBeWrittenAreTold) {
    // A preference other than the stored one: preferences stored as they were need no write.
    preferences_.SetBackgroundMail(preferences_.GetMailSettings().BackgroundMail != 0 ? 0 : 1);
    platform::SetWriteHook([](const platform::WriteHookCall&) {
        return platform::WriteHookDecision{platform::WriteHookDecision::FailAfterPart, 0, 5};
    });
    prompts_.Expect(platform::PromptAnswer::Ok);
    prompts_.OnModal([](ModalDialog& dialog) { dialog.PressButton(kIdOk); });
    // With no project there are no project records to store, so the failing hook leads to the one
    // prompt about the preferences.
    ASSERT_TRUE(RunOptions(preferences_, nullptr, nullptr));
    platform::SetWriteHook(nullptr);
    ASSERT_EQ(prompts_.Shown().size(), 1u);
    EXPECT_EQ(prompts_.Shown()[0].text, "The preferences could not be saved.");
}

// bob's own settings from the sheet reach the file in one store, told to the other stations in
// one message: alice's station reads bob again before it stores him (a rename), so what bob
// chose survives it.
TEST_F(OptionSheetProjectTest, OneApplyStoresAndPostsTheUserOnceAndItSurvivesAnotherStationsStore) {
    CDBDoc bob(alice_.Clock());
    ASSERT_TRUE(bob.OpenProject(alice_.Path(), "bob", "bob"));
    // alice's station catches up now, so the copy of bob it holds dates from before the sheet
    // changes him.
    alice_.Doc().CheckForUpdates();
    CUserRecord* own = bob.Users().FindByLoginName("bob");
    UserListSettings list;
    own->GetListSettings(list);
    // Plain copies of the start values: list is filled again later and own changes with the OK.
    // Each press below is chosen from them, so the test works from either state.
    const uint8_t dialogAlert = list.dialogAlert;
    const uint8_t doubleClick = list.doubleClickEdits;
    const int16_t nameOrder = own->GetNameOrder();
    const uint32_t bits = own->GetNotificationBits();
    // The next free id of the message table grows with each message posted, so the difference
    // between two readings counts the messages in between.
    const auto nextMessage = [&] {
        TableEntry entry;
        EXPECT_EQ(bob.GetRecordStore()->GetTableEntry(FourCharCode("msgs"), entry), 0);
        return entry.nextId;
    };
    const uint32_t messages = nextMessage();
    prompts_.OnModal([&](ModalDialog& dialog) {
        ShowPage(dialog, kUserPage);
        EXPECT_TRUE(dialog.PressButton(1021));                           // the dialog alert
        EXPECT_TRUE(dialog.PressButton(doubleClick != 0 ? 1020 : 1018));  // the other choice
        // Button 1353 stands for name order 0 and 1354 for 1, so a start value of 0 presses 1354.
        EXPECT_TRUE(dialog.PressButton(nameOrder == 0 ? 1354 : 1353));
        EXPECT_TRUE(dialog.PressButton(1036));                           // notification bit 2
        dialog.PressButton(kIdOk);
    });
    ASSERT_TRUE(RunOptions(preferences_, &bob, nullptr));
    EXPECT_EQ(nextMessage(), messages + 1) << "one Apply, one message";

    // alice's station looks at the file, then renames bob as it holds him.
    alice_.Doc().CheckForUpdates();
    CUserRecord* there = alice_.User("bob");
    there->SetLastName("Renamed");
    // This writes alice's whole copy of bob, not just the last name. Had her station not read him
    // again, his old settings would go back into the file here.
    ASSERT_EQ(alice_.Doc().Users().UpdateRecord(there), 0);
    // Posted after the store, so that a station acting on the message finds the renamed record in
    // the file.
    ASSERT_EQ(
        alice_.Doc().PostRecordChange(kRecordChangedMessage, FourCharCode("user"), there->Id()),
        0);
    bob.CheckForUpdates();

    std::string last;
    own->GetLastName(last);
    EXPECT_EQ(last, "Renamed");
    own->GetListSettings(list);
    EXPECT_NE(list.dialogAlert, dialogAlert);
    EXPECT_NE(list.doubleClickEdits, doubleClick);
    EXPECT_NE(own->GetNameOrder(), nameOrder);
    // The exclusive or flips the bit of value 2 and keeps the others: 0x25 would become 0x27, and
    // 0x27 would become 0x25.
    EXPECT_EQ(own->GetNotificationBits(), bits ^ 2u);
    bob.Close();
}

}  // namespace
