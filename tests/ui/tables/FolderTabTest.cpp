/*
 * Checks a tab control that builds its pages from dialog templates and puts their controls
 * straight into its host window, as its own siblings. Each template contains a marker with the tab
 * control's id, and the other controls are placed by their offset from it. Keys and clicks ask the
 * host's callback before a change and tell a second one afterwards, while SelectPage changes the
 * page without asking. Ids serve as object names among the host's children, so a page cannot bring
 * an id the host already uses.
 */
#include "ui/framework/FolderTabCtrl.h"

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/qt/DialogTemplate.h"
#include "platform/qt/TemplateBuilder.h"

namespace {

using platform::ControlKind;
using platform::DialogControl;
using platform::DialogTemplate;

constexpr int kTabs = 1301;

// Page templates: each holds the marker (the tab control's id) and its own controls.
const DialogControl kGeneral[] = {
    {kTabs, ControlKind::Static, 0, {10, 10, 20, 10}, ""},
    {2001, ControlKind::Edit, 0, {30, 20, 60, 12}, ""},
    {platform::kIdStatic, ControlKind::Static, 0, {10, 40, 40, 8}, "Name:"},
    {platform::kIdStatic, ControlKind::Static, 0, {10, 50, 40, 8}, "Phone:"},
};
// The marker comes last here, so its place in the template does not matter. The button starts
// hidden and has to stay so until it is asked for.
const DialogControl kNotes[] = {
    {2101, ControlKind::Edit, platform::kStyleMultiline, {0, 0, 100, 40}, ""},
    {2102, ControlKind::Button, platform::kStyleHidden, {0, 45, 40, 14}, "Clear"},
    {kTabs, ControlKind::Static, 0, {0, 0, 4, 4}, ""},
};
const DialogControl kHistory[] = {
    {kTabs, ControlKind::Static, 0, {0, 0, 4, 4}, ""},
    {2201, ControlKind::Button, 0, {5, 5, 40, 14}, "Show"},
};
const DialogControl kNoMarker[] = {
    {2301, ControlKind::Button, 0, {5, 5, 40, 14}, "Lost"},
};
// The id already taken by the host stands last, so a control that can be made comes before the
// failure and has to be undone.
const DialogControl kClash[] = {
    {kTabs, ControlKind::Static, 0, {0, 0, 4, 4}, ""},
    {2401, ControlKind::Button, 0, {5, 5, 40, 14}, "Fine"},
    {1000, ControlKind::Button, 0, {5, 25, 40, 14}, "Taken"},
};
// Again the failure comes late: the first button can be made, the class of the second is not
// registered.
const DialogControl kUnmakeable[] = {
    {kTabs, ControlKind::Static, 0, {0, 0, 4, 4}, ""},
    {2501, ControlKind::Button, 0, {5, 5, 40, 14}, "Made"},
    {2502, ControlKind::Custom, 0, {5, 25, 40, 14}, "", "NoSuchClass"},
};

// The controls are passed as a span, which copies nothing, so the arrays must outlive the
// template.
DialogTemplate Page(const char* caption, std::span<const DialogControl> controls) {
    return DialogTemplate{0, caption, 0, 120, 80, "MS Sans Serif", 8, controls};
}

const DialogTemplate kGeneralPage = Page("General", kGeneral);
const DialogTemplate kNotesPage = Page("Notes", kNotes);
const DialogTemplate kHistoryPage = Page("History", kHistory);

class FolderTabTest : public testing::Test {
protected:
    void SetUp() override {
        // Replacing the host also destroys the former one with its children, which lets a test
        // call SetUp again for a fresh start.
        host_ = std::make_unique<QWidget>();
        host_->resize(400, 300);
        taken_ = new QPushButton("taken", host_.get());
        // The name is how an id is recorded on a widget, so this button occupies id 1000 in the
        // host.
        taken_->setObjectName("1000");
        tabs_ = new CFolderTabCtrl(host_.get(), kTabs);
        tabs_->setGeometry(60, 30, 300, 220);
        host_->show();
        host_->activateWindow();
        // The keyboard focus checked by the tests needs an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(host_.get()));
        // Counts the questions and answers with allow_, so a test can refuse a change by clearing
        // that flag.
        tabs_->SetPageChanging([this] {
            ++asked_;
            return allow_;
        });
        tabs_->SetPageChanged([this] { ++told_; });
    }

    // Looks at direct children only, so it finds a page's control just when that control sits in
    // the host itself.
    QWidget* Control(int id) const {
        return host_->findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
    }
    // False for a control that was never made as well as for a hidden one.
    bool Shown(int id) const { return Control(id) != nullptr && Control(id)->isVisible(); }
    // Lists the names of all children in order, so a control left behind, lost or moved shows up
    // in a comparison.
    std::vector<QString> HostIds() const {
        std::vector<QString> ids;
        for (QObject* child : host_->children()) ids.push_back(child->objectName());
        return ids;
    }
    void AddThree() {
        ASSERT_EQ(tabs_->AddPage(&kGeneralPage), 0);
        ASSERT_EQ(tabs_->AddPage(&kNotesPage), 1);
        ASSERT_EQ(tabs_->AddPage(&kHistoryPage), 2);
    }
    void Key(Qt::Key key) { QTest::keyClick(tabs_, key); }

    std::unique_ptr<QWidget> host_;
    QPushButton* taken_ = nullptr;
    CFolderTabCtrl* tabs_ = nullptr;
    bool allow_ = true;
    int asked_ = 0;
    int told_ = 0;
};

TEST_F(FolderTabTest, TheFirstPageShowsAtOnceAndItsControlsStandWhereTheMarkerSays) {
    AddThree();
    EXPECT_EQ(tabs_->GetCurrentPage(), 0);
    EXPECT_TRUE(Shown(2001));
    EXPECT_FALSE(Shown(2101));
    EXPECT_FALSE(Shown(2201));
    EXPECT_EQ(asked_, 0);

    // The tab control moved one tab to the left of where it stood; the controls lie at its old
    // corner plus their offset from the marker.
    const platform::DialogUnits units(platform::TemplateFont(kGeneralPage));
    // The column of tabs takes its room on the left, so the control's edge moves from 60 to 60
    // less the tab width.
    EXPECT_EQ(tabs_->geometry().left(), 60 - tabs_->GetTabWidth());
    // The edit field is at 30,20 and the marker at 10,10 in dialog units. Both corners are
    // converted before subtracting, since converting the difference could round to another pixel.
    const QPoint offset = units.ToPixels(kGeneral[1].rect).topLeft() -
                          units.ToPixels(kGeneral[0].rect).topLeft();
    EXPECT_EQ(Control(2001)->pos(), QPoint(60, 30) + offset);
    // Titles are found whatever their case; an unknown one gives -1.
    EXPECT_EQ(tabs_->FindPage("notes"), 1);
    EXPECT_EQ(tabs_->FindPage("Nothing"), -1);
    std::string title;
    EXPECT_TRUE(tabs_->GetPageTitle(2, title));
    EXPECT_EQ(title, "History");
    EXPECT_EQ(tabs_->GetPageTitleLength(2), 7);
    // Three pages have the indexes 0 to 2, so 3 is past the end and has no title length.
    EXPECT_EQ(tabs_->GetPageTitleLength(3), 0);
}

TEST_F(FolderTabTest, KeysWrapAroundAndAHostThatRefusesKeepsThePage) {
    AddThree();
    // Left from page 0 wraps to page 2, and Right from there wraps back to 0. That makes two
    // questions and two notices.
    Key(Qt::Key_Left);
    EXPECT_EQ(tabs_->GetCurrentPage(), 2);
    EXPECT_TRUE(Shown(2201));
    EXPECT_FALSE(Shown(2001));
    Key(Qt::Key_Right);
    EXPECT_EQ(tabs_->GetCurrentPage(), 0);
    EXPECT_EQ(asked_, 2);
    EXPECT_EQ(told_, 2);

    allow_ = false;
    Key(Qt::Key_Right);
    EXPECT_EQ(tabs_->GetCurrentPage(), 0);
    EXPECT_TRUE(Shown(2001));
    // The refused change was asked about but not announced, so the count stays at two.
    EXPECT_EQ(told_, 2);
    // SelectPage asks nobody.
    EXPECT_TRUE(tabs_->SelectPage(1));
    EXPECT_EQ(tabs_->GetCurrentPage(), 1);
    EXPECT_FALSE(tabs_->SelectPage(3));
}

TEST_F(FolderTabTest, RemovingPagesKeepsOrReplacesThePageInFront) {
    const struct {
        int front;
        int removed;
        int frontAfter;
        int shownId;  // a control of the page in front afterwards
    } cases[] = {
        {1, 0, 0, 2101},  // a page before the front one: the front one stays
        {2, 2, 1, 2101},  // the last page, in front: the one before comes
        {0, 0, 0, 2101},  // the first page, in front: the next takes its place
        {0, 2, 0, 2001},  // a page after the front one: nothing changes
    };
    for (const auto& c : cases) {
        // Builds a new host for each case, so no removal carries over into the next one.
        SetUp();
        AddThree();
        tabs_->SelectPage(c.front);
        EXPECT_TRUE(tabs_->RemovePage(c.removed));
        EXPECT_EQ(tabs_->GetPageCount(), 2);
        // An index can change while the page stays: in the first case Notes remains in front but
        // drops from 1 to 0 when General goes.
        EXPECT_EQ(tabs_->GetCurrentPage(), c.frontAfter) << c.front << " " << c.removed;
        EXPECT_TRUE(Shown(c.shownId)) << c.front << " " << c.removed;
    }
    EXPECT_FALSE(tabs_->RemovePage(5));
}

TEST_F(FolderTabTest, LabelsWithoutAnIdGetIdsOfTheirOwnAndHiddenControlsWaitForTheirPage) {
    AddThree();
    // Labels that share the static id get ids counted downwards in template order, -2 for the
    // first and -3 for the second.
    ASSERT_NE(Control(-2), nullptr);
    ASSERT_NE(Control(-3), nullptr);
    EXPECT_EQ(qobject_cast<QLabel*>(Control(-2))->text(), "Name:");
    EXPECT_EQ(qobject_cast<QLabel*>(Control(-3))->text(), "Phone:");
    EXPECT_EQ(tabs_->State().pages[0]->controlIds, (std::vector<int16_t>{2001, -2, -3}));
    // The marker makes no widget of its own, so its id still leads to the tab control.
    EXPECT_EQ(Control(kTabs), tabs_);

    // The hidden Clear button of Notes: shown on request while its page is behind, it appears
    // when the page comes; the multi-line field asked hidden goes.
    tabs_->ShowPageControl(2102, 1, true);
    tabs_->ShowPageControl(2101, 1, false);
    EXPECT_FALSE(Shown(2102));
    tabs_->SelectPage(1);
    EXPECT_TRUE(Shown(2102));
    EXPECT_FALSE(Shown(2101));
    // This page is in front now, so the request takes effect at once.
    tabs_->ShowPageControl(2101, 1, true);
    EXPECT_TRUE(Shown(2101));
}

TEST_F(FolderTabTest, AClickOnATabChangesThePageAndAClickBesideTheTabsOnlyTakesTheFocus) {
    AddThree();
    // The focus is put elsewhere first, so the check below proves that the click moved it.
    taken_->setFocus();
    const QPoint beside(tabs_->GetTabWidth() + 40, 100);
    QTest::mouseClick(tabs_, Qt::LeftButton, {}, beside);
    EXPECT_EQ(tabs_->GetCurrentPage(), 0);
    EXPECT_EQ(asked_, 0);
    EXPECT_TRUE(tabs_->hasFocus());

    const QPoint third = tabs_->State().pages[2]->tabRect.center();
    QTest::mouseClick(tabs_, Qt::LeftButton, {}, third);
    EXPECT_EQ(tabs_->GetCurrentPage(), 2);
    EXPECT_EQ(told_, 1);
}

TEST_F(FolderTabTest, AFailedAddLeavesTheHostsControlsAsTheyWere) {
    ASSERT_EQ(tabs_->AddPage(&kGeneralPage), 0);
    // The host's children after one good page; every failed add has to return to exactly this
    // list.
    const std::vector<QString> before = HostIds();
    const DialogTemplate noMarker = Page("Lost", kNoMarker);
    const DialogTemplate clash = Page("Clash", kClash);
    const DialogTemplate unmakeable = Page("Broken", kUnmakeable);
    const struct {
        const DialogTemplate* page;
        int result;
    } cases[] = {
        {&noMarker, CFolderTabCtrl::kNoMarker},
        {&clash, CFolderTabCtrl::kIdInUse},
        {&unmakeable, CFolderTabCtrl::kTooManyPages},
        {nullptr, CFolderTabCtrl::kNoTemplate},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tabs_->AddPage(c.page), c.result);
        // Widgets given up with deleteLater stay children of the host until these events run, so
        // they are run before comparing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(HostIds(), before);
        EXPECT_EQ(tabs_->GetPageCount(), 1);
    }
    // Adding by number fails in the same way when no template has that number.
    EXPECT_EQ(tabs_->AddPage(987654), CFolderTabCtrl::kNoTemplate);
    // A page that fits is still taken afterwards.
    EXPECT_EQ(tabs_->AddPage(&kHistoryPage), 1);
}

TEST_F(FolderTabTest, TwentyPagesAtMost) {
    static const DialogControl marker[] = {{kTabs, ControlKind::Static, 0, {0, 0, 4, 4}, ""}};
    const DialogTemplate empty = Page("Empty", marker);
    for (int n = tabs_->GetPageCount(); n < TabControlState::kMaxPages; ++n) {
        // The same template can serve for each page, since it holds only the marker and so brings
        // no ids that could clash.
        ASSERT_EQ(tabs_->AddPage(&empty), n);
    }
    EXPECT_EQ(tabs_->AddPage(&empty), CFolderTabCtrl::kTooManyPages);
    // Every tab lies within the control's height, in as many columns as that takes.
    EXPECT_GT(tabs_->State().columnCount, 1);
    for (const auto& page : tabs_->State().pages) {
        EXPECT_LT(page->tabRect.bottom(), tabs_->height());
    }
}

TEST(FolderTabClassTest, TemplatesMakeTabControlsWhileTheClassIsRegistered) {
    static const DialogControl controls[] = {
        {kTabs, ControlKind::Custom, 0, {20, 10, 150, 100}, "", "FTTabCtrl"},
    };
    const DialogTemplate dialog{9002, "Detail", 0, 200, 120, "MS Sans Serif", 8, controls};
    ASSERT_TRUE(RegisterTabControlClass());
    EXPECT_EQ(TabControlClassFont().family(), "DejaVu Sans");
    EXPECT_EQ(TabControlClassFont().pointSize(), 8);
    {
        // The inner block destroys the first host and its tab control before the class is
        // unregistered.
        QWidget host;
        const platform::ControlMap map = platform::TemplateBuilder(dialog).Build(host);
        auto* tabs = dynamic_cast<CFolderTabCtrl*>(map.Find(kTabs));
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->AddPage(&kHistoryPage), 0);
    }
    UnregisterTabControlClass();
    QWidget host;
    const platform::ControlMap map = platform::TemplateBuilder(dialog).Build(host);
    // The same template no longer yields a tab control once its class is gone.
    EXPECT_EQ(dynamic_cast<CFolderTabCtrl*>(map.Find(kTabs)), nullptr);
}

}  // namespace
