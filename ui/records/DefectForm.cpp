/*
 * Edits one defect through working copies: reports, events, notification ids and workaround text
 * live in the form and reach a record in StoreFields. Only the Detail page and its first folder
 * page are made at set-up; the others are made on first use and take their contents from that
 * working state, so code that must not create a page asks first whether it is built. SetMode fills
 * the lists before a defect is loaded or the fields are cleared. BeforeWrite and AfterWrite
 * bracket the write to keep attachment contents in step with it, and resizing is tracked as total
 * growth so late pages can catch up.
 */
#include "ui/records/DefectForm.h"

#include <algorithm>
#include <optional>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QSpinBox>

#include "document/DBDoc.h"
#include "core/store/RecordStore.h"
#include "core/containers/Compare.h"
#include "core/containers/Dates.h"
#include "core/containers/LineEnds.h"
#include "core/containers/Messages.h"
#include "core/services/IMailExchange.h"
#include "core/services/Services.h"
#include "core/store/FileFormat.h"
#include "exchange/import/AttachmentStore.h"
#include "exchange/mail/Notifications.h"
#include "platform/qt/IconButton.h"
#include "platform/qt/QtText.h"
#include "platform/qt/Resources.h"
#include "platform/qt/TemplateBuilder.h"
#include "records/defects/Attachment.h"
#include "records/defects/AutomaticAssignment.h"
#include "records/defects/ChangeLog.h"
#include "records/defects/ClosedState.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ListItem.h"
#include "records/defects/ProjectInfo.h"
#include "records/defects/ReportedByEntry.h"
#include "records/defects/SerializableArray.h"
#include "records/project/AccessControl.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "ui/framework/DateEdit.h"
#include "ui/framework/FolderTabCtrl.h"
#include "ui/framework/RecordPopup.h"
#include "ui/records/DefectEventTable.h"
#include "ui/records/FormText.h"
#include "ui/records/Placeholder.h"
#include "ui/records/RecordFrame.h"

namespace {

constexpr int kTitleLimit = 255;
constexpr int kTextLimit = 255;
constexpr int kVersionLimit = 32;
constexpr int kHelpAdd = 132;
constexpr int kHelpView = 165;
constexpr int kHelpEdit = 172;
constexpr int kListModeTitles = 23700;

// One row ties a button's control id to the command it raises. The constructor, EventButton,
// OnInitialUpdate and resizeEvent all loop over the table, so they need no change when a row is
// added.
struct EventButtonSpec {
    int id;
    uint32_t command;
    int icon;
    const char* tip;
    const char* face;  // shown while the program has no picture for the button
};
constexpr EventButtonSpec kEventButtons[] = {
    {1040, CDefectForm::kCmdAssign, 176, "Assign Defect", "As"},
    {1041, CDefectForm::kCmdEstimate, 177, "Estimate Fix", "Es"},
    {1042, CDefectForm::kCmdFix, 178, "Describe Fix", "Fx"},
    {1043, CDefectForm::kCmdVerify, 179, "Verify Fix", "Vf"},
    {1044, CDefectForm::kCmdClose, 181, "Close Defect", "Cl"},
    {1045, CDefectForm::kCmdReopen, 180, "Re-Open Defect", "Ro"},
    {1048, CDefectForm::kCmdReleaseNotes, 182, "Release Notes", "RN"},
    {1049, CDefectForm::kCmdComment, 183, "Add Comments", "Cm"},
};

std::string Text(const QLineEdit* edit) { return platform::FromQString(edit->text()); }

}  // namespace

// The factories have to be in place before the template's controls are made. Otherwise the cast to
// CIconButton in OnInitialUpdate would give null, and the button would get neither picture, tip
// nor click handler.
CDefectForm::CDefectForm() {
    for (const EventButtonSpec& button : kEventButtons) {
        SetFactory(button.id, [](const platform::DialogControl&, QWidget* parent) {
            return new platform::CIconButton(parent);
        });
    }
}

CDefectForm::~CDefectForm() = default;

CDefectRecord* CDefectForm::Defect() const { return static_cast<CDefectRecord*>(Record()); }

// ---- Controls ------------------------------------------------------------------------------------

QWidget* CDefectForm::DetailItem(int id) const {
    // The search goes down through all descendants, so it also finds controls on the folder pages,
    // which are made as children of Detail. A control whose folder page is not made yet answers
    // null; callers either check for that or build the page first.
    return pages_.empty() ? nullptr : pages_[kPageDetail]->findChild<QWidget*>(QString::number(id));
}
// Asking for a lazy page through here makes it. Code that only wants to update a page that already
// exists tests IsTabPageBuilt first, or it would lose the benefit of building late.
QWidget* CDefectForm::Page(int page) {
    return page >= 0 && page < static_cast<int>(pages_.size()) ? TabPage(page) : nullptr;
}
QWidget* CDefectForm::HistoryItem(int id) {
    QWidget* page = Page(kPageHistory);
    return page != nullptr ? page->findChild<QWidget*>(QString::number(id)) : nullptr;
}
CDefectEventTable* CDefectForm::History() {
    // Called for its side effect: making the page runs BuildHistoryPage, which sets history_.
    Page(kPageHistory);
    return history_;
}
QLineEdit* CDefectForm::SummaryEdit() const { return GetDlgItem<QLineEdit>(kIdSummary); }
CRecordPopup* CDefectForm::Popup(int id) const { return dynamic_cast<CRecordPopup*>(GetDlgItem(id)); }
CDateEdit* CDefectForm::DateEntered() const { return dynamic_cast<CDateEdit*>(GetDlgItem(kIdDateEntered)); }
QComboBox* CDefectForm::ReportChoice() const {
    return qobject_cast<QComboBox*>(DetailItem(kIdReportChoice));
}
// Builds the Configuration folder page when needed, unlike ReportChoice and ReporterPopup, which
// look the control up as things stand. Calling it merely to see whether the page exists would
// therefore create it.
QComboBox* CDefectForm::ConfigChoice() {
    BuildFolderPage(kFolderConfiguration);
    return qobject_cast<QComboBox*>(DetailItem(kIdConfigChoice));
}
CRecordPopup* CDefectForm::ReporterPopup() const {
    return dynamic_cast<CRecordPopup*>(DetailItem(kIdReporter));
}
CRecordPopup* CDefectForm::TestConfigPopup() {
    BuildFolderPage(kFolderConfiguration);
    return dynamic_cast<CRecordPopup*>(DetailItem(kIdTestConfig));
}
CAttachmentPanel* CDefectForm::AttachmentPanel() {
    BuildFolderPage(kFolderAttachments);
    return attachments_;
}
QPlainTextEdit* CDefectForm::NotesEdit() {
    return qobject_cast<QPlainTextEdit*>(HistoryItem(kIdNotes));
}
QPlainTextEdit* CDefectForm::WorkaroundEdit() {
    return Page(kPageWorkaround)->findChild<QPlainTextEdit*>(QString::number(kIdWorkaround));
}
QListWidget* CDefectForm::NotifyList() {
    return Page(kPageNotify)->findChild<QListWidget*>(QString::number(kIdNotifyList));
}
QWidget* CDefectForm::EventButton(uint32_t command) const {
    for (const auto& button : kEventButtons) {
        if (button.command == command) return GetDlgItem(button.id);
    }
    return nullptr;
}

// ---- Set-up --------------------------------------------------------------------------------------

void CDefectForm::OnInitialUpdate() {
    CRecordForm::OnInitialUpdate();
    modified_ = false;
    // Only Detail shows at first; the other pages are made when first shown or asked for, and
    // take what they show from the form's working state then.
    pages_ = {AddTabPage(157, "Detail"),
              AddLazyTabPage(158, "History", [this](QWidget& page) { BuildHistoryPage(page); }),
              AddLazyTabPage(159, "Workaround",
                             [this](QWidget& page) { BuildWorkaroundPage(page); }),
              AddLazyTabPage(260, "Notify", [this](QWidget& page) { BuildNotifyPage(page); })};
    for (QWidget* page : pages_) {
        if (page == nullptr) return;
    }

    // Detail page: the folder tabs of the current report down the left of its blank, its four
    // pages right of them, each made when first chosen.
    QWidget* detail = pages_[kPageDetail];
    folderTabs_ = ReplacePlaceholder(detail, kIdFolderTabs, new CFolderTabCtrl(detail, kIdFolderTabs));
    const QRect area = folderTabs_->geometry();
    // Where the control stands when made is its pages' place; its tabs go one tab further left.
    folderTabs_->setGeometry(area.adjusted(folderTabs_->GetTabWidth(), 0, 0, 0));
    folderTabs_->Create();
    static const char* const kTabTitles[] = {"Found By", "Reproduced", "Configuration",
                                             "Attachments"};
    static const int kTabIcons[] = {171, 173, 172, 174};
    for (int n = 0; n < kFolderPages; ++n) {
        const int page = folderTabs_->AddPage(kTabTitles[n]);
        folderTabs_->SetPageIcon(page, platform::Resources::Icon(kTabIcons[n]));
    }
    // Inside the frame the control draws around its pages.
    folderArea_ = folderTabs_->State().homeRect.adjusted(2, 2, -2, -2);
    folderPages_.assign(kFolderPages, nullptr);
    // Only this folder page is made now, before the two callbacks below are installed. The second
    // callback makes a page when its tab is chosen; accessors such as ConfigChoice and
    // AttachmentPanel make theirs earlier if asked.
    BuildFolderPage(kFolderFoundBy);
    folderTabs_->SetPageChanging([this] { return MayLeaveFolderPage(); });
    folderTabs_->SetPageChanged([this] { BuildFolderPage(folderTabs_->GetCurrentPage()); });
    spin_ = ReplacePlaceholder(detail, kIdSpin, new QSpinBox);
    spin_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    spin_->setRange(1, 1);
    // Qt sends valueChanged for changes made by code as well as by the user. While loadingEntry_
    // is set they are ignored, so that showing a report is not taken for a step to another one.
    QObject::connect(spin_, &QSpinBox::valueChanged, this, [this](int position) {
        if (!loadingEntry_) OnSpin(position);
    });

    // The pages' notices.
    QObject::connect(ReportChoice(), &QComboBox::activated, this,
                     [this] { OnFormEvent(kEventReportChosen, kIdReportChoice); });
    ReporterPopup()->SetOnChange([this](CRecord*) { OnFormEvent(kEventReporter, kIdReporter); });
    if (auto* button = qobject_cast<QAbstractButton*>(DetailItem(kIdNewEntry)))
        QObject::connect(button, &QAbstractButton::clicked, this, [this] { AddEntry(); });
    if (auto* button = qobject_cast<QAbstractButton*>(DetailItem(kIdRemoveEntry)))
        QObject::connect(button, &QAbstractButton::clicked, this, [this] { RemoveEntry(); });

    // Event buttons.
    for (const auto& button : kEventButtons) {
        if (auto* icon = dynamic_cast<platform::CIconButton*>(GetDlgItem(button.id))) {
            if (!icon->SetIcon(button.icon)) icon->setText(QString::fromLatin1(button.face));
            icon->setToolTip(QString::fromLatin1(button.tip));
            const uint32_t command = button.command;
            QObject::connect(icon, &QAbstractButton::clicked, this,
                             [this, command] { OnEventCommand(command); });
        }
    }
    status_ = 1;
    entries_.clear();
    removed_.clear();
    events_.clear();
    current_ = 0;
    SummaryEdit()->setMaxLength(kTextLimit);
    GetDlgItem<QLineEdit>(kIdReference)->setMaxLength(kTextLimit);
    qobject_cast<QLineEdit*>(DetailItem(kIdVersion))->setMaxLength(kVersionLimit);
    // The size at the end of set-up is the one from which resizeEvent measures the next change.
    sizeSeen_ = size();
}

// Makes folder page n at most once. A number out of range, a page already made, and a call before
// OnInitialUpdate has sized folderPages_ all return at once. The lists are filled before
// LoadFolderPage runs, because the report's values are selected from them.
void CDefectForm::BuildFolderPage(int n) {
    if (n < 0 || n >= static_cast<int>(folderPages_.size()) || folderPages_[n] != nullptr) return;
    static const char* const kTemplates[] = {"REPORTEDBYTAB1", "REPORTEDBYTAB2", "REPORTEDBYTAB3"};
    QWidget* detail = pages_[kPageDetail];
    QWidget* page = nullptr;
    // The Attachments page is a panel of its own and has no template name here: kTemplates covers
    // the first three folder pages only, so the index below must not be reached for the fourth.
    if (n == kFolderAttachments) {
        attachments_ = new CAttachmentPanel(*this, detail);
        page = attachments_;
    } else {
        page = new QWidget(detail);
        if (const platform::DialogTemplate* dialog = platform::FindDialogTemplate(kTemplates[n]))
            platform::TemplateBuilder(*dialog).Build(*page);
    }
    page->setGeometry(folderArea_);
    // The slot has to be set before the steps below. FollowFolderSize resizes the page through it,
    // and ConfigChoice and TestConfigPopup call BuildFolderPage again for the Configuration page;
    // the filled slot makes that inner call return instead of building a second page without end.
    folderPages_[n] = page;
    // Made at its template size: it takes what the form has grown since.
    FollowFolderSize(n);
    folderTabs_->AddPageControl(n, page);
    CDBDoc* document = GetDocument();
    if (n == kFolderReproduced && document != nullptr) FillReproduced();
    if (n == kFolderConfiguration) {
        QObject::connect(ConfigChoice(), &QComboBox::activated, this,
                         [this] { OnFormEvent(kEventConfigChoice, kIdConfigChoice); });
        if (document != nullptr) FillTestConfigs();
    }
    if (n == kFolderAttachments && document != nullptr) attachments_->Setup(document);
    ApplyReadOnly();
    // What the page shows of the report on view, as LoadEntry would have shown it.
    const bool wasLoading = loadingEntry_;
    loadingEntry_ = true;
    // current_ counts reports from 1, with 0 for none, in which case the page is loaded with null.
    LoadFolderPage(n, current_ != 0 ? Entry(current_) : nullptr);
    loadingEntry_ = wasLoading;
}

void CDefectForm::BuildHistoryPage(QWidget& page) {
    history_ = ReplacePlaceholder(&page, kIdHistory, new CDefectEventTable);
    QObject::connect(history_, &QTreeWidget::itemSelectionChanged, this,
                     [this] { OnFormEvent(kEventSelection, kIdHistory); });
    QObject::connect(history_, &QTreeWidget::itemDoubleClicked, this,
                     [this] { EditSelectedEvent(); });
    // The columns have to exist before ShowEvents adds rows. If the page is made before the form
    // has a document, SetMode does this set-up once it has one.
    if (GetDocument() != nullptr) history_->Setup(GetDocument());
    ShowEvents();
    FollowSize(kPageHistory);
}

void CDefectForm::BuildWorkaroundPage(QWidget& page) {
    auto* edit = page.findChild<QPlainTextEdit*>(QString::number(kIdWorkaround));
    // From here on the edit, not workaround_, holds the current text: WorkaroundText reads
    // whichever applies.
    ShowRecordText(edit, workaround_.c_str());
    edit->setReadOnly(readOnly_);
    FollowSize(kPageWorkaround);
}

void CDefectForm::BuildNotifyPage(QWidget& page) {
    if (auto* add = page.findChild<QAbstractButton*>(QString::number(kIdNotifyAdd)))
        QObject::connect(add, &QAbstractButton::clicked, this, [this] { AddNotifyRecipients(); });
    if (auto* remove = page.findChild<QAbstractButton*>(QString::number(kIdNotifyRemove)))
        QObject::connect(remove, &QAbstractButton::clicked, this,
                         [this] { RemoveNotifyRecipients(); });
    auto* list = page.findChild<QListWidget*>(QString::number(kIdNotifyList));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Names are added in the order of notifyIds_, so row n of the list shows the name of
    // notifyIds_[n]. AddNotifyName keeps the two in step by appending to both.
    for (uint32_t id : notifyIds_) list->addItem(platform::ToQString(NotifyName(id)));
}

// The history table as the working events stand, the last one selected with its notes.
void CDefectForm::ShowEvents() {
    history_->DeleteAllItems();
    for (const auto& event : events_) history_->AddEvent(event.get());
    if (!events_.empty()) {
        // The rows follow events_ one for one, so the last event's index is also its row: with
        // three events, row 2 is selected.
        const int last = static_cast<int>(events_.size()) - 1;
        history_->SelectItem(last);
        history_->scrollToItem(history_->topLevelItem(last));
        ShowEventNotes(last);
    } else {
        NotesEdit()->clear();
    }
}

// Answers null without a document, when nobody is logged in (id 0), and when the user table has no
// record for the id, so callers have to check.
CUserRecord* CDefectForm::LoggedInUser() const {
    CDBDoc* document = GetDocument();
    if (document == nullptr) return nullptr;
    const uint32_t id = document->GetCurrentUserId();
    return id != 0 ? static_cast<CUserRecord*>(document->Users().FindById(id)) : nullptr;
}

// Refills both user lists without losing what is chosen. The chosen ids are read before Fill
// replaces the entries, then Reselect gets each together with the id the record was loaded with. A
// deleted user is dropped from a list unless that stored id names him: with 7 stored and 9 chosen,
// deleting user 9 drops 9, while deleting user 7 leaves 7 in the list.
void CDefectForm::FillReporterLists(const CRecord* deleted) {
    CDBDoc* document = GetDocument();
    const WorkingEntry* shown = WorkingOf(GetCurrentEntry());
    CRecordPopup* const popups[] = {Popup(kIdEnteredBy), ReporterPopup()};
    const uint32_t stored[] = {storedEnteredBy_, shown != nullptr ? shown->storedReporter : 0};
    uint32_t chosen[2];
    for (int n = 0; n < 2; ++n) chosen[n] = popups[n]->GetSelectedRecordId();
    // Both list every user: the second takes the first's entries, before either adds one of
    // its own.
    popups[0]->Fill(&document->Users(), false);
    popups[1]->FillLike(*popups[0]);
    for (int n = 0; n < 2; ++n) {
        if (deleted != nullptr && deleted->Id() != stored[n]) popups[n]->Drop(deleted);
        popups[n]->Reselect(chosen[n], stored[n]);
    }
    if (deleted == nullptr) return;
    // The reports not on view hold their choices too.
    for (WorkingEntry& working : entries_) {
        // A report falls back to its stored reporter only if the deleted user was a choice made
        // since loading. One that was loaded with that user keeps the id.
        const uint32_t reporter = working.entry->GetReporter();
        if (reporter == deleted->Id() && reporter != working.storedReporter)
            working.entry->SetReporter(working.storedReporter);
    }
}

void CDefectForm::FillReproduced() {
    dynamic_cast<CRecordPopup*>(DetailItem(kIdReproduced))
        ->Fill(GetDocument()->GetPickList(FourCharCode("rpro")), true);
}

// Does for test configurations what FillReporterLists does for users. The working reports are put
// right first, whether or not the Configuration page exists, because a report not on view can name
// the deleted configuration too.
void CDefectForm::FillTestConfigs(const CRecord* deleted) {
    for (WorkingEntry& working : entries_) {
        if (deleted != nullptr && working.entry->GetStandardConfiguration() == deleted->Id() &&
            working.storedConfig != deleted->Id()) {
            working.entry->SetStandardConfiguration(working.storedConfig);
        }
    }
    // TestConfigPopup would make the page, so the function leaves here while there is none. The
    // page fills its own list when it is made.
    if (!IsFolderPageBuilt(kFolderConfiguration)) return;
    CRecordPopup* configs = TestConfigPopup();
    const WorkingEntry* shown = WorkingOf(GetCurrentEntry());
    const uint32_t stored = shown != nullptr ? shown->storedConfig : 0;
    const uint32_t chosen = configs->GetSelectedRecordId();
    configs->Fill(&GetDocument()->TestConfigs(), false);
    if (deleted != nullptr && deleted->Id() != stored) configs->Drop(deleted);
    configs->Reselect(chosen, stored);
}

void CDefectForm::FillPickLists() {
    CDBDoc* document = GetDocument();
    const std::pair<int, const char*> lists[] = {
        {kIdPriority, "prio"}, {kIdSeverity, "sevr"}, {kIdType, "type"},
        {kIdProduct, "prod"},  {kIdComponent, "comp"}, {kIdDisposition, "usta"}};
    for (const auto& [id, code] : lists) {
        // Packs the four letters with the first in the highest byte: "prio" becomes 0x7072696F.
        // Going through uint8_t keeps a negative char from spreading its sign bit over the other
        // bytes.
        const uint32_t four = uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
                              uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
        Popup(id)->Fill(document->GetPickList(four), true);
    }
    if (IsFolderPageBuilt(kFolderReproduced)) FillReproduced();
    FillReporterLists();
    FillTestConfigs();
    if (IsFolderPageBuilt(kFolderConfiguration)) ShowOwnConfigChoice(false);
}

// Calls the base twice. The first call, with no records, only makes the document known so that the
// lists can be filled; the second shows the requested record, whose values need those lists.
// Without a document nothing beyond the table fields is set.
void CDefectForm::SetMode(CDBDoc* document, int16_t mode, std::vector<CRecord*> records,
                          int32_t position, int32_t value) {
    tableCode_ = FourCharCode("dfct");
    table_ = document != nullptr ? &document->Defects() : nullptr;
    if (document == nullptr) return;
    if (CRecordFrame* frame = Frame()) {
        frame->SetHelpContext(mode == kModeAdd || mode == kModeAddSingle ? kHelpAdd
                            : mode == kModeView                        ? kHelpView
                                                                       : kHelpEdit);
    }
    // The document must be known before the lists are filled: the base keeps it.
    CRecordForm::SetMode(document, mode, {}, 0, value);
    FillPickLists();
    if (history_ != nullptr) history_->Setup(document);
    if (attachments_ != nullptr) attachments_->Setup(document);
    // A defect about to be shown sets every field as it loads: clearing them first is wasted.
    const bool loads = (mode == kModeEdit || mode == kModeView) && position >= 1 &&
                       position <= static_cast<int32_t>(records.size()) &&
                       records[position - 1] != nullptr;
    if (!loads) PrepareNewRecord();
    // Has to come before the second base call: loading a closed defect may make the form read-only
    // in edit mode too, and setting the mode's own state afterwards would undo that.
    SetReadOnly(mode == kModeView);
    CRecordForm::SetMode(document, mode, std::move(records), position, value);
    UpdateEventButtons();
    // Comes last, when the form is cleared and in its add mode, so that a new defect starts with
    // one report to fill in.
    if (mode == kModeAdd || mode == kModeAddSingle) StartWithOneEntry();
}

void CDefectForm::GetModeTitle(int16_t mode, std::string& text) {
    CRecordForm::GetModeTitle(mode, text);
    std::string word;
    if (mode == kModeEdit || mode == kModeView) {
        LoadIndexedString(word, 23700, 5);
        const CDefectRecord* defect = Defect();
        const int32_t number = defect != nullptr ? defect->GetNumber() : 0;
        // A missing record and number 0 both show as "---"; defect 12 ends the title with 12.
        text += word + (number != 0 ? std::to_string(number) : std::string("---"));
    } else {
        LoadIndexedString(word, 23700, 4);
        text += word;
    }
    if (text.size() > kTitleLimit) text.resize(kTitleLimit);
}

// ---- New, clear, load ----------------------------------------------------------------------------

void CDefectForm::ClearCommonFields(bool keepChoices) {
    status_ = 1;
    modified_ = false;
    SummaryEdit()->clear();
    GetDlgItem<QLabel>(kIdStatus)->setText(QStringLiteral("New"));
    if (!keepChoices) {
        for (int id : {kIdType, kIdPriority, kIdSeverity, kIdComponent, kIdDisposition})
            Popup(id)->SelectRecordId(0);
        CRecordPopup* product = Popup(kIdProduct);
        // Takes the second row when the list has one: with three rows it selects row 1, with a
        // single row or none it leaves nothing selected.
        product->setCurrentIndex(product->count() > 1 ? 1 : -1);
    }
    // The control is missing as long as its folder page has not been made; such a page takes its
    // values from the report when it is built.
    if (QWidget* reproduced = DetailItem(kIdReproduced))
        dynamic_cast<CRecordPopup*>(reproduced)->SelectRecordId(0);
    GetDlgItem<QLineEdit>(kIdReference)->clear();
    workaround_.clear();
    if (IsTabPageBuilt(kPageWorkaround)) WorkaroundEdit()->clear();
    notifyIds_.clear();
    if (IsTabPageBuilt(kPageNotify)) NotifyList()->clear();
    if (!keepChoices) {
        uint32_t now = 0;
        GetNowSeconds(&now, GetDocument()->Clock());
        DateEntered()->SetDate(now);
    }
    auto* duplicate = GetDlgItem<QCheckBox>(kIdDuplicate);
    duplicate->setChecked(false);
    duplicate->hide();
    SelectTab(kPageDetail);
    ReportChoice()->clear();
    SetSpin(1, 1);
    events_.clear();
    // Without a History page the emptied events_ is enough, since the page shows that list when it
    // is made.
    if (history_ != nullptr) ShowEvents();
    DeleteAllEntries();
    removed_.clear();
    ClearEntryFields();
    current_ = 1;
    changeText_.clear();
    assignedAtLoad_ = 0;
    storedEnteredBy_ = 0;
    if (!keepChoices) {
        CRecordPopup* enteredBy = Popup(kIdEnteredBy);
        // In a multi-user document the logged-in user is taken as the one entering the defect, or
        // the first listed user when nobody is logged in. In a single-user document the field
        // starts with nothing selected.
        if (GetDocument()->IsMultiUser()) {
            const uint32_t user = GetDocument()->GetCurrentUserId();
            if (user != 0) {
                enteredBy->SelectRecordId(user);
            } else {
                enteredBy->setCurrentIndex(enteredBy->count() > 0 ? 0 : -1);
            }
        } else {
            enteredBy->setCurrentIndex(-1);
        }
    }
    UpdateEventButtons();
    if (Mode() != kModeView) SummaryEdit()->setFocus();
}

void CDefectForm::PrepareNewRecord() { ClearCommonFields(false); }

// Clears for a further defect but keeps the choices made for the last one. The clearing deletes
// every report, so the add modes get their first one again.
void CDefectForm::ClearFields() {
    ClearCommonFields(true);
    if (Mode() == kModeAdd || Mode() == kModeAddSingle) StartWithOneEntry();
}

// Copies the record into the widgets and the working state. Reports and events are cloned, so
// edits leave the record untouched until StoreFields. Pages not made yet are skipped here, as they
// read the same working state when built. Read-only is settled late because it depends on the
// state loaded here.
void CDefectForm::LoadFields(CRecord* record) {
    auto* defect = static_cast<CDefectRecord*>(record);
    CDBDoc* document = GetDocument();
    modified_ = false;
    changeText_.clear();
    removed_.clear();
    Popup(kIdType)->SelectKeeping(defect->GetType());
    Popup(kIdPriority)->SelectKeeping(defect->GetPriority());
    Popup(kIdSeverity)->SelectKeeping(defect->GetSeverity());
    Popup(kIdProduct)->SelectKeeping(defect->GetProduct());
    SummaryEdit()->setText(platform::ToQString(defect->GetSummary()));
    auto* duplicate = GetDlgItem<QCheckBox>(kIdDuplicate);
    duplicate->setChecked(defect->GetDuplicate() != 0);
    duplicate->setVisible(defect->GetDuplicate() != 0);
    // Kept apart from the list's selection so that a later refill still knows whom the record
    // names after the user has chosen someone else.
    storedEnteredBy_ = defect->GetEnteredBy();
    Popup(kIdEnteredBy)->SelectKeeping(storedEnteredBy_);
    // An unset date shows an empty field rather than the last defect's date.
    DateEntered()->SetDate(defect->GetDateEntered());
    Popup(kIdComponent)->SelectKeeping(defect->GetComponent());
    Popup(kIdDisposition)->SelectKeeping(defect->GetDisposition());
    GetDlgItem<QLineEdit>(kIdReference)->setText(platform::ToQString(defect->GetReference()));
    const char* workaround = defect->GetWorkaround().GetText();
    workaround_ = workaround != nullptr ? workaround : "";
    if (IsTabPageBuilt(kPageWorkaround)) ShowRecordText(WorkaroundEdit(), workaround_.c_str());

    DeleteAllEntries();
    for (uint32_t n = 1; n <= defect->GetReportedByCount(); ++n) {
        if (CReportedByEntry* entry = defect->GetReportedByEntry(n)) {
            // The reporter and configuration ids are kept beside the clone as they were loaded;
            // FillReporterLists and FillTestConfigs go back to them when a newer choice is
            // deleted.
            entries_.push_back(
                {entry->Clone(), entry->GetReporter(), entry->GetStandardConfiguration()});
        }
    }
    ListCaptions();
    current_ = entries_.empty() ? 0 : 1;
    LoadEntry(current_);

    events_.clear();
    for (uint32_t n = 1; n <= defect->GetEventCount(); ++n) {
        if (CDefectEvent* event = defect->GetEvent(n)) events_.push_back(event->Clone());
    }
    if (history_ != nullptr) ShowEvents();

    notifyIds_.clear();
    if (IsTabPageBuilt(kPageNotify)) NotifyList()->clear();
    for (uint32_t id : defect->NotificationIds()) {
        if (document->Users().FindById(id) != nullptr) AddNotifyName(id);
    }

    status_ = defect->GetState();
    // Remembered so that BroadcastRecordChange can hand over the person assigned before the save.
    assignedAtLoad_ = defect->GetWorkflow().assignedTo;
    ShowStatus(defect->GetWorkflow().assignedTo);

    // A closed defect (passed verification too) opens read-only for those who may not edit it.
    const bool closed = IsClosedState(static_cast<DefectState>(status_));
    CAccessControl* access = document->GetAccessControl();
    // A document without access control lets everyone edit a closed defect.
    const bool mayEditClosed = access == nullptr || access->IsAllowed(39);
    SetReadOnly(Mode() == kModeView || (closed && !mayEditClosed));
    if (Mode() != kModeView) {
        SummaryEdit()->setFocus();
        SummaryEdit()->selectAll();
    }
    UpdateEventButtons();
}

std::string CDefectForm::NotifyName(uint32_t id) const {
    std::string name;
    if (CRecord* person = GetDocument()->Users().FindById(id))
        static_cast<CUserRecord*>(person)->GetDisplayName(name);
    return name;
}

void CDefectForm::AddNotifyName(uint32_t id) {
    if (GetDocument()->Users().FindById(id) == nullptr) return;
    notifyIds_.push_back(id);
    // The page, once made, shows the names of the list as it stands then.
    if (IsTabPageBuilt(kPageNotify)) NotifyList()->addItem(platform::ToQString(NotifyName(id)));
}

void CDefectForm::ShowStatus(uint32_t assigned) {
    std::string text;
    GetDefectStatusText(GetDocument(), status_, assigned, text);
    GetDlgItem<QLabel>(kIdStatus)->setText(platform::ToQString(text));
}

// Handles the controls outside the tab pages here and leaves the pages to ApplyReadOnly. The
// summary is set read-only rather than disabled, so its text can still be selected and copied.
void CDefectForm::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    SummaryEdit()->setReadOnly(readOnly);
    for (int id : {kIdType, kIdPriority, kIdSeverity, kIdProduct, kIdComponent, kIdDisposition,
                   kIdDuplicate, kIdEnteredBy, kIdDateEntered, kIdReference}) {
        if (QWidget* control = GetDlgItem(id)) control->setEnabled(!readOnly);
    }
    ApplyReadOnly();
}

// The pages' controls made so far follow readOnly_; a page made later follows it then.
void CDefectForm::ApplyReadOnly() {
    if (IsTabPageBuilt(kPageWorkaround)) WorkaroundEdit()->setReadOnly(readOnly_);
    for (int id : {kIdDescription, kIdSteps, kIdOtherHardware}) {
        // DetailItem answers null for a control whose folder page is not made, hence the check.
        // BuildFolderPage calls this function again for a new page, which then takes up the
        // current state.
        if (auto* edit = qobject_cast<QPlainTextEdit*>(DetailItem(id))) edit->setReadOnly(readOnly_);
    }
    for (int id : {kIdReporter, kIdDateFound, kIdVersion, kIdReproduced, kIdConfigChoice,
                   kIdTestConfig, kIdNewEntry, kIdRemoveEntry}) {
        if (QWidget* control = DetailItem(id)) control->setEnabled(!readOnly_);
    }
    if (attachments_ != nullptr) {
        if (QWidget* attach = attachments_->GetDlgItem(CAttachmentPanel::kIdAttach))
            attach->setEnabled(!readOnly_);
    }
}

// ---- Checking and comparing ----------------------------------------------------------------------

bool CDefectForm::Validate() {
    std::string summary = Text(SummaryEdit());
    const size_t first = summary.find_first_not_of(" \t");
    if (first == std::string::npos) {
        AlertIndexed(23600, 5);
        return false;
    }
    if (Popup(kIdType)->GetSelectedRecordId() == 0) {
        AlertIndexed(23600, 11);
        return false;
    }
    return true;
}

// The flag is asked first; it stands for changes noted earlier. Without a record there is nothing
// to compare, so the flag alone decides. Otherwise the widgets are compared with the record, and
// the report on view through IsEntryModified.
bool CDefectForm::IsModified() {
    if (modified_) return true;
    CDefectRecord* defect = Defect();
    if (defect == nullptr) return false;
    if (Popup(kIdType)->GetSelectedRecordId() != defect->GetType() ||
        Popup(kIdPriority)->GetSelectedRecordId() != defect->GetPriority() ||
        Popup(kIdProduct)->GetSelectedRecordId() != defect->GetProduct() ||
        Popup(kIdComponent)->GetSelectedRecordId() != defect->GetComponent() ||
        Popup(kIdDisposition)->GetSelectedRecordId() != defect->GetDisposition() ||
        Text(SummaryEdit()) != defect->GetSummary() ||
        Popup(kIdSeverity)->GetSelectedRecordId() != defect->GetSeverity() ||
        Popup(kIdEnteredBy)->GetSelectedRecordId() != defect->GetEnteredBy() ||
        CompareDateTimes(DateEntered()->GetDate(), defect->GetDateEntered(), false) != 0 ||
        Text(GetDlgItem<QLineEdit>(kIdReference)) != defect->GetReference()) {
        return true;
    }
    const char* workaround = defect->GetWorkaround().GetText();
    if (WorkaroundText() != (workaround != nullptr ? workaround : "")) return true;
    if (CReportedByEntry* entry = GetCurrentEntry(); entry != nullptr && IsEntryModified(entry))
        return true;
    const std::vector<uint32_t> ids = defect->NotificationIds();
    // Equal counts are required first, then each id is looked up in the stored list, so order does
    // not matter: 3, 5 against a stored 5, 3 is no change.
    if (ids.size() != notifyIds_.size()) return true;
    for (uint32_t id : notifyIds_) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) return true;
    }
    return false;
}

// ---- Storing -------------------------------------------------------------------------------------

void CDefectForm::StoreFields(CRecord* record) {
    auto* defect = static_cast<CDefectRecord*>(record);
    defect->SetType(Popup(kIdType)->GetSelectedRecordId());
    defect->SetPriority(Popup(kIdPriority)->GetSelectedRecordId());
    defect->SetSeverity(Popup(kIdSeverity)->GetSelectedRecordId());
    defect->SetProduct(Popup(kIdProduct)->GetSelectedRecordId());
    defect->SetDuplicate(GetDlgItem<QCheckBox>(kIdDuplicate)->isChecked() ? 1 : 0);
    defect->SetSummary(Text(SummaryEdit()));
    defect->SetReference(Text(GetDlgItem<QLineEdit>(kIdReference)));
    defect->SetEnteredBy(Popup(kIdEnteredBy)->GetSelectedRecordId());
    defect->SetDateEntered(DateEntered()->GetDate());
    defect->SetComponent(Popup(kIdComponent)->GetSelectedRecordId());
    defect->SetDisposition(Popup(kIdDisposition)->GetSelectedRecordId());
    defect->SetWorkaround(WorkaroundText().c_str());

    // The report on view is still partly in the widgets. It has to go into its working entry
    // before the entries are cloned below, or the latest typing would be missing from the record.
    StoreEntry(current_);
    // Attachments are stored and deleted around the write (BeforeWrite, AfterWrite), never here:
    // a copy made for comparing must touch no file.
    defect->RemoveAllReportedByEntries();
    // The record gets clones in the order of entries_, skipping none. BeforeWrite and AfterWrite
    // rely on this: report n of the record belongs to entries_[n - 1]. The working entries stay
    // with the form for further editing or another attempt.
    for (const WorkingEntry& working : entries_) defect->AddReportedByEntry(working.entry->Clone());

    // The history as the window shows it, in that sequence.
    std::vector<std::unique_ptr<CDefectEvent>> copies;
    copies.reserve(events_.size());
    for (const auto& event : events_) copies.push_back(event->Clone());
    defect->SetEvents(std::move(copies));

    const bool isNew = Mode() == kModeAdd || Mode() == kModeAddSingle;
    // Asked after the fields, reports and events are stored, since the answer is worked out from
    // the record; 0 means nobody is to be assigned. The event is added after SetEvents, which
    // would otherwise replace it along with the old history.
    if (const uint32_t assignee =
            AutomaticAssignee(GetDocument()->ProjectInfo(), *defect, isNew)) {
        uint32_t now = 0;
        GetNowSeconds(&now, GetDocument()->Clock());
        defect->AddEvent(std::make_unique<CAssignEvent>(assignee, now));
    }
    defect->UpdateFoundBySummary();
    CSerializableArray& list = defect->GetNotificationList();
    // The old ids are taken out first, so that people removed on the Notify page do not stay in
    // the record.
    if (list.Count() > 0) list.RemoveAt(list.Count(), 1);
    for (uint32_t id : notifyIds_) {
        // A list with two-byte elements cannot hold an id above 65535. Such an id is left out,
        // because shortening it would name someone else: 70000 would become 4464.
        if (list.ElementSize() == 2) {
            if (id > 0xFFFF) continue;
            const uint16_t shortId = static_cast<uint16_t>(id);
            list.InsertAt(1, CDynamicArray::kEndIndex, &shortId, 2);
        } else {
            list.InsertAt(1, CDynamicArray::kEndIndex, &id, 4);
        }
    }
}

std::string CDefectForm::WorkaroundText() {
    // A page never shown still holds what it was loaded with.
    return IsTabPageBuilt(kPageWorkaround) ? StoredText(WorkaroundEdit()) : workaround_;
}

// Draws the next defect number from the document's counter, when the project numbers defects on
// submission. On failure the user is told and the record's number is left as it was; nothing is
// returned, so the caller does not learn of it.
void CDefectForm::BeforeAdd(CRecord* record) {
    CDBDoc* document = GetDocument();
    if (document->GetNumbering().numberSubmitted == 0) return;
    uint32_t number = 0;
    const DBStatus status =
        document->IncrementCounter(FourCharCode("misc"), kMiscDefectNumberCounter, number);
    if (status != dbNoError) {
        char text[64];
        std::snprintf(text, sizeof text, "Failed to assign defect number: %d",
                      static_cast<int>(status));
        AlertBox(text);
        return;
    }
    static_cast<CDefectRecord*>(record)->SetNumber(static_cast<int32_t>(number));
}

// Works out the text of what changed by storing the form into a temporary record and comparing
// that with the record as it still stands. It has to run before the form is stored into the real
// record, or both sides would be equal. Id and number are copied by hand because StoreFields does
// not set them.
void CDefectForm::BeforeUpdate(CRecord* record) {
    auto* before = static_cast<CDefectRecord*>(record);
    auto after = std::make_unique<CDefectRecord>(GetDocument());
    after->SetId(before->Id());
    after->SetNumber(before->GetNumber());
    const bool wasModified = modified_;
    StoreFields(after.get());
    // A change noted before the trial store stays noted, whatever StoreFields does to the flag.
    modified_ = wasModified || modified_;
    changeText_.clear();
    BuildChangeHistory(GetDocument(), *before, *after, changeText_);
    assignedAtLoad_ = before->GetWorkflow().assignedTo;
}

// Stores the contents of new attachments before the record is written, so that the written record
// already says where they are. storedThisSave_ notes those this attempt stored, for AfterWrite to
// take back. It points into the record's own reports, so these must not be rebuilt until
// AfterWrite has run. Without a mail service nothing is stored and the write goes on.
bool CDefectForm::BeforeWrite(CRecord* record) {
    auto* defect = static_cast<CDefectRecord*>(record);
    storedThisSave_.clear();
    IMailExchange* mail = Services().mail;
    if (mail == nullptr) return true;
    for (uint32_t n = 1; n <= defect->GetReportedByCount(); ++n) {
        CReportedByEntry* entry = defect->GetReportedByEntry(n);
        // Reports are paired by position, as StoreFields cloned them. A report beyond the working
        // list has no partner, and its attachments are then stored without a twin to update.
        CReportedByEntry* working = n <= entries_.size() ? entries_[n - 1].entry.get() : nullptr;
        for (uint32_t a = 1; entry != nullptr && a <= entry->GetAttachmentCount(); ++a) {
            CAttachment* attachment = entry->GetAttachment(a);
            if (attachment == nullptr || attachment->GetStorage() != CAttachment::kNotStored)
                continue;
            mail->StoreAttachment(*GetDocument(), *attachment);
            // Success is read from the attachment itself. One that is still not stored is passed
            // over and not noted for taking back, and the write is not stopped for it.
            if (attachment->GetStorage() == CAttachment::kNotStored) continue;
            storedThisSave_.push_back(attachment);
            // The working copy learns where it went, so that the next save stores it no more.
            CAttachment* twin = working != nullptr ? working->GetAttachment(a) : nullptr;
            if (twin != nullptr && twin->GetStorage() == CAttachment::kNotStored) {
                twin->SetStorage(attachment->GetStorage());
                twin->SetFolderFileName(attachment->GetFolderFileName());
            }
        }
    }
    return true;
}

// Finishes what BeforeWrite began. After a successful write the contents of removed attachments
// may go, since the stored record no longer names them; doing so earlier would lose them if the
// write failed. After a failed write the new contents are deleted and the attachments marked as
// not stored, so that the next attempt stores them again.
void CDefectForm::AfterWrite(CRecord* record, DBStatus status) {
    CDBDoc& document = *GetDocument();
    if (status == dbNoError) {
        // A content that cannot be deleted is dropped all the same: the defect names it no more.
        // Another defect naming it (a merge's, a duplicate's, one another station made) keeps it
        // until the last one goes: the question is asked with the file held and every change
        // of the others taken in, so that no station adds a defect naming it in between. When
        // the file cannot be had, or a defect of it could not be read (it may name them), the
        // contents stay, named by nothing.
        if (!removed_.empty()) {
            std::optional<CExclusiveAccess> access;
            bool whole = true;
            if (document.Defects().HoldFileWithDefectsCurrent(access, whole) == dbNoError) {
                for (const auto& attachment : removed_) {
                    if (!whole) break;
                    if (!document.Defects().NamesStoredContents(*attachment)) {
                        DeleteStoredAttachment(document, *attachment);
                    }
                }
                // The hold ends only after every question and deletion is done; ending it sooner
                // would let another station name a content between the two.
                access->End(false);
            }
        }
        removed_.clear();
        storedThisSave_.clear();
        return;
    }
    // The write failed: what this attempt stored goes again, and the working entries forget it.
    auto* defect = static_cast<CDefectRecord*>(record);
    for (CAttachment* stored : storedThisSave_) {
        // Deleted first, while the attachment still names its stored content; the two calls after
        // the search wipe that.
        DeleteStoredAttachment(document, *stored);
        for (uint32_t n = 1; n <= defect->GetReportedByCount(); ++n) {
            CReportedByEntry* entry = defect->GetReportedByEntry(n);
            CReportedByEntry* working =
                n <= entries_.size() ? entries_[n - 1].entry.get() : nullptr;
            for (uint32_t a = 1; entry != nullptr && a <= entry->GetAttachmentCount(); ++a) {
                // The stored pointer is matched against the record's attachments to learn its
                // report and position, n and a. The same two numbers then lead to the working twin
                // that has to forget the content as well.
                if (entry->GetAttachment(a) != stored) continue;
                if (CAttachment* twin = working != nullptr ? working->GetAttachment(a) : nullptr) {
                    twin->SetStorage(CAttachment::kNotStored);
                    twin->SetFolderFileName("");
                }
            }
        }
        stored->SetStorage(CAttachment::kNotStored);
        stored->SetFolderFileName("");
    }
    storedThisSave_.clear();
}

// ---- After the write -----------------------------------------------------------------------------

void CDefectForm::OnRecordAdded(CRecord* record) { GetDocument()->NotifyDefectAdded(record); }

void CDefectForm::OnRecordUpdated(CRecord* record) {
    GetDocument()->NotifyDefectChanged(record, 1);
}

// The notices about the new defect and to its assignee are both handed over before the queue is
// delivered, so a single delivery covers them. The assignee may come from the automatic assignment
// made in StoreFields, and is null when there is none. Without a mail service nothing happens.
void CDefectForm::AfterAdd(CRecord* record) {
    IMailExchange* mail = Services().mail;
    if (mail == nullptr) return;
    auto* defect = static_cast<CDefectRecord*>(record);
    CDBDoc& document = *GetDocument();
    mail->NotifyNewDefect(document, *defect, nullptr);
    if (CUserRecord* assignee = defect->GetAssignedToRecord())
        mail->NotifyAssignee(document, *assignee, *defect, nullptr);
    mail->DeliverQueuedMail();
}

// Passes on the change text from BeforeUpdate with the person assigned before the save, null if
// there was none or the user is gone. Both are then reset for a window that stays open: a second
// save must not report the first one's changes again.
void CDefectForm::BroadcastRecordChange(CRecord* record) {
    CUserRecord* loaded =
        assignedAtLoad_ != 0
            ? static_cast<CUserRecord*>(GetDocument()->Users().FindById(assignedAtLoad_))
            : nullptr;
    NotifyDefectSaved(*GetDocument(), *static_cast<CDefectRecord*>(record), changeText_, loaded);
    changeText_.clear();
    assignedAtLoad_ = static_cast<CDefectRecord*>(record)->GetWorkflow().assignedTo;
}

// ---- Size ----------------------------------------------------------------------------------------

namespace {

// How a control of a page follows the form's size change (dx, dy); half is the page's share of
// dy that the History list takes, the rest going to the notes beneath it.
enum class Follow { kGrow, kRight, kWiderHalfTaller, kDownHalf, kDownHalfTallerRest };
// The same rule type serves both tables below. Detail has no entry in kPageRules, as FollowSize
// grows its folder tabs and folder pages itself.
struct FollowRule {
    int page;  // the form's page or, for a folder page's control, the folder page
    int id;
    Follow how;
};
constexpr FollowRule kPageRules[] = {
    {CDefectForm::kPageHistory, CDefectForm::kIdHistory, Follow::kWiderHalfTaller},
    {CDefectForm::kPageHistory, 1250, Follow::kDownHalf},  // "Notes:"
    {CDefectForm::kPageHistory, CDefectForm::kIdNotes, Follow::kDownHalfTallerRest},
    {CDefectForm::kPageWorkaround, CDefectForm::kIdWorkaround, Follow::kGrow},
};
constexpr FollowRule kFolderRules[] = {
    {CDefectForm::kFolderFoundBy, CDefectForm::kIdDescription, Follow::kGrow},
    {CDefectForm::kFolderReproduced, CDefectForm::kIdSteps, Follow::kGrow},
    {CDefectForm::kFolderConfiguration, CDefectForm::kIdOtherHardware, Follow::kGrow},
    {CDefectForm::kFolderAttachments, CFileAttachmentTable::kControlId, Follow::kGrow},
    {CDefectForm::kFolderAttachments, CAttachmentPanel::kIdAttach, Follow::kRight},
    {CDefectForm::kFolderAttachments, CAttachmentPanel::kIdRemove, Follow::kRight},
    {CDefectForm::kFolderAttachments, 1251, Follow::kRight},  // the line above Extract
    {CDefectForm::kFolderAttachments, CAttachmentPanel::kIdExtract, Follow::kRight},
    {CDefectForm::kFolderAttachments, CAttachmentPanel::kIdOpen, Follow::kRight},
};

// A null widget is allowed here and in Grow, because the lookups by id answer null for a control a
// page does not have.
void Shift(QWidget* widget, int dx, int dy) {
    if (widget != nullptr) widget->move(widget->pos() + QPoint(dx, dy));
}
void Grow(QWidget* widget, int dx, int dy) {
    if (widget != nullptr) widget->resize(widget->size() + QSize(dx, dy));
}
void Apply(QWidget* widget, Follow how, int dx, int dy, int half) {
    switch (how) {
        case Follow::kGrow: Grow(widget, dx, dy); break;
        case Follow::kRight: Shift(widget, dx, 0); break;
        case Follow::kWiderHalfTaller: Grow(widget, dx, half); break;
        case Follow::kDownHalf: Shift(widget, 0, half); break;
        case Follow::kDownHalfTallerRest:
            // The notes start lower by the list's share and take the rest of the growth. With dy
            // 11 and half 5 they move down 5 and grow by 6, so their lower edge moves the full 11.
            Shift(widget, 0, half);
            Grow(widget, dx, dy - half);
            break;
    }
}

}  // namespace

// Adds each change to the total growth and lets the pages already made follow; a page made later
// catches up from that total. The event buttons only move up or down with the height, as they are
// placed relative to the bottom edge.
void CDefectForm::resizeEvent(QResizeEvent* event) {
    const QSize now = event->size();
    if (sizeSeen_.isValid() && !pages_.empty()) {
        const int dy = now.height() - sizeSeen_.height();
        grown_ += now - sizeSeen_;
        for (const auto& button : kEventButtons) Shift(GetDlgItem(button.id), 0, dy);
        for (int page : {kPageDetail, kPageHistory, kPageWorkaround}) {
            if (IsTabPageBuilt(page)) FollowSize(page);
        }
    }
    // Noted even before the pages exist, so that the first change afterwards is measured from the
    // last size seen rather than from nothing.
    sizeSeen_ = now;
    CRecordForm::resizeEvent(event);
}

// Brings a page from the growth it last followed to the form's total, so it serves a step of a
// resize and a page just made equally well. If the form grew by 200 by 100 before the page was
// first shown, the page gets all of it in one call; a second call then finds no difference and
// changes nothing.
void CDefectForm::FollowSize(int page) {
    QSize& followed = pageGrown_[page];
    const int dx = grown_.width() - followed.width();
    const int dy = grown_.height() - followed.height();
    // Subtracts halves of totals instead of halving dy, so that rounding does not add up. Three
    // steps of one pixel give shares of 0, 1 and 0, the same 1 as a single step of three; halving
    // each step would give 0 every time.
    const int half = grown_.height() / 2 - followed.height() / 2;
    followed = grown_;
    if (dx == 0 && dy == 0) return;
    QWidget* widget = pages_[page];
    Grow(widget, dx, dy);
    for (const FollowRule& rule : kPageRules) {
        if (rule.page == page)
            Apply(widget->findChild<QWidget*>(QString::number(rule.id)), rule.how, dx, dy, half);
    }
    if (page != kPageDetail) return;
    // The folder tabs frame the reports' pages, so their page area grows with the pages.
    if (folderTabs_ != nullptr) folderTabs_->SetHomeRect(folderTabs_->State().homeRect.adjusted(0, 0, dx, dy));
    for (int folder = 0; folder < kFolderPages; ++folder) {
        if (IsFolderPageBuilt(folder)) FollowFolderSize(folder);
    }
}

// Does the same for one folder page, with its own note of the growth followed, since folder pages
// are made at different times. The page has to be in folderPages_ already.
void CDefectForm::FollowFolderSize(int folder) {
    QSize& followed = folderGrown_[folder];
    const int dx = grown_.width() - followed.width();
    const int dy = grown_.height() - followed.height();
    followed = grown_;
    if (dx == 0 && dy == 0) return;
    Grow(folderPages_[folder], dx, dy);
    for (const FollowRule& rule : kFolderRules) {
        // The list's share is passed as 0 because the folder rules use only kGrow and kRight,
        // which ignore it. A rule added here that splits the height would need a real value.
        if (rule.page == folder) Apply(DetailItem(rule.id), rule.how, dx, dy, 0);
    }
}
