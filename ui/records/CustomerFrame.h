// CCustomerFrame: the window that shows, adds or edits one customer, holding its CCustomerForm
// (CustomerForm.h). Opened through the record-window service with RecordWindowKind::kCustomer
// (OpenCustomerWindow below); its placement is kept under "CustomerViewPos". GUI thread only.
#pragma once

#include "core/services/IRecordWindows.h"
#include "ui/records/RecordFrame.h"

class CCustomerForm;

class CCustomerFrame : public CRecordFrame {
public:
    static constexpr const char* kPlacementName = "CustomerViewPos";

    CCustomerFrame();
    ~CCustomerFrame() override;

    CCustomerForm& CustomerForm() const { return *form_; }

    bool CreateFrame();
    void ShowFrame() override;
    void OnBroadcast(BroadcastCode code, CRecord* record) override;
    using CRecordFrame::OnBroadcast;

private:
    CCustomerForm* form_;
};

// The customer kind's opener for CRecordWindows.
bool OpenCustomerWindow(const RecordWindowRequest& request);
