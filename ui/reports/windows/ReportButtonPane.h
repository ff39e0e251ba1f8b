// CReportButtonPane: the report list's pane (template 145): View, Add, Edit and Delete at the
// left, Print and Preview kept at the right edge as the pane is resized, the list between.
// Print and Preview start disabled and tell the list's frame 20022 and 30000.
#pragma once

#include <QSize>

#include "ui/framework/lists/TableListFrame.h"

class CReportButtonPane : public CTableButtonPane {
public:
    static constexpr int kPrintButton = 1032;
    static constexpr int kPreviewButton = 1033;
    static constexpr int32_t kPrintBroadcast = 20022;
    static constexpr int32_t kPreviewBroadcast = 30000;

    explicit CReportButtonPane(QWidget* parent = nullptr);

protected:
    void OnInitialUpdate() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize lastSize_;
};
