/*
 * Runs the pane of a record window while records are added, edited, viewed or stepped through.
 * SetMode stores the document, the list and the position, and ShowCurrentRecord then locks the
 * record when editing and loads its fields. An edit is held by the record's editor mark and, where
 * the user has a store session, by a store lock; ReleaseRecord gives both back before another
 * record is shown or the window closes. A refused lock makes the form read-only until a retry from
 * OnTimerTick succeeds. Saving wraps the write in hooks, and tab pages may be built on first use.
 */
#include "ui/records/RecordForm.h"

#include <algorithm>
#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMdiArea>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTabBar>

#include "core/RecordTable.h"
#include "core/containers/Dates.h"
#include "core/containers/FileStream.h"
#include "core/containers/Messages.h"
#include "core/services/Services.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "platform/PromptService.h"
#include "platform/StringTable.h"
#include "platform/qt/IconButton.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TabControl.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "ui/records/RecordFrame.h"
#include "ui/records/SmallDialogs.h"

namespace {

constexpr int kModeTitles = 23700;
constexpr uint16_t kNoSession = 0xFFFF;
// Distance of a page from the top left corner of the tab control: with the tabs at (5, 5),
// AddLazyTabPage puts the page at (15, 35).
constexpr QPoint kPageOffset(10, 30);

struct ModeButtons {
    const char* close;
    const char* closeTip;
    const char* ok;
    const char* okTip;
};
// SetMode uses the mode's value as the row index, so the rows must keep the order of the mode
// constants, and a mode added to that range needs a row here. A null ok text hides the OK button.
constexpr ModeButtons kModeButtons[] = {
    {"Close", "Close (no save)", "Add", "Add & Reset"},
    {"Cancel", "Cancel Edit", "OK", "Save & Close"},
    {"OK", "Close", nullptr, nullptr},
    {"Cancel", "Cancel Add", "Add", "Add & Close"},
};

}  // namespace

// Factories are only registered here; they run when the template's controls are made.
// OnInitialUpdate casts to these classes, and without them the icons and the tab callbacks would
// be left out.
CRecordForm::CRecordForm() {
    for (int id : {kIdPrevious, kIdNext, kIdLockedBy}) {
        SetFactory(id, [](const platform::DialogControl&, QWidget* parent) {
            return new platform::CIconButton(parent);
        });
    }
    SetFactory(kIdTabs, [](const platform::DialogControl&, QWidget* parent) {
        return new platform::CTabControl(parent);
    });
}

CRecordForm::~CRecordForm() { ReleaseEverything(); }

CRecordFrame* CRecordForm::Frame() const {
    return dynamic_cast<CRecordFrame*>(OwnerFrame());
}

// Connects a button if the template has one. The frame is looked up at each click, not when
// connecting, and the command scope lasts until the handler returns.
void CRecordForm::Button(int id, void (CRecordForm::*handler)()) {
    if (auto* button = GetDlgItem<QAbstractButton>(id)) {
        QObject::connect(button, &QAbstractButton::clicked, this, [this, handler] {
            CRecordFrame::CommandScope scope(Frame());
            (this->*handler)();
        });
    }
}

void CRecordForm::OnInitialUpdate() {
    const std::pair<int, int> icons[] = {{kIdNext, 167}, {kIdPrevious, 168}, {kIdLockedBy, 166}};
    for (const auto& [id, icon] : icons) {
        if (auto* button = dynamic_cast<platform::CIconButton*>(GetDlgItem(id))) button->SetIcon(icon);
    }
    CDialogPane::OnInitialUpdate();
    const std::pair<int, const char*> tips[] = {
        {kIdNext, "Next Record"}, {kIdPrevious, "Previous Record"}, {kIdLockedBy, "Locked By?"}};
    for (const auto& [id, tip] : tips) {
        if (QWidget* button = GetDlgItem(id)) button->setToolTip(tip);
    }
    Button(kIdClose, &CRecordForm::OnCancel);
    Button(kIdOK, &CRecordForm::OnOK);
    Button(kIdNext, &CRecordForm::OnNext);
    Button(kIdPrevious, &CRecordForm::OnPrevious);
    Button(kIdLockedBy, &CRecordForm::OnLockedBy);
    if (auto* tabs = dynamic_cast<platform::CTabControl*>(GetDlgItem(kIdTabs))) {
        tabs_ = tabs;
        tabs->SetSelChanging([this] {
            // The current index still names the page being left here. That page is disabled as
            // well as hidden; the change callback below builds, shows and enables the one entered.
            if (QWidget* page = pages_.empty() ? nullptr : pages_[tabs_->currentIndex()]) {
                page->hide();
                page->setEnabled(false);
            }
            return true;
        });
        tabs->SetSelChange([this](int tab) {
            // A change reported for a tab whose page is not yet in pages_ is passed over.
            if (tab >= 0 && tab < static_cast<int>(pages_.size())) {
                TabPage(tab);
                pages_[tab]->show();
                pages_[tab]->setEnabled(true);
            }
        });
    }
    // The flag keeps a second call from registering the form twice, and tells ReleaseEverything
    // whether there is a registration to take back.
    if (!tickRegistered_) {
        if (IShell* shell = Services().shell) {
            shell->AddTickWindow(this);
            tickRegistered_ = true;
        }
    }
    // The starting size from which resizeEvent measures its first difference.
    lastSize_ = size();
}

// ---- Modes ---------------------------------------------------------------------------------------

void CRecordForm::GetModeTitle(int16_t mode, std::string& text) {
    int index = 0;
    switch (mode) {
        case kModeAdd:
        case kModeAddSingle: index = 1; break;
        case kModeEdit: index = 2; break;
        case kModeView: index = 3; break;
        default: break;
    }
    const std::optional<std::string_view> found =
        index != 0 ? platform::LoadListString(kModeTitles, index) : std::nullopt;
    text = found ? std::string(*found) : std::string();
}

void CRecordForm::SetTitle() {
    std::string title;
    GetModeTitle(mode_, title);
    if (title.size() > 255) title.resize(255);
    if (CRecordFrame* frame = Frame()) frame->setWindowTitle(platform::ToQString(title));
}

// Positions count from 1: with three records, Previous is disabled at 1 and Next at 3. With one
// record or none, both buttons are hidden.
void CRecordForm::UpdateNavigation() {
    auto* previous = GetDlgItem(kIdPrevious);
    auto* next = GetDlgItem(kIdNext);
    const bool stepping = records_.size() > 1;
    for (QWidget* button : {previous, next}) {
        if (button != nullptr) button->setVisible(stepping);
    }
    if (!stepping) return;
    if (previous != nullptr) previous->setEnabled(position_ != 1);
    if (next != nullptr) next->setEnabled(position_ != static_cast<int32_t>(records_.size()));
}

// Stores the state first, since everything called below reads it. Without a document there is no
// store either, and TryLock then falls back on the table's own check. The command scope spans the
// whole call, including the update check in ShowCurrentRecord.
void CRecordForm::SetMode(CDBDoc* document, int16_t mode, std::vector<CRecord*> records,
                          int32_t position, int32_t value) {
    CRecordFrame::CommandScope scope(Frame());
    document_ = document;
    mode_ = mode;
    records_ = std::move(records);
    position_ = position;
    value_ = value;
    store_ = document != nullptr ? document->GetRecordStore() : nullptr;
    UpdateNavigation();

    if (mode >= kModeAdd && mode <= kModeAddSingle) {
        const ModeButtons& buttons = kModeButtons[mode];
        if (auto* close = GetDlgItem<QAbstractButton>(kIdClose)) {
            close->setText(buttons.close);
            close->setToolTip(buttons.closeTip);
        }
        if (auto* ok = GetDlgItem<QAbstractButton>(kIdOK)) {
            ok->setVisible(buttons.ok != nullptr);
            if (buttons.ok != nullptr) {
                ok->setText(buttons.ok);
                ok->setToolTip(buttons.okTip);
            }
        }
    }
    // Hidden before the record is shown, because TakeOrLockOut shows the button again when the
    // record is locked.
    if (QWidget* lockedBy = GetDlgItem(kIdLockedBy)) lockedBy->hide();

    if (mode == kModeEdit || mode == kModeView) {
        ShowCurrentRecord();
    } else if (mode == kModeAddSingle) {
        PrepareNewRecord();
    }
    SetTitle();
}

// Catches up with the document's updates before choosing the record, so that the fields are loaded
// after the changes have come in. Only edit mode asks for a lock; viewing loads the record without
// one.
void CRecordForm::ShowCurrentRecord() {
    CRecordFrame* frame = Frame();
    if (document_ != nullptr) document_->CheckForUpdates();
    // Another station's deletion may have closed the window meanwhile.
    if (frame != nullptr && frame->IsDestroyed()) return;
    // An empty list or a position outside it leaves record_ as it was and loads nothing.
    if (position_ < 1 || position_ > static_cast<int32_t>(records_.size())) return;
    record_ = records_[position_ - 1];
    if (record_ == nullptr) return;
    if (mode_ == kModeEdit) TakeOrLockOut();
    LoadFields(record_);
    if (lockedOut_) SetReadOnly(true);
}

// True means the record may be edited, not that a store lock is held: only the branch with a
// session takes one and sets holdsStoreLock_. Without a session the answer merely says that no
// lock was seen at this moment. Needs record_ to be set.
bool CRecordForm::TryLock() {
    const uint32_t user = document_ != nullptr ? document_->GetCurrentUserId() : 0;
    if (store_ != nullptr && store_->LockIndexOfUser(user) != kNoSession) {
        if (store_->LockRecord(tableCode_, record_->Id(), user) != dbNoError) return false;
        holdsStoreLock_ = true;
        return true;
    }
    // Without a session of our own, any live lock (a web session's) keeps the record.
    return table_ == nullptr || !table_->IsRecordLocked(record_);
}

void CRecordForm::TakeOrLockOut() {
    const void* editor = record_->Editor();
    // A mark left by another window keeps the record here, and the store is then not asked at all.
    // This form's own mark does not count as a conflict.
    const bool marked = editor != nullptr && editor != Frame();
    const bool locked = marked || !TryLock();
    QWidget* lockedBy = GetDlgItem(kIdLockedBy);
    QWidget* ok = GetDlgItem(kIdOK);
    if (locked) {
        lockedOut_ = true;
        if (lockedBy != nullptr) lockedBy->show();
        if (ok != nullptr) ok->setEnabled(false);
        // Sets the earliest time of the next attempt. Without a document the base is 0, but
        // OnTimerTick does nothing in that case.
        nextRetry_ = (document_ != nullptr ? document_->Clock().Ticks() : 0) + kRetryTicks;
        retryArmed_ = true;
        return;
    }
    lockedOut_ = false;
    // The mark is set only once the lock question is settled. It holds the frame's address, which
    // ReleaseRecord compares and OnLockedBy uses to find the other window.
    record_->SetOpenForEditing(Frame());
    holdsEditMark_ = true;
    if (lockedBy != nullptr) lockedBy->hide();
    if (ok != nullptr) ok->setEnabled(true);
}

// Gives back the store lock and the editor mark, and stops the retries. The mark is cleared only
// while it still names this frame, so another window's mark survives. A second call finds the
// flags down and changes nothing, which lets OnOK and OnCancel call it ahead of CloseWindow.
void CRecordForm::ReleaseRecord() {
    if (holdsEditMark_ && record_ != nullptr) {
        if (holdsStoreLock_ && store_ != nullptr) store_->UnlockRecord(tableCode_, record_->Id());
        if (record_->Editor() == Frame()) record_->SetOpenForEditing(nullptr);
    }
    holdsEditMark_ = false;
    holdsStoreLock_ = false;
    retryArmed_ = false;
    lockedOut_ = false;
}

// The record goes first, because unlocking needs store_ and record_, which are cleared below. Both
// CloseWindow and the destructor come through here; the second pass finds nothing left to give
// back.
void CRecordForm::ReleaseEverything() {
    ReleaseRecord();
    if (tickRegistered_) {
        if (IShell* shell = Services().shell) shell->RemoveTickWindow(this);
        tickRegistered_ = false;
    }
    record_ = nullptr;
    records_.clear();
    document_ = nullptr;
    table_ = nullptr;
    store_ = nullptr;
}

// ---- Saving --------------------------------------------------------------------------------------

DBStatus CRecordForm::WriteRecordAndNotice() {
    // One write lock for the record and the notice of it, so that both reach the disk with one
    // sync: the notice needs none of its own before the write's (one a crash lost reads as
    // damaged), and a save that waited for two paid a second trip to the disk. The lock is
    // waited for under the busy question, as the write alone would have been.
    std::optional<CExclusiveAccess> together;
    // The write lock is taken before the record is touched, so a refusal returns with nothing
    // written. Should the busy rule run the lambda again, emplace drops the earlier attempt before
    // making a new one.
    if (store_ != nullptr) {
        const DBStatus begun = CRecordTable::WithBusyRule([&] {
            together.emplace(*store_, true);
            return together->Status();
        });
        if (begun != dbNoError) return begun;
    }
    DBStatus status = table_->UpdateRecord(record_);
    // The notice is posted only for a record that was written, and still inside the shared lock.
    if (status == dbNoError && document_ != nullptr) {
        document_->PostRecordChange(kRecordChangedMessage, tableCode_, record_->Id());
    }
    if (together) {
        // The end syncs: a sync that fails counts as a failed write for all that follows.
        const DBStatus ended = together->End(false);
        if (status == dbNoError) status = ended;
    }
    return status;
}

// Reads the record back from the bytes kept by UpdateRecord. Empty bytes mean that no copy could
// be made, and the record is left alone. A failed read is swallowed, and the record is still moved
// to its sorted place, since the edits may have changed what it is sorted by.
void CRecordForm::RestoreKept(const std::vector<uint8_t>& kept) {
    if (kept.empty()) return;
    CMemoryFile file(kept.data(), kept.size());
    try {
        record_->ReadStream(file);
    } catch (const CFileException&) {
    } catch (DBStatus) {
    }
    table_->MoveToSortedPlace(record_);
}

// Puts the window's fields into the record and writes it. Any answer but dbNoError means the save
// did not go through, and OnOK and Step then stay on this record with its lock still held.
// BeforeWrite can refuse after the fields are stored, which is why that path restores the record
// too.
DBStatus CRecordForm::UpdateRecord() {
    if (record_ == nullptr || table_ == nullptr) return dbBadArgument;
    // The record as it stands before the edits go in: when the write fails and the file cannot
    // be read back either (a disk refusing everything), this is what the object goes back to.
    // Left holding the edits, the object would match the window, and the next OK would find
    // nothing changed and save without describing or announcing the change.
    std::vector<uint8_t> kept;
    // A copy that fails halfway is emptied, so that RestoreKept never reads a partial one. The
    // save itself goes on without it.
    try {
        if (!record_->SerializeToMemory(kept)) kept.clear();
    } catch (...) {
        kept.clear();
    }
    BeforeUpdate(record_);
    StoreFields(record_);
    record_->SetCreationTimeNow(document_->Clock());
    if (!BeforeWrite(record_)) {
        // Nothing was written: the object holds no edit the file lacks.
        RestoreKept(kept);
        record_->NotifyChanged();
        return dbBadArgument;
    }
    const DBStatus status = WriteRecordAndNotice();
    AfterWrite(record_, status);
    if (status != dbNoError) {
        AlertItemNotUpdated(status);
        // The object goes back to what the file holds (or, when the file cannot be read, to
        // what it held before); the window keeps what was typed.
        RestoreKept(kept);
        // Comes after RestoreKept so that the file's version, when it can be read, replaces the
        // kept one.
        table_->ReloadRecord(record_);
        return status;
    }
    OnRecordUpdated(record_);
    BroadcastRecordChange(record_);
    return dbNoError;
}

// Until AddRecord succeeds the new record belongs to this function, which deletes it when
// BeforeWrite refuses or the write fails; afterwards it is the table's. On both failures the
// fields keep what was typed. After a success they are cleared, and only kModeAddSingle closes the
// window, so kModeAdd is ready for the next record.
void CRecordForm::AddNewRecord() {
    if (table_ == nullptr) return;
    CRecord* record = table_->CreateRecord();
    if (record == nullptr) return;
    StoreFields(record);
    BeforeAdd(record);
    uint32_t now = 0;
    GetNowSeconds(&now, document_->Clock());
    record->SetAddedTime(now);
    if (!BeforeWrite(record)) {
        delete record;
        return;
    }
    const DBStatus status = table_->AddRecord(record);
    AfterWrite(record, status);
    if (status != dbNoError) {
        AlertItemNotAdded(status);
        delete record;
        return;
    }
    OnRecordAdded(record);
    AfterAdd(record);
    ClearFields();
    if (mode_ == kModeAddSingle) CloseWindow();
}

void CRecordForm::CloseWindow() {
    CRecordFrame* frame = Frame();
    // A frame run modally closes too: closing is what ends its run, and nothing else could,
    // since its close button comes here as well.
    if (frame != nullptr) {
        // Released while the frame still stands, because ReleaseRecord compares the record's mark
        // with Frame(). The local pointer then serves for the close.
        ReleaseEverything();
        frame->CloseFrame();
    }
}

// ---- Commands ------------------------------------------------------------------------------------

void CRecordForm::OnOK() {
    if (mode_ == kModeView) {
        CloseWindow();
        return;
    }
    if (!Validate()) return;
    if (mode_ == kModeAdd || mode_ == kModeAddSingle) {
        AddNewRecord();
        return;
    }
    if (mode_ != kModeEdit || lockedOut_) return;
    if (IsModified() && UpdateRecord() != dbNoError) return;
    ReleaseRecord();
    CloseWindow();
}

void CRecordForm::OnCancel() {
    ReleaseRecord();
    CloseWindow();
}

// Looks for the next record in the given direction, passing over null and deleted entries. From
// position 2 with the third record deleted, Step(+1) lands on 4, which is records_[3]. The current
// record is saved only once a target is found, and a failed save leaves position and lock
// unchanged. Answers whether it moved.
bool CRecordForm::Step(int step) {
    const int32_t count = static_cast<int32_t>(records_.size());
    for (int32_t at = position_ + step; at >= 1 && at <= count; at += step) {
        CRecord* record = records_[at - 1];
        if (record == nullptr || record->IsDeleted()) continue;
        if (mode_ == kModeEdit && holdsEditMark_ && IsModified() &&
            UpdateRecord() != dbNoError) {
            return false;
        }
        // Must come before ShowCurrentRecord replaces record_, since the release works on the
        // record that record_ names.
        ReleaseRecord();
        position_ = at;
        UpdateNavigation();
        ShowCurrentRecord();
        SetTitle();
        return true;
    }
    return false;
}

void CRecordForm::OnNext() { Step(+1); }

void CRecordForm::OnPrevious() { Step(-1); }

// Two kinds of holder are told apart. An editor mark means a window of this program, which the
// user may go to; without a mark the store is asked who holds the lock, and the holder's name and
// the time are shown.
void CRecordForm::OnLockedBy() {
    if (record_ == nullptr) return;
    if (record_->Editor() != nullptr) {
        // The mark is only an address, so it is looked up among the live frames before it is used
        // as one.
        CRecordFrame* other = CRecordFrame::FindLiveFrame(record_->Editor());
        if (other == nullptr || other == Frame()) return;
        const platform::PromptAnswer answer = platform::Ask(
            "You are editing this item in another window. Do you want to go there?",
            std::string(kApplicationTitle), platform::PromptIcon::Question,
            platform::PromptButtons::OkCancel, platform::PromptAnswer::Ok);
        if (answer != platform::PromptAnswer::Ok) return;
        other->show();
        other->raise();
        other->setEnabled(true);
        if (QMdiArea* area = other->mdiArea()) area->setActiveSubWindow(other);
        return;
    }
    if (store_ == nullptr) return;
    bool locked = false;
    RecordLockInfo info;
    // The lock may have been given up since the button appeared; then there is nothing to show.
    if (store_->IsRecordLocked(tableCode_, record_->Id(), locked, &info) != dbNoError || !locked) {
        return;
    }
    CLockedByDialog dialog;
    if (document_ != nullptr) {
        if (const auto* holder =
                static_cast<const CUserRecord*>(document_->Users().FindById(info.owner))) {
            holder->GetDisplayName(dialog.holder);
        }
    }
    FormatDate(info.time, false, dialog.date);
    FormatTime(info.time, false, dialog.time);
    dialog.DoModal();
}

// Ticks before nextRetry_ are ignored, so attempts are at least kRetryTicks apart. When RetryLock
// succeeds it clears retryArmed_, and the time set after it no longer matters.
void CRecordForm::OnTimerTick() {
    if (!retryArmed_ || document_ == nullptr) return;
    const uint64_t now = document_->Clock().Ticks();
    if (now < nextRetry_) return;
    CRecordFrame::CommandScope scope(Frame());
    RetryLock();
    nextRetry_ = now + kRetryTicks;
}

// Turns a read-only form into an editable one once the record is free. A mark from another window
// ends the attempt before the store is asked.
void CRecordForm::RetryLock() {
    if (holdsEditMark_ || !lockedOut_ || record_ == nullptr || record_->Editor() != nullptr) return;
    if (!TryLock()) return;
    // The copy is read again under the lock before the user may change it. One that cannot be
    // read may be older than what the other station stored: the lock goes back, the window
    // stays read-only, and the next retry reads again.
    if (table_ != nullptr) {
        const DBStatus read = table_->ReloadRecord(record_);
        if (read != dbNoError && read != dbNoSuchRecord) {
            // Undone by hand, because ReleaseRecord unlocks only when the editor mark is held, and
            // the mark is not set yet.
            if (holdsStoreLock_ && store_ != nullptr) {
                store_->UnlockRecord(tableCode_, record_->Id());
                holdsStoreLock_ = false;
            }
            return;
        }
    }
    lockedOut_ = false;
    holdsEditMark_ = true;
    record_->SetOpenForEditing(Frame());
    retryArmed_ = false;
    if (QWidget* lockedBy = GetDlgItem(kIdLockedBy)) lockedBy->hide();
    if (QWidget* ok = GetDlgItem(kIdOK)) ok->setEnabled(true);
    SetReadOnly(false);
    // Replaces what the window showed while it was locked out with the copy just read.
    LoadFields(record_);
}

// ---- Tab pages -----------------------------------------------------------------------------------

QWidget* CRecordForm::AddTabPage(int templateId, const std::string& title) {
    QWidget* page = AddLazyTabPage(templateId, title, nullptr);
    if (page != nullptr) TabPage(static_cast<int>(pages_.size()) - 1);
    return page;
}

// Adds a tab with an empty page whose controls are made when TabPage first asks for them; built
// runs right after that, once. Answers null when the form has no tabs or the template is unknown.
// Tabs are added at the end, so that a tab's index is also its index in pages_ and pendingPages_,
// which must grow together.
QWidget* CRecordForm::AddLazyTabPage(int templateId, const std::string& title,
                                     std::function<void(QWidget& page)> built) {
    const platform::DialogTemplate* dialog = platform::FindDialogTemplate(templateId);
    if (tabs_ == nullptr || dialog == nullptr) return nullptr;
    auto* page = new QWidget(this);
    auto* tabs = static_cast<platform::CTabControl*>(tabs_);
    const int tab = tabs->InsertItem(tabs->GetItemCount(), title);
    pages_.push_back(page);
    pendingPages_.emplace_back([dialog, page, built = std::move(built)] {
        platform::TemplateBuilder(*dialog).Build(*page);
        if (built) built(*page);
    });
    page->move(tabs_->geometry().topLeft() + kPageOffset);
    page->hide();
    // The first page shows at once, so it is made at once, and enabled: its controls are made
    // enabled rather than each told twice of a change.
    if (tab == 0) {
        TabPage(tab);
        page->show();
    } else {
        page->setEnabled(false);
    }
    return page;
}

QWidget* CRecordForm::TabPage(int index) {
    if (index < 0 || index >= static_cast<int>(pages_.size())) return nullptr;
    if (pendingPages_[index]) {
        // Taken out first: what the page's hook does may ask for the page again.
        const std::function<void()> build = std::move(pendingPages_[index]);
        // Cleared explicitly, since a moved-from std::function may still hold something. An empty
        // entry is what marks the page as built.
        pendingPages_[index] = nullptr;
        build();
    }
    return pages_[index];
}

// Answers without building, unlike TabPage, so code can leave alone a page that nobody has opened.
bool CRecordForm::IsTabPageBuilt(int index) const {
    return index >= 0 && index < static_cast<int>(pages_.size()) && !pendingPages_[index];
}

void CRecordForm::SelectTab(int index) {
    if (tabs_ == nullptr || index < 0 || index >= static_cast<int>(pages_.size())) return;
    // The test below uses isHidden and isEnabledTo(this), which look at the page's own state: a
    // form that is itself hidden or disabled does not make the front page count as switched away.
    const int current = tabs_->currentIndex();
    // The page in front stays: hiding and showing it again would touch every control on it.
    if (current == index && !pages_[index]->isHidden() && pages_[index]->isEnabledTo(this)) return;
    if (current >= 0 && current < static_cast<int>(pages_.size())) {
        pages_[current]->hide();
        pages_[current]->setEnabled(false);
    }
    // Built while still hidden, before the tab is selected and the page shown.
    TabPage(index);
    static_cast<platform::CTabControl*>(tabs_)->SetCurSel(index);
    pages_[index]->show();
    pages_[index]->setEnabled(true);
}

// ---- Size ----------------------------------------------------------------------------------------

void CRecordForm::resizeEvent(QResizeEvent* event) {
    CDialogPane::resizeEvent(event);
    const QSize now = size();
    // Before there is a size to compare with, or an OK button, the new size is only remembered.
    if (!lastSize_.isValid() || GetDlgItem(kIdOK) == nullptr) {
        lastSize_ = now;
        return;
    }
    const int dx = now.width() - lastSize_.width();
    const int dy = now.height() - lastSize_.height();
    lastSize_ = now;
    if (dx == 0 && dy == 0) return;
    if (tabs_ != nullptr) tabs_->resize(tabs_->size() + QSize(dx, dy));
    for (int id : {kIdClose, kIdOK, kIdLockedBy}) {
        if (QWidget* button = GetDlgItem(id)) button->move(button->pos() + QPoint(dx, dy));
    }
    for (int id : {kIdPrevious, kIdNext}) {
        if (QWidget* button = GetDlgItem(id)) button->move(button->pos() + QPoint(0, dy));
    }
}

// ---- Edit commands -------------------------------------------------------------------------------

QWidget* CRecordForm::FocusedEdit() const {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || !isAncestorOf(focus)) return nullptr;
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)) return focus;
    return nullptr;
}

// Serves two calls: with update given it only sets whether the command is enabled, without it the
// command is carried out. True means handled, even when no edit has the focus; commands outside
// the list go to the base class.
bool CRecordForm::OnCmdMsg(uint32_t id, platform::CCmdUI* update) {
    switch (id) {
        case kCmdUndo: case kCmdCut: case kCmdCopy: case kCmdPaste: case kCmdDelete:
        case kCmdSelectAll: case kCmdPrint: break;
        default: return CDialogPane::OnCmdMsg(id, update);
    }
    // Print is claimed here but kept disabled, so it does not reach the base class.
    if (id == kCmdPrint) {
        if (update != nullptr) update->Enable(false);
        return true;
    }
    QWidget* focus = FocusedEdit();
    auto* line = qobject_cast<QLineEdit*>(focus);
    auto* plain = qobject_cast<QPlainTextEdit*>(focus);
    const bool readOnly = line != nullptr ? line->isReadOnly() : plain != nullptr && plain->isReadOnly();
    const bool selection = line != nullptr ? line->hasSelectedText()
                           : plain != nullptr && plain->textCursor().hasSelection();
    if (update != nullptr) {
        bool enabled = false;
        switch (id) {
            case kCmdSelectAll: enabled = focus != nullptr; break;
            case kCmdCut: case kCmdCopy: case kCmdDelete: enabled = selection; break;
            case kCmdPaste: {
                const QMimeData* data = QApplication::clipboard()->mimeData();
                enabled = focus != nullptr && !readOnly && data != nullptr && data->hasText() &&
                          !data->text().isEmpty();
                break;
            }
            case kCmdUndo:
                enabled = focus != nullptr && !readOnly &&
                          (line != nullptr ? line->isUndoAvailable()
                                           : plain->document()->isUndoAvailable());
                break;
            default: break;
        }
        update->Enable(enabled);
        return true;
    }
    if (focus == nullptr) return true;
    switch (id) {
        case kCmdUndo: line != nullptr ? line->undo() : plain->undo(); break;
        case kCmdCut: line != nullptr ? line->cut() : plain->cut(); break;
        case kCmdCopy: line != nullptr ? line->copy() : plain->copy(); break;
        case kCmdPaste: line != nullptr ? line->paste() : plain->paste(); break;
        case kCmdDelete:
            if (line != nullptr) {
                line->del();
            } else {
                // The cursor is a copy, but removing its selection changes the document that it
                // shares with the edit.
                QTextCursor cursor = plain->textCursor();
                cursor.removeSelectedText();
            }
            break;
        case kCmdSelectAll:
            if (line != nullptr) {
                line->selectAll();
            } else {
                plain->selectAll();
                plain->ensureCursorVisible();
            }
            break;
        default: break;
    }
    return true;
}
