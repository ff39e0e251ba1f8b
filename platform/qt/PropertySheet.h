// CPropertySheet and CPropertyPage: a dialog of pages behind tabs, as the option pages use it.
// The sheet owns its pages and shows one at a time; switching asks the page being left whether
// it may be left (its entries may be wrong) and tells the page coming up.
//
//   platform::CPropertySheet sheet("Options");
//   sheet.AddPage(new CServerPage);      // a CPropertyPage, here built from its template
//   sheet.AddPage(new CMailPage);
//   if (sheet.DoModal() == platform::kIdOk) apply(...);   // each page's members hold the entries
//
// The sheet is a platform::ModalDialog run through the prompt service: shown where there is a
// user, cancelled unshown in a headless run, worked by a test's script. Its OK button (id 1)
// saves every page's fields, the one showing first; a page whose field refuses its entry comes to
// the front and the sheet stays open. Cancel (id 2) ends it without saving anything. Fields and
// buttons a script names by id are the showing page's (OK and Cancel are the sheet's own).
//
// A page made from a dialog template builds its controls at once, is captioned with the
// template's caption, loads its fields when the sheet opens and exchanges them with its members
// through DoDataExchange, as a CDialog does. GUI thread only.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QDialog>
#include <QWidget>

#include "platform/ModalDialog.h"
#include "platform/qt/Dialog.h"
#include "platform/qt/TemplateBuilder.h"

class QTabWidget;
class QPushButton;

namespace platform {

class CPropertyPage : public QWidget {
public:
    explicit CPropertyPage(std::string_view title, QWidget* parent = nullptr);
    // The page of template templateId (which must exist), its controls built now; factories go
    // in through factories before the build, so a deriving page passes them to this constructor.
    using Factories = std::vector<std::pair<int, TemplateBuilder::Factory>>;
    explicit CPropertyPage(int templateId, const Factories& factories = {},
                           QWidget* parent = nullptr);

    const std::string& Title() const { return title_; }
    // The template the page is made from; 0 for a page made by title.
    int TemplateId() const { return templateId_; }

    // The page is about to show; false keeps the sheet where it was.
    virtual bool OnSetActive() { return true; }
    // The page is about to be left; false keeps it showing (its entries need correcting). A
    // template page saves its fields here.
    virtual bool OnKillActive();

    // Called once as the sheet opens; the base loads the fields.
    virtual void OnInitDialog();
    // A button, check box or radio button of the page was clicked; the base does nothing.
    virtual void OnCommand(int id);

    const ControlMap& Controls() const { return controls_; }
    QWidget* GetDlgItem(int id) const { return controls_.Find(id); }
    template <class Widget>
    Widget* GetDlgItem(int id) const {
        return qobject_cast<Widget*>(GetDlgItem(id));
    }
    std::string GetDlgItemText(int id) const;
    void SetDlgItemText(int id, std::string_view text);
    // Enables or disables the control of id, when the page has it.
    void EnableDlgItem(int id, bool enable);
    // Makes the radio buttons of ids one group of their own: checking one clears only the others
    // of the group, where a page holding several groups would otherwise clear them all.
    void GroupRadioButtons(std::span<const int> ids);

    // As CDialog::UpdateData: false when a field refused its entry.
    bool UpdateData(bool save = true);

protected:
    virtual void DoDataExchange(DataExchange& dx);

private:
    std::string title_;
    int templateId_ = 0;
    ControlMap controls_;
};

class CPropertySheet : public CModalWindow {
public:
    explicit CPropertySheet(std::string_view caption, QWidget* parent = nullptr);

    // Appends page (the sheet owns it) behind a tab of its title.
    void AddPage(CPropertyPage* page);
    int GetPageCount() const;
    CPropertyPage* GetPage(int index) const;
    int GetActiveIndex() const;
    CPropertyPage* GetActivePage() const { return GetPage(current_); }
    // The first page of that template; null when the sheet has none.
    CPropertyPage* FindPage(int templateId) const;
    // Shows page index when the page showing lets go and the new one agrees; true when it shows.
    bool SetActivePage(int index);

    // platform::ModalDialog (DoModal runs the sheet; its result is kIdOk or kIdCancel)
    void Open() override;
    int Exec() override;
    void Dismiss() override;

protected:
    // OK: every page saves its fields; all passed, the sheet ends with kIdOk.
    virtual void OnOK();
    virtual void OnCancel();

    void reject() override;
    void done(int result) override;
    QWidget* FindControl(int id) const override;

private:
    void EndSheet(int result);

    QTabWidget* tabs_;
    QPushButton* ok_;
    QPushButton* cancel_;
    int current_ = -1;
    bool switching_ = false;
    bool opened_ = false;
};

}  // namespace platform
