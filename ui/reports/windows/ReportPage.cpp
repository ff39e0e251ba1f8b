/*
 * Gives the report settings panes their neutral defaults, finds their controls by id, and maps a
 * report type number to its pane, template and help context. MakeReportPage builds a bare pane;
 * CreatePane must then create its controls before SetDocument, loading or storing can reach them.
 * The control helpers pass over an id that the template lacks, so a pane can name a control
 * without checking for it first. The document pointer is only kept, not owned, and has to stay
 * valid as long as the pane uses it.
 */
#include "ui/reports/windows/ReportPage.h"

#include <QAbstractButton>
#include <QComboBox>

#include <vector>

#include "platform/qt/AppChildFrame.h"
#include "ui/reports/windows/DetailReportPage.h"
#include "ui/reports/windows/DistributionReportPage.h"
#include "ui/reports/windows/ListReportPage.h"
#include "ui/reports/windows/TrendReportPage.h"

namespace {

struct PageKind {
    int type;
    int templateId;
    int helpContext;
};
// The type numbers here and in MakeReportPage's switch must agree: a type added to one alone gets
// a pane without a template id, or the reverse.
constexpr PageKind kPages[] = {
    {1, CDetailReportPage::kTemplateId, CDetailReportPage::kHelpContext},
    {2, CDistributionReportPage::kTemplateId, CDistributionReportPage::kHelpContext},
    {3, CListReportPage::kTemplateId, CListReportPage::kHelpContext},
    {4, CTrendReportPage::kTemplateId, CTrendReportPage::kHelpContext},
};

const PageKind* FindPage(int type) {
    for (const PageKind& page : kPages) {
        if (page.type == type) return &page;
    }
    return nullptr;
}

}  // namespace

CReportPage::CReportPage() = default;
CReportPage::~CReportPage() = default;

void CReportPage::OnPageCommand(int, int) {}

// Qt hides a widget when setParent moves it, so the pane has to be shown after this, not before.
bool CReportPage::CreatePane(int templateId, QWidget* parent) {
    setParent(parent);
    return CreateFromTemplate(platform::FindDialogTemplate(templateId), nullptr, 0, 0);
}

void CReportPage::SetDocument(CDBDoc* document, int16_t mode) {
    document_ = document;
    mode_ = mode;
}

void CReportPage::LoadFromReport(CReportRecord*) {}
void CReportPage::StoreIntoReport(CReportRecord*) {}
void CReportPage::ResetFields() { ClearFields(); }
void CReportPage::ClearFields() {}
bool CReportPage::Validate() { return true; }
bool CReportPage::HasChanged() { return false; }

// Does nothing while the pane lies in no frame, so the pane must be placed before its SetDocument
// sets the context.
void CReportPage::SetHelpContext(int id) {
    if (platform::CAppChildFrame* frame = OwnerFrame()) frame->SetHelpContext(id);
}

// The click reaches the derived pane's override. Each call adds a connection, so calling twice for
// one id would send the command twice per click.
void CReportPage::SendOnClick(int id, int code, int data) {
    if (auto* button = GetDlgItem<QAbstractButton>(id)) {
        QObject::connect(button, &QAbstractButton::clicked, this,
                         [this, code, data] { OnPageCommand(code, data); });
    }
}

void CReportPage::EnableControls(std::initializer_list<int> ids, bool enable) {
    for (int id : ids) {
        if (QWidget* control = GetDlgItem(id)) control->setEnabled(enable);
    }
}

void CReportPage::ShowControls(std::initializer_list<int> ids, bool show) {
    for (int id : ids) {
        if (QWidget* control = GetDlgItem(id)) control->setVisible(show);
    }
}

// With Qt's own exclusion off, clicking the checked button would uncheck it; the handler checks it
// again. SetChecked emits no clicked signal, so the handler does not call itself.
void CReportPage::MakeRadioGroup(std::initializer_list<int> ids) {
    // Copied because the initializer list's array ends with the call, while the handlers live on.
    const std::vector<int> group(ids);
    for (int id : group) {
        auto* button = GetDlgItem<QAbstractButton>(id);
        if (button == nullptr) continue;
        button->setAutoExclusive(false);
        QObject::connect(button, &QAbstractButton::clicked, this, [this, group, id] {
            for (int other : group) SetChecked(other, other == id);
        });
    }
}

bool CReportPage::IsChecked(int id) const {
    auto* button = GetDlgItem<QAbstractButton>(id);
    return button != nullptr && button->isChecked();
}

void CReportPage::SetChecked(int id, bool checked) {
    if (auto* button = GetDlgItem<QAbstractButton>(id)) {
        // Radio buttons are checked one by one here, so none of them unchecks the others.
        button->setAutoExclusive(false);
        button->setChecked(checked);
    }
}

// An existing box with nothing selected also gives -1.
int CReportPage::Selection(int id) const {
    auto* box = GetDlgItem<QComboBox>(id);
    return box != nullptr ? box->currentIndex() : -1;
}

void CReportPage::Select(int id, int index) {
    auto* box = GetDlgItem<QComboBox>(id);
    if (box == nullptr) return;
    // A stored value outside the list never indexes past it.
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : 0);
}

// Once CreatePane has parented the pane, Qt's parent deletes it too, so the returned pointer must
// not still hold it when that parent goes.
std::unique_ptr<CReportPage> MakeReportPage(int type) {
    switch (type) {
        case 1: return std::make_unique<CDetailReportPage>();
        case 2: return std::make_unique<CDistributionReportPage>();
        case 3: return std::make_unique<CListReportPage>();
        case 4: return std::make_unique<CTrendReportPage>();
        default: return nullptr;
    }
}

int ReportPageTemplate(int type) {
    const PageKind* page = FindPage(type);
    return page != nullptr ? page->templateId : 0;
}

int ReportPageHelpContext(int type) {
    const PageKind* page = FindPage(type);
    return page != nullptr ? page->helpContext : 0;
}
