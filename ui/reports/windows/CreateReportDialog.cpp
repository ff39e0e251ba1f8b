/*
 * Carries the chosen entry between selected and the drop-down list, both ways; a selected outside
 * the list, say 4 of four entries, shows none.
 */
#include "ui/reports/windows/CreateReportDialog.h"

#include <QComboBox>

CCreateReportDialog::CCreateReportDialog(QWidget* parent) : CDialog(kTemplateId, parent) {}

void CCreateReportDialog::DoDataExchange(platform::DataExchange& dx) {
    auto* types = GetDlgItem<QComboBox>(kIdType);
    if (types == nullptr) return;
    if (dx.IsSaving()) {
        selected = types->currentIndex();
    } else {
        types->setCurrentIndex(selected >= 0 && selected < types->count() ? selected : -1);
    }
}
