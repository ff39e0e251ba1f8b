/*
 * Shows the caller's caption and prompt and exchanges the name through one length-limited field.
 */
#include "ui/framework/ListItemDialog.h"

#include "platform/qt/QtText.h"

CListItemDialog::CListItemDialog(QWidget* parent) : CDialog(kTemplateId, parent) {}

bool CListItemDialog::OnInitDialog() {
    if (!title.empty()) setWindowTitle(platform::ToQString(title));
    SetDlgItemText(kIdPrompt, prompt);
    CDialog::OnInitDialog();
    GotoDlgCtrl(kIdName);
    // False, as in a Windows dialog procedure: the focus is already placed.
    return false;
}

void CListItemDialog::DoDataExchange(platform::DataExchange& dx) { dx.Text(kIdName, name, kNameLimit); }
