// The defect window's save and the attachments' contents: stored once before the defect's write,
// removed ones deleted only after it succeeded, nothing touched by Cancel or a failed write.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QLineEdit>
#include <QMdiArea>

#include <gtest/gtest.h>

#include "core/services/Services.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "exchange/import/AttachmentStore.h"
#include "fakes/FakeMailExchange.h"
#include "fakes/FakeShell.h"
#include "platform/File.h"
#include "platform/qt/MainClient.h"
#include "records/defects/Attachment.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ReportedByEntry.h"
#include "support/ScriptedPromptService.h"
#include "ui/framework/RecordPopup.h"
#include "ui/records/Attachments.h"
#include "ui/records/DefectForm.h"
#include "ui/records/DefectFrame.h"
#include "ui/records/DemoDocument.h"
#include "ui/records/RecordWindows.h"

namespace {

// The mail double with the program's own attachment store.
class StoringMail : public fakes::FakeMailExchange {
public:
    void StoreAttachment(CDBDoc& document, CAttachment& attachment) override {
        ::StoreAttachment(document, attachment);
        ++stores;
    }
    int stores = 0;
};

class DefectAttachmentsSaveTest : public testing::Test {
protected:
    DefectAttachmentsSaveTest() : installed_(prompts_) {
        RegisterFrameworkControlClasses();
        Services().shell = &shell_;
        Services().mail = &mail_;
        area_.resize(1000, 800);
        platform::SetMainClient(&area_);
        defect_ = static_cast<CDefectRecord*>(demo_.Doc().Defects().RecordAt(1));
    }
    ~DefectAttachmentsSaveTest() override {
        platform::SetWriteHook(nullptr);
        for (QMdiSubWindow* window : area_.subWindowList()) {
            if (auto* frame = dynamic_cast<CRecordFrame*>(window)) frame->Destroy();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::SetMainClient(nullptr);
        Services().mail = nullptr;
        Services().shell = nullptr;
    }
    CDefectForm* Edit() {
        RecordWindowRequest request{RecordWindowKind::kDefect, &demo_.Doc(),
                                    RecordWindowMode::kEdit, {defect_}, 1, 1};
        if (!OpenDefectWindow(request)) return nullptr;
        auto* frame = dynamic_cast<CDefectFrame*>(area_.subWindowList().back());
        return frame != nullptr ? &frame->DefectForm() : nullptr;
    }
    std::string MakeFile(const std::string& name, const std::string& text) {
        const std::string path = dir_.File(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    uint32_t StoredRecords() {
        uint32_t count = 0;
        demo_.Doc().GetRecordStore()->GetRecordCount(FourCharCode("atch"), count);
        return count;
    }
    CAttachment* FirstAttachment() {
        CReportedByEntry* entry = defect_->GetReportedByEntry(1);
        return entry != nullptr && entry->GetAttachmentCount() > 0 ? entry->GetAttachment(1)
                                                                   : nullptr;
    }
    void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Where an attachment added through the window keeps its contents, to watch them go or stay.
    struct StoredContents {
        bool inFolder = false;
        uint32_t storage = 0;
        std::string file;
    };
    // Adds a file to defect_ in its window, in the project file or an attachments folder, and OKs.
    void AttachThroughWindow(bool inFolder, const std::string& name, const std::string& text,
                             StoredContents& stored) {
        if (inFolder) {
            demo_.Doc().SetAttachmentsInDatabase(false);
            ASSERT_TRUE(demo_.Doc().SetAttachmentFolderName("Attachments"));
            std::filesystem::create_directories(demo_.Doc().GetAttachmentFolder());
        }
        CDefectForm* form = Edit();
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(form->AttachmentPanel()->AddAttachmentFromFile(MakeFile(name, text)));
        form->OnOK();
        Settle();
        CAttachment* attachment = FirstAttachment();
        ASSERT_NE(attachment, nullptr);
        ASSERT_EQ(attachment->IsStoredInFolder(), inFolder);
        stored.inFolder = inFolder;
        stored.storage = attachment->GetStorage();
        if (inFolder) {
            ASSERT_TRUE(attachment->GetFolderFilePath(demo_.Doc().GetAttachmentFolder(), stored.file));
        }
    }
    bool Present(const StoredContents& stored) {
        if (stored.inFolder) return std::filesystem::exists(stored.file);
        std::vector<uint8_t> body;
        return demo_.Doc().GetRecordStore()->ReadRecord(FourCharCode("atch"), stored.storage, body) ==
               dbNoError;
    }
    // The defect window still standing; null when none is.
    CDefectForm* LastForm() {
        for (QMdiSubWindow* window : area_.subWindowList()) {
            auto* frame = dynamic_cast<CDefectFrame*>(window);
            if (frame != nullptr && !frame->IsDestroyed()) return &frame->DefectForm();
        }
        return nullptr;
    }

    TempDir dir_;
    DemoDocument demo_{dir_};
    fakes::FakeShell shell_;
    StoringMail mail_;
    ScriptedPromptService prompts_;
    ScopedPromptService installed_;
    QMdiArea area_;
    CDefectRecord* defect_ = nullptr;
};

TEST_F(DefectAttachmentsSaveTest, AnAttachmentIsStoredOnceAndCancelLeavesTheTableAlone) {
    const uint32_t before = StoredRecords();
    CDefectForm* form = Edit();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->AttachmentPanel()->AddAttachmentFromFile(MakeFile("a.txt", "alpha")));
    form->SummaryEdit()->setText("with an attachment");  // a change text is built too
    form->OnOK();
    Settle();
    EXPECT_EQ(mail_.stores, 1);
    EXPECT_EQ(StoredRecords(), before + 1);
    CAttachment* stored = FirstAttachment();
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->IsStoredInProjectFile());

    // Removed, then Cancel: the contents stay.
    form = Edit();
    ASSERT_NE(form, nullptr);
    form->AttachmentPanel()->List().SelectItem(0);
    form->AttachmentPanel()->RemoveSelectedAttachment();
    ASSERT_TRUE(form->AttachmentPanel()->AddAttachmentFromFile(MakeFile("c.txt", "gamma")));
    form->OnCancel();
    Settle();
    EXPECT_EQ(StoredRecords(), before + 1);
    EXPECT_EQ(mail_.stores, 1);
}

TEST_F(DefectAttachmentsSaveTest, AFailedWriteUndoesItsStoresAndTheNextOkFinishesTheJob) {
    const uint32_t before = StoredRecords();
    CDefectForm* form = Edit();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->AttachmentPanel()->AddAttachmentFromFile(MakeFile("a.txt", "alpha")));
    form->OnOK();
    Settle();
    ASSERT_EQ(StoredRecords(), before + 1);
    const uint32_t storageOfA = FirstAttachment()->GetStorage();

    form = Edit();
    ASSERT_NE(form, nullptr);
    form->AttachmentPanel()->List().SelectItem(0);
    form->AttachmentPanel()->RemoveSelectedAttachment();
    ASSERT_TRUE(form->AttachmentPanel()->AddAttachmentFromFile(MakeFile("c.txt", "gamma")));
    // The defect's own write fails; the attachment's store before it goes through.
    const uint32_t storesBefore = mail_.stores;
    bool failing = true;
    platform::SetWriteHook([&](const platform::WriteHookCall&) {
        platform::WriteHookDecision decision;
        if (failing && mail_.stores > static_cast<int>(storesBefore)) {
            decision.action = platform::WriteHookDecision::Fail;
            failing = false;  // the defect's write only
        }
        return decision;
    });
    prompts_.AllowUnscripted();
    form->OnOK();
    Settle();
    failing = false;
    platform::SetWriteHook(nullptr);
    EXPECT_EQ(StoredRecords(), before + 1) << "no new record for C, A's still there";
    std::vector<uint8_t> body;
    EXPECT_EQ(demo_.Doc().GetRecordStore()->ReadRecord(FourCharCode("atch"), storageOfA, body),
              dbNoError);
    ASSERT_NE(form->GetCurrentEntry(), nullptr);
    ASSERT_EQ(form->GetCurrentEntry()->GetAttachmentCount(), 1u);
    EXPECT_EQ(form->GetCurrentEntry()->GetAttachment(1)->GetStorage(), CAttachment::kNotStored);
    EXPECT_EQ(form->RemovedAttachments().size(), 1u);

    form->OnOK();
    Settle();
    EXPECT_EQ(StoredRecords(), before + 1) << "A gone, C stored once";
    EXPECT_NE(demo_.Doc().GetRecordStore()->ReadRecord(FourCharCode("atch"), storageOfA, body),
              dbNoError);
    CAttachment* c = FirstAttachment();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetName(), "c.txt");
    EXPECT_TRUE(c->IsStoredInProjectFile());
}


// The same save kept in an attachments folder: a failed write removes the file it stored and
// leaves the removed one; the next OK deletes the removed file and leaves exactly one new one.
TEST_F(DefectAttachmentsSaveTest, InAnAttachmentsFolderAFailedWriteTakesBackItsFileAndOkFinishes) {
    demo_.Doc().SetAttachmentsInDatabase(false);
    ASSERT_TRUE(demo_.Doc().SetAttachmentFolderName("Attachments"));
    const std::string folder = demo_.Doc().GetAttachmentFolder();
    ASSERT_FALSE(folder.empty());
    std::filesystem::create_directories(folder);
    const auto files = [&folder] {
        std::set<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(folder)) {
            names.insert(item.path().filename().string());
        }
        return names;
    };
    const uint32_t records = StoredRecords();

    CDefectForm* form = Edit();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->AttachmentPanel()->AddAttachmentFromFile(MakeFile("a.txt", "alpha")));
    form->OnOK();
    Settle();
    const std::set<std::string> withA = files();
    ASSERT_EQ(withA.size(), 1u);
    ASSERT_NE(FirstAttachment(), nullptr);
    EXPECT_TRUE(FirstAttachment()->IsStoredInFolder());
    const std::string fileOfA = folder + *withA.begin();

    form = Edit();
    ASSERT_NE(form, nullptr);
    form->AttachmentPanel()->List().SelectItem(0);
    form->AttachmentPanel()->RemoveSelectedAttachment();
    ASSERT_TRUE(form->AttachmentPanel()->AddAttachmentFromFile(MakeFile("c.txt", "gamma")));
    const int storesBefore = mail_.stores;
    bool failing = true;
    platform::SetWriteHook([&](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        // The first write to the project file after C was stored is the defect's own.
        if (failing && mail_.stores > storesBefore && call.path == demo_.Doc().GetPathName()) {
            decision.action = platform::WriteHookDecision::Fail;
            failing = false;
        }
        return decision;
    });
    prompts_.AllowUnscripted();
    form->OnOK();
    Settle();
    platform::SetWriteHook(nullptr);
    EXPECT_FALSE(failing) << "the defect's write was refused";
    EXPECT_EQ(files(), withA) << "C's file taken back, A's kept";
    ASSERT_NE(LastForm(), nullptr) << "the window stays";
    ASSERT_EQ(form->GetCurrentEntry()->GetAttachmentCount(), 1u);
    EXPECT_EQ(form->GetCurrentEntry()->GetAttachment(1)->GetStorage(), CAttachment::kNotStored);
    EXPECT_EQ(form->RemovedAttachments().size(), 1u);

    form->OnOK();
    Settle();
    const std::set<std::string> withC = files();
    ASSERT_EQ(withC.size(), 1u) << "A's file gone, one file for C";
    EXPECT_FALSE(std::filesystem::exists(fileOfA));
    CAttachment* c = FirstAttachment();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetName(), "c.txt");
    EXPECT_TRUE(c->IsStoredInFolder());
    std::ifstream stored(folder + *withC.begin(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}), "gamma");
    EXPECT_EQ(StoredRecords(), records) << "no 'atch' record for a folder project";
}

// A report removed with its stored attachment: the contents leave with the next successful
// save, and Cancel keeps them, in the project file as in an attachments folder.
TEST_F(DefectAttachmentsSaveTest, ARemovedReportsStoredAttachmentLeavesWithTheNextOkOnly) {
    struct Case {
        const char* what;
        bool inFolder;
        bool ok;
    };
    const Case cases[] = {
        {"project file, Cancel", false, false},
        {"project file, OK", false, true},
        {"folder, Cancel", true, false},
        {"folder, OK", true, true},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A defect of its own for each case: an OK leaves the last one a report fewer.
        defect_ = static_cast<CDefectRecord*>(demo_.Doc().Defects().RecordAt(++made));
        ASSERT_NE(defect_, nullptr);
        ASSERT_GE(defect_->GetReportedByCount(), 1u);
        StoredContents stored;
        ASSERT_NO_FATAL_FAILURE(AttachThroughWindow(c.inFolder, "r.txt", "report", stored));
        const uint32_t reports = defect_->GetReportedByCount();

        CDefectForm* form = Edit();
        ASSERT_NE(form, nullptr);
        form->RemoveEntry();  // the first report, which holds the attachment
        EXPECT_TRUE(Present(stored)) << "nothing leaves before the save";
        if (c.ok) {
            form->OnOK();
        } else {
            form->OnCancel();
        }
        Settle();
        EXPECT_EQ(Present(stored), !c.ok);
        EXPECT_EQ(defect_->GetReportedByCount(), c.ok ? reports - 1 : reports);
    }
}

}  // namespace

namespace {

// A merge or a duplicate leaves another defect naming the same stored attachment: removing it
// from one defect's report in the window keeps the contents for the other, a live copy or a
// merged defect marked deleted, in the project file as in an attachments folder. They leave with
// the last defect naming them.
TEST_F(DefectAttachmentsSaveTest, ARemovedAttachmentAnotherDefectNamesStaysForIt) {
    struct Case {
        const char* what;
        bool inFolder;
        bool otherMarkedDeleted;
    };
    const Case cases[] = {
        {"project file, live copy", false, false},
        {"project file, marked deleted", false, true},
        {"folder, live copy", true, false},
        {"folder, marked deleted", true, true},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        defect_ = static_cast<CDefectRecord*>(demo_.Doc().Defects().RecordAt(++made));
        ASSERT_NE(defect_, nullptr);
        StoredContents stored;
        ASSERT_NO_FATAL_FAILURE(AttachThroughWindow(c.inFolder, "s.txt", "shared", stored));

        // The copy a duplicate makes, or a merge's: the same reports, naming the same contents.
        std::unique_ptr<CDefectRecord> copy = defect_->Clone();
        ASSERT_NE(copy, nullptr);
        copy->SetId(0);
        copy->SetNumber(0);
        ASSERT_EQ(demo_.Doc().Defects().AddRecord(copy.get()), dbNoError);
        CDefectRecord* other = copy.release();
        demo_.Doc().NotifyDefectAdded(other);
        if (c.otherMarkedDeleted) {
            ASSERT_EQ(demo_.Doc().Defects().DeleteRecord(other, true), dbNoError);
        }

        CDefectForm* form = Edit();
        ASSERT_NE(form, nullptr);
        form->RemoveEntry();  // the first report, which holds the attachment
        form->OnOK();
        Settle();
        EXPECT_TRUE(Present(stored));

        // The other defect deleted for good (compaction's deletion) takes the record along.
        ASSERT_EQ(demo_.Doc().Defects().DeleteRecord(other, false), dbNoError);
        EXPECT_EQ(Present(stored), c.inFolder);
    }
}

}  // namespace
