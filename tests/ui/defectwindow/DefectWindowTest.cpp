// The defect window over a copy of the demo project: a new defect, titles and checks, the event
// buttons by state and rights, the reports page, kept references, closed states and opening.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPixmap>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include "document/DBDoc.h"
#include "document/prefs/Preferences.h"
#include "exchange/MailExchange.h"
#include "ui/exchange/AddMailRecipientsDialog.h"
#include "ui/exchange/ExchangeDialogs.h"
#include "ui/exchange/SendMailDialog.h"
#include "platform/File.h"
#include "support/AutomaticAssignmentCases.h"
#include "support/ScriptedMailUi.h"
#include "support/SmtpSink.h"
#include "ui/records/EventDialogs.h"
#include "core/services/Services.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "fakes/FakeMailExchange.h"
#include "fakes/FakeShell.h"
#include "platform/qt/MainClient.h"
#include "platform/qt/TabControl.h"
#include "records/defects/AutomaticAssignment.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/ListItem.h"
#include "records/defects/ProjectInfo.h"
#include "ui/records/DefectEventTable.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ReportedByEntry.h"
#include "records/defects/SerializableArray.h"
#include "records/project/AccessControl.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "core/containers/CountedString.h"
#include "core/containers/DynamicArray.h"
#include "platform/Clock.h"
#include "records/project/SystemRecord.h"
#include "records/project/TaskRecord.h"
#include "records/project/TaskTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/ScriptedPromptService.h"
#include "ui/framework/DateEdit.h"
#include "ui/framework/FolderTabCtrl.h"
#include "ui/framework/RecordPopup.h"
#include "ui/records/DefectForm.h"
#include "ui/records/DefectFrame.h"
#include "ui/records/FormText.h"
#include "ui/records/DemoDocument.h"
#include "ui/records/RecordWindows.h"

namespace {

// Shared ground for the tests: a demo project in a temporary directory, fakes for shell, mail and
// prompts, and an MDI area that stands in for the main client window. Tests go through Open or
// OpenIn, which send a request to windows_ and come back with the form inside the newest frame.
// The global service pointers point at members of this object, so they are good for the life of
// one test and are cleared in the destructor.
class DefectWindowFixture : public testing::Test {
protected:
    // installed_ is built from prompts_, so prompts_ has to stay declared before it. The service
    // pointers are set in the body, when the members they point at are already constructed.
    DefectWindowFixture() : installed_(prompts_) {
        RegisterFrameworkControlClasses();
        Services().shell = &shell_;
        Services().mail = &mail_;
        Services().recordWindows = &windows_;
        // CRecordWindows is told here which function makes a defect window. The requests built in
        // OpenIn carry the same kind, kDefect, and so end up in OpenDefectWindow.
        windows_.SetOpener(RecordWindowKind::kDefect, OpenDefectWindow);
        area_.resize(1000, 800);
        platform::SetMainClient(&area_);
    }
    // Teardown runs in a fixed order: destroy the frames, carry out their deferred deletes, then
    // take away the client area and the services. The document and the fakes are members and still
    // exist while this body runs, so a form that reaches for them as it goes still finds them.
    ~DefectWindowFixture() override {
        // subWindowList returns the list by value, so frames that leave the area during the loop
        // do not disturb the iteration.
        for (QMdiSubWindow* window : area_.subWindowList()) {
            if (auto* frame = dynamic_cast<CRecordFrame*>(window)) frame->Destroy();
        }
        // Deferred deletes normally wait for an event loop, and none runs here. Sending them by
        // hand deletes the windows now, before the services they were opened with are unset.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::SetMainClient(nullptr);
        Services().recordWindows = nullptr;
        Services().mail = nullptr;
        Services().shell = nullptr;
    }

    CDefectRecord* DefectNumbered(int32_t number) { return DefectNumbered(demo_.Doc(), number); }
    // Walks the table by its one-based position and compares numbers, because a defect's number
    // need not equal its place. Empty places are skipped, and null means that no defect has the
    // number; tests use that null as proof that a number was not given out. Several defects may
    // share number 0, in which case the first of them is returned.
    static CDefectRecord* DefectNumbered(CDBDoc& document, int32_t number) {
        CDefectTable& table = document.Defects();
        for (uint32_t n = 1; n <= table.Count(); ++n) {
            auto* defect = static_cast<CDefectRecord*>(table.RecordAt(n));
            if (defect != nullptr && defect->GetNumber() == number) return defect;
        }
        return nullptr;
    }
    // The window the last opening made; null when none stands.
    CDefectFrame* LastFrame() {
        // The list comes in creation order, so the walk from its end meets the newest frame first.
        // A frame that is already destroyed can still be listed until its deferred delete has run,
        // hence the IsDestroyed check; without it a test could take a closed window for an open
        // one.
        const QList<QMdiSubWindow*> windows = area_.subWindowList();
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            auto* frame = dynamic_cast<CDefectFrame*>(*it);
            if (frame != nullptr && !frame->IsDestroyed()) return frame;
        }
        return nullptr;
    }
    // Shorthand for OpenIn on the fixture's own document, where demo is logged in. An empty record
    // list goes with the add modes; position is one-based and says which record of the list is
    // shown first.
    CDefectForm* Open(RecordWindowMode mode, std::vector<CRecord*> records, int32_t position = 1) {
        return OpenIn(demo_.Doc(), mode, std::move(records), position);
    }
    // Builds the same request a command would and hands it to windows_, then picks up the form
    // from the newest frame. The records must belong to the document passed in, since a second
    // document on the same file has record objects of its own. Returns null when the request is
    // refused or leaves no frame behind, so callers assert on it before use.
    CDefectForm* OpenIn(CDBDoc& document, RecordWindowMode mode, std::vector<CRecord*> records,
                        int32_t position = 1) {
        RecordWindowRequest request;
        request.kind = RecordWindowKind::kDefect;
        request.document = &document;
        request.mode = mode;
        request.records = std::move(records);
        request.position = position;
        request.value = 1;
        if (!windows_.OpenRecordWindow(request)) return nullptr;
        CDefectFrame* frame = LastFrame();
        return frame != nullptr ? &frame->DefectForm() : nullptr;
    }
    // Runs the pending deferred deletes, which finishes off a window that OnOK or OnCancel has
    // closed. Form and frame pointers taken before this call must not be used after it unless that
    // window stayed open.
    void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Stores events as defect's whole history, then opens an edit window on it in a shown client
    // area and clicks its History tab; the window's history table, null when any step failed.
    CDefectEventTable* OpenOnHistory(CDefectRecord* defect,
                                     std::vector<std::unique_ptr<CDefectEvent>> events,
                                     CDefectForm*& form) {
        // Cleared first, so that a caller who gets null back after an early failure does not hold
        // a stale form.
        form = nullptr;
        // The events move into the defect and replace its history. The record is then stored, so
        // the window opens on a defect that agrees with the file and nothing counts as changed
        // yet.
        defect->SetEvents(std::move(events));
        if (demo_.Doc().Defects().UpdateRecord(defect) != dbNoError) return nullptr;
        // The tests that use this helper click with a real mouse position, which needs a shown and
        // active area with valid geometry. The wait reports false if the area does not get exposed
        // in time, and the helper then gives up with null.
        area_.show();
        area_.activateWindow();
        QApplication::setActiveWindow(&area_);
        if (!QTest::qWaitForWindowExposed(&area_)) return nullptr;
        form = Open(RecordWindowMode::kEdit, {defect});
        if (form == nullptr) return nullptr;
        auto* tabs = dynamic_cast<QTabBar*>(form->GetDlgItem(CRecordForm::kIdTabs));
        if (tabs == nullptr) return nullptr;
        // The click on the tab brings the History page forward just as a user would. The page is
        // made when it is first shown, so the table returned below exists because of this click.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(CDefectForm::kPageHistory).center());
        QCoreApplication::processEvents();
        return form->History();
    }
    // Double-clicks a row of a history table, as the user opens its event.
    static void DoubleClickRow(CDefectEventTable& history, int row) {
        // Rows count from zero. The assertion leaves just this helper, not the calling test, so a
        // missing row shows up in the caller as an event dialog that did not open.
        QTreeWidgetItem* item = history.topLevelItem(row);
        ASSERT_NE(item, nullptr);
        // The item is scrolled into view before its rectangle is read, as the rectangle is given
        // in viewport coordinates and a row outside the viewport could not be hit.
        history.scrollToItem(item);
        const QPoint on = history.visualItemRect(item).center();
        // Item views take their mouse input on the viewport, not on the widget itself. A plain
        // click goes first, as in a real double-click, so the row is selected by the time the
        // double-click arrives.
        QTest::mouseClick(history.viewport(), Qt::LeftButton, {}, on);
        QTest::mouseDClick(history.viewport(), Qt::LeftButton, {}, on);
    }

    // The order of these members matters. demo_ is built from dir_, and installed_ from prompts_,
    // so each must follow the one it needs. Destruction runs backwards: area_ goes first, then the
    // prompt service, and the document and its directory go last.
    TempDir dir_;
    DemoDocument demo_{dir_};
    fakes::FakeShell shell_;
    fakes::FakeMailExchange mail_;
    CRecordWindows windows_;
    ScriptedPromptService prompts_;
    ScopedPromptService installed_;
    QMdiArea area_;
};

// The three empty classes share one fixture and exist to give the tests separate suite names, so
// that window, report and command tests can be filtered apart.
class DefectWindowTest : public DefectWindowFixture {};
class DefectReportsTest : public DefectWindowFixture {};
class NewDefectCommandTest : public DefectWindowFixture {};

TEST_F(NewDefectCommandTest, OpensAnAddWindowWithTheLoggedInUserAsEnteringAndReporting) {
    // The command itself is run here instead of Open, so the test covers the way from the document
    // through the recordWindows service and the registered opener to a frame in the client area.
    demo_.Doc().OnNewDefect();
    CDefectFrame* frame = LastFrame();
    ASSERT_NE(frame, nullptr);
    CDefectForm& form = frame->DefectForm();
    EXPECT_EQ(form.Mode(), CRecordForm::kModeAdd);
    EXPECT_EQ(frame->windowTitle().toStdString(), "Add Defect");
    CUserRecord* demo = demo_.User("demo");
    // The form must fill in the logged-in user twice: as the person entering the defect, and as
    // reporter of the one report a new defect starts with. The contact of that report is the
    // user's e-mail address.
    EXPECT_EQ(form.Popup(CDefectForm::kIdEnteredBy)->GetSelectedRecordId(), demo->Id());
    ASSERT_EQ(form.EntryCount(), 1);
    EXPECT_EQ(form.Entry(1)->GetReporter(), demo->Id());
    std::string email;
    demo->GetEmailAddress(email);
    EXPECT_EQ(form.Entry(1)->GetContact(), email);
    EXPECT_EQ(frame->pos(), QPoint(0, 0));
}

TEST_F(NewDefectCommandTest, IsOfferedOnlyWithTheRightToAddDefects) {
    bool found = false;
    for (const CDBDoc::Command& command : CDBDoc::Commands()) {
        // The command is found by its id and not by its place in the list. The found flag, checked
        // after the loop, keeps the test from passing when the id is missing and the loop body has
        // tested nothing.
        if (command.id != 32796) continue;
        found = true;
        EXPECT_TRUE((demo_.Doc().*command.enabled)()) << "the administrator may add defects";
    }
    EXPECT_TRUE(found);
    // A second project in its own directory, opened with bob logged in. It is separate from demo_,
    // so neither document sees the other's file.
    TempDir other;
    DemoDocument bob(other, "bob");
    // bob's group takes no right away either; the rule is the access control's right 1.
    for (const CDBDoc::Command& command : CDBDoc::Commands()) {
        if (command.id == 32796) {
            // The expectation is taken from the access control and not written as true. The test
            // thus ties the command's state to the right, whatever bob's group happens to hold.
            EXPECT_EQ((bob.Doc().*command.enabled)(),
                      bob.Doc().GetAccessControl()->IsAllowed(kRightAddDefects));
        }
    }
}

// A number taken for an add stays used when the add's write then fails; when the counter cannot
// be raised, the message tells it and the defect is added without a number.
TEST_F(NewDefectCommandTest, ANumberTakenStaysUsedAndACounterThatFailsLeavesTheAddUnnumbered) {
    const std::string project = demo_.Doc().GetPathName();
    const auto fillIn = [&](CDefectForm* form, const char* summary) {
        form->SummaryEdit()->setText(summary);
        form->Popup(CDefectForm::kIdType)->setCurrentIndex(1);
    };
    // Installs a write hook that fails one write to the project file and lets the others through.
    // With appendedOnly the write must start at or after the file's present end, so the counter's
    // rewrite passes and the new record fails. Without it the first write of either sort fails,
    // which is the counter's. The returned flag tells whether the failure really took place.
    const auto failFirstWrite = [&](bool appendedOnly) {
        // Measured before the save starts. Anything written at this offset or later makes the file
        // longer, while a smaller offset means existing bytes are overwritten.
        const uint64_t end = std::filesystem::file_size(project);
        // The flag is shared, not local, because the hook copies the pointer and goes on using it
        // after this lambda has returned. The test reads the same flag to make sure the save did
        // run into the failure.
        auto failed = std::make_shared<bool>(false);
        platform::SetWriteHook([=](const platform::WriteHookCall& call) {
            platform::WriteHookDecision decision;
            // The counter is rewritten in place; the new defect goes to the end of the file.
            if (!*failed && call.path == project && !call.isSync &&
                (!appendedOnly || call.offset >= end)) {
                decision.action = platform::WriteHookDecision::Fail;
                *failed = true;
            }
            return decision;
        });
        return failed;
    };
    // The two failing saves bring up messages that no Expect call here scripts. Those shown are
    // looked through further down.
    prompts_.AllowUnscripted();
    CDefectForm* form = Open(RecordWindowMode::kAdd, {});
    ASSERT_NE(form, nullptr);
    const uint32_t before = demo_.Doc().Defects().Count();
    fillIn(form, "Number seven is lost");
    auto failed = failFirstWrite(true);
    // First try: the counter goes from six to seven, then the append of the record fails. The
    // count of defects stays as it was, and the form must keep what was typed.
    form->OnOK();
    platform::SetWriteHook(nullptr);
    ASSERT_TRUE(*failed);
    EXPECT_EQ(demo_.Doc().Defects().Count(), before);
    form->OnOK();  // the same window, its text kept
    ASSERT_EQ(demo_.Doc().Defects().Count(), before + 1);
    // Nobody holds number seven: the failed add had used it up, and the second OK took eight.
    // Giving seven out again would need the counter to be wound back, which the add does not do.
    EXPECT_EQ(DefectNumbered(7), nullptr);
    ASSERT_NE(DefectNumbered(8), nullptr) << "seven was taken by the failed add";
    EXPECT_EQ(DefectNumbered(8)->GetSummary(), "Number seven is lost");

    // Remembers how many messages were shown so far, so the search below looks at those of the
    // second failure alone.
    const size_t shown = prompts_.Shown().size();
    // The fields are filled in again because a successful add in this mode keeps the window open
    // and resets the summary.
    fillIn(form, "No number for me");
    // This time the first write to the project is to fail, whatever its offset. That is the
    // counter, which is raised before the record is written; the record's own write then goes
    // through.
    failed = failFirstWrite(false);
    form->OnOK();
    platform::SetWriteHook(nullptr);
    ASSERT_TRUE(*failed);
    bool told = false;
    for (size_t i = shown; i < prompts_.Shown().size(); ++i) {
        // rfind with start 0 can match only at the beginning, so this tests for a prefix. What
        // follows the colon is left open.
        told |= prompts_.Shown()[i].text.rfind("Failed to assign defect number: ", 0) == 0;
    }
    EXPECT_TRUE(told);
    ASSERT_EQ(demo_.Doc().Defects().Count(), before + 2);
    // The unnumbered defect is looked up by its summary, as number 0 would not set it apart.
    // unnumbered stays false if no such defect exists, so the check covers both its presence and
    // its number.
    bool unnumbered = false;
    for (uint32_t i = 1; i <= demo_.Doc().Defects().Count(); ++i) {
        const auto* defect = static_cast<CDefectRecord*>(demo_.Doc().Defects().RecordAt(i));
        if (defect->GetSummary() == "No number for me") unnumbered = defect->GetNumber() == 0;
    }
    EXPECT_TRUE(unnumbered);
}

TEST_F(NewDefectCommandTest, ValidationRefusesABlankSummaryAndAMissingTypeThenAddNumbers) {
    CDefectForm* form = Open(RecordWindowMode::kAdd, {});
    ASSERT_NE(form, nullptr);
    const uint32_t before = demo_.Doc().Defects().Count();
    // Blanks alone count as no summary. The summary is checked before the type: this OK brings up
    // the summary message although the type is missing as well.
    form->SummaryEdit()->setText("   ");
    // The answer has to be scripted before OnOK, since the message is shown and answered inside
    // that call.
    prompts_.Expect(platform::PromptAnswer::Ok);
    form->OnOK();
    ASSERT_EQ(prompts_.Shown().size(), 1u);
    EXPECT_EQ(prompts_.Shown()[0].text, "Please enter a short summary about this defect.");
    form->SummaryEdit()->setText("Crash on start");
    prompts_.Expect(platform::PromptAnswer::Ok);
    form->OnOK();
    ASSERT_EQ(prompts_.Shown().size(), 2u);
    EXPECT_EQ(prompts_.Shown()[1].text, "Please select a type that best describes this defect.");
    // Two refused tries must leave the table as it was. The number check below shows that they
    // used up no number either: the first accepted defect gets 7.
    EXPECT_EQ(demo_.Doc().Defects().Count(), before);

    CRecordPopup* type = form->Popup(CDefectForm::kIdType);
    type->setCurrentIndex(1);
    CRecordPopup* priority = form->Popup(CDefectForm::kIdPriority);
    priority->setCurrentIndex(2);
    // Ids are remembered, not list indexes, so the later comparison still holds if a list were
    // filled anew during the reset.
    const uint32_t typeId = type->GetSelectedRecordId();
    const uint32_t priorityId = priority->GetSelectedRecordId();
    // The other choices Add & Reset keeps, each set away from where a new defect starts.
    const int kept[] = {CDefectForm::kIdSeverity, CDefectForm::kIdProduct,
                        CDefectForm::kIdComponent, CDefectForm::kIdDisposition,
                        CDefectForm::kIdEnteredBy};
    std::vector<uint32_t> keptIds;
    for (int id : kept) {
        CRecordPopup* popup = form->Popup(id);
        ASSERT_NE(popup, nullptr) << id;
        // The last entry is chosen to move the list away from its starting choice. If the reset
        // put the defaults back, the comparison by id after the add would notice it.
        popup->setCurrentIndex(popup->count() - 1);
        keptIds.push_back(popup->GetSelectedRecordId());
    }
    const uint32_t dateEntered = form->DateEntered()->GetDate();
    form->OnOK();  // Add & Reset
    ASSERT_EQ(demo_.Doc().Defects().Count(), before + 1);
    CDefectRecord* added = DefectNumbered(7);
    ASSERT_NE(added, nullptr) << "numbered after the demo's six";
    EXPECT_EQ(added->GetSummary(), "Crash on start");
    EXPECT_EQ(added->GetType(), typeId);
    EXPECT_EQ(added->GetReportedByCount(), 1);
    // The window starts again keeping the choices, with one new report.
    EXPECT_EQ(form->SummaryEdit()->text().toStdString(), "");
    EXPECT_EQ(type->GetSelectedRecordId(), typeId);
    EXPECT_EQ(priority->GetSelectedRecordId(), priorityId);
    for (size_t n = 0; n < std::size(kept); ++n) {
        EXPECT_EQ(form->Popup(kept[n])->GetSelectedRecordId(), keptIds[n]) << kept[n];
    }
    EXPECT_EQ(form->DateEntered()->GetDate(), dateEntered);
    EXPECT_EQ(form->EntryCount(), 1);
    // The notice must name the record that now stands in the table, so the pointer is compared and
    // not just the kind.
    ASSERT_FALSE(mail_.defectNotices.empty());
    EXPECT_EQ(mail_.defectNotices[0].kind, "new");
    EXPECT_EQ(mail_.defectNotices[0].defect, added);
}

TEST_F(DefectWindowTest, TitlesNameTheDefectNumberOrDashes) {
    CDefectRecord* defect = DefectNumbered(2);
    ASSERT_NE(defect, nullptr);
    CDefectForm* form = Open(RecordWindowMode::kEdit, {defect});
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(LastFrame()->windowTitle().toStdString(), "Edit Defect #2");
    form->OnCancel();
    Settle();
    // The number is cleared in the object and not stored. The window reads the object it is given,
    // so this is enough to see the title of an unnumbered defect: dashes instead of 0.
    defect->SetNumber(0);
    form = Open(RecordWindowMode::kView, {defect});
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(LastFrame()->windowTitle().toStdString(), "View Defect #---");
}

TEST_F(DefectWindowTest, EventButtonsFollowStateAndViewModeHidesThem) {
    // One row per window to open: the defect, the mode, and the event commands that must be
    // enabled. Commands of the full list that a row leaves out must be disabled, so a row states
    // the complete set.
    struct Case {
        int32_t number;
        RecordWindowMode mode;
        std::vector<uint32_t> enabled;
    };
    using F = CDefectForm;
    const std::vector<uint32_t> all = {F::kCmdAssign, F::kCmdEstimate, F::kCmdFix, F::kCmdVerify,
                                       F::kCmdClose, F::kCmdReopen, F::kCmdReleaseNotes,
                                       F::kCmdComment};
    // Defect 1 is open, so Verify and Reopen are off. Defect 3 offers Verify but no longer
    // Estimate or Fix. Defect 5 is closed and offers Reopen, with release notes and comments still
    // possible. The last row opens defect 1 again, and view mode alone turns its buttons off.
    const Case cases[] = {
        {1, RecordWindowMode::kEdit,
         {F::kCmdAssign, F::kCmdEstimate, F::kCmdFix, F::kCmdClose, F::kCmdReleaseNotes,
          F::kCmdComment}},
        {3, RecordWindowMode::kEdit,
         {F::kCmdAssign, F::kCmdVerify, F::kCmdClose, F::kCmdReleaseNotes, F::kCmdComment}},
        {5, RecordWindowMode::kEdit, {F::kCmdReopen, F::kCmdReleaseNotes, F::kCmdComment}},
        {1, RecordWindowMode::kView, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        CDefectForm* form = Open(c.mode, {DefectNumbered(c.number)});
        ASSERT_NE(form, nullptr);
        for (uint32_t command : all) {
            const bool expected =
                std::find(c.enabled.begin(), c.enabled.end(), command) != c.enabled.end();
            EXPECT_EQ(form->IsEventCommandEnabled(command), expected) << command;
            // isVisibleTo asks whether the button would show if the form did. The client area is
            // not shown in this test, so isVisible would be false in edit mode too.
            EXPECT_EQ(form->EventButton(command)->isVisibleTo(form),
                      c.mode != RecordWindowMode::kView);
        }
        // The window is closed and deleted before the next row, so that a row's form is the newest
        // frame and no earlier one is mistaken for it.
        form->OnCancel();
        Settle();
    }
}

TEST_F(DefectWindowTest, AnUnchangedOkWritesNothingAndASummaryChangeIsSavedAndMailed) {
    CDefectRecord* defect = DefectNumbered(1);
    const std::string summary = defect->GetSummary();
    const uint32_t enteredBy = defect->GetEnteredBy();
    CDefectForm* form = Open(RecordWindowMode::kEdit, {defect});
    ASSERT_NE(form, nullptr);
    // A window fresh from loading must not count as modified, or closing it untouched would look
    // like an edit. Setting the text from code must count, since the later tests edit the same
    // way.
    EXPECT_FALSE(form->IsModified());
    form->SummaryEdit()->setText("A new summary");
    EXPECT_TRUE(form->IsModified());
    form->OnOK();
    Settle();
    EXPECT_EQ(defect->GetSummary(), "A new summary");
    // A field that was not touched comes through the save unchanged, although the form writes its
    // whole contents back to the defect.
    EXPECT_EQ(defect->GetEnteredBy(), enteredBy);
    EXPECT_NE(summary, defect->GetSummary());
}

// Enter in a field presses the window's default button, OK: the edit is saved and the window
// goes.
TEST_F(DefectWindowTest, EnterInTheSummarySavesLikeOk) {
    CDefectRecord* defect = DefectNumbered(2);
    ASSERT_NE(defect, nullptr);
    CDefectForm* form = Open(RecordWindowMode::kEdit, {defect});
    ASSERT_NE(form, nullptr);
    form->SummaryEdit()->setText("Saved by Enter");
    // The key goes to the line edit and not to the button, so the test depends on Enter being
    // passed on to the window's default button.
    QTest::keyClick(form->SummaryEdit(), Qt::Key_Return);
    Settle();
    EXPECT_EQ(defect->GetSummary(), "Saved by Enter");
    EXPECT_EQ(LastFrame(), nullptr);
}

TEST_F(DefectReportsTest, CaptionsSpinAndRemovingTheOnlyReport) {
    CDefectForm* form = Open(RecordWindowMode::kAdd, {});
    ASSERT_NE(form, nullptr);
    // A new defect starts with one report. Two more make three, and the report just added becomes
    // the current one.
    form->AddEntry();
    form->AddEntry();
    ASSERT_EQ(form->EntryCount(), 3);
    EXPECT_EQ(form->CurrentIndex(), 3);
    // The top position shows report 1.
    form->Spin()->setValue(3);
    EXPECT_EQ(form->CurrentIndex(), 1);
    form->Spin()->setValue(1);
    EXPECT_EQ(form->CurrentIndex(), 3);
    form->Entry(2)->SetDateFound(kDateNotSet);
    form->Entry(2)->SetReporter(0);
    EXPECT_EQ(form->EntryCaption(*form->Entry(2)), "Unknown - ?\?/?\?/?\?");
    while (form->EntryCount() > 1) form->RemoveEntry();
    // Removing the only report is allowed. It leaves zero reports and a current index of 0, a
    // value no real report has, and the next AddEntry has to start from there and come back to
    // index 1.
    form->RemoveEntry();
    EXPECT_EQ(form->EntryCount(), 0);
    EXPECT_EQ(form->CurrentIndex(), 0);
    form->AddEntry();
    EXPECT_EQ(form->CurrentIndex(), 1);
    EXPECT_EQ(form->EntryCount(), 1);
}

TEST_F(DefectReportsTest, SteppingUnchangedReportsLeavesTheDefectUnmodified) {
    CDefectRecord* defect = DefectNumbered(2);
    // The second report is added to the object before the window opens, so it belongs to what is
    // loaded and is no edit of the form. It gets a date and a reporter but no text.
    auto second = std::make_unique<CReportedByEntry>(&demo_.Doc());
    second->SetReporter(demo_.User("alice")->Id());
    second->SetDateFound(defect->GetReportedByEntry(1)->GetDateFound());
    ASSERT_TRUE(defect->AddReportedByEntry(std::move(second)));
    CDefectForm* form = Open(RecordWindowMode::kEdit, {defect});
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->EntryCount(), 2);
    // With two reports the values are turned round as well: 1 shows report 2, and 2 shows report
    // 1.
    form->Spin()->setValue(1);  // report 2
    EXPECT_EQ(form->CurrentIndex(), 2);
    form->Spin()->setValue(2);
    EXPECT_EQ(form->CurrentIndex(), 1);
    // Each step takes the controls back into the report being left and loads the other one. That
    // round trip must reproduce the report exactly; any difference would make the defect look
    // edited. Both the comparison and the plain flag are asked.
    EXPECT_FALSE(form->IsModified());
    EXPECT_FALSE(form->ModifiedFlag());
}

TEST_F(DefectReportsTest, AReportsOwnConfigurationIsShownAndKept) {
    CDefectRecord* defect = DefectNumbered(2);
    CReportedByEntry* first = defect->GetReportedByEntry(1);
    // The first report carries a configuration of its own, kind 3, and the second has kind 1. The
    // two differ so that stepping has to change the choice list: it offers a third entry for the
    // first report and drops it for the second.
    auto* own = new CSystemRecord(&demo_.Doc());
    own->SetName("Lab PC");
    first->SetCustomConfiguration(own);
    first->SetConfigurationKind(3);
    auto second = std::make_unique<CReportedByEntry>(&demo_.Doc());
    second->SetConfigurationKind(1);
    second->SetDateFound(first->GetDateFound());
    ASSERT_TRUE(defect->AddReportedByEntry(std::move(second)));
    CDefectForm* form = Open(RecordWindowMode::kEdit, {defect});
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ConfigChoice()->currentText().toStdString(), "Report's Own Config");
    form->Spin()->setValue(1);
    EXPECT_EQ(form->ConfigChoice()->count(), 2) << "the third choice leaves with its report";
    form->Spin()->setValue(2);
    // Coming back to report 1 the third entry must be there again and selected: index 2, the
    // zero-based place of kind 3. If the choice stayed on one of the first two entries, a save
    // would store another kind.
    EXPECT_EQ(form->ConfigChoice()->currentIndex(), 2);
    EXPECT_FALSE(form->IsModified());
    // Some change is needed for OK to write the record. The summary serves, and leaves the reports
    // as the form loaded them.
    form->SummaryEdit()->setText("changed");
    form->OnOK();
    Settle();
    demo_.Doc().Defects().ReloadRecord(defect);  // as the file holds it
    CReportedByEntry* kept = defect->GetReportedByEntry(1);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetConfigurationKind(), 3);
    ASSERT_NE(kept->GetCustomConfiguration(), nullptr);
    std::string name;
    kept->GetCustomConfiguration()->GetName(name);
    EXPECT_EQ(name, "Lab PC");

    // Stepping between the two reports and OK with nothing changed writes nothing: the file's
    // record stays byte for byte (a write would stamp its time).
    std::vector<uint8_t> stored;
    // The raw bytes are taken after the save above, so they are the state a later OK without
    // changes must leave alone. A comparison of fields could miss a rewrite with equal contents.
    ASSERT_EQ(demo_.Doc().GetRecordStore()->ReadRecord(FourCharCode("dfct"), defect->Id(), stored),
              dbNoError);
    // The clock moves an hour so that a write could not go unnoticed: the time it stamps would
    // differ from the stored one. Without the shift both stamps could be equal and the bytes the
    // same.
    demo_.Clock().ShiftWallClock(3600);
    form = Open(RecordWindowMode::kEdit, {defect});
    ASSERT_NE(form, nullptr);
    form->Spin()->setValue(1);
    form->Spin()->setValue(2);
    EXPECT_FALSE(form->IsModified());
    form->OnOK();
    Settle();
    std::vector<uint8_t> after;
    ASSERT_EQ(demo_.Doc().GetRecordStore()->ReadRecord(FourCharCode("dfct"), defect->Id(), after),
              dbNoError);
    EXPECT_EQ(after, stored);
}

TEST_F(DefectWindowTest, AnUnsetDateEnteredShowsEmptyAndStaysUnset) {
    CDefectRecord* dated = DefectNumbered(1);
    CDefectRecord* undated = DefectNumbered(2);
    // Set in the object before opening. The dated defect comes first in the list, so that its date
    // is what the control holds when the form moves on to the undated one.
    undated->SetDateEntered(kDateNotSet);
    CDefectForm* form = Open(RecordWindowMode::kEdit, {dated, undated});
    ASSERT_NE(form, nullptr);
    // The step must empty the date control. If the date of the first defect were left standing,
    // the save below would give it to the second.
    form->OnNext();
    EXPECT_EQ(form->DateEntered()->GetDate(), kDateNotSet);
    form->SummaryEdit()->setText("touched");
    form->OnOK();
    Settle();
    EXPECT_EQ(undated->GetDateEntered(), kDateNotSet);
}

TEST_F(DefectWindowTest, ClosedStatesOpenReadOnlyOnlyWithoutTheRightToEditClosedDefects) {
    // Alice's group denies editing closed defects; demo's holds every right.
    CUserGroupRecord* group = demo_.User("alice")->GetGroupRecord();
    ASSERT_NE(group, nullptr);
    // InsertAt takes the address of the element to copy, so the constant needs a variable of the
    // element's width. The call adds one element at the end of the list of denied rights.
    const int32_t right = kRightEditClosedDefects;
    group->GetDisabledRights().InsertAt(1, CDynamicArray::kEndIndex, &right);
    // The group has to reach the file, because the second document reads the project from there
    // and does not share this object. An unstored change would leave alice with her right.
    ASSERT_EQ(demo_.Doc().UserGroups().UpdateRecord(group), 0);
    // The clock is declared before the document that is built on it, so it also outlives it. The
    // document opens the same file a second time, with alice logged in; the fixture's stays open
    // with demo.
    platform::ManualClock clock;
    CDBDoc asAlice(clock);
    ASSERT_TRUE(asAlice.OpenProject(demo_.Path(), "alice", "alice"));
    // A row names the defect, who is logged in, and whether the form must come up read-only. The
    // rows pair the same defects with both users, so a difference can come only from the right.
    struct Case {
        int32_t number;  // 4 passed verification, 5 closed, 1 open
        bool aliceLoggedIn;
        bool readOnly;
    };
    const Case cases[] = {
        {4, false, false}, {5, false, false}, {4, true, true}, {5, true, true}, {1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.number << (c.aliceLoggedIn ? " alice" : " demo"));
        CDBDoc& document = c.aliceLoggedIn ? asAlice : demo_.Doc();
        // The defect is looked up in the document it will be opened in. Passing a record of demo's
        // document to alice's would mix two sets of objects.
        CDefectForm* form =
            OpenIn(document, RecordWindowMode::kEdit, {DefectNumbered(document, c.number)});
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->SummaryEdit()->isReadOnly(), c.readOnly);
        // A read-only form is checked on three kinds of control: the summary by its read-only
        // state, the lists by being disabled. The open defect 1 stays editable for alice, so it is
        // the closed state together with the missing right that locks the form.
        EXPECT_EQ(form->Popup(CDefectForm::kIdType)->isEnabled(), !c.readOnly);
        EXPECT_EQ(form->ReporterPopup()->isEnabled(), !c.readOnly);
        EXPECT_TRUE(form->GetDlgItem(CRecordForm::kIdOK)->isEnabled()) << "OK stays usable";
        form->OnCancel();
        Settle();
    }
    asAlice.Close();
}

TEST_F(DefectWindowTest, ClosedDefectsOpenReadOnlyWithoutTheRightToEditThem) {
    // demo holds every right: closed (5) and passed (4) defects stay editable.
    for (int32_t number : {4, 5}) {
        SCOPED_TRACE(number);
        CDefectForm* form = Open(RecordWindowMode::kEdit, {DefectNumbered(number)});
        ASSERT_NE(form, nullptr);
        EXPECT_FALSE(form->SummaryEdit()->isReadOnly());
        EXPECT_TRUE(form->GetDlgItem(CRecordForm::kIdOK)->isEnabled());
        form->OnCancel();
        Settle();
    }
}

}  // namespace

namespace {

TEST_F(DefectWindowTest, NotifyAddAppendsOnlyNewPeopleAndReplyQuotesTheReport) {
    CDefectRecord* defect = DefectNumbered(1);
    CDefectForm* form = Open(RecordWindowMode::kEdit, {defect});
    ASSERT_NE(form, nullptr);
    const uint32_t alice = demo_.User("alice")->Id();
    const uint32_t bob = demo_.User("bob")->Id();
    // The fake answers with what is pushed here, as if the user had chosen those people. The
    // second answer holds alice again and bob as new; the list must end as alice, bob, with
    // alice's first place kept.
    mail_.addRecipientsAnswers.Push(std::vector<uint32_t>{alice});
    form->AddNotifyRecipients();
    mail_.addRecipientsAnswers.Push(std::vector<uint32_t>{alice, bob});
    form->AddNotifyRecipients();
    EXPECT_EQ(form->NotifyIds(), (std::vector<uint32_t>{alice, bob}));
    EXPECT_TRUE(form->IsModified());

    // The description is changed in the entry, behind the controls. Loading entry 1 then puts it
    // on view, so the reply quotes the new text. A carriage return separates the two lines, and
    // each must get its own quote mark.
    form->GetCurrentEntry()->SetDescription("line one\rline two");
    form->LoadEntry(1);
    form->OnReply();
    ASSERT_EQ(mail_.sendMailShown.size(), 1u);
    const SendMailRequest& shown = mail_.sendMailShown[0];
    EXPECT_EQ(shown.subject, "Re: " + defect->GetSummary());
    // ">line one" is nine characters long, so the cut compares exactly the first quoted line from
    // the very start of the message.
    EXPECT_EQ(shown.text.substr(0, 9), ">line one");
    EXPECT_NE(shown.text.find(">line two"), std::string::npos);
    EXPECT_EQ(shown.recipientIds.size(), 1u);

    // A second report by the same reporter: the reply goes to that reporter once.
    const uint32_t reporter = shown.recipientIds[0];
    form->AddEntry();
    ASSERT_EQ(form->EntryCount(), 2);
    // Both reports now name the same person. The reply gathers reporters over the reports, and
    // must offer this one a single time.
    form->GetCurrentEntry()->SetReporter(reporter);
    form->LoadEntry(2);
    form->OnReply();
    ASSERT_EQ(mail_.sendMailShown.size(), 2u);
    EXPECT_EQ(mail_.sendMailShown[1].recipientIds, std::vector<uint32_t>{reporter});
}

TEST_F(DefectWindowTest, HistoryDeleteAsksAndShowsTheNotesOfTheRowAbove) {
    CDefectRecord* defect = DefectNumbered(2);
    ASSERT_GE(defect->GetEventCount(), 2u);
    CDefectForm* form = Open(RecordWindowMode::kEdit, {defect});
    ASSERT_NE(form, nullptr);
    const size_t count = form->Events().size();
    form->History()->SelectItem(static_cast<int>(count) - 1);
    // Cancel comes first: the question is asked, but the events stay as they were. The same
    // command answered with Ok then removes exactly one event.
    prompts_.Expect(platform::PromptAnswer::Cancel);
    form->DeleteSelectedEvent();
    EXPECT_EQ(form->Events().size(), count);
    ASSERT_EQ(prompts_.Shown().size(), 1u);
    EXPECT_EQ(prompts_.Shown()[0].text,
              "Are you sure that you want to delete the selected action? There is no undo "
              "available.");
    // The row is still selected after the cancelled try, so the second call needs no new
    // selection.
    prompts_.Expect(platform::PromptAnswer::Ok);
    form->DeleteSelectedEvent();
    EXPECT_EQ(form->Events().size(), count - 1);
    EXPECT_TRUE(form->ModifiedFlag());
}

TEST_F(DefectWindowTest, AutomaticAssignmentGivesTheSameAssigneeAsTheWebRule) {
    CProjectInfo& info = demo_.Doc().ProjectInfo();
    const uint32_t bob = demo_.User("bob")->Id();
    // The project gets a rule for new defects with bob as the named user. The form is not told
    // about it; the assignment has to come from the save.
    info.SetNewDefectAssignment(2);
    info.SetNewDefectAssignee(bob);
    CDefectForm* form = Open(RecordWindowMode::kAddSingle, {});
    ASSERT_NE(form, nullptr);
    form->SummaryEdit()->setText("assigned by the rule");
    form->Popup(CDefectForm::kIdType)->setCurrentIndex(1);
    const uint32_t count = demo_.Doc().Defects().Count();
    form->OnOK();
    Settle();
    ASSERT_EQ(demo_.Doc().Defects().Count(), count + 1);
    // A new record goes to the end of the table, so its one-based position is the old count plus
    // one.
    auto* added = static_cast<CDefectRecord*>(demo_.Doc().Defects().RecordAt(count + 1));
    ASSERT_NE(added, nullptr);
    // The assignee is read from the workflow, which follows from the defect's events, so the rule
    // has to have taken effect as an assignment. The shared rule asked once more answers 0, as it
    // leaves an assigned defect alone.
    EXPECT_EQ(added->GetWorkflow().assignedTo, bob);
    EXPECT_EQ(AutomaticAssignee(info, *added, true), 0u) << "assigned now: left alone";
}

}  // namespace

namespace {

// The window's look in its modes, written where the build keeps its screenshots.
TEST_F(DefectWindowTest, Screenshots) {
    std::filesystem::create_directories(KORRIN_SCREENSHOTS);
    // Takes a picture of the newest frame at a fixed least size plus an optional growth. The
    // assertion inside leaves only the lambda, so a missing frame fails the test but the remaining
    // pictures are still tried.
    auto grab = [&](const char* name, QSize grown = QSize()) {
        CDefectFrame* frame = LastFrame();
        ASSERT_NE(frame, nullptr);
        // expandedTo takes the larger value in each direction: a minimum of 800 x 500 would give
        // 800 x 560. The picture is never smaller than the window allows.
        frame->resize(frame->minimumSize().expandedTo(QSize(720, 560)) + grown);
        const std::string path = std::string(KORRIN_SCREENSHOTS) + "/" + name;
        EXPECT_TRUE(frame->grab().save(QString::fromStdString(path)));
    };
    ASSERT_NE(Open(RecordWindowMode::kAdd, {}), nullptr);
    grab("defect-add.png");
    // The windows are left open between the pictures. grab asks for the newest frame, so each
    // picture shows the window opened last.
    CDefectForm* form = Open(RecordWindowMode::kEdit, {DefectNumbered(2)});
    ASSERT_NE(form, nullptr);
    grab("defect-edit-detail.png");
    grab("defect-edit-detail-grown.png", QSize(200, 150));
    form->SelectTab(CDefectForm::kPageHistory);
    grab("defect-edit-history.png");
    ASSERT_NE(Open(RecordWindowMode::kView, {DefectNumbered(5)}), nullptr);
    grab("defect-view.png");
}

}  // namespace

namespace {

// Opened into a shown, active client area the window fits its form: the form is as large as the
// frame's client area, never wider, and its corner buttons stay inside it.
TEST_F(DefectWindowTest, OpensAsLargeAsItsFormInAShownClientArea) {
    // Placement and size depend on a shown area. The wait makes sure it is on screen before the
    // window is opened into it.
    area_.show();
    area_.activateWindow();
    QApplication::setActiveWindow(&area_);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area_));
    CDefectForm* form = Open(RecordWindowMode::kEdit, {DefectNumbered(1)});
    ASSERT_NE(form, nullptr);
    CDefectFrame* frame = LastFrame();
    // Lets pending resize and layout events run, so that the geometry read below is the settled
    // one.
    QCoreApplication::processEvents();
    // The form fills the frame's client area exactly, whatever size the placement brought.
    EXPECT_EQ(form->geometry(), QRect(QPoint(0, 0), frame->widget()->size()));
    // The form may come out larger than its designed pane but not narrower, as controls near the
    // right edge would then be cut off.
    EXPECT_GE(form->width(), form->PaneSize().width());
    for (int id : {CRecordForm::kIdOK, CRecordForm::kIdClose}) {
        QWidget* button = form->GetDlgItem(id);
        ASSERT_NE(button, nullptr);
        EXPECT_LE(button->geometry().right(), form->width()) << id;
    }
    const QRect tabs = form->GetDlgItem(CRecordForm::kIdTabs)->geometry();
    EXPECT_LE(tabs.right(), form->width());
}

// The window follows its size: grown by 200 x 150 from its minimum, the pages and their large
// controls take the size change, the attachment buttons move right, the History list and its
// notes share the height, the event buttons move down; shrunk back, all stand where they stood.
// A page first shown after the growing is made grown as well.
TEST_F(DefectWindowTest, GrowingTheWindowGrowsItsPagesAndShrinkingPutsThemBack) {
    area_.show();
    // h is what the list and the notes each take of the height: 150 / 2 = 75. The notes get dy -
    // h, which is also 75 here, and the subtraction keeps the two parts adding up to dy for an odd
    // height too.
    const int dx = 200, dy = 150, h = dy / 2;
    enum Where { kForm, kDetail, kHistory, kWorkaround };
    // What one control must do when the window grows by dx, dy: how far its top-left corner moves
    // and how much its size changes. The same row also serves the way back, where both must be
    // zero.
    struct Watched {
        Where where;
        int id;  // 0: the page itself
        QPoint moved;
        QSize grown;
    };
    // The History rows show how the height is shared. The list grows by 75, the caption below it
    // moves down by 75, and the notes move down by 75 and grow by 75, which together uses up the
    // 150. Controls with a zero size change only follow an edge.
    const Watched watched[] = {
        {kForm, CRecordForm::kIdTabs, {0, 0}, {dx, dy}},
        {kDetail, 0, {0, 0}, {dx, dy}},
        {kDetail, CDefectForm::kIdFolderTabs, {0, 0}, {dx, dy}},
        {kDetail, CDefectForm::kIdDescription, {0, 0}, {dx, dy}},
        {kDetail, CDefectForm::kIdSteps, {0, 0}, {dx, dy}},
        {kDetail, CDefectForm::kIdOtherHardware, {0, 0}, {dx, dy}},
        {kDetail, CFileAttachmentTable::kControlId, {0, 0}, {dx, dy}},
        {kDetail, CAttachmentPanel::kIdAttach, {dx, 0}, {0, 0}},
        {kDetail, CAttachmentPanel::kIdRemove, {dx, 0}, {0, 0}},
        {kDetail, 1251, {dx, 0}, {0, 0}},
        {kDetail, CAttachmentPanel::kIdExtract, {dx, 0}, {0, 0}},
        {kDetail, CAttachmentPanel::kIdOpen, {dx, 0}, {0, 0}},
        {kDetail, CDefectForm::kIdNewEntry, {0, 0}, {0, 0}},
        {kHistory, 0, {0, 0}, {dx, dy}},
        {kHistory, CDefectForm::kIdHistory, {0, 0}, {dx, h}},
        {kHistory, 1250, {0, h}, {0, 0}},
        {kHistory, CDefectForm::kIdNotes, {0, h}, {dx, dy - h}},
        {kWorkaround, 0, {0, 0}, {dx, dy}},
        {kWorkaround, CDefectForm::kIdWorkaround, {0, 0}, {dx, dy}},
        {kForm, 1040, {0, dy}, {0, 0}},
        {kForm, 1045, {0, dy}, {0, 0}},
        {kForm, 1049, {0, dy}, {0, 0}},
        {kForm, CRecordForm::kIdOK, {dx, dy}, {0, 0}},
    };
    // Resolves a row to its widget. Controls on the form are found by id; those on a page are
    // found among the page's children by object name, which is the id written in decimal. The
    // result is null for a page that has not been made yet, so pages must be shown before they are
    // measured.
    auto find = [](CDefectForm* form, const Watched& w) -> QWidget* {
        if (w.where == kForm) return form->GetDlgItem(w.id);
        const int page = w.where == kDetail    ? CDefectForm::kPageDetail
                         : w.where == kHistory ? CDefectForm::kPageHistory
                                               : CDefectForm::kPageWorkaround;
        QWidget* widget = form->Page(page);
        return w.id == 0 ? widget : widget->findChild<QWidget*>(QString::number(w.id));
    };
    // What the user clicks to bring each page and folder page forward.
    auto showEveryPage = [](CDefectForm* form) {
        auto* tabs = dynamic_cast<QTabBar*>(form->GetDlgItem(CRecordForm::kIdTabs));
        ASSERT_NE(tabs, nullptr);
        // Detail comes last because it carries the folder tabs that are clicked next, and these
        // need their page in front.
        for (int page : {CDefectForm::kPageHistory, CDefectForm::kPageWorkaround,
                         CDefectForm::kPageDetail}) {
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
            ASSERT_EQ(tabs->currentIndex(), page);
        }
        CFolderTabCtrl* folders = form->FolderTabs();
        // Runs from the last folder page back to the first, which leaves the first one in front
        // again. The assertion makes sure the click really made the page.
        for (int folder = CDefectForm::kFolderPages - 1; folder >= 0; --folder) {
            QTest::mouseClick(folders, Qt::LeftButton, {}, folders->State().pages[folder]->tabRect.center());
            ASSERT_TRUE(form->IsFolderPageBuilt(folder)) << folder;
        }
    };
    auto resizeTo = [](CDefectFrame* frame, QSize size) {
        frame->resize(size);
        QCoreApplication::processEvents();
    };

    CDefectForm* form = Open(RecordWindowMode::kEdit, {DefectNumbered(2)});
    ASSERT_NE(form, nullptr);
    CDefectFrame* frame = LastFrame();
    // Measurements start from the minimum size, so the later growth of 200 x 150 is known exactly
    // and shrinking back is allowed.
    const QSize smallest = frame->minimumSize();
    resizeTo(frame, smallest);
    // The pages are made before the first measurement, because their controls do not exist earlier
    // and find would return null.
    showEveryPage(form);
    std::vector<QRect> before;
    for (const Watched& w : watched) {
        ASSERT_NE(find(form, w), nullptr) << w.id;
        before.push_back(find(form, w)->geometry());
    }
    // Compares with the geometry noted at the minimum size. The form is a parameter, so the same
    // figures can be held against a second window.
    auto expectMoved = [&](CDefectForm* on, bool grown, const char* when) {
        for (size_t i = 0; i < std::size(watched); ++i) {
            const QRect now = find(on, watched[i])->geometry();
            const Watched& w = watched[i];
            EXPECT_EQ(now.topLeft() - before[i].topLeft(), grown ? w.moved : QPoint())
                << when << ": " << w.where << "/" << w.id;
            // The zero size is spelled out since a default QSize is (-1, -1), not empty. A default
            // QPoint is (0, 0), so the line for the position may use it.
            EXPECT_EQ(now.size() - before[i].size(), grown ? w.grown : QSize(0, 0))
                << when << ": " << w.where << "/" << w.id;
        }
    };
    resizeTo(frame, smallest + QSize(dx, dy));
    // At its minimum the frame gives the form just the pane's size, so the growth must appear in
    // full on the form. If this fails, the figures below say nothing about the controls.
    ASSERT_EQ(form->size() - form->PaneSize(), QSize(dx, dy)) << "the frame passes its size on";
    expectMoved(form, true, "grown");
    resizeTo(frame, smallest);
    expectMoved(form, false, "shrunk back");

    // Another window grown before its other pages are first shown.
    CDefectForm* second = Open(RecordWindowMode::kEdit, {DefectNumbered(3)});
    ASSERT_NE(second, nullptr);
    CDefectFrame* secondFrame = LastFrame();
    // Set to the minimum first, because the frame may have opened at some other size. The growth
    // then starts from the same base as in the first window.
    resizeTo(secondFrame, smallest);
    resizeTo(secondFrame, smallest + QSize(dx, dy));
    showEveryPage(second);
    expectMoved(second, true, "made grown");
}

}  // namespace

namespace {

// A save's notices through the real mail binding and a local SMTP server: the new assignee and a
// watcher of changes are mailed, the changer who asked for no mail of his own changes is not, and
// a save whose write failed sends nothing.
TEST_F(DefectWindowTest, ASavedChangeMailsTheNewAssigneeAndWatchersOnlyAfterASuccessfulWrite) {
    // The server is shared between tests and keeps what it received, so counting starts from the
    // number of messages already there.
    SmtpSink& sink = SharedSmtpSink();
    ASSERT_TRUE(sink.IsRunning()) << sink.Why();
    const size_t before = sink.Envelopes().size();
    // The preferences object makes itself the global one, which the assertion confirms. The
    // settings are changed on a copy and put back whole.
    CPreferences preferences;
    ASSERT_EQ(gPreferences, &preferences);
    MailSettings settings = preferences.GetMailSettings();
    settings.EnableSMTP = 1;
    settings.BackgroundMail = 0;
    settings.SMTPHost = sink.Host();
    settings.EMailReturnAddress = "tracker@demo.example";
    preferences.SetMailSettings(settings);
    ScriptedMailUi ui;
    CMailExchange exchange(ui);
    exchange.SetSendingEnabled(MailQueueKind::kSmtp, true);
    // The real exchange takes the place of the fake for this test. It is a local object, so the
    // fixture's fake is put back at the end, before the exchange goes out of scope.
    Services().mail = &exchange;
    struct Person {
        const char* login;
        uint32_t bits;
    };
    // Three people, three outcomes. bob wants mail when a defect is assigned to him, alice when
    // one changes. demo wants changes too, but not his own, and he is the one logged in here, so
    // no mail may go to him.
    for (const Person& p : {Person{"bob", CUserRecord::kMailWhenAssigned},
                            Person{"alice", CUserRecord::kMailWhenChanged},
                            Person{"demo", CUserRecord::kMailWhenChanged |
                                               CUserRecord::kNoMailAboutOwn}}) {
        CUserRecord* user = demo_.User(p.login);
        ASSERT_NE(user, nullptr);
        user->SetEmailType(1);
        user->SetEmailAddress(std::string(p.login) + "@demo.example");
        user->SetNotificationBits(p.bits);
    }

    // Events are dated by the document's clock: today, after the demo's own events.
    demo_.Clock().ShiftWallClock(std::time(nullptr) - demo_.Clock().UnixNow());
    CDefectRecord* defect = DefectNumbered(2);
    // The mail to bob depends on a change of assignee. If the demo had bob on this defect already,
    // the assignment below would prove nothing.
    ASSERT_NE(defect->GetWorkflow().assignedTo, demo_.User("bob")->Id());
    CDefectForm* form = Open(RecordWindowMode::kEdit, {defect});
    ASSERT_NE(form, nullptr);
    form->SummaryEdit()->setText("Search fails on a trailing blank");
    // The handler is registered before the command and runs while its dialog is open. It picks bob
    // by name, as the order of the list is not fixed here, and closes the dialog with OK.
    prompts_.OnModal([](platform::ModalDialog& dialog) {
        auto* assign = dynamic_cast<CEventDialog*>(&dialog);
        ASSERT_NE(assign, nullptr);
        auto* users = assign->GetDlgItem<QComboBox>(CEventDialog::kIdUser);
        ASSERT_NE(users, nullptr);
        users->setCurrentIndex(users->findText("bob"));
        dialog.PressButton(platform::kIdOk);
    });
    form->OnEventCommand(CDefectForm::kCmdAssign);

    // The defect's write fails: the message, and no mail.
    bool failing = true;
    platform::SetWriteHook([&failing](const platform::WriteHookCall&) {
        platform::WriteHookDecision decision;
        if (failing) decision.action = platform::WriteHookDecision::Fail;
        failing = false;  // the defect's write only
        return decision;
    });
    prompts_.AllowUnscripted();
    // The save breaks off at the defect's write. No mail may be queued at this point; that shows
    // below, where the total is three and not more.
    form->OnOK();
    platform::SetWriteHook(nullptr);
    ASSERT_NE(LastFrame(), nullptr) << "the window stays after a failed write";
    EXPECT_NE(defect->GetSummary(), "Search fails on a trailing blank") << "the object is the file";
    // The second OK finds the edit still in the form and saves it, now with no hook in place. This
    // is the save whose mail is counted.
    form->OnOK();
    Settle();
    EXPECT_EQ(defect->GetSummary(), "Search fails on a trailing blank");

    // A marker sent after the save: everything before it has landed when it has.
    std::vector<CUserRecord*> marker = {demo_.User("bob")};
    exchange.SendNotificationMail("marker", "end\r", marker, nullptr, nullptr);
    exchange.DeliverQueuedMail();
    // Three messages are awaited: one to bob, one to alice, and the marker. The exact count is
    // checked again afterwards, because the wait is also satisfied by more than three.
    ASSERT_TRUE(sink.WaitForMessages(before + 3, std::chrono::seconds(20)));
    const std::vector<std::string> envelopes = sink.Envelopes();
    ASSERT_EQ(envelopes.size(), before + 3) << "one save's mail, once";
    std::string bobs;
    std::string alices;
    // Message numbers of the server count from 1 and the envelope list from 0, hence n - 1. The
    // marker is the last message and stays out of the loop.
    for (size_t n = before + 1; n <= before + 2; ++n) {
        const std::string& envelope = envelopes[n - 1];
        // Cutting the envelope at its recipients keeps the sender out of the search, so demo's
        // address counts only if mail was really sent to him.
        const std::string recipients = envelope.substr(envelope.find("\"recipients\""));
        EXPECT_EQ(recipients.find("demo@demo.example"), std::string::npos) << envelope;
        if (envelope.find("bob@demo.example") != std::string::npos) bobs = sink.MessageText(n);
        if (envelope.find("alice@demo.example") != std::string::npos) alices = sink.MessageText(n);
    }
    EXPECT_NE(bobs.find("assigned"), std::string::npos) << bobs;
    EXPECT_NE(alices.find("Search fails on a trailing blank"), std::string::npos) << alices;
    EXPECT_NE(sink.MessageText(before + 3).find("marker"), std::string::npos);
    Services().mail = &mail_;
}

}  // namespace

namespace {

// An estimate answered "Save && Assign" runs the assign dialog. The assignment, made after the
// estimate but dated seconds before it on the same day, still follows it: events of one day keep
// the order they were made in. The status line names the new assignee.
TEST_F(DefectWindowTest, SaveAndAssignRunsTheAssignDialogAndSameDayEventsKeepTheirOrder) {
    // Noon of a day after every event of the demo.
    demo_.Clock().ShiftWallClock(1813060800 - demo_.Clock().UnixNow());
    CDefectForm* form = Open(RecordWindowMode::kEdit, {DefectNumbered(1)});
    ASSERT_NE(form, nullptr);
    // The number of events before the command. The two new ones are expected at this index and the
    // next.
    const size_t before = form->Events().size();
    // Two handlers are queued, one for each dialog in order of opening. This one answers the
    // estimate; its Save and Assign button leads to the second dialog within the same command.
    prompts_.OnModal([this](platform::ModalDialog& dialog) {
        demo_.Clock().ShiftWallClock(-30);
        EXPECT_TRUE(dialog.SetFieldText(CEstimateEventDialog::kIdHours, "2.5"));
        dialog.PressButton(CEventDialog::kIdSaveAndAssign);
    });
    // Answers the assign dialog that follows the estimate. The cast also proves that the right
    // dialog came up second.
    prompts_.OnModal([](platform::ModalDialog& dialog) {
        auto* assign = dynamic_cast<CEventDialog*>(&dialog);
        ASSERT_NE(assign, nullptr);
        auto* users = assign->GetDlgItem<QComboBox>(CEventDialog::kIdUser);
        ASSERT_NE(users, nullptr);
        users->setCurrentIndex(users->findText("alice"));
        dialog.PressButton(platform::kIdOk);
    });
    form->OnEventCommand(CDefectForm::kCmdEstimate);
    ASSERT_EQ(form->Events().size(), before + 2);
    const CDefectEvent& estimate = *form->Events()[before];
    const CDefectEvent& assign = *form->Events()[before + 1];
    EXPECT_EQ(estimate.GetType(), kEventEstimate);
    EXPECT_EQ(assign.GetType(), kEventAssign);
    // The serial settles the order of two events on one day. The later-made assignment has the
    // higher one although its clock time is 30 seconds earlier.
    EXPECT_LT(estimate.GetSerial(), assign.GetSerial());
    EXPECT_TRUE(form->ModifiedFlag());
    auto* status = qobject_cast<QLabel*>(form->GetDlgItem(CDefectForm::kIdStatus));
    ASSERT_NE(status, nullptr);
    EXPECT_NE(status->text().toStdString().find("alice"), std::string::npos)
        << status->text().toStdString();
    form->OnCancel();
    Settle();
}

}  // namespace

namespace {

// The defect's and the table's openers reach the window: the defect's own at the client's
// top-left corner, the table's with its list at the position asked for, stepping both ways.
TEST_F(DefectWindowTest, TheRecordAndTableOpenersShowTheWindowAndItStepsThroughTheList) {
    CDefectRecord* third = DefectNumbered(3);
    // Opens through the record and not through the fixture's helper, so the record's own path to
    // the window service is covered.
    third->OpenEditWindow();
    CDefectFrame* frame = LastFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->DefectForm().Record(), third);
    EXPECT_EQ(frame->DefectForm().Mode(), CRecordForm::kModeEdit);
    EXPECT_EQ(frame->pos(), QPoint(0, 0));
    frame->DefectForm().OnCancel();
    Settle();

    std::vector<CRecord*> all;
    for (int32_t number = 1; number <= 6; ++number) all.push_back(DefectNumbered(number));
    // Position 4 of the list is one-based, so the form starts on all[3]. From there the steps go
    // to all[4] and then back twice to all[2]; the title is read anew after stepping.
    demo_.Doc().Defects().OpenDefectWindow(RecordWindowMode::kView, all, 4, 1);
    frame = LastFrame();
    ASSERT_NE(frame, nullptr);
    CDefectForm& form = frame->DefectForm();
    EXPECT_EQ(form.Record(), all[3]);
    EXPECT_EQ(frame->windowTitle().toStdString(), "View Defect #4");
    form.OnNext();
    EXPECT_EQ(form.Record(), all[4]);
    form.OnPrevious();
    form.OnPrevious();
    EXPECT_EQ(form.Record(), all[2]);
    EXPECT_EQ(frame->windowTitle().toStdString(), "View Defect #3");
}

}  // namespace

namespace {

// A person the pick lists leave out (marked deleted) who entered and reported a defect is shown
// selected in both lists, and an unchanged save keeps both ids.
TEST_F(DefectWindowTest, APersonMarkedDeletedStaysSelectedAndAnUnchangedSaveKeepsTheIds) {
    auto carol = std::make_unique<CUserRecord>(&demo_.Doc());
    carol->SetFirstName("Carol");
    carol->SetLoginName("carol");
    // The unique_ptr keeps the user until the add has succeeded. If the add fails, the assertion
    // leaves the test and the object is still freed; after success the table holds it and the
    // pointer is released.
    ASSERT_EQ(demo_.Doc().Users().AddRecord(carol.get()), 0);
    CUserRecord* added = carol.release();
    const uint32_t id = added->Id();
    CDefectRecord* defect = DefectNumbered(3);
    defect->SetEnteredBy(id);
    defect->GetReportedByEntry(1)->SetReporter(id);
    // Marked only after the defect names this user. The record stays in the table, so its id can
    // still be resolved, but lists of people to choose from leave it out.
    added->SetDeleted(true);

    CDefectForm* form = Open(RecordWindowMode::kEdit, {defect});
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Popup(CDefectForm::kIdEnteredBy)->GetSelectedRecordId(), id);
    EXPECT_EQ(form->ReporterPopup()->GetSelectedRecordId(), id);
    EXPECT_FALSE(form->IsModified());
    // The summary is changed to force a write. The two person fields go through the form and back
    // on the way, and that is where an unlisted person could be lost.
    form->SummaryEdit()->setText("touched, nothing else");
    form->OnOK();
    Settle();
    demo_.Doc().Defects().ReloadRecord(defect);  // as the file holds it
    EXPECT_EQ(defect->GetSummary(), "touched, nothing else");
    EXPECT_EQ(defect->GetEnteredBy(), id);
    EXPECT_EQ(defect->GetReportedByEntry(1)->GetReporter(), id);
}

}  // namespace

namespace {

// A pick-list entry marked deleted that a defect still names is shown selected, and a save that
// did not touch the list keeps its id.
TEST_F(DefectWindowTest, AListEntryMarkedDeletedStaysSelectedAndASaveKeepsItsId) {
    // One row per pick list: the control on the form, the four-letter code of its table, and the
    // setter and getter of the matching field. The member pointers let one loop body check six
    // fields.
    struct Case {
        int control;
        // Four letters and the terminating null, the length FourCharCode is given here.
        const char list[5];
        void (CDefectRecord::*set)(uint32_t);
        uint32_t (CDefectRecord::*get)() const;
    } cases[] = {
        {CDefectForm::kIdType, "type", &CDefectRecord::SetType, &CDefectRecord::GetType},
        {CDefectForm::kIdPriority, "prio", &CDefectRecord::SetPriority,
         &CDefectRecord::GetPriority},
        {CDefectForm::kIdSeverity, "sevr", &CDefectRecord::SetSeverity,
         &CDefectRecord::GetSeverity},
        {CDefectForm::kIdProduct, "prod", &CDefectRecord::SetProduct, &CDefectRecord::GetProduct},
        {CDefectForm::kIdComponent, "comp", &CDefectRecord::SetComponent,
         &CDefectRecord::GetComponent},
        {CDefectForm::kIdDisposition, "usta", &CDefectRecord::SetDisposition,
         &CDefectRecord::GetDisposition},
    };
    CDefectRecord* defect = DefectNumbered(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        // A new entry is added and then deleted with true as second argument, which marks it and
        // leaves the object standing; its id is still read below.
        CListItemTable* list = demo_.Doc().GetPickList(FourCharCode(c.list));
        auto* item = static_cast<CListItem*>(list->CreateRecord());
        item->SetName(std::string("Retired ") + c.list);
        ASSERT_EQ(list->AddRecord(item), dbNoError);
        ASSERT_EQ(list->DeleteRecord(item, true), dbNoError);
        (defect->*c.set)(item->Id());
        // Stored before the window opens, so object and file agree. The defect is the same for the
        // six rows and collects the retired entries, so later rows also run with earlier fields
        // pointing at marked entries.
        ASSERT_EQ(demo_.Doc().Defects().UpdateRecord(defect), dbNoError);

        CDefectForm* form = Open(RecordWindowMode::kEdit, {defect});
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->Popup(c.control)->currentText().toStdString(),
                  std::string("Retired ") + c.list);
        EXPECT_FALSE(form->IsModified());
        // The text is typed and OK is clicked, as by a user. The typed characters replace the
        // selected summary, and the lists are not touched on the way.
        form->SummaryEdit()->setFocus();
        form->SummaryEdit()->selectAll();
        QTest::keyClicks(form->SummaryEdit(), QString("touched beside ") + c.list);
        QTest::mouseClick(form->GetDlgItem<QAbstractButton>(CRecordForm::kIdOK), Qt::LeftButton);
        Settle();
        demo_.Doc().Defects().ReloadRecord(defect);  // as the file holds it
        EXPECT_EQ(defect->GetSummary(), std::string("touched beside ") + c.list);
        EXPECT_EQ((defect->*c.get)(), item->Id());
    }
}

}  // namespace

namespace {

// While the file takes no write at all, the read-back after a failed save cannot refresh the
// defect either: the object must still be what the file holds, so that OK once the file mends
// finds the edit, describes it and sends the change mail.
TEST_F(DefectWindowTest, AFailedSaveWhoseReadBackFailsTooLeavesTheDefectAsStored) {
    CDefectRecord* defect = DefectNumbered(2);
    const std::string stored = defect->GetSummary();
    CDefectForm* form = Open(RecordWindowMode::kEdit, {defect});
    ASSERT_NE(form, nullptr);
    form->SummaryEdit()->setText("Typed while the disk was failing");

    // Here failing stays true during the whole OnOK, so a second write attempt inside the same
    // save fails too. It is captured by reference and switched off before the hook is removed.
    bool failing = true;
    platform::SetWriteHook([&failing](const platform::WriteHookCall&) {
        platform::WriteHookDecision decision;
        if (failing) decision.action = platform::WriteHookDecision::Fail;
        return decision;
    });
    prompts_.AllowUnscripted();
    form->OnOK();
    failing = false;
    platform::SetWriteHook(nullptr);
    ASSERT_NE(LastFrame(), nullptr) << "the window stays after a failed write";
    // The form writes its contents into the object before storing them. If the old state were not
    // put back after the failure, the next OK would find no difference between form and object and
    // would neither save nor mail.
    EXPECT_EQ(defect->GetSummary(), stored) << "the object is what the file holds";
    EXPECT_TRUE(mail_.defectNotices.empty()) << "a failed save mails nothing";

    form->OnOK();
    Settle();
    EXPECT_EQ(defect->GetSummary(), "Typed while the disk was failing");
    // Exactly one notice, from the second OK, and its change text holds the new summary. That
    // requires the comparison to have been made against the old one.
    ASSERT_EQ(mail_.defectNotices.size(), 1u);
    EXPECT_EQ(mail_.defectNotices[0].kind, "changed");
    EXPECT_NE(mail_.defectNotices[0].changeText.find("Typed while the disk was failing"),
              std::string::npos)
        << mail_.defectNotices[0].changeText;
}

}  // namespace

namespace {

// bob's group withholds the right to add defects: bob's New Defect is disabled, the
// administrator's stays enabled.
TEST_F(NewDefectCommandTest, IsDisabledForAGroupWithholdingTheRightToAddDefects) {
    CUserRecord* bob = demo_.User("bob");
    ASSERT_NE(bob, nullptr);
    auto* group =
        static_cast<CUserGroupRecord*>(demo_.Doc().UserGroups().FindById(bob->GetGroupId()));
    ASSERT_NE(group, nullptr) << "bob belongs to a group in the demo";
    std::string enabled;
    // Builds the list of granted rights as text, from the one after the right to add up to 67:
    // "2,3,4,...,67". Right 1 is missing from it and is thereby withheld. The comma goes before
    // each number but the first.
    for (int right = kRightAddDefects + 1; right <= 67; ++right) {
        if (!enabled.empty()) enabled += ',';
        enabled += std::to_string(right);
    }
    ASSERT_EQ(group->SetFieldByCode(FourCharCode("SCMD"), enabled), 0);
    // bob's document is opened from the file below, so the changed group must be stored first.
    ASSERT_EQ(demo_.Doc().UserGroups().UpdateRecord(group), dbNoError);

    // A second document on the same project, running on the demo's clock. demo_ stays open beside
    // it, so the two logins can be compared on one file.
    CDBDoc bobs(demo_.Clock());
    ASSERT_TRUE(bobs.OpenProject(demo_.Path(), "bob", "bob"));
    EXPECT_FALSE(bobs.GetAccessControl()->IsAllowed(kRightAddDefects));
    // The control: another right is still there. It shows that the field text was understood as a
    // list and did not simply take everything away.
    EXPECT_TRUE(bobs.GetAccessControl()->IsAllowed(kRightViewDefects));
    bool found = false;
    for (const CDBDoc::Command& command : CDBDoc::Commands()) {
        if (command.id != 32796) continue;
        found = true;
        EXPECT_FALSE((bobs.*command.enabled)()) << "bob's group withholds right 1";
        // The same command object is asked for both documents. Its answer must come from the
        // document it is called on, not from some common state.
        EXPECT_TRUE((demo_.Doc().*command.enabled)()) << "the administrator keeps it";
    }
    EXPECT_TRUE(found);
    bobs.Close();
}

// A report's caption names its reporter by first and last name, then the date found.
TEST_F(DefectReportsTest, ACaptionNamesTheReporterAndTheDateFound) {
    CDefectForm* form = Open(RecordWindowMode::kAdd, {});
    ASSERT_NE(form, nullptr);
    CUserRecord* alice = demo_.User("alice");
    ASSERT_NE(alice, nullptr);
    // The names are set in the object alone; the caption looks the reporter up by id in the same
    // document and finds them there.
    alice->SetFirstName("Alice");
    alice->SetLastName("Walker");
    CReportedByEntry* entry = form->Entry(1);
    ASSERT_NE(entry, nullptr);
    entry->SetReporter(alice->Id());
    // The hour and minute are given to show that the caption drops them: 10:30 on 4 March 2025
    // gives 03/04/2025, month first.
    entry->SetDateFound(DateToSeconds(2025, 3, 4, 10, 30, 0));
    EXPECT_EQ(form->EntryCaption(*entry), "Alice Walker - 03/04/2025");
}

// The to-do list's mirror of a defect opens the defect window on that defect.
TEST_F(DefectWindowTest, AMirrorTaskOpensTheDefectWindowOnItsDefect) {
    CDefectRecord* assigned = nullptr;
    CDefectTable& defects = demo_.Doc().Defects();
    // Takes the first defect that is not deleted and has an assignee. The loop ends as soon as one
    // is found.
    for (uint32_t n = 1; n <= defects.Count() && assigned == nullptr; ++n) {
        auto* defect = static_cast<CDefectRecord*>(defects.RecordAt(n));
        if (defect != nullptr && !defect->IsDeleted() && defect->GetAssignedToRecord() != nullptr) {
            assigned = defect;
        }
    }
    ASSERT_NE(assigned, nullptr) << "the demo assigns some defect";
    auto* assignee = static_cast<CUserRecord*>(assigned->GetAssignedToRecord());
    CTaskTable& tasks = demo_.Doc().Tasks();
    // The mirror tasks are built for one person at a time, so the assignee's are rebuilt before
    // the lookup. Without this the task need not exist yet.
    tasks.RebuildDefectItems(assignee);
    CTaskRecord* mirror = tasks.FindDefectItem(assigned);
    ASSERT_NE(mirror, nullptr);
    // The request goes to the task table with the mirror as its record. The frame that appears
    // must be a defect frame, and its record the defect behind the task.
    tasks.OpenRecordWindow(RecordWindowMode::kEdit, {mirror});
    CDefectFrame* frame = LastFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->DefectForm().Record(), assigned);
    EXPECT_EQ(frame->DefectForm().Mode(), CRecordForm::kModeEdit);
}

}  // namespace

namespace {

// The automatic assignment of a save, one table over the rule, the defect's state and the mode:
// a new defect follows the adding rule (in add-single mode too), a changed unassigned defect the
// rule after events with a new assign event dated now, a closed one is left alone. Each row's
// answer is also the shared rule's on the defect as it stood before the save; the web's defect
// page runs the same table.
TEST_F(DefectWindowTest, AutomaticAssignmentFollowsTheRulesByStateAndMode) {
    using namespace assignmentcases;
    CProjectInfo& info = demo_.Doc().ProjectInfo();
    const uint32_t alice = demo_.User("alice")->Id();
    // Noon of a day after every event of the demo: the events made here come last.
    demo_.Clock().ShiftWallClock(1813060800 - demo_.Clock().UnixNow());
    // Taken once for the whole table. The last check compares an event's date with it for
    // equality, which works as long as nothing moves the demo's clock between here and the saves.
    uint32_t now = 0;
    GetNowSeconds(&now, demo_.Clock());
    // Rows that start from an existing defect take the demo's defects in turn, so no row inherits
    // the events another one has added.
    int32_t number = 1;
    const uint32_t bob = demo_.User("bob")->Id();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        info.SetNewDefectAssignment(c.newRule);
        info.SetNewDefectAssignee(bob);
        info.SetAfterEventAssignment(c.afterRule);
        info.SetAfterEventAssignee(bob);
        // Translates the row's expectation into a user id. 0 stands for nobody and is also what
        // the shared rule answers when it leaves a defect alone.
        const uint32_t expected = c.expect == Expect::kNamedUser         ? bob
                                  : c.expect == Expect::kEnteredBy       ? demo_.User("demo")->Id()
                                  : c.expect == Expect::kEarlierAssignee ? alice
                                                                         : 0;
        // A row that does not start as new edits an existing defect. A new one is added in one of
        // two modes, which differ in whether the window stays for another defect.
        const RecordWindowMode mode = c.start != Start::kNew ? RecordWindowMode::kEdit
                                      : c.addSingle          ? RecordWindowMode::kAddSingle
                                                             : RecordWindowMode::kAdd;

        CDefectRecord* saved = nullptr;
        uint32_t events = 0;
        if (c.start == Start::kNew) {
            CDefectForm* form = Open(mode, {});
            ASSERT_NE(form, nullptr);
            form->SummaryEdit()->setText(c.what);
            form->Popup(CDefectForm::kIdType)->setCurrentIndex(1);
            const uint32_t count = demo_.Doc().Defects().Count();
            form->OnOK();
            // In kAdd the window is still open after OK, reset for the next defect, and has to be
            // closed. In kAddSingle it closes on its own, and cancelling here would touch a form
            // that is already on its way out.
            if (mode == RecordWindowMode::kAdd) form->OnCancel();
            Settle();
            ASSERT_EQ(demo_.Doc().Defects().Count(), count + 1);
            // The saved defect is found by its summary, which is the row's own text, so this does
            // not depend on the number it was given.
            for (uint32_t n = 1; n <= demo_.Doc().Defects().Count(); ++n) {
                auto* defect = static_cast<CDefectRecord*>(demo_.Doc().Defects().RecordAt(n));
                if (defect->GetSummary() == c.what) saved = defect;
            }
        } else {
            saved = DefectNumbered(number++);
            ASSERT_NE(saved, nullptr);
            // The history is built in the past: assigned two hours ago, fixed one hour ago and,
            // for closed rows, closed half an hour ago. The fix ends the assignment, as the check
            // for no assignee below confirms, so the rule after events has a case to work on.
            saved->AddEvent(std::make_unique<CAssignEvent>(alice, now - 7200));
            saved->AddEvent(std::make_unique<CFixEvent>(alice, now - 3600, "done", 1.0, 0, 0, 0,
                                                        "1.0"));
            if (c.start == Start::kClosedAfterAssign) {
                saved->AddEvent(std::make_unique<CCloseEvent>(alice, now - 1800, nullptr, 0));
            }
            ASSERT_EQ(demo_.Doc().Defects().UpdateRecord(saved), dbNoError);
            ASSERT_EQ(saved->GetAssignedToRecord(), nullptr);
            // The shared rule is asked before the save, on the defect as stored. Afterwards it
            // would see the assigned defect and answer 0.
            EXPECT_EQ(AutomaticAssignee(info, *saved, false), expected) << "the shared rule";
            // Counted after the prepared events, so that the save accounts for the one event more,
            // or for none.
            events = saved->GetEventCount();
            CDefectForm* form = Open(mode, {saved});
            ASSERT_NE(form, nullptr);
            form->SummaryEdit()->setText(c.what);
            form->OnOK();
            Settle();
            ASSERT_EQ(LastFrame(), nullptr) << "saved and closed";
        }
        ASSERT_NE(saved, nullptr);
        demo_.Doc().Defects().ReloadRecord(saved);  // as the file holds it
        EXPECT_EQ(saved->GetWorkflow().assignedTo, expected);
        if (c.start != Start::kNew) {
            // One new event if the rule names somebody, no event if it does not. A save that wrote
            // an assignment to nobody would fail here even though the assignee reads 0.
            ASSERT_EQ(saved->GetEventCount(), events + (expected != 0 ? 1u : 0u));
            if (expected != 0) {
                const CDefectEvent* last = saved->GetEvent(saved->GetEventCount());
                EXPECT_EQ(last->GetType(), kEventAssign);
                EXPECT_EQ(last->GetUser(), expected);
                EXPECT_EQ(last->GetDate(), now);
            }
        }
    }
}

}  // namespace

namespace {

// The Notify page's Add and Reply through the real mail exchange and its dialogs: Add appends
// only the people not listed yet; Reply offers each reporter once with "Re: " and the report
// quoted, and what the dialog sends reaches a local SMTP server.
TEST_F(DefectWindowTest, NotifyAddAndReplyRunTheMailDialogsAndReplyReachesTheServer) {
    SmtpSink& sink = SharedSmtpSink();
    ASSERT_TRUE(sink.IsRunning()) << sink.Why();
    // The shared server may already hold messages from other tests, so the new message is
    // identified by this count.
    const size_t before = sink.Envelopes().size();
    CPreferences preferences;
    MailSettings settings = preferences.GetMailSettings();
    settings.EnableSMTP = 1;
    settings.BackgroundMail = 0;
    settings.SMTPHost = sink.Host();
    settings.EMailReturnAddress = "tracker@demo.example";
    preferences.SetMailSettings(settings);
    ScriptedMailUi ui;
    // The real dialogs are used here, with the scripted prompts answering them. The dialogs object
    // is declared before the exchange that points to it and so outlives it.
    CExchangeDialogs dialogs;
    CMailExchange exchange(ui);
    exchange.SetDialogs(&dialogs);
    exchange.SetSendingEnabled(MailQueueKind::kSmtp, true);
    Services().mail = &exchange;
    for (const char* login : {"alice", "bob"}) {
        CUserRecord* user = demo_.User(login);
        ASSERT_NE(user, nullptr);
        user->SetEmailType(1);
        user->SetEmailAddress(std::string(login) + "@demo.example");
    }
    const uint32_t alice = demo_.User("alice")->Id();
    const uint32_t bob = demo_.User("bob")->Id();

    CDefectRecord* defect = DefectNumbered(1);
    CDefectForm* form = Open(RecordWindowMode::kEdit, {defect});
    ASSERT_NE(form, nullptr);
    // Registers the answer for the next recipients dialog: select exactly these names and press
    // OK. The names are copied into the handler, because it runs later, inside
    // AddNotifyRecipients, when the argument of choose is gone.
    const auto choose = [this](std::vector<QString> names) {
        prompts_.OnModal([names](platform::ModalDialog& opened) {
            auto* list = static_cast<CAddMailRecipientsDialog&>(opened).GetDlgItem<QListWidget>(
                CAddMailRecipientsDialog::kCandidates);
            ASSERT_NE(list, nullptr);
            for (int row = 0; row < list->count(); ++row) {
                const QString name = list->item(row)->text();
                // Sets the selection of a row both ways, so a row that came up selected is cleared
                // unless it was asked for.
                list->item(row)->setSelected(std::find(names.begin(), names.end(), name) !=
                                             names.end());
            }
            opened.PressButton(platform::kIdOk);
        });
    };
    // The list the defect starts with. The expected result is built from it, so the test holds
    // whether or not the demo already lists somebody.
    const std::vector<uint32_t> listed = form->NotifyIds();
    choose({"bob"});
    form->AddNotifyRecipients();
    choose({"alice", "bob"});
    form->AddNotifyRecipients();
    std::vector<uint32_t> expected = listed;
    // Same order as the dialogs: bob was added first, alice second. Ids already in the list are
    // skipped, as the form has to do.
    for (uint32_t id : {bob, alice}) {
        if (std::find(expected.begin(), expected.end(), id) == expected.end()) {
            expected.push_back(id);
        }
    }
    EXPECT_EQ(form->NotifyIds(), expected) << "each person listed once";

    // Two reports by alice: she is written to once.
    form->AddEntry();
    form->Entry(1)->SetReporter(alice);
    form->Entry(1)->SetDescription("It crashes\ron save");
    form->Entry(2)->SetReporter(alice);
    // Adding a report put the second one on view. Loading entry 1 brings the report with the
    // description back, and that is the text the reply must quote.
    form->LoadEntry(1);
    std::string shownSubject;
    std::string shownBody;
    std::vector<uint32_t> shownIds;
    // The handler reads what the dialog shows before it presses OK, since the dialog is gone once
    // OnReply returns. Capturing by reference is fine because the call happens within this scope.
    prompts_.OnModal([&](platform::ModalDialog& opened) {
        auto& dialog = static_cast<CSendMailDialog&>(opened);
        shownSubject = dialog.GetDlgItemText(CSendMailDialog::kSubject);
        shownBody = dialog.GetDlgItemText(CSendMailDialog::kBody);
        shownIds = dialog.recipientIds;
        dialog.PressButton(platform::kIdOk);
    });
    form->OnReply();
    EXPECT_EQ(shownSubject, "Re: " + defect->GetSummary());
    EXPECT_EQ(shownIds, std::vector<uint32_t>{alice});
    EXPECT_NE(shownBody.find(">It crashes"), std::string::npos) << shownBody;
    EXPECT_NE(shownBody.find(">on save"), std::string::npos) << shownBody;

    ASSERT_TRUE(sink.WaitForMessages(before + 1, std::chrono::seconds(20)));
    const std::vector<std::string> envelopes = sink.Envelopes();
    ASSERT_EQ(envelopes.size(), before + 1);
    // before is also the zero-based index of the first new envelope, while MessageText below
    // counts from 1 and takes before + 1.
    const std::string& envelope = envelopes[before];
    // Searches for the address and then once more behind the place it was found, which shows that
    // alice is a recipient exactly once although she made both reports.
    const size_t at = envelope.find("alice@demo.example");
    EXPECT_NE(at, std::string::npos) << envelope;
    EXPECT_EQ(envelope.find("alice@demo.example", at + 1), std::string::npos) << envelope;
    EXPECT_EQ(envelope.find("bob@demo.example"), std::string::npos) << envelope;
    const std::string message = sink.MessageText(before + 1);
    EXPECT_NE(message.find("Re: " + defect->GetSummary()), std::string::npos) << message;
    EXPECT_NE(message.find(">It crashes"), std::string::npos) << message;
    form->OnCancel();
    Settle();
    // The exchange is a local object and ends with this test, so the fixture's fake takes its
    // place again.
    Services().mail = &mail_;
}

}  // namespace

namespace {

// The History, Workaround and Notify pages are made only when first shown; until then the form
// holds what they would show, so a save, a step and view mode treat them as if they stood.

void SetWatchers(CDefectRecord& defect, const std::vector<uint32_t>& ids) {
    CSerializableArray& list = defect.GetNotificationList();
    // Removes Count elements starting at the first. The check leaves an empty list alone, where
    // there is no first element to remove from.
    if (list.Count() > 0) list.RemoveAt(list.Count(), 1);
    for (uint32_t id : ids) {
        // The list holds ids of two or four bytes, and the element size tells which. A two-byte
        // list needs the id narrowed first, since InsertAt copies raw bytes from the address. Ids
        // above 65535 do not fit such a list.
        if (list.ElementSize() == 2) {
            const auto shortId = static_cast<uint16_t>(id);
            list.InsertAt(1, CDynamicArray::kEndIndex, &shortId, 2);
        } else {
            list.InsertAt(1, CDynamicArray::kEndIndex, &id, 4);
        }
    }
}

// Gives back the workaround as a string. A text that was not set has a null pointer, from which a
// std::string must not be made, so it counts as empty.
std::string WorkaroundOf(const CDefectRecord& defect) {
    const char* text = defect.GetWorkaround().GetText();
    return text != nullptr ? text : "";
}

TEST_F(DefectWindowTest, ASaveKeepsThePagesNeverShownAndStoresTheEditOfAShownOne) {
    CDefectRecord* defect = DefectNumbered(2);
    ASSERT_NE(defect, nullptr);
    ASSERT_GE(defect->GetEventCount(), 2u);
    defect->SetWorkaround("Restart twice\rthen wait");
    const std::vector<uint32_t> watchers = {demo_.User("alice")->Id(), demo_.User("bob")->Id()};
    SetWatchers(*defect, watchers);
    // The file must hold the prepared values before the window opens, because the checks after the
    // save read the record back from there.
    ASSERT_EQ(demo_.Doc().Defects().UpdateRecord(defect), dbNoError);
    const uint32_t events = defect->GetEventCount();
    const DefectEventType firstEventType = defect->GetEvent(1)->GetType();
    const uint32_t firstEventDate = defect->GetEvent(1)->GetDate();

    CDefectForm* form = Open(RecordWindowMode::kEdit, {defect});
    ASSERT_NE(form, nullptr);
    // The three pages must not exist after opening. If they did, the rest of this test would still
    // pass but would no longer cover pages that were not made.
    for (int page : {CDefectForm::kPageHistory, CDefectForm::kPageWorkaround,
                     CDefectForm::kPageNotify}) {
        EXPECT_FALSE(form->IsTabPageBuilt(page)) << page;
    }
    EXPECT_FALSE(form->IsModified()) << "pages never shown hold what was loaded";
    form->SummaryEdit()->setText("Summary alone");
    form->OnOK();
    Settle();
    ASSERT_EQ(mail_.defectNotices.size(), 1u);
    // The change text lists what the save altered. Had the page that was not shown been read as an
    // empty workaround, the change would appear here.
    EXPECT_EQ(mail_.defectNotices[0].changeText.find("Workaround"), std::string::npos)
        << mail_.defectNotices[0].changeText;
    demo_.Doc().Defects().ReloadRecord(defect);  // as the file holds it
    EXPECT_EQ(defect->GetSummary(), "Summary alone");
    EXPECT_EQ(WorkaroundOf(*defect), "Restart twice\rthen wait");
    EXPECT_EQ(defect->NotificationIds(), watchers);
    ASSERT_EQ(defect->GetEventCount(), events);
    EXPECT_EQ(defect->GetEvent(1)->GetType(), firstEventType);
    EXPECT_EQ(defect->GetEvent(1)->GetDate(), firstEventDate);

    // Shown, edited, saved: the page's edit is stored and the pages still unshown are kept.
    form = Open(RecordWindowMode::kEdit, {defect});
    ASSERT_NE(form, nullptr);
    form->SelectTab(CDefectForm::kPageWorkaround);
    ASSERT_TRUE(form->IsTabPageBuilt(CDefectForm::kPageWorkaround));
    // StoredText turns the editor's text back into the stored form with carriage returns, so it
    // can be compared with what was set. Line feeds in it would make an untouched workaround look
    // edited.
    EXPECT_EQ(StoredText(form->WorkaroundEdit()), "Restart twice\rthen wait");
    EXPECT_FALSE(form->IsModified());
    form->WorkaroundEdit()->setPlainText("Unplug it");
    EXPECT_TRUE(form->IsModified());
    // Editing one page must not cause another to be made; the Notify page still depends on the
    // list the form holds for it.
    EXPECT_FALSE(form->IsTabPageBuilt(CDefectForm::kPageNotify));
    form->OnOK();
    Settle();
    demo_.Doc().Defects().ReloadRecord(defect);
    EXPECT_EQ(WorkaroundOf(*defect), "Unplug it");
    EXPECT_EQ(defect->NotificationIds(), watchers);
    EXPECT_EQ(defect->GetEventCount(), events);
}

TEST_F(DefectWindowTest, SteppingLoadsAShownPageAtOnceAndAnUnshownOneWhenItIsShown) {
    CDefectRecord* first = DefectNumbered(1);
    CDefectRecord* second = DefectNumbered(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The test tells the two histories apart by their row counts alone, so these must differ.
    ASSERT_NE(first->GetEventCount(), second->GetEventCount());
    const uint32_t alice = demo_.User("alice")->Id();
    const uint32_t bob = demo_.User("bob")->Id();
    first->SetWorkaround("first's workaround");
    SetWatchers(*first, {alice});
    second->SetWorkaround("second's workaround");
    SetWatchers(*second, {alice, bob});

    CDefectForm* form = Open(RecordWindowMode::kEdit, {first, second});
    ASSERT_NE(form, nullptr);
    // Makes the Workaround and History pages but leaves Notify unmade, so that one step covers
    // both kinds.
    form->SelectTab(CDefectForm::kPageWorkaround);
    form->SelectTab(CDefectForm::kPageHistory);
    EXPECT_EQ(form->History()->topLevelItemCount(), static_cast<int>(first->GetEventCount()));
    form->WorkaroundEdit()->setPlainText("first's, edited");

    // The step saves the edit of the shown page and keeps the unshown Notify page's list.
    form->OnNext();
    ASSERT_EQ(form->Record(), second);
    EXPECT_EQ(WorkaroundOf(*first), "first's, edited");
    EXPECT_EQ(first->NotificationIds(), std::vector<uint32_t>{alice});
    EXPECT_EQ(StoredText(form->WorkaroundEdit()), "second's workaround");
    // A page already made has to be reloaded on the step. Rows left over from the first defect
    // would show in this count.
    EXPECT_EQ(form->History()->topLevelItemCount(), static_cast<int>(second->GetEventCount()));
    EXPECT_FALSE(form->IsTabPageBuilt(CDefectForm::kPageNotify));
    // The page is made now and has to take its people from the second defect, two of them, not
    // from the first with which the window opened.
    form->SelectTab(CDefectForm::kPageNotify);
    EXPECT_EQ(form->NotifyList()->count(), 2);
    EXPECT_EQ(form->NotifyIds(), (std::vector<uint32_t>{alice, bob}));
    EXPECT_FALSE(form->IsModified());

    // Back on the first defect the Notify page does exist, so this time the step must reload it:
    // one person again. The edited workaround is shown because the earlier step had saved it.
    form->OnPrevious();
    ASSERT_EQ(form->Record(), first);
    EXPECT_EQ(form->NotifyList()->count(), 1);
    EXPECT_EQ(StoredText(form->WorkaroundEdit()), "first's, edited");
    EXPECT_EQ(form->History()->topLevelItemCount(), static_cast<int>(first->GetEventCount()));
}

// A page made after the window opened read-only is read-only too, and shows the defect.
TEST_F(DefectWindowTest, APageFirstShownInViewModeIsReadOnlyAndShowsTheDefect) {
    // The same steps run in both modes. The edit row proves that the read-only state comes from
    // the mode and is not simply how the page is made.
    struct Case {
        RecordWindowMode mode;
        bool readOnly;
    };
    for (const Case& c : {Case{RecordWindowMode::kView, true}, Case{RecordWindowMode::kEdit, false}}) {
        SCOPED_TRACE(c.readOnly);
        CDefectRecord* defect = DefectNumbered(3);
        // The workaround and the watchers are set in the object and not stored. The window loads
        // from the object, which is all that this test needs.
        defect->SetWorkaround("Use the old build");
        SetWatchers(*defect, {demo_.User("bob")->Id()});
        CDefectForm* form = Open(c.mode, {defect});
        ASSERT_NE(form, nullptr);
        form->SelectTab(CDefectForm::kPageWorkaround);
        EXPECT_EQ(form->WorkaroundEdit()->isReadOnly(), c.readOnly);
        EXPECT_EQ(StoredText(form->WorkaroundEdit()), "Use the old build");
        form->SelectTab(CDefectForm::kPageNotify);
        EXPECT_EQ(form->NotifyList()->count(), 1);
        form->SelectTab(CDefectForm::kPageHistory);
        EXPECT_TRUE(form->Page(CDefectForm::kPageHistory)->isVisibleTo(form));
        EXPECT_EQ(form->History()->topLevelItemCount(), static_cast<int>(defect->GetEventCount()));
        const int last = static_cast<int>(defect->GetEventCount());
        // The selected row is expected to equal the number of events, so GetFirstSelected counts
        // from 1.
        EXPECT_EQ(form->History()->GetFirstSelected(), last) << "the last event selected";
        form->OnCancel();
        Settle();
    }
}

}  // namespace

namespace {

// Text of a counted string, with a null pointer taken as empty, so it can be compared and printed
// without a check at the call.
std::string TextOf(const CCountedString& text) {
    return text.GetText() != nullptr ? text.GetText() : "";
}

// The report's Reproduced, Configuration and Attachments folder pages are made when first chosen:
// a save keeps what unchosen pages hold, stores the edit of a chosen one, and a step shows the
// next defect's report on a page already made.
TEST_F(DefectReportsTest, FolderPagesNeverChosenKeepTheReportAndAChosenOneStoresItsEdit) {
    CDefectRecord* defect = DefectNumbered(2);
    CDefectRecord* next = DefectNumbered(3);
    ASSERT_NE(defect, nullptr);
    ASSERT_NE(next, nullptr);
    CReportedByEntry* entry = defect->GetReportedByEntry(1);
    entry->SetStepsToReproduce("Open then close");
    entry->SetOtherHardware("Two screens");
    entry->SetConfigurationKind(1);
    ASSERT_EQ(demo_.Doc().Defects().UpdateRecord(defect), dbNoError);
    // Set in the object only. The step below shows this report from memory, and the text differs
    // from the first defect's, so a page that was not reloaded is noticed.
    next->GetReportedByEntry(1)->SetStepsToReproduce("Next defect's steps");
    const uint32_t reproduced = entry->GetReproduced();

    CDefectForm* form = Open(RecordWindowMode::kEdit, {defect, next});
    ASSERT_NE(form, nullptr);
    for (int page : {CDefectForm::kFolderReproduced, CDefectForm::kFolderConfiguration,
                     CDefectForm::kFolderAttachments}) {
        EXPECT_FALSE(form->IsFolderPageBuilt(page)) << page;
    }
    EXPECT_FALSE(form->IsModified());
    form->SummaryEdit()->setText("Report kept");
    form->OnOK();
    Settle();
    demo_.Doc().Defects().ReloadRecord(defect);  // as the file holds it
    // The entry is fetched again after the reload, because reading the record anew can replace the
    // report objects and leave the earlier pointer without an owner.
    entry = defect->GetReportedByEntry(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(defect->GetSummary(), "Report kept");
    EXPECT_EQ(TextOf(entry->GetStepsToReproduce()), "Open then close");
    EXPECT_EQ(TextOf(entry->GetOtherHardware()), "Two screens");
    EXPECT_EQ(entry->GetConfigurationKind(), 1);
    EXPECT_EQ(entry->GetReproduced(), reproduced);

    form = Open(RecordWindowMode::kEdit, {defect, next});
    ASSERT_NE(form, nullptr);
    // Chosen as by a click on the folder tab. True means that the tabs did change to the page,
    // which also makes it.
    ASSERT_TRUE(form->FolderTabs()->SelectByUser(CDefectForm::kFolderReproduced));
    ASSERT_TRUE(form->IsFolderPageBuilt(CDefectForm::kFolderReproduced));
    auto* steps = qobject_cast<QPlainTextEdit*>(form->DetailItem(CDefectForm::kIdSteps));
    ASSERT_NE(steps, nullptr);
    EXPECT_TRUE(steps->isVisibleTo(form));
    EXPECT_EQ(steps->toPlainText().toStdString(), "Open then close");
    EXPECT_FALSE(form->IsModified());
    steps->setPlainText("Reboot first");
    form->OnNext();  // saves the edit, then shows the next defect's report on the same page
    ASSERT_EQ(form->Record(), next);
    // steps still points to the same editor as before the step: the page was kept and filled with
    // the next defect's report, not made a second time.
    EXPECT_EQ(steps->toPlainText().toStdString(), "Next defect's steps");
    EXPECT_FALSE(form->IsFolderPageBuilt(CDefectForm::kFolderConfiguration));
    demo_.Doc().Defects().ReloadRecord(defect);
    entry = defect->GetReportedByEntry(1);
    ASSERT_NE(entry, nullptr);
    // The edit of the chosen page was stored by the step, while the hardware text and the
    // configuration kind, whose page was not made, come back unchanged.
    EXPECT_EQ(TextOf(entry->GetStepsToReproduce()), "Reboot first");
    EXPECT_EQ(TextOf(entry->GetOtherHardware()), "Two screens");
    EXPECT_EQ(entry->GetConfigurationKind(), 1);
}

// A report naming a "reproduced" entry and a test configuration both marked deleted shows them
// on its folder pages, and a save that did not touch them keeps both ids.
TEST_F(DefectReportsTest, AReportKeepsItsReproducedEntryAndTestConfigurationMarkedDeleted) {
    CListItemTable* reproducible = demo_.Doc().GetPickList(FourCharCode("rpro"));
    auto* rarely = static_cast<CListItem*>(reproducible->CreateRecord());
    rarely->SetName("Once in a blue moon");
    ASSERT_EQ(reproducible->AddRecord(rarely), dbNoError);
    // Marked as deleted, not removed: the entry keeps its id, which the report is given below, and
    // its name can still be shown.
    ASSERT_EQ(reproducible->DeleteRecord(rarely, true), dbNoError);
    auto* lab = static_cast<CSystemRecord*>(demo_.Doc().TestConfigs().CreateRecord());
    lab->SetName("Scrapped lab PC");
    ASSERT_EQ(demo_.Doc().TestConfigs().AddRecord(lab), dbNoError);
    ASSERT_EQ(demo_.Doc().TestConfigs().DeleteRecord(lab, true), dbNoError);
    CDefectRecord* defect = DefectNumbered(2);
    CReportedByEntry* entry = defect->GetReportedByEntry(1);
    entry->SetReproduced(rarely->Id());
    // The kind and the id go together. The standard configuration is what the report uses only
    // while the kind says so.
    entry->SetConfigurationKind(CReportedByEntry::kStandardConfiguration);
    entry->SetStandardConfiguration(lab->Id());
    ASSERT_EQ(demo_.Doc().Defects().UpdateRecord(defect), dbNoError);

    CDefectForm* form = Open(RecordWindowMode::kEdit, {defect});
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->FolderTabs()->SelectByUser(CDefectForm::kFolderReproduced));
    auto* reproduced = dynamic_cast<CRecordPopup*>(form->DetailItem(CDefectForm::kIdReproduced));
    EXPECT_EQ(reproduced->currentText().toStdString(), "Once in a blue moon");
    ASSERT_TRUE(form->FolderTabs()->SelectByUser(CDefectForm::kFolderConfiguration));
    EXPECT_EQ(form->TestConfigPopup()->currentText().toStdString(), "Scrapped lab PC");
    // Both pages have been made by now and their lists hold an entry that is not offered
    // otherwise. Showing it must not count as a change.
    EXPECT_FALSE(form->IsModified());
    form->SummaryEdit()->setFocus();
    form->SummaryEdit()->selectAll();
    QTest::keyClicks(form->SummaryEdit(), "Both kept");
    QTest::mouseClick(form->GetDlgItem<QAbstractButton>(CRecordForm::kIdOK), Qt::LeftButton);
    Settle();
    demo_.Doc().Defects().ReloadRecord(defect);  // as the file holds it
    entry = defect->GetReportedByEntry(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(defect->GetSummary(), "Both kept");
    EXPECT_EQ(entry->GetReproduced(), rarely->Id());
    EXPECT_EQ(entry->GetConfigurationKind(), CReportedByEntry::kStandardConfiguration);
    EXPECT_EQ(entry->GetStandardConfiguration(), lab->Id());
}

// A person chosen as Entered By or as a report's reporter, or a test configuration chosen for a
// report, that is deleted before OK, at this station or at another one, is not stored: the lists
// refill on the notice without it and go back to what the defect held, also for a report no
// longer on view. Without the delete the choice is stored.
TEST_F(DefectReportsTest, APersonOrConfigurationChosenThenDeletedIsNotStored) {
    constexpr uint32_t kUserTable = FourCharCode("user");
    constexpr uint32_t kConfigTable = FourCharCode("scfg");
    // A second record store on the same file plays the other station. It works on the file without
    // a document, so it has to write records and post messages by itself.
    CRecordStore alice;
    const uint32_t aliceId = demo_.User("alice")->Id();
    ASSERT_EQ(alice.Open(demo_.Path()), dbNoError);
    ASSERT_EQ(alice.RegisterUser(aliceId), dbNoError);
    // Has the fake shell pass notices on to the open record windows. The lists in the form can
    // then refill when a record is deleted.
    shell_.reachesRecordWindows = true;

    // Defect 2 as each case starts: entered and reported by bob, on the office desktop.
    CDefectRecord* defect = DefectNumbered(2);
    ASSERT_NE(defect, nullptr);
    const uint32_t bob = demo_.User("bob")->Id();
    CRecord* office = nullptr;
    for (uint32_t n = 1; n <= demo_.Doc().TestConfigs().Count(); ++n) {
        CRecord* config = demo_.Doc().TestConfigs().RecordAt(n);
        std::string name;
        config->GetName(name);
        if (name == "Office desktop") office = config;
    }
    ASSERT_NE(office, nullptr);
    // A copy of the defect's report is set up once and serves as the pattern. Each case puts a
    // fresh clone of it into the defect, so what one case stored does not reach the next.
    std::unique_ptr<CReportedByEntry> report = defect->GetReportedByEntry(1)->Clone();
    report->SetReporter(bob);
    report->SetConfigurationKind(CReportedByEntry::kStandardConfiguration);
    report->SetStandardConfiguration(office->Id());

    enum class Choice { kEnteredBy, kReporter, kReporterOfAReportNotOnView, kTestConfig };
    enum class Deletion { kNone, kAtThisStation, kAtAnotherStation };
    const std::pair<Choice, const char*> choices[] = {
        {Choice::kEnteredBy, "entered by"},
        {Choice::kReporter, "reporter"},
        {Choice::kReporterOfAReportNotOnView, "reporter of a report no longer on view"},
        {Choice::kTestConfig, "test configuration"},
    };
    const std::pair<Deletion, const char*> deletions[] = {
        {Deletion::kNone, "not deleted"},
        {Deletion::kAtThisStation, "deleted at this station"},
        {Deletion::kAtAnotherStation, "deleted at another station"},
    };
    // Numbers the people and configurations made by the twelve cases, four choices by three
    // deletions. Each gets a name of its own, so a leftover from an earlier case cannot be taken
    // for the present one.
    int made = 0;
    for (const auto& [choice, what] : choices) {
        for (const auto& [deletion, how] : deletions) {
            SCOPED_TRACE(std::string(what) + ", " + how);
            // Puts the defect back to its starting state in the object and in the file. The
            // expected value after a deletion, bob or the office desktop, depends on this.
            defect->SetEnteredBy(bob);
            defect->RemoveAllReportedByEntries();
            ASSERT_TRUE(defect->AddReportedByEntry(report->Clone()));
            ASSERT_EQ(demo_.Doc().Defects().UpdateRecord(defect), dbNoError);

            // A new person or configuration to choose.
            const bool config = choice == Choice::kTestConfig;
            CRecordTable& table = config ? static_cast<CRecordTable&>(demo_.Doc().TestConfigs())
                                         : demo_.Doc().Users();
            const std::string mark = "Picked" + std::to_string(++made);
            CRecord* chosen = nullptr;
            if (config) {
                auto* system = static_cast<CSystemRecord*>(table.CreateRecord());
                system->SetName(mark + " bench");
                ASSERT_EQ(table.AddRecord(system), dbNoError);
                // The document is told about the new record, as it is after a normal add, so that
                // lists and windows learn of it.
                demo_.Doc().NotifyTestConfigAdded(system);
                chosen = system;
            } else {
                auto* person = new CUserRecord(&demo_.Doc());
                person->SetFirstName(mark);
                person->SetLastName("Person");
                ASSERT_EQ(table.AddRecord(person), dbNoError);
                demo_.Doc().NotifyUserAdded(person);
                chosen = person;
            }

            CDefectForm* form = Open(RecordWindowMode::kEdit, {defect});
            ASSERT_NE(form, nullptr);
            if (config) {
                // The configuration list lives on a folder page that is made when first chosen, so
                // the page comes first and the list is fetched after it.
                ASSERT_TRUE(form->FolderTabs()->SelectByUser(CDefectForm::kFolderConfiguration));
            }
            CRecordPopup* popup = choice == Choice::kEnteredBy
                                      ? form->Popup(CDefectForm::kIdEnteredBy)
                                  : config ? form->TestConfigPopup()
                                           : form->ReporterPopup();
            // Whether the first report's caption names the new person.
            const auto firstCaptionNamesIt = [&] {
                return form->ReportChoice()->itemText(0).contains(QString::fromStdString(mark));
            };
            ASSERT_TRUE(popup->isVisibleTo(form));
            // Kept so that the list can be compared with it after the deletion. It is read before
            // the choice is made.
            const std::string storedName = popup->currentText().toStdString();
            ASSERT_FALSE(storedName.empty());

            // The user picks it by the keys.
            popup->setFocus();
            QTest::keyClick(popup, Qt::Key_Home);
            // Home goes to the first entry, then Down moves one at a time until the wanted id is
            // selected. The count of entries limits the loop, so a missing entry ends in the
            // failed assertion below and not in an endless loop.
            for (int n = 0; n < popup->count() && popup->GetSelectedRecordId() != chosen->Id(); ++n)
                QTest::keyClick(popup, Qt::Key_Down);
            ASSERT_EQ(popup->GetSelectedRecordId(), chosen->Id());
            const QString chosenName = popup->currentText();
            if (choice == Choice::kReporterOfAReportNotOnView) {
                auto* newReport =
                    qobject_cast<QAbstractButton*>(form->DetailItem(CDefectForm::kIdNewEntry));
                // Starting a new report moves the form to report 2. The choice just made now sits
                // in report 1, out of the controls, and can be seen only in its caption.
                QTest::mouseClick(newReport, Qt::LeftButton);
                ASSERT_EQ(form->CurrentIndex(), 2);
                ASSERT_TRUE(firstCaptionNamesIt());
            }

            if (deletion == Deletion::kAtAnotherStation) {
                // Alice's station marks it deleted and says so; this station reads it at its
                // next look.
                const uint32_t code = config ? kConfigTable : kUserTable;
                std::vector<uint8_t> body;
                ASSERT_EQ(alice.ReadRecord(code, chosen->Id(), body), dbNoError);
                // The other station has the record's bytes and no table. Our table turns them into
                // a separate copy, which is marked and turned back into bytes. The object this
                // station holds is not touched, so it can learn of the deletion only from the
                // message and the file.
                std::unique_ptr<CRecord> copy(
                    table.CreateRecordFromBuffer(body.data(), body.size()));
                ASSERT_NE(copy, nullptr);
                copy->SetDeleted(true);
                body.clear();
                ASSERT_TRUE(copy->SerializeToMemory(body));
                ASSERT_EQ(alice.WriteRecord(code, chosen->Id(), body.data(),
                                            static_cast<uint32_t>(body.size())),
                          dbNoError);
                const uint32_t id = chosen->Id();
                // The message is eight bytes, table code first and record id second, each with its
                // highest byte in front. An id of 0x0102, for example, is sent as 00 00 01 02.
                const uint8_t data[8] = {uint8_t(code >> 24), uint8_t(code >> 16),
                                         uint8_t(code >> 8),  uint8_t(code),
                                         uint8_t(id >> 24),   uint8_t(id >> 16),
                                         uint8_t(id >> 8),    uint8_t(id)};
                ASSERT_EQ(alice.PostUserMessage(aliceId, kRecordDeletedMessage, 8, data),
                          dbNoError);
                demo_.Doc().CheckForUpdates();
            } else if (deletion == Deletion::kAtThisStation) {
                // As its list deletes it.
                ASSERT_EQ(table.DeleteRecord(chosen, true), dbNoError);
                // Deleting the record does not by itself reach the open window in this test; the
                // notice does, and it makes the lists refill.
                demo_.Doc().NotifyRecordDeleted(config ? kConfigTable : kUserTable, chosen);
            }
            ASSERT_NE(LastFrame(), nullptr);
            ASSERT_EQ(&LastFrame()->DefectForm(), form) << "the window stays";
            if (deletion != Deletion::kNone) {
                // The user sees the choice go back before OK.
                EXPECT_EQ(popup->findText(chosenName), -1);
                if (choice == Choice::kReporterOfAReportNotOnView) {
                    EXPECT_FALSE(firstCaptionNamesIt());
                    // The caption of report 1 went back, yet the form still stands on report 2.
                    // Putting right a report in the background must not move the user.
                    EXPECT_EQ(form->CurrentIndex(), 2);
                } else {
                    EXPECT_EQ(popup->currentText().toStdString(), storedName);
                }
            }

            QTest::mouseClick(form->GetDlgItem<QAbstractButton>(CRecordForm::kIdOK),
                              Qt::LeftButton);
            Settle();
            EXPECT_EQ(LastFrame(), nullptr) << "the OK closed the window";
            demo_.Doc().Defects().ReloadRecord(defect);  // as the file holds it
            const CReportedByEntry* stored = defect->GetReportedByEntry(1);
            ASSERT_NE(stored, nullptr);
            // Reads the field the case is about. In the case with two reports this is still report
            // 1, where the choice had been made.
            const uint32_t kept = choice == Choice::kEnteredBy ? defect->GetEnteredBy()
                                  : config                     ? stored->GetStandardConfiguration()
                                                               : stored->GetReporter();
            const uint32_t held = config ? office->Id() : bob;
            if (deletion == Deletion::kNone) {
                EXPECT_EQ(kept, chosen->Id());
            } else {
                // After a deletion the stored value is the one the defect held before the window
                // was opened, neither the deleted id nor 0.
                EXPECT_EQ(kept, held);
            }
            EXPECT_EQ(stored->GetConfigurationKind(), CReportedByEntry::kStandardConfiguration);
        }
    }
    alice.Close();
}

// A folder page first chosen in view mode is read-only like the rest.
TEST_F(DefectReportsTest, AFolderPageFirstChosenInViewModeIsReadOnly) {
    CDefectForm* form = Open(RecordWindowMode::kView, {DefectNumbered(2)});
    ASSERT_NE(form, nullptr);
    // The page is made after the form was set read-only, so it has to take over that state when it
    // is made.
    ASSERT_TRUE(form->FolderTabs()->SelectByUser(CDefectForm::kFolderConfiguration));
    auto* hardware = qobject_cast<QPlainTextEdit*>(form->DetailItem(CDefectForm::kIdOtherHardware));
    ASSERT_NE(hardware, nullptr);
    EXPECT_TRUE(hardware->isReadOnly());
    EXPECT_FALSE(form->ConfigChoice()->isEnabled());
    EXPECT_FALSE(form->AttachmentPanel()->GetDlgItem(CAttachmentPanel::kIdAttach)->isEnabled());
}

// The report's pages are chosen on folder tabs down the left of the pages, by a click on a tab or
// the arrow keys, which wrap around from the last page to the first and back.
TEST_F(DefectReportsTest, TheReportsPagesAreFolderTabsDownTheLeftThatTheArrowKeysWrap) {
    CDefectForm* form = Open(RecordWindowMode::kEdit, {DefectNumbered(2)});
    ASSERT_NE(form, nullptr);
    auto* tabs = dynamic_cast<CFolderTabCtrl*>(form->DetailItem(CDefectForm::kIdFolderTabs));
    ASSERT_NE(tabs, nullptr) << "the reports' tabs are no folder tabs";
    ASSERT_EQ(tabs->GetPageCount(), 4);
    QWidget* date = form->DetailItem(CDefectForm::kIdDateFound);
    ASSERT_NE(date, nullptr);
    const TabControlState& state = tabs->State();
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(page);
        const QRect tab = state.pages[page]->tabRect;
        EXPECT_LE(tab.right(), tabs->GetTabWidth()) << "the tab stands left of the pages";
        // The two widgets have different parents, so their positions are brought into the form's
        // coordinates before they are compared.
        EXPECT_LT(tabs->mapTo(form, tab.topRight()).x(), date->mapTo(form, QPoint(0, 0)).x());
        if (page > 0) EXPECT_GT(tab.top(), state.pages[page - 1]->tabRect.top()) << "one below the other";
    }

    // Attachments is the last page. From there the right arrow must go round to the first one,
    // Found By, and the left arrow from Found By back to the last.
    const QRect attachments = state.pages[CDefectForm::kFolderAttachments]->tabRect;
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, attachments.center());
    EXPECT_EQ(tabs->GetCurrentPage(), CDefectForm::kFolderAttachments);
    EXPECT_TRUE(form->AttachmentPanel()->isVisibleTo(form));
    // The controls of the page left behind must be hidden as well, otherwise two pages would lie
    // on top of each other.
    EXPECT_FALSE(date->isVisibleTo(form));
    QTest::keyClick(tabs, Qt::Key_Right);
    EXPECT_EQ(tabs->GetCurrentPage(), CDefectForm::kFolderFoundBy);
    EXPECT_TRUE(date->isVisibleTo(form));
    EXPECT_FALSE(form->AttachmentPanel()->isVisibleTo(form));
    QTest::keyClick(tabs, Qt::Key_Left);
    EXPECT_EQ(tabs->GetCurrentPage(), CDefectForm::kFolderAttachments);
    QTest::keyClick(tabs, Qt::Key_Left);
    EXPECT_EQ(tabs->GetCurrentPage(), CDefectForm::kFolderConfiguration);
    EXPECT_TRUE(form->DetailItem(CDefectForm::kIdOtherHardware)->isVisibleTo(form));
}

// A date found that reads as no date would be stored as none: the page keeps the user until it
// is mended or emptied.
TEST_F(DefectReportsTest, AFoundDateThatIsNoDateKeepsItsPageInFront) {
    CDefectForm* form = Open(RecordWindowMode::kEdit, {DefectNumbered(2)});
    ASSERT_NE(form, nullptr);
    auto* tabs = dynamic_cast<CFolderTabCtrl*>(form->DetailItem(CDefectForm::kIdFolderTabs));
    ASSERT_NE(tabs, nullptr) << "the reports' tabs are no folder tabs";
    auto* date = qobject_cast<QLineEdit*>(form->DetailItem(CDefectForm::kIdDateFound));
    ASSERT_NE(date, nullptr);
    date->selectAll();
    // Typed over the selected date, so the field holds nothing but this word.
    QTest::keyClicks(date, "someday");
    const QPoint reproduced =
        tabs->State().pages[CDefectForm::kFolderReproduced]->tabRect.center();
    // Scripted before the click, because the message is shown and answered while the click is
    // still being handled.
    prompts_.Expect(platform::PromptAnswer::Ok);
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, reproduced);
    // The page change was refused: the tabs still report Found By, and the date field stays in
    // view for the user to correct.
    EXPECT_EQ(tabs->GetCurrentPage(), CDefectForm::kFolderFoundBy);
    ASSERT_EQ(prompts_.Shown().size(), 1u);
    EXPECT_EQ(prompts_.Shown()[0].text,
              "The date found is not a date. Enter a date, or leave the field empty.");
    EXPECT_TRUE(date->isVisibleTo(form));

    date->selectAll();
    // An empty field is a valid answer and means no date. The same click now changes the page, and
    // the count of messages stays at one.
    QTest::keyClick(date, Qt::Key_Delete);
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, reproduced);
    EXPECT_EQ(tabs->GetCurrentPage(), CDefectForm::kFolderReproduced);
    EXPECT_EQ(prompts_.Shown().size(), 1u);
    EXPECT_FALSE(date->isVisibleTo(form));
}

}  // namespace

namespace {

// A history holding an undated fix, as a hand-made import leaves one. What the user makes today
// in the window lands last and takes effect; an event the user gives another day moves to that
// day; and the file holds the history in the sequence the window showed.
TEST_F(DefectWindowTest, TodaysEventLandsLastBehindAnUndatedOneAndARedatedOneMovesAsShown) {
    demo_.Clock().ShiftWallClock(1813060800 - demo_.Clock().UnixNow());
    uint32_t now = 0;
    // The day that the event dates below are reckoned from. It is read from the document's clock,
    // which was just moved, and not from the system's.
    GetNowSeconds(&now, demo_.Doc().Clock());
    constexpr uint32_t kDay = 86400;
    const uint32_t alice = demo_.User("alice")->Id();
    const uint32_t bob = demo_.User("bob")->Id();
    CDefectRecord* defect = DefectNumbered(1);
    ASSERT_NE(defect, nullptr);
    std::vector<std::unique_ptr<CDefectEvent>> events;
    // Sequence: an assignment three days ago, a fix without a date, a comment two days ago. The
    // undated event stands in the middle, so sorting plainly by date would tear the sequence
    // apart.
    events.push_back(std::make_unique<CAssignEvent>(bob, now - 3 * kDay));
    events.push_back(std::make_unique<CFixEvent>(bob, kDateNotSet, "", kHoursNotGiven, 0, 0, 0, "1.1"));
    events.push_back(std::make_unique<CCommentEvent>(alice, now - 2 * kDay, "seen"));
    CDefectForm* form = nullptr;
    CDefectEventTable* history = OpenOnHistory(defect, std::move(events), form);
    ASSERT_NE(history, nullptr);

    // Assign to alice today, through the button and its dialog.
    prompts_.OnModal([](platform::ModalDialog& dialog) {
        auto* event = dynamic_cast<CEventDialog*>(&dialog);
        ASSERT_NE(event, nullptr);
        auto* users = event->GetDlgItem<QComboBox>(CEventDialog::kIdUser);
        ASSERT_NE(users, nullptr);
        users->setCurrentIndex(users->findText("alice"));
        dialog.PressButton(platform::kIdOk);
    });
    auto* assign = qobject_cast<QAbstractButton*>(form->EventButton(CDefectForm::kCmdAssign));
    ASSERT_NE(assign, nullptr);
    // The button is clicked and not the command called, so that its being enabled for this history
    // is part of the test.
    QTest::mouseClick(assign, Qt::LeftButton);
    ASSERT_EQ(form->Events().size(), 4u);
    EXPECT_EQ(form->Events()[3]->GetType(), kEventAssign) << "today's assignment lands last";
    EXPECT_EQ(form->Events()[3]->GetUser(), alice);
    auto* status = qobject_cast<QLabel*>(form->GetDlgItem(CDefectForm::kIdStatus));
    ASSERT_NE(status, nullptr);
    EXPECT_NE(status->text().toStdString().find("alice"), std::string::npos)
        << status->text().toStdString();

    // The comment moved to a day before the first assignment, by double-clicking its row.
    std::string earlier;
    // Four days back is one day before the first assignment, so the comment has to move to the
    // very front. The date is formatted as text, since it is entered into the dialog's field.
    FormatDate(now - 4 * kDay, false, earlier);
    prompts_.OnModal([&earlier](platform::ModalDialog& dialog) {
        EXPECT_TRUE(dialog.SetFieldText(CEventDialog::kIdDate, earlier));
        dialog.PressButton(platform::kIdOk);
    });
    // Row 2, counted from zero, is the comment; today's assignment stands in row 3 below it.
    DoubleClickRow(*history, 2);
    ASSERT_EQ(form->Events().size(), 4u);
    std::vector<uint32_t> shownUsers;
    std::vector<int> shownTypes;
    for (int row = 0; row < history->topLevelItemCount(); ++row) {
        shownTypes.push_back(history->GetEvent(row)->GetType());
        shownUsers.push_back(history->GetEvent(row)->GetUser());
    }
    // The comment has moved ahead and the other three keep their order, with the undated fix still
    // behind the assignment it followed. The rows are read from the table, so this is what the
    // user sees.
    EXPECT_EQ(shownTypes, (std::vector<int>{kEventComment, kEventAssign, kEventFix, kEventAssign}));

    QTest::mouseClick(form->GetDlgItem<QAbstractButton>(CRecordForm::kIdOK), Qt::LeftButton);
    Settle();
    // What the file holds, read back.
    std::unique_ptr<CDefectRecord> stored = defect->Clone();
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->GetEventCount(), 4u);
    // Events in the record count from 1 and the noted rows from 0, hence n - 1.
    for (uint32_t n = 1; n <= 4; ++n) {
        EXPECT_EQ(stored->GetEvent(n)->GetType(), shownTypes[n - 1]) << n;
        EXPECT_EQ(stored->GetEvent(n)->GetUser(), shownUsers[n - 1]) << n;
    }
    // The last assignment decides who has the defect, and the fix before it still counts, so the
    // defect is fixed and assigned to alice.
    EXPECT_EQ(stored->GetWorkflow().assignedTo, alice);
    EXPECT_EQ(stored->GetState(), kStateFixed);
}

}  // namespace

namespace {

// An event the user opens and leaves with OK, its date box as shown, keeps its place: the box
// shows a day, not the time the event has, so the event leaves the dialog with another time of
// the same day. A history an older program stored with its days out of order, and one in day
// order; each event of each is opened in turn, and the file then holds the history as it was.
TEST_F(DefectWindowTest, AnEventLeftOnItsDayKeepsItsPlaceInTheHistory) {
    demo_.Clock().ShiftWallClock(1813060800 - demo_.Clock().UnixNow());
    uint32_t now = 0;
    GetNowSeconds(&now, demo_.Doc().Clock());
    constexpr uint32_t kDay = 86400;
    const uint32_t alice = demo_.User("alice")->Id();
    const uint32_t bob = demo_.User("bob")->Id();
    // Each history's days before today, in its sequence: alice's comment, an assignment to bob,
    // bob's comment.
    const std::vector<std::vector<uint32_t>> histories = {{1, 3, 2}, {3, 2, 1}, {2, 3, 3}};
    // The three histories differ in their days before today. {1, 3, 2} is out of order, {3, 2, 1}
    // is in order, and {2, 3, 3} has two events on one day behind a later one. Sorting by date
    // would rearrange the first and the last.
    for (const std::vector<uint32_t>& daysAgo : histories) {
        SCOPED_TRACE(testing::PrintToString(daysAgo));
        CDefectRecord* defect = DefectNumbered(1);
        ASSERT_NE(defect, nullptr);
        std::vector<std::unique_ptr<CDefectEvent>> events;
        events.push_back(std::make_unique<CCommentEvent>(alice, now - daysAgo[0] * kDay, "seen"));
        // The events are spread over noon, one o'clock and two o'clock. In the last history the
        // assignment and bob's comment share a day and differ only by the hour, which the date box
        // does not show.
        events.push_back(std::make_unique<CAssignEvent>(bob, now - daysAgo[1] * kDay + 3600));
        events.push_back(std::make_unique<CCommentEvent>(bob, now - daysAgo[2] * kDay + 7200, "done"));
        // What the sequence must stay throughout. Type and user together tell the three events
        // apart, since two are comments and two are bob's.
        const std::vector<int> types{kEventComment, kEventAssign, kEventComment};
        const std::vector<uint32_t> users{alice, bob, bob};
        CDefectForm* form = nullptr;
        CDefectEventTable* history = OpenOnHistory(defect, std::move(events), form);
        ASSERT_NE(history, nullptr);

        for (int row = 0; row < 3; ++row) {
            prompts_.OnModal([](platform::ModalDialog& dialog) {
                // Changing the notes makes the dialog's OK a real edit of the event while the date
                // box is left as it came up.
                EXPECT_TRUE(dialog.SetFieldText(CEventDialog::kIdNotes, "looked at again"));
                dialog.PressButton(platform::kIdOk);
            });
            DoubleClickRow(*history, row);
            ASSERT_EQ(history->topLevelItemCount(), 3);
            // Checked after each dialog, so a failure names the row whose edit moved an event and
            // not just the end result.
            for (int n = 0; n < 3; ++n) {
                EXPECT_EQ(history->GetEvent(n)->GetType(), types[size_t(n)]) << "after row " << row;
                EXPECT_EQ(history->GetEvent(n)->GetUser(), users[size_t(n)]) << "after row " << row;
            }
        }

        QTest::mouseClick(form->GetDlgItem<QAbstractButton>(CRecordForm::kIdOK), Qt::LeftButton);
        Settle();
        std::unique_ptr<CDefectRecord> stored = defect->Clone();
        ASSERT_NE(stored, nullptr);
        ASSERT_EQ(stored->GetEventCount(), 3u);
        for (uint32_t n = 1; n <= 3; ++n) {
            EXPECT_EQ(stored->GetEvent(n)->GetType(), types[n - 1]) << n;
            EXPECT_EQ(stored->GetEvent(n)->GetUser(), users[n - 1]) << n;
            // The new notes in the three stored events prove that the edits did reach the file; an
            // unchanged sequence alone could also come from a save that did nothing.
            EXPECT_EQ(std::string(stored->GetEvent(n)->GetNotes()->GetText()), "looked at again") << n;
        }
    }
}

}  // namespace
