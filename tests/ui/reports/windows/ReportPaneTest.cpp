/*
 * Checks the panes that a report form shows for the four kinds of report: what they display, what
 * they load from a record and what they store back. Some tests work on the pane alone and pass it
 * a record through LoadFromReport() and StoreIntoReport(). Others open a stored report, act as the
 * user would, press OK and read the result from the file with Stored(). Tests that open a window
 * in each pass of a loop close it and flush its deletion before the next pass.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "records/defects/DefectTable.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "ui/reports/windows/ReportWindowsFixture.h"

namespace {

class ReportPaneTest : public ReportWindowsFixture {
protected:
    // Rows of this list box count from 1, so the loop runs up to and including GetCount().
    static std::vector<std::string> Texts(const CItemToTrackListbox* list) {
        std::vector<std::string> texts;
        for (int row = 1; row <= list->GetCount(); ++row) {
            std::string text;
            list->GetItemText(row, text);
            texts.push_back(text);
        }
        return texts;
    }
    // Returns the row of the first item with exactly this caption, or 0 if there is none. Rows
    // start at 1, so 0 cannot be mistaken for a row, and tests compare with 0 to show that a field
    // is not offered.
    static int Row(const CItemToTrackListbox* list, const std::string& caption) {
        for (int row = 1; row <= list->GetCount(); ++row) {
            std::string text;
            list->GetItemText(row, text);
            if (text == caption) return row;
        }
        return 0;
    }
    // isHidden() reads the state of the control itself, so the answer holds even when its window
    // is not on the screen. isVisible() would be false for every control then.
    static bool Shown(CReportPage* page, int id) { return !page->GetDlgItem(id)->isHidden(); }
    static bool Checked(CReportPage* page, int id) {
        return page->GetDlgItem<QAbstractButton>(id)->isChecked();
    }
    // The owner decides where the id is looked up: in the form itself or in one of its pages. The
    // click is a real mouse event, which a disabled button would ignore, hence the check before
    // it. A failed ASSERT leaves only this helper, and the test that called it goes on.
    static void Click(CReportForm* form, QWidget* owner, int id) {
        auto* button = qobject_cast<QAbstractButton*>(
            owner == form ? form->GetDlgItem(id)
                          : static_cast<CReportPage*>(owner)->GetDlgItem(id));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled()) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // A filter of alice's, private to her or public and marked deleted: neither is listed to demo.
    CFilterRecord* UnlistedFilter(bool privateToAlice) {
        // Name, sharing and owner are set before AddRecord(), so the filter is stored with them
        // from the start.
        auto* filter = static_cast<CFilterRecord*>(document->Filters().CreateRecord());
        filter->SetName(privateToAlice ? "Alice's own" : "Retired");
        filter->SetSharing(privateToAlice ? CFilterRecord::kSharingPrivate
                                          : CFilterRecord::kSharingPublic);
        filter->SetOwnerId(Id("alice"));
        EXPECT_EQ(document->Filters().AddRecord(filter), dbNoError);
        // The deletion marks the record and does not free it: callers still take the id from the
        // pointer returned here.
        if (!privateToAlice) EXPECT_EQ(document->Filters().DeleteRecord(filter, true), dbNoError);
        return filter;
    }
    // Only list and detail reports are asked for a filter. The last value stands for any other
    // kind and for a null pointer, which fails both casts, and keeps these apart from 0, the value
    // stored for "Not Filtered".
    static uint32_t FilterOf(const CReportRecord* report) {
        if (const auto* list = dynamic_cast<const CListReportRecord*>(report))
            return list->GetFilterId();
        if (const auto* detail = dynamic_cast<const CDetailReportRecord*>(report))
            return detail->GetFilterId();
        return 0xFFFFFFFF;
    }
    // Takes the name from the defects table itself, so expected captions follow the program's
    // field names and are not repeated in the tests.
    static std::string FieldName(CDBDoc& doc, uint16_t field) {
        std::string name;
        doc.Defects().GetFieldName(field, name);
        return name;
    }
    // setCurrentIndex() does not send the activated() signal that a user's pick would, so the page
    // is given the command by hand after the index is set.
    static void ChooseKind(CReportPage* page, int listId, int index) {
        page->GetDlgItem<QComboBox>(listId)->setCurrentIndex(index);
        page->OnPageCommand(130, listId);
    }
};

TEST_F(ReportPaneTest, EachTypeShowsItsPaneUnderTheTitleWithItsHelpContext) {
    // The template numbers do not follow the order of the kinds: the list pane has the lowest,
    // 208, though its kind comes third here.
    struct Case {
        ReportKind kind;
        int templateId;
        int help;
    } cases[] = {{ReportKind::kDetail, 209, 231},
                 {ReportKind::kDistribution, 210, 233},
                 {ReportKind::kList, 208, 235},
                 {ReportKind::kTrend, 211, 236}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templateId);
        CReportForm* form = NewReport(c.kind);
        ASSERT_NE(form, nullptr);
        ASSERT_NE(form->Pane(), nullptr);
        EXPECT_EQ(form->Pane()->TemplateId(), c.templateId);
        EXPECT_EQ(LastWindow()->GetHelpContext(), c.help);
        // QRect::bottom() is the last pixel row inside the rectangle, so adding 1 gives the first
        // row below it, and 8 is the gap. A title edit at y 40 with height 20 has its bottom at
        // 59, which puts the pane at 68.
        EXPECT_EQ(form->Pane()->y(), form->TitleEdit()->geometry().bottom() + 1 + 8);
        EXPECT_EQ(form->Pane()->x(), 0);
        LastWindow()->Destroy();
        FlushDeletes();
    }
}

TEST_F(ReportPaneTest, AStoredListReportOpensWithItsPaneAndInViewModeNothingCanBeChanged) {
    auto* list = AddReport<CListReportRecord>("Listed", Id("demo"), CSharedRecord::kSharingPublic);
    // Field 5 stands before 2 so that the check below also shows that the stored order is kept and
    // not sorted by number.
    list->SetFields({5, 2, 99});
    CReportForm* form = Open(list, RecordWindowMode::kEdit);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(LastWindow()->windowTitle().toStdString(), "Edit List Report");
    auto* pane = dynamic_cast<CListReportPage*>(form->Pane());
    ASSERT_NE(pane, nullptr);
    // Field 99 is none of the defects' 47: passed over.
    EXPECT_EQ(CListReportPage::FieldNumbers(pane->Chosen()), (std::vector<uint32_t>{5, 2}));
    // Closes the edit window without storing, before the same report is opened again for viewing
    // in the loop below.
    form->OnCancel();
    FlushDeletes();

    auto* detail = AddReport<CDetailReportRecord>("D", Id("demo"), CSharedRecord::kSharingPublic);
    auto* distribution =
        AddReport<CDistributionReportRecord>("S", Id("demo"), CSharedRecord::kSharingPublic);
    auto* trend = AddReport<CTrendReportRecord>("T", Id("demo"), CSharedRecord::kSharingPublic);
    for (CReportRecord* report : std::vector<CReportRecord*>{list, detail, distribution, trend}) {
        CReportForm* viewer = Open(report, RecordWindowMode::kView);
        ASSERT_NE(viewer, nullptr);
        EXPECT_FALSE(viewer->NameEdit()->isEnabled());
        EXPECT_FALSE(viewer->TitleEdit()->isEnabled());
        // Looks at the direct children only. Widgets inside a combo box or a list box are disabled
        // together with the control that holds them.
        for (QWidget* control : viewer->Pane()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const auto* label = qobject_cast<QLabel*>(control);
            // Labels take no input, so they may stay enabled in view mode.
            if (label != nullptr) continue;
            EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
        }
        viewer->OnCancel();
        FlushDeletes();
    }
}

// Tab from Title walks every control of the pane, in the pane's order, before Share.
TEST_F(ReportPaneTest, TabGoesFromTitleThroughThePanesControlsToShare) {
    for (ReportKind kind : {ReportKind::kDetail, ReportKind::kDistribution, ReportKind::kList,
                            ReportKind::kTrend}) {
        SCOPED_TRACE(static_cast<int>(kind));
        CReportForm* form = NewReport(kind);
        ASSERT_NE(form, nullptr);
        ASSERT_NE(form->Pane(), nullptr);
        std::vector<QWidget*> paneControls;
        // Searches all levels, as a control that takes the focus may lie inside another widget.
        for (QWidget* w : form->Pane()->findChildren<QWidget*>()) {
            // Qt::TabFocus is a single bit, so the test also accepts policies that contain it,
            // such as StrongFocus, and leaves out ClickFocus.
            if (w->focusPolicy() & Qt::TabFocus) paneControls.push_back(w);
        }
        ASSERT_FALSE(paneControls.empty());
        std::vector<QWidget*> walked;
        QWidget* w = form->TitleEdit()->nextInFocusChain();
        // The focus chain is a ring. If Share were not reached, the walk would go round without
        // end, so it stops after 1000 steps and the ASSERT below reports the failure. Widgets that
        // do not take Tab are part of the chain too and are stepped over without being counted.
        for (size_t steps = 0; w != form->ShareBox() && steps < 1000; ++steps) {
            if (w->focusPolicy() & Qt::TabFocus) walked.push_back(w);
            w = w->nextInFocusChain();
        }
        ASSERT_EQ(w, static_cast<QWidget*>(form->ShareBox()));
        // The counts agree and each walked control lies in the pane, so together the two checks
        // show that none is left out and none from elsewhere comes between Title and Share.
        EXPECT_EQ(walked.size(), paneControls.size());
        for (QWidget* control : walked) EXPECT_TRUE(form->Pane()->isAncestorOf(control));
        LastWindow()->Destroy();
        FlushDeletes();
    }
}

TEST_F(ReportPaneTest, TheDetailPaneListsTheRecordsOfItsKind) {
    // Added so that the list of customers has a known entry, to be told apart from bob, who is a
    // user but no customer.
    CUserRecord* customer = AddCustomer("Carla", "Client");
    CReportForm* form = NewReport(ReportKind::kDetail);
    ASSERT_NE(form, nullptr);
    auto* pane = dynamic_cast<CDetailReportPage*>(form->Pane());
    ASSERT_NE(pane, nullptr);
    // New: defects, not filtered, page break, no record list.
    EXPECT_EQ(pane->GetDlgItem<QComboBox>(CDetailReportPage::kKindList)->currentText(), "Defects");
    EXPECT_EQ(pane->FilterChoice()->currentText(), "Not Filtered");
    EXPECT_TRUE(Checked(pane, CDetailReportPage::kPageBreak));
    EXPECT_FALSE(Shown(pane, CDetailReportPage::kRecordList));

    ChooseKind(pane, CDetailReportPage::kKindList, 4);
    // The caption of the choice follows the kind picked in the list, and picking a kind starts
    // with all its records and the list of records hidden.
    EXPECT_EQ(pane->GetDlgItem<QAbstractButton>(CDetailReportPage::kAllChoice)->text(),
              "All Customers");
    EXPECT_TRUE(Checked(pane, CDetailReportPage::kAllChoice));
    EXPECT_FALSE(Shown(pane, CDetailReportPage::kRecordList));
    // The two choices exclude each other: a click on this one clears kAllChoice and brings up the
    // list of records.
    pane->GetDlgItem<QAbstractButton>(CDetailReportPage::kSelectedChoice)->click();
    EXPECT_TRUE(Shown(pane, CDetailReportPage::kRecordList));
    EXPECT_FALSE(Checked(pane, CDetailReportPage::kAllChoice));
    CCheckableItemList* records = pane->RecordList();
    std::vector<uint32_t> listed;
    for (int row = 0; row < records->count(); ++row) {
        // The count runs from 0 as in Qt, but the calls for a single item count from 1, hence row
        // + 1.
        EXPECT_FALSE(records->IsChecked(row + 1));
        listed.push_back(records->GetItemValue(row + 1));
    }
    EXPECT_NE(std::find(listed.begin(), listed.end(), customer->Id()), listed.end());
    EXPECT_EQ(std::find(listed.begin(), listed.end(), Id("bob")), listed.end());

    // Users: "All Users" stores the flag and leaves the items.
    auto* users = AddReport<CDetailReportRecord>("Users", Id("demo"),
                                                 CSharedRecord::kSharingPublic);
    users->SetSubject(1);
    users->SetAllItems(false);
    // 999999 is none of the listed users. It cannot appear as a checked row, so the pane shows
    // alice alone, but it must still be in the record after the store below.
    users->SetItems({Id("alice"), 999999});
    pane->LoadFromReport(users);
    EXPECT_TRUE(Checked(pane, CDetailReportPage::kSelectedChoice));
    std::vector<uint32_t> checked;
    pane->RecordList()->GetCheckedValues(checked);
    EXPECT_EQ(checked, std::vector<uint32_t>{Id("alice")});
    pane->GetDlgItem<QAbstractButton>(CDetailReportPage::kAllChoice)->click();
    pane->StoreIntoReport(users);
    EXPECT_TRUE(users->GetAllItems());
    EXPECT_EQ(users->GetItems(), (std::vector<uint32_t>{Id("alice"), 999999}));
    // A subject outside the list shows defects.
    users->SetSubject(9);
    // Loading again into the same pane also shows that the earlier kind, users, does not stay
    // selected.
    pane->LoadFromReport(users);
    EXPECT_EQ(pane->GetDlgItem<QComboBox>(CDetailReportPage::kKindList)->currentIndex(), 0);
}

TEST_F(ReportPaneTest, TheListPaneMovesFieldsInTheirOrder) {
    CReportForm* form = NewReport(ReportKind::kList);
    ASSERT_NE(form, nullptr);
    auto* pane = dynamic_cast<CListReportPage*>(form->Pane());
    ASSERT_NE(pane, nullptr);
    CItemToTrackListbox* available = pane->Available();
    CItemToTrackListbox* chosen = pane->Chosen();
    // A new list report has nothing chosen, so all 47 fields of the defects are on the available
    // side.
    EXPECT_EQ(available->GetCount(), 47);
    // Summary is selected before Priority, but Add takes the rows in list order, so Priority
    // arrives first.
    available->SetSelected(Row(available, "Summary"), true);
    available->SetSelected(Row(available, "Priority"), true);
    pane->OnPageCommand(CListReportPage::kAdd, 0);
    EXPECT_EQ(Texts(chosen), (std::vector<std::string>{"Priority", "Summary"}));
    // Add moves fields and does not copy them: 47 less 2 leaves 45.
    EXPECT_EQ(available->GetCount(), 45);
    // "No." is field 1, yet it goes behind the two fields already chosen: a later Add appends and
    // does not sort.
    available->SetSelected(Row(available, "No."), true);
    pane->OnPageCommand(CListReportPage::kAdd, 0);
    // Up on the first and Down on the last move nothing; Up on the last moves it up.
    chosen->DeselectAll();
    chosen->SetSelected(1, true);
    // Commands are passed straight to the page, so they arrive even if the button itself would be
    // disabled at the end of the list.
    pane->OnPageCommand(CListReportPage::kUp, 0);
    EXPECT_EQ(Texts(chosen), (std::vector<std::string>{"Priority", "Summary", "No."}));
    chosen->DeselectAll();
    chosen->SetSelected(3, true);
    pane->OnPageCommand(CListReportPage::kDown, 0);
    EXPECT_EQ(Texts(chosen), (std::vector<std::string>{"Priority", "Summary", "No."}));
    pane->OnPageCommand(CListReportPage::kUp, 0);
    EXPECT_EQ(Texts(chosen), (std::vector<std::string>{"Priority", "No.", "Summary"}));
    // The selection moves with the field: "No." went from row 3 to row 2 and is still the selected
    // one, so another Up would act on the same field.
    EXPECT_TRUE(chosen->IsSelected(2));
    EXPECT_FALSE(chosen->IsSelected(1));
    // Remove puts Priority back at its place by number.
    chosen->DeselectAll();
    chosen->SetSelected(1, true);
    pane->OnPageCommand(CListReportPage::kRemove, 0);
    // What remains is "No.", field 1, and "Summary", field 2.
    EXPECT_EQ(CListReportPage::FieldNumbers(chosen), (std::vector<uint32_t>{1, 2}));
    const std::vector<uint32_t> numbers = CListReportPage::FieldNumbers(available);
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    // Three of the 47 were chosen and one came back, which makes 45.
    EXPECT_EQ(numbers.size(), 45u);
    // Another kind drops the choice.
    ChooseKind(pane, CListReportPage::kKindList, 2);
    EXPECT_EQ(chosen->GetCount(), 0);
    // The available side is filled anew with the fields of the other kind, so none of the defects'
    // fields is left on either side.
    EXPECT_EQ(Texts(available),
              (std::vector<std::string>{"Name", "Description", "Users in Popups?"}));
    EXPECT_TRUE(pane->FilterChoice()->isHidden());
}

TEST_F(ReportPaneTest, DistributionAndTrendStoreTheirChoicesAsPositions) {
    CReportForm* form = NewReport(ReportKind::kDistribution);
    ASSERT_NE(form, nullptr);
    CDistributionReportRecord distribution(document.get());
    // The record starts with values that differ from those of a new pane. A setting that the store
    // passed over would keep its old value and fail below, such as a subject still at 3 or totals
    // still false.
    distribution.SetReportOn(3);
    distribution.SetChoices(4, 5, 2);
    distribution.SetTotals(false);
    form->Pane()->StoreIntoReport(&distribution);
    EXPECT_EQ(distribution.ReportOn(), 1);
    // Stored positions count from 1 and combo box indexes from 0, so the first entry of each list
    // is stored as 1.
    EXPECT_EQ(distribution.Choice1(), 1);
    EXPECT_EQ(distribution.Choice2(), 1);
    EXPECT_EQ(distribution.Choice3(), 1);
    EXPECT_EQ(distribution.GetPeriodStart(), kDateNotSet);
    EXPECT_EQ(distribution.GetPeriodEnd(), kDateNotSet);
    EXPECT_TRUE(distribution.Totals());
    // Stored values outside their lists.
    for (uint16_t on : {0, 9}) {
        // 0 lies below the first position and 9 beyond the last. Both must come out as defects.
        distribution.SetReportOn(on);
        distribution.SetChoices(12, 1, 1);
        form->Pane()->LoadFromReport(&distribution);
        EXPECT_TRUE(Checked(form->Pane(), CDistributionReportPage::kDefects));
        EXPECT_FALSE(Checked(form->Pane(), CDistributionReportPage::kReportedBy));
        // 12 is beyond the list as well. The combo box must fall back to its first entry and not
        // be left without one, which Qt would report as -1.
        EXPECT_EQ(form->Pane()->GetDlgItem<QComboBox>(CDistributionReportPage::kChoice1)
                      ->currentIndex(),
                  0);
    }

    CReportForm* trendForm = NewReport(ReportKind::kTrend);
    ASSERT_NE(trendForm, nullptr);
    CReportPage* pane = trendForm->Pane();
    pane->GetDlgItem<QAbstractButton>(CTrendReportPage::kDefects)->click();
    // On a combo box that cannot be edited, setCurrentText() picks the entry with this caption and
    // changes nothing if there is none. A caption that is not in the list would therefore show up
    // as a wrong number below.
    pane->GetDlgItem<QComboBox>(CTrendReportPage::kEventKind)->setCurrentText("Failed Verify");
    pane->GetDlgItem<QComboBox>(CTrendReportPage::kBreakdown)->setCurrentText("Resolution");
    pane->GetDlgItem<QComboBox>(CTrendReportPage::kPeriod)->setCurrentText("Weeks");
    EXPECT_FALSE(Checked(pane, CTrendReportPage::kStatus));
    CTrendReportRecord trend(document.get());
    pane->StoreIntoReport(&trend);
    // Again positions from 1: defects is stored as 2, "Failed Verify" as 4, "Resolution" as 3 and
    // "Weeks" as 2.
    EXPECT_EQ(trend.ReportOn(), 2);
    EXPECT_EQ(trend.Choice1(), 4);
    EXPECT_EQ(trend.Choice2(), 3);
    EXPECT_EQ(trend.Period(), 2);
    // 7 is outside the choices and falls back to defects, which this pane stores as 2, so the
    // fallback is not simply the first position.
    trend.SetReportOn(7);
    pane->LoadFromReport(&trend);
    EXPECT_TRUE(Checked(pane, CTrendReportPage::kDefects));
    EXPECT_FALSE(Checked(pane, CTrendReportPage::kStatus));
}

TEST_F(ReportPaneTest, AReportKeepsAFilterItsChoiceLeavesOutUntilTheUserChoosesAnother) {
    // Covers both kinds of report that have a filter, each with both reasons for which a filter is
    // not listed.
    struct Case {
        const char* what;
        bool list;
        bool privateToAlice;
    } cases[] = {{"detail, alice's private filter", false, true},
                 {"detail, a filter marked deleted", false, false},
                 {"list, alice's private filter", true, true},
                 {"list, a filter marked deleted", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t kept = UnlistedFilter(c.privateToAlice)->Id();
        // Each kind sets its filter through its own type. After that the test needs only the base
        // pointer.
        CReportRecord* report = nullptr;
        if (c.list) {
            auto* list =
                AddReport<CListReportRecord>(c.what, Id("demo"), CSharedRecord::kSharingPublic);
            list->SetFields({1, 2});
            list->SetFilterId(kept);
            report = list;
        } else {
            auto* detail =
                AddReport<CDetailReportRecord>(c.what, Id("demo"), CSharedRecord::kSharingPublic);
            detail->SetFilterId(kept);
            report = detail;
        }
        // The filter was set after AddReport(), so the report has to be written again for the file
        // to hold it before the form opens.
        ASSERT_EQ(Reports().UpdateRecord(report), dbNoError);

        // The title changed, the filter left alone: the filter is stored as it was.
        CReportForm* form = Open(report, RecordWindowMode::kEdit);
        ASSERT_NE(form, nullptr);
        CFilterPopup* choice = c.list
                                   ? dynamic_cast<CListReportPage*>(form->Pane())->FilterChoice()
                                   : dynamic_cast<CDetailReportPage*>(form->Pane())->FilterChoice();
        // The control still gives the id of the stored filter although its list has no entry for
        // it. That is how OK can write it back unchanged.
        EXPECT_EQ(choice->GetSelectedRecordId(), kept);
        // Gives OK a real change to write, so the filter has to pass through the form and into the
        // file.
        form->TitleEdit()->setFocus();
        QTest::keyClicks(form->TitleEdit(), " again");
        Click(form, form, CRecordForm::kIdOK);
        FlushDeletes();
        // Reads the report from the file and not from the object in memory. The record returned by
        // Stored() lives until the end of this statement, long enough for FilterOf() to look at
        // it.
        EXPECT_EQ(FilterOf(Stored(report->Id()).get()), kept);

        // The user picks "Not Filtered": that is stored.
        form = Open(report, RecordWindowMode::kEdit);
        ASSERT_NE(form, nullptr);
        choice = c.list ? dynamic_cast<CListReportPage*>(form->Pane())->FilterChoice()
                        : dynamic_cast<CDetailReportPage*>(form->Pane())->FilterChoice();
        choice->setFocus();
        // Home goes to the first entry, "Not Filtered". The key press is a choice by the user, and
        // only such a choice replaces the kept filter, here with 0.
        QTest::keyClick(choice, Qt::Key_Home);
        Click(form, form, CRecordForm::kIdOK);
        FlushDeletes();
        EXPECT_EQ(FilterOf(Stored(report->Id()).get()), 0u);
    }
}

TEST_F(ReportPaneTest, AListReportKeepsTheLongTextFieldsThePaneDoesNotOffer) {
    // One report serves all the cases, and each of them starts from the same stored fields.
    auto* list =
        AddReport<CListReportRecord>("Long texts", Id("demo"), CSharedRecord::kSharingPublic);
    const std::vector<uint32_t> stored = {1, 2, 6, 15, 200, 209};
    struct Case {
        const char* what;
        // What the user does in the pane before OK.
        std::function<void(CReportForm*, CListReportPage*)> act;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"OK unchanged", [](CReportForm*, CListReportPage*) {}, stored},
        {"field 6 moved up",
         [](CReportForm* form, CListReportPage* pane) {
             // Row 3 holds field 6, the third of the stored fields. Up swaps it with field 2 in
             // row 2, and the fields behind it, 200 and 209 among them, stay where they are.
             pane->Chosen()->SetSelected(3, true);
             Click(form, pane, CListReportPage::kUpButton);
         },
         {1, 6, 2, 15, 200, 209}},
        {"field 200 removed",
         [](CReportForm* form, CListReportPage* pane) {
             // Row 5 holds field 200, the one named "Description". Field 209 moves up behind 15
             // and is kept.
             pane->Chosen()->SetSelected(5, true);
             Click(form, pane, CListReportPage::kRemoveButton);
         },
         {1, 2, 6, 15, 209}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The OK of the previous case wrote its own fields, so the original ones are put back and
        // written before the form opens.
        list->SetFields(stored);
        ASSERT_EQ(Reports().UpdateRecord(list), dbNoError);
        CReportForm* form = Open(list, RecordWindowMode::kEdit);
        ASSERT_NE(form, nullptr);
        auto* pane = dynamic_cast<CListReportPage*>(form->Pane());
        ASSERT_NE(pane, nullptr);
        // Listed by their names, where they were stored; never offered.
        std::vector<std::string> names;
        // Builds the expected captions from the stored numbers, in their order, so the comparison
        // below checks names and places at once.
        for (uint32_t field : stored)
            names.push_back(FieldName(*document, static_cast<uint16_t>(field)));
        EXPECT_EQ(names[4], "Description");
        EXPECT_EQ(Texts(pane->Chosen()), names);
        EXPECT_EQ(Row(pane->Available(), "Description"), 0);
        c.act(form, pane);
        // Checked again after the action: a removed "Description" does not go over to the
        // available side, unlike an ordinary field such as Priority in the test of moving fields.
        EXPECT_EQ(Row(pane->Available(), "Description"), 0);
        Click(form, form, CRecordForm::kIdOK);
        FlushDeletes();
        // This pointer owns the record that was read back. The one below only points into it, so
        // it must stay alive until the fields have been compared.
        const std::unique_ptr<CReportRecord> written = Stored(list->Id());
        auto* kept = dynamic_cast<CListReportRecord*>(written.get());
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->GetFields(), c.expected);
    }
}

}  // namespace
