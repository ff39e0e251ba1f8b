// The mail import against a real POP3 server (dovecot) and a real SMTP server for the
// acknowledgements: what reaches the project, what is left in the mailbox.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <set>
#include <string>
#include <vector>

#include "core/services/Services.h"
#include "document/DBDoc.h"
#include "document/prefs/Preferences.h"
#include "exchange/MailExchange.h"
#include "exchange/import/MailImport.h"
#include "exchange/mail/MailUi.h"
#include "platform/File.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/UserTable.h"
#include "StoredMail.h"
#include "exchange/mail/MailQueue.h"
#include "support/Pop3Server.h"
#include "support/ScriptedPromptService.h"
#include "support/SmtpSink.h"
#include "support/TempDir.h"

namespace {

// Each test delivers mails to a mailbox of its own on the shared server, polls it with Import and
// then compares three things: the defects in a fresh project, the messages left in the mailbox and
// the alerts shown. A mail that was stored is gone from the server; one that could not be stored
// is still there and has left no defect. The failure tests break the disk or the folder for one
// poll, put it right and poll again, so they also show that nothing from the first attempt gets in
// the way of the second.
class Pop3ImportTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.IsRunning()) << server_.Why();
        box_ = server_.TakeMailbox();
        ASSERT_FALSE(box_.empty());
        ASSERT_TRUE(document_.CreateProject(dir_.File("Mail.knr"), 0));
        ASSERT_TRUE(document_.SetAttachmentFolderName("Files"));
        ASSERT_EQ(::mkdir(dir_.File("Files").c_str(), 0700), 0);
        // With this off, attachments become files in the Files folder beside the project, where
        // the tests read them back.
        document_.SetAttachmentsInDatabase(false);
        document_.SetAckMailSubmitter(false);
        // Services() is shared by the whole process and is about to point at this fixture's
        // exchange_. TearDown puts the old values back, so no pointer to a destroyed member is
        // left for the next test.
        saved_ = Services();
        Services().mail = &exchange_;
        prompts_.AllowUnscripted();
    }
    void TearDown() override { Services() = saved_; }

    // Acknowledgements go to the shared SMTP sink, sent at once on this thread.
    void AcknowledgeToSink() {
        SmtpSink& sink = SharedSmtpSink();
        ASSERT_TRUE(sink.IsRunning()) << sink.Why();
        MailSettings settings;
        settings.EnableSMTP = 1;
        settings.SMTPHost = sink.Host();
        settings.EMailReturnAddress = "tracker@example.org";
        settings.BackgroundMail = 0;
        settings.MailTimeout = 5;
        preferences_.SetMailSettings(settings);
        preferences_.SetBackgroundMail(0);
        exchange_.SetSendingEnabled(MailQueueKind::kSmtp, true);  // as a project open does
        document_.SetAckMailSubmitter(true);
        document_.SetAssignMailImportSeqNum(true);
    }

    // Answers true even when every mail failed and stayed on the server, and false for an empty
    // mailbox. A test therefore has to look at MessageCount and the defects to know what was
    // stored.
    bool Import() { return ImportPop3Mail(document_, server_.Host(), box_, box_); }
    // Records are counted from 1, in the order the mails were delivered. The cast is not checked,
    // so assert the defect count before using the result.
    CDefectRecord* Defect(uint32_t n) { return static_cast<CDefectRecord*>(document_.Defects().RecordAt(n)); }

    Pop3Server& server_ = SharedPop3Server();
    std::string box_;
    // The order of the members matters, as they are destroyed from last to first: the folder
    // outlives the document whose files it holds, ui_ exists before exchange_ takes it, and
    // prompts_ outlives the scope that installs it.
    TempDir dir_;
    CPreferences preferences_;
    HeadlessMailUi ui_;
    CMailExchange exchange_{ui_};
    CDBDoc document_;
    CServices saved_;
    ScriptedPromptService prompts_;
    ScopedPromptService installed_{prompts_};
};

TEST_F(Pop3ImportTest, TwoMailsFromOneSenderGiveTwoDefectsAndOneCustomer) {
    const uint32_t users = document_.Users().Count();
    ASSERT_TRUE(server_.Deliver(box_, "From: Ann Lee <ann@example.org>\r\nSubject: One\r\n\r\nFirst.\r\n"));
    ASSERT_TRUE(server_.Deliver(box_, "From: Ann Lee <ann@example.org>\r\nSubject: Two\r\n\r\nSecond.\r\n"));
    EXPECT_TRUE(Import());
    EXPECT_EQ(document_.Defects().Count(), 2u);
    // Compared with the count before the poll, so users that a new project may already hold do not
    // matter. Both mails carry the same address and share one new user.
    EXPECT_EQ(document_.Users().Count(), users + 1);
    EXPECT_EQ(server_.MessageCount(box_), 0u);
    EXPECT_TRUE(prompts_.Shown().empty());
}

TEST_F(Pop3ImportTest, LongLinesAreTakenWhole) {
    std::string base64;
    for (int i = 0; i < 1250; ++i) base64 += "QUJD";  // 5000 characters
    ASSERT_TRUE(server_.Deliver(box_, "From: a@x\r\nSubject: short\r\n\r\nshort\r\n"));
    ASSERT_TRUE(server_.Deliver(box_, "From: a@x\r\nSubject: long\r\n\r\n" + std::string(1500, 'l') + "\r\n"));
    ASSERT_TRUE(server_.Deliver(box_,
                                "From: a@x\r\nSubject: encoded\r\nMIME-Version: 1.0\r\n"
                                "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
                                "see file\r\n--b\r\nContent-Type: application/octet-stream; name=\"abc.bin\"\r\n"
                                "Content-Transfer-Encoding: base64\r\n\r\n" + base64 + "\r\n--b--\r\n"));
    EXPECT_TRUE(Import());
    ASSERT_EQ(document_.Defects().Count(), 3u);
    EXPECT_EQ(server_.MessageCount(box_), 0u);
    // A CR LF in the mail becomes a single CR in the description. A plain mail keeps its last line
    // end, so 1500 letters are followed by one CR.
    EXPECT_EQ(std::string(Defect(2)->GetReportedByEntry(1)->GetDescription().GetText()), std::string(1500, 'l') + "\r");
    CAttachment* attachment = Defect(3)->GetReportedByEntry(1)->GetAttachment(1);
    ASSERT_NE(attachment, nullptr);
    // QUJD is Base64 for the three bytes ABC, so 1250 groups on one line of 5000 characters give
    // 3750 bytes. A line cut or split on the way would change the size.
    EXPECT_EQ(ReadWholeFile(dir_.File("Files/" + attachment->GetFolderFileName())).size(), 3750u);
}

TEST_F(Pop3ImportTest, AMimeMailWithTwoAttachmentsAndItsAcknowledgement) {
    AcknowledgeToSink();
    // The sender's name is quoted because it holds a comma, which would otherwise separate two
    // addresses.
    ASSERT_TRUE(server_.Deliver(box_,
                                "From: \"Lee, Ann\" <ann@example.org>\r\nSubject: Two files\r\nMIME-Version: 1.0\r\n"
                                "Content-Type: multipart/mixed; boundary=\"sep\"\r\n\r\n"
                                "--sep\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nLine one.\r\nLine two.\r\n"
                                "--sep\r\nContent-Type: text/plain; name=\"A.txt\"\r\n\r\nalpha\r\n"
                                "--sep\r\nContent-Type: image/png; name=\"B.png\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                                "iVBORw==\r\n--sep--\r\n"));
    EXPECT_TRUE(Import());
    EXPECT_EQ(server_.MessageCount(box_), 0u);
    ASSERT_EQ(document_.Defects().Count(), 1u);
    CReportedByEntry* entry = Defect(1)->GetReportedByEntry(1);
    // Only the CR between the two lines is left: the line break before a delimiter belongs to the
    // delimiter, not to the part's text.
    EXPECT_STREQ(entry->GetDescription().GetText(), "Line one.\rLine two.");
    ASSERT_EQ(entry->GetAttachmentCount(), 2u);
    // Attachments are listed in the reverse of their order in the mail, counted from 1, so B.png
    // comes before A.txt.
    EXPECT_EQ(entry->GetAttachment(1)->GetName(), "B.png");
    EXPECT_EQ(entry->GetAttachment(2)->GetName(), "A.txt");
    // The stored file name begins with a number, which stoi reads up to the first character that
    // is not a digit. The numbers rise in list order, so A.txt, second in the list, has the higher
    // one.
    const int first = std::stoi(entry->GetAttachment(1)->GetFolderFileName());
    EXPECT_EQ(std::stoi(entry->GetAttachment(2)->GetFolderFileName()), first + 1);
    EXPECT_EQ(ReadWholeFile(dir_.File("Files/" + entry->GetAttachment(2)->GetFolderFileName())), "alpha");

    SmtpSink& sink = SharedSmtpSink();
    ASSERT_TRUE(sink.WaitForMessages(1, std::chrono::seconds(10)));
    const std::string ack = sink.MessageText(1);
    EXPECT_NE(ack.find("Reference No. " + Defect(1)->GetReference() + "\r\n"), std::string::npos) << ack;
    // The sender's text is quoted with > before each line, and the CR between the lines in the
    // description goes out as CR LF again.
    EXPECT_NE(ack.find(">Line one.\r\n>Line two."), std::string::npos) << ack;
    EXPECT_NE(ack.find("ann@example.org"), std::string::npos);
    // Needed beside the search above, which an empty reference would also pass if the
    // acknowledgement held "Reference No. " and nothing after it.
    EXPECT_FALSE(Defect(1)->GetReference().empty());
    EXPECT_EQ(sink.Envelopes().size(), 1u);
}

// A mail whose attachment cannot be stored (a file stands where the attachments folder should be)
// stays on the server, whole, and makes nothing; the alert says why, once. The next poll, with the
// folder in order, makes its one defect and deletes it.
TEST_F(Pop3ImportTest, AMailWhoseAttachmentCannotBeStoredStaysOnTheServerUntilItCan) {
    const uint32_t users = document_.Users().Count();
    ASSERT_TRUE(server_.Deliver(box_,
                                "From: Ann Lee <ann@example.org>\r\nSubject: Picture\r\nMIME-Version: 1.0\r\n"
                                "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
                                "--b\r\nContent-Type: text/plain\r\n\r\nSee the file.\r\n"
                                "--b\r\nContent-Type: application/octet-stream; name=\"A.bin\"\r\n"
                                "Content-Transfer-Encoding: base64\r\n\r\nQUFB\r\n--b--\r\n"));
    const std::string folder = dir_.File("Files");
    // rmdir removes only an empty folder, which holds here because nothing has been imported yet.
    ASSERT_EQ(::rmdir(folder.c_str()), 0);
    // A plain file in the folder's place makes every path below it fail, even for root, whom
    // permission bits would not stop.
    WriteFileBytes(folder, {'x'});

    EXPECT_TRUE(Import());
    EXPECT_EQ(server_.MessageCount(box_), 1u);
    EXPECT_EQ(document_.Defects().Count(), 0u);
    // The sender was unknown before, so an equal count shows that the failed mail left no customer
    // behind either.
    EXPECT_EQ(document_.Users().Count(), users);
    ASSERT_EQ(prompts_.Shown().size(), 1u);
    EXPECT_EQ(prompts_.Shown()[0].text,
              "Could not create the attachment file. Do you have permission to write to the attachments folder?");

    ASSERT_EQ(::unlink(folder.c_str()), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    EXPECT_TRUE(Import());
    EXPECT_EQ(server_.MessageCount(box_), 0u);
    ASSERT_EQ(document_.Defects().Count(), 1u);
    CReportedByEntry* entry = Defect(1)->GetReportedByEntry(1);
    EXPECT_STREQ(entry->GetDescription().GetText(), "See the file.");
    ASSERT_EQ(entry->GetAttachmentCount(), 1u);
    EXPECT_EQ(entry->GetAttachment(1)->GetName(), "A.bin");
    EXPECT_EQ(ReadWholeFile(folder + "/" + entry->GetAttachment(1)->GetFolderFileName()), "AAA");
    // Shown() adds up over both polls, so a count still at 1 means the second poll raised no
    // alert.
    EXPECT_EQ(prompts_.Shown().size(), 1u);
}

// A mail whose defect cannot be made because its import ends by a throw (memory runs out while
// the second attachment is copied, after the first was stored) leaves the attachments folder as
// it found it and stays on the server; the next poll, in order again, makes its one defect.
TEST_F(Pop3ImportTest, AMailEndedByAThrowLeavesTheAttachmentsFolderAsItFoundIt) {
    ASSERT_TRUE(server_.Deliver(
        box_,
        "From: Ann Lee <ann@example.org>\r\nSubject: Two files\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\nSee the files.\r\n"
        "--b\r\nContent-Type: application/octet-stream; name=\"A.bin\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nQUFB\r\n"
        "--b\r\nContent-Type: application/octet-stream; name=\"B.bin\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nQkJC\r\n--b--\r\n"));
    const std::string folder = dir_.File("Files");
    const std::vector<std::string> before = platform::ListRegularFiles(folder);
    // Holds paths, not a count of writes, since one file may be written in several calls. The
    // throw comes at the first write to the second distinct file, when the first attachment is
    // already in the folder.
    std::set<std::string> copies;
    platform::SetWriteHook([&](const platform::WriteHookCall& call) {
        // rfind with position 0 is a test for a prefix. Writes to the project file and to
        // temporary files pass untouched.
        if (call.path.rfind(folder + "/", 0) == 0) {
            copies.insert(call.path);
            if (copies.size() == 2) throw std::bad_alloc();
        }
        return platform::WriteHookDecision{};
    });
    EXPECT_TRUE(Import());
    // The hook refers to local variables of this test and would also break the second poll, so it
    // is removed before anything else is checked.
    platform::SetWriteHook(nullptr);
    // Shows that the throw really happened; without it the checks below could pass on an import
    // that never reached the second file.
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(platform::ListRegularFiles(folder), before);
    EXPECT_EQ(server_.MessageCount(box_), 1u);
    EXPECT_EQ(document_.Defects().Count(), 0u);
    ASSERT_EQ(prompts_.Shown().size(), 1u);
    // The -1 stands where the full disk tests show 28 and its text: no system error number comes
    // with this failure.
    EXPECT_EQ(prompts_.Shown()[0].text, "An error occured while talking to the POP3 server: 9 -1");

    EXPECT_TRUE(Import());
    EXPECT_EQ(server_.MessageCount(box_), 0u);
    ASSERT_EQ(document_.Defects().Count(), 1u);
    CReportedByEntry* entry = Defect(1)->GetReportedByEntry(1);
    ASSERT_EQ(entry->GetAttachmentCount(), 2u);
    // QkJC decodes to BBB and QUFB to AAA. The list is in reverse mail order, so B.bin's bytes
    // come first.
    EXPECT_EQ(ReadWholeFile(folder + "/" + entry->GetAttachment(1)->GetFolderFileName()), "BBB");
    EXPECT_EQ(ReadWholeFile(folder + "/" + entry->GetAttachment(2)->GetFolderFileName()), "AAA");
    // Exactly two more files than at the start, so the failed poll has left none beside them.
    EXPECT_EQ(platform::ListRegularFiles(folder).size(), before.size() + 2);
}

// A MIME mail whose copy in the temporary folder is cut short by a full disk is not read as plain
// text: it makes nothing, stays on the server, and leaves no temporary file; the alert says why.
// The next poll, the disk in order again, stores it whole.
TEST_F(Pop3ImportTest, AMailWhoseTemporaryCopyIsCutShortStaysOnTheServerUntilItIsStoredWhole) {
    using namespace stored_mail;
    ASSERT_TRUE(server_.Deliver(box_, MailOfEveryPart()));
    // Taken before the first poll and used twice: the failed poll must leave this state equal, and
    // the whole mail is later checked against it.
    const StoredState before = StoredStateOf(document_);
    const std::string temporary = MailQueueFolder();
    // An empty prefix would match every path, and the fault below would then hit whichever file is
    // written first.
    ASSERT_FALSE(temporary.empty());
    int failed = 0;
    platform::SetWriteHook([&](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        // The count goes up only for writes in the temporary folder, and only the first of them
        // fails, after 100 bytes. Later writes succeed, so the import must remember the failure
        // and not go by the last result.
        if (call.path.rfind(temporary, 0) == 0 && failed++ == 0) {
            decision.action = platform::WriteHookDecision::FailAfterPart;
            decision.partBytes = 100;
            decision.error = 28;  // ENOSPC
        }
        return decision;
    });
    EXPECT_TRUE(Import());
    platform::SetWriteHook(nullptr);
    ASSERT_GE(failed, 1);
    EXPECT_EQ(server_.MessageCount(box_), 1u);
    EXPECT_EQ(document_.Defects().Count(), 0u);
    EXPECT_EQ(StoredStateOf(document_), before);
    ASSERT_EQ(prompts_.Shown().size(), 1u);
    EXPECT_EQ(prompts_.Shown()[0].text, "An error occured while talking to the POP3 server: 9 28 (No space left on device)");

    EXPECT_TRUE(Import());
    EXPECT_EQ(server_.MessageCount(box_), 0u);
    ExpectWholeMail(document_, before);
}

// Two mails the project file cannot take (its disk full from the first write on): each answers 0
// and stays on the server, and the poll says why once, in the words of the failed write. The
// next poll, the disk in order again, makes both defects and says nothing.
TEST_F(Pop3ImportTest, APollSaysOnceWhyTheMailsItCouldNotStoreStay) {
    ASSERT_TRUE(server_.Deliver(box_, "From: Ann Lee <ann@example.org>\r\nSubject: One\r\n\r\nFirst.\r\n"));
    ASSERT_TRUE(server_.Deliver(box_, "From: Bo Chan <bo@example.org>\r\nSubject: Two\r\n\r\nSecond.\r\n"));
    const std::string project = dir_.File("Mail.knr");
    int failed = 0;
    platform::SetWriteHook([&](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        // Every write to the project file fails while the hook is set, unlike the single failure
        // in the test above; writes to other files go through.
        if (call.path == project) {
            ++failed;
            decision.action = platform::WriteHookDecision::Fail;
            decision.error = 28;  // ENOSPC
        }
        return decision;
    });
    EXPECT_TRUE(Import());
    platform::SetWriteHook(nullptr);
    // One failed write per mail at the least, as the poll goes on to the second mail after the
    // first has failed.
    ASSERT_GE(failed, 2);
    EXPECT_EQ(server_.MessageCount(box_), 2u);
    EXPECT_EQ(document_.Defects().Count(), 0u);
    // Two mails failed, but the reason is shown once for the poll, not once for each mail.
    ASSERT_EQ(prompts_.Shown().size(), 1u);
    EXPECT_EQ(prompts_.Shown()[0].text, "An error occured while talking to the POP3 server: 9 28 (No space left on device)");

    EXPECT_TRUE(Import());
    EXPECT_EQ(server_.MessageCount(box_), 0u);
    EXPECT_EQ(document_.Defects().Count(), 2u);
    EXPECT_EQ(prompts_.Shown().size(), 1u);
}

TEST_F(Pop3ImportTest, AnEmptyMailboxAnswersFalse) {
    // An empty mailbox is not treated as an error: the answer is false, yet no alert appears.
    EXPECT_FALSE(Import());
    EXPECT_EQ(document_.Defects().Count(), 0u);
    EXPECT_TRUE(prompts_.Shown().empty());
}

}  // namespace
