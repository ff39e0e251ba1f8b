/*
 * Hosts the report form in a window and opens it on request. OpenReportWindow checks the request,
 * builds the frame, puts the form in its mode and shows it last; the destructor stores a
 * registered frame's placement unless ForgetPlacement was called.
 */
#include "ui/reports/windows/ReportFrame.h"

#include <QLineEdit>
#include <QMdiArea>

#include "platform/qt/DialogTemplate.h"
#include "platform/qt/MainClient.h"
#include "ui/reports/windows/ReportForm.h"

CReportFrame::CReportFrame() : form_(new CReportForm) {
    SetForm(form_, platform::FindDialogTemplate(CReportForm::kTemplateId));
}

CReportFrame::~CReportFrame() {
    if (IsRegistered() && keepPlacement_) SavePlacement(kPlacementName);
}

bool CReportFrame::CreateFrame() {
    if (!CRecordFrame::CreateFrame(true)) return false;
    const QSize border = size() - contentsRect().size();
    // A frame 420 wide with 400 inside has a border of 20, which is added to the form's own size.
    setMinimumSize(form_->PaneSize() + border);
    setWindowTitle(QStringLiteral("Report - "));
    return true;
}

void CReportFrame::ShowFrame() {
    RestorePlacement(kPlacementName, false);
    CRecordFrame::ShowFrame();
    if (QLineEdit* name = form_->NameEdit()) name->setFocus();
}

bool OpenReportWindow(const RecordWindowRequest& request) {
    if (request.document == nullptr) return false;
    const bool adding =
        request.mode == RecordWindowMode::kAdd || request.mode == RecordWindowMode::kAddSingle;
    if (adding && (request.value < 1 || request.value > 4)) return false;
    auto* frame = new CReportFrame;
    if (auto* area = qobject_cast<QMdiArea*>(platform::MainClient())) area->addSubWindow(frame);
    if (!frame->CreateFrame()) {
        // Keeps a window that failed to open from overwriting the stored placement.
        frame->ForgetPlacement();
        frame->Destroy();
        return false;
    }
    CReportForm& form = frame->ReportForm();
    if (adding) {
        form.SetMode(request.document, static_cast<int16_t>(request.mode), {}, 1, 0);
        // Comes after SetMode, since the pane and the caption are made from the form's mode and
        // document.
        form.SetReportType(request.value);
    } else {
        form.SetMode(request.document, static_cast<int16_t>(request.mode), request.records,
                     request.position, request.value);
        // Opening may have found the report deleted meanwhile: the frame is gone then.
        if (frame->IsDestroyed()) return false;
    }
    frame->ShowFrame();
    return true;
}
