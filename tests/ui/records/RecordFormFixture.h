// What the record form tests share: the demo project with three test configurations ("one",
// "two", "three"), a main client area, a shell that keeps the record and tick windows and closes
// the windows showing a deleted record as the application does, scripted prompts, and windows of
// the test kind opened through the record windows' opening order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>
#include <QPointer>

#include <gtest/gtest.h>

#include "core/services/Services.h"
#include "fakes/FakeShell.h"
#include "platform/qt/MainClient.h"
#include "records/project/SystemRecord.h"
#include "support/ScriptedPromptService.h"
#include "support/qt/TestConfigWindow.h"
#include "ui/records/DemoDocument.h"
#include "ui/records/RecordWindows.h"

// The fake shell, closing windows as the application does.
class ClosingShell : public fakes::FakeShell {
public:
    void CloseRecordWindowsShowing(const CRecord* record) override {
        FakeShell::CloseRecordWindowsShowing(record);
        const std::vector<IRecordWindow*> windows = recordWindows;
        for (IRecordWindow* window : windows) {
            if (window->ShowsRecord(record)) window->Destroy();
        }
    }
    void Tick() {
        const std::vector<ITickWindow*> windows = tickWindows;
        for (ITickWindow* window : windows) window->OnTimerTick();
    }
};

class RecordFormFixture : public testing::Test {
protected:
    RecordFormFixture() : installed_(prompts_) {
        Services().shell = &shell_;
        area_.resize(900, 700);
        platform::SetMainClient(&area_);
        for (const char* name : {"one", "two", "three"}) configs_.push_back(AddConfig(name));
    }
    ~RecordFormFixture() override {
        for (QMdiSubWindow* window : area_.subWindowList()) {
            if (auto* frame = dynamic_cast<CRecordFrame*>(window)) frame->Destroy();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::SetMainClient(nullptr);
        Services().shell = nullptr;
    }

    CSystemRecord* AddConfig(const std::string& name) {
        CSystemTable& table = demo_.Doc().TestConfigs();
        auto* config = static_cast<CSystemRecord*>(table.CreateRecord());
        config->SetName(name);
        EXPECT_EQ(table.AddRecord(config), 0);
        return config;
    }

    // A test window over records in mode, showing position; null when it did not open.
    CTestConfigFrame* Open(int16_t mode, std::vector<CRecord*> records, int32_t position = 1) {
        RecordWindowRequest request;
        request.kind = RecordWindowKind::kTestConfig;
        request.document = &demo_.Doc();
        request.mode = static_cast<RecordWindowMode>(mode);
        request.records = std::move(records);
        request.position = position;
        auto* frame = new CTestConfigFrame;
        return OpenRecordFrame(frame, request) ? frame : nullptr;
    }
    std::vector<CRecord*> All() const { return {configs_.begin(), configs_.end()}; }
    // Deletes posted for later (closed frames).
    void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    TempDir dir_;
    DemoDocument demo_{dir_};
    ClosingShell shell_;
    ScriptedPromptService prompts_;
    ScopedPromptService installed_;
    QMdiArea area_;
    std::vector<CSystemRecord*> configs_;
};
