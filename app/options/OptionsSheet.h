// COptionsSheet: the Options sheet over the machine's preferences, the open project's settings
// and project information, and the logged-in user's own settings.
//
//   options::COptionsSheet sheet(preferences, project, mainWindow);   // project may be null
//   if (sheet.DoModal() == platform::kIdOk) sheet.Apply();
//
// RunOptions does those steps. Which pages the sheet holds follows the project: General, Server,
// Send Mail, Reports and Import Mail (with a project; multi-user only with a logged-in user),
// then User and Assign (multi-user; Assign with right 28) or Project and Assign (single-user),
// and Fennick last. A page's members are loaded when the sheet is made; Apply stores them back,
// and a page the user never opened takes part with what it was loaded with.
#pragma once

#include <functional>
#include <string>

#include "app/options/OptionPages.h"
#include "document/OptionsSave.h"
#include "platform/qt/PropertySheet.h"

class CDBDoc;
class CPreferences;

namespace options {

// The right that lets a multi-user project's user change the assignment rules.
inline constexpr int16_t kChangeProjectPrefsRight = 28;

class COptionsSheet : public platform::CPropertySheet {
public:
    COptionsSheet(CPreferences& preferences, CDBDoc* project, QWidget* parent = nullptr);

    // Stores every page's values in the fixed order: the preferences (saved once), then the
    // project's and the user's settings. A store that fails is told; the rest is still stored.
    void Apply();

    // The pages; null for one the sheet does not hold.
    CGeneralPrefsPage* General() const { return general_; }
    CKNWebPrefsPage* Server() const { return server_; }
    CMailPrefsPage* Mail() const { return mail_; }
    CReportPrefsPage* Reports() const { return reports_; }
    CImportMailPrefsPage* ImportMail() const { return importMail_; }
    CUserPrefsPage* User() const { return user_; }
    CProjectPrefsPage* Project() const { return project_page_; }
    CAssignPrefsPage* Assign() const { return assign_; }
    CFennickPrefsPage* Fennick() const { return fennick_; }

private:
    void Load();
    void ApplyProject();

    CPreferences& preferences_;
    CDBDoc* project_;
    CGeneralPrefsPage* general_ = nullptr;
    CKNWebPrefsPage* server_ = nullptr;
    CMailPrefsPage* mail_ = nullptr;
    CReportPrefsPage* reports_ = nullptr;
    CImportMailPrefsPage* importMail_ = nullptr;
    CUserPrefsPage* user_ = nullptr;
    CProjectPrefsPage* project_page_ = nullptr;
    CAssignPrefsPage* assign_ = nullptr;
    CFennickPrefsPage* fennick_ = nullptr;
    int16_t loadedDbCheck_ = 0;
    int16_t loadedFennickCheck_ = 0;
    int16_t loadedFennickAfter_ = 0;
    int16_t loadedInterval_ = 0;
    std::array<int16_t, 3> loadedSizes_{};
    AssignmentSettings loadedAssign_;
};

// Builds, runs and applies the sheet; true when it was confirmed. updateTitle is called after
// applying, to retitle the main window.
bool RunOptions(CPreferences& preferences, CDBDoc* project, QWidget* parent,
                const std::function<void()>& updateTitle = {});

}  // namespace options
