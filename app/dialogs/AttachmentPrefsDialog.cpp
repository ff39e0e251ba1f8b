/*
 * Lets the user keep attachments in the project file or in a folder, and checks the folder before
 * accepting OK. ShowChoice works from the selection member when the dialog opens and from the
 * radio buttons after a click, while DoDataExchange carries the choice and the name between
 * controls and members. OnOK reads the controls themselves and reaches the base OnOK only with the
 * project file chosen or with a folder that exists.
 */
#include "app/dialogs/AttachmentPrefsDialog.h"

#include <QAbstractButton>

#include "core/containers/Messages.h"
#include "document/DBDoc.h"
#include "platform/File.h"
#include "platform/PromptService.h"
#include "platform/StringTable.h"

namespace {

constexpr uint32_t kExplainGeneral = 1005;
constexpr uint32_t kExplainToProjectFile = 1006;
constexpr uint32_t kExplainToFolder = 1007;

std::string Text(uint32_t id) { return std::string(platform::LoadString(id).value_or("")); }

}  // namespace

CAttachmentPrefsDlg::CAttachmentPrefsDlg(CDBDoc& document, QWidget* parent)
    : CDialog(kTemplateId, parent), document_(document) {}

bool CAttachmentPrefsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    ShowChoice(false);
    return true;
}

bool CAttachmentPrefsDlg::FolderChosen() const {
    auto* inProjectFile = GetDlgItem<QAbstractButton>(kIdInProjectFile);
    // A missing button counts as the folder chosen, which keeps the checks in OnOK active.
    return inProjectFile == nullptr || !inProjectFile->isChecked();
}

void CAttachmentPrefsDlg::ShowChoice(bool explainMove) {
    // After a click the buttons are ahead of selection, which this class writes only in the data
    // exchange.
    const bool folder = explainMove ? FolderChosen() : selection == 1;
    for (const int id : {kIdDirectory, kIdDirectoryLabel, kIdDirectoryNote}) {
        if (QWidget* control = GetDlgItem(id)) control->setEnabled(folder);
    }
    uint32_t explanation = kExplainGeneral;
    // Only a change from the setting in force is explained as a move: with settingInForce 1,
    // picking the project file shows kExplainToProjectFile, and going back to the folder shows the
    // general text. At -1 neither case applies.
    if (explainMove && !folder && settingInForce == 1) explanation = kExplainToProjectFile;
    if (explainMove && folder && settingInForce == 0) explanation = kExplainToFolder;
    SetDlgItemText(kIdExplanation, Text(explanation));
}

void CAttachmentPrefsDlg::OnCommand(int id) {
    if (id == kIdInProjectFile || id == kIdInFolder) ShowChoice(true);
}

void CAttachmentPrefsDlg::DoDataExchange(platform::DataExchange& dx) {
    // The order of the ids gives the value: the first button is 0, the second 1, as selection
    // expects.
    dx.Radio({kIdInProjectFile, kIdInFolder}, selection);
    dx.Text(kIdDirectory, directoryName, kDirectoryLimit);
}

void CAttachmentPrefsDlg::OnOK() {
    if (FolderChosen()) {
        const std::string name = GetDlgItemText(kIdDirectory);
        if (name.empty()) {
            AlertBox("You must specify a directory to hold attachments for this project file.");
            GotoDlgCtrl(kIdDirectory);
            return;
        }
        // Only a folder right beside the project file: the name is no path.
        const std::string folder = document_.AttachmentFolderOf(name);
        if (folder.empty()) {
            AlertBox("The directory name must be a plain name inside the project file's folder.");
            GotoDlgCtrl(kIdDirectory);
            return;
        }
        // Cuts the last character, which ends the folder path; the empty test above keeps size() -
        // 1 from wrapping around.
        const std::string path = folder.substr(0, folder.size() - 1);
        if (!platform::IsDirectory(path)) {
            const platform::PromptAnswer answer = platform::Ask(
                "Attachments directory " + path + " does not exist. Do you want to create it?",
                std::string(kApplicationTitle), platform::PromptIcon::Question,
                platform::PromptButtons::OkCancel, platform::PromptAnswer::Ok);
            if (answer != platform::PromptAnswer::Ok) return;
            if (!platform::MakeDirectory(path)) {
                AlertBox("Cannot create directory. Verify the directory name is unique.");
                return;
            }
        }
    }
    CDialog::OnOK();
}
