#include "platform/qt/PropertySheet.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/qt/QtText.h"

namespace platform {

CPropertyPage::CPropertyPage(std::string_view title, QWidget* parent)
    : QWidget(parent), title_(title) {}

CPropertySheet::CPropertySheet(std::string_view caption, QWidget* parent)
    : QDialog(parent), tabs_(new QTabWidget(this)) {
    setWindowTitle(ToQString(caption));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    // A tab clicked by the user goes through the same asking as SetActivePage.
    QObject::connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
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
    switching_ = true;
    tabs_->addTab(page, ToQString(page->Title()));
    switching_ = false;
    if (current_ < 0) SetActivePage(0);
}

int CPropertySheet::GetPageCount() const { return tabs_->count(); }

CPropertyPage* CPropertySheet::GetPage(int index) const {
    return dynamic_cast<CPropertyPage*>(tabs_->widget(index));
}

int CPropertySheet::GetActiveIndex() const { return current_; }

bool CPropertySheet::SetActivePage(int index) {
    CPropertyPage* next = GetPage(index);
    if (next == nullptr) return false;
    if (index == current_) return true;
    if (CPropertyPage* leaving = GetPage(current_); leaving != nullptr && !leaving->OnKillActive()) {
        return false;
    }
    if (!next->OnSetActive()) return false;
    current_ = index;
    switching_ = true;
    tabs_->setCurrentIndex(index);
    switching_ = false;
    return true;
}

}  // namespace platform
