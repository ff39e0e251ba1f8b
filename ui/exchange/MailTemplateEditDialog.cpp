/*
 * Copies the caller's texts into the controls when the dialog opens and copies them back on OK, so
 * leaving it any other way keeps the members as they were.
 */
#include "ui/exchange/MailTemplateEditDialog.h"

#include <algorithm>

#include <QPlainTextEdit>

#include "platform/qt/QtText.h"

CMailTemplateEditDialog::CMailTemplateEditDialog(QWidget* parent) : CDialog(kTemplateId, parent) {}

bool CMailTemplateEditDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    setWindowTitle(platform::ToQString(caption));
    SetDlgItemText(kSubject, subject);
    if (auto* edit = GetDlgItem<QPlainTextEdit>(kBody)) {
        edit->setTabChangesFocus(true);
        edit->setPlainText(platform::ToQString(body));
    }
    return true;
}

void CMailTemplateEditDialog::OnOK() {
    subject = GetDlgItemText(kSubject);
    // The edit hands back LF line ends; the caller gets CR LF, as it gave them.
    std::string text = GetDlgItemText(kBody);
    body.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        // A CR is added only where none precedes the LF: "a\nb" becomes "a\r\nb", and "a\r\nb"
        // passes through unchanged.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) body += '\r';
        body += text[i];
    }
    EndDialog(platform::kIdOk);
}
