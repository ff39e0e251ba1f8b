/*
 * Edits a project's name and description and shows its other values as text. Saving writes
 * straight into the caller's ProjectInfoChoice through choice_, which must therefore outlive the
 * dialog.
 */
#include "app/dialogs/ProjectInfoDialog.h"


#include "platform/qt/QtText.h"

namespace {

// The edit shows and hands back LF; the choice carries CR LF.
std::string ToEditLines(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Drops a CR only when an LF follows: "a\r\nb" becomes "a\nb", while a lone CR is kept.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

std::string FromEditLines(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Expects bare LF; text that already holds CR LF would come out as CR CR LF.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

CProjectInfoDialog::CProjectInfoDialog(ProjectInfoChoice& choice, QWidget* parent)
    : CDialog(kTemplateId, parent), choice_(choice) {}

bool CProjectInfoDialog::OnInitDialog() {
    SetDlgItemText(kIdLocation, choice_.location);
    SetDlgItemText(kIdCreated, choice_.created);
    SetDlgItemText(kIdModified, choice_.modified);
    SetDlgItemText(kIdSize, choice_.size);
    SetDlgItemText(kIdEfficiency, choice_.efficiency);
    SetDlgItemText(kIdSecurity, choice_.security);
    CDialog::OnInitDialog();
    GotoDlgCtrl(kIdName);
    // The focus was set by hand just above; false keeps it there, by the usual convention for
    // OnInitDialog.
    return false;
}

void CProjectInfoDialog::DoDataExchange(platform::DataExchange& dx) {
    dx.Text(kIdName, choice_.name, kNameLimit);
    if (dx.IsSaving()) {
        std::string lines;
        dx.Text(kIdDescription, lines);
        choice_.description = FromEditLines(lines);
    } else {
        std::string lines = ToEditLines(choice_.description);
        dx.Text(kIdDescription, lines);
    }
}
