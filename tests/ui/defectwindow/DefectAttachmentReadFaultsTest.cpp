// The defect window's removal of an attached file stored in the project file, after another
// station made a second defect name the same contents (a duplicate, or a change of a defect it
// had), when a read of the file fails once, at every read the open, the removal and the OK make
// in turn. A fresh reader of the file then finds every attachment a defect names, what the
// window answered stored, and no record lock left once the window is gone.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QMdiArea>

#include <gtest/gtest.h>

#include "core/services/IDBDoc.h"
#include "core/services/Services.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "fakes/FakeMailExchange.h"
#include "fakes/FakeShell.h"
#include "platform/qt/MainClient.h"
#include "records/defects/Attachment.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ReportedByEntry.h"
#include "support/ProjectFileFacts.h"
#include "support/ReadFaults.h"
#include "support/ScriptedPromptService.h"
#include "ui/framework/RecordPopup.h"
#include "ui/records/Attachments.h"
#include "ui/records/DefectForm.h"
#include "ui/records/DefectFrame.h"
#include "ui/records/DemoDocument.h"
#include "ui/records/RecordWindows.h"

namespace {

constexpr uint32_t kDfct = FourCharCode("dfct");
constexpr uint32_t kAtch = FourCharCode("atch");

// Every record of the file by table and id, as a fresh reader finds it.
using FileRecords = std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>>;

class DefectAttachmentReadFaultsTest : public testing::Test {
protected:
    DefectAttachmentReadFaultsTest() : installed_(prompts_) {
        RegisterFrameworkControlClasses();
        prompts_.AllowUnscripted();
        Services().shell = &shell_;
        Services().mail = &mail_;
        area_.resize(1000, 800);
        platform::SetMainClient(&area_);
    }
    ~DefectAttachmentReadFaultsTest() override {
        platform::SetReadHook(nullptr);
        CloseWindows();
        bob_.reset();
        demo_.reset();
        platform::SetMainClient(nullptr);
        Services().mail = nullptr;
        Services().shell = nullptr;
    }

    void CloseWindows() {
        for (QMdiSubWindow* window : area_.subWindowList()) {
            if (auto* frame = dynamic_cast<CRecordFrame*>(window)) frame->Destroy();
        }
        Settle();
    }
    void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // A fresh copy of the demo project, opened by demo, keeping attachments in the file; its first
    // defect names an attachment record; bob's station has it open too. Gives the record.
    uint32_t Scene(const std::string& name) {
        CloseWindows();
        bob_.reset();
        demo_.reset();
        demo_ = std::make_unique<DemoDocument>(dir_, "demo", name);
        CDBDoc& doc = demo_->Doc();
        doc.SetAttachmentsInDatabase(true);
        doc.SaveProjectInfo();
        const std::string contents = "contents";
        uint32_t record = 0;
        EXPECT_EQ(doc.GetRecordStore()->AddRecord(kAtch, contents.data(), uint32_t(contents.size()),
                                                  &record),
                  dbNoError);
        defect_ = static_cast<CDefectRecord*>(doc.Defects().RecordAt(1));
        auto attachment = std::make_unique<CAttachment>();
        attachment->SetKind(CAttachment::kPlainFile);
        attachment->SetName("log.txt");
        attachment->SetSize(uint32_t(contents.size()));
        attachment->SetStorage(record);
        // In the first report, the one the window shows first, as its only attached file.
        CReportedByEntry* first = defect_->GetReportedByEntry(1);
        EXPECT_NE(first, nullptr);
        if (first == nullptr) return 0;
        EXPECT_EQ(first->GetAttachmentCount(), 0u);
        first->AddAttachment(std::move(attachment));
        EXPECT_EQ(doc.Defects().UpdateRecord(defect_), dbNoError);
        bob_ = std::make_unique<CDBDoc>(demo_->Clock());
        EXPECT_TRUE(bob_->OpenProject(demo_->Path(), "bob", "bob"));
        return record;
    }

    // Bob makes a second defect name the contents, as his list's Duplicate does or by a change
    // of another defect, stores it and tells the other stations. Gives its id.
    uint32_t BobShares(bool duplicate) {
        auto* source = static_cast<CDefectRecord*>(bob_->Defects().FindById(defect_->Id()));
        EXPECT_NE(source, nullptr);
        if (source == nullptr) return 0;
        if (duplicate) {
            std::unique_ptr<CDefectRecord> copy = source->Clone();
            copy->SetId(0);
            copy->SetNumber(0);
            EXPECT_EQ(bob_->Defects().AddRecord(copy.get()), dbNoError);
            CDefectRecord* added = copy.release();
            EXPECT_EQ(bob_->PostRecordChange(kRecordChangedMessage, kDfct, added->Id()), dbNoError);
            return added->Id();
        }
        auto* other = static_cast<CDefectRecord*>(bob_->Defects().RecordAt(2));
        EXPECT_NE(other, nullptr);
        if (other == nullptr) return 0;
        auto entry = std::make_unique<CReportedByEntry>(bob_.get());
        entry->AddAttachment(source->GetReportedByEntry(1)->GetAttachment(1)->Clone());
        EXPECT_TRUE(other->AddReportedByEntry(std::move(entry)));
        EXPECT_EQ(bob_->Defects().UpdateRecord(other), dbNoError);
        EXPECT_EQ(bob_->PostRecordChange(kRecordChangedMessage, kDfct, other->Id()), dbNoError);
        return other->Id();
    }

    // The user opens the defect in its window, selects the attached file, removes it and OKs.
    // Answers whether the window stored and closed.
    bool RemoveInWindow() {
        RecordWindowRequest request{RecordWindowKind::kDefect, &demo_->Doc(),
                                    RecordWindowMode::kEdit, {defect_}, 1, 1};
        if (!OpenDefectWindow(request)) return false;
        auto* frame = dynamic_cast<CDefectFrame*>(area_.subWindowList().back());
        if (frame == nullptr) return false;
        CDefectForm& form = frame->DefectForm();
        form.AttachmentPanel()->List().SelectItem(0);
        form.AttachmentPanel()->RemoveSelectedAttachment();
        form.OnOK();
        Settle();
        return LastForm() == nullptr;
    }
    CDefectForm* LastForm() {
        for (QMdiSubWindow* window : area_.subWindowList()) {
            auto* frame = dynamic_cast<CDefectFrame*>(window);
            if (frame != nullptr && !frame->IsDestroyed()) return &frame->DefectForm();
        }
        return nullptr;
    }

    // A fresh reader's view of the file.
    FileRecords ReadFile() {
        FileRecords records;
        CRecordStore reader;
        EXPECT_EQ(reader.Open(demo_->Path()), dbNoError);
        EXPECT_EQ(reader.ReadTableDirectory(), dbNoError);
        const TableDirectory directory = reader.Directory();
        for (const TableEntry& entry : directory.entries) {
            if (entry.IsFree()) continue;
            EXPECT_EQ(reader.ReadEveryRecord(entry.code,
                                             [&](uint32_t id, const std::vector<uint8_t>& body) {
                                                 records[{entry.code, id}] = body;
                                                 return true;
                                             }),
                      dbNoError);
        }
        return records;
    }
    // Whether the defect id of the file names the attachment record.
    bool Names(const FileRecords& file, uint32_t id, uint32_t record) {
        const auto found = file.find({kDfct, id});
        if (found == file.end()) return false;
        CDefectRecord defect(found->second.data(), found->second.size(), &demo_->Doc());
        for (uint32_t n = 1; n <= defect.GetReportedByCount(); ++n) {
            CReportedByEntry* entry = defect.GetReportedByEntry(n);
            for (uint32_t a = 1; a <= entry->GetAttachmentCount(); ++a) {
                const CAttachment* attachment = entry->GetAttachment(a);
                if (attachment->IsStoredInProjectFile() && attachment->GetStorage() == record) {
                    return true;
                }
            }
        }
        return false;
    }
    // Every attachment record a defect of the file names is in the file.
    void ExpectEveryNamedAttachment(const FileRecords& file) {
        for (const auto& [key, body] : file) {
            if (key.first != kDfct) continue;
            CDefectRecord defect(body.data(), body.size(), &demo_->Doc());
            for (uint32_t n = 1; n <= defect.GetReportedByCount(); ++n) {
                CReportedByEntry* entry = defect.GetReportedByEntry(n);
                for (uint32_t a = 1; a <= entry->GetAttachmentCount(); ++a) {
                    const CAttachment* attachment = entry->GetAttachment(a);
                    if (!attachment->IsStoredInProjectFile()) continue;
                    EXPECT_TRUE(file.contains({kAtch, attachment->GetStorage()}))
                        << "defect " << key.second << " names attachment record "
                        << attachment->GetStorage() << ", which is gone";
                }
            }
        }
    }

    TempDir dir_;
    fakes::FakeShell shell_;
    fakes::FakeMailExchange mail_;
    ScriptedPromptService prompts_;
    ScopedPromptService installed_;
    QMdiArea area_;
    std::unique_ptr<DemoDocument> demo_;
    std::unique_ptr<CDBDoc> bob_;
    CDefectRecord* defect_ = nullptr;
};

// This station has not looked since bob's change when its user removes the file in the window.
// Whatever read fails once, the contents stay for bob's defect; a window that answered by closing
// stored the defect without the file; once the window is gone no lock is left.
TEST_F(DefectAttachmentReadFaultsTest, ARemovedFileAnotherStationsDefectNamesStaysWhateverReadFails) {
    int made = 0;
    for (const bool duplicate : {true, false}) {
        SCOPED_TRACE(duplicate ? "bob's duplicate" : "bob's changed defect");
        const auto scene = [&](uint32_t& record, uint32_t& sharer) {
            record = Scene("Demo" + std::to_string(++made) + ".knr");
            sharer = BobShares(duplicate);
        };
        uint32_t record = 0;
        uint32_t sharer = 0;
        scene(record, sharer);
        ASSERT_FALSE(HasFailure());
        bool stored = false;
        const size_t reads = CountReads([&] { stored = RemoveInWindow(); });
        ASSERT_GT(reads, 0u);
        ASSERT_TRUE(stored);
        for (size_t k = 0; k <= reads; ++k) {
            SCOPED_TRACE(k < reads ? "read " + std::to_string(k) + " of the removal fails"
                                   : std::string("control: no read fails"));
            scene(record, sharer);
            ASSERT_FALSE(HasFatalFailure());
            const FileRecords before = ReadFile();
            const ProjectFileFacts settings = ReadProjectFileFacts(demo_->Path());
            ASSERT_TRUE(Names(before, sharer, record));
            {
                ReadFaults fault = ReadFaults::Once(k);
                stored = RemoveInWindow();
            }
            // The user gives up on a window that could not store; its lock goes with it.
            if (CDefectForm* open = LastForm()) open->OnCancel();
            Settle();
            const FileRecords after = ReadFile();
            ExpectEveryNamedAttachment(after);
            EXPECT_TRUE(Names(after, sharer, record));
            EXPECT_TRUE(after.contains({kAtch, record}));
            if (stored) EXPECT_FALSE(Names(after, defect_->Id(), record));
            if (k == reads) EXPECT_TRUE(stored);
            const ProjectFileFacts facts = ReadProjectFileFacts(demo_->Path());
            EXPECT_EQ(facts.locksEntered, 0u);
            EXPECT_EQ(DifferingMisc(settings, facts), "");
            if (HasFailure()) return;
        }
    }
}

}  // namespace
