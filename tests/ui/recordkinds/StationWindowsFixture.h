// The to-do, test configuration and user group windows' tests: a copy of the demo project opened
// as "demo" (multi-user) in a main client area, the record-window service with these kinds'
// openers, scripted prompts, and alice's station beside it: a second store of the same file that
// reads what is posted and rereads records as the file holds them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QMdiArea>

#include <gtest/gtest.h>

#include "core/services/Services.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "fakes/FakeShell.h"
#include "platform/File.h"
#include "platform/qt/MainClient.h"
#include "support/ScriptedPromptService.h"
#include "ui/framework/RecordPopup.h"
#include "ui/records/DemoDocument.h"
#include "ui/records/RecordFrame.h"
#include "ui/records/RecordWindows.h"
#include "ui/records/SystemFrame.h"
#include "ui/records/TaskFrame.h"
#include "ui/records/UserGroupFrame.h"
#include "ui/framework/AdvListbox.h"
#include "ui/records/FilterPopup.h"

class StationWindowsFixture : public testing::Test {
protected:
    StationWindowsFixture() : installed_(prompts_) {
        RegisterFrameworkControlClasses();
        RegisterRecordControlClasses();
        CAdvListbox::RegisterControlClasses();
        Services().shell = &shell_;
        Services().recordWindows = &windows_;
        windows_.SetOpener(RecordWindowKind::kTask, OpenTaskWindow);
        windows_.SetOpener(RecordWindowKind::kTestConfig, OpenSystemWindow);
        windows_.SetOpener(RecordWindowKind::kUserGroup, OpenUserGroupWindow);
        area_.resize(1000, 800);
        platform::SetMainClient(&area_);
    }
    void SetUp() override {
        aliceId_ = demo_.User("alice")->Id();
        ASSERT_EQ(alice_.Open(demo_.Path()), dbNoError);
        ASSERT_EQ(alice_.RegisterUser(aliceId_), dbNoError);
        AliceReads();
    }
    ~StationWindowsFixture() override {
        platform::SetWriteHook(nullptr);
        for (QMdiSubWindow* window : area_.subWindowList()) {
            if (auto* frame = dynamic_cast<CRecordFrame*>(window)) frame->Destroy();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::SetMainClient(nullptr);
        Services().recordWindows = nullptr;
        Services().shell = nullptr;
        alice_.Close();
    }

    CDBDoc& Doc() { return demo_.Doc(); }

    // The newest window of Frame's kind still standing; null when none.
    template <class Frame>
    Frame* LastFrame() {
        const QList<QMdiSubWindow*> windows = area_.subWindowList();
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            auto* frame = dynamic_cast<Frame*>(*it);
            if (frame != nullptr && !frame->IsDestroyed()) return frame;
        }
        return nullptr;
    }
    bool Open(RecordWindowKind kind, RecordWindowMode mode, std::vector<CRecord*> records,
              int32_t position = 1, int16_t taskKind = 0) {
        RecordWindowRequest request;
        request.kind = kind;
        request.document = &Doc();
        request.mode = mode;
        request.records = std::move(records);
        request.position = position;
        request.value = 1;
        request.taskKind = taskKind;
        return windows_.OpenRecordWindow(request);
    }
    void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // What alice reads from now on: (message, table code, record id).
    struct Read {
        uint32_t kind;
        uint32_t table;
        uint32_t id;
        bool operator==(const Read&) const = default;
    };
    std::vector<Read> AliceReads() {
        std::vector<Read> read;
        UserMessage message;
        while (alice_.GetNextUserMessage(message) == dbNoError) {
            const auto& d = message.data;
            if (d.size() == 8) {
                read.push_back({message.kind,
                                (uint32_t(d[0]) << 24) | (d[1] << 16) | (d[2] << 8) | d[3],
                                (uint32_t(d[4]) << 24) | (d[5] << 16) | (d[6] << 8) | d[7]});
            }
            CRecordStore::FreeUserMessage(message);
        }
        return read;
    }
    // The record's body as a fresh reader of the file sees it; empty when it cannot be read.
    std::vector<uint8_t> Stored(uint32_t table, uint32_t id) {
        std::vector<uint8_t> body;
        if (alice_.ReadRecord(table, id, body) != dbNoError) body.clear();
        return body;
    }
    // Every write to the project file fails from now until the hook is cleared.
    void FailWrites() {
        const std::string project = demo_.Path();
        platform::SetWriteHook([project](const platform::WriteHookCall& call) {
            platform::WriteHookDecision decision;
            if (call.path == project) decision.action = platform::WriteHookDecision::Fail;
            return decision;
        });
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const platform::Prompt& prompt : prompts_.Shown()) texts.push_back(prompt.text);
        return texts;
    }

    // Writes the frame's look as screenshots/record-<name>.png.
    static void Grab(QWidget* frame, const std::string& name) {
        std::filesystem::create_directories(KORRIN_SCREENSHOTS);
        const std::string path = std::string(KORRIN_SCREENSHOTS) + "/record-" + name + ".png";
        EXPECT_TRUE(frame->grab().save(QString::fromStdString(path))) << path;
    }

    TempDir dir_;
    DemoDocument demo_{dir_};
    CRecordStore alice_;
    uint32_t aliceId_ = 0;
    fakes::FakeShell shell_;
    CRecordWindows windows_;
    ScriptedPromptService prompts_;
    ScopedPromptService installed_;
    QMdiArea area_;
};
