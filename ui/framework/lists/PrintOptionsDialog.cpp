/*
 * Runs the print options dialog: the radio choice decides which other controls are enabled, and
 * both Print and Preview end it through Save, each with its own result id.
 */
#include "ui/framework/lists/PrintOptionsDialog.h"

#include <QWidget>

bool CPrintOptionsDialog::OnInitDialog() {
    // Cleared before the base class sets the dialog up, so the box doesn't open ticked while
    // disabled.
    if (hasSelection == 0) selectedOnly = 0;
    const bool result = platform::CDialog::OnInitDialog();
    if (QWidget* selected = GetDlgItem(kIdSelectedOnly)) selected->setEnabled(hasSelection != 0);
    EnableFor(choice);
    return result;
}

void CPrintOptionsDialog::EnableFor(int32_t chosen) {
    // With -1, no choice yet, both are false and the controls stand as for the template.
    const bool list = chosen == 0;
    const bool detail = chosen == 1;
    if (QWidget* grid = GetDlgItem(kIdGridLines)) grid->setEnabled(list);
    if (QWidget* pages = GetDlgItem(kIdSeparatePages)) pages->setEnabled(detail);
    SetDlgItemText(platform::kIdOk, list || detail ? "Print" : "Save");
    if (QWidget* preview = GetDlgItem(kIdPreview)) preview->setEnabled(list || detail);
}

void CPrintOptionsDialog::OnCommand(int id) {
    switch (id) {
        case kIdAsList: EnableFor(0); break;
        case kIdAsDetail: EnableFor(1); break;
        case kIdFromTemplate: EnableFor(2); break;
        case kIdPreview:
            // When the exchange refuses a value, the dialog stays open.
            if (Save()) EndDialog(kIdPreview);
            break;
        default: break;
    }
}

void CPrintOptionsDialog::OnOK() {
    if (Save()) EndDialog(platform::kIdOk);
}

bool CPrintOptionsDialog::Save() {
    if (!UpdateData(true)) return false;
    // UpdateData has just overwritten the member from its box, so the rule is applied again.
    if (hasSelection == 0) selectedOnly = 0;
    return true;
}

void CPrintOptionsDialog::DoDataExchange(platform::DataExchange& dx) {
    dx.Check(kIdGridLines, gridLines);
    dx.Check(kIdSelectedOnly, selectedOnly);
    dx.Check(kIdSeparatePages, separatePages);
    dx.Radio({kIdAsList, kIdAsDetail, kIdFromTemplate}, choice);
}
