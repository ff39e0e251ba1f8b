// One received message becoming a defect: the sender and subject read from the header, the
// customer found or made, numbers and notices, attachments and mailed report files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/containers/Dates.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "document/prefs/Preferences.h"
#include "exchange/import/MailImport.h"
#include "fakes/FakeServices.h"
#include "fakes/FakeWebServer.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/AccessControl.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/Environment.h"
#include "support/ScriptedPromptService.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"
#include "tools/demo/FennickFileWriter.h"

namespace {

// Checks how the text of one received mail becomes a defect, from splitting the sender's address
// up to complete messages. Most tests pass a message to ProcessReceivedMail, where 1 means it was
// dealt with and 0 that it should stay on the server, then look at the defect, its customer, the
// files in the attachments folder and the notices recorded by the fake mail service. The fixtures
// store attachments in a folder so that their bytes can be read back. The shared fixture adds a
// second station, which can hold a record the import needs.
TEST(MailHeaderTest, SplitMailAddress) {
    struct Case {
        const char* value;
        const char* name;
        const char* address;
    };
    const Case cases[] = {
        {"\"Smith, John\" <js@x>", "Smith, John", "js@x"},
        {"js@x", "", "js@x"},
        {"John Smith <js@x>", "John Smith", "js@x"},
        {"js@x (John Smith)", "John Smith", "js@x"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::string name, address;
        SplitMailAddress(c.value, name, address);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(address, c.address);
    }
    std::string name, address;
    // Neither part has brackets or quotes to mark it, and both are far too long. Each comes back
    // cut to 63 bytes.
    SplitMailAddress(std::string(300, 'n') + " " + std::string(300, 'a') + "@x", name, address);
    EXPECT_EQ(name.size(), 63u);
    EXPECT_EQ(address.size(), 63u);
}

// Gives GetMailHeaderFields whole messages and checks three results at once. Order and case of the
// fields don't matter, the first of a repeated field wins, and lines after the first blank line
// count as body even if they look like fields.
TEST(MailHeaderTest, OnlyTheHeaderBlockGivesTheFields) {
    struct Case {
        const char* what;
        std::string text;
        const char* subject;
        const char* name;
        const char* address;
    };
    // count encoded words of seven "Ö" each, each followed by separator.
    auto words = [](int count, const char* separator) {
        // Each word decodes to seven characters of two bytes each. With separator " " the words
        // are divided as a mailer would do it, and with "" they run together without a blank.
        std::string text;
        for (int i = 0; i < count; ++i) {
            text += "=?UTF-8?Q?=C3=96=C3=96=C3=96=C3=96=C3=96=C3=96=C3=96?=";
            text += separator;
        }
        return text;
    };
    // A null subject stands for the long result worked out in the loop below. In the control byte
    // case, the decoded carriage return and zero byte each become a blank, so a word can't bring a
    // line end into the summary.
    const std::vector<Case> cases = {
        {"subject before from", "Subject: Crash\r\nFROM: Ann Lee <ann@x>\r\n\r\nbody", "Crash", "Ann Lee", "ann@x"},
        {"folded subject", "Subject: A long\r\n  subject\r\nFrom: ann@x\r\n\r\nbody", "A long subject", "ann@x", "ann@x"},
        {"DKIM and a body From", "DKIM-Signature: v=1; h=From:Subject; b=xyz\r\n\r\nFrom: eve@x\r\nSubject: no",
         "", "", ""},
        {"the first of each", "Subject: one\r\nSubject: two\r\nFrom: a@x\r\nFrom: b@x\r\n\r\n", "one", "a@x", "a@x"},
        {"encoded words", "Subject: =?UTF-8?Q?Caf=C3=A9?=\r\nFrom: =?UTF-8?Q?Zo=C3=AB?= <z@x>\r\n\r\n", "Café",
         "Zoë", "z@x"},
        {"a control byte from a word", "Subject: =?UTF-8?Q?a=0Db=00c?=\r\n\r\n", "a b c", "", ""},
        {"a long encoded subject cut after decoding", "Subject: " + words(20, " ") + "\r\n\r\n", nullptr, "", ""},
        {"a long encoded subject without a blank, cut after decoding",
         "Subject: " + words(100, "") + "\r\nFrom: Ann Lee <ann@x>\r\n\r\n", nullptr, "Ann Lee", "ann@x"},
        {"value without a line end", "Subject: last", "last", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string subject, name, address;
        GetMailHeaderFields(c.text, subject, name, address);
        if (c.subject != nullptr) {
            EXPECT_EQ(subject, c.subject);
        } else {
            std::string cut;
            // The limit is 127 characters, not bytes: 254 bytes of "Ö". Twenty words give 140
            // characters and a hundred give 700, so both are cut, and the cut must come after
            // decoding or it would fall inside a word.
            for (int i = 0; i < 127; ++i) cut += "Ö";
            EXPECT_EQ(subject, cut);
        }
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(address, c.address);
    }
}

// A mail with a text and the attachments A.bin ("AAA") and B.bin ("BBB").
constexpr const char* kTwoFiles =
    "From: ann@x\r\nSubject: Two\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
    "--b\r\nContent-Type: text/plain\r\n\r\nBoth.\r\n"
    "--b\r\nContent-Type: application/octet-stream; name=\"A.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\nQUFB\r\n"
    "--b\r\nContent-Type: application/octet-stream; name=\"B.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\nQkJC\r\n"
    "--b--\r\n";

// Gives each test a new project that acknowledges received mail, with fakes recording what would
// have been sent.
class MailToDefectTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(document_.CreateProject(dir_.File("Mail.knr"), 0));
        ASSERT_TRUE(document_.SetAttachmentFolderName("Files"));
        ASSERT_EQ(::mkdir(dir_.File("Files").c_str(), 0700), 0);
        // Keeps attachments as files, so the tests can compare their bytes and count what is left
        // in the folder after a failure.
        document_.SetAttachmentsInDatabase(false);
        // The template for the acknowledgement. %SEQN% is replaced by the defect's reference and
        // %MAIL% by the message with ">" before each line; the brackets make an empty reference
        // visible as "[]".
        services_.mail.mailTemplates[1] = {"Received: %SUMM%", "Your number: [%SEQN%]\r%MAIL%"};
        document_.SetAckMailSubmitter(true);
        // Lets an alert come without a queued answer, so a test can check afterwards in Shown()
        // what was said.
        prompts_.AllowUnscripted();
    }

    // Positions count from 1, so Count() is that of the newest defect; an empty table gives
    // nullptr.
    CDefectRecord* LastDefect() {
        CDefectTable& defects = document_.Defects();
        return defects.Count() == 0 ? nullptr : static_cast<CDefectRecord*>(defects.RecordAt(defects.Count()));
    }
    // Works on the first reported-by entry without checking for one, so it may be called only once
    // a message has made its defect.
    std::string Description(CDefectRecord* defect) { return defect->GetReportedByEntry(1)->GetDescription().GetText(); }
    // Passing false for customer makes a staff member. After AddRecord the table owns the record,
    // so the pointer is released and the reference returned stays usable while the table keeps the
    // record.
    CUserRecord& Person(const std::string& first, const std::string& last, const std::string& address,
                        bool customer = true) {
        auto person = std::make_unique<CUserRecord>(&document_);
        person->SetFirstName(first);
        person->SetLastName(last);
        person->SetEmailAddress(address);
        person->SetCustomer(customer);
        EXPECT_EQ(document_.Users().AddRecord(person.get()), dbNoError);
        return *person.release();
    }

    TempDir dir_;
    // Stands before document_ so that the fakes exist when the document is built and are still
    // there when it is destroyed.
    fakes::FakeServices services_;
    CDBDoc document_;
    ScriptedPromptService prompts_;
    ScopedPromptService installed_{prompts_};
};

TEST_F(MailToDefectTest, ANewSenderBecomesACustomerAndTheDefectIsAnnounced) {
    auto session = std::make_unique<fakes::FakeWebSession>(1);
    // The document takes over the session below, so the reference is taken first to read its
    // notices later.
    fakes::FakeWebSession& watcher = *session;
    document_.AddWebSession(std::move(session));
    const uint32_t users = document_.Users().Count();
    // The quoted name is in the order last name, first name, and the import sorts it out: "Lee,
    // Ann" has to become first name "Ann" and last name "Lee".
    ASSERT_EQ(ProcessReceivedMail(document_, "From: \"Lee, Ann\" <ann@x>\r\nSubject: Crash\r\n\r\nIt crashes.\r\nAgain.\r\n"), 1);
    CDefectRecord* defect = LastDefect();
    ASSERT_NE(defect, nullptr);
    EXPECT_EQ(defect->GetSummary(), "Crash");
    EXPECT_EQ(Description(defect), "It crashes.\rAgain.\r");
    EXPECT_TRUE(defect->IsNew());
    EXPECT_EQ(document_.Users().Count(), users + 1);
    CUserRecord* customer = defect->GetFoundByRecord();
    ASSERT_NE(customer, nullptr);
    std::string text;
    customer->GetFirstName(text);
    EXPECT_EQ(text, "Ann");
    customer->GetLastName(text);
    EXPECT_EQ(text, "Lee");
    EXPECT_TRUE(customer->IsCustomer());
    // Announced as added, to the web sessions too; no "Defect Added" mail, the acknowledgement only.
    bool added = false;
    for (const auto& notice : watcher.notices) {
        // The session may get other notices as well, so the loop looks for one of the right kind
        // that names this very defect, and ignores the number and order of the rest.
        added |= notice.kind == fakes::FakeWebSession::NoticeKind::kAdded && notice.record == defect;
    }
    EXPECT_TRUE(added);
    EXPECT_TRUE(services_.mail.defectNotices.empty());
    ASSERT_EQ(services_.mail.notifications.size(), 1u);
    EXPECT_EQ(services_.mail.notifications[0].recipients, std::vector<CUserRecord*>{customer});
    // The body "It crashes.\r\nAgain.\r\n" is stored with "\r" line ends and quoted with ">"
    // before each of its two lines.
    EXPECT_EQ(services_.mail.notifications[0].text,
              "Your number: [" + defect->GetReference() + "]\r>It crashes.\r>Again.\r");
}

// Once a mail is stored whole, a notice that cannot be given (memory running out while the
// acknowledgement is queued) must not make the poll keep the message for a second import.
TEST_F(MailToDefectTest, AStoredMailWhoseAcknowledgementCannotBeQueuedIsStoredOnce) {
    int described = 0;
    services_.mail.describe = [&](CDefectRecord*, CUserRecord*) -> std::string {
        // Only the first description throws. As the counter is raised before the throw, it shows
        // later that the acknowledgement was attempted, and the second mail goes through the same
        // code without a failure.
        if (described++ == 0) throw std::bad_alloc();
        return {};
    };
    const uint32_t defects = document_.Defects().Count();
    // Stays -1 if the call throws, so a missing answer can't be taken for a real one.
    int answer = -1;
    EXPECT_NO_THROW(answer = ProcessReceivedMail(document_, "From: ann@x\r\nSubject: Crash\r\n\r\nIt crashes.\r\n"));
    // The answer has to be 1 even though the notice failed: with 0 the message would stay on the
    // server, and the next poll would make a second defect from it.
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(document_.Defects().Count(), defects + 1);
    EXPECT_EQ(described, 1);
    // The control: with nothing failing, the next mail's acknowledgement is queued.
    EXPECT_EQ(ProcessReceivedMail(document_, "From: ann@x\r\nSubject: Again\r\n\r\nStill.\r\n"), 1);
    EXPECT_EQ(document_.Defects().Count(), defects + 2);
    EXPECT_EQ(described, 2);
}

// The deleted customer was added first and has the same address as the live one. A search that
// didn't skip deleted records would come to it first.
TEST_F(MailToDefectTest, TheLiveRecordMatchesNotTheDeletedOne) {
    CUserRecord& deleted = Person("Ann", "Lee", "ann@x");
    ASSERT_EQ(document_.Users().DeleteRecord(&deleted, true), dbNoError);
    CUserRecord& live = Person("Other", "Name", "ann@x");
    ASSERT_EQ(ProcessReceivedMail(document_, "From: ann@x\r\nSubject: s\r\n\r\nb"), 1);
    EXPECT_EQ(LastDefect()->GetFoundById(), live.Id());
}

// The staff member is named once by address alone and once by name with a foreign address. Both
// times the defect goes to a separate customer, and the stored bytes of the staff record stay the
// same.
TEST_F(MailToDefectTest, ASenderNamingAStaffMemberGetsACustomerOfItsOwn) {
    CUserRecord& alice = Person("Alice", "Smith", "alice@x", false);
    std::vector<uint8_t> before, after;
    ASSERT_EQ(document_.GetRecordStore()->ReadRecord(FourCharCode("user"), alice.Id(), before), dbNoError);
    for (const char* from : {"alice@x", "Alice Smith <someone@x>"}) {
        SCOPED_TRACE(from);
        ASSERT_EQ(ProcessReceivedMail(document_, std::string("From: ") + from + "\r\nSubject: s\r\n\r\nb"), 1);
        CUserRecord* reporter = LastDefect()->GetFoundByRecord();
        ASSERT_NE(reporter, nullptr);
        EXPECT_NE(reporter, &alice);
        EXPECT_TRUE(reporter->IsCustomer());
    }
    ASSERT_EQ(document_.GetRecordStore()->ReadRecord(FourCharCode("user"), alice.Id(), after), dbNoError);
    EXPECT_EQ(after, before);
}

TEST_F(MailToDefectTest, NoNameAndNoAddressGiveANewUnknownEachTime) {
    // Two identical messages without a From field. With nothing to tell the senders apart, joining
    // them under one customer would be a guess, so each gets its own.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(ProcessReceivedMail(document_, "Subject: anonymous\r\n\r\nbody"), 1);
    std::vector<uint32_t> ids;
    std::string first;
    for (uint32_t i = 1; i <= document_.Users().Count(); ++i) {
        auto* person = static_cast<CUserRecord*>(document_.Users().RecordAt(i));
        person->GetFirstName(first);
        if (first == "Unknown") ids.push_back(person->Id());
    }
    EXPECT_EQ(ids.size(), 2u);
}

// A customer called "Unknown" that a user keeps (with what she knows of her) is hers, even one no
// defect names yet: a mail that names nobody makes its own.
TEST_F(MailToDefectTest, AMailThatNamesNobodyLeavesAnUnknownCustomerAUserKeptAlone) {
    CUserRecord& kept = Person("Unknown", "", "");
    kept.SetCompany("Walk-in caller");
    // Person has already stored the record without the company, so the change needs an update to
    // reach the project.
    ASSERT_EQ(document_.Users().UpdateRecord(&kept), dbNoError);
    ASSERT_EQ(ProcessReceivedMail(document_, "Subject: anonymous\r\n\r\nbody"), 1);
    CUserRecord* reporter = LastDefect()->GetFoundByRecord();
    ASSERT_NE(reporter, nullptr);
    EXPECT_NE(reporter, &kept);
    std::string company;
    reporter->GetCompany(company);
    // The empty company shows that the reporter is a new record and not a copy of the one the user
    // keeps.
    EXPECT_EQ(company, "");
}

// The reference and the number are separate. The setting controls only the reference; the number
// goes on counting either way.
TEST_F(MailToDefectTest, SequenceAndNumbering) {
    document_.SetAssignMailImportSeqNum(true);
    ASSERT_EQ(ProcessReceivedMail(document_, "From: a@x\r\nSubject: one\r\n\r\nb"), 1);
    const std::string reference = LastDefect()->GetReference();
    EXPECT_FALSE(reference.empty());
    const int32_t number = LastDefect()->GetNumber();
    EXPECT_GT(number, 0);

    document_.SetAssignMailImportSeqNum(false);
    ASSERT_EQ(ProcessReceivedMail(document_, "From: a@x\r\nSubject: two\r\n\r\nb"), 1);
    EXPECT_EQ(LastDefect()->GetReference(), "");
    // The second defect takes the next number although it gets no reference, so switching the
    // setting off leaves no gap in the numbers.
    EXPECT_EQ(LastDefect()->GetNumber(), number + 1);
    // With no reference to put in, the template's brackets stay empty, and the acknowledgement is
    // still sent.
    EXPECT_EQ(services_.mail.notifications.back().text, "Your number: []\r>b");
}

// The same message is imported with "\r\n" and with "\n". Header fields, the blank line that ends
// the header and the stored line ends must come out alike.
TEST_F(MailToDefectTest, AnLfOnlyTextGivesTheSameDefectAsItsCrLfTwin) {
    ASSERT_EQ(ProcessReceivedMail(document_, "From: Ann Lee <ann@x>\r\nSubject: Twin\r\n\r\nline 1\r\nline 2\r\n"), 1);
    CDefectRecord* crlf = LastDefect();
    ASSERT_EQ(ProcessReceivedMail(document_, "From: Ann Lee <ann@x>\nSubject: Twin\n\nline 1\nline 2\n"), 1);
    CDefectRecord* lf = LastDefect();
    EXPECT_NE(crlf, lf);
    EXPECT_EQ(lf->GetSummary(), crlf->GetSummary());
    EXPECT_EQ(Description(lf), Description(crlf));
    // The second message finds the customer made by the first, so the sender is matched as well as
    // the texts.
    EXPECT_EQ(lf->GetFoundById(), crlf->GetFoundById());
    // No blank line: the whole text is the body.
    ASSERT_EQ(ProcessReceivedMail(document_, "just a line of text"), 1);
    EXPECT_EQ(Description(LastDefect()), "just a line of text");
}

TEST_F(MailToDefectTest, AttachmentsComeInReverseOrderAsConsecutiveFiles) {
    // The text comes in a plain and an HTML part before the two files. Only the plain one becomes
    // the description, and the HTML one isn't kept as an attachment, as the count of 2 shows.
    const std::string text =
        "From: ann@x\r\nSubject: Pictures\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\nSee both.\r\n"
        "--b\r\nContent-Type: text/html\r\n\r\n<p>See both.</p>\r\n"
        "--b\r\nContent-Type: application/octet-stream; name=\"A.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\nQUFB\r\n"
        "--b\r\nContent-Type: application/octet-stream; name=\"B.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\nQkJC\r\n"
        "--b--\r\n";
    ASSERT_EQ(ProcessReceivedMail(document_, text), 1);
    CDefectRecord* defect = LastDefect();
    EXPECT_EQ(Description(defect), "See both.");
    CReportedByEntry* entry = defect->GetReportedByEntry(1);
    ASSERT_EQ(entry->GetAttachmentCount(), 2u);
    EXPECT_EQ(entry->GetAttachment(1)->GetName(), "B.bin");
    EXPECT_EQ(entry->GetAttachment(2)->GetName(), "A.bin");
    // stoi stops at the first character that isn't a digit, so a name such as "00000012.dat" gives
    // 12 and the two numbers can be compared.
    const int b = std::stoi(entry->GetAttachment(1)->GetFolderFileName());
    const int a = std::stoi(entry->GetAttachment(2)->GetFolderFileName());
    EXPECT_EQ(a, b + 1);  // stored in the entry's order
    EXPECT_EQ(ReadWholeFile(dir_.File("Files/" + entry->GetAttachment(1)->GetFolderFileName())), "BBB");
}

// Turns three bytes into four characters of six bits each and fills a short last group with "=".
// "AAA" gives "QUFB"; a lone "A" is 0x410000 as a group, whose upper two indexes are both 16, so
// it gives "QQ==".
std::string Base64Text(const std::string& bytes) {
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to uint8_t comes first because char may be signed: a byte such as 0xff would
        // otherwise widen to 0xffffffff and overwrite the other bytes of the group.
        uint32_t group = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) group |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) group |= uint8_t(bytes[i + 2]);
        encoded += kAlphabet[(group >> 18) & 63];
        encoded += kAlphabet[(group >> 12) & 63];
        encoded += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
        encoded += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
    }
    return encoded;
}

// A mail with a text and the given report files attached, each named as given; header, when
// given, opens its header.
std::string MailWithReports(const std::vector<std::pair<std::string, std::string>>& reports,
                            const std::string& header = "") {
    std::string text = header +
        "From: ann@x\r\nSubject: Report\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\nMy report.\r\n";
    // Adds one part for each report, in the order given. The report is encoded because it holds
    // binary lengths that wouldn't survive as mail text.
    for (const auto& [name, report] : reports) {
        text += "--b\r\nContent-Type: application/octet-stream; name=\"" + name +
                "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64Text(report) + "\r\n";
    }
    return text + "--b--\r\n";
}

std::string MailWithReport(const std::string& report, const std::string& header = "") {
    // The file name matters to the tests: a report that isn't imported has to turn up as an
    // attachment called "bug.fnk".
    return MailWithReports({{"bug.fnk", report}}, header);
}

// The defect comes from the report and not from the mail, whose subject "Report" isn't used. The
// mail's text isn't lost: it becomes the notes of the defect's first event.
TEST_F(MailToDefectTest, AReportAsTheOnlyAttachmentGetsTheTextAsAComment) {
    FennickSampleBug bug;
    bug.summary = "From the reporter";
    const std::string report = FennickFileWriter().Bug(bug).End().Data();
    ASSERT_EQ(ProcessReceivedMail(document_, MailWithReport(report)), 1);
    ASSERT_EQ(document_.Defects().Count(), 1u);
    CDefectRecord* defect = LastDefect();
    EXPECT_EQ(defect->GetSummary(), "From the reporter");
    ASSERT_EQ(defect->GetEventCount(), 1u);
    EXPECT_STREQ(defect->GetEvent(1)->GetNotes()->GetText(), "My report.");
}

// A mailed report's date found is its own; one that gives none (or none readable) takes the
// moment the message was sent.
TEST_F(MailToDefectTest, AMailedReportWithoutADateIsFoundWhenTheMessageWasSent) {
    // Dates found are kept in local time. With the zone set to UTC, the table can give the moments
    // without a further shift.
    ScopedTimeZone utc("UTC");
    struct Case {
        const char* what;
        const char* reportDate;
        const char* header;
        uint32_t found;
    };
    // The message's moment is converted from its own zone: 18:30 +0100 becomes 17:30, and 09:05
    // -0500 becomes 14:05. A readable date in the report is a day without a time, so it gives
    // midnight.
    const Case cases[] = {
        {"no date: the message's", "", "Date: Mon, 14 Dec 2026 18:30:00 +0100\r\n",
         DateToSeconds(2026, 12, 14, 17, 30, 0)},
        {"unreadable: the message's", "someday", "Date: 14 Dec 2026 09:05 -0500\r\n",
         DateToSeconds(2026, 12, 14, 14, 5, 0)},
        {"its own date stays", "12/01/2026", "Date: Mon, 14 Dec 2026 18:30:00 +0000\r\n",
         DateToSeconds(2026, 12, 1, 0, 0, 0)},
        {"neither", "", "", kDateNotSet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FennickSampleBug bug;
        // Using the case's text as the summary lets the assertion below prove that the defect
        // looked at is the one from this round.
        bug.summary = c.what;
        bug.dateFound = c.reportDate;
        const std::string report = FennickFileWriter().Bug(bug).End().Data();
        ASSERT_EQ(ProcessReceivedMail(document_, MailWithReport(report, c.header)), 1);
        CDefectRecord* defect = LastDefect();
        ASSERT_EQ(defect->GetSummary(), c.what);
        EXPECT_EQ(defect->GetReportedByEntry(1)->GetDateFound(), c.found);
        // The defect and its first entry each hold a date found, and both must show the same one,
        // also when neither source gives a date.
        EXPECT_EQ(defect->GetDateFound(), c.found);
    }
}

// The report lacks its end mark and the question is answered No. The mail must not be lost with
// it, so the defect takes the mail's subject and keeps the report file as an ordinary attachment.
TEST_F(MailToDefectTest, ACorruptReportAnsweredNoLeavesTheMailItsOwnDefect) {
    FennickSampleBug bug;
    bug.summary = "From the reporter";
    const std::string report = FennickFileWriter().Bug(bug).Data();  // no "****"
    prompts_.Expect(platform::PromptAnswer::No);
    ASSERT_EQ(ProcessReceivedMail(document_, MailWithReport(report)), 1);
    ASSERT_EQ(document_.Defects().Count(), 1u);
    CDefectRecord* defect = LastDefect();
    EXPECT_EQ(defect->GetSummary(), "Report");
    ASSERT_EQ(defect->GetReportedByEntry(1)->GetAttachmentCount(), 1u);
    EXPECT_EQ(defect->GetReportedByEntry(1)->GetAttachment(1)->GetName(), "bug.fnk");
}

// One mail gives two defects: the good report makes its own, and the damaged one goes to a defect
// made from the mail. The mail's text appears in both, as a comment on the first and as the
// description of the second.
TEST_F(MailToDefectTest, AReportThatDoesNotImportBesideOneThatDoesIsAttachedToTheMailsDefect) {
    FennickSampleBug bug;
    bug.summary = "From the reporter";
    const std::string good = FennickFileWriter().Bug(bug).End().Data();
    const std::string damaged = FennickFileWriter().Bug(bug).Data();  // no "****"
    // A single answer is enough, as the good report is imported without a question.
    prompts_.Expect(platform::PromptAnswer::No);
    ASSERT_EQ(ProcessReceivedMail(document_, MailWithReports({{"good.fnk", good}, {"damaged.fnk", damaged}})), 1);
    ASSERT_EQ(document_.Defects().Count(), 2u);
    auto* fromReport = static_cast<CDefectRecord*>(document_.Defects().RecordAt(1));
    EXPECT_EQ(fromReport->GetSummary(), "From the reporter");
    ASSERT_EQ(fromReport->GetEventCount(), 1u);
    EXPECT_STREQ(fromReport->GetEvent(1)->GetNotes()->GetText(), "My report.");
    CDefectRecord* fromMail = LastDefect();
    EXPECT_EQ(fromMail->GetSummary(), "Report");
    EXPECT_EQ(Description(fromMail), "My report.");
    CReportedByEntry* entry = fromMail->GetReportedByEntry(1);
    ASSERT_EQ(entry->GetAttachmentCount(), 1u);
    EXPECT_EQ(entry->GetAttachment(1)->GetName(), "damaged.fnk");
    // The refused report is kept byte for byte, so it can still be examined or imported later.
    EXPECT_EQ(ReadWholeFile(dir_.File("Files/" + entry->GetAttachment(1)->GetFolderFileName())), damaged);
}

// A mail is stored whole or not at all. With the attachments folder unwritable (a file stands
// where it should be, which no permission lets anyone write into), the call answers 0, so that the
// poll leaves the message on the server: no defect, no customer, no attachment file, and the
// alert said once, with the reason. Once the folder is in order, the same mail makes its defect
// with the attachment's contents.
TEST_F(MailToDefectTest, AMailIsStoredWholeOrNotAtAll) {
    FennickSampleBug bug;
    bug.summary = "From the reporter";
    const std::string report = FennickFileWriter().Bug(bug).Attachment("crash.log", "log text").End().Data();
    struct Case {
        const char* what;
        std::string mail;
        const char* summary;     // of the defect the control makes
        const char* attachment;  // its name, and its contents
        const char* contents;
    };
    const Case cases[] = {
        {"a text and one attachment",
         "From: ann@x\r\nSubject: Picture\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
         "--b\r\nContent-Type: text/plain\r\n\r\nSee the file.\r\n"
         "--b\r\nContent-Type: application/octet-stream; name=\"A.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
         "QUFB\r\n--b--\r\n",
         "Picture", "A.bin", "AAA"},
        {"a mailed report with a file of its own", MailWithReport(report), "From the reporter", "crash.log", "log text"},
    };
    const std::string folder = dir_.File("Files");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases run in one project, so each compares with the counts at its own start.
        const uint32_t defects = document_.Defects().Count();
        const uint32_t users = document_.Users().Count();
        const size_t shown = prompts_.Shown().size();
        // The folder is moved aside and not deleted, so it can be put back for the second half of
        // the round.
        ASSERT_EQ(::rename(folder.c_str(), (folder + ".kept").c_str()), 0);
        WriteFileBytes(folder, {'x'});

        EXPECT_EQ(ProcessReceivedMail(document_, c.mail), 0);
        EXPECT_EQ(document_.Defects().Count(), defects);
        EXPECT_EQ(document_.Users().Count(), users);
        const std::vector<platform::Prompt> alerts = prompts_.Shown();
        // Exactly one alert more: the reason is given once, and no second message about the report
        // or the mail follows it.
        ASSERT_EQ(alerts.size(), shown + 1);
        EXPECT_EQ(alerts.back().text,
                  "Could not create the attachment file. Do you have permission to write to the attachments folder?");

        ASSERT_EQ(::unlink(folder.c_str()), 0);
        ASSERT_EQ(::rename((folder + ".kept").c_str(), folder.c_str()), 0);
        // Same mail, same project: the failed attempt must have left nothing that would keep this
        // one from making its defect.
        ASSERT_EQ(ProcessReceivedMail(document_, c.mail), 1);
        ASSERT_EQ(document_.Defects().Count(), defects + 1);
        CDefectRecord* defect = LastDefect();
        EXPECT_EQ(defect->GetSummary(), c.summary);
        CReportedByEntry* entry = defect->GetReportedByEntry(1);
        ASSERT_EQ(entry->GetAttachmentCount(), 1u);
        EXPECT_EQ(entry->GetAttachment(1)->GetName(), c.attachment);
        EXPECT_EQ(ReadWholeFile(folder + "/" + entry->GetAttachment(1)->GetFolderFileName()), c.contents);
        // The successful import adds no alert to the one from the failed attempt.
        EXPECT_EQ(prompts_.Shown().size(), shown + 1);
    }
}

// A shared project: this station with "admin" logged in, and another station with "bob", each on a
// clock of its own that a wait only advances.
class MailToDefectSharedTest : public testing::Test {
protected:
    void SetUp() override {
        // The second argument is 1 here and 0 in the other fixtures: this project can be opened by
        // a second station while the first has it open.
        ASSERT_TRUE(document_.CreateProject(path_, 1));
        ASSERT_TRUE(document_.SetAttachmentFolderName("Files"));
        ASSERT_EQ(::mkdir(dir_.File("Files").c_str(), 0700), 0);
        document_.SetAttachmentsInDatabase(false);
        auto bob = std::make_unique<CUserRecord>(&document_);
        bob->SetFirstName("Bob");
        bob->SetLoginName("bob");
        // Bob has to be stored before the other station attaches to the file and logs him in. No
        // password was set for him, so the empty one is accepted.
        ASSERT_EQ(document_.Users().AddRecord(bob.get()), dbNoError);
        bobId_ = bob.release()->Id();
        ASSERT_EQ(other_.AttachFile(path_), dbNoError);
        ASSERT_EQ(other_.LogIn("bob", ""), CAccessControl::kLoggedIn);
        prompts_.AllowUnscripted();
    }

    TempDir dir_;
    // Built from dir_, and therefore declared after it. In the same way each clock stands before
    // the document that is constructed with it.
    std::string path_ = dir_.File("Shared.knr");
    fakes::FakeServices services_;
    platform::ManualClock clock_;
    platform::ManualClock otherClock_;
    CDBDoc document_{clock_};
    CDBDoc other_{otherClock_};
    uint32_t bobId_ = 0;
    ScriptedPromptService prompts_;
    ScopedPromptService installed_{prompts_};
};

// While another station holds the attachment counter (taking a number of its own), a mail whose
// attachment needs a number makes nothing, and the alert names the counter held, not the folder;
// with the folder unwritable instead, the alert names the folder. Once the counter is free or
// the folder in order, the same mail makes its defect. So for a mailed report's own file.
TEST_F(MailToDefectSharedTest, TheAlertNamesTheCounterAnotherStationHoldsOrTheFolder) {
    FennickSampleBug bug;
    bug.summary = "From the reporter";
    const std::string report = FennickFileWriter().Bug(bug).Attachment("crash.log", "log text").End().Data();
    const std::string attached =
        "From: ann@x\r\nSubject: Picture\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\nSee the file.\r\n"
        "--b\r\nContent-Type: application/octet-stream; name=\"A.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        "QUFB\r\n--b--\r\n";
    const std::string folder = dir_.File("Files");
    CRecordStore& otherStore = *other_.GetRecordStore();
    for (const bool counterHeld : {true, false}) {
        // With the two kinds of obstacle this makes four rounds in one project. Each ends with the
        // obstacle removed and the same mail stored, so the next one starts in order.
        for (const std::string& mail : {attached, MailWithReport(report)}) {
            SCOPED_TRACE(counterHeld ? "the counter held" : "the folder unwritable");
            SCOPED_TRACE(mail == attached ? "an attachment" : "a mailed report's file");
            const uint32_t defects = document_.Defects().Count();
            const size_t shown = prompts_.Shown().size();
            if (counterHeld) {
                // The lock is taken through the other station's store and in Bob's name, so to
                // this station the counter is in use by another user.
                ASSERT_EQ(otherStore.LockRecord(FourCharCode("misc"), kMiscAttachmentCounter, bobId_), dbNoError);
            } else {
                ASSERT_EQ(::rename(folder.c_str(), (folder + ".kept").c_str()), 0);
                WriteFileBytes(folder, {'x'});
            }

            EXPECT_EQ(ProcessReceivedMail(document_, mail), 0);
            EXPECT_EQ(document_.Defects().Count(), defects);
            const std::vector<platform::Prompt> alerts = prompts_.Shown();
            ASSERT_EQ(alerts.size(), shown + 1);
            EXPECT_EQ(alerts.back().text,
                      counterHeld ? "Could not create the attachment file because the attachment counter is in use "
                                    "by another user."
                                  : "Could not create the attachment file. Do you have permission to write to the "
                                    "attachments folder?");

            if (counterHeld) {
                ASSERT_EQ(otherStore.UnlockRecord(FourCharCode("misc"), kMiscAttachmentCounter), dbNoError);
            } else {
                ASSERT_EQ(::unlink(folder.c_str()), 0);
                ASSERT_EQ(::rename((folder + ".kept").c_str(), folder.c_str()), 0);
            }
            EXPECT_EQ(ProcessReceivedMail(document_, mail), 1);
            EXPECT_EQ(document_.Defects().Count(), defects + 1);
            // The count of alerts is checked once more after the retry: the one from the failed
            // attempt is the only one of this round.
            EXPECT_EQ(prompts_.Shown().size(), shown + 1);
        }
    }
}

// The first attachment stored, the second finds no free name (a hundred in a row taken): the first
// goes again, and nothing of the mail stays.
TEST_F(MailToDefectTest, AnAttachmentStoredBeforeOneThatCannotBeGoesAgain) {
    uint32_t counter = 0;
    // Raising the counter is how the test learns where it stands, so the mail's first attachment
    // will try counter + 1.
    ASSERT_EQ(document_.IncrementCounter(FourCharCode("misc"), kMiscAttachmentCounter, counter), dbNoError);
    const std::string folder = dir_.File("Files");
    // Takes the hundred names from counter + 2 to counter + 101. If the counter is 1, the first
    // attachment gets "00000002.dat" and the second finds 3 to 102 in use, one after another, and
    // gives up.
    for (uint32_t n = counter + 2; n < counter + 102; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "%08u.dat", n);
        WriteFileBytes(folder + "/" + name, {'t'});
    }
    const std::vector<std::string> planted = platform::ListRegularFiles(folder);
    EXPECT_EQ(ProcessReceivedMail(document_, kTwoFiles), 0);
    EXPECT_EQ(document_.Defects().Count(), 0u);
    // The listing equals the one from before the mail, so the first attachment's file was removed
    // and none of the planted files was touched.
    EXPECT_EQ(platform::ListRegularFiles(folder), planted);
    ASSERT_EQ(prompts_.Shown().size(), 1u);
    EXPECT_EQ(prompts_.Shown()[0].text,
              "Could not create the attachment file. Do you have permission to write to the attachments folder?");
}

// A stored attachment of a mail that made no defect that cannot be deleted (a folder stands where
// its file was) is named on standard error, the attachments folder's file and all.
TEST_F(MailToDefectTest, AStoredAttachmentThatCannotGoAgainIsNamedOnStandardError) {
    const std::string folder = dir_.File("Files");
    std::string first;
    platform::SetWriteHook([&](const platform::WriteHookCall& call) {
        platform::WriteHookDecision decision;
        // Writes outside the attachments folder, such as those to the project file, go through
        // unchanged.
        if (call.path.rfind(folder + "/", 0) != 0) return decision;
        if (first.empty()) first = call.path;
        if (call.path != first) {
            // By the time a second file is written the first is complete. It is replaced by a
            // folder that isn't empty, which can't be removed as a file or as an empty folder, and
            // then the second write fails, so the import has to clean up and can't.
            std::remove(first.c_str());
            ::mkdir(first.c_str(), 0700);
            WriteFileBytes(first + "/kept", {'k'});
            decision.action = platform::WriteHookDecision::Fail;
        }
        return decision;
    });
    testing::internal::CaptureStderr();
    const int result = ProcessReceivedMail(document_, kTwoFiles);
    // Capturing ends and the hook is removed before the first check. The hook refers to locals of
    // this test, and a failing assertion would otherwise leave it in place.
    const std::string said = testing::internal::GetCapturedStderr();
    platform::SetWriteHook(nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(document_.Defects().Count(), 0u);
    // A control: if no attachment had been written, the hook would never have done its work. It
    // also matters to the next check, since an empty text would be found in any output.
    ASSERT_FALSE(first.empty());
    EXPECT_NE(said.find(first), std::string::npos) << said;
}

// Runs stored sample messages through the whole import and compares what a user would see:
// summary, name, text and attachment names, with their non-ASCII characters decoded.
TEST_F(MailToDefectTest, MailOfCommonMailProgramsReadsAsItsSenderWroteIt) {
    struct Case {
        const char* fixture;
        const char* summary;
        const char* firstName;
        const char* lastName;
        const char* description;
        std::vector<std::string> attachments;  // in the entry's order: the last part first
    };
    const Case cases[] = {
        {"thunderbird-encoded-words.eml", "Absturz beim Öffnen der Datei „Quartalsbericht“", "Jürgen", "Müller",
         "Beim Öffnen stürzt das Programm ab.\r", {"Übersicht März.txt"}},
        {"outlook-two-names.eml", "Fehler in der Übersicht", "Renée", "O’Brien", "Siehe Anhang.\r",
         {"Rechnung März.pdf"}},
        // A word that is not well-formed, or of a charset not known, stays as written.
        {"malformed-encoded-words.eml", "=?UTF-8?Q?Fehler=G1?= in der Übersicht =?KOI8-R?B?8NLJ18XU?=",
         "山田太郎", "", "Two files.\r", {"山田さんのログ.txt", "Bildschirmfoto 2026-12-14 um 18.19.55.png"}},
        // RFC 2231 values that leave the charset out, whole and in numbered pieces.
        {"empty-charset-names.eml", "Zwei Berichte für März", "Ann", "Lee", "Both attached.\r",
         {"Protokoll März – Teil 2.txt", "report final.pdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        ASSERT_EQ(ProcessReceivedMail(document_, ReadWholeFile(std::string(KORRIN_IMPORT_DATA) + "/" + c.fixture)), 1);
        CDefectRecord* defect = LastDefect();
        EXPECT_EQ(defect->GetSummary(), c.summary);
        EXPECT_EQ(Description(defect), c.description);
        CUserRecord* customer = defect->GetFoundByRecord();
        ASSERT_NE(customer, nullptr);
        std::string text;
        customer->GetFirstName(text);
        EXPECT_EQ(text, c.firstName);
        customer->GetLastName(text);
        EXPECT_EQ(text, c.lastName);
        CReportedByEntry* entry = defect->GetReportedByEntry(1);
        std::vector<std::string> names;
        // Attachment positions count from 1. Collecting the names first compares order and number
        // at once, and a failure shows the whole list.
        for (uint32_t i = 1; i <= entry->GetAttachmentCount(); ++i) names.push_back(entry->GetAttachment(i)->GetName());
        EXPECT_EQ(names, c.attachments);
    }
}

TEST_F(MailToDefectTest, AMailOfScriptsMailBugIsWrittenAsAMailProgramDoesAndReadsAsTyped) {
    // The script in a checkout of its own, beside the run/pop3/home-path scripts/run leaves.
    const std::string checkout = dir_.File("checkout");
    const std::string maildir = dir_.File("homes/home/bugs/Maildir");
    // Builds what the script expects around itself: a copy in "scripts", the file that tells it
    // where the mail homes are, and a Maildir with "tmp" and "new" for the user "bugs".
    ASSERT_EQ(Shell("mkdir -p " + Quote(checkout + "/scripts") + " " + Quote(checkout + "/run/pop3") + " " +
                        Quote(maildir + "/tmp") + " " + Quote(maildir + "/new") + " && cp " +
                        Quote(std::string(KORRIN_SOURCE_DIR) + "/scripts/mail-bug") + " " + Quote(checkout + "/scripts") +
                        " && printf %s " + Quote(dir_.File("homes")) + " >" + Quote(checkout + "/run/pop3/home-path"),
                    dir_.File("setup.err"))
                  .status,
              0);
    const RunResult run = Shell(Quote(checkout + "/scripts/mail-bug") + " 'Absturz beim Öffnen' 'Es stürzt ab.' " +
                                    Quote("Jürgen Müller <juergen@example.de>"),
                                dir_.File("mail-bug.err"));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> mails = platform::ListRegularFiles(maildir + "/new");
    // Just one message may have been delivered; its file name is chosen by the script, so it is
    // taken from the listing.
    ASSERT_EQ(mails.size(), 1u);
    const std::string mail = ReadWholeFile(maildir + "/new/" + mails[0]);
    const std::string header = mail.substr(0, mail.find("\r\n\r\n"));
    // A header has to be plain ASCII, with the umlauts in encoded words. The cast is needed
    // because char may be signed, and a byte over 0x7f would then be negative and pass the
    // comparison.
    for (char c : header) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << header;

    ASSERT_EQ(ProcessReceivedMail(document_, mail), 1);
    CDefectRecord* defect = LastDefect();
    EXPECT_EQ(defect->GetSummary(), "Absturz beim Öffnen");
    // The text was typed without a line end. The message as written ends its last line, and that
    // end is stored as "\r".
    EXPECT_EQ(Description(defect), "Es stürzt ab.\r");
    std::string name;
    defect->GetFoundByRecord()->GetFirstName(name);
    EXPECT_EQ(name, "Jürgen");
    defect->GetFoundByRecord()->GetLastName(name);
    EXPECT_EQ(name, "Müller");
}

}  // namespace
