// The list windows' tests run on a copy of the demo project opened by a real project document,
// with the list windows in a real main frame's client area, the program's list window makers
// installed, scripted prompts, and recording fakes for the record windows, the shell (its
// broadcasts), mail and previews. The demo is made once per test program.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>

#include <gtest/gtest.h>

#include "core/services/Services.h"
#include "document/DBDoc.h"
#include "fakes/FakeMailExchange.h"
#include "fakes/FakePrinting.h"
#include "fakes/FakeRecordWindows.h"
#include "fakes/FakeShell.h"
#include "platform/KeyStore.h"
#include "platform/qt/MainClient.h"
#include "platform/qt/MdiFrame.h"
#include "records/project/SystemRecord.h"
#include "reports/view/ReportPageView.h"
#include "support/ScriptedPromptService.h"
#include "support/TempDir.h"
#include "tools/demo/DemoProject.h"
#include "ui/lists/ListWindows.h"
#include "ui/framework/lists/TableListFrame.h"

class ListWindowFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (DemoPath().empty()) {
            static TempDir folder;
            const std::string path = folder.File("demo.knr");
            std::string error;
            ASSERT_TRUE(MakeDemoProject(path, &error)) << error;
            DemoPath() = path;
        }
    }

    void SetUp() override {
        ASSERT_FALSE(DemoPath().empty());
        path_ = folder_.File("project.knr");
        ForgetStoredPlacement();
        std::filesystem::copy_file(DemoPath(), path_);
        main.resize(1000, 700);
        main.show();
        platform::SetMainClient(&main.MdiArea());
        windows.SetProgramMakers();
        preview.deleteOwned = [](CReportPageView* view) { delete view; };
        CServices& services = Services();
        services.listWindows = &windows;
        services.recordWindows = &recordWindows;
        services.shell = &shell;
        services.mail = &mail;
        services.reportPreview = &preview;
        document = std::make_unique<CDBDoc>();
        ASSERT_TRUE(document->OpenProject(path_, "demo", "demo"));
    }

    void TearDown() override {
        if (document != nullptr) document->Close();
        document.reset();
        FlushDeletes();
        Services() = CServices();
        platform::SetMainClient(nullptr);
    }

    // The program's key store is the test process's: a list closed by an earlier test must not
    // place this test's list. A value too short to be a placement counts as none.
    static void ForgetStoredPlacement() {
        platform::KeyStore store = platform::KeyStore::ForProcess();
        platform::KeyStore::Key key;
        ASSERT_EQ(store.OpenKey("Software\\Velmora Software\\Korrin Web", true, key), 0);
        const uint8_t none = 0;
        ASSERT_EQ(store.SetValue(key, "ConfigListPos", platform::ValueType::Binary, &none, 1), 0);
    }

    static void FlushDeletes() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Shows the test configuration list through the document; its frame.
    CSystemListFrame* ShowConfigs() {
        document->ShowListWindow(ListWindowKind::kTestConfigs);
        return dynamic_cast<CSystemListFrame*>(
            document->GetListFrame(ListWindowKind::kTestConfigs));
    }

    // A stored configuration of that name and brand, announced to the document.
    CSystemRecord* AddConfig(const std::string& name, const std::string& brand) {
        auto config = std::make_unique<CSystemRecord>(document.get());
        config->SetFieldByCode(FourCharCode("NAME"), name);
        config->SetFieldByCode(FourCharCode("BRND"), brand);
        EXPECT_EQ(document->TestConfigs().AddRecord(config.get()), dbNoError);
        CSystemRecord* stored = config.release();
        document->NotifyTestConfigAdded(stored);
        return stored;
    }

    static std::string Name(CRecord* record) {
        std::string text;
        if (record != nullptr) record->GetFieldText(1, text, nullptr);
        return text;
    }
    static std::vector<std::string> Names(const std::vector<CRecord*>& records) {
        std::vector<std::string> names;
        for (CRecord* record : records) names.push_back(Name(record));
        return names;
    }

    const std::string& Path() const { return path_; }

    static std::string& DemoPath() {
        static std::string path;
        return path;
    }

    TempDir folder_;
    std::string path_;
    platform::CMdiFrame main;
    CListWindows windows;
    fakes::FakeRecordWindows recordWindows;
    fakes::FakeShell shell;
    fakes::FakeMailExchange mail;
    fakes::FakeReportPreview preview;
    ScriptedPromptService prompts;
    ScopedPromptService installed{prompts};
    std::unique_ptr<CDBDoc> document;
};
