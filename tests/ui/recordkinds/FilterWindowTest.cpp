// The filter window over a copy of the demo project (multi-user, demo logged in) and over a new
// single-user project: new filters and their sharing, the first restriction shown, the summary,
// values kept across restrictions, name checks; its criterion panes; the New Filter command.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPixmap>

#include <gtest/gtest.h>

#include "document/DBDoc.h"
#include "core/containers/Dates.h"
#include "core/services/Services.h"
#include "core/store/RecordStore.h"
#include "platform/File.h"
#include "fakes/FakeShell.h"
#include "platform/qt/MainClient.h"
#include "records/defects/SerializableArray.h"
#include "records/project/AccessControl.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/ScriptedPromptService.h"
#include "ui/framework/CheckableItemList.h"
#include "ui/framework/DateEdit.h"
#include "ui/framework/RecordPopup.h"
#include "ui/records/DemoDocument.h"
#include "ui/records/FilterCriterionPanes.h"
#include "ui/records/FilterForm.h"
#include "ui/records/FilterFrame.h"
#include "ui/records/RecordWindows.h"

namespace {

// Drives the filter window through its own widgets and checks the outcome in those widgets, in the
// filter records and in the project file. The fixture installs its shell, window opener, prompt
// service and main client as shared services, so they must outlive each window. A test opens a
// form, selects a restriction by its number starting at 1, works the pane shown for it and presses
// a form button. Closed windows are deleted only when deferred deletions are delivered, so tests
// settle before relying on a window being gone. Expected prompts are scripted before the press
// that raises them.
constexpr int16_t kPublic = CSharedRecord::kSharingPublic;
constexpr int16_t kShared = CSharedRecord::kSharingShared;
constexpr int16_t kPrivate = CSharedRecord::kSharingPrivate;

// Holds the services, the demo project and the area in which the windows open. Tests leave windows
// open freely, because the destructor removes what remains before the services and the document
// go.
class FilterWindowFixture : public testing::Test {
protected:
    FilterWindowFixture() : installed_(prompts_) {
        RegisterFrameworkControlClasses();
        Services().shell = &shell_;
        Services().recordWindows = &windows_;
        // The opener is registered here, before any test body runs, so that a request of kind
        // kFilter finds a function that builds its window.
        windows_.SetOpener(RecordWindowKind::kFilter, OpenFilterWindow);
        area_.resize(1000, 800);
        platform::SetMainClient(&area_);
    }
    // Teardown order matters: frames are destroyed first and their deferred deletions delivered,
    // while the main client, the services and the demo document still exist. Only then are the
    // global pointers cleared, as they point at members about to disappear.
    ~FilterWindowFixture() override {
        for (QMdiSubWindow* window : area_.subWindowList()) {
            if (auto* frame = dynamic_cast<CRecordFrame*>(window)) frame->Destroy();
        }
        // No event loop runs between the tests, so deferred deletions would stay queued. A null
        // receiver with this event type delivers them for every object.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::SetMainClient(nullptr);
        Services().recordWindows = nullptr;
        Services().shell = nullptr;
    }

    // Searches from the newest window back and passes over frames already destroyed, since those
    // can stay in the area's list until their deferred deletion runs. A null result is how the
    // tests recognise that the window has closed.
    CFilterFrame* LastFrame() {
        const QList<QMdiSubWindow*> windows = area_.subWindowList();
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            auto* frame = dynamic_cast<CFilterFrame*>(*it);
            if (frame != nullptr && !frame->IsDestroyed()) return frame;
        }
        return nullptr;
    }
    // Returns null both when the request is refused and when no live filter frame results, so
    // callers assert on it before use. The form belongs to its frame and must not be used after
    // the frame has been settled away.
    CFilterForm* Open(CDBDoc& document, RecordWindowMode mode, std::vector<CRecord*> records = {}) {
        RecordWindowRequest request;
        request.kind = RecordWindowKind::kFilter;
        request.document = &document;
        request.mode = mode;
        request.records = std::move(records);
        request.value = 1;
        if (!windows_.OpenRecordWindow(request)) return nullptr;
        CFilterFrame* frame = LastFrame();
        return frame != nullptr ? &frame->FilterForm() : nullptr;
    }
    CFilterForm* Open(RecordWindowMode mode, std::vector<CRecord*> records = {}) {
        return Open(demo_.Doc(), mode, std::move(records));
    }
    // A filter stored in document's table; shape sets its restrictions before the write.
    CFilterRecord* AddFilter(CDBDoc& document, const std::string& name, int16_t sharing,
                             uint32_t owner,
                             const std::function<void(FilterRestrictions&)>& shape = {}) {
        auto* filter = static_cast<CFilterRecord*>(document.Filters().CreateRecord());
        filter->SetName(name);
        filter->SetSharing(sharing);
        filter->SetOwnerId(owner);
        // The restrictions are set before AddRecord so that they are part of the first write. An
        // empty shape leaves the filter without restrictions.
        if (shape) shape(filter->Restrictions());
        EXPECT_EQ(document.Filters().AddRecord(filter), dbNoError);
        return filter;
    }
    CFilterRecord* AddFilter(const std::string& name, int16_t sharing, uint32_t owner,
                             const std::function<void(FilterRestrictions&)>& shape = {}) {
        return AddFilter(demo_.Doc(), name, sharing, owner, shape);
    }
    // Compares names exactly, including case and trailing blanks, and returns the first match in
    // table order. Record positions run from 1 to Count() inclusive.
    CFilterRecord* FindFilter(CDBDoc& document, const std::string& name) {
        CFilterTable& filters = document.Filters();
        std::string text;
        for (uint32_t n = 1; n <= filters.Count(); ++n) {
            auto* filter = static_cast<CFilterRecord*>(filters.RecordAt(n));
            filter->GetName(text);
            if (text == name) return filter;
        }
        return nullptr;
    }
    uint32_t UserId(const char* login) { return demo_.User(login)->Id(); }
    // Returns the first customer's id, or 0 if there is none. As 0 is also the value of the list
    // entry "Unknown", a test must rule it out before looking for the id in a list.
    uint32_t CustomerId() {
        CUserTable& users = demo_.Doc().Users();
        for (uint32_t n = 1; n <= users.Count(); ++n) {
            auto* person = static_cast<CUserRecord*>(users.RecordAt(n));
            if (person->IsCustomer()) return person->Id();
        }
        return 0;
    }
    // Item numbers start at 1 here, so the loop includes count() itself, unlike Qt's own row
    // indexes.
    static bool Lists(CCheckableItemList& list, uint32_t value) {
        for (int n = 1; n <= list.count(); ++n) {
            if (list.GetItemValue(n) == value) return true;
        }
        return false;
    }
    // Delivers pending deletions. Pointers to a form or pane whose window was closing are invalid
    // afterwards.
    static void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Restriction numbers start at 1 and combo box indexes at 0, so restriction 9 is index 8. Qt
    // sends activated only for a user's choice and not for setCurrentIndex, so it is emitted by
    // hand to make the form react as it would to a click.
    static void Choose(CFilterForm& form, int16_t restriction) {
        QComboBox* list = form.RestrictBy();
        list->setCurrentIndex(restriction - 1);
        emit list->activated(restriction - 1);
    }
    template <class Pane>
    static Pane* PaneOf(CFilterForm& form) {
        // The cast checks that the restriction brought up the expected kind of pane. A mismatch
        // records a failure and yields null, which callers test themselves. They also fetch the
        // pane again after each Choose instead of keeping the old pointer.
        auto* pane = dynamic_cast<Pane*>(form.CurrentPane());
        EXPECT_NE(pane, nullptr) << "restriction " << form.CurrentRestriction();
        return pane;
    }
    // The pane must really be a CDialogPane, as the static cast checks nothing. A failed ASSERT
    // leaves only this helper and the calling test goes on. Qt ignores click() on a disabled
    // button, which the view mode test relies on.
    static void Click(QWidget* pane, int id) {
        auto* button = qobject_cast<QAbstractButton*>(
            static_cast<platform::CDialogPane*>(pane)->GetDlgItem(id));
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }
    static void Press(CFilterForm& form, int id) {
        form.GetDlgItem<QAbstractButton>(id)->click();
    }
    // Returns the texts of all prompts recorded so far in this test, not only those of the last
    // action.
    std::vector<std::string> PromptTexts() const {
        std::vector<std::string> texts;
        for (const platform::Prompt& prompt : prompts_.Shown()) texts.push_back(prompt.text);
        return texts;
    }

    // Declaration order is construction order, and destruction runs backwards: the directory must
    // exist before the demo project is copied into it and outlive it, and prompts_ must exist
    // before installed_, which is built from it. The area is destroyed first of all.
    TempDir dir_;
    DemoDocument demo_{dir_};
    fakes::FakeShell shell_;
    CRecordWindows windows_;
    ScriptedPromptService prompts_;
    ScopedPromptService installed_;
    QMdiArea area_;
};

class FilterWindowTest : public FilterWindowFixture {};
class FilterPanesTest : public FilterWindowFixture {};
class NewRecordCommandsFilterTest : public FilterWindowFixture {};

// ---- The window ----------------------------------------------------------------------------------

TEST_F(FilterWindowTest, NewMultiUserFilterStartsPrivateAndIsAddedAsTheUsers) {
    CFilterForm* form = Open(RecordWindowMode::kAdd);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(LastFrame()->windowTitle().toStdString(), "Add Defect Filter");
    EXPECT_FALSE(form->ShareBox()->isHidden());
    // An unchecked box is what makes the new filter private: the test never touches it and finds
    // kPrivate stored after OK.
    EXPECT_FALSE(form->ShareBox()->isChecked());
    EXPECT_EQ(form->Summary()->text().toStdString(), "Nothing Selected");
    EXPECT_EQ(form->CurrentRestriction(), 1);
    form->NameEdit()->setText("Fresh one");
    form->DescriptionEdit()->setText("Only mine");
    Press(*form, CRecordForm::kIdOK);
    CFilterRecord* added = FindFilter(demo_.Doc(), "Fresh one");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetOwnerId(), UserId("demo"));
    EXPECT_EQ(added->GetSharing(), kPrivate);
    std::string text;
    added->GetDescription(text);
    EXPECT_EQ(text, "Only mine");
    // Add mode stays open for the next filter, cleared.
    EXPECT_EQ(LastFrame(), form->Frame());
    EXPECT_TRUE(form->NameEdit()->text().isEmpty());
    EXPECT_FALSE(form->ShareBox()->isChecked());
}

TEST_F(FilterWindowTest, AddSingleClosesAfterTheAddAndKeepsTheAddedFilter) {
    CFilterForm* form = Open(RecordWindowMode::kAddSingle);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->AddedFilter(), nullptr);
    form->NameEdit()->setText("Just this one");
    Press(*form, CRecordForm::kIdOK);
    CFilterRecord* added = FindFilter(demo_.Doc(), "Just this one");
    ASSERT_NE(added, nullptr);
    // Read before Settle, because the closing window's form may be deleted there. The filter
    // itself belongs to the table and outlives the form.
    EXPECT_EQ(form->AddedFilter(), added);
    Settle();
    EXPECT_EQ(LastFrame(), nullptr);
}

TEST_F(FilterWindowTest, SingleUserFileHidesShareAndKeepsTheTablesDefaults) {
    TempDir dir;
    platform::ManualClock clock;
    // A separate project, because the demo file is a multi-user one. The fixture's document stays
    // open beside it.
    CDBDoc single(clock);
    ASSERT_TRUE(single.CreateProject(dir.File("Single.knr"), 0));
    CFilterForm* form = Open(single, RecordWindowMode::kAdd);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->ShareBox()->isHidden());
    form->NameEdit()->setText("Solo");
    Press(*form, CRecordForm::kIdOK);
    CFilterRecord* added = FindFilter(single, "Solo");
    ASSERT_NE(added, nullptr);
    // Without logged-in users there is nobody to own the filter, so it keeps owner 0 and public
    // sharing, where the same steps in the demo project give demo's id and private.
    EXPECT_EQ(added->GetOwnerId(), 0u);
    EXPECT_EQ(added->GetSharing(), kPublic);
    // Any live filter's name clashes there, whoever made it.
    AddFilter(single, "Hers", kPrivate, 77);
    // Differs from "Hers" in case only and still clashes, although that filter is private and has
    // another owner. In a multi-user file another user's private filter would not count.
    form->NameEdit()->setText("hers");
    // The answer must be queued before the press, since the prompt is raised and answered while
    // the click is still being handled.
    prompts_.Expect(platform::PromptAnswer::Ok);
    Press(*form, CRecordForm::kIdOK);
    EXPECT_EQ(PromptTexts(),
              std::vector<std::string>{"A filter with this name already exists, please enter a unique name."});
    // The window works on the local document, which is gone before the fixture's destructor runs,
    // so it has to be destroyed and deleted here, before Close.
    LastFrame()->Destroy();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    single.Close();
}

TEST_F(FilterWindowTest, OpensOnTheFirstRestrictionInUseAndSummarisesThemInOrder) {
    CFilterRecord* both = AddFilter("Both", kPublic, UserId("demo"), [](FilterRestrictions& r) {
        r.resolution.mode = 1;
        r.severity.mode = 1;
    });
    CFilterRecord* two = AddFilter("Two", kPublic, UserId("demo"), [](FilterRestrictions& r) {
        r.resolution.mode = 1;
        r.product.mode = 1;
    });
    CFilterRecord* none = AddFilter("None", kPublic, UserId("demo"));
    CFilterRecord* late = AddFilter("Late", kPublic, UserId("demo"), [](FilterRestrictions& r) {
        r.severity.mode = 1;
        r.dateModified.mode = 2;
        r.hasReleaseNotes.mode = 1;
    });
    // The restriction shown first and the summary follow different orders. Severity is 29, the one
    // restriction that "Both" and "Late" share, and both open on it, though their summaries begin
    // with Resolution and Date Modified. "Two" opens on 3, Product, and a filter without
    // restrictions falls back to 1.
    const struct {
        CFilterRecord* filter;
        int16_t shown;
        int pane;
        const char* summary;
    } cases[] = {
        {both, 29, CItemListPane::kTemplateId, "Resolution AND Severity"},
        {two, 3, CItemListPane::kTemplateId, "Product AND Resolution"},
        {none, 1, CNumberRangePane::kTemplateId, "Nothing Selected"},
        {late, 29, CItemListPane::kTemplateId, "Date Modified AND Severity AND Has Release Notes"},
    };
    for (const auto& c : cases) {
        CFilterForm* form = Open(RecordWindowMode::kEdit, {c.filter});
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->CurrentRestriction(), c.shown);
        EXPECT_EQ(form->RestrictBy()->currentIndex(), c.shown - 1);
        EXPECT_EQ(form->CurrentPaneTemplate(), c.pane);
        EXPECT_EQ(form->Summary()->text().toStdString(), c.summary);
        // Each window is closed and deleted before the next opens, so LastFrame and the form
        // always belong to the current case.
        Press(*form, CRecordForm::kIdClose);
        Settle();
    }
    // Everything in use: the summary keeps to 254 characters, ending on a whole name.
    CFilterForm* form = Open(RecordWindowMode::kAdd);
    ASSERT_NE(form, nullptr);
    // Maps each kind of pane to a radio button that puts its restriction in use. For the yes/no
    // pane that is the second button, as the first means "Don't care". A pane kind missing here
    // makes at() throw, which fails the test.
    const std::map<int, int> onRadio = {
        {CNumberRangePane::kTemplateId, CNumberRangePane::kIdOn},
        {CTextContainsPane::kTemplateId, CTextContainsPane::kIdOn},
        {CItemListPane::kTemplateId, CItemListPane::kIdOn},
        {CTextRangePane::kTemplateId, CTextRangePane::kIdOn},
        {CYesNoPane::kTemplateId, CYesNoPane::kIdSecond},
        {CDateRestrictionPane::kTemplateId, CDateRestrictionPane::kIdBetween}};
    // Turns on all 41 restrictions in turn. Each stays in use after the next is chosen, so the
    // summary keeps growing until it reaches its limit.
    for (int16_t n = 1; n <= 41; ++n) {
        Choose(*form, n);
        Click(form->CurrentPane(), onRadio.at(form->CurrentPaneTemplate()));
    }
    const std::string summary = form->Summary()->text().toStdString();
    EXPECT_LE(summary.size(), 254u);
    // The lower bound guards against a summary cut off much too early, which the upper limit alone
    // would accept.
    EXPECT_GT(summary.size(), 200u);
    // rfind with position 0 matches only at the very start, so this is a prefix test. The check on
    // the last four characters then makes sure that no separator is left dangling where the text
    // was cut.
    EXPECT_EQ(summary.rfind("Defect Number AND Summary AND Product AND Status AND Resolution", 0), 0u)
        << summary;
    EXPECT_NE(summary.substr(summary.size() - 4), " AND");
}

TEST_F(FilterWindowTest, SwitchingRestrictionsKeepsTheEnteredValuesAndSavesThem) {
    CFilterRecord* filter = AddFilter("Work", kPublic, UserId("demo"));
    CFilterForm* form = Open(RecordWindowMode::kEdit, {filter});
    ASSERT_NE(form, nullptr);
    auto* range = PaneOf<CNumberRangePane>(*form);
    ASSERT_NE(range, nullptr);
    Click(range, CNumberRangePane::kIdOn);
    // Only the lower bound is typed. The upper one stays blank throughout, which later shows up in
    // the file as -1.
    range->GetDlgItem<QLineEdit>(CNumberRangePane::kIdFrom)->setText("10");
    Choose(*form, 2);
    auto* text = PaneOf<CTextContainsPane>(*form);
    ASSERT_NE(text, nullptr);
    Click(text, CTextContainsPane::kIdOn);
    text->GetDlgItem<QLineEdit>(CTextContainsPane::kIdText)->setText("crash");
    EXPECT_EQ(form->Summary()->text().toStdString(), "Defect Number AND Summary");
    // Going back to the first restriction must bring up what was typed, so the form has to take
    // over a pane's values when another restriction is chosen, not only when OK is pressed.
    Choose(*form, 1);
    range = PaneOf<CNumberRangePane>(*form);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->GetDlgItem<QLineEdit>(CNumberRangePane::kIdFrom)->text(), "10");
    EXPECT_TRUE(range->GetDlgItem<QLineEdit>(CNumberRangePane::kIdTo)->text().isEmpty());
    Choose(*form, 2);
    text = PaneOf<CTextContainsPane>(*form);
    EXPECT_EQ(text->GetDlgItem<QLineEdit>(CTextContainsPane::kIdText)->text(), "crash");
    Press(*form, CRecordForm::kIdOK);
    Settle();
    EXPECT_EQ(LastFrame(), nullptr) << "OK closes the edit window";

    // What the file holds now.
    demo_.Doc().Filters().ReloadRecord(filter);
    const FilterRestrictions& stored = filter->Restrictions();
    // The record was reloaded just before, so these values come from storage and not from what the
    // form left in memory. The blank upper bound reads back as -1, the mark for no limit.
    EXPECT_EQ(stored.defectNumber.mode, 1);
    EXPECT_EQ(stored.defectNumber.from, 10);
    EXPECT_EQ(stored.defectNumber.thru, -1);
    EXPECT_EQ(stored.summary.mode, 1);
    EXPECT_EQ(stored.summary.text, "crash");
    EXPECT_EQ(filter->GetSharing(), kPublic) << "Share stayed checked";
}

TEST_F(FilterWindowTest, NamesMustBeGivenAndMustNotClashWithFiltersOpenToTheUser) {
    // This one belongs to alice and is private, so demo cannot see it and its name stays free for
    // him.
    AddFilter("Open", kPrivate, UserId("alice"));
    const char* const kClash = "A filter with this name already exists, please enter a unique name.";
    const char* const kEmpty =
        "Please enter a unique name for this filter to distinguish it from other filters.";
    const struct {
        const char* name;
        bool share;
        const char* message;  // null: added
        const char* stored;
    } cases[] = {
        {"   ", true, kEmpty, nullptr},
        {"Open", true, nullptr, "Open"},   // alice's is private: demo's public one may share it
        {"Open", true, kClash, nullptr},   // a second public one may not
        {"open", false, kClash, nullptr},  // nor one that differs in case only
        {"Open ", false, kClash, nullptr},
        {"Mine ", false, nullptr, "Mine "},  // stored with its blank
        {"Mine", false, kClash, nullptr},    // which counts for nothing in a clash
    };
    CFilterForm* form = Open(RecordWindowMode::kAdd);
    ASSERT_NE(form, nullptr);
    // The cases share one window and build on each other, so their order matters: the second adds
    // demo's public "Open", with which the next three clash, and the sixth adds "Mine ", with
    // which the seventh clashes.
    for (const auto& c : cases) {
        const uint32_t before = demo_.Doc().Filters().Count();
        const size_t shown = prompts_.Shown().size();
        // Name and box are set afresh for each case, as a successful add clears the form while a
        // refused one leaves it as it was.
        form->NameEdit()->setText(c.name);
        form->ShareBox()->setChecked(c.share);
        if (c.message != nullptr) prompts_.Expect(platform::PromptAnswer::Ok);
        Press(*form, CRecordForm::kIdOK);
        if (c.message != nullptr) {
            ASSERT_EQ(prompts_.Shown().size(), shown + 1) << c.name;
            EXPECT_EQ(prompts_.Shown().back().text, c.message) << c.name;
            EXPECT_EQ(demo_.Doc().Filters().Count(), before) << c.name;
        } else {
            EXPECT_EQ(prompts_.Shown().size(), shown) << c.name;
            // The count is what proves the add. For the first "Open", the lookup by name below
            // would also be satisfied by alice's filter.
            EXPECT_EQ(demo_.Doc().Filters().Count(), before + 1) << c.name;
            EXPECT_NE(FindFilter(demo_.Doc(), c.stored), nullptr) << c.name;
        }
    }
}

TEST_F(FilterWindowTest, NameHoldsTheRecordsThirtyTwoCharactersAndEditingKeepsItsOwnName) {
    CFilterForm* form = Open(RecordWindowMode::kAdd);
    ASSERT_NE(form, nullptr);
    // The field itself cuts the 40 characters to 32, before anything is stored. The description is
    // checked only after the save, where 300 characters have become 254.
    form->NameEdit()->setText(QString(40, QChar('n')));
    EXPECT_EQ(form->NameEdit()->text().size(), 32);
    form->DescriptionEdit()->setText(QString(300, QChar('d')));
    Press(*form, CRecordForm::kIdOK);
    CFilterRecord* added = FindFilter(demo_.Doc(), std::string(32, 'n'));
    ASSERT_NE(added, nullptr);
    std::string description;
    added->GetDescription(description);
    EXPECT_EQ(description.size(), 254u);
    // The add window stays open after OK, so it is closed explicitly before the same filter is
    // opened for editing.
    Press(*form, CRecordForm::kIdClose);
    Settle();
    // Its own name is no clash when it is saved again.
    form = Open(RecordWindowMode::kEdit, {added});
    ASSERT_NE(form, nullptr);
    Press(*form, CRecordForm::kIdOK);
    Settle();
    EXPECT_TRUE(prompts_.Shown().empty());
    EXPECT_EQ(LastFrame(), nullptr);
}

TEST_F(FilterWindowTest, OnlyTheOwnersShareBoxChangesSharing) {
    const uint32_t demo = UserId("demo");
    const uint32_t alice = UserId("alice");
    enum Box { kChecked, kUnchecked, kHidden };
    // A checked box leaves a shared filter shared and turns a private one public, while an
    // unchecked box makes either a shared or a public filter private. For alice's filters the box
    // is hidden from demo, and saving must leave their sharing untouched.
    const struct {
        uint32_t owner;
        int16_t sharing;
        Box box;
        int16_t stored;
    } cases[] = {
        {demo, kShared, kChecked, kShared},  {demo, kShared, kUnchecked, kPrivate},
        {demo, kPrivate, kChecked, kPublic}, {alice, kShared, kHidden, kShared},
        {alice, kPublic, kHidden, kPublic},  {demo, kPublic, kUnchecked, kPrivate},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The running number gives each filter its own name, so that no save is refused because of
        // a clash.
        CFilterRecord* filter = AddFilter("F" + std::to_string(++n), c.sharing, c.owner);
        CFilterForm* form = Open(RecordWindowMode::kEdit, {filter});
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->ShareBox()->isHidden(), c.box == kHidden) << n;
        if (c.box != kHidden) form->ShareBox()->setChecked(c.box == kChecked);
        Press(*form, CRecordForm::kIdOK);
        Settle();
        EXPECT_EQ(LastFrame(), nullptr) << n;
        demo_.Doc().Filters().ReloadRecord(filter);
        EXPECT_EQ(filter->GetSharing(), c.stored) << n;
        EXPECT_EQ(filter->GetOwnerId(), c.owner) << n;
    }
}

TEST_F(FilterWindowTest, ASavePostsOneChangeAndAFailedOneKeepsTheWindowAndPostsNothing) {
    platform::ManualClock aliceClock;
    // alice's document is a second station on the same file. Her message queue shows what demo's
    // saves announce to other users.
    CDBDoc alice(aliceClock);
    ASSERT_TRUE(alice.OpenProject(demo_.Path(), std::string("alice"), std::string("alice")));
    // Reads until GetNextUserMessage returns something other than 0. Kind and data are copied out
    // before the message is freed, as the buffer must not be used after that.
    auto drain = [&] {
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> read;
        UserMessage message;
        while (alice.GetRecordStore()->GetNextUserMessage(message) == 0) {
            read.emplace_back(message.kind, message.data);
            CRecordStore::FreeUserMessage(message);
        }
        return read;
    };
    // Discards messages already waiting, so that the count below covers only what this test
    // causes.
    drain();
    CFilterRecord* filter = AddFilter("Posted", kPublic, UserId("demo"));
    CFilterForm* form = Open(RecordWindowMode::kEdit, {filter});
    ASSERT_NE(form, nullptr);
    form->NameEdit()->setText("Posted again");
    Press(*form, CRecordForm::kIdOK);
    Settle();
    const uint32_t id = filter->Id();
    const auto read = drain();
    // The filter was added after the first drain, so this one message has to account for both
    // steps: the direct add to the table posts nothing and the save from the window posts exactly
    // one.
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].first, kRecordChangedMessage);
    // The message body is the four-letter record type followed by the id, highest byte first. An
    // id of 258 would end in the bytes 0, 0, 1, 2.
    EXPECT_EQ(read[0].second, (std::vector<uint8_t>{'d', 'f', 'l', 't', uint8_t(id >> 24),
                                                    uint8_t(id >> 16), uint8_t(id >> 8),
                                                    uint8_t(id)}));

    // The update's first write fails: the message says so, nothing is posted, the window stays
    // on the filter with what was typed while the filter is the file's again.
    form = Open(RecordWindowMode::kEdit, {filter});
    ASSERT_NE(form, nullptr);
    form->NameEdit()->setText("Never stored");
    const std::string path = demo_.Path();
    bool failed = false;
    // Fails the first real write to the project file and lets syncs and all later writes through,
    // so the code that recovers from the failure can still reach the file.
    platform::SetWriteHook([&](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        if (call.path == path && !call.isSync && !failed) {
            decision.action = platform::WriteHookDecision::Fail;
            failed = true;
        }
        return decision;
    });
    // Must be set before the press, because the failure raises a prompt that has no scripted
    // answer.
    prompts_.AllowUnscripted();
    Press(*form, CRecordForm::kIdOK);
    // The hook refers to local variables of this test, so it is removed as soon as the press is
    // over, before anything else writes.
    platform::SetWriteHook(nullptr);
    Settle();
    ASSERT_EQ(prompts_.Shown().size(), 1u);
    EXPECT_NE(prompts_.Shown()[0].text.find("The item was not updated."), std::string::npos);
    EXPECT_TRUE(drain().empty());
    ASSERT_NE(LastFrame(), nullptr);
    // The typed name stays in the form for another try, while the record has gone back to "Posted
    // again", the last name that was stored.
    EXPECT_EQ(form->NameEdit()->text(), "Never stored");
    std::string name;
    filter->GetName(name);
    EXPECT_EQ(name, "Posted again");
    alice.Close();
}

TEST_F(FilterWindowTest, FrameCannotShrinkBelowTheForm) {
    CFilterForm* form = Open(RecordWindowMode::kAdd);
    ASSERT_NE(form, nullptr);
    CFilterFrame* frame = LastFrame();
    // The difference between the frame and its contents rectangle is the room its border and title
    // bar take. Adding it to the form's size gives the smallest frame that still shows the whole
    // form.
    const QSize border = frame->size() - frame->contentsRect().size();
    EXPECT_EQ(frame->minimumSize(), form->PaneSize() + border);
    frame->resize(40, 30);
    EXPECT_GE(frame->width(), frame->minimumWidth());
    EXPECT_GE(frame->height(), frame->minimumHeight());
    EXPECT_EQ(form->pos(), QPoint(0, 0));
}

// ---- The panes -----------------------------------------------------------------------------------

TEST_F(FilterPanesTest, NumberBoundsReadTheirLeadingNumberClampedToThirtyTwoBits) {
    CFilterForm* form = Open(RecordWindowMode::kAdd);
    ASSERT_NE(form, nullptr);
    auto* range = PaneOf<CNumberRangePane>(*form);
    ASSERT_NE(range, nullptr);
    Click(range, CNumberRangePane::kIdOn);
    // A blank field means no bound and gives -1, whereas text without a leading number gives 0.
    // Leading blanks are skipped, reading stops at the first character that is not part of the
    // number, and values beyond 32 bits stop at the nearest limit, as 99999999999 becomes
    // 2147483647.
    const struct {
        const char* text;
        int32_t bound;
    } cases[] = {
        {"12ab", 12}, {"x", 0}, {"", -1}, {"99999999999", 2147483647}, {" 7", 7}, {"-99999999999", INT32_MIN},
    };
    for (const auto& c : cases) {
        range->GetDlgItem<QLineEdit>(CNumberRangePane::kIdFrom)->setText(c.text);
        range->GetDlgItem<QLineEdit>(CNumberRangePane::kIdTo)->setText("5");
        int16_t choice = 0;
        int32_t from = 0;
        int32_t to = 0;
        range->Store(choice, from, to);
        EXPECT_EQ(choice, 1) << c.text;
        EXPECT_EQ(from, c.bound) << c.text;
        EXPECT_EQ(to, 5) << c.text;
    }
    Click(range, CNumberRangePane::kIdOff);
    // The variables start with values other than those expected, so the checks show that Store
    // writes all three even when the restriction is off.
    int16_t choice = 1;
    int32_t from = 0;
    int32_t to = 0;
    range->Store(choice, from, to);
    EXPECT_EQ(choice, 0);
    EXPECT_EQ(from, -1);
    EXPECT_EQ(to, -1);
    EXPECT_FALSE(range->GetDlgItem(CNumberRangePane::kIdFrom)->isEnabled());
}

TEST_F(FilterPanesTest, TextsKeepThirtyOneCharacters) {
    CFilterRecord* filter = AddFilter("Long", kPublic, UserId("demo"), [](FilterRestrictions& r) {
        r.summary.mode = 1;
        r.summary.text = std::string(40, 's');
        r.versionFound.mode = 1;
        r.versionFound.from = "1.0";
    });
    CFilterForm* form = Open(RecordWindowMode::kEdit, {filter});
    ASSERT_NE(form, nullptr);
    auto* text = PaneOf<CTextContainsPane>(*form);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetDlgItem<QLineEdit>(CTextContainsPane::kIdText)->text().size(), 31);
    // The limit counts characters and not bytes: each é takes two bytes in UTF-8, so the 31 that
    // are kept come back as a string of 62 bytes.
    text->GetDlgItem<QLineEdit>(CTextContainsPane::kIdText)->setText(QString(40, QChar(u'é')));
    int16_t choice = 0;
    std::string stored;
    text->Store(choice, stored);
    EXPECT_EQ(choice, 1);
    EXPECT_EQ(QString::fromStdString(stored), QString(31, QChar(u'é')));
    // 11 is Version Found. Only its upper field is overlong, so the lower one must come back as
    // "1.0" unchanged.
    Choose(*form, 11);
    auto* versions = PaneOf<CTextRangePane>(*form);
    ASSERT_NE(versions, nullptr);
    versions->GetDlgItem<QLineEdit>(CTextRangePane::kIdTo)->setText(QString(40, QChar('v')));
    std::string from;
    std::string to;
    versions->Store(choice, from, to);
    EXPECT_EQ(choice, 1);
    EXPECT_EQ(from, "1.0");
    EXPECT_EQ(to, std::string(31, 'v'));
}

TEST_F(FilterPanesTest, ItemListSelectStartsEmptyAllTicksEveryEntryAndNothingTickedStays) {
    const uint32_t alice = UserId("alice");
    CFilterRecord* filter = AddFilter("Alice's", kPublic, UserId("demo"), [&](FilterRestrictions& r) {
        r.assignedTo.mode = 1;
        r.assignedTo.items->InsertAt(1, CDynamicArray::kEndIndex, &alice);
    });
    CFilterForm* form = Open(RecordWindowMode::kEdit, {filter});
    ASSERT_NE(form, nullptr);
    auto* pane = PaneOf<CItemListPane>(*form);
    ASSERT_NE(pane, nullptr);
    CCheckableItemList* list = pane->List();
    ASSERT_NE(list, nullptr);
    std::string text;
    list->GetItemText(1, text);
    EXPECT_EQ(text, "Current User");
    EXPECT_EQ(list->GetItemValue(1), CItemListPane::kCurrentUser);
    list->GetItemText(2, text);
    EXPECT_EQ(text, "Unknown");
    EXPECT_EQ(list->GetItemValue(2), 0u);
    // Assigned To lists the users who can work, not the customer.
    ASSERT_NE(CustomerId(), 0u);
    EXPECT_FALSE(Lists(*list, CustomerId()));
    EXPECT_TRUE(Lists(*list, UserId("bob")));
    std::vector<uint32_t> ticked;
    list->GetCheckedValues(ticked);
    EXPECT_EQ(ticked, std::vector<uint32_t>{alice});

    Click(pane, CItemListPane::kIdOn);  // "Select" again
    // Clicking the button that is already selected still starts the choice over, so alice's tick
    // from the stored filter is gone.
    list->GetCheckedValues(ticked);
    EXPECT_TRUE(ticked.empty());
    Click(pane, CItemListPane::kIdAll);
    EXPECT_TRUE(list->IsChecked(1));
    EXPECT_TRUE(list->IsChecked(2));
    std::vector<uint32_t> unticked;
    list->GetUncheckedValues(unticked);
    EXPECT_TRUE(unticked.empty());
    Click(pane, CItemListPane::kIdNone);
    CSerializableArray ids(4);
    int16_t choice = 0;
    pane->Store(choice, ids);
    // An empty selection does not switch the restriction off: the choice stays 1 with no ids,
    // which is different from choosing kIdOff.
    EXPECT_EQ(choice, 1);
    EXPECT_EQ(ids.Count(), 0u);
    Click(pane, CItemListPane::kIdOff);
    EXPECT_TRUE(list->isHidden());

    // Found By lists customers too.
    Choose(*form, 10);
    pane = PaneOf<CItemListPane>(*form);
    ASSERT_NE(pane, nullptr);
    // Customers can report defects but not be assigned any, so the same kind of pane fills its
    // list differently for each restriction.
    EXPECT_TRUE(Lists(*pane->List(), CustomerId()));
    EXPECT_TRUE(Lists(*pane->List(), CItemListPane::kCurrentUser));
}

TEST_F(FilterPanesTest, InTheLastCountsAreKeptBetweenOneAndTheLargestShort) {
    CFilterForm* form = Open(RecordWindowMode::kAdd);
    ASSERT_NE(form, nullptr);
    Choose(*form, 9);
    auto* date = PaneOf<CDateRestrictionPane>(*form);
    ASSERT_NE(date, nullptr);
    Click(date, CDateRestrictionPane::kIdLast);
    // Counts below 1 are raised to 1 and those above 32767 lowered to it, so 40000 cannot wrap to
    // a negative number in 16 bits. A blank field also gives 1, unlike the number panes, where
    // blank means no bound.
    const struct {
        const char* text;
        int16_t count;
    } cases[] = {{"0", 1}, {"40000", 32767}, {"-3", 1}, {"", 1}, {"12", 12}, {"99999999999", 32767}};
    for (const auto& c : cases) {
        date->GetDlgItem<QLineEdit>(CDateRestrictionPane::kIdCount)->setText(c.text);
        int16_t choice = 0, kind = 0, count = 0, unit = 0;
        uint32_t from = 0, to = 0;
        date->Store(choice, from, to, kind, count, unit);
        // 3 is the stored value for a period counted back from today, and unit 1 is the first
        // entry of the unit list, which is preselected.
        EXPECT_EQ(choice, 3) << c.text;
        EXPECT_EQ(count, c.count) << c.text;
        EXPECT_EQ(unit, 1) << c.text;
    }
}

TEST_F(FilterPanesTest, DateExamplesFollowTheDocumentsClock) {
    CFilterForm* form = Open(RecordWindowMode::kAdd);
    ASSERT_NE(form, nullptr);
    Choose(*form, 13);
    auto* date = PaneOf<CDateRestrictionPane>(*form);
    ASSERT_NE(date, nullptr);
    Click(date, CDateRestrictionPane::kIdRelative);
    date->RelativeList()->setCurrentIndex(4);  // Yesterday
    uint32_t now = 0;
    // The expected dates are computed from the document's clock, the same one the pane has to use.
    // With the system clock the example would not match.
    GetNowSeconds(&now, demo_.Doc().Clock());
    std::string yesterday;
    // The range covers a single day, so the same date appears on both sides of the example.
    FormatDate(now - 24 * 60 * 60, false, yesterday);
    EXPECT_EQ(date->GetDlgItem<QLabel>(CDateRestrictionPane::kIdRelativeExample)->text().toStdString(),
              "(example: " + yesterday + " - " + yesterday + ")");
    EXPECT_TRUE(date->GetDlgItem<QLabel>(CDateRestrictionPane::kIdLastExample)->text().isEmpty());

    Click(date, CDateRestrictionPane::kIdLast);
    date->GetDlgItem<QLineEdit>(CDateRestrictionPane::kIdCount)->setText("2");
    date->UnitList()->setCurrentIndex(1);  // Weeks
    std::string today;
    std::string start;
    FormatDate(now, false, today);
    // Two weeks are 14 days back from now, and the range ends today. Only the selected radio
    // button shows an example, so the other label must be empty each time.
    FormatDate(now - 14 * 24 * 60 * 60, false, start);
    EXPECT_EQ(date->GetDlgItem<QLabel>(CDateRestrictionPane::kIdLastExample)->text().toStdString(),
              "(example: " + start + " - " + today + ")");
    EXPECT_TRUE(date->GetDlgItem<QLabel>(CDateRestrictionPane::kIdRelativeExample)->text().isEmpty());
    Click(date, CDateRestrictionPane::kIdOff);
    EXPECT_TRUE(date->GetDlgItem<QLabel>(CDateRestrictionPane::kIdLastExample)->text().isEmpty());
}

TEST_F(FilterPanesTest, RelativeDateStoreKeepsTheOldDatesAndLoadShowsTheKindOnly) {
    CFilterRecord* filter = AddFilter("Dates", kPublic, UserId("demo"), [](FilterRestrictions& r) {
        r.dateFound.mode = 1;
        // Both dates are exact multiples of 86,400 seconds, namely 34,722 and 35,879 days, so no
        // time of day is lost when the pane shows them as dates.
        r.dateFound.from = 2'999'980'800u;
        r.dateFound.thru = 3'099'945'600u;
    });
    CFilterForm* form = Open(RecordWindowMode::kEdit, {filter});
    ASSERT_NE(form, nullptr);
    auto* date = PaneOf<CDateRestrictionPane>(*form);
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->FromDate()->GetDate(), 2'999'980'800u);
    Click(date, CDateRestrictionPane::kIdRelative);
    // The pane blanks its date fields when a relative range is selected, yet the dates in the
    // filter must survive: the save below has to leave them out rather than write the blanks.
    EXPECT_EQ(date->FromDate()->GetDate(), kDateNotSet);
    EXPECT_FALSE(date->FromDate()->isEnabled());
    date->RelativeList()->setCurrentIndex(5);  // Last Week
    Press(*form, CRecordForm::kIdOK);
    Settle();
    demo_.Doc().Filters().ReloadRecord(filter);
    const DateRestriction& stored = filter->Restrictions().dateFound;
    EXPECT_EQ(stored.mode, 2);
    // The stored kind starts at 1 while the list index starts at 0, so "Last Week" at index 5 is
    // stored as 6 and must be turned back into 5 when the filter is opened again.
    EXPECT_EQ(stored.when, 6);
    EXPECT_EQ(stored.from, 2'999'980'800u);
    EXPECT_EQ(stored.thru, 3'099'945'600u);

    form = Open(RecordWindowMode::kEdit, {filter});
    ASSERT_NE(form, nullptr);
    date = PaneOf<CDateRestrictionPane>(*form);
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->RelativeList()->currentIndex(), 5);
    EXPECT_TRUE(date->RelativeList()->isEnabled());
    // The old dates are still in the file but do not apply to a relative range, so the pane
    // neither shows them nor lets them be edited.
    EXPECT_EQ(date->FromDate()->GetDate(), kDateNotSet);
    EXPECT_FALSE(date->FromDate()->isEnabled());
    EXPECT_FALSE(date->UnitList()->isEnabled());
}

TEST_F(FilterPanesTest, YesNoPanesCarryTheirRestrictionsTexts) {
    CFilterForm* form = Open(RecordWindowMode::kAdd);
    ASSERT_NE(form, nullptr);
    Choose(*form, 21);
    auto* pane = PaneOf<CYesNoPane>(*form);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->GetDlgItem<QAbstractButton>(CYesNoPane::kIdFirst)->text(), "Don't care");
    EXPECT_EQ(pane->GetDlgItem<QAbstractButton>(CYesNoPane::kIdSecond)->text(), "Duplicate");
    EXPECT_EQ(pane->GetDlgItem<QAbstractButton>(CYesNoPane::kIdThird)->text(), "Not Duplicate");
    Click(pane, CYesNoPane::kIdThird);
    // The summary names the restriction and not the answer picked, so it reads "Duplicate"
    // although "Not Duplicate" is selected.
    EXPECT_EQ(form->Summary()->text().toStdString(), "Duplicate");
    int16_t choice = 0;
    pane->Store(choice);
    EXPECT_EQ(choice, 2);
    // 7 matches none of the three buttons, so none is checked, and Store then reports 0, the same
    // value as "Don't care". The variable held 2 before, so the 0 really comes from Store.
    pane->Load(7);
    pane->Store(choice);
    EXPECT_EQ(choice, 0) << "no radio checked";
}

TEST_F(FilterPanesTest, ViewModeDisablesThePanesWhileTheRestrictionListWorks) {
    CFilterRecord* filter = AddFilter("Seen", kPublic, UserId("demo"), [](FilterRestrictions& r) {
        r.summary.mode = 1;
        r.summary.text = "crash";
    });
    CFilterForm* form = Open(RecordWindowMode::kView, {filter});
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->NameEdit()->isEnabled());
    EXPECT_TRUE(form->RestrictBy()->isEnabled());
    auto* text = PaneOf<CTextContainsPane>(*form);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetDlgItem<QLineEdit>(CTextContainsPane::kIdText)->text(), "crash");
    for (int id : {CTextContainsPane::kIdText, CTextContainsPane::kIdOn, CTextContainsPane::kIdOff})
        EXPECT_FALSE(text->GetDlgItem(id)->isEnabled()) << id;
    Click(text, CTextContainsPane::kIdOff);  // a disabled radio does nothing
    // Adds the other kinds of pane to the text one above: 1 is a number range, 3 an item list, 9 a
    // date and 11 a text range.
    const int16_t kinds[] = {1, 3, 9, 11, 16};
    for (int16_t n : kinds) {
        Choose(*form, n);
        ASSERT_EQ(form->CurrentRestriction(), n);
        for (int id : form->CurrentPane()->Controls().Ids()) {
            // Static labels are not inputs and carry this common id, so they are left out of the
            // check.
            if (id == platform::kIdStatic) continue;
            EXPECT_FALSE(form->CurrentPane()->GetDlgItem(id)->isEnabled()) << n << " " << id;
        }
    }
    Choose(*form, 2);
    EXPECT_EQ(PaneOf<CTextContainsPane>(*form)->GetDlgItem<QLineEdit>(CTextContainsPane::kIdText)->text(),
              "crash");
    // OK in a window opened for viewing must not write anything back. The text is therefore read
    // again from the file afterwards.
    Press(*form, CRecordForm::kIdOK);
    demo_.Doc().Filters().ReloadRecord(filter);
    EXPECT_EQ(filter->Restrictions().summary.text, "crash");
}

// ---- The command ---------------------------------------------------------------------------------

TEST_F(NewRecordCommandsFilterTest, NewFilterOpensAnAddWindowAndNeedsTheRight) {
    const CDBDoc::Command* found = nullptr;
    for (const CDBDoc::Command& command : CDBDoc::Commands()) {
        // Keeps a pointer into the command list after the loop, so Commands() has to return
        // storage that outlives it.
        if (command.id == 32800) found = &command;
    }
    ASSERT_NE(found, nullptr);
    // The entry holds pointers to member functions, so the same command can be asked about any
    // document. Further down it is applied to bob's.
    EXPECT_TRUE((demo_.Doc().*found->enabled)());
    (demo_.Doc().*found->handler)();
    CFilterFrame* frame = LastFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->FilterForm().Mode(), CRecordForm::kModeAdd);
    EXPECT_EQ(frame->windowTitle().toStdString(), "Add Defect Filter");
    frame->Destroy();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // bob's group, made to withhold the right to add filters.
    CUserGroupRecord* developers = nullptr;
    for (uint32_t n = 1; n <= demo_.Doc().UserGroups().Count(); ++n) {
        auto* group = static_cast<CUserGroupRecord*>(demo_.Doc().UserGroups().RecordAt(n));
        std::string name;
        group->GetName(name);
        if (name == "Developers") developers = group;
    }
    ASSERT_NE(developers, nullptr);
    // InsertAt takes the address of the value, so the constant needs a variable of its own.
    const uint32_t right = kRightAddFilters;
    developers->GetDisabledRights().InsertAt(1, CDynamicArray::kEndIndex, &right);
    // The change must be in the file before bob's document opens, since his station reads its
    // groups from there.
    ASSERT_EQ(demo_.Doc().UserGroups().UpdateRecord(developers), dbNoError);
    // bob logs in at a second station of the same file.
    platform::ManualClock clock;
    CDBDoc bob(clock);
    ASSERT_TRUE(bob.OpenProject(demo_.Path(), std::string("bob"), std::string("bob")));
    EXPECT_FALSE((bob.*found->enabled)());
    bob.Close();
}

TEST_F(NewRecordCommandsFilterTest, TheFilterTablesOpenerStepsThroughTheSelectionInItsMode) {
    std::vector<CRecord*> chosen;
    for (const char* name : {"A", "B", "C"}) chosen.push_back(AddFilter(name, kPublic, UserId("demo")));
    // The 2 is the position in the selection to start from, counted from 1, which is why the
    // window shows "B" first and can step both ways.
    demo_.Doc().Filters().OpenRecordWindow(RecordWindowMode::kView, chosen, 2, 1);
    CFilterFrame* frame = LastFrame();
    ASSERT_NE(frame, nullptr);
    CFilterForm& form = frame->FilterForm();
    EXPECT_EQ(form.Mode(), CRecordForm::kModeView);
    EXPECT_EQ(frame->windowTitle().toStdString(), "View Defect Filter");
    EXPECT_EQ(form.NameEdit()->text(), "B");
    Press(form, CRecordForm::kIdNext);
    EXPECT_EQ(form.NameEdit()->text(), "C");
    Press(form, CRecordForm::kIdPrevious);
    Press(form, CRecordForm::kIdPrevious);
    EXPECT_EQ(form.NameEdit()->text(), "A");
    // Opens a second window in edit mode although the same filter is part of the selection being
    // viewed. The viewing window stays open, so LastFrame must now return a different frame.
    static_cast<CFilterRecord*>(chosen[1])->OpenEditWindow();
    ASSERT_NE(LastFrame(), frame);
    EXPECT_EQ(LastFrame()->FilterForm().Mode(), CRecordForm::kModeEdit);
    EXPECT_EQ(LastFrame()->FilterForm().NameEdit()->text(), "B");
}

// ---- Look ----------------------------------------------------------------------------------------

TEST_F(FilterWindowTest, Screenshots) {
    std::filesystem::create_directories(KORRIN_SCREENSHOTS);
    const uint32_t alice = UserId("alice");
    // Sets a restriction for each kind of pane, so that every page photographed below shows
    // entered values and not a blank pane.
    CFilterRecord* filter = AddFilter("Open crashes", kPublic, UserId("demo"), [&](FilterRestrictions& r) {
        // The three values are mode, lower and upper bound, so this covers defects 10 to 500.
        r.defectNumber = {1, 10, 500};
        r.summary.mode = 1;
        r.summary.text = "crash";
        r.assignedTo.mode = 1;
        r.assignedTo.items->InsertAt(1, CDynamicArray::kEndIndex, &alice);
        r.versionFound = {1, "1.0", "2.0"};
        r.duplicate.mode = 2;
        r.dateFound.mode = 3;
        r.dateFound.lastCount = 2;
        // Units count from 1, so 2 is the second entry of the unit list, weeks. Together with the
        // count this means the last two weeks.
        r.dateFound.periodUnit = 2;
    });
    CFilterForm* form = Open(RecordWindowMode::kEdit, {filter});
    ASSERT_NE(form, nullptr);
    const std::pair<int16_t, const char*> shots[] = {
        {1, "number"}, {2, "text"}, {12, "list"}, {11, "range"}, {21, "yesno"}, {9, "date"}};
    for (const auto& [restriction, page] : shots) {
        // One window serves all the pictures. Each choice swaps the pane before the whole frame is
        // grabbed, and the page name becomes part of the file name.
        Choose(*form, restriction);
        const std::string path =
            std::string(KORRIN_SCREENSHOTS) + "/record-filter-" + page + ".png";
        EXPECT_TRUE(LastFrame()->grab().save(QString::fromStdString(path))) << path;
    }
}

}  // namespace
