// The Merge Data From File dialog over a copy of the demo project: the source chosen with Set...,
// a record id out of range refused with its text selected, and a filter merged that the filter
// list then shows.
#include <filesystem>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/dialogs/AppRecordWindows.h"
#include "app/dialogs/MergeDataDialog.h"
#include "core/store/RecordStore.h"
#include "fakes/FakeListWindows.h"
#include "platform/ModalDialog.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "support/ScriptedPromptService.h"
#include "ui/records/DemoDocument.h"

namespace {

using platform::kIdOk;
using platform::ModalDialog;
using Dialog = CMergeDataDialog;

constexpr uint32_t kFilters = FourCharCode("dflt");

TEST(AppDialogsMergeTest, SetOpensTheSourceAndAddMergesAFilterTheFilterListShows) {
    TempDir dir;
    DemoDocument demo(dir);
    ScriptedPromptService prompts;
    ScopedPromptService installed(prompts);
    fakes::FakeRecordListFrame filterList(ListWindowKind::kFilters);
    demo.Doc().SetListFrame(ListWindowKind::kFilters, &filterList);

    const std::string source = dir.File("Source.knr");
    {
        CRecordStore store;
        ASSERT_EQ(store.Create(source, 0), dbNoError);
        ASSERT_EQ(store.CreateTable(kFilters, "Filters"), dbNoError);
        CFilterRecord filter(&demo.Doc());
        filter.SetName("Merged");
        filter.SetSharing(CFilterRecord::kSharingPublic);
        std::vector<uint8_t> body;
        ASSERT_TRUE(filter.SerializeToMemory(body));
        ASSERT_EQ(store.PutRecord(kFilters, body.data(), uint32_t(body.size()), 999999,
                                  CRecordStore::kPutReplace),
                  dbNoError);
    }
    const std::string junk = dir.File("junk.txt");
    WriteFileBytes(junk, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'r', 'o', 'j', 'e', 'c', 't'});

    prompts.OnModal([&](ModalDialog& modal) {
        auto& dialog = dynamic_cast<Dialog&>(modal);
        EXPECT_EQ(modal.Title(), "Merge Data From File");
        EXPECT_EQ(modal.GetFieldText(Dialog::kIdFile), "(no file selected)");
        const auto enabled = [&](int id) { return dialog.GetDlgItem(id)->isEnabled(); };
        const int fields[] = {Dialog::kIdTable, Dialog::kIdRecordId, Dialog::kIdOffset,
                              Dialog::kIdLength, Dialog::kIdAdd};
        for (int id : fields) EXPECT_FALSE(enabled(id)) << id;

        // A file that is no project leaves everything as it was.
        prompts.ExpectFile(junk).Expect(platform::PromptAnswer::Ok);
        modal.PressButton(Dialog::kIdSetFile);
        EXPECT_EQ(prompts.Shown().back().text, "Cannot open the project file.");
        EXPECT_EQ(modal.GetFieldText(Dialog::kIdFile), "(no file selected)");
        EXPECT_FALSE(enabled(Dialog::kIdAdd));

        prompts.ExpectFile(source);
        modal.PressButton(Dialog::kIdSetFile);
        EXPECT_EQ(prompts.FileDialogs().back().title, "Open");
        EXPECT_EQ(modal.GetFieldText(Dialog::kIdFile), source);
        for (int id : fields) EXPECT_TRUE(enabled(id)) << id;
        EXPECT_FALSE(enabled(Dialog::kIdReplace));

        modal.SetFieldText(Dialog::kIdTable, "dflt");
        modal.SetFieldText(Dialog::kIdRecordId, "1000000");
        prompts.Expect(platform::PromptAnswer::Ok);
        modal.PressButton(Dialog::kIdAdd);
        EXPECT_EQ(prompts.Shown().back().text, "Record is out of range.");
        EXPECT_EQ(dialog.GetDlgItem<QLineEdit>(Dialog::kIdRecordId)->selectedText(), "1000000");
        EXPECT_EQ(demo.Doc().Filters().FindById(1000000), nullptr);

        const size_t shown = prompts.Shown().size();
        modal.SetFieldText(Dialog::kIdRecordId, "999999");
        modal.PressButton(Dialog::kIdAdd);
        EXPECT_EQ(prompts.Shown().size(), shown);
        CRecord* merged = demo.Doc().Filters().FindById(999999);
        ASSERT_NE(merged, nullptr);
        ASSERT_FALSE(filterList.rows.empty());
        EXPECT_EQ(filterList.rows.back(), merged);
        std::string name;
        merged->GetName(name);
        EXPECT_EQ(name, "Merged");

        // Byte range: the source's first four bytes as a new record; the record id field comes
        // up selected for the next copy.
        modal.PressButton(Dialog::kIdByteRangeMode);
        modal.SetFieldText(Dialog::kIdTable, "atch");
        modal.SetFieldText(Dialog::kIdOffset, "0");
        modal.SetFieldText(Dialog::kIdLength, "4");
        modal.PressButton(Dialog::kIdAdd);
        EXPECT_EQ(prompts.Shown().size(), shown);
        EXPECT_EQ(dialog.GetDlgItem<QLineEdit>(Dialog::kIdRecordId)->selectedText(), "999999");
        modal.SetFieldText(Dialog::kIdTable, "dflt");
        modal.SetFieldText(Dialog::kIdRecordId, "999999");
        modal.PressButton(Dialog::kIdRecordMode);

        std::filesystem::create_directories(KORRIN_SCREENSHOTS);
        EXPECT_TRUE(dialog.grab().save(QStringLiteral(KORRIN_SCREENSHOTS "/app-merge.png")));
        modal.PressButton(kIdOk);
    });
    CAppRecordWindows windows;
    EXPECT_EQ(windows.RunMergeDataDialog(demo.Doc()), 1);
    EXPECT_TRUE(prompts.Unexpected().empty());
    demo.Doc().SetListFrame(ListWindowKind::kFilters, nullptr);
}

}  // namespace
