/*
 * Deletes the selected records of a table list under rules that its subclasses supply, and holds
 * the alerts and texts for it. DeleteItems narrows one vector of records through the lock check
 * and the virtual hooks, then writes what is left one record at a time. The two static alerts
 * share AlertStatus.
 */
#include "ui/framework/lists/TableListRules.h"

#include <cstdio>

#include "app/document/DBDoc.h"
#include "core/RecordTable.h"
#include "core/containers/Messages.h"
#include "platform/PromptService.h"

namespace {

constexpr int kDocumentTexts = 22900;
// "Are you sure that you want to delete the selected items(s)? There is no undo available."
constexpr int kDeleteQuestion = 18;

void AlertStatus(const char* format, int status) {
    // The longer of the two formats used here has 84 characters, so even an eleven-character
    // status fits; snprintf would cut a longer text, not overrun the buffer.
    char text[160];
    std::snprintf(text, sizeof text, format, status);
    AlertBox(text);
}

}  // namespace

void CRuledTableListFrame::AlertUpdateFailed(int status) {
    AlertStatus("Error #%d occured while updating the item in the database. The item was not "
                "updated.",
                status);
}

void CRuledTableListFrame::AlertAddFailed(int status) {
    AlertStatus("Error #%d occured while adding the item to the database. The item was not added.",
                status);
}

std::string CRuledTableListFrame::DocumentText(int index) {
    std::string text;
    LoadIndexedString(text, kDocumentTexts, index);
    return text;
}

bool CRuledTableListFrame::IsMultiUser() const {
    // Without a document the list counts as single-user.
    return Document() != nullptr && Document()->IsMultiUserMode();
}

void CRuledTableListFrame::DeleteItems() {
    CDBDoc* document = Document();
    if (document == nullptr) return;
    std::vector<CRecord*> records = GetSelectedRecords();
    if (records.empty()) return;
    if (IsMultiUser() && RefusesDeleting(records)) return;
    // RemoveLockedRecords shortens the vector, so emptiness is tested again: with two records
    // selected and both locked, this message appears and no question follows.
    if (RemoveLockedRecords(records) > 0) AlertBox(Spec().notDeletedText);
    if (records.empty()) return;
    if (platform::Ask(DocumentText(kDeleteQuestion), std::string(kApplicationTitle),
                      platform::PromptIcon::Warning, platform::PromptButtons::OkCancel,
                      platform::PromptAnswer::Cancel) != platform::PromptAnswer::Ok) {
        return;
    }
    if (RefusesRemaining(records)) return;
    CRecordTable* table = document->GetTable(Spec().tableCode);
    if (table == nullptr) return;
    const bool multiUser = IsMultiUser();
    CRecord* last = nullptr;
    int failure = 0;
    for (CRecord* record : records) {
        if (!Removes(record)) continue;
        const DBStatus status = table->DeleteRecord(record, true);
        if (status != dbNoError) {
            // The first failure is kept and the loop goes on: statuses 0, 5 and 7 delete the first
            // record and report 5.
            if (failure == 0) failure = status;
            continue;
        }
        AfterDeleted(record);
        const uint32_t id = record->Id();
        document->NotifyRecordDeleted(Spec().tableCode, record);
        if (multiUser) document->PostRecordChange(kRecordDeletedMessage, Spec().tableCode, id);
        last = record;
    }
    if (failure != 0) AlertUpdateFailed(failure);
    if (last != nullptr) Spec().notifyChanged(*document, last);
}
