/*
 * Wraps one user group form in a record window and opens such windows on request. The opener
 * creates the frame, puts it in the MDI area when the main client is one, builds its contents,
 * hands the form its record and mode, and shows the frame last. Broadcasts reach the form before
 * the base frame handles them.
 */
#include "ui/records/UserGroupFrame.h"

#include <QLineEdit>
#include <QMdiArea>

#include "platform/qt/DialogTemplate.h"
#include "platform/qt/MainClient.h"
#include "ui/records/UserGroupForm.h"

CUserGroupFrame::CUserGroupFrame(bool securityShown) : form_(new CUserGroupForm(securityShown)) {
    SetForm(form_, platform::FindDialogTemplate(CUserGroupForm::kTemplateId));
}

CUserGroupFrame::~CUserGroupFrame() {
    // A frame that was never registered leaves the stored placement as it was.
    if (IsRegistered()) SavePlacement(kPlacementName);
}

bool CUserGroupFrame::CreateFrame() {
    if (!CRecordFrame::CreateFrame(true)) return false;
    // The border is the outer size less the contents: 408 by 330 around 400 by 300 gives 8 by 30,
    // added to the form's pane size.
    const QSize border = size() - contentsRect().size();
    setMinimumSize(form_->PaneSize() + border);
    setWindowTitle(QStringLiteral("User Group - "));
    return true;
}

void CUserGroupFrame::ShowFrame() {
    RestorePlacement(kPlacementName, false);
    CRecordFrame::ShowFrame();
    form_->NameEdit()->setFocus();
}

void CUserGroupFrame::OnBroadcast(BroadcastCode code, CRecord* record) {
    form_->OnFormEvent(static_cast<int>(code), 0, record);
    CRecordFrame::OnBroadcast(code, record);
}

bool OpenUserGroupWindow(const RecordWindowRequest& request) {
    if (request.document == nullptr) return false;
    auto* frame = new CUserGroupFrame(UserGroupSecurityShown(request.document));
    if (auto* area = qobject_cast<QMdiArea*>(platform::MainClient())) area->addSubWindow(frame);
    if (!frame->CreateFrame()) {
        frame->Destroy();
        return false;
    }
    frame->UserGroupForm().SetMode(request.document, static_cast<int16_t>(request.mode),
                                   request.records, request.position, request.value);
    // Opening may have found the group deleted meanwhile: the frame is gone then.
    if (frame->IsDestroyed()) return false;
    frame->ShowFrame();
    return true;
}
