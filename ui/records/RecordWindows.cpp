/*
 * Opens record windows through a table of openers keyed by kind, and runs the small dialogs for
 * callers that know only the interface. An opener makes its frame and hands it to OpenRecordFrame,
 * which builds, fills and shows it. The wrappers for numbers and choices copy the caller's values
 * into the dialog's members, run it, and write back only after OK, so a Cancel leaves those values
 * as they were.
 */
#include "ui/records/RecordWindows.h"

#include <algorithm>
#include <string>

#include <QMdiArea>

#include "platform/ModalDialog.h"
#include "platform/qt/MainClient.h"
#include "ui/records/EventDialogs.h"
#include "ui/records/RecordForm.h"
#include "ui/records/RecordFrame.h"
#include "ui/records/SmallDialogs.h"

bool OpenRecordFrame(CRecordFrame* frame, const RecordWindowRequest& request) {
    if (frame == nullptr) return false;
    if (auto* area = qobject_cast<QMdiArea*>(platform::MainClient())) area->addSubWindow(frame);
    if (!frame->CreateFrame(true) || frame->Form() == nullptr) {
        // With no command of the frame running, Destroy deletes it at once, so neither this
        // function nor its caller may use the pointer after a false answer.
        frame->Destroy();
        return false;
    }
    // The form is filled before ShowFrame, so the window first appears with its record in place.
    frame->Form()->SetMode(request.document, static_cast<int16_t>(request.mode), request.records,
                           request.position, request.value);
    // Opening may have found the record deleted meanwhile: the frame is gone then.
    if (frame->IsDestroyed()) return false;
    frame->ShowFrame();
    return true;
}

CRecordWindows::CRecordWindows() = default;
CRecordWindows::~CRecordWindows() = default;

void CRecordWindows::SetOpener(RecordWindowKind kind, Opener opener) {
    if (opener) {
        openers_[kind] = std::move(opener);
    } else {
        // An empty opener is never stored: OpenRecordWindow calls whatever it finds, and calling
        // an empty std::function throws.
        openers_.erase(kind);
    }
}

bool CRecordWindows::OpenRecordWindow(const RecordWindowRequest& request) {
    const auto found = openers_.find(request.kind);
    if (found == openers_.end()) return false;
    // A copy: an opener may replace the table of openers while it runs.
    const Opener opener = found->second;
    return opener(request);
}

int CRecordWindows::RunEventDialog(CDBDoc& document, int mode, int16_t eventType,
                                   CDefectEvent& event) {
    std::unique_ptr<CEventDialog> dialog = CreateEventDialog(eventType);
    if (dialog == nullptr) return kEventDialogCancel;
    dialog->SetEvent(&document, static_cast<int16_t>(mode), &event);
    return dialog->DoModal();
}

int CRecordWindows::RunReassignNameDialog(CDBDoc& document, CRecordTable& pickList,
                                          std::span<CRecord* const> leaveOut, uint32_t& chosenId,
                                          std::string_view explanation, std::string_view label) {
    // The leading :: picks the free function. Without it the name would find this member, which
    // also accepts these strings, and it would call itself without end.
    return ::RunReassignNameDialog(document, pickList, leaveOut, chosenId, std::string(explanation),
                                   std::string(label));
}

bool CRecordWindows::RunGoToDefectDialog(int32_t& number) {
    CGoToDefectDialog dialog;
    // A negative number would wrap when made unsigned, -5 becoming 4294967291; it is shown as 0
    // instead.
    dialog.number = static_cast<uint32_t>(std::max(number, 0));
    if (dialog.DoModal() != platform::kIdOk) return false;
    number = static_cast<int32_t>(dialog.number);
    return true;
}

bool CRecordWindows::RunFindDefectsDialog(FindDefectsChoice& choice) {
    CFindDefectsDialog dialog;
    // So 2 selects index 1, Description, and 0 becomes -1, nothing chosen. The way back adds the 1
    // again, turning -1 into 0.
    dialog.text = choice.text;
    // The choice counts from 1, the dialog's lists from 0.
    dialog.field = choice.whereToLook - 1;
    dialog.action = choice.whatToDo - 1;
    if (dialog.DoModal() != platform::kIdOk) return false;
    choice.text = dialog.text;
    choice.whereToLook = static_cast<int16_t>(dialog.field + 1);
    choice.whatToDo = static_cast<int16_t>(dialog.action + 1);
    return true;
}

bool CRecordWindows::RunDefectNumberingDialog(DefectNumberingChoice& choice) {
    CDefectNumberingDialog dialog;
    dialog.submittedByUsers = choice.submittedByUsers ? 1 : 0;
    dialog.importedFromFennick = choice.importedFromFennick ? 1 : 0;
    dialog.importedViaMail = choice.importedViaMail ? 1 : 0;
    // Limited before the cast, since a larger value would turn negative: 3000000000 is shown as
    // 2147483647.
    dialog.nextNumber = static_cast<int32_t>(std::min<uint32_t>(choice.nextNumber, kHighestDefectNumber));
    if (dialog.DoModal() != platform::kIdOk) return false;
    choice.submittedByUsers = dialog.submittedByUsers != 0;
    choice.importedFromFennick = dialog.importedFromFennick != 0;
    choice.importedViaMail = dialog.importedViaMail != 0;
    // The dialog takes nothing below 1, so the cast back to unsigned cannot wrap.
    choice.nextNumber = static_cast<uint32_t>(dialog.nextNumber);
    return true;
}

bool CRecordWindows::RunProjectInfoDialog(CDBDoc&, ProjectInfoChoice&) { return false; }

bool CRecordWindows::RunRenumberDefectsDialog(uint32_t& start) {
    CRenumberDefectsDialog dialog;
    dialog.number = start;
    if (dialog.DoModal() != platform::kIdOk) return false;
    start = dialog.number;
    return true;
}
