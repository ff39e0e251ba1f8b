/*
 * Opens and hosts the window for one user record. OpenUserWindow drives the sequence: it builds
 * the frame, places it in the MDI area, creates it, passes the request to the form through
 * SetMode, and shows it last.
 */
#include "ui/records/UserFrame.h"

#include <QLineEdit>
#include <QMdiArea>

#include "document/DBDoc.h"
#include "platform/qt/DialogTemplate.h"
#include "platform/qt/MainClient.h"
#include "ui/records/UserForm.h"

CUserFrame::CUserFrame(bool multiUser) : form_(new CUserForm(multiUser)) {
    SetForm(form_, platform::FindDialogTemplate(CUserForm::kTemplateId));
}

CUserFrame::~CUserFrame() {
    if (IsRegistered()) SavePlacement(kPlacementName);
}

bool CUserFrame::CreateFrame() {
    if (!CRecordFrame::CreateFrame(true)) return false;
    // The form's template size plus the border is as small as the window goes.
    const QSize border = size() - contentsRect().size();
    setMinimumSize(form_->PaneSize() + border);
    setWindowTitle(QStringLiteral("User - "));
    return true;
}

void CUserFrame::ShowFrame() {
    RestorePlacement(kPlacementName, false);
    // The placement is restored first, so the window appears where it belongs instead of jumping
    // there.
    CRecordFrame::ShowFrame();
    form_->Edit(CPersonForm::kIdFirstName)->setFocus();
}

void CUserFrame::OnBroadcast(BroadcastCode code, CRecord* record) {
    form_->OnFormEvent(static_cast<int>(code), 0, record);
    CRecordFrame::OnBroadcast(code, record);
}

bool OpenUserWindow(const RecordWindowRequest& request) {
    if (request.document == nullptr) return false;
    auto* frame = new CUserFrame(request.document->IsMultiUserMode());
    // The cast gives null when the main client is not a QMdiArea; the frame is then opened without
    // being added to one.
    if (auto* area = qobject_cast<QMdiArea*>(platform::MainClient())) area->addSubWindow(frame);
    if (!frame->CreateFrame()) {
        frame->Destroy();
        return false;
    }
    frame->UserForm().SetMode(request.document, static_cast<int16_t>(request.mode), request.records,
                              request.position, request.value);
    // Opening may have found the record deleted meanwhile: the frame is gone then.
    if (frame->IsDestroyed()) return false;
    frame->ShowFrame();
    return true;
}
