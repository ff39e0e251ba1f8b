/*
 * Keeps a record window on the shell's list from Register until destruction, and passes typed
 * broadcasts to the untyped handler.
 */
#include "ui/framework/RecordWindowFrame.h"

#include "core/services/Services.h"
#include "core/services/Shell.h"

CRecordWindowFrame::CRecordWindowFrame(uint32_t kind, QWidget* parent)
    : CAppChildFrame(kind, parent) {}

CRecordWindowFrame::~CRecordWindowFrame() {
    if (!registered_) return;
    if (IShell* shell = Services().shell) shell->RemoveRecordWindow(this);
}

void CRecordWindowFrame::Register() {
    if (registered_) return;
    IShell* shell = Services().shell;
    // Without a shell registered_ stays false, so a later call can still register.
    if (shell == nullptr) return;
    shell->AddRecordWindow(this);
    registered_ = true;
}

void CRecordWindowFrame::OnBroadcast(BroadcastCode code, CRecord* record) {
    // The casts select the untyped overload; with the arguments as they came, this would call
    // itself endlessly.
    OnBroadcast(static_cast<int32_t>(code), static_cast<void*>(record));
}

bool CRecordWindowFrame::ShowsRecord(const CRecord*) const { return false; }

void CRecordWindowFrame::Repaint() { CAppChildFrame::Repaint(); }

void CRecordWindowFrame::Destroy() { CAppChildFrame::Destroy(); }
