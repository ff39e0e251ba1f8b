// The defect list window on the demo project: which defects it lists, how it follows adds, changes
// and filters, what Enter, a double click and the row menu do, and the columns of its menu.
#include "ui/lists/DefectListFrame.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <fstream>
#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include "fakes/FakeKeyState.h"
#include "platform/KeyState.h"
#include "records/defects/ClosedState.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/AccessControl.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "ui/defects/DefectsFixture.h"
#include "ui/lists/FilterListFrame.h"
#include "ui/framework/lists/ListIcons.h"
#include "ui/records/FilterCriterionPanes.h"
#include "ui/records/FilterForm.h"
#include "ui/records/FilterFrame.h"
#include "ui/records/FilterPopup.h"

namespace {

using defects_test::DefectsFixture;

class DefectListWindowTest : public DefectsFixture {
protected:
    void SetUp() override {
        DefectsFixture::SetUp();
        platform::SetKeyState(&keys_);
    }
    void TearDown() override {
        platform::SetKeyState(nullptr);
        DefectsFixture::TearDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    CDefectListFrame& Open() {
        frame_ = new CDefectListFrame;
        frame_->Setup(Document(), 201, 128, nullptr);
        frame_->SetTable(&Defects());
        Document().SetListFrame(ListWindowKind::kDefects, frame_);
        frame_->resize(800, 400);
        return *frame_;
    }
    std::vector<int32_t> ListedNumbers() {
        std::vector<int32_t> numbers;
        for (CDefectRecord* d : frame_->GetListedDefects()) numbers.push_back(d->GetNumber());
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }
    CDefectRecord& D(int32_t number) { return *DefectNumbered(number); }
    // count more defects, numbered from 100 in steps of step, stored.
    void AddExtraDefects(int count, int step) {
        for (int i = 0; i < count; ++i) {
            auto defect = std::make_unique<CDefectRecord>(&Document());
            defect->SetSummary("Extra " + std::to_string(100 + step * i));
            defect->SetNumber(100 + step * i);
            ASSERT_EQ(Defects().AddRecord(defect.get()), dbNoError);
            defect.release();
        }
    }
    uint32_t UserId(std::string_view login) {
        CUserRecord* user = Document().Users().FindByLoginName(login);
        return user != nullptr ? user->Id() : 0;
    }
    // A public filter passing defect numbers from..thru.
    CFilterRecord& AddNumberFilter(const std::string& name, int32_t from, int32_t thru) {
        auto filter = std::make_unique<CFilterRecord>(&Document());
        filter->SetName(name);
        filter->SetSharing(CFilterRecord::kSharingPublic);
        filter->Restrictions().defectNumber = {1, from, thru};
        EXPECT_EQ(Document().Filters().AddRecord(filter.get()), dbNoError);
        CFilterRecord* added = filter.release();
        Document().NotifyFilterAdded(added);
        return *added;
    }
    // The user picks the filter's entry in the choice.
    void Choose(uint32_t filterId) {
        CFilterPopup* choice = frame_->Pane()->FilterChoice();
        choice->SelectRecordId(filterId);
        emit choice->activated(choice->currentIndex());
    }

    // A new defect numbered number, first reported by the user reporter, stored and announced as
    // every add (New Defect, the imports, the web, another station) announces it.
    CDefectRecord& AddAnnounced(int32_t number, uint32_t reporter) {
        auto defect = std::make_unique<CDefectRecord>(&Document());
        defect->SetSummary("Added " + std::to_string(number));
        defect->SetNumber(number);
        auto entry = std::make_unique<CReportedByEntry>(&Document());
        entry->SetReporter(reporter);
        EXPECT_TRUE(defect->AddReportedByEntry(std::move(entry)));
        EXPECT_EQ(Defects().AddRecord(defect.get()), dbNoError);
        CDefectRecord* added = defect.release();
        Document().NotifyDefectAdded(added);
        return *added;
    }
    bool Listed(const CRecord& record) {
        const std::vector<CRecord*> rows = frame_->GetRecords();
        return std::find(rows.begin(), rows.end(), &record) != rows.end();
    }
    // The middle of the cell of row and column (1-based) in the list's viewport.
    static QPoint Cell(CRecordListView& view, int row, int column) {
        return view.visualRect(view.model()->index(row - 1, column - 1)).center();
    }
    // The middle of heading column (1-based) in the header's viewport.
    static QPoint Heading(CRecordListView& view, int column) {
        QHeaderView* header = view.horizontalHeader();
        return QPoint(header->sectionViewportPosition(column - 1) + header->sectionSize(column - 1) / 2,
                      header->height() / 2);
    }
    // Closes the list window and lets it go.
    void CloseList() {
        frame_->Close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frame_ = nullptr;
    }

    fakes::FakeKeyState keys_;
    CDefectListFrame* frame_ = nullptr;
};

TEST_F(DefectListWindowTest, TheButtonsShowTheirCommandsIcons) {
    Open();
    defects_test::ExpectListButtonIcons(*frame_->Pane());
}

TEST_F(DefectListWindowTest, ListsWhatPassesTheFilterTheGroupAndTheDeletionMark) {
    Open();
    EXPECT_EQ(ListedNumbers(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(frame_->Pane()->FilterChoice()->itemText(0).toStdString(), "Not Filtered");

    CFilterRecord& low = AddNumberFilter("Low", 1, 3);
    Choose(low.Id());
    EXPECT_EQ(ListedNumbers(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(frame_->CurrentFilterId(), low.Id());

    // A deleted defect is never listed; a filter that nothing passes lists nothing.
    D(2).SetDeleted(true);
    frame_->RefilterAll();
    EXPECT_EQ(ListedNumbers(), (std::vector<int32_t>{1, 3}));
    CFilterRecord& none = AddNumberFilter("None", 100, 200);
    Choose(none.Id());
    EXPECT_TRUE(ListedNumbers().empty());

    // A group limited to its members' own defects sees only those they reported first, even
    // under "Not Filtered".
    Choose(0);
    CUserRecord* demo = Document().GetAccessControl()->GetCurrentUser();
    ASSERT_NE(demo->GetGroupRecord(), nullptr);
    demo->GetGroupRecord()->SetLimitedToOwnDefects(true);
    frame_->RefilterAll();
    for (CDefectRecord* defect : frame_->GetListedDefects()) {
        EXPECT_EQ(defect->GetFoundById(), demo->Id());
    }
    std::vector<int32_t> own;
    for (int32_t n : {1, 3, 4, 5, 6}) {
        if (D(n).GetFoundById() == demo->Id()) own.push_back(n);
    }
    EXPECT_EQ(ListedNumbers(), own);
    demo->GetGroupRecord()->SetLimitedToOwnDefects(false);
}

// A listed defect tells the list of its changes and deletion through its child link: every fill,
// whichever defects it keeps, drops or takes in, leaves exactly the listed ones linked, once.
TEST_F(DefectListWindowTest, EachFillLeavesExactlyTheListedDefectsLinkedToTheList) {
    Open();
    CFilterRecord& low = AddNumberFilter("Low", 1, 3);
    CFilterRecord& middle = AddNumberFilter("Middle", 3, 5);
    const IRecordListFrame* link = frame_;
    const auto expectLinks = [&](const char* step) {
        SCOPED_TRACE(step);
        const std::vector<CDefectRecord*> listed = frame_->GetListedDefects();
        for (uint32_t i = 1; i <= Defects().Count(); ++i) {
            CRecord* defect = Defects().RecordAt(i);
            const bool isListed = std::count(listed.begin(), listed.end(), defect) == 1;
            EXPECT_EQ(defect->GetChildList().IndexOf(link) != 0, isListed) << i;
            EXPECT_LE(defect->GetChildList().Count(), 1u) << i;
        }
    };
    expectLinks("not filtered");
    const struct {
        uint32_t filter;
        const char* step;
    } steps[] = {
        {low.Id(), "low"},         {low.Id(), "low again"}, {middle.Id(), "middle"},
        {0, "not filtered again"}, {middle.Id(), "middle again"},
    };
    for (const auto& step : steps) {
        frame_->SetFilterChoice(step.filter);
        frame_->RefilterAll();
        expectLinks(step.step);
    }
    D(4).SetDeleted(true);
    frame_->RefilterAll();
    EXPECT_EQ(ListedNumbers(), (std::vector<int32_t>{3, 5}));
    expectLinks("a deleted one");
}

TEST_F(DefectListWindowTest, AChangedDefectFindsItsRowAndTheSelectionStays) {
    Open();
    CFilterRecord& low = AddNumberFilter("Low", 1, 3);
    Choose(low.Id());
    CRecordListView* view = frame_->ListView();
    frame_->SelectRecords(std::vector<CRecord*>{&D(1)}, false);

    // 5 now passes: it appears at its sorted place; 3 stops passing and leaves.
    D(5).SetNumber(2);
    Document().NotifyDefectChanged(&D(2), 0);
    CDefectRecord* five = nullptr;
    for (uint32_t i = 1; i <= Defects().Count(); ++i) {
        auto* d = static_cast<CDefectRecord*>(Defects().RecordAt(i));
        if (d->GetNumber() == 2 && d->GetState() == kStateClosed) five = d;
    }
    ASSERT_NE(five, nullptr);
    frame_->UpdateRecord(five);
    D(3).SetNumber(30);
    frame_->UpdateRecord(&D(30));
    const std::vector<CRecord*> rows = frame_->GetRecords();
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_NE(std::find(rows.begin(), rows.end(), five), rows.end());
    EXPECT_EQ(std::find(rows.begin(), rows.end(), &D(30)), rows.end());
    // The rows are the collection's sorted order.
    std::vector<CRecord*> sorted = rows;
    frame_->Collection()->Sort();
    EXPECT_EQ(frame_->GetRecords(), sorted);
    EXPECT_EQ(frame_->GetSelectedRecords(), std::vector<CRecord*>{&D(1)});
    EXPECT_EQ(view->RowCount(), 3);

    // A deleted-marked defect changes nothing here.
    D(1).SetDeleted(true);
    frame_->UpdateRecord(&D(1));
    EXPECT_EQ(frame_->GetRecords().size(), 3u);
    D(1).SetDeleted(false);

    // An empty list takes a defect that comes to pass.
    CFilterRecord& high = AddNumberFilter("High", 50, 60);
    Choose(high.Id());
    ASSERT_TRUE(frame_->GetRecords().empty());
    D(4).SetNumber(55);
    frame_->UpdateRecord(&D(55));
    EXPECT_EQ(frame_->GetRecords(), std::vector<CRecord*>{&D(55)});
    EXPECT_EQ(view->RowCount(), 1);
}

TEST_F(DefectListWindowTest, AChangeInALongScrolledListKeepsTheSelectionAndTheTopRow) {
    AddExtraDefects(34, 1);
    Open();
    frame_->resize(600, 260);
    frame_->show();
    CRecordListView* view = frame_->ListView();
    ASSERT_EQ(view->RowCount(), 40);
    const std::vector<CRecord*> rows = frame_->GetRecords();
    const std::vector<CRecord*> selected = {rows[20], rows[25]};
    frame_->SelectRecords(selected, false);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    const int top = view->verticalScrollBar()->value();
    ASSERT_GT(top, 0);

    // The first row's defect changes so that it sorts last (the list sorts by number).
    auto* first = static_cast<CDefectRecord*>(rows[0]);
    first->SetNumber(999);
    frame_->UpdateRecord(first);
    EXPECT_EQ(frame_->GetRecords().back(), first);
    EXPECT_EQ(view->RowCount(), 40);
    EXPECT_EQ(frame_->GetSelectedRecords(), selected);
    EXPECT_EQ(view->verticalScrollBar()->value(), top);
}

TEST_F(DefectListWindowTest, AChangedRowLandsWhereAFullSortPutsIt) {
    // Extras numbered 100, 102, .. leave gaps, so a change of the sort key may keep the row
    // between its neighbours or move it; the list sorts by number, ties by id.
    AddExtraDefects(30, 2);
    Open();
    frame_->resize(600, 260);
    frame_->show();
    CRecordListView* view = frame_->ListView();
    const int rowCount = view->RowCount();
    ASSERT_EQ(rowCount, 36);
    const std::vector<CRecord*> selected = {&D(110), &D(140)};
    frame_->SelectRecords(selected, false);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    const int top = view->verticalScrollBar()->value();

    struct Change {
        int32_t number;
        const char* summary;  // null: the summary stays
        int32_t newNumber;
        bool stays;  // the row keeps its place, selection and scroll unasked
    };
    const Change changes[] = {
        {120, "A new summary", 120, true},
        {122, nullptr, 123, true},    // a new key still between 120 and 124
        {124, nullptr, 999, false},   // to the end
        {130, nullptr, -5, false},    // to the front
        {132, nullptr, 150, false},   // onto a neighbour's key: the ids decide
        {134, nullptr, 1, false},     // onto the demo's first key
        {110, nullptr, 157, false},   // a selected row moves
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.number);
        CDefectRecord& defect = D(change.number);
        const int32_t was = static_cast<int32_t>(frame_->Collection()->IndexOf(&defect));
        if (change.summary != nullptr) defect.SetSummary(change.summary);
        defect.SetNumber(change.newNumber);
        Document().NotifyDefectChanged(&defect, 1);
        const std::vector<CRecord*> rows = frame_->GetRecords();
        frame_->Collection()->Sort();
        EXPECT_EQ(rows, frame_->GetRecords());
        EXPECT_EQ(view->RowCount(), rowCount);
        for (int row = 1; row <= rowCount; ++row) {
            ASSERT_EQ(view->RecordOfRow(row), rows[row - 1]);
        }
        if (change.stays) {
            EXPECT_EQ(static_cast<int32_t>(frame_->Collection()->IndexOf(&defect)), was);
        }
        std::vector<CRecord*> expected = selected;
        std::sort(expected.begin(), expected.end(), [&](CRecord* a, CRecord* b) {
            return frame_->Collection()->IndexOf(a) < frame_->Collection()->IndexOf(b);
        });
        EXPECT_EQ(frame_->GetSelectedRecords(), expected);
        EXPECT_EQ(view->verticalScrollBar()->value(), top);
    }
}

TEST_F(DefectListWindowTest, FilterChoicesRefillOnlyOnChangeAndShiftShowsTheDeleted) {
    Open();
    CFilterRecord& low = AddNumberFilter("Low", 1, 3);
    Choose(low.Id());
    ASSERT_EQ(ListedNumbers(), (std::vector<int32_t>{1, 2, 3}));
    // Re-choosing the current filter does not refill: a change no notice told stays unseen.
    D(1).SetNumber(40);
    Choose(low.Id());
    EXPECT_EQ(frame_->GetRecords().size(), 3u);
    D(40).SetNumber(1);

    // Removing the filter in use leaves the list unfiltered.
    frame_->OnFilterRemoved(&low);
    EXPECT_EQ(frame_->CurrentFilterId(), 0u);
    EXPECT_EQ(frame_->Pane()->FilterChoice()->currentIndex(), 0);
    EXPECT_EQ(ListedNumbers(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));

    // With Shift held a filter chosen by the user lists the deleted defects after the message;
    // a refill a notice starts does not, Shift or not.
    D(6).SetDeleted(true);
    frame_->Refresh(true);
    EXPECT_EQ(ListedNumbers(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    keys_.shift = true;
    frame_->Refresh(true);
    EXPECT_EQ(ListedNumbers(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(prompts_.Shown().empty());
    prompts_.Expect(platform::PromptAnswer::Ok);
    Choose(0);
    ASSERT_EQ(prompts_.Shown().size(), 1u);
    EXPECT_EQ(prompts_.Shown()[0].text, "Defects marked for deletion will appear in the defect list.");
    EXPECT_EQ(ListedNumbers(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(D(6).IsDeleted());
}

TEST_F(DefectListWindowTest, EnterOpensByTheDoubleClickOptionAndOneOpensAmongAll) {
    Open();
    struct Case {
        bool doubleClickEdits;
        RecordWindowMode mode;
        bool viewBold;
    } cases[] = {{true, RecordWindowMode::kEdit, false}, {false, RecordWindowMode::kView, true}};
    for (const Case& c : cases) {
        Document().SetDoubleClickEdits(c.doubleClickEdits);
        frame_->UpdateFonts();
        recordWindows_.openedWindows.clear();
        const std::vector<CRecord*> all = frame_->GetRecords();
        frame_->SelectRecords(std::vector<CRecord*>{all[3]}, false);
        frame_->OnBroadcast(CRecordListFrame::kOpenBroadcast, nullptr);
        ASSERT_EQ(recordWindows_.openedWindows.size(), 1u);
        EXPECT_EQ(recordWindows_.openedWindows[0].mode, c.mode);
        EXPECT_EQ(recordWindows_.openedWindows[0].records, all);
        EXPECT_EQ(recordWindows_.openedWindows[0].position, 4);
        auto* view = frame_->Pane()->GetDlgItem<QAbstractButton>(CDefectButtonPane::kViewButton);
        auto* edit = frame_->Pane()->GetDlgItem<QAbstractButton>(CDefectButtonPane::kEditButton);
        EXPECT_EQ(view->font().bold(), c.viewBold);
        EXPECT_EQ(edit->font().bold(), !c.viewBold);
    }
    // Three selected open with those three, the first first.
    recordWindows_.openedWindows.clear();
    const std::vector<CRecord*> all = frame_->GetRecords();
    const std::vector<CRecord*> three = {all[0], all[2], all[5]};
    frame_->SelectRecords(three, false);
    frame_->ViewItems();
    ASSERT_EQ(recordWindows_.openedWindows.size(), 1u);
    EXPECT_EQ(recordWindows_.openedWindows[0].records, three);
    EXPECT_EQ(recordWindows_.openedWindows[0].position, 1);
}

TEST_F(DefectListWindowTest, ADoubleClickOnARowOpensItAsTheDoubleClickOptionSays) {
    Open();
    frame_->show();
    CRecordListView* view = frame_->ListView();
    const struct {
        bool doubleClickEdits;
        RecordWindowMode mode;
    } cases[] = {{true, RecordWindowMode::kEdit}, {false, RecordWindowMode::kView}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doubleClickEdits);
        Document().SetDoubleClickEdits(c.doubleClickEdits);
        recordWindows_.openedWindows.clear();
        const std::vector<CRecord*> all = frame_->GetRecords();
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, Cell(*view, 4, 3));
        ASSERT_EQ(recordWindows_.openedWindows.size(), 1u);
        EXPECT_EQ(recordWindows_.openedWindows[0].mode, c.mode);
        EXPECT_EQ(recordWindows_.openedWindows[0].records, all);
        EXPECT_EQ(recordWindows_.openedWindows[0].position, 4);
    }
    // Below the last row there is nothing to open.
    recordWindows_.openedWindows.clear();
    const QPoint below(Cell(*view, 6, 3).x(), view->viewport()->height() - 4);
    ASSERT_GT(below.y(), view->visualRect(view->model()->index(5, 2)).bottom());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, below);
    EXPECT_TRUE(recordWindows_.openedWindows.empty());
}

// A defect added while the list is open is listed only when the list's fill would list it.
TEST_F(DefectListWindowTest, AnAddedDefectIsListedOnlyWhenAFillWouldListIt) {
    CUserRecord* demo = Document().GetAccessControl()->GetCurrentUser();
    ASSERT_NE(demo, nullptr);
    ASSERT_NE(demo->GetGroupRecord(), nullptr);
    const uint32_t bob = UserId("bob");
    ASSERT_NE(bob, 0u);
    // Numbers the demo's defects do not take, so that no added one shares a key with them.
    CFilterRecord& listFilter = AddNumberFilter("Up to 20", 1, 20);
    CFilterRecord& groupFilter = AddNumberFilter("Up to 30", 1, 30);
    enum class Limit { kListFilter, kOwnDefects, kGroupFilter };
    const struct {
        const char* what;
        Limit limit;
        int32_t number;
        bool bobs;  // else demo's
        bool listed;
    } cases[] = {
        {"passes the list's filter", Limit::kListFilter, 15, false, true},
        {"fails the list's filter", Limit::kListFilter, 50, false, false},
        {"another's, own defects only", Limit::kOwnDefects, 16, true, false},
        {"the user's own, own defects only", Limit::kOwnDefects, 17, false, true},
        {"fails the group's filter", Limit::kGroupFilter, 51, false, false},
        {"another's that passes the group's filter", Limit::kGroupFilter, 25, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        demo->GetGroupRecord()->SetLimitedToOwnDefects(c.limit == Limit::kOwnDefects);
        demo->GetGroupRecord()->SetFilterId(c.limit == Limit::kGroupFilter ? groupFilter.Id() : 0);
        Open();
        Choose(c.limit == Limit::kListFilter ? listFilter.Id() : 0);
        CDefectRecord& added = AddAnnounced(c.number, c.bobs ? bob : demo->Id());
        EXPECT_EQ(Listed(added), c.listed);
        EXPECT_EQ(added.GetChildList().IndexOf(static_cast<IRecordListFrame*>(frame_)) != 0,
                  c.listed);
        EXPECT_EQ(frame_->ListView()->RowCount(), static_cast<int>(frame_->GetRecords().size()));
        // A fill lists the same defects in the same rows.
        const std::vector<CRecord*> rows = frame_->GetRecords();
        frame_->RefilterAll();
        EXPECT_EQ(frame_->GetRecords(), rows);
        CloseList();
    }
    demo->GetGroupRecord()->SetLimitedToOwnDefects(false);
    demo->GetGroupRecord()->SetFilterId(0);
}

// Every bulk command ends with a refill: it keeps the order the user chose, also when the column
// sorted by has gone or shows another field.
TEST_F(DefectListWindowTest, ARefillKeepsTheChosenOrderWhateverBecameOfItsColumn) {
    const struct {
        const char* submenu;  // null: the command is on the menu itself
        const char* command;
        int columns;
        int sortColumn;
    } cases[] = {
        {nullptr, "Remove Column", 5, 0},
        {"General", "Type", 6, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Open();
        frame_->show();
        CRecordListView* view = frame_->ListView();
        ASSERT_EQ(view->GetColumn(3)->caption, "Summary");
        QTest::mouseClick(view->horizontalHeader()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          Heading(*view, 3));
        ASSERT_EQ(view->PrimarySortColumn(), 3);
        const std::vector<CRecord*> bySummary = frame_->GetRecords();
        std::vector<CRecord*> byId = bySummary;
        std::sort(byId.begin(), byId.end(), [](CRecord* a, CRecord* b) { return a->Id() < b->Id(); });
        ASSERT_NE(bySummary, byId) << "the demo's summaries must not stand in id order";

        // The header's menu on Summary.
        QWidget* header = view->horizontalHeader()->viewport();
        QContextMenuEvent menuAt(QContextMenuEvent::Mouse, Heading(*view, 3),
                                 header->mapToGlobal(Heading(*view, 3)));
        QApplication::sendEvent(header, &menuAt);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QMenu* holder = menu;
        for (QAction* action : menu->actions()) {
            if (c.submenu != nullptr && action->text() == c.submenu) holder = action->menu();
        }
        ASSERT_NE(holder, nullptr);
        QAction* chosen = nullptr;
        for (QAction* action : holder->actions()) {
            if (action->text() == c.command) chosen = action;
        }
        ASSERT_NE(chosen, nullptr);
        chosen->trigger();
        menu->close();
        ASSERT_EQ(view->GetColumnCount(), c.columns);
        ASSERT_EQ(view->PrimarySortColumn(), c.sortColumn);
        EXPECT_EQ(frame_->GetRecords(), bySummary);

        // Assign on the first row of an open defect, to bob.
        int row = 1;
        while (IsClosedState(static_cast<CDefectRecord*>(view->RecordOfRow(row))->GetState())) ++row;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, Cell(*view, row, 2));
        ASSERT_EQ(frame_->GetSelectedRecords(), std::vector<CRecord*>{bySummary[row - 1]});
        const uint32_t bob = UserId("bob");
        recordWindows_.eventDialogs.clear();
        recordWindows_.eventDialogAnswers.Push(kEventDialogOk);
        recordWindows_.onEventDialog = [&](CDefectEvent& event) { event.SetUser(bob); };
        ASSERT_TRUE(frame_->OnCmdMsg(defect_command::kAssign, nullptr));
        ASSERT_EQ(recordWindows_.eventDialogs.size(), 1u);
        EXPECT_EQ(frame_->GetRecords(), bySummary);
        CloseList();
    }
}

// The filter list deletes its selection in list order and tells the document of the last one:
// the defect list leaves a current filter that went with it whichever came last.
TEST_F(DefectListWindowTest, DeletingTheCurrentFilterWithOthersLeavesTheListNotFiltered) {
    enum Filter { kBefore, kCurrent, kAfter };
    const struct {
        const char* what;
        std::vector<Filter> deleted;
    } cases[] = {
        {"alone", {kCurrent}},
        {"with one before it", {kBefore, kCurrent}},
        {"with one after it", {kCurrent, kAfter}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        // Named so that the filter list shows them in this order.
        CFilterRecord* filters[] = {&AddNumberFilter(std::string("A ") + c.what, 1, 2),
                                    &AddNumberFilter(std::string("B ") + c.what, 1, 3),
                                    &AddNumberFilter(std::string("C ") + c.what, 1, 4)};
        Choose(filters[kCurrent]->Id());
        ASSERT_EQ(ListedNumbers(), (std::vector<int32_t>{1, 2, 3}));

        auto* list = new CFilterListFrame;
        list->Setup(Document(), 0, 0, nullptr);
        list->SetTable(&Document().Filters());
        Document().SetListFrame(ListWindowKind::kFilters, list);
        std::vector<CRecord*> chosen;
        for (Filter f : c.deleted) chosen.push_back(filters[f]);
        list->SelectRecords(chosen, false);
        ASSERT_EQ(list->GetSelectedRecords(), chosen);
        prompts_.Expect(platform::PromptAnswer::Ok);
        list->Pane()->Button(CTableButtonPane::kDeleteButton)->click();
        ASSERT_TRUE(filters[kCurrent]->IsDeleted());

        EXPECT_EQ(frame_->CurrentFilter(), nullptr);
        EXPECT_EQ(frame_->CurrentFilterId(), 0u);
        EXPECT_EQ(frame_->Pane()->FilterChoice()->currentIndex(), 0);
        EXPECT_EQ(frame_->Pane()->FilterChoice()->currentText().toStdString(), "Not Filtered");
        EXPECT_EQ(ListedNumbers(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(Document().GetUserSettings().defectFilterId, 0u);

        list->Close();
        CloseList();
    }
}

// The filter window a New Filter runs, while it is open.
CFilterFrame* OpenFilterWindow() {
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* frame = dynamic_cast<CFilterFrame*>(widget);
        if (frame != nullptr && !frame->IsClosed()) return frame;
    }
    return nullptr;
}

// Runs New Filter from its button; act works the filter window while it runs modally. A window
// act leaves open is closed after a failure, so that the run ends.
void RunNewFilter(QAbstractButton& button, const std::function<void(CFilterFrame&)>& act) {
    bool acted = false;
    QTimer::singleShot(0, [&] {
        CFilterFrame* window = OpenFilterWindow();
        ASSERT_NE(window, nullptr) << "New Filter opened no filter window";
        EXPECT_EQ(window->GetModal(), 1);
        EXPECT_EQ(window->FilterForm().Mode(), 3);
        acted = true;
        act(*window);
        if (!window->IsClosed()) {
            ADD_FAILURE() << "the filter window stayed open";
            window->CloseFrame();
        }
    });
    button.click();
    EXPECT_TRUE(acted);
    EXPECT_EQ(OpenFilterWindow(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(DefectListWindowTest, NewFilterAddsOneFilterInAModalWindowAndTheListAppliesIt) {
    Open();
    auto* button = dynamic_cast<platform::CIconButton*>(
        frame_->Pane()->GetDlgItem(CDefectButtonPane::kNewFilterButton));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisibleTo(frame_->Pane()));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), "New Filter");
    EXPECT_EQ(button->icon().pixmap(12, 12).toImage(),
              QIcon(ListIcon(242)).pixmap(12, 12).toImage());
    const uint32_t before = Document().Filters().Count();

    RunNewFilter(*button, [](CFilterFrame& window) {
        CFilterForm& form = window.FilterForm();
        form.NameEdit()->setText("Low");
        form.RestrictBy()->setCurrentIndex(0);
        emit form.RestrictBy()->activated(0);
        auto* range = dynamic_cast<CNumberRangePane*>(form.CurrentPane());
        ASSERT_NE(range, nullptr);
        range->GetDlgItem<QAbstractButton>(CNumberRangePane::kIdOn)->click();
        range->GetDlgItem<QLineEdit>(CNumberRangePane::kIdFrom)->setText("1");
        range->GetDlgItem<QLineEdit>(CNumberRangePane::kIdTo)->setText("3");
        form.GetDlgItem<QAbstractButton>(1047)->click();
    });
    ASSERT_EQ(Document().Filters().Count(), before + 1);
    CFilterRecord* low = Document().Filters().FindNameClash("Low", 0, UserId("demo"));
    ASSERT_NE(low, nullptr);
    // The choice names the new filter and the list applies it, as if the user had chosen it.
    EXPECT_EQ(frame_->CurrentFilterId(), low->Id());
    EXPECT_EQ(frame_->CurrentFilter(), low);
    EXPECT_EQ(frame_->Pane()->FilterChoice()->GetSelectedRecordId(), low->Id());
    EXPECT_EQ(ListedNumbers(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(Document().GetUserSettings().defectFilterId, low->Id());

    // Cancel and the close button end the window with nothing added and the list as it was.
    const std::pair<const char*, std::function<void(CFilterFrame&)>> ends[] = {
        {"Cancel", [](CFilterFrame& w) {
             w.FilterForm().NameEdit()->setText("Unused");
             w.FilterForm().GetDlgItem<QAbstractButton>(1046)->click();
         }},
        {"close button", [](CFilterFrame& w) {
             w.FilterForm().NameEdit()->setText("Unused");
             w.close();
         }},
    };
    for (const auto& [what, end] : ends) {
        SCOPED_TRACE(what);
        RunNewFilter(*button, end);
        EXPECT_EQ(Document().Filters().Count(), before + 1);
        EXPECT_EQ(frame_->CurrentFilter(), low);
        EXPECT_EQ(ListedNumbers(), (std::vector<int32_t>{1, 2, 3}));
    }
}

TEST_F(DefectListWindowTest, NewFilterNeedsTheRightToAddFilters) {
    // alice logs in, her group denying the right to add filters.
    CUserRecord* alice = Document().Users().FindByLoginName("alice");
    ASSERT_NE(alice, nullptr);
    ASSERT_NE(alice->GetGroupRecord(), nullptr);
    const int32_t right = 18;
    alice->GetGroupRecord()->GetDisabledRights().InsertAt(1, CDynamicArray::kEndIndex, &right);
    ASSERT_EQ(Document().LogIn("alice", "alice"), 0);
    ASSERT_FALSE(Document().MayAddFilters());
    Open();
    auto* button = frame_->Pane()->GetDlgItem<QAbstractButton>(CDefectButtonPane::kNewFilterButton);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled());
    bool opened = false;
    QTimer::singleShot(0, [&] {
        if (CFilterFrame* window = OpenFilterWindow()) {
            opened = true;
            window->CloseFrame();
        }
    });
    frame_->NewFilter();
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
    EXPECT_EQ(frame_->CurrentFilterId(), 0u);
}

TEST_F(DefectListWindowTest, TheRowMenuShowsEachCommandsStateAndChosenColumnsReadFromTheLeft) {
    Open();
    frame_->SelectRecords(std::vector<CRecord*>{&D(3)}, false);  // fixed
    QMenu* menu = frame_->BuildRowMenu(frame_);
    EXPECT_EQ(menu->title().toStdString(), "&Defect Actions");
    std::map<uint32_t, bool> enabled;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) enabled[action->data().toUInt()] = action->isEnabled();
    }
    EXPECT_EQ(enabled.size(), 15u);
    EXPECT_TRUE(enabled[32789]);
    EXPECT_TRUE(enabled[32808]);   // verify takes a fixed defect
    EXPECT_FALSE(enabled[32807]);  // fix does not
    EXPECT_FALSE(enabled[32810]);  // nor re-open
    EXPECT_FALSE(enabled[32813]);
    EXPECT_FALSE(enabled[32957]);  // numbered already
    delete menu;

    CDefectListView* view = frame_->DefectView();
    ASSERT_TRUE(view->SetColumn(3, 1));
    EXPECT_EQ(view->GetColumn(3)->fieldId, 1);
    EXPECT_EQ(view->GetColumn(3)->caption, "No.");
    EXPECT_EQ(view->GetColumn(3)->format, 129);
    EXPECT_EQ(view->GetColumnCount(), 6);
}

TEST_F(DefectListWindowTest, FilesDroppedOnTheListBecomeDefects) {
    Open();
    frame_->show();
    const std::string text = dir_.File("dropped.txt");
    std::ofstream(text) << "Subject: From a drop\r\n\r\nIt broke.\r\n";
    const uint32_t before = LiveDefectCount();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(text))});
    QWidget* target = frame_->DefectView()->viewport();
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    ASSERT_TRUE(target->acceptDrops());
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QApplication::sendEvent(target, &drop);
    EXPECT_EQ(LiveDefectCount(), before + 1);
    const std::vector<CRecord*> rows = frame_->GetRecords();
    EXPECT_EQ(rows.size(), before + 1);
    EXPECT_EQ(mail_.deliveries, 1);
}

}  // namespace
