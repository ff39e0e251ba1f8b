// CAttachmentPrefsDlg: the Attachment Settings dialog. The user chooses where the project keeps
// the contents of its attachments: in the project file, or as numbered files in a folder beside
// it, named here.
//
//   CAttachmentPrefsDlg dialog(document);
//   dialog.selection = dialog.settingInForce = document.AttachmentsInDatabase() ? 0 : 1;
//   dialog.directoryName = document.GetAttachmentFolderName();
//   if (dialog.DoModal() == platform::kIdOk) ... selection and directoryName as chosen ...
//
// The dialog moves nothing: the explanation under the choice says what OK will make the project
// command move. OK with the folder chosen needs a plain folder name (no path) and makes the
// folder when the user agrees; the dialog stays open until the name is usable.
//
// Help. F1 stands for help topic kHelpContext; no help file ships, so it opens nothing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/qt/Dialog.h"

class CDBDoc;

class CAttachmentPrefsDlg : public platform::CDialog {
public:
    static constexpr int kTemplateId = 264;
    static constexpr int kIdInProjectFile = 1362;
    static constexpr int kIdInFolder = 1363;
    static constexpr int kIdDirectory = 1364;
    static constexpr int kIdDirectoryLabel = 1365;
    static constexpr int kIdDirectoryNote = 1366;
    static constexpr int kIdExplanation = 1369;
    static constexpr int kHelpContext = 13;
    static constexpr size_t kDirectoryLimit = 63;

    explicit CAttachmentPrefsDlg(CDBDoc& document, QWidget* parent = nullptr);

    // 0: in the project file; 1: in the folder.
    int32_t selection = 0;
    std::string directoryName;
    // The selection that matches the project's setting now; -1 until set.
    int32_t settingInForce = -1;

    int HelpContext() const { return kHelpContext; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCommand(int id) override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    bool FolderChosen() const;
    // The folder controls follow the choice; the explanation says what OK will move.
    void ShowChoice(bool explainMove);

    CDBDoc& document_;
};
