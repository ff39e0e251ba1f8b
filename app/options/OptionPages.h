// The nine pages of the Options sheet. Each is built from its dialog template and only exchanges
// its members with its controls; loading the members from the preferences and the project, and
// storing them back, is the sheet's (OptionsSheet.h). What the pages do alike is one table
// (OptionPages.cpp), a row a page: its radio groups, and the controls each of its check boxes and
// radio buttons enables exactly while it is checked, kept so as the page loads and at every click.
//
// A choice list's member is the list's index; a stored value the list does not offer loads as
// -1, which shows no selection, and the sheet keeps the stored value unless the user picks one.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/qt/PropertySheet.h"

class CRecordTable;

namespace options {

// Template ids of the pages.
inline constexpr int kGeneralPage = 138;
inline constexpr int kServerPage = 271;
inline constexpr int kMailPage = 253;
inline constexpr int kReportsPage = 139;
inline constexpr int kImportMailPage = 259;
inline constexpr int kUserPage = 140;
inline constexpr int kProjectPage = 258;
inline constexpr int kAssignPage = 276;
inline constexpr int kFennickPage = 226;

// A page of the sheet, laid out by its row of the pages' table.
class COptionsPage : public platform::CPropertyPage {
public:
    explicit COptionsPage(int templateId);

    // Loads the fields, then enables the controls as their boxes stand.
    void OnInitDialog() override;
    // Any click may have checked or cleared a box: the enabling follows.
    void OnCommand(int id) override;

private:
    void EnableAsChecked();
};

class CGeneralPrefsPage : public COptionsPage {
public:
    CGeneralPrefsPage() : COptionsPage(kGeneralPage) {}
    int32_t startIndex = 0;  // 0 open the previous file, 1 the File Open dialog
    int32_t autoLogin = 0;
    int32_t strikeClosed = 0;
    int32_t checkIndex = -1;  // DBCheckTime minus one
    int32_t fullPath = 0;
    int32_t multipleInstances = 0;

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CKNWebPrefsPage : public COptionsPage {
public:
    CKNWebPrefsPage() : COptionsPage(kServerPage) {}
    int32_t port = 99;
    int32_t timeout = 10;

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CMailPrefsPage : public COptionsPage {
public:
    CMailPrefsPage() : COptionsPage(kMailPage) {}
    int32_t enableMapi = 0;
    std::string profile;
    std::string mapiPassword;
    std::string sendmailPath;
    int32_t enableSmtp = 0;
    std::string smtpHost;
    int32_t background = 0;
    int32_t promptToBackup = 0;

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CReportPrefsPage : public COptionsPage {
public:
    CReportPrefsPage() : COptionsPage(kReportsPage) {}
    // List, detail and tabular reports.
    std::array<std::string, 3> faces;
    std::array<int32_t, 3> sizeIndex{-1, -1, -1};  // the size minus 9

    void OnInitDialog() override;

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CImportMailPrefsPage : public COptionsPage {
public:
    CImportMailPrefsPage() : COptionsPage(kImportMailPage) {}
    int32_t importOn = 0;
    std::string host;
    std::string account;
    std::string password;
    int32_t intervalIndex = -1;  // the interval choice minus one
    int32_t ack = 0;
    int32_t sequenceNumber = 0;

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CUserPrefsPage : public COptionsPage {
public:
    CUserPrefsPage() : COptionsPage(kUserPage) {}
    int32_t sound = 0;
    int32_t dialog = 0;
    int32_t doubleClickIndex = 0;  // 0 edit, 1 view
    int32_t nameOrder = 0;
    // Notification bits 1, 2, 4, 8 and 16.
    std::array<int32_t, 5> notify{};
    uint32_t mailFilterId = 0;
    // The project's filters for the mail filter list; set before the sheet opens.
    CRecordTable* filters = nullptr;

    void OnInitDialog() override;

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CProjectPrefsPage : public COptionsPage {
public:
    CProjectPrefsPage() : COptionsPage(kProjectPage) {}
    int32_t doubleClickIndex = 0;
    int32_t nameOrder = 0;

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CAssignPrefsPage : public COptionsPage {
public:
    CAssignPrefsPage() : COptionsPage(kAssignPage) {}
    int32_t addChoice = 0;    // 0..2
    uint32_t addUser = 0;
    int32_t afterChoice = 0;  // 0..3
    uint32_t afterUser = 0;
    // The users and customers table for the two user lists; set before the sheet opens.
    CRecordTable* users = nullptr;

    void OnInitDialog() override;

protected:
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CFennickPrefsPage : public COptionsPage {
public:
    CFennickPrefsPage() : COptionsPage(kFennickPage) {}
    int32_t checkIndex = -1;  // FennickCheckTime minus one
    int32_t afterIndex = -1;  // FennickAfterImport minus one
    // The stored folders; an empty one shows the current directory and stays empty unless set.
    std::string sourcePath;
    std::string targetPath;
    int32_t ack = 0;
    int32_t sequenceNumber = 0;

    void OnCommand(int id) override;
    void OnSetSourceFolder();
    void OnSetTargetFolder();

protected:
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    // Lets the user choose the folder the line lineId shows; a chosen one is path's and shows.
    void SetFolder(int lineId, std::string& path);
};

// The prompt service's folder chooser, starting in folder; a chosen folder replaces folder and
// answers 1, Cancel answers 0 and leaves folder as it was.
int ChooseDirectory(std::string& folder, QWidget* parent);

}  // namespace options
