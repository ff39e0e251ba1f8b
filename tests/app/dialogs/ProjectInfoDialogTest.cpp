// The Project Information dialog run by the document's Project Information command over a copy
// of the demo project: the file's facts shown, the name and a two-line description stored.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/dialogs/AppRecordWindows.h"
#include "app/dialogs/ProjectInfoDialog.h"
#include "core/containers/FileStream.h"
#include "core/store/RecordStore.h"
#include "fakes/FakeServices.h"
#include "platform/ModalDialog.h"
#include "records/defects/ProjectInfo.h"
#include "support/ScriptedPromptService.h"
#include "ui/records/DemoDocument.h"

namespace {

using platform::kIdOk;
using platform::ModalDialog;
using Dialog = CProjectInfoDialog;

TEST(AppDialogsProjectInfoTest, ShowsTheFileAndStoresTwoDescriptionLinesJoinedByOneCR) {
    TempDir dir;
    DemoDocument demo(dir);
    fakes::FakeServices services;
    CAppRecordWindows windows;
    Services().recordWindows = &windows;
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    CDBDoc& document = demo.Doc();
    std::string oldName;
    document.ProjectInfo().GetName(oldName);

    prompts.OnModal([&](ModalDialog& modal) {
        EXPECT_EQ(modal.Title(), "Project Information");
        EXPECT_EQ(modal.GetFieldText(Dialog::kIdName), oldName);
        EXPECT_EQ(modal.GetFieldText(Dialog::kIdLocation), document.GetPathName());
        EXPECT_EQ(modal.GetFieldText(Dialog::kIdSecurity), "Multi-user");
        const std::string size = modal.GetFieldText(Dialog::kIdSize);
        EXPECT_FALSE(size.empty());
        EXPECT_EQ(size.back(), 'K');
        EXPECT_NE(modal.GetFieldText(Dialog::kIdEfficiency).find("% ("), std::string::npos);
        EXPECT_FALSE(modal.GetFieldText(Dialog::kIdCreated).empty());
        modal.SetFieldText(Dialog::kIdName, "Renamed");
        modal.SetFieldText(Dialog::kIdDescription, "First line\nSecond line");
        modal.PressButton(kIdOk);
    });
    EXPECT_TRUE(document.EditProjectInfo());
    std::vector<uint8_t> body;
    ASSERT_EQ(document.GetRecordStore()->ReadRecord(FourCharCode("misc"), kMiscProjectInfo, body),
              dbNoError);
    CProjectInfo stored(&document);
    CMemoryFile file(body.data(), body.size());
    stored.ReadStream(file);
    std::string name;
    stored.GetName(name);
    EXPECT_EQ(name, "Renamed");
    EXPECT_EQ(stored.Description(), "First line\rSecond line");

    // Shown again with both lines; Cancel changes nothing.
    prompts.OnModal([&](ModalDialog& modal) {
        EXPECT_EQ(modal.GetFieldText(Dialog::kIdDescription), "First line\nSecond line");
        modal.SetFieldText(Dialog::kIdName, "Not kept");
        modal.Dismiss();
    });
    EXPECT_FALSE(document.EditProjectInfo());
    document.ProjectInfo().GetName(name);
    EXPECT_EQ(name, "Renamed");
    Services().recordWindows = nullptr;
}

}  // namespace
