/*
 * Opens the window of one customer and connects it to its form. OpenCustomerWindow creates the
 * frame, hands the request to the form through SetMode and shows the window last, so that it
 * appears with its record already loaded. Broadcasts go to the form before the base frame.
 */
#include "ui/records/CustomerFrame.h"

#include <QLineEdit>
#include <QMdiArea>

#include "platform/qt/DialogTemplate.h"
#include "platform/qt/MainClient.h"
#include "ui/records/CustomerForm.h"

CCustomerFrame::CCustomerFrame() : form_(new CCustomerForm) {
    SetForm(form_, platform::FindDialogTemplate(CCustomerForm::kTemplateId));
}

CCustomerFrame::~CCustomerFrame() {
    // A frame that is not registered leaves the placement kept from an earlier window untouched.
    if (IsRegistered()) SavePlacement(kPlacementName);
}

bool CCustomerFrame::CreateFrame() {
    if (!CRecordFrame::CreateFrame(true)) return false;
    // The form's template size plus the border is as small as the window goes.
    const QSize border = size() - contentsRect().size();
    setMinimumSize(form_->PaneSize() + border);
    setWindowTitle(QStringLiteral("Customer - "));
    return true;
}

void CCustomerFrame::ShowFrame() {
    RestorePlacement(kPlacementName, false);
    CRecordFrame::ShowFrame();
    form_->Edit(CPersonForm::kIdFirstName)->setFocus();
}

void CCustomerFrame::OnBroadcast(BroadcastCode code, CRecord* record) {
    form_->OnFormEvent(static_cast<int>(code), 0, record);
    CRecordFrame::OnBroadcast(code, record);
}

bool OpenCustomerWindow(const RecordWindowRequest& request) {
    if (request.document == nullptr) return false;
    auto* frame = new CCustomerFrame;
    // Without an MDI area as main client the frame is not embedded, and opening goes on all the
    // same.
    if (auto* area = qobject_cast<QMdiArea*>(platform::MainClient())) area->addSubWindow(frame);
    if (!frame->CreateFrame()) {
        frame->Destroy();
        return false;
    }
    frame->CustomerForm().SetMode(request.document, static_cast<int16_t>(request.mode), request.records,
                              request.position, request.value);
    // Opening may have found the record deleted meanwhile: the frame is gone then.
    if (frame->IsDestroyed()) return false;
    frame->ShowFrame();
    return true;
}
