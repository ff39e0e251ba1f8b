// CPropertySheet and CPropertyPage: a dialog of pages behind tabs, as the option pages use it.
// The sheet owns its pages and shows one at a time; switching asks the page being left whether
// it may be left (its entries may be wrong) and tells the page coming up.
//
//   platform::CPropertySheet sheet("Options");
//   sheet.AddPage(new CServerPage);      // a CPropertyPage
//   sheet.AddPage(new CMailPage);
//   sheet.SetActivePage(1);
//
// Only the frame of the sheet is here; running it modally and what OK and Apply do to each page
// belong to the option pages that use it. GUI thread only.
#pragma once

#include <string>
#include <string_view>

#include <QDialog>
#include <QWidget>

class QTabWidget;

namespace platform {

class CPropertyPage : public QWidget {
public:
    explicit CPropertyPage(std::string_view title, QWidget* parent = nullptr);

    const std::string& Title() const { return title_; }

    // The page is about to show; false keeps the sheet where it was.
    virtual bool OnSetActive() { return true; }
    // The page is about to be left; false keeps it showing (its entries need correcting).
    virtual bool OnKillActive() { return true; }

private:
    std::string title_;
};

class CPropertySheet : public QDialog {
public:
    explicit CPropertySheet(std::string_view caption, QWidget* parent = nullptr);

    // Appends page (the sheet owns it) behind a tab of its title.
    void AddPage(CPropertyPage* page);
    int GetPageCount() const;
    CPropertyPage* GetPage(int index) const;
    int GetActiveIndex() const;
    // Shows page index when the page showing lets go and the new one agrees; true when it shows.
    bool SetActivePage(int index);

private:
    QTabWidget* tabs_;
    int current_ = -1;
    bool switching_ = false;
};

}  // namespace platform
