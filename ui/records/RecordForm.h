// CRecordForm: the pane of every record window, the part all record kinds share: the four modes
// with their buttons, stepping through the records the window was opened with, the save path,
// the edit mark and the record lock with its retry, "Locked By?", tab pages and the edit
// commands of the focused field. A kind derives a form, fills the pure operations and opens it
// through its frame (RecordFrame.h):
//
//   auto* frame = new CUserFrame;                      // makes its CUserForm
//   frame->CreateFrame(true);                          // registers with the application
//   frame->Form()->SetMode(&document, 1, {user}, 1, 1);   // the kind's SetMode ends here
//   frame->ShowFrame();
//
// Modes: 0 add (stays open, cleared after each add), 1 edit, 2 view, 3 add single (closes after
// the add). Buttons: 1046 "Close"/"Cancel"/"OK", 1047 "Add"/"OK" (hidden in view), 1037 and
// 1038 previous and next (hidden for fewer than two records), 1039 "Locked By?" (shown only
// while an edit form is locked out), tab control 1036 where the template has one.
//
// The save path and its contract. Adding: CreateRecord (the table), StoreFields, BeforeAdd, the
// added time, BeforeWrite, AddRecord, AfterWrite(status). Updating: BeforeUpdate, StoreFields,
// SetCreationTimeNow, BeforeWrite, UpdateRecord with the record's 1002 posted under the same
// write lock (the two reach the disk with one sync), AfterWrite(status). StoreFields and
// BeforeUpdate change only the record handed to them; whatever touches the store, files or
// other records runs in AfterWrite, after the record's own write. BeforeWrite false writes
// nothing and ends the save quietly. Only a write that answered 0 is followed by the notices
// (OnRecordAdded and AfterAdd; OnRecordUpdated and BroadcastRecordChange) and by closing or
// stepping on. A failed update says so with its status, reads the record back from the file and
// stays where it is, lock, edit mark and the user's entries kept, so that OK can try again. An
// update that writes nothing leaves the record object as it was before the save, even when the
// file cannot be read back, so that the next save still finds the user's changes.
//
// One editor per record. In edit mode the form marks the record as open for editing by its
// frame; a record another window of this program has marked, or whose lock another station or
// web session holds, is shown read-only ("locked out") and tried again every 10 seconds of the
// document's clock on the one-second tick. The form takes the store's record lock whenever the
// store holds a session for the logged-in user; without one it counts a record any live lock
// holds as locked. Closing the window by any path lets go of mark and lock.
//
// Records marked deleted are passed over when stepping; a record another station deletes closes
// the window that shows it (CRecordFrame::Destroy), without saving.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/services/IRecordWindows.h"
#include "core/store/DBStatus.h"
#include "platform/qt/DialogPane.h"

class CDBDoc;
class CRecord;
class CRecordFrame;
class CRecordStore;
class CRecordTable;
class QTabBar;

class CRecordForm : public platform::CDialogPane, public ITickWindow {
public:
    static constexpr int kIdClose = 1046;
    static constexpr int kIdOK = 1047;
    static constexpr int kIdPrevious = 1037;
    static constexpr int kIdNext = 1038;
    static constexpr int kIdLockedBy = 1039;
    static constexpr int kIdTabs = 1036;
    static constexpr int kModeAdd = 0;
    static constexpr int kModeEdit = 1;
    static constexpr int kModeView = 2;
    static constexpr int kModeAddSingle = 3;
    // The lock is tried again this many ticks (10 seconds) after the last try.
    static constexpr uint64_t kRetryTicks = 600;
    // Edit commands.
    static constexpr uint32_t kCmdUndo = 57643;
    static constexpr uint32_t kCmdCut = 57635;
    static constexpr uint32_t kCmdCopy = 57634;
    static constexpr uint32_t kCmdPaste = 57637;
    static constexpr uint32_t kCmdDelete = 32785;
    static constexpr uint32_t kCmdSelectAll = 32786;
    static constexpr uint32_t kCmdPrint = 57607;

    CRecordForm();
    ~CRecordForm() override;

    // The opener's entry (kinds set table and table code first, then call this): mode, the
    // records to step through (empty for a new record), the 1-based position of the one shown
    // and the opener's value.
    virtual void SetMode(CDBDoc* document, int16_t mode, std::vector<CRecord*> records,
                         int32_t position, int32_t value);
    CDBDoc* GetDocument() const { return document_; }
    // "Add ", "Edit ", "View " (list 23700) by mode; empty for any other.
    virtual void GetModeTitle(int16_t mode, std::string& text);

    // ---- What each kind fills ----------------------------------------------------------------
    virtual void LoadFields(CRecord* record) = 0;
    virtual void StoreFields(CRecord* record) = 0;
    virtual void PrepareNewRecord() = 0;
    virtual void ClearFields() = 0;
    virtual bool Validate() = 0;
    virtual void OnRecordUpdated(CRecord* record) = 0;
    virtual void OnRecordAdded(CRecord* record) = 0;
    virtual bool IsModified() = 0;
    virtual void AfterAdd(CRecord* record) {}
    // After an update's write and its 1002 (posted with the write, see UpdateRecord): what else
    // the kind tells others of the change. The base does nothing.
    virtual void BroadcastRecordChange(CRecord* record) {}
    virtual void BeforeAdd(CRecord* record) {}
    virtual void BeforeUpdate(CRecord* record) {}
    virtual void SetReadOnly(bool readOnly) {}
    // Just before the record's write; false writes nothing and ends the save quietly.
    virtual bool BeforeWrite(CRecord* record) { return true; }
    // Just after the record's write, with its status.
    virtual void AfterWrite(CRecord* record, DBStatus status) {}

    // Saves the edited record; 0 when it was written.
    DBStatus UpdateRecord();

    // ---- Commands ------------------------------------------------------------------------------
    void OnOK();
    void OnCancel();
    void OnNext();
    void OnPrevious();
    void OnLockedBy();
    // The one-second tick: retries the lock once its time has come.
    void OnTimerTick() override;
    // Edit commands of the focused field; Print never.
    bool OnCmdMsg(uint32_t id, platform::CCmdUI* update) override;

    // A page of the tab control from template templateId behind a tab titled title; the page is
    // the form's. Shown and enabled when it is the first, else hidden and disabled. Null when
    // the form has no tab control or no such template.
    QWidget* AddTabPage(int templateId, const std::string& title);
    // A page as AddTabPage's whose controls are made only when it is first shown or asked for
    // (TabPage): a window that opens on its first page makes no other. The page widget stands
    // at once, empty; built runs once, just after its controls are made and before it shows.
    QWidget* AddLazyTabPage(int templateId, const std::string& title,
                            std::function<void(QWidget& page)> built);
    // The page at index with its controls made now if they were waiting; null past the end.
    QWidget* TabPage(int index);
    bool IsTabPageBuilt(int index) const;
    void SelectTab(int index);

    // ---- State ---------------------------------------------------------------------------------
    int16_t Mode() const { return mode_; }
    CRecord* Record() const { return record_; }
    int32_t Position() const { return position_; }
    const std::vector<CRecord*>& Records() const { return records_; }
    bool HoldsEditMark() const { return holdsEditMark_; }
    bool IsLockedOut() const { return lockedOut_; }
    bool IsRetryArmed() const { return retryArmed_; }
    uint64_t NextRetryTicks() const { return nextRetry_; }
    CRecordFrame* Frame() const;

    // Lets go of mark and lock and of every record, as the window is about to go away.
    void ReleaseEverything();

protected:
    void OnInitialUpdate() override;
    void resizeEvent(QResizeEvent* event) override;

    CRecordTable* table_ = nullptr;
    uint32_t tableCode_ = 0;
    CRecordStore* store_ = nullptr;
    int32_t value_ = 0;

private:
    // Writes the edited record and posts its 1002 through the document (nothing in a
    // single-user file or without a logged-in user); the status of the write.
    DBStatus WriteRecordAndNotice();
    // Shows the record at the position (edit mode: mark and lock).
    void ShowCurrentRecord();
    void TakeOrLockOut();
    bool TryLock();
    void ReleaseRecord();
    void RetryLock();
    void UpdateNavigation();
    void SetTitle();
    void CloseWindow();
    void AddNewRecord();
    // Reads kept, the record's stream from before a save that wrote nothing, back into the
    // record and puts it back in its sorted place; nothing for an empty copy.
    void RestoreKept(const std::vector<uint8_t>& kept);
    // Moves by step (+1 or -1) to the next record not marked deleted; false when none.
    bool Step(int step);
    QWidget* FocusedEdit() const;
    void Button(int id, void (CRecordForm::*handler)());

    CDBDoc* document_ = nullptr;
    int16_t mode_ = kModeView;
    CRecord* record_ = nullptr;
    std::vector<CRecord*> records_;
    int32_t position_ = 1;
    bool holdsEditMark_ = false;
    bool holdsStoreLock_ = false;
    bool lockedOut_ = false;
    bool retryArmed_ = false;
    uint64_t nextRetry_ = 0;
    bool tickRegistered_ = false;
    QTabBar* tabs_ = nullptr;
    std::vector<QWidget*> pages_;
    // Per page: what makes its controls while it waits, empty once it is built.
    std::vector<std::function<void()>> pendingPages_;
    QSize lastSize_;
};
