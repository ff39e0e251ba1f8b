// CProjectInfoDialog: the Project Information dialog. The project's name and description are
// edited; the project file's place, times, size, use of its space and access mode are shown.
//
//   ProjectInfoChoice choice = ...;             // as CDBDoc::EditProjectInfo fills it
//   CProjectInfoDialog dialog(choice);
//   if (dialog.DoModal() == platform::kIdOk) ... choice.name and choice.description edited ...
//
// The description travels with CR LF line ends, as the document hands it over and takes it back.
// The name is cut to kNameLimit bytes, the description to kDescriptionLimit.
//
// Help. F1 stands for help topic kHelpContext; no help file ships, so it opens nothing.
#pragma once

#include <cstddef>

#include "core/services/IRecordWindows.h"
#include "platform/qt/Dialog.h"

class CProjectInfoDialog : public platform::CDialog {
public:
    static constexpr int kTemplateId = 131;
    static constexpr int kIdName = 1000;
    static constexpr int kIdDescription = 1001;
    static constexpr int kIdLocation = 1002;
    static constexpr int kIdCreated = 1003;
    static constexpr int kIdModified = 1004;
    static constexpr int kIdSize = 1005;
    static constexpr int kIdEfficiency = 1006;
    static constexpr int kIdSecurity = 1007;
    static constexpr size_t kNameLimit = 63;
    static constexpr size_t kDescriptionLimit = 255;
    static constexpr int kHelpContext = 20;

    explicit CProjectInfoDialog(ProjectInfoChoice& choice, QWidget* parent = nullptr);

    int HelpContext() const { return kHelpContext; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    ProjectInfoChoice& choice_;
};
