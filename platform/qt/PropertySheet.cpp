/*
 * Runs a tabbed dialog whose pages exchange their fields with their members. Each page change, by
 * tab click or by call, goes through SetActivePage, which asks the page being left and then the
 * next one; only OnOK moves to a page without asking, to show a refused entry. current_ holds the
 * agreed page, and switching_ marks the sheet's own tab changes so that the tab signal does not
 * treat them as the user's. Pages are added first, then Open loads them once, and the first ending
 * of the sheet fixes its result.
 */
#include "platform/qt/PropertySheet.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/PromptService.h"
#include "platform/qt/DialogTemplate.h"
#include "platform/qt/QtText.h"

namespace platform {

CPropertyPage::CPropertyPage(std::string_view title, QWidget* parent)
    : QWidget(parent), title_(title) {}

CPropertyPage::CPropertyPage(int templateId, const Factories& factories, QWidget* parent)
    : QWidget(parent), templateId_(templateId) {
    const DialogTemplate* dialog = FindDialogTemplate(templateId);
    Q_ASSERT(dialog != nullptr);
    TemplateBuilder builder(*dialog);
    for (const auto& [id, factory] : factories) builder.SetFactory(id, factory);
    controls_ = builder.Build(*this);
    title_ = std::string(dialog->caption);
    // The tab widget lays the page out; the template's size is only the least it needs.
    setMinimumSize(size());
    for (const int id : controls_.Ids()) {
        if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id))) {
            // Qt emits clicked for a user's click or click(), not for setChecked(), so setting a
            // check mark in code does not reach OnCommand.
            connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
        }
    }
}

// A page made by title has template 0 and no template fields to save, so it lets go at once.
bool CPropertyPage::OnKillActive() { return templateId_ == 0 || UpdateData(true); }

void CPropertyPage::OnInitDialog() {
    if (templateId_ != 0) UpdateData(false);
}

void CPropertyPage::OnCommand(int) {}

std::string CPropertyPage::GetDlgItemText(int id) const { return DlgItemText(GetDlgItem(id)); }

void CPropertyPage::SetDlgItemText(int id, std::string_view text) {
    platform::SetDlgItemText(GetDlgItem(id), text);
}

void CPropertyPage::EnableDlgItem(int id, bool enable) {
    if (QWidget* control = GetDlgItem(id)) control->setEnabled(enable);
}

void CPropertyPage::GroupRadioButtons(std::span<const int> ids) {
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (const int id : ids) {
        if (auto* radio = GetDlgItem<QAbstractButton>(id)) {
            // Qt's auto-exclusion spans the radio buttons of one parent, so it is turned off and
            // the group alone decides which ones clear each other.
            radio->setAutoExclusive(false);
            group->addButton(radio);
        }
    }
}

bool CPropertyPage::UpdateData(bool save) {
    DataExchange dx(controls_, save);
    DoDataExchange(dx);
    return !dx.Failed();
}

void CPropertyPage::DoDataExchange(DataExchange&) {}

CPropertySheet::CPropertySheet(std::string_view caption, QWidget* parent)
    : CModalWindow(parent),
      tabs_(new QTabWidget(this)),
      ok_(new QPushButton(QStringLiteral("OK"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)) {
    setWindowTitle(ToQString(caption));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { OnCancel(); });
    // A tab clicked by the user goes through the same asking as SetActivePage.
    QObject::connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        // The tab widget has already switched when this signal comes, so the old tab is put back
        // before anyone is asked. With page 0 showing and tab 2 clicked, the sheet returns to 0,
        // then SetActivePage(2) either moves to 2 or leaves 0 in front.
        if (switching_ || index == current_) return;
        const int wanted = index;
        switching_ = true;
        tabs_->setCurrentIndex(current_);
        switching_ = false;
        SetActivePage(wanted);
    });
}

void CPropertySheet::AddPage(CPropertyPage* page) {
    if (page == nullptr) return;
    // Adding the first tab makes it current and emits currentChanged; the flag keeps that from
    // counting as a user's click. SetActivePage(0) then asks the page properly, and if it refuses,
    // current_ stays -1 and the next AddPage asks it again.
    switching_ = true;
    tabs_->addTab(page, ToQString(page->Title()));
    switching_ = false;
    if (current_ < 0) SetActivePage(0);
}

int CPropertySheet::GetPageCount() const { return tabs_->count(); }

CPropertyPage* CPropertySheet::GetPage(int index) const {
    // An index out of range, -1 included, gives null, which is how SetActivePage finds no page to
    // leave the first time.
    return dynamic_cast<CPropertyPage*>(tabs_->widget(index));
}

int CPropertySheet::GetActiveIndex() const { return current_; }

CPropertyPage* CPropertySheet::FindPage(int templateId) const {
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage* page = GetPage(i);
        if (page != nullptr && page->TemplateId() == templateId) return page;
    }
    return nullptr;
}

bool CPropertySheet::SetActivePage(int index) {
    CPropertyPage* next = GetPage(index);
    if (next == nullptr) return false;
    if (index == current_) return true;
    if (CPropertyPage* leaving = GetPage(current_); leaving != nullptr && !leaving->OnKillActive()) {
        return false;
    }
    // The page being left has agreed by now, so a template page has already saved its fields even
    // if the next page refuses and the sheet stays put.
    if (!next->OnSetActive()) return false;
    current_ = index;
    switching_ = true;
    tabs_->setCurrentIndex(index);
    switching_ = false;
    return true;
}

void CPropertySheet::Open() {
    // A second call must not load the fields again over what the user has typed. Pages have to be
    // added before this, as the sheet calls OnInitDialog nowhere else.
    if (opened_) return;
    opened_ = true;
    for (int i = 0; i < GetPageCount(); ++i) {
        if (CPropertyPage* page = GetPage(i)) page->OnInitDialog();
    }
}

int CPropertySheet::Exec() {
    if (ended_) return result_;
    Open();
    // A page's OnInitDialog may already have ended the sheet through Dismiss; the loop is then not
    // entered.
    if (!ended_) QDialog::exec();
    // The loop also returns when the sheet is merely hidden; that ends it as Cancel.
    if (!ended_) EndSheet(kIdCancel);
    return result_;
}

QWidget* CPropertySheet::FindControl(int id) const {
    if (id == kIdOk) return ok_;
    if (id == kIdCancel) return cancel_;
    const CPropertyPage* page = GetActivePage();
    return page != nullptr ? page->GetDlgItem(id) : nullptr;
}

void CPropertySheet::Dismiss() { EndSheet(kIdCancel); }

void CPropertySheet::OnOK() {
    // The page showing first, as leaving it would; then the others in their order.
    if (CPropertyPage* page = GetActivePage(); page != nullptr && !page->OnKillActive()) return;
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage* page = GetPage(i);
        if (i == current_ || page == nullptr) continue;
        // The other pages only save their fields; OnKillActive is not called on them. With page 1
        // of three showing, the order is 1, 0, 2; if page 2 refuses, the members of 1 and 0 are
        // already written and the sheet stays open on 2.
        if (!page->UpdateData(true)) {
            switching_ = true;
            current_ = i;
            tabs_->setCurrentIndex(i);
            switching_ = false;
            return;
        }
    }
    EndSheet(kIdOk);
}

void CPropertySheet::OnCancel() { EndSheet(kIdCancel); }

// QDialog calls this for Escape and for closing the window, so both take the same path as the
// Cancel button.
void CPropertySheet::reject() {
    if (!ended_) OnCancel();
}

void CPropertySheet::done(int result) {
    if (!ended_) {
        ended_ = true;
        // Reached when Qt ends the dialog itself, as accept() does; EndSheet calls QDialog::done
        // directly and skips this. Qt's Rejected (0) becomes kIdCancel, and other codes are kept
        // as they are.
        result_ = result == QDialog::Accepted   ? kIdOk
                  : result == QDialog::Rejected ? kIdCancel
                                                : result;
    }
    QDialog::done(result);
}

void CPropertySheet::EndSheet(int result) {
    if (ended_) return;
    ended_ = true;
    result_ = result;
    // A sheet ended before it is shown has no loop to leave; Exec finds ended_ set and returns
    // result_.
    if (isVisible()) QDialog::done(result == kIdOk ? QDialog::Accepted : QDialog::Rejected);
}

}  // namespace platform
