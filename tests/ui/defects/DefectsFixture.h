// What the defect list's tests share: the demo project opened as "demo" on a manual clock, the
// prompts scripted, the record windows faked, and the real mail exchange with its deliveries
// counted.
#pragma once

#include <ctime>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/services/Services.h"
#include "document/DBDoc.h"
#include "exchange/MailExchange.h"
#include "exchange/mail/MailUi.h"
#include "fakes/FakeRecordWindows.h"
#include "platform/Clock.h"
#include "platform/qt/DialogPane.h"
#include "platform/qt/IconButton.h"
#include "platform/qt/Resources.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "support/ScriptedPromptService.h"
#include "support/TempDir.h"
#include "tools/demo/DemoProject.h"

namespace defects_test {

// The real mail exchange; DeliverQueuedMail counted.
class CountingMailExchange : public CMailExchange {
public:
    explicit CountingMailExchange(IMailUi& ui) : CMailExchange(ui) {}
    void DeliverQueuedMail() override {
        ++deliveries;
        CMailExchange::DeliverQueuedMail();
    }
    int deliveries = 0;
};

class DefectsFixture : public testing::Test {
protected:
    DefectsFixture()
        : clock_(static_cast<int64_t>(std::time(nullptr))),
          installed_(prompts_),
          mail_(mailUi_),
          saved_(Services()) {}

    void SetUp() override {
        Services().mail = &mail_;
        Services().recordWindows = &recordWindows_;
        path_ = dir_.File("Demo.knr");
        ASSERT_TRUE(MakeDemoProject(path_));
        document_ = std::make_unique<CDBDoc>(clock_);
        ASSERT_TRUE(document_->OpenProject(path_, "demo", "demo"));
    }

    void TearDown() override {
        if (document_ != nullptr) document_->Close();
        document_.reset();
        Services() = saved_;
    }

    CDBDoc& Document() { return *document_; }
    CDefectTable& Defects() { return document_->Defects(); }
    // The defect numbered number, or null.
    CDefectRecord* DefectNumbered(int32_t number) {
        for (uint32_t i = 1; i <= Defects().Count(); ++i) {
            auto* defect = static_cast<CDefectRecord*>(Defects().RecordAt(i));
            if (defect->GetNumber() == number) return defect;
        }
        return nullptr;
    }
    uint32_t LiveDefectCount() {
        uint32_t count = 0;
        for (uint32_t i = 1; i <= Defects().Count(); ++i) {
            count += Defects().RecordAt(i)->IsDeleted() ? 0 : 1;
        }
        return count;
    }

    TempDir dir_;
    std::string path_;
    platform::ManualClock clock_;
    ScriptedPromptService prompts_;
    ScopedPromptService installed_;
    HeadlessMailUi mailUi_;
    CountingMailExchange mail_;
    fakes::FakeRecordWindows recordWindows_;
    CServices saved_;
    std::unique_ptr<CDBDoc> document_;
};

// The Add, View, Edit and Delete buttons of a list window's pane (1029, 1028, 1030, 1031) each
// show the program's icon for their command, the same picture the table lists' buttons show.
inline void ExpectListButtonIcons(const platform::CDialogPane& pane) {
    const struct {
        int id;
        int icon;
    } cases[] = {
        {1029, platform::Resources::kAddIcon},
        {1028, platform::Resources::kViewIcon},
        {1030, platform::Resources::kEditIcon},
        {1031, platform::Resources::kDeleteIcon},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto* button = dynamic_cast<platform::CIconButton*>(pane.GetDlgItem(c.id));
        ASSERT_NE(button, nullptr);
        ASSERT_FALSE(button->icon().isNull());
        platform::CIconButton expected;
        ASSERT_TRUE(expected.SetIcon(c.icon));
        EXPECT_EQ(button->icon().pixmap(16, 16).toImage(), expected.icon().pixmap(16, 16).toImage());
    }
}

}  // namespace defects_test
