/*
 * Carries out the add, rename, delete and move operations on a pick list's stored records, and
 * takes a deletion through to the defects that name the item. The list is looked up once, at
 * construction, and operations on an existing item reach it through ItemAt, which answers null for
 * a bad place. Add and rename trim the name and test it for a clash before they touch a record.
 * Delete collects the defects, has them rewritten, and removes the item last. Callers get a bool,
 * so the status of a failure does not reach them.
 */
#include "document/PickListSetup.h"

#include <algorithm>
#include <cstdio>

#include "document/DBDoc.h"
#include "core/containers/Messages.h"
#include "core/containers/Compare.h"
#include "core/containers/Messages.h"
#include "core/services/Services.h"
#include "core/store/RecordStore.h"
#include "platform/PromptService.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ListItem.h"

namespace {

constexpr int kSetupList = 22500;
constexpr int kMessageList = 22900;
constexpr uint16_t kReproducibleField = 11;

// Narrows the view without copying, so the result lives no longer than the caller's text. Only the
// space character counts: a tab stays, and a text of nothing but spaces comes out empty.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Whether the defect names the item in the field the setup is about.
bool Uses(const CDefectRecord& defect, uint16_t fieldId, uint32_t itemId) {
    // The reproducible field is also held per reported-by entry, so one matching entry is enough.
    // Without a match there, the defect's own field still decides.
    if (fieldId == kReproducibleField) {
        for (uint32_t n = 1; n <= defect.GetReportedByCount(); ++n) {
            if (defect.GetReportedByEntry(n)->GetReproduced() == itemId) return true;
        }
    }
    return defect.GetIdField(fieldId) == itemId;
}

}  // namespace

// The request is copied but the document is held by reference, so the document must outlive this
// object. list_ may be null here; the methods allow for that.
CPickListSetup::CPickListSetup(CDBDoc& document, const ListSetupRequest& request)
    : document_(document), request_(request), list_(document.GetPickList(request.listCode)) {}

uint32_t CPickListSetup::Count() const { return list_ != nullptr ? list_->Count() : 0; }

CListItem* CPickListSetup::ItemAt(uint32_t place) const {
    // A null list has Count 0, so no place passes this test and list_ is not followed.
    if (place < 1 || place > Count()) return nullptr;
    return static_cast<CListItem*>(list_->RecordAt(place));
}

std::string CPickListSetup::NameAt(uint32_t place) const {
    CListItem* item = ItemAt(place);
    return item != nullptr ? item->Name() : std::string();
}

std::string CPickListSetup::Caption() const { return IndexedText(kSetupList, 2) + request_.title; }
std::string CPickListSetup::Explanation() const {
    return IndexedText(kSetupList, 6) + request_.noun + IndexedText(kSetupList, 7);
}
std::string CPickListSetup::AddCaption() const { return IndexedText(kSetupList, 4) + request_.title; }
std::string CPickListSetup::EditCaption() const { return IndexedText(kSetupList, 3) + request_.title; }
std::string CPickListSetup::NamePrompt() { return IndexedText(kSetupList, 5); }

bool CPickListSetup::NameTaken(std::string_view name, const CListItem* except) const {
    const std::string wanted(name);
    for (uint32_t n = 1; n <= Count(); ++n) {
        CListItem* item = ItemAt(n);
        // Add passes null for except, which matches no item, so the whole list is compared. Rename
        // passes the item itself, whose own name is no clash.
        if (item != except && StringsEqual(item->Name().c_str(), wanted.c_str(), false)) return true;
    }
    return false;
}

bool CPickListSetup::AddItem(std::string_view name) {
    if (list_ == nullptr) return false;
    name = Trimmed(name);
    if (name.empty()) return false;
    if (NameTaken(name, nullptr)) {
        AlertIndexed(kSetupList, 1);
        return false;
    }
    auto* item = static_cast<CListItem*>(list_->CreateRecord());
    item->SetName(name);
    // Count is read before the record joins the list: with three items stored, the new one gets
    // order 4 and comes last.
    item->SetOrder(int32_t(Count() + 1));
    if (list_->AddRecord(item) != dbNoError) {
        // An item the list refused still belongs to this method, which must free it; after a
        // successful add it must not be freed here.
        delete item;
        return false;
    }
    return true;
}

bool CPickListSetup::RenameItem(uint32_t place, std::string_view name) {
    CListItem* item = ItemAt(place);
    if (item == nullptr) return false;
    name = Trimmed(name);
    if (name.empty()) return false;
    const std::string wanted(name);
    // A change of letter case alone is no new name.
    if (StringsEqual(item->Name().c_str(), wanted.c_str(), false)) return false;
    if (NameTaken(name, item)) {
        AlertIndexed(kSetupList, 1);
        return false;
    }
    const std::string old = item->Name();
    item->SetName(name);
    if (list_->UpdateRecord(item) != dbNoError) {
        // The name was changed in memory before the write, so a failed write has to put the old
        // one back or the list would show a name that was not stored.
        item->SetName(old);
        return false;
    }
    return true;
}

std::vector<CDefectRecord*> CPickListSetup::DefectsUsing(uint32_t itemId) const {
    std::vector<CDefectRecord*> using_;
    CDefectTable& defects = document_.Defects();
    for (uint32_t n = 1; n <= defects.Count(); ++n) {
        auto* defect = static_cast<CDefectRecord*>(defects.RecordAt(n));
        if (Uses(*defect, request_.fieldId, itemId)) using_.push_back(defect);
    }
    return using_;
}

DBStatus CPickListSetup::ReplaceInDefects(const std::vector<CDefectRecord*>& defects,
                                          uint32_t itemId, uint32_t replacement) {
    CRecordStore* store = document_.GetRecordStore();
    if (store == nullptr) return dbNotOpen;
    // Taken before the first change, so a refused access returns with the defects untouched in
    // memory as well.
    CExclusiveAccess access(*store, true);
    if (access.Status() != dbNoError) return access.Status();
    std::unique_ptr<IStatusWindow> status = ShowStatusWindow("");
    const uint16_t field = request_.fieldId;
    DBStatus result = dbNoError;
    for (size_t i = 0; i < defects.size(); ++i) {
        CDefectRecord* defect = defects[i];
        if (status != nullptr) {
            // Two ten-digit numbers give 43 characters, well within the buffer.
            char text[96];
            std::snprintf(text, sizeof text, "Updating defect %d of %d...", int(i + 1),
                          int(defects.size()));
            status->SetText(text);
        }
        // What the defect held, to put back when its write fails.
        std::vector<uint32_t> entries;
        for (uint32_t n = 1; n <= defect->GetReportedByCount(); ++n) {
            entries.push_back(defect->GetReportedByEntry(n)->GetReproduced());
        }
        // Read before any change: it decides whether the own field is replaced and is the value
        // put back on failure. A defect may match through an entry alone, and then its own field
        // stays as it is.
        const uint32_t own = defect->GetIdField(field);
        if (field == kReproducibleField) {
            for (uint32_t n = 1; n <= defect->GetReportedByCount(); ++n) {
                CReportedByEntry* entry = defect->GetReportedByEntry(n);
                if (entry->GetReproduced() == itemId) entry->SetReproduced(replacement);
            }
        }
        if (own == itemId) defect->SetIdField(field, replacement);
        const DBStatus stored = document_.Defects().UpdateRecord(defect);
        if (stored != dbNoError) {
            for (uint32_t n = 1; n <= defect->GetReportedByCount(); ++n) {
                // entries was filled from n = 1 upwards, so entry n has its old value at index n -
                // 1.
                defect->GetReportedByEntry(n)->SetReproduced(entries[n - 1]);
            }
            defect->SetIdField(field, own);
            // The field has its old value again, so the defect's place in the sorted table must
            // follow that value.
            document_.Defects().MoveToSortedPlace(defect);
            result = stored;
            break;
        }
        document_.NotifyDefectChanged(defect, 0);
        document_.PostRecordChange(kRecordChangedMessage, FourCharCode("dfct"), defect->Id());
    }
    status.reset();
    // Reached after a failed write too, since the loop breaks instead of returning. The write's
    // status takes precedence over that of ending the access.
    const DBStatus ended = access.End(false);
    return result != dbNoError ? result : ended;
}

bool CPickListSetup::DeleteItem(uint32_t place) {
    CListItem* item = ItemAt(place);
    if (item == nullptr) return false;
    if (!request_.mayBecomeEmpty && Count() == 1) {
        AlertIndexed(kMessageList, 22);
        return false;
    }
    if (platform::Ask(IndexedText(kMessageList, 19), std::string(kApplicationTitle),
                      platform::PromptIcon::Question, platform::PromptButtons::OkCancel,
                      platform::PromptAnswer::Ok) != platform::PromptAnswer::Ok) {
        return false;
    }
    const uint32_t itemId = item->Id();
    const std::vector<CDefectRecord*> defects = DefectsUsing(itemId);
    if (!defects.empty()) {
        // Stays 0, meaning no item, when the list does not re-assign.
        uint32_t replacement = 0;
        if (request_.reassignOnDelete) {
            IRecordWindows* windows = Services().recordWindows;
            if (windows == nullptr) return false;
            // The item being deleted is left out of the dialog's choices; otherwise a defect could
            // be given the very item that is about to go.
            CRecord* leaveOut[] = {item};
            if (windows->RunReassignNameDialog(document_, *list_, leaveOut, replacement,
                                               request_.reassignExplanation,
                                               request_.reassignLabel) != 1) {
                return false;
            }
        }
        const DBStatus status = ReplaceInDefects(defects, itemId, replacement);
        // Done before the status is looked at, because defects rewritten ahead of a failure have
        // changed as well.
        if (IRecordListFrame* list = document_.GetListFrame(ListWindowKind::kDefects)) {
            list->Refresh(true);
        }
        if (status != dbNoError) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "Error #%d occured while updating the item in the database. The item "
                          "was not updated.",
                          int(status));
            AlertBox(text);
            return false;
        }
    }
    // Comes last, so that no defect is left naming an item that is already gone.
    return list_->DeleteRecord(item, false) == dbNoError;
}

bool CPickListSetup::MoveItem(uint32_t place, int direction) {
    const uint32_t count = Count();
    if (count < 2 || place < 1 || place > count) return false;
    if ((direction < 0 && place == 1) || (direction > 0 && place == count)) return false;
    const uint32_t other = direction < 0 ? place - 1 : place + 1;
    std::vector<CListItem*> items;
    // The pointers are gathered before any order changes, so the numbering below does not depend
    // on how the list arranges itself during the updates. Moving place 3 of A, B, C up gives A, C,
    // B, which then take orders 1, 2, 3.
    for (uint32_t n = 1; n <= count; ++n) items.push_back(ItemAt(n));
    std::swap(items[place - 1], items[other - 1]);
    bool stored = true;
    for (uint32_t n = 1; n <= count; ++n) items[n - 1]->SetOrder(int32_t(n));
    // The update is the right-hand side of &=, so it runs for the remaining items even after one
    // has failed.
    for (CListItem* item : items) stored &= list_->UpdateRecord(item) == dbNoError;
    return stored;
}
