/*
 * Ties the members of the small dialogs to their controls. Each DoDataExchange serves both
 * directions: it fills the controls from the members, or, when saving, reads them back, with the
 * number fields held to their range. The Locked By box has nothing to read back and just sets its
 * texts as it opens.
 */
#include "ui/records/SmallDialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

#include "platform/qt/QtText.h"

namespace {

// The Find dialog's fields, in the order of its list.
constexpr const char* kFindFields[] = {"Summary", "Description"};

}  // namespace

// ---- Locked By ---------------------------------------------------------------------------------

CLockedByDialog::CLockedByDialog(QWidget* parent) : CDialog(kTemplateId, parent) {}

bool CLockedByDialog::OnInitDialog() {
    SetDlgItemText(kIdHolder, holder);
    SetDlgItemText(kIdTime, time);
    SetDlgItemText(kIdDate, date);
    // The template's one picture is the information icon the box shows beside the texts.
    for (QLabel* picture : findChildren<QLabel*>()) {
        // The picture is recognised by having neither an object name nor a text; labels with
        // either are left alone.
        if (picture->objectName().isEmpty() && picture->text().isEmpty()) {
            picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32));
        }
    }
    return true;
}

// ---- Find Defects ------------------------------------------------------------------------------

CFindDefectsDialog::CFindDefectsDialog(QWidget* parent) : CDialog(kTemplateId, parent) {}

bool CFindDefectsDialog::OnInitDialog() {
    if (auto* fields = GetDlgItem<QComboBox>(kIdField)) {
        // Added in array order, so an entry's index is the value of field.
        for (const char* name : kFindFields) fields->addItem(platform::ToQString(name));
    }
    // The list has to be filled first: the exchange drops an index that is not below the list's
    // count, so a remembered field would be lost on an empty list.
    CDialog::OnInitDialog();
    // The remembered text comes up selected, so that typing at once replaces it.
    GotoDlgCtrl(kIdText);
    // False because the focus has already been placed here.
    return false;
}

void CFindDefectsDialog::DoDataExchange(platform::DataExchange& dx) {
    dx.Text(kIdText, text);
    if (auto* fields = GetDlgItem<QComboBox>(kIdField)) {
        if (dx.IsSaving()) {
            field = fields->currentIndex();
        } else {
            // With two entries 0 and 1 are selected as they are; 2 or -1 clears the selection.
            fields->setCurrentIndex(field >= 0 && field < fields->count() ? field : -1);
        }
    }
    // The value is the button's place in this list, not its id: View gives 1. Reordering the list
    // would change what callers get.
    dx.Radio({kIdSelect, kIdView, kIdEdit}, action);
}

// ---- Go To, Renumber, Numbering ----------------------------------------------------------------

CGoToDefectDialog::CGoToDefectDialog(QWidget* parent) : CDialog(kTemplateId, parent) {}

void CGoToDefectDialog::DoDataExchange(platform::DataExchange& dx) {
    // The initial 0 lies below the range, so OK needs a number entered first.
    dx.Unsigned(kIdNumber, number, 1, kHighestDefectNumber);
}

CRenumberDefectsDialog::CRenumberDefectsDialog(QWidget* parent) : CDialog(kTemplateId, parent) {}

void CRenumberDefectsDialog::DoDataExchange(platform::DataExchange& dx) {
    dx.Unsigned(kIdNumber, number, 1, kHighestDefectNumber);
}

CDefectNumberingDialog::CDefectNumberingDialog(QWidget* parent) : CDialog(kTemplateId, parent) {}

void CDefectNumberingDialog::DoDataExchange(platform::DataExchange& dx) {
    dx.Check(kIdSubmitted, submittedByUsers);
    dx.Check(kIdFennick, importedFromFennick);
    dx.Check(kIdMail, importedViaMail);
    // The limit is the largest int32_t, so the cast keeps its value.
    dx.Signed(kIdNext, nextNumber, 1, static_cast<int32_t>(kHighestDefectNumber));
}
