/*
 * Edits a port number held in port_, range-checked during the data exchange.
 */
#include "app/shell/PortNumberDialog.h"

CPortNumberDialog::CPortNumberDialog(QWidget* parent) : CDialog(kTemplateId, parent) {}

void CPortNumberDialog::DoDataExchange(platform::DataExchange& dx) {
    dx.Unsigned(kPortEdit, port_, kLowestPort, kHighestPort);
}
