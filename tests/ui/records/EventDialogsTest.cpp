// The event dialogs: who is chosen when they open, the checks and what each kind stores, view
// mode, the "Save && Assign" button, and the road from an event through the record windows.
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include "core/containers/Dates.h"
#include "core/services/Services.h"
#include "platform/ModalDialog.h"
#include "records/defects/DefectEvent.h"
#include "records/project/AccessControl.h"
#include "records/project/UserGroupRecord.h"
#include "records/defects/ListItem.h"
#include "records/project/UserGroupTable.h"
#include "support/ScriptedPromptService.h"
#include "ui/framework/DateEdit.h"
#include "ui/records/DemoDocument.h"
#include "ui/records/EventDialogs.h"
#include "ui/records/RecordWindows.h"
#include "ui/records/UserPopup.h"

namespace {

using platform::kIdCancel;
using platform::kIdOk;
using platform::ModalDialog;

// Shared by the estimate and fix dialogs, which differ in what they accept: zero hours are refused
// for an estimate and stored for a fix.
constexpr char kHoursNotValid[] = "The number of hours you entered is not valid.";
// Expected for a completion date that can't be read as well as for three empty fields; only the
// focus tells the two apart.
constexpr char kEstimateMissing[] =
    "Please estimate the number of hours to resolve the problem or enter a target date or version.";

// Each test builds an event and its dialog, then lets Run open the dialog and work its controls
// from a script. Checks made inside the script see the open dialog; those after Run see what the
// event kept.
class EventDialogsTest : public testing::Test {
protected:
    EventDialogsTest() : installed_(prompts_) {}

    QComboBox* Users(CEventDialog& dialog) {
        return dialog.GetDlgItem<QComboBox>(CEventDialog::kIdUser);
    }
    // No selection becomes an empty string, so tests can compare names without looking at the
    // index.
    std::string ChosenUser(CEventDialog& dialog) {
        return Users(dialog)->currentIndex() < 0 ? "" : Users(dialog)->currentText().toStdString();
    }
    // The assertions leave only this helper. When the text isn't listed the test is marked failed,
    // but the calling script carries on with the old selection.
    void Choose(CEventDialog& dialog, int id, const char* text) {
        auto* list = dialog.GetDlgItem<QComboBox>(id);
        ASSERT_NE(list, nullptr);
        const int index = list->findText(text);
        ASSERT_GE(index, 0) << text;
        list->setCurrentIndex(index);
    }
    // A fixed time, so that stored dates can be compared exactly. The value is above 2,147,483,647
    // and fits only an unsigned 32-bit number.
    uint32_t Now() const { return 3'850'000'000u; }
    // The login must exist in the demo project; the record found is used without a check.
    uint32_t IdOf(const char* login) { return demo_.User(login)->Id(); }

    // Runs dialog over event in mode; script works the open dialog. Answers the result.
    int Run(CEventDialog& dialog, CDefectEvent& event, int16_t mode,
            std::function<void(CEventDialog&)> script) {
        // The event and the script have to be in place before DoModal, which runs the script while
        // the dialog is open. Scripts therefore end the dialog themselves, and where OK may be
        // refused they press Cancel afterwards. Mode 1 opens the event for editing, mode 2 for
        // viewing only.
        dialog.SetEvent(&demo_.Doc(), mode, &event);
        prompts_.OnModal([&dialog, script](ModalDialog&) { script(dialog); });
        return dialog.DoModal();
    }

    // The messages shown since the last call.
    std::vector<std::string> Messages() {
        // Shown() keeps growing through a test, and seen_ counts the prompts already handed out.
        // In a loop, the second call thus returns only what the second case showed, and an
        // unexpected extra message makes the comparison fail.
        std::vector<std::string> texts;
        const auto shown = prompts_.Shown();
        for (size_t i = seen_; i < shown.size(); ++i) texts.push_back(shown[i].text);
        seen_ = shown.size();
        return texts;
    }

    // dir_ must come before demo_, whose project file lies in it, and prompts_ before installed_,
    // which is built from it.
    TempDir dir_;
    DemoDocument demo_{dir_};
    ScriptedPromptService prompts_;
    ScopedPromptService installed_;
    size_t seen_ = 0;
};

TEST_F(EventDialogsTest, TheLoggedInUserIsChosenForANewEventOfAMultiUserProjectButNotAnAssignment) {
    // User 0 marks an event that has nobody yet; only then does the dialog pick somebody by
    // itself.
    CCommentEvent comment(0, Now(), "");
    CCommentEventDialog commentDialog;
    Run(commentDialog, comment, 1, [&](CEventDialog& dialog) {
        EXPECT_EQ(ChosenUser(dialog), "demo");
        EXPECT_EQ(dialog.focusWidget(), Users(dialog));
        dialog.PressButton(kIdCancel);
    });
    CAssignEvent assign(0, Now(), "");
    CAssignEventDialog assignDialog;
    Run(assignDialog, assign, 1, [&](CEventDialog& dialog) {
        EXPECT_EQ(ChosenUser(dialog), "");
        // Alice being listed shows that the empty choice is deliberate and not the result of an
        // empty list.
        EXPECT_GE(Users(dialog)->findText("alice"), 0);
        dialog.PressButton(kIdCancel);
    });
    // An assignment that already names a user opens with that user, so the rule above concerns new
    // ones only.
    CAssignEvent bobs(IdOf("bob"), Now(), "");
    CAssignEventDialog bobsDialog;
    Run(bobsDialog, bobs, 1, [&](CEventDialog& dialog) {
        EXPECT_EQ(ChosenUser(dialog), "bob");
        dialog.PressButton(kIdCancel);
    });
}

TEST_F(EventDialogsTest, TheLoggedInUserIsOfferedEvenWhereTheUserListLeavesThemOut) {
    CUserGroupRecord* administration = demo_.User("demo")->GetGroupRecord();
    ASSERT_NE(administration, nullptr);
    // Changed in the open document's own record, without an update of the table; the popup reads
    // the same record.
    administration->SetIncludeInPopups(false);
    // The plain popup is the control: it shows that demo really is left out, while bob is still
    // offered. Without it the dialog's result would prove nothing.
    CUserPopup plain;
    plain.Fill(&demo_.Doc().Users(), false, nullptr, false);
    EXPECT_LT(plain.findText("demo"), 0);
    EXPECT_GE(plain.findText("bob"), 0);

    CCommentEvent comment(0, Now(), "");
    CCommentEventDialog commentDialog;
    Run(commentDialog, comment, 1, [&](CEventDialog& dialog) {
        EXPECT_EQ(ChosenUser(dialog), "demo");
        dialog.PressButton(kIdOk);
    });
    // The event began with user 0, so the id can only come from the user the dialog chose and OK
    // stored.
    EXPECT_EQ(comment.GetUser(), IdOf("demo"));
}

TEST(EventDialogsSingleUserTest, NobodyIsChosenInASingleUserProject) {
    // Doesn't use the fixture, which opens the demo with its several users; the prompts and the
    // document are set up here instead.
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    TempDir dir;
    platform::ManualClock clock;
    CDBDoc document(clock);
    ASSERT_TRUE(document.CreateProject(dir.File("Single.knr"), 0));
    CCommentEvent comment(0, 3'850'000'000u, "");
    CCommentEventDialog dialog;
    dialog.SetEvent(&document, 1, &comment);
    prompts.OnModal([&](ModalDialog&) {
        auto* users = dialog.GetDlgItem<QComboBox>(CEventDialog::kIdUser);
        EXPECT_EQ(users->currentIndex(), -1);
        dialog.PressButton(kIdCancel);
    });
    EXPECT_EQ(dialog.DoModal(), kIdCancel);
    document.Close();
}

TEST_F(EventDialogsTest, AFixByACustomerOpensWithNobodyChosenAndOkAsksForTheUser) {
    CUserTable& users = demo_.Doc().Users();
    // The id is read only after AddRecord has succeeded, when the customer is part of the table.
    auto* customer = static_cast<CUserRecord*>(users.CreateRecord());
    customer->SetCustomer(true);
    customer->SetLoginName("carol");
    customer->SetFirstName("carol");
    ASSERT_EQ(users.AddRecord(customer), 0);
    // The event names carol, whom the list doesn't offer, so the dialog can't select its user and
    // opens with nobody chosen.
    CFixEvent fix(customer->Id(), Now(), "", -1.0, 0, 0, 0, "");
    CFixEventDialog fixDialog;
    prompts_.Expect(platform::PromptAnswer::Ok);
    Run(fixDialog, fix, 1, [&](CEventDialog& dialog) {
        EXPECT_EQ(ChosenUser(dialog), "");
        EXPECT_LT(Users(dialog)->findText("carol"), 0) << "customers are not offered";
        dialog.PressButton(kIdOk);
        // A refused OK shows its message, leaves the dialog open and moves the focus to the field
        // at fault. Cancel is still needed to end it.
        EXPECT_FALSE(dialog.IsEnded());
        EXPECT_EQ(dialog.focusWidget(), Users(dialog));
        dialog.PressButton(kIdCancel);
    });
    EXPECT_EQ(Messages(), std::vector<std::string>{"Please select the user who fixed this defect."});
    // Cancel leaves the event's user alone, even though the dialog couldn't show that user.
    EXPECT_EQ(fix.GetUser(), customer->Id());
}

TEST_F(EventDialogsTest, EstimateHoursDateAndVersion) {
    // For a case with a message, focus is the field that must be active after the refusal, and
    // stored isn't read. For a case without one, stored is the number of hours expected in the
    // event, and focus isn't read.
    struct Case {
        const char* hours;
        const char* version;
        const char* completion;
        const char* message;  // null: stored
        int focus;
        double stored;
    };
    // Empty hours pass when a version is given and are stored as -1.0. In " 2.5e1 hours" the
    // leading blank is skipped, 2.5e1 is read as 25 and the word after it is ignored. "nan" parses
    // as a number in C but is refused here.
    const Case cases[] = {
        {"", "2.1", "", nullptr, 0, -1.0},
        {"0", "", "", kHoursNotValid, CEstimateEventDialog::kIdHours, 0},
        {"x", "", "", kHoursNotValid, CEstimateEventDialog::kIdHours, 0},
        {"nan", "", "", kHoursNotValid, CEstimateEventDialog::kIdHours, 0},
        {"1.5", "", "", nullptr, 0, 1.5},
        {" 2.5e1 hours", "", "", nullptr, 0, 25.0},
        {"", "", "", kEstimateMissing, CEstimateEventDialog::kIdHours, 0},
        {"", "", "31/31/99", kEstimateMissing, CEstimateEventDialog::kIdCompletion, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hours) + "|" + c.version + "|" + c.completion);
        // Starts at 7.0, a value none of the cases enters, so the prefilled text can be checked
        // and a refused entry can be seen to have changed nothing.
        CEstimateEvent estimate(IdOf("alice"), Now(), "", 7.0, kDateNotSet, "");
        CEstimateEventDialog estimateDialog;
        // An answer is queued only where a message is due.
        if (c.message != nullptr) prompts_.Expect(platform::PromptAnswer::Ok);
        const int result = Run(estimateDialog, estimate, 1, [&](CEventDialog& dialog) {
            EXPECT_EQ(dialog.GetFieldText(CEstimateEventDialog::kIdHours), " 7.00");
            dialog.SetFieldText(CEstimateEventDialog::kIdHours, c.hours);
            dialog.SetFieldText(CEstimateEventDialog::kIdVersion, c.version);
            dialog.SetFieldText(CEstimateEventDialog::kIdCompletion, c.completion);
            dialog.PressButton(kIdOk);
            // An accepted OK has already ended the dialog, so the focus is checked only after a
            // refusal.
            if (dialog.IsEnded()) return;
            EXPECT_EQ(dialog.focusWidget(), dialog.GetDlgItem(c.focus));
            dialog.PressButton(kIdCancel);
        });
        if (c.message == nullptr) {
            EXPECT_EQ(result, kIdOk);
            EXPECT_TRUE(Messages().empty());
            EXPECT_DOUBLE_EQ(estimate.GetHours(), c.stored);
            EXPECT_STREQ(estimate.GetVersion(), c.version);
        } else {
            EXPECT_EQ(result, kIdCancel);
            EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
            EXPECT_DOUBLE_EQ(estimate.GetHours(), 7.0) << "nothing stored";
        }
    }
}

TEST_F(EventDialogsTest, FixNeedsAResolutionAndHoursOfZeroOrMore) {
    // Without a message, stored is the number of hours expected in the event; with one it isn't
    // read.
    struct Case {
        const char* hours;
        bool resolution;
        const char* message;
        double stored;
    };
    // Empty hours are stored as -1.0, yet a typed "-1" is refused: the value for "not given" can't
    // be entered by hand. Zero is accepted, unlike in an estimate.
    const Case cases[] = {
        {"abc", true, kHoursNotValid, 0},
        {"-1", true, kHoursNotValid, 0},
        {"", true, nullptr, -1.0},
        {"0", true, nullptr, 0.0},
        {"3.25", true, nullptr, 3.25},
        {"", false, "Please select the defect's resolution.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hours);
        CFixEvent fix(IdOf("alice"), Now(), "", 9.0, 0, 0, 0, "");
        CFixEventDialog fixDialog;
        if (c.message != nullptr) prompts_.Expect(platform::PromptAnswer::Ok);
        std::string resolutionName;
        const int result = Run(fixDialog, fix, 1, [&](CEventDialog& dialog) {
            dialog.SetFieldText(CFixEventDialog::kIdHours, c.hours);
            auto* resolutions = dialog.GetDlgItem<QComboBox>(CFixEventDialog::kIdResolution);
            ASSERT_GT(resolutions->count(), 0);
            // The event carries resolution 0, so when this step is left out nothing is selected
            // and OK asks for a resolution.
            if (c.resolution) {
                resolutions->setCurrentIndex(0);
                resolutionName = resolutions->currentText().toStdString();
            }
            // Pressed in the refused cases too. There the event's flag must still be 0 at the end,
            // which shows that the controls are copied to the event only by an OK that is
            // accepted.
            dialog.PressButton(CFixEventDialog::kIdDocumentation);
            dialog.PressButton(kIdOk);
            if (!dialog.IsEnded()) dialog.PressButton(kIdCancel);
        });
        if (c.message == nullptr) {
            EXPECT_EQ(result, kIdOk);
            EXPECT_DOUBLE_EQ(fix.GetHours(), c.stored);
            EXPECT_EQ(fix.GetAffectsDocumentation(), 1);
            EXPECT_EQ(fix.GetAffectsTestPlan(), 0);
            EXPECT_NE(fix.GetResolution(), 0u);
        } else {
            EXPECT_EQ(result, kIdCancel);
            EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
            EXPECT_EQ(fix.GetAffectsDocumentation(), 0);
        }
    }
}

TEST_F(EventDialogsTest, AResolutionMarkedDeletedIsShownAndKeptByAnOk) {
    CListItemTable* resolutions = demo_.Doc().GetPickList(FourCharCode("reso"));
    auto* retired = static_cast<CListItem*>(resolutions->CreateRecord());
    // The name is looked for in the dialogs below, so it must differ from the resolutions the demo
    // already has.
    retired->SetName("Retired resolution");
    ASSERT_EQ(resolutions->AddRecord(retired), dbNoError);
    ASSERT_EQ(resolutions->DeleteRecord(retired, true), dbNoError);
    // The record is still readable after being marked deleted, and both events refer to it by this
    // id.
    const uint32_t kept = retired->Id();

    CFixEvent fix(IdOf("alice"), Now(), "", 2.0, 0, 0, kept, "");
    CFixEventDialog fixDialog;
    CCloseEvent close(IdOf("alice"), Now(), "", kept);
    CCloseEventDialog closeDialog;
    const std::pair<CEventDialog*, CDefectEvent*> runs[] = {{&fixDialog, &fix},
                                                            {&closeDialog, &close}};
    // The close dialog's list is fetched with the fix dialog's control id, so this loop relies on
    // both dialogs using the same id for the resolution.
    for (const auto& [dialog, event] : runs) {
        const int result = Run(*dialog, *event, 1, [&](CEventDialog& open) {
            auto* list = open.GetDlgItem<QComboBox>(CFixEventDialog::kIdResolution);
            EXPECT_EQ(list->currentText().toStdString(), "Retired resolution");
            open.PressButton(kIdOk);
            // Reached with the dialog open only if OK was refused. Ending it lets the test fail on
            // the result below instead of staying in the dialog.
            if (!open.IsEnded()) open.PressButton(kIdCancel);
        });
        EXPECT_EQ(result, kIdOk);
    }
    EXPECT_EQ(fix.GetResolution(), kept);
    EXPECT_EQ(close.GetResolution(), kept);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(EventDialogsTest, HoursShowWithTwoDecimalsInFiveCharacters) {
    // Five characters is the least width, not a limit: 1.5 is padded to " 1.50", while 123.456 is
    // rounded to "123.46" and takes six. The negative value for "not given" becomes an empty text,
    // not "-1.00".
    const std::pair<double, const char*> cases[] = {
        {12.0, "12.00"}, {1.5, " 1.50"}, {0.0, " 0.00"}, {-1.0, ""}, {123.456, "123.46"},
    };
    for (const auto& [hours, text] : cases) EXPECT_EQ(FormatEventHours(hours), text) << hours;
    // Text without a finite number gives no value at all, which keeps it apart from a valid zero.
    EXPECT_FALSE(ReadEventHours("inf").has_value());
    EXPECT_FALSE(ReadEventHours("-").has_value());
    EXPECT_DOUBLE_EQ(ReadEventHours("  .5").value(), 0.5);
    EXPECT_DOUBLE_EQ(ReadEventHours("1,5").value(), 1.0) << "a comma ends the number";
}

TEST_F(EventDialogsTest, ViewModeHidesCancelDisablesTheEntriesAndChangesNothing) {
    // Every value differs from an empty event's, so a field written by mistake on closing would
    // show.
    CFixEvent fix(IdOf("bob"), Now(), "seen", 12.0, 1, 0, 0, "1.0");
    CFixEventDialog fixDialog;
    const int result = Run(fixDialog, fix, 2, [&](CEventDialog& dialog) {
        EXPECT_FALSE(dialog.GetDlgItem(kIdCancel)->isVisibleTo(&dialog));
        EXPECT_FALSE(dialog.GetDlgItem(CEventDialog::kIdSaveAndAssign)->isVisibleTo(&dialog));
        for (int id : {CEventDialog::kIdUser, CEventDialog::kIdDate, CEventDialog::kIdNotes,
                       CFixEventDialog::kIdHours, CFixEventDialog::kIdResolution,
                       CFixEventDialog::kIdVersion, CFixEventDialog::kIdDocumentation}) {
            EXPECT_FALSE(dialog.GetDlgItem(id)->isEnabled()) << id;
        }
        EXPECT_EQ(dialog.GetFieldText(CFixEventDialog::kIdHours), "12.00");
        // With nobody chosen, OK in edit mode would ask for the user. Here it has to close without
        // a message and leave bob in the event, so view mode must skip both the checks and the
        // storing.
        Users(dialog)->setCurrentIndex(-1);
        dialog.PressButton(kIdOk);
    });
    EXPECT_EQ(result, kIdOk);
    EXPECT_EQ(fix.GetUser(), IdOf("bob"));
    EXPECT_DOUBLE_EQ(fix.GetHours(), 12.0);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(EventDialogsTest, SaveAndAssignNeedsTheRightToAssign) {
    // Reads the button's state while the dialog is open and then cancels, so one event can serve
    // several dialogs. isVisibleTo asks whether the button itself is hidden within the dialog,
    // whether or not the dialog is on screen.
    auto visible = [&](CEventDialog& dialog, CDefectEvent& event, CDBDoc& document) {
        bool shown = false;
        dialog.SetEvent(&document, 1, &event);
        prompts_.OnModal([&](ModalDialog&) {
            shown = dialog.GetDlgItem(CEventDialog::kIdSaveAndAssign)->isVisibleTo(&dialog);
            dialog.PressButton(kIdCancel);
        });
        dialog.DoModal();
        return shown;
    };
    // The control case: demo has the right to assign and gets the button, so its absence below can
    // be put down to alice's group.
    CReopenEvent reopen(0, Now(), "");
    CReopenEventDialog withRight;
    EXPECT_TRUE(visible(withRight, reopen, demo_.Doc()));

    // Alice's group now denies assigning defects; alice logs in at a second station.
    CUserGroupRecord* group = demo_.User("alice")->GetGroupRecord();
    ASSERT_NE(group, nullptr);
    // InsertAt takes the element by address, so the constant is first copied to a variable of the
    // element's type.
    const int32_t right = CEventDialog::kAssignRight;
    group->GetDisabledRights().InsertAt(1, CDynamicArray::kEndIndex, &right);
    // The change has to be written to the project before the second document opens it, because
    // asAlice reads the groups from there and not from demo_'s memory.
    ASSERT_EQ(demo_.Doc().UserGroups().UpdateRecord(group), 0);
    platform::ManualClock clock;
    CDBDoc asAlice(clock);
    // The demo's users have their login name as password.
    ASSERT_TRUE(asAlice.OpenProject(demo_.Path(), "alice", "alice"));
    CReopenEventDialog reopenDialog;
    CEstimateEventDialog estimateDialog;
    CFixEventDialog fixDialog;
    CVerifyEventDialog verifyDialog;
    CEstimateEvent estimate;
    CFixEvent fix;
    CVerifyEvent verify;
    // Result 0 is a failed verification, the state in which assigning makes sense. The missing
    // button is then due to the right and not to a passed result.
    verify.SetResult(0);
    EXPECT_FALSE(visible(reopenDialog, reopen, asAlice));
    EXPECT_FALSE(visible(estimateDialog, estimate, asAlice));
    EXPECT_FALSE(visible(fixDialog, fix, asAlice));
    EXPECT_FALSE(visible(verifyDialog, verify, asAlice));
    asAlice.Close();
}

TEST_F(EventDialogsTest, AVerifyThatPassedOffersSaveAndAssignOnlyOnceFailIsChosen) {
    CVerifyEvent verify;
    verify.SetUser(IdOf("alice"));
    verify.SetDate(Now());
    // Result 1 is a pass, so the dialog opens with Pass checked and the button disabled.
    verify.SetResult(1);
    CVerifyEventDialog verifyDialog;
    const int result = Run(verifyDialog, verify, 1, [&](CEventDialog& dialog) {
        auto* pass = dialog.GetDlgItem<QAbstractButton>(CVerifyEventDialog::kIdPass);
        EXPECT_TRUE(pass->isChecked());
        EXPECT_FALSE(dialog.GetDlgItem<QAbstractButton>(CVerifyEventDialog::kIdFail)->isChecked());
        EXPECT_FALSE(dialog.GetDlgItem(CVerifyEventDialog::kIdSaveAndRelease)->isVisibleTo(&dialog));
        // PressButton answers false for a disabled button and does nothing, so the dialog stays
        // open for the next steps.
        EXPECT_FALSE(dialog.PressButton(CEventDialog::kIdSaveAndAssign)) << "disabled";
        dialog.PressButton(CVerifyEventDialog::kIdFail);
        EXPECT_TRUE(dialog.PressButton(CEventDialog::kIdSaveAndAssign));
    });
    // DoModal returns the id of the button that ended the dialog, by which a caller can tell this
    // from a plain OK. The result is stored either way: choosing Fail turned 1 into 0.
    EXPECT_EQ(result, CEventDialog::kIdSaveAndAssign);
    EXPECT_EQ(verify.GetResult(), 0);

    // A result set elsewhere (2) confirmed without a choice stays.
    CVerifyEvent needsCustomer;
    needsCustomer.SetUser(IdOf("alice"));
    needsCustomer.SetDate(Now());
    needsCustomer.SetResult(2);
    CVerifyEventDialog secondDialog;
    // The script makes no choice between Pass and Fail, so OK must not turn a value that is
    // neither into one of them.
    EXPECT_EQ(Run(secondDialog, needsCustomer, 1, [](CEventDialog& dialog) {
                  dialog.PressButton(kIdOk);
              }),
              kIdOk);
    EXPECT_EQ(needsCustomer.GetResult(), 2);
}

TEST_F(EventDialogsTest, NotesKeepSingleCarriageReturnsAndVersionsTheirLength) {
    CReleaseNotesEvent release(IdOf("bob"), Now(), "old\rnotes", "");
    CReleaseNotesEventDialog releaseDialog;
    const std::string forty(40, 'v');
    const int result = Run(releaseDialog, release, 1, [&](CEventDialog& dialog) {
        auto* notes = dialog.GetDlgItem<QPlainTextEdit>(CEventDialog::kIdNotes);
        // The notes separate lines with a single CR, which the edit control shows as a line feed.
        // On the way back even a pasted CR LF becomes one CR, so "a\r\nb" is stored as three
        // characters.
        EXPECT_EQ(notes->toPlainText().toStdString(), "old\nnotes");
        notes->setPlainText(QString::fromLatin1("a\r\nb"));
        dialog.SetFieldText(CReleaseNotesEventDialog::kIdVersion, forty);
        dialog.PressButton(kIdOk);
    });
    ASSERT_EQ(result, kIdOk);
    EXPECT_EQ(std::string(release.GetNotes()->View()), "a\rb");
    // Of the 40 characters entered the event keeps the first 32; the rest is cut off without a
    // message.
    EXPECT_EQ(std::string(release.GetVersion()), forty.substr(0, 32));
    EXPECT_EQ(release.GetUser(), IdOf("bob"));
}

TEST_F(EventDialogsTest, ADateThatIsNoDateIsRefusedLikeAnEmptyOne) {
    for (const char* text : {"", "31/31/99", "soon"}) {
        SCOPED_TRACE(text);
        // The event has a valid date, so the dialog opens with one and the script has to overwrite
        // it to cause the refusal.
        CCloseEvent close(IdOf("bob"), Now(), "", 0);
        CCloseEventDialog closeDialog;
        prompts_.Expect(platform::PromptAnswer::Ok);
        Run(closeDialog, close, 1, [&](CEventDialog& dialog) {
            dialog.SetFieldText(CEventDialog::kIdDate, text);
            dialog.PressButton(kIdOk);
            EXPECT_FALSE(dialog.IsEnded());
            EXPECT_EQ(dialog.focusWidget(), dialog.GetDlgItem(CEventDialog::kIdDate));
            dialog.PressButton(kIdCancel);
        });
        EXPECT_EQ(Messages(), std::vector<std::string>{"Please enter the date this defect was closed."});
        // Neither the refused text nor the Cancel after it touched the event's date.
        EXPECT_EQ(close.GetDate(), Now());
    }
}

TEST_F(EventDialogsTest, AnEventsEditDialogRunsTheRealDialogThroughTheRecordWindows) {
    CRecordWindows windows;
    // An event finds its dialog through this global pointer, which refers to a local object and so
    // has to be reset before the test ends.
    Services().recordWindows = &windows;
    CAssignEvent assign(0, Now(), "");
    prompts_.OnModal([&](ModalDialog& modal) {
        EXPECT_EQ(modal.Title(), "Assign Defect");
        // The cast to a reference throws if some other kind of dialog was opened, so the script
        // can't go on with the wrong one.
        auto& dialog = dynamic_cast<CEventDialog&>(modal);
        Choose(dialog, CEventDialog::kIdUser, "alice");
        modal.PressButton(kIdOk);
    });
    EXPECT_EQ(assign.OpenEditDialog(&demo_.Doc()), kEventDialogOk);
    EXPECT_EQ(assign.GetUser(), IdOf("alice"));

    // This affects the later call after the inner block, when prompts_ is in use again; within the
    // block the headless service takes its place.
    prompts_.SetInteractive(false);
    ScriptedPromptService headless;
    headless.SetInteractive(false);
    {
        ScopedPromptService quiet(headless);
        platform::NonInteractiveScope nobody;
        // With nobody there to answer, the call has to come back as cancelled and not wait for
        // input.
        EXPECT_EQ(assign.OpenEditDialog(&demo_.Doc()), kEventDialogCancel);
    }
    // The same answer is expected when the record windows are called directly, now only because
    // prompts_ is not interactive, as the inner scopes have ended.
    EXPECT_EQ(windows.RunEventDialog(demo_.Doc(), 1, kEventOpen, assign), kEventDialogCancel);
    Services().recordWindows = nullptr;
}

}  // namespace
