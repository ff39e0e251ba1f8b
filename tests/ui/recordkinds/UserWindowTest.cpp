// The user window over a copy of the demo project: log-in fields by mode and right, the checks
// before a save, membership kept in step on both sides with what is posted, statistics as the
// web shows them; the New User and New Customer commands and the people's openers.
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QFocusEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "PeopleWindowsFixture.h"

namespace {

// Exercises the user and customer windows from three kinds of session: the fixture's document, a
// second one opened on the same file as bob, and a fresh single-user project. Tests type into the
// form, choose a group, call OnOK and then Settle, and compare the window with the records in
// memory and the copies in the file. Membership is held twice, as a group id in the person and as
// a member list in the group, so tests that change it look at both sides. Rights are withheld
// before bob's document is opened, and prompt answers are queued before the OK that raises them.
constexpr uint32_t kUser = kUserTable;
constexpr uint32_t kUgrp = kGroupTable;

// Neither class adds anything to the fixture. TEST_F takes its suite name from the class, so two
// names give two suites over the same setup.
class UserWindowTest : public PeopleWindowsFixture {};
class NewRecordCommandsUserTest : public PeopleWindowsFixture {};

TEST_F(UserWindowTest, LogInFieldsAndGroupFollowTheFileModeAndRight38) {
    // demo may do everything; bob's group is about to lose right 38.
    WithholdFromDevelopers({kRightEditUserLogin});
    // Opened after the right was withdrawn, so bob's session loads the reduced group. Opened
    // earlier, it could still hold the old rights.
    CDBDoc bobDocument(demo_.Clock());
    ASSERT_TRUE(bobDocument.OpenProject(demo_.Path(), "bob", "bob"));
    TempDir single;
    CDBDoc alone(demo_.Clock());
    ASSERT_TRUE(alone.CreateProject(single.File("Alone.knr"), 0));
    // One user and one customer, so that the edit rows of both single-user cases find a record to
    // open. The customer flag is set before the add and is part of what gets stored.
    for (bool customer : {false, true}) {
        auto* person = new CUserRecord(&alone);
        person->SetFirstName(customer ? "Cy" : "Ann");
        person->SetCustomer(customer);
        ASSERT_EQ(alone.Users().AddRecord(person), dbNoError);
    }

    // The log-in fields depend on the document alone: they need a multi-user file and right 38,
    // whichever kind is opened. The group differs by kind in a single-user file, enabled for a
    // user and not for a customer. The mail page appears just for users of a multi-user file, with
    // or without the right.
    struct Case {
        const char* what;
        CDBDoc* document;
        RecordWindowKind kind;
        bool loginShown;
        bool groupEnabled;
        bool mailPage;
    } cases[] = {
        {"multi-user, right 38, user", &Doc(), RecordWindowKind::kUser, true, true, true},
        {"multi-user, right 38, customer", &Doc(), RecordWindowKind::kCustomer, true, true, false},
        {"multi-user, no right 38, user", &bobDocument, RecordWindowKind::kUser, false, false, true},
        {"multi-user, no right 38, customer", &bobDocument, RecordWindowKind::kCustomer, false, false,
         false},
        {"single-user, user", &alone, RecordWindowKind::kUser, false, true, false},
        {"single-user, customer", &alone, RecordWindowKind::kCustomer, false, false, false},
    };
    for (const Case& c : cases) {
        for (RecordWindowMode mode : {RecordWindowMode::kAdd, RecordWindowMode::kEdit}) {
            SCOPED_TRACE(std::string(c.what) + (mode == RecordWindowMode::kAdd ? ", add" : ", edit"));
            std::vector<CRecord*> records;
            if (mode == RecordWindowMode::kEdit) {
                CRecordTable& people = c.document->Users();
                // RecordAt counts from 1, hence the inclusive upper bound. The loop ends with the
                // first person of the wanted kind, because one record is enough for an edit
                // window.
                for (uint32_t n = 1; n <= people.Count() && records.empty(); ++n) {
                    auto* person = static_cast<CUserRecord*>(people.RecordAt(n));
                    if (person->IsCustomer() == (c.kind == RecordWindowKind::kCustomer)) {
                        records.push_back(person);
                    }
                }
                ASSERT_FALSE(records.empty());
            }
            RecordWindowRequest request;
            request.kind = c.kind;
            request.document = c.document;
            request.mode = mode;
            request.records = records;
            ASSERT_TRUE(windows_.OpenRecordWindow(request));
            CRecordFrame* frame = LastFrame<CRecordFrame>();
            auto* form = dynamic_cast<CPersonForm*>(frame->Form());
            ASSERT_NE(form, nullptr);
            for (int id : {CPersonForm::kIdLogin, CPersonForm::kIdPassword, CPersonForm::kIdLoginLabel,
                           CPersonForm::kIdPasswordLabel}) {
                // isVisibleTo judges the control relative to the form, so the answer does not
                // depend on the window really being on the screen.
                EXPECT_EQ(form->GetDlgItem(id)->isVisibleTo(form), c.loginShown) << id;
            }
            // The same expectation serves twice: a hidden log-in field must be disabled as well,
            // not merely out of sight.
            EXPECT_EQ(form->GetDlgItem(CPersonForm::kIdLogin)->isEnabled(), c.loginShown);
            // isEnabledTo stops at the Info page, so a disabled parent further up cannot be
            // mistaken for a disabled popup.
            EXPECT_EQ(form->GroupPopup()->isEnabledTo(form->Page("Info")), c.groupEnabled);
            EXPECT_EQ(form->Page("Mail") != nullptr, c.mailPage);
            form->OnCancel();
            Settle();
        }
    }
    bobDocument.Close();
}

TEST_F(UserWindowTest, NamesThatDifferOnlyInCaseOrOuterBlanksAreTakenAndOneNameIsEnough) {
    AddPerson("Ann", "Lee");
    // Names are compared without case and without outer blanks, so " Ann" and "Lee " equal the
    // seeded Ann Lee. A last name alone is enough and counts as a different person. With both
    // names empty there is nothing to tell the user by, and the other message appears.
    struct Case {
        const char* first;
        const char* last;
        bool added;
    } cases[] = {{"ANN", "lee", false}, {" Ann", "Lee ", false}, {"", "Lee", true}, {"", "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + "/" + c.last);
        // Texts grows over the whole test, so its size before the OK is the index of the next
        // message. Starting from none, the two refusals use 0 and 1, the added row uses none, and
        // the last row reads index 2.
        const size_t said = Texts().size();
        CUserForm* form = OpenUser(RecordWindowMode::kAddSingle, {});
        ASSERT_NE(form, nullptr);
        const uint32_t before = Doc().Users().Count();
        Type(form->Edit(CPersonForm::kIdFirstName), c.first);
        Type(form->Edit(CPersonForm::kIdLastName), c.last);
        // An answer is queued for the refused rows alone; the accepted row is expected to finish
        // without asking.
        if (!c.added) prompts_.Expect(platform::PromptAnswer::Ok);
        form->OnOK();
        Settle();
        EXPECT_EQ(Doc().Users().Count(), before + (c.added ? 1 : 0));
        if (!c.added) {
            ASSERT_EQ(Texts().size(), said + 1);
            EXPECT_EQ(Texts()[said], c.first[0] == '\0' && c.last[0] == '\0'
                                      ? "Please enter a unique name for this user to disinguish her or him from other users."
                                      : "A user with the same first and last name already exists, please enter a unique name.");
            // A refused window stays open and has to be cancelled, while an added person closes a
            // kAddSingle window by itself.
            form->OnCancel();
            Settle();
        }
    }
}

TEST_F(UserWindowTest, LogInsNeedAGroupAUniqueNameAndAPasswordTheRecordCanKeep) {
    // A log-in name asks for a group, and names differing only in case are the same: ALICE meets
    // the existing alice. The refused password is 31 letters and one two-byte UTF-8 character,
    // which makes 32 characters but 33 bytes. A person without a log-in needs no group. The last
    // row reuses the name "ann" from refused rows, so it also shows that they left nothing behind.
    struct Case {
        const char* login;
        std::string password;
        bool withGroup;
        const char* said;  // null: added
    } cases[] = {
        {"ann", "x", false,
         "Please select the user group to which this user belongs. The user group defines the user's security settings."},
        {"ALICE", "x", true, "A user with this login name already exists, please enter a unique login name."},
        {"ann", std::string(31, 'a') + "\xc3\xa9", true,
         "This password cannot be stored. Please choose another one."},
        {"", "", false, nullptr},
        {"ann", "Secret1", true, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.login + std::string(" ") + c.password);
        const size_t said = Texts().size();
        CUserForm* form = OpenUser(RecordWindowMode::kAddSingle, {});
        ASSERT_NE(form, nullptr);
        const uint32_t before = Doc().Users().Count();
        // The counter gives Ann1 to Ann5. With one repeated name, the check for duplicate names
        // could refuse a row before the log-in rule it is meant to test.
        Type(form->Edit(CPersonForm::kIdFirstName), "Ann" + std::to_string(++n));
        Type(form->Edit(CPersonForm::kIdLogin), c.login);
        Type(form->Edit(CPersonForm::kIdPassword), c.password);
        if (c.withGroup) form->GroupPopup()->SelectRecord(Developers());
        if (c.said != nullptr) prompts_.Expect(platform::PromptAnswer::Ok);
        form->OnOK();
        Settle();
        if (c.said != nullptr) {
            EXPECT_EQ(Doc().Users().Count(), before);
            ASSERT_EQ(Texts().size(), said + 1);
            EXPECT_EQ(Texts()[said], c.said);
            form->OnCancel();
            Settle();
            continue;
        }
        // An accepted row must add its person without a word, so the number of messages stays as
        // it was.
        EXPECT_EQ(Texts().size(), said);
        ASSERT_EQ(Doc().Users().Count(), before + 1);
    }
    CUserRecord* ann = Doc().Users().FindByLoginName("ann");
    ASSERT_NE(ann, nullptr);
    // The file's copy is read rather than the record found in memory, so the checks below cover
    // what the next station would load.
    const std::unique_ptr<CUserRecord> stored = StoredPerson(ann->Id());
    std::string password;
    stored->GetPassword(password);
    // "Secret1" was typed and comes back in lower case, so the case of a password is not kept.
    EXPECT_EQ(password, "secret1");
    // A new member is in its group's list as well.
    EXPECT_TRUE(StoredGroup(Developers()->Id())->IsMember(ann->Id()));
}

TEST_F(UserWindowTest, EnterInThePasswordAddsAfterTabbingAcrossTheButtons) {
    CUserForm* form = OpenUser(RecordWindowMode::kAdd, {});
    ASSERT_NE(form, nullptr);
    const uint32_t before = Doc().Users().Count();
    Type(form->Edit(CPersonForm::kIdFirstName), "Zed");
    Type(form->Edit(CPersonForm::kIdLogin), "zquill");
    // With a log-in name a group is required, so it is chosen up front. The password stays empty,
    // which this add is expected to accept.
    form->GroupPopup()->SelectRecord(Developers());
    // Tabbing across Close and Add on the way to the pages, as a user does: outside a dialog
    // Qt takes Add's default flag away when it loses the focus.
    for (int id : {1046, 1047}) {
        auto* button = form->GetDlgItem<QPushButton>(id);
        ASSERT_NE(button, nullptr);
        // The focus events are sent straight to each button, so the test does not need the window
        // to be active on the desktop. The pair mimics one stop of the Tab key.
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(button, &in);
        QApplication::sendEvent(button, &out);
    }
    // Return is pressed in the edit field, not on the button, so the add happens only if Add still
    // acts as the default after losing the focus.
    QTest::keyClick(form->Edit(CPersonForm::kIdPassword), Qt::Key_Return);
    Settle();
    ASSERT_EQ(Doc().Users().Count(), before + 1);
    EXPECT_NE(Doc().Users().FindByLoginName("zquill"), nullptr);
}

TEST_F(UserWindowTest, ChangingTheGroupMovesTheUserBetweenBothStoredListsAndPostsEach) {
    CUserGroupRecord* testers = AddGroup("Testers");
    CUserRecord* bob = Doc().Users().FindByLoginName("bob");
    // Drops whatever the setup posted, so the exact list compared below starts with this OK.
    AliceReads();
    CUserForm* form = OpenUser(RecordWindowMode::kEdit, {bob});
    ASSERT_NE(form, nullptr);
    // The form remembers the group the user had when it opened. After the popup changes, this is
    // what still names the list the user has to leave.
    EXPECT_EQ(form->PreviousGroupId(), Developers()->Id());
    form->GroupPopup()->SelectRecord(testers);
    form->OnOK();
    Settle();

    // Three records change together: the user's group id, the old list and the new list. If one
    // were left out, the two sides of the membership would disagree.
    EXPECT_EQ(StoredPerson(bob->Id())->GetGroupId(), testers->Id());
    EXPECT_FALSE(StoredGroup(Developers()->Id())->IsMember(bob->Id()));
    EXPECT_TRUE(StoredGroup(testers->Id())->IsMember(bob->Id()));
    // The order is part of the check: the user first, then the group that was left, then the group
    // that was joined.
    EXPECT_EQ(AliceReads(), (std::vector<Read>{{kRecordChangedMessage, kUser, bob->Id()},
                                               {kRecordChangedMessage, kUgrp, Developers()->Id()},
                                               {kRecordChangedMessage, kUgrp, testers->Id()}}));
}

TEST_F(UserWindowTest, ARefusedWriteOfTheOldGroupSaysSoAndBothGroupsStayAsTheFileHoldsThem) {
    CUserGroupRecord* testers = AddGroup("Testers");
    CUserGroupRecord* developers = Developers();
    CUserRecord* bob = Doc().Users().FindByLoginName("bob");
    const uint32_t bobId = bob->Id();
    CUserForm* form = OpenUser(RecordWindowMode::kEdit, {bob});
    ASSERT_NE(form, nullptr);
    form->GroupPopup()->SelectRecord(testers);
    // Only the old group's write, once bob has left its list in memory, fails; what the store
    // writes to undo it goes through.
    auto failed = std::make_shared<bool>(false);
    // The flag is shared because the hook keeps its own copy of the captures, and the test must
    // see what that copy set. The id is captured as a plain number, so the hook does not need the
    // user record.
    platform::SetWriteHook([developers, bobId, failed](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        // While bob is still in the list in memory, writes pass, his own record's included if it
        // comes first. The first write after he has left is refused, and the flag lets later ones
        // through. Sync calls are skipped so that they cannot use up the single failure.
        if (!*failed && !call.isSync && !developers->IsMember(bobId)) {
            *failed = true;
            decision.action = platform::WriteHookDecision::Fail;
        }
        return decision;
    });
    prompts_.Expect(platform::PromptAnswer::Ok);
    form->OnOK();
    // Removed before Settle and the assertions, so neither the clean-up nor a later test runs
    // under the hook.
    platform::SetWriteHook(nullptr);
    Settle();

    // Without this check the test could pass although the refused write was never reached.
    EXPECT_TRUE(*failed);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].rfind("Error #", 0), 0u) << Texts()[0];
    // Each group is checked in memory and in the file. The removal must be undone in both places,
    // and bob must not have reached the new list in either.
    EXPECT_TRUE(developers->IsMember(bobId));
    EXPECT_TRUE(StoredGroup(developers->Id())->IsMember(bobId));
    EXPECT_FALSE(testers->IsMember(bobId));
    EXPECT_FALSE(StoredGroup(testers->Id())->IsMember(bobId));
}

TEST_F(UserWindowTest, StatisticsShowTheWebsTextsAndNoDefectsShowNoShare) {
    CUserRecord* alice = Doc().Users().FindByLoginName("alice");
    CUserForm* form = OpenUser(RecordWindowMode::kView, {alice});
    ASSERT_NE(form, nullptr);
    const auto texts = UserStatisticsTexts(*alice);
    // The nine controls have consecutive ids in the order of the text array, so one offset serves
    // both. A text inserted in one of them alone would shift the rest.
    for (int n = 0; n < 9; ++n) {
        EXPECT_EQ(Shown(form->StatisticsText(CUserForm::kIdStatisticsFirst + n)), texts[n]) << n;
    }
    // Guards the comparison above: with a user who has no defects, many texts would be the same
    // zeros and a mix-up could go unseen.
    EXPECT_NE(texts[UserStatisticsText::kReported], "0 (0%)") << "alice reported demo defects";

    TempDir single;
    CDBDoc alone(demo_.Clock());
    ASSERT_TRUE(alone.CreateProject(single.File("Alone.knr"), 0));
    auto* ann = new CUserRecord(&alone);
    ann->SetFirstName("Ann");
    ASSERT_EQ(alone.Users().AddRecord(ann), dbNoError);
    RecordWindowRequest request{RecordWindowKind::kUser, &alone, RecordWindowMode::kView, {ann}, 1, 1};
    ASSERT_TRUE(windows_.OpenRecordWindow(request));
    CUserForm& empty = LastFrame<CUserFrame>()->UserForm();
    // These are the six figures shown with a share, ids first + 1 to first + 6. With no defects
    // there is no total to divide by, and the share must still read 0%.
    for (int id = CUserForm::kIdStatisticsFirst + 1; id <= CUserForm::kIdStatisticsFirst + 6; ++id) {
        EXPECT_EQ(Shown(empty.StatisticsText(id)), "0 (0%)") << id;
    }
    EXPECT_EQ(Shown(empty.StatisticsText(CUserForm::kIdLastLogin)), "Never");
}

TEST_F(NewRecordCommandsUserTest, NewUserAndNewCustomerNeedTheirRightsAndOpenAddWindows) {
    // Both rights are taken from the group before bob's document opens it, so his session starts
    // without them.
    WithholdFromDevelopers({kRightAddUsers, kRightAddCustomers});
    CDBDoc bobDocument(demo_.Clock());
    ASSERT_TRUE(bobDocument.OpenProject(demo_.Path(), "bob", "bob"));
    struct Case {
        uint32_t id;
        const char* title;
    } cases[] = {{32797, "Add User"}, {32952, "Add Customer"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const CDBDoc::Command* command = nullptr;
        // The address is kept after the loop, which relies on Commands() handing out a table that
        // outlives it, not a temporary copy.
        for (const CDBDoc::Command& each : CDBDoc::Commands()) {
            if (each.id == c.id) command = &each;
        }
        ASSERT_NE(command, nullptr);
        // The command stores pointers to member functions, so each is applied to a document. The
        // extra brackets are needed because a call binds tighter than the .* operator. Bob's
        // command is checked for being disabled and never run.
        EXPECT_TRUE((Doc().*(command->enabled))());
        EXPECT_FALSE((bobDocument.*(command->enabled))());
        (Doc().*(command->handler))();
        CRecordFrame* frame = LastFrame<CRecordFrame>();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->Form()->Mode(), CRecordForm::kModeAdd);
        EXPECT_EQ(frame->windowTitle().toStdString(), c.title);
        frame->Form()->OnCancel();
        Settle();
    }
    bobDocument.Close();
}

TEST_F(NewRecordCommandsUserTest, APersonOpensTheWindowOfItsKindAndAListStepsThroughIt) {
    CUserRecord* carla = Named("Carla", "Reyes");
    // The record chooses its window from its own kind: a customer opens the customer frame, and
    // alice below gets the user frame through the same family of calls.
    carla->OpenEditWindow();
    ASSERT_NE(LastFrame<CCustomerFrame>(), nullptr);
    EXPECT_EQ(LastFrame<CCustomerFrame>()->windowTitle().toStdString(), "Edit Customer");
    LastFrame<CCustomerFrame>()->CustomerForm().OnCancel();
    Settle();
    CUserRecord* alice = Doc().Users().FindByLoginName("alice");
    alice->OpenViewWindow();
    ASSERT_NE(LastFrame<CUserFrame>(), nullptr);
    EXPECT_EQ(LastFrame<CUserFrame>()->windowTitle().toStdString(), "View User");
    // In view mode OK just closes, so the list opened next is not confused with this window.
    LastFrame<CUserFrame>()->UserForm().OnOK();
    Settle();

    // The order is chosen by the test, and the names collected below must follow it.
    std::vector<CRecord*> three = {Doc().Users().FindByLoginName("demo"), alice,
                                   Doc().Users().FindByLoginName("bob")};
    CUserForm* form = OpenUser(RecordWindowMode::kView, three);
    ASSERT_NE(form, nullptr);
    std::vector<std::string> seen;
    for (int n = 0; n < 3; ++n) {
        // The name is read before each step. The third OnNext therefore comes when the last person
        // is already shown, and its effect is not looked at.
        seen.push_back(Shown(form->Edit(CPersonForm::kIdFirstName)));
        form->OnNext();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"demo", "alice", "bob"}));
}

TEST_F(UserWindowTest, EveryPageOfBothWindowsIsGrabbed) {
    CUserForm* user = OpenUser(RecordWindowMode::kEdit, {Doc().Users().FindByLoginName("alice")});
    ASSERT_NE(user, nullptr);
    // Loops over the titles the window reports, so a page that exists only for some people or
    // modes is covered without a fixed list here. The title also goes into the name of the grab,
    // which keeps the pages apart.
    for (size_t n = 0; n < user->PageTitles().size(); ++n) {
        user->SelectTab(static_cast<int>(n));
        Grab(LastFrame<CUserFrame>(), "user-" + user->PageTitles()[n]);
    }
    // Opened while the user window is still there. LastFrame selects by frame type, so the grabs
    // below take the customer's window.
    CCustomerForm* customer = OpenCustomer(RecordWindowMode::kEdit, {Named("Carla", "Reyes")});
    ASSERT_NE(customer, nullptr);
    for (size_t n = 0; n < customer->PageTitles().size(); ++n) {
        customer->SelectTab(static_cast<int>(n));
        Grab(LastFrame<CCustomerFrame>(), "customer-" + customer->PageTitles()[n]);
    }
}

}  // namespace
