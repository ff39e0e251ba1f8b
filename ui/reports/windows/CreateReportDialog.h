// CCreateReportDialog: "Create Report", which asks for the type of a new report (template 206):
// one drop-down list of "Detail", "Distribution", "List" and "Trend", in that order.
//
//   CCreateReportDialog dialog;
//   dialog.selected = 0;                                   // "Detail"
//   if (dialog.DoModal() == platform::kIdOk && dialog.selected >= 0)
//       document.NewReport(static_cast<ReportKind>(dialog.selected + 1));
//
// Where nobody can be asked the dialog cancels. Its help context stays a number.
#pragma once

#include <cstdint>

#include "platform/qt/Dialog.h"

class CCreateReportDialog : public platform::CDialog {
public:
    static constexpr int kTemplateId = 206;
    static constexpr int kIdType = 1166;
    static constexpr int kHelpContext = 230;

    explicit CCreateReportDialog(QWidget* parent = nullptr);

    // The entry chosen, from 0; -1 for none.
    int32_t selected = 0;

    int HelpContext() const { return kHelpContext; }

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
};
