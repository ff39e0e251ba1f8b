/*
 * Drives the report definition window through its form: a test opens it for a new or a stored
 * report, fills in the name and title, and ends with OK or Cancel. The result is then checked from
 * several sides: the stored record, the windows still open, the prompts shown and what a second
 * session, alice, reads of the change. Closed windows go through a deferred delete, so the tests
 * flush those before they count windows. Tests that make writes fail remove the write hook again
 * before they look at the outcome. The last test runs the dialog that asks for the report type on
 * its own, without a document.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/FakePrinting.h"
#include "ui/reports/windows/ReportWindowsFixture.h"

namespace {

using ReportDefinitionWindowTest = ReportWindowsFixture;

// The share box is offered because the user is logged in, but it starts unchecked, and a report
// saved that way is Private and owned by that user. The checks run on the copy Stored returns, not
// on the object the document holds.
TEST_F(ReportDefinitionWindowTest, ANewReportOfTheLoggedInUserStartsPrivateAndStaysOpenAfterEachAdd) {
    CReportForm* form = NewReport(ReportKind::kDistribution);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(LastWindow()->windowTitle().toStdString(), "Add Distribution Report");
    ASSERT_FALSE(form->ShareBox()->isHidden());
    EXPECT_FALSE(form->ShareBox()->isChecked());
    Type(form, "Weekly", "Defects of the week");
    form->OnReportOK();
    CReportRecord* added = FindReport("Weekly");
    ASSERT_NE(added, nullptr);
    const std::unique_ptr<CReportRecord> stored = Stored(added->Id());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetSharing(), CSharedRecord::kSharingPrivate);
    EXPECT_EQ(stored->GetOwnerId(), Id("demo"));
    EXPECT_EQ(stored->GetType(), ReportKind::kDistribution);
    // Mode 0: emptied for the next report, still open, nothing posted.
    EXPECT_EQ(form->NameEdit()->text(), QString());
    EXPECT_EQ(form->TitleEdit()->text(), QString());
    EXPECT_EQ(ReportWindows().size(), 1u);
    EXPECT_TRUE(AliceReads().empty());
}

// A fake report service takes the place of the real one, so a command only records which window it
// asked for and nothing opens. The same four commands run twice: once with the right to add
// reports, and once as bob after the right was taken from his group.
TEST_F(ReportDefinitionWindowTest, TheReportCommandsOpenTheirKindsOnlyWithTheRightToAddReports) {
    fakes::FakeReports reports;
    Services().reports = &reports;
    // Does what a menu would do: finds the command by its id, asks whether it is enabled and only
    // then calls its handler. An id that is not in the table also returns false, so it is reported
    // as a failure of its own and cannot pass for a disabled command.
    const auto run = [this](uint32_t id) {
        for (const CDBDoc::Command& command : CDBDoc::Commands()) {
            if (command.id != id) continue;
            if (!(document.get()->*command.enabled)()) return false;
            (document.get()->*command.handler)();
            return true;
        }
        ADD_FAILURE() << id << " is not carried";
        return false;
    };
    for (uint32_t id : {32801u, 32802u, 32803u, 32804u}) EXPECT_TRUE(run(id));
    ASSERT_EQ(reports.newReportWindows.size(), 4u);
    const std::vector<ReportKind> kinds = {ReportKind::kDetail, ReportKind::kDistribution,
                                           ReportKind::kTrend, ReportKind::kList};
    for (size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(reports.newReportWindows[i].kind, kinds[i]);
        EXPECT_EQ(reports.newReportWindows[i].document, document.get());
    }
    TakeRight("Developers", kRightAddReports);
    LogIn("bob");
    for (uint32_t id : {32801u, 32802u, 32803u, 32804u}) EXPECT_FALSE(run(id));
    // Still the four requests from before: the refused commands did not reach the service.
    EXPECT_EQ(reports.newReportWindows.size(), 4u);
    // The fake is local to this test, so the fixture's own service goes back in before the pointer
    // would dangle.
    Services().reports = &reportService;
}

// Bob is logged in and the existing reports belong to others. Only the Public one blocks its name:
// "weekly" and " Weekly " are both refused as "Weekly", so case and outer blanks do not count.
// Alice's Private and Shared names may be used again, with 0 as the expected message.
TEST_F(ReportDefinitionWindowTest, TheNameAndTitleAreCheckedAgainstTheReportsTheUserCouldConfuse) {
    AddReport<CDistributionReportRecord>("Weekly", Id("demo"), CSharedRecord::kSharingPublic);
    AddReport<CDistributionReportRecord>("Alices", Id("alice"), CSharedRecord::kSharingPrivate);
    AddReport<CDistributionReportRecord>("Shared one", Id("alice"), CSharedRecord::kSharingShared);
    LogIn("bob");
    struct Case {
        const char* name;
        const char* title;
        int message;  // index in list 23600; 0 saved
    } cases[] = {
        {"   ", "A title", 8},  {"Fresh", "  ", 9},     {"weekly", "A title", 10},
        {" Weekly ", "T", 10},  {"alices", "Mine", 0},    {"shared ONE", "T", 0},
    };
    // One form serves all cases, since a new report's window stays open after a successful OK and
    // after a refused one.
    CReportForm* form = NewReport(ReportKind::kDistribution);
    ASSERT_NE(form, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = Reports().Count();
        prompts.AllowUnscripted();
        const size_t shown = prompts.Shown().size();
        Type(form, c.name, c.title);
        form->OnReportOK();
        if (c.message == 0) {
            EXPECT_EQ(Reports().Count(), before + 1);
            EXPECT_EQ(prompts.Shown().size(), shown);
        } else {
            EXPECT_EQ(Reports().Count(), before);
            ASSERT_EQ(prompts.Shown().size(), shown + 1);
            std::string text;
            LoadIndexedString(text, 23600, c.message);
            EXPECT_EQ(prompts.Shown().back().text, text);
            // A refused name stays in the edit exactly as typed, so " Weekly " keeps its blanks
            // even though they were ignored in the comparison.
            EXPECT_EQ(form->NameEdit()->text().toStdString(), c.name);
        }
    }
}

TEST_F(ReportDefinitionWindowTest, ANameIsCutTo32BytesAndAListReportNeedsAField) {
    CReportForm* form = NewReport(ReportKind::kList);
    ASSERT_NE(form, nullptr);
    // 40 letters are typed where 32 are kept; the report is looked up under 32 letters at the end.
    QTest::keyClicks(form->NameEdit(), QString(40, QChar('n')));
    form->TitleEdit()->setText("Title");
    prompts.AllowUnscripted();
    form->OnReportOK();
    ASSERT_FALSE(prompts.Shown().empty());
    std::string text;
    LoadIndexedString(text, 23600, 21);
    EXPECT_EQ(prompts.Shown().back().text, text);
    // The refusal for the missing field came before anything was added.
    EXPECT_EQ(FindReport(std::string(32, 'n')), nullptr);

    auto* pane = dynamic_cast<CListReportPage*>(form->Pane());
    ASSERT_NE(pane, nullptr);
    // Moves one entry from the available list to the report, after which the same form, still
    // filled in, is accepted. The stored field list then holds just 2.
    pane->Available()->SetSelected(2, true);
    pane->OnPageCommand(CListReportPage::kAdd, 0);
    form->OnReportOK();
    CReportRecord* added = FindReport(std::string(32, 'n'));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(dynamic_cast<CListReportRecord*>(added)->GetFields(), std::vector<uint32_t>{2});
}

// The user demo owns the first two reports and bob the third. Unchecking the box turns a Public
// report Private. Leaving it checked on a Shared report keeps it Shared and does not make it
// Public. On bob's report the box is hidden, so unchecking it changes nothing and the report stays
// Public.
TEST_F(ReportDefinitionWindowTest, EditingTakesShareOnlyFromTheOwnerAndKeepsShared) {
    auto* mine = AddReport<CDistributionReportRecord>("Mine", Id("demo"),
                                                      CSharedRecord::kSharingPublic);
    auto* shared = AddReport<CDistributionReportRecord>("Shared", Id("demo"),
                                                        CSharedRecord::kSharingShared);
    auto* bobs = AddReport<CDistributionReportRecord>("Bobs", Id("bob"),
                                                      CSharedRecord::kSharingPublic);
    struct Case {
        CReportRecord* report;
        bool shareShown;
        bool check;
        int16_t stored;
    } cases[] = {
        {mine, true, false, CSharedRecord::kSharingPrivate},
        {shared, true, true, CSharedRecord::kSharingShared},
        {bobs, false, false, CSharedRecord::kSharingPublic},
    };
    for (const Case& c : cases) {
        std::string name;
        c.report->GetName(name);
        SCOPED_TRACE(name);
        CReportForm* form = Open(c.report, RecordWindowMode::kEdit);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(!form->ShareBox()->isHidden(), c.shareShown);
        form->ShareBox()->setChecked(c.check);
        form->OnReportOK();
        FlushDeletes();
        EXPECT_TRUE(ReportWindows().empty());
        const std::unique_ptr<CReportRecord> stored = Stored(c.report->Id());
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->GetSharing(), c.stored);
        // Saving another user's report does not make the editor its owner.
        EXPECT_EQ(stored->GetOwnerId(), c.report->GetOwnerId());
    }
    // Each write posted its change once.
    EXPECT_EQ(AliceReads().size(), 3u);
}

// When the write fails, the user must be able to try again: the window stays open with the new
// name in it, and the record stays locked against other sessions. The stored report keeps its old
// name and no change is announced.
TEST_F(ReportDefinitionWindowTest, AFailedUpdateKeepsTheWindowItsEntriesAndItsLock) {
    auto* report = AddReport<CTrendReportRecord>("Trend", Id("demo"),
                                                 CSharedRecord::kSharingPublic);
    CReportForm* form = Open(report, RecordWindowMode::kEdit);
    ASSERT_NE(form, nullptr);
    form->NameEdit()->setText("Renamed");
    FailWrites();
    prompts.AllowUnscripted();
    form->OnReportOK();
    // The hook is removed first, so that the checks below work with a file that behaves normally
    // again.
    platform::SetWriteHook(nullptr);
    FlushDeletes();
    ASSERT_EQ(ReportWindows().size(), 1u);
    EXPECT_EQ(form->NameEdit()->text(), QString("Renamed"));
    ASSERT_FALSE(prompts.Shown().empty());
    EXPECT_NE(prompts.Shown().back().text.find("occured while updating"), std::string::npos);
    EXPECT_TRUE(Reports().IsRecordLocked(report) || form->HoldsEditMark());
    bool locked = false;
    // The lock is asked for from alice's session, which shows that it holds for others and not
    // just inside this document.
    ASSERT_EQ(alice.IsRecordLocked(kRprt, report->Id(), locked, nullptr), dbNoError);
    EXPECT_TRUE(locked);
    std::string name;
    Stored(report->Id())->GetName(name);
    EXPECT_EQ(name, "Trend");
    EXPECT_TRUE(AliceReads().empty());
}

// The report list is opened first so that a row added too early would show. After the failed write
// the list, the document's reports and the form must all stand as they did before OK.
TEST_F(ReportDefinitionWindowTest, AFailedAddKeepsTheFormFilledAndAddsNoRow) {
    CReportListFrame* list = ReportList();
    ASSERT_NE(list, nullptr);
    const size_t rows = list->GetRecords().size();
    CReportForm* form = NewReport(ReportKind::kTrend);
    ASSERT_NE(form, nullptr);
    Type(form, "Never", "Not stored");
    FailWrites();
    prompts.AllowUnscripted();
    form->OnReportOK();
    platform::SetWriteHook(nullptr);
    EXPECT_EQ(form->NameEdit()->text(), QString("Never"));
    EXPECT_EQ(list->GetRecords().size(), rows);
    EXPECT_EQ(FindReport("Never"), nullptr);
    ASSERT_FALSE(prompts.Shown().empty());
    EXPECT_NE(prompts.Shown().back().text.find("occured while adding"), std::string::npos);
}

TEST_F(ReportDefinitionWindowTest, OkClosesWithoutStoringThePlacementAndCancelStoresIt) {
    auto* report = AddReport<CDetailReportRecord>("Detail", Id("demo"),
                                                  CSharedRecord::kSharingPublic);
    struct Case {
        const char* what;
        bool cancel;
        bool stored;
    } cases[] = {{"edit OK", false, false}, {"edit Cancel", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Any placement stored earlier is dropped in each round, so the check at the end sees only
        // what this way of closing did.
        ForgetPlacement("ReportViewPos");
        CReportForm* form = Open(report, RecordWindowMode::kEdit);
        ASSERT_NE(form, nullptr);
        if (c.cancel) {
            form->OnCancel();
        } else {
            form->OnReportOK();
        }
        FlushDeletes();
        EXPECT_TRUE(ReportWindows().empty());
        EXPECT_EQ(PlacementStored("ReportViewPos"), c.stored);
    }
    // Mode 3 adds one report and closes, placement not stored.
    ForgetPlacement("ReportViewPos");
    // The request is built by hand to choose the mode that adds one report and closes, with value
    // as the report type.
    RecordWindowRequest request;
    request.kind = RecordWindowKind::kReport;
    request.document = document.get();
    request.mode = RecordWindowMode::kAddSingle;
    request.value = 4;
    ASSERT_TRUE(realWindows.OpenRecordWindow(request));
    CReportForm* form = &LastWindow()->ReportForm();
    Type(form, "Single", "One only");
    form->OnReportOK();
    FlushDeletes();
    EXPECT_NE(FindReport("Single"), nullptr);
    EXPECT_TRUE(ReportWindows().empty());
    EXPECT_FALSE(PlacementStored("ReportViewPos"));
    // A type outside 1..4 opens nothing.
    request.value = 7;
    EXPECT_FALSE(realWindows.OpenRecordWindow(request));
}

TEST_F(ReportDefinitionWindowTest, EditOkWritesTheReportEvenUnchanged) {
    auto* report = AddReport<CDetailReportRecord>("Same", Id("demo"),
                                                  CSharedRecord::kSharingPublic);
    // Called only for its effect: whatever alice has been sent so far is read here, so the
    // comparison below holds just what the edit posts.
    AliceReads();
    CReportForm* form = Open(report, RecordWindowMode::kEdit);
    ASSERT_NE(form, nullptr);
    form->OnReportOK();
    // Exactly one change is expected, naming this report, although no entry was touched before OK.
    EXPECT_EQ(AliceReads(), (std::vector<Read>{{1002, kRprt, report->Id()}}));
}

// Without a script the dialog ends as cancelled and does not wait for a user. With one, the
// handler picks the entry at index 2 and then presses OK; the choice has to come first, because OK
// ends the dialog and selected must hold it afterwards.
TEST(CreateReportDialogTest, HeadlessItCancelsAndScriptedItGivesTheChosenEntry) {
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    prompts.AllowUnscripted();
    {
        CCreateReportDialog dialog;
        EXPECT_EQ(dialog.DoModal(), platform::kIdCancel);
    }
    prompts.OnModal([](platform::ModalDialog& dialog) {
        auto& create = static_cast<CCreateReportDialog&>(dialog);
        create.GetDlgItem<QComboBox>(CCreateReportDialog::kIdType)->setCurrentIndex(2);
        dialog.PressButton(platform::kIdOk);
    });
    CCreateReportDialog dialog;
    EXPECT_EQ(dialog.DoModal(), platform::kIdOk);
    EXPECT_EQ(dialog.selected, 2);
}

}  // namespace
