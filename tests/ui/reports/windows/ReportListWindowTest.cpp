/*
 * Drives the report list window through its buttons, keys and menu commands and checks the outcome
 * in the rows, the records, the report windows that open and the prompts shown. The tests start
 * from the fixture's three reports, add more where they need them, and get the frame from
 * ReportList(), asking for it again after a login as someone else. Prompts are answered from a
 * script that has to be queued before the command that raises them. FailWrites() makes writes fail
 * until the write hook is cleared.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QFont>

#include <gtest/gtest.h>

#include "platform/qt/CommandTarget.h"
#include "ui/framework/lists/RecordListView.h"
#include "ui/reports/windows/ReportWindowsFixture.h"

namespace {

class ReportListWindowTest : public ReportWindowsFixture {
protected:
    // Sorts the names, so a comparison tells which reports are listed whatever their row order.
    // The test of the row order compares Names() directly instead.
    std::vector<std::string> Listed(CReportListFrame* frame) {
        std::vector<std::string> names = Names(frame->GetRecords());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Passing a CCmdUI to OnCmdMsg() asks for the state of the item, whereas the tests pass null
    // there to run the command. The text comes back empty when the frame sets none.
    static bool MenuItem(CReportListFrame* frame, uint32_t id, std::string* text = nullptr) {
        platform::CCmdUI update(id);
        frame->OnCmdMsg(id, &update);
        if (text != nullptr) *text = update.Text().value_or("");
        return update.IsEnabled();
    }
};

TEST_F(ReportListWindowTest, ItListsTheDemosReportsSortedByTypeThenName) {
    CReportListFrame* list = ReportList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetListWindowKind(), ListWindowKind::kReports);
    EXPECT_EQ(list->Pane()->TemplateId(), 145);
    // Detail, Distribution, List, Trend: the order of the type numbers.
    EXPECT_EQ(Names(list->GetRecords()),
              (std::vector<std::string>{"Defects by type", "Open defects", "Status by day"}));
    EXPECT_EQ(list->GetHelpContext(), 186);
    // Nothing has been selected yet, so the title counts three rows and no selection.
    EXPECT_EQ(Title(list), "Reports - (3 items, 0 selected)");
}

TEST_F(ReportListWindowTest, AnotherUsersPrivateReportIsNeitherListedNorAddedButHisOwnAre) {
    AddReport<CTrendReportRecord>("Alice private", Id("alice"), CSharedRecord::kSharingPrivate);
    AddReport<CTrendReportRecord>("Alice shared", Id("alice"), CSharedRecord::kSharingShared);
    AddReport<CTrendReportRecord>("Alice public", Id("alice"), CSharedRecord::kSharingPublic);
    CReportListFrame* list = ReportList();
    ASSERT_NE(list, nullptr);
    // In the sorted order that Listed() returns. Alice's private report is missing both here and
    // for bob, as neither view belongs to its owner, while her shared and public ones are present.
    const std::vector<std::string> visible = {"Alice public", "Alice shared", "Defects by type",
                                              "Open defects", "Status by day"};
    EXPECT_EQ(Listed(list), visible);
    LogIn("bob");
    list = ReportList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Listed(list), visible);
    // Added while the list is open and without asking for the frame again, so the row has to
    // appear by itself. The five visible names and bob's own private report make 6.
    AddReport<CTrendReportRecord>("Bob private", Id("bob"), CSharedRecord::kSharingPrivate);
    EXPECT_EQ(Listed(list).size(), 6u);
    // After the user changes the rows follow the new user's view.
    LogIn("demo");
    list = ReportList();
    // Bob's private report has dropped out again, which leaves the same five names.
    EXPECT_EQ(Listed(list), visible);
}

TEST_F(ReportListWindowTest, ButtonsAndEditMenuItemsFollowTheirRightsAndTheSelection) {
    // Each case after the first takes one right away and expects just the controls of that right
    // to go off. The run flag covers both Print and Preview. In the case without the view right
    // the loop ends early, so its other flags are not compared.
    struct Case {
        int32_t taken;  // the right the Developers lose
        bool add, view, edit, remove, run, duplicate;
    } cases[] = {
        {0, true, true, true, true, true, true},
        {kRightAddReports, false, true, true, true, true, true},
        {kRightViewReports, true, false, true, true, true, true},
        {kRightEditReports, true, true, false, true, true, true},
        {kRightDeleteReports, true, true, true, false, true, true},
        {kRightRunReports, true, true, true, true, false, true},
        {kRightDuplicateReports, true, true, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taken);
        // The reference reaches the group's own array, which outlives the loop pass. Emptying it
        // from the end gives back the right that the previous case took, so that one right at most
        // is missing in each case.
        CSerializableArray& disabled = Group("Developers")->GetDisabledRights();
        while (disabled.Count() > 0) disabled.RemoveAt(disabled.Count(), 1);
        // The right is taken before bob logs in, so his list is opened with the rights of this
        // case already in force.
        if (c.taken != 0) TakeRight("Developers", c.taken);
        LogIn("bob");
        CReportListFrame* list = ReportList();
        if (!c.view) {
            // Without the right to see reports the list is not shown at all.
            EXPECT_TRUE(list == nullptr || !list->IsVisible());
            continue;
        }
        ASSERT_NE(list, nullptr);
        list->ClearSelection();
        // Called by hand after each change of the selection, so the button states below do not
        // depend on when the window refreshes them itself.
        list->UpdateButtons();
        // Add needs no selection and follows its right alone. The five buttons below act on
        // selected reports and are off without one, even in the case where no right is taken.
        EXPECT_EQ(list->AddButton()->isEnabled(), c.add);
        for (QAbstractButton* button : {list->ViewButton(), list->EditButton(),
                                        list->DeleteButton(), list->PrintButton(),
                                        list->PreviewButton()}) {
            EXPECT_FALSE(button->isEnabled());
        }
        EXPECT_FALSE(MenuItem(list, CRecordListFrame::kViewCommand));
        // Rows count from 1, so this is the first report.
        list->ListView()->SetRowSelected(1, true);
        list->UpdateButtons();
        EXPECT_EQ(list->ViewButton()->isEnabled(), c.view);
        EXPECT_EQ(list->EditButton()->isEnabled(), c.edit);
        EXPECT_EQ(list->DeleteButton()->isEnabled(), c.remove);
        EXPECT_EQ(list->PrintButton()->isEnabled(), c.run);
        EXPECT_EQ(list->PreviewButton()->isEnabled(), c.run);
        std::string text;
        // The caption is compared whether or not the item is enabled: an item that is off for want
        // of its right still carries its text.
        EXPECT_EQ(MenuItem(list, CRecordListFrame::kViewCommand, &text), c.view);
        EXPECT_EQ(text, "View Reports");
        EXPECT_EQ(MenuItem(list, CRecordListFrame::kEditCommand, &text), c.edit);
        EXPECT_EQ(text, "Edit Reports");
        EXPECT_EQ(MenuItem(list, CRecordListFrame::kDeleteCommand, &text), c.remove);
        EXPECT_EQ(text, "Delete Report");
        EXPECT_EQ(MenuItem(list, CRecordListFrame::kDuplicateCommand, &text), c.duplicate);
        EXPECT_EQ(text, "Duplicate Reports");
    }
}

TEST_F(ReportListWindowTest, EnterEditsOnlyWithTheEditRightAndTheSettingAndViewingWalksTheRows) {
    CReportListFrame* list = ReportList();
    ASSERT_NE(list, nullptr);
    list->ListView()->SetRowSelected(2, true);
    ASSERT_EQ(document->SetDoubleClickEdits(true), dbNoError);
    // Shows the setting in the buttons: the one whose action Enter will take gets the bold font,
    // Edit here and View once the setting is false.
    list->UpdateFonts();
    EXPECT_TRUE(list->EditButton()->font().bold());
    EXPECT_FALSE(list->ViewButton()->font().bold());
    QTest::keyClick(list->Pane(), Qt::Key_Return);
    ASSERT_EQ(ReportWindows().size(), 1u);
    CReportForm& edit = LastWindow()->ReportForm();
    EXPECT_EQ(edit.Mode(), CRecordForm::kModeEdit);
    // One row selected: next and previous walk the whole list, from that row.
    EXPECT_EQ(edit.Records().size(), 3u);
    EXPECT_EQ(edit.Position(), 2);
    // The edit window has to be gone before the second half, where ReportWindows() must count the
    // view window alone.
    edit.OnCancel();
    FlushDeletes();

    ASSERT_EQ(document->SetDoubleClickEdits(false), dbNoError);
    list->UpdateFonts();
    EXPECT_TRUE(list->ViewButton()->font().bold());
    // With the three reports of the fixture this makes six rows, enough to select 1, 3 and 5 with
    // gaps between them.
    for (const char* name : {"X1", "X2", "X3"}) {
        AddReport<CTrendReportRecord>(name, Id("demo"), CSharedRecord::kSharingPublic);
    }
    list->ClearSelection();
    for (int row : {1, 3, 5}) list->ListView()->SetRowSelected(row, true);
    // Taken before Enter is pressed, as the expected content and order of the records in the view
    // form.
    const std::vector<CRecord*> selected = list->GetSelectedRecords();
    ASSERT_EQ(selected.size(), 3u);
    QTest::keyClick(list->Pane(), Qt::Key_Return);
    ASSERT_EQ(ReportWindows().size(), 1u);
    CReportForm& view = LastWindow()->ReportForm();
    EXPECT_EQ(view.Mode(), CRecordForm::kModeView);
    // Several selected: only those, from the first.
    EXPECT_EQ(view.Records(), selected);
    // Positions count from 1, so this is the first of the three selected records, not a row of the
    // list.
    EXPECT_EQ(view.Position(), 1);
}

TEST_F(ReportListWindowTest, DeletingLeavesTheLockedOneAndTheOneWhoseWriteFailed) {
    auto* a = AddReport<CTrendReportRecord>("A", Id("demo"), CSharedRecord::kSharingPublic);
    auto* b = AddReport<CTrendReportRecord>("B", Id("demo"), CSharedRecord::kSharingPublic);
    auto* c = AddReport<CTrendReportRecord>("C", Id("demo"), CSharedRecord::kSharingPublic);
    CReportListFrame* list = ReportList();
    ASSERT_NE(list, nullptr);
    // A lock held by alice's session on b alone: the deletion must pass over b and still go on to
    // c.
    AliceLocks(kRprt, b);
    // A scripted Cancel changes nothing.
    Select(list, {a, b, c});
    // The warning, then the question answered Cancel.
    prompts.Expect(platform::PromptAnswer::Ok).Expect(platform::PromptAnswer::Cancel);
    list->OnCmdMsg(CRecordListFrame::kDeleteCommand, nullptr);
    EXPECT_FALSE(a->IsDeleted());
    EXPECT_EQ(list->GetRecords().size(), 6u);
    // The window open on a is closed by its deletion.
    CReportForm* open = Open(a, RecordWindowMode::kView);
    ASSERT_NE(open, nullptr);
    Select(list, {a, b, c});
    // Shown() also holds the prompts of the cancelled attempt, so only the growth from here on
    // belongs to this deletion.
    const size_t shown = prompts.Shown().size();
    prompts.Expect(platform::PromptAnswer::Ok).Expect(platform::PromptAnswer::Ok);
    list->OnCmdMsg(CRecordListFrame::kDeleteCommand, nullptr);
    // Lets the pending deletion of the closed window finish before ReportWindows() is checked.
    FlushDeletes();
    EXPECT_EQ(prompts.Shown().size(), shown + 2);  // one warning, one question
    EXPECT_TRUE(a->IsDeleted());
    EXPECT_FALSE(b->IsDeleted());
    EXPECT_TRUE(c->IsDeleted());
    EXPECT_TRUE(ReportWindows().empty());
    // Marked in the file, as a fresh reader sees it.
    for (CReportRecord* report : {static_cast<CReportRecord*>(a), static_cast<CReportRecord*>(c)}) {
        const std::unique_ptr<CReportRecord> stored = Stored(report->Id());
        ASSERT_NE(stored, nullptr);
        EXPECT_TRUE(stored->IsDeleted());
    }
    EXPECT_FALSE(Stored(b->Id())->IsDeleted());
    // Alice is told to read again the two reports that were deleted, in the order of their
    // deletion, and hears nothing of b.
    EXPECT_EQ(AliceReads(), (std::vector<Read>{{1003, kRprt, a->Id()}, {1003, kRprt, c->Id()}}));
    EXPECT_EQ(Listed(list), (std::vector<std::string>{"B", "Defects by type", "Open defects",
                                                      "Status by day"}));

    // A write that fails keeps its report, listed and unmarked, with one message.
    alice.UnlockRecord(kRprt, b->Id());
    // The lock is gone by now, so only the failing write can keep b from being deleted.
    Select(list, {b});
    prompts.Expect(platform::PromptAnswer::Ok).Expect(platform::PromptAnswer::Ok);
    FailWrites();
    list->OnCmdMsg(CRecordListFrame::kDeleteCommand, nullptr);
    // The hook is not tied to this list or document. Left in place it would go on failing later
    // writes.
    platform::SetWriteHook(nullptr);
    EXPECT_FALSE(b->IsDeleted());
    EXPECT_NE(prompts.Shown().back().text.find("occured while updating"), std::string::npos);
    // Nothing was written, so alice gets no notice. The two reads checked above do not show up
    // again, as that call already took them.
    EXPECT_TRUE(AliceReads().empty());
    // The three reports of the fixture and b.
    EXPECT_EQ(Listed(list).size(), 4u);
}

TEST_F(ReportListWindowTest, DuplicatingAddsCopiesAndKeepsTheOriginalsSelected) {
    CReportListFrame* list = ReportList();
    ASSERT_NE(list, nullptr);
    // The vector counts from 0, unlike the rows of the view, so these are the first and the third
    // report.
    const std::vector<CRecord*> originals = {list->GetRecords()[0], list->GetRecords()[2]};
    Select(list, originals);
    list->OnCmdMsg(CRecordListFrame::kDuplicateCommand, nullptr);
    ASSERT_EQ(list->GetRecords().size(), 5u);
    std::vector<uint32_t> ids;
    for (CRecord* record : list->GetRecords()) ids.push_back(record->Id());
    std::sort(ids.begin(), ids.end());
    // std::unique compares neighbours only, hence the sort before it. It returns the end just when
    // no id occurs twice, so each copy has an id of its own.
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<CRecord*> selected = list->GetSelectedRecords();
    // Compares pointers: the selection must hold the original records and not copies with equal
    // content.
    EXPECT_EQ(selected, originals);
    EXPECT_TRUE(AliceReads().empty());

    Select(list, {originals[0]});
    FailWrites();
    // The message about the failed write has no scripted answer here, so prompts outside the
    // script are let through.
    prompts.AllowUnscripted();
    list->OnCmdMsg(CRecordListFrame::kDuplicateCommand, nullptr);
    platform::SetWriteHook(nullptr);
    // Still the three originals and two copies: a copy that could not be written is not left in
    // the list.
    EXPECT_EQ(list->GetRecords().size(), 5u);
    EXPECT_NE(prompts.Shown().back().text.find("occured while adding"), std::string::npos);
}

TEST_F(ReportListWindowTest, PreviewOpensATitledPreviewForEachSelectedReport) {
    CReportListFrame* list = ReportList();
    ASSERT_NE(list, nullptr);
    list->ListView()->SetRowSelected(1, true);
    list->ListView()->SetRowSelected(3, true);
    // A click() on a disabled button does nothing in Qt, so Preview has to be switched on for the
    // new selection first.
    list->UpdateButtons();
    list->PreviewButton()->click();
    ASSERT_EQ(preview.previews.size(), 2u);
    EXPECT_EQ(preview.previews[0].title, "Defects by type");
    EXPECT_EQ(preview.previews[1].title, "Status by day");
    EXPECT_TRUE(preview.previews[0].ownsView);
}

TEST_F(ReportListWindowTest, AddAsksForTheTypeAndOpensANewReportWindowOfIt) {
    CReportListFrame* list = ReportList();
    ASSERT_NE(list, nullptr);
    // The handler is set before the click because the dialog is modal: click() does not return
    // until the dialog has been closed from in here.
    prompts.OnModal([](platform::ModalDialog& dialog) {
        auto& create = static_cast<CCreateReportDialog&>(dialog);
        EXPECT_EQ(create.GetDlgItem<QComboBox>(CCreateReportDialog::kIdType)->currentText(),
                  "Detail");
        // Combo box indexes count from 0 and report types from 1, so index 3 is the fourth entry
        // and the form below reports type 4.
        create.GetDlgItem<QComboBox>(CCreateReportDialog::kIdType)->setCurrentIndex(3);
        dialog.PressButton(platform::kIdOk);
    });
    list->AddButton()->click();
    ASSERT_EQ(ReportWindows().size(), 1u);
    EXPECT_EQ(LastWindow()->ReportForm().ReportType(), 4);
    EXPECT_EQ(LastWindow()->ReportForm().Mode(), CRecordForm::kModeAdd);
}

}  // namespace
