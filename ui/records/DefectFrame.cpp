#include "ui/records/DefectFrame.h"

#include <QLineEdit>

#include "platform/qt/DialogTemplate.h"
#include "ui/records/DefectForm.h"
#include "ui/records/RecordWindows.h"
#include "platform/qt/MainClient.h"

#include <QMdiArea>

CDefectFrame::CDefectFrame() : form_(new CDefectForm) {
    SetForm(form_, platform::FindDialogTemplate(CDefectForm::kTemplateId));
}

CDefectFrame::~CDefectFrame() {
    if (IsRegistered()) SavePlacement(kPlacementName);
}

bool CDefectFrame::CreateFrame() {
    if (!CRecordFrame::CreateFrame(true)) return false;
    // The form's template size plus the border is as small as the window goes.
    const QSize border = size() - contentsRect().size();
    setMinimumSize(form_->PaneSize() + border);
    setWindowTitle(QStringLiteral("Defect - "));
    return true;
}

void CDefectFrame::ShowFrame() {
    RestorePlacement(kPlacementName, false);
    CRecordFrame::ShowFrame();
    form_->SummaryEdit()->setFocus();
}

void CDefectFrame::OnBroadcast(BroadcastCode code, CRecord* record) {
    form_->OnFormEvent(static_cast<int>(code), 0, record);
    CRecordFrame::OnBroadcast(code, record);
}

bool OpenDefectWindow(const RecordWindowRequest& request) {
    if (request.document == nullptr) return false;
    auto* frame = new CDefectFrame;
    if (auto* area = qobject_cast<QMdiArea*>(platform::MainClient())) area->addSubWindow(frame);
    if (!frame->CreateFrame()) {
        frame->Destroy();
        return false;
    }
    frame->DefectForm().SetMode(request.document, static_cast<int16_t>(request.mode),
                                request.records, request.position, request.value);
    // Opening may have found the defect deleted meanwhile: the frame is gone then.
    if (frame->IsDestroyed()) return false;
    frame->ShowFrame();
    // Every opened defect window starts at the client area's top-left corner.
    frame->move(0, 0);
    return true;
}
