// A received mail with every kind of part the import stores, and what a test needs to tell whether
// it was stored whole or left nothing behind: for the tests that fail the import's writes.
//
//   const std::string mail = MailOfEveryPart();
//   const StoredState before = StoredStateOf(document);
//   ... the import, a write failed ...
//   EXPECT_EQ(StoredStateOf(document), before);      // or: ExpectWholeMail(document)
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "exchange/mail/MailQueue.h"
#include "fakes/FakeMailExchange.h"
#include "platform/File.h"
#include "records/defects/Attachment.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/UserRecord.h"
#include "support/TempDir.h"
#include "tools/demo/FennickFileWriter.h"

namespace stored_mail {

// Two attachments of one name, of contents long enough that a write cut short shows, and the
// file a mailed report carries.
inline std::string FirstFile() { return std::string(700, 'a') + "first"; }
inline std::string SecondFile() { return std::string(900, 'b') + "second"; }
inline std::string ReportFile() { return std::string(500, 'c') + "crash log"; }

inline std::string Base64(const std::string& bytes) {
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) group |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) group |= uint8_t(bytes[i + 2]);
        encoded += kAlphabet[(group >> 18) & 63];
        encoded += kAlphabet[(group >> 12) & 63];
        encoded += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
        encoded += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
        if (i % 57 == 54) encoded += "\r\n";
    }
    return encoded;
}

// A report of the stand-alone reporter with its own attached file, from a person with a computer.
inline std::string ReportOfEveryPart() {
    FennickSampleBug bug;
    bug.summary = "From the reporter";
    bug.description = "It stops.";
    FennickSamplePerson person;
    person.firstName = "Bo";
    person.lastName = "Chan";
    person.email = "bo@example.org";
    FennickSampleComputer computer;
    computer.model = "Reported laptop";
    computer.operatingSystem = "Reported OS";
    return FennickFileWriter().Person(person).Computer(computer).Bug(bug).Attachment("crash.log", ReportFile()).End().Data();
}

// A plain text, two attachments called "same.bin", and a report of the stand-alone reporter
// with its own attached file (ReportOfEveryPart).
inline std::string MailOfEveryPart() {
    const std::string report = ReportOfEveryPart();
    auto attached = [](const std::string& name, const std::string& bytes) {
        return "--b\r\nContent-Type: application/octet-stream; name=\"" + name +
               "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64(bytes) + "\r\n";
    };
    return "From: Ann Lee <ann@example.org>\r\nSubject: Three files\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
           "--b\r\nContent-Type: text/plain\r\n\r\nSee the files.\r\n" +
           attached("same.bin", FirstFile()) + attached("same.bin", SecondFile()) + attached("bug.fnk", report) +
           "--b--\r\n";
}

// The bytes an attachment's stored contents hold, wherever the project keeps them.
inline std::string StoredContents(CDBDoc& document, const CAttachment& attachment) {
    if (attachment.IsStoredInFolder()) {
        return ReadWholeFile(document.GetAttachmentFolder() + attachment.GetFolderFileName());
    }
    std::vector<uint8_t> body;
    if (!attachment.IsStoredInProjectFile() ||
        document.GetRecordStore()->ReadRecord(kAttachmentTable, attachment.GetStorage(), body) != dbNoError) {
        return "(not stored)";
    }
    return std::string(body.begin(), body.end());
}

// What a mail that is not stored must leave as it found it: the attachments folder, the project
// file's attachment records, the private folder of the import's temporary files, the people in
// the project file, the counters of defect numbers and import sequence numbers, and the mail
// queued (where the test's fake mail keeps it).
struct StoredState {
    std::map<std::string, std::string> folder;
    std::map<uint32_t, std::string> records;
    std::vector<std::string> temporary;
    std::map<uint32_t, std::string> people;
    uint32_t defectNumber = 0;
    uint32_t sequenceNumber = 0;
    std::vector<std::string> queued;
    bool operator==(const StoredState&) const = default;
};

inline void PrintTo(const StoredState& state, std::ostream* out) {
    *out << "folder {";
    for (const auto& [name, bytes] : state.folder) *out << " " << name << ":" << bytes.size();
    *out << " } records {";
    for (const auto& [id, bytes] : state.records) *out << " " << id << ":" << bytes.size();
    *out << " } temporary {";
    for (const std::string& name : state.temporary) *out << " " << name;
    *out << " } people {";
    for (const auto& [id, bytes] : state.people) *out << " " << id << ":" << bytes.size();
    *out << " } defect number " << state.defectNumber << ", sequence number " << state.sequenceNumber
         << ", queued {";
    for (const std::string& mail : state.queued) *out << " [" << mail << "]";
    *out << " }";
}

// What the fake mail was asked to queue, in order, as the fake's describe put it.
inline std::vector<std::string> QueuedMail(const fakes::FakeMailExchange& mail) {
    std::vector<std::string> queued;
    for (const auto& notice : mail.defectNotices) queued.push_back(notice.kind + " " + notice.about);
    for (const auto& sent : mail.notifications) queued.push_back("mail to " + sent.about + sent.subject + ": " + sent.text);
    return queued;
}

inline StoredState StoredStateOf(CDBDoc& document, const fakes::FakeMailExchange* mail = nullptr) {
    StoredState state;
    const std::string folder = document.GetAttachmentFolder();
    for (const std::string& name : platform::ListRegularFiles(folder)) state.folder[name] = ReadWholeFile(folder + name);
    CRecordStore& store = *document.GetRecordStore();
    std::vector<uint32_t> ids;
    if (store.GetRecordIds(kAttachmentTable, 1, 0xFFFFFFFFu, ids) == dbNoError) {
        for (uint32_t id : ids) {
            std::vector<uint8_t> body;
            store.ReadRecord(kAttachmentTable, id, body);
            state.records[id] = std::string(body.begin(), body.end());
        }
    }
    const std::string temporary = MailQueueFolder();
    if (!temporary.empty()) state.temporary = platform::ListRegularFiles(temporary);
    ids.clear();
    if (store.GetRecordIds(FourCharCode("user"), 1, 0xFFFFFFFFu, ids) == dbNoError) {
        for (uint32_t id : ids) {
            std::vector<uint8_t> body;
            store.ReadRecord(FourCharCode("user"), id, body);
            state.people[id] = std::string(body.begin(), body.end());
        }
    }
    document.ReadCounter(FourCharCode("misc"), kMiscDefectNumberCounter, state.defectNumber);
    document.ReadCounter(FourCharCode("misc"), kMiscImportSequenceCounter, state.sequenceNumber);
    if (mail != nullptr) state.queued = QueuedMail(*mail);
    return state;
}

// How many defects the project file holds, read from the file rather than the document's list.
inline uint32_t DefectsInFile(CDBDoc& document) {
    uint32_t count = 0;
    document.GetRecordStore()->GetRecordCount(FourCharCode("dfct"), count);
    return count;
}

inline CDefectRecord* DefectCalled(CDBDoc& document, const std::string& summary) {
    for (uint32_t i = 1; i <= document.Defects().Count(); ++i) {
        auto* defect = static_cast<CDefectRecord*>(document.Defects().RecordAt(i));
        if (defect->GetSummary() == summary) return defect;
    }
    return nullptr;
}

// The attachments folder, the attachment records and the temporary folder hold what expected
// says; the people, the counters and the queue a whole import changes are the caller's to compare
// (with a clean run's).
inline void ExpectStoredBesides(CDBDoc& document, StoredState expected) {
    const StoredState now = StoredStateOf(document);
    expected.people = now.people;
    expected.defectNumber = now.defectNumber;
    expected.sequenceNumber = now.sequenceNumber;
    expected.queued = now.queued;
    EXPECT_EQ(now, expected);
}

// The mail of MailOfEveryPart stored whole, and nothing else with it: the message's own defect
// with its text and both files (the last part first), the report's defect with its file, and in
// the attachments folder or among the attachment records just what was there before and those
// three. others: how many defects other imports, storing no attachment, made besides.
inline void ExpectWholeMail(CDBDoc& document, const StoredState& before, uint32_t others = 0) {
    ASSERT_EQ(document.Defects().Count(), 2u + others);
    CDefectRecord* own = DefectCalled(document, "Three files");
    ASSERT_NE(own, nullptr);
    CReportedByEntry* entry = own->GetReportedByEntry(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->GetDescription().GetText(), "See the files.");
    // Its sender as the reporter, a customer made for the mail, and a number where imports are
    // numbered.
    auto* reporter = dynamic_cast<CUserRecord*>(entry->GetReporterRecord());
    ASSERT_NE(reporter, nullptr);
    std::string address;
    reporter->GetEmailAddress(address);
    EXPECT_EQ(address, "ann@example.org");
    EXPECT_TRUE(reporter->IsCustomer());
    if (document.GetNumbering().numberMailImports != 0) EXPECT_NE(own->GetNumber(), 0);
    ASSERT_EQ(entry->GetAttachmentCount(), 2u);
    EXPECT_EQ(entry->GetAttachment(1)->GetName(), "same.bin");
    EXPECT_EQ(entry->GetAttachment(2)->GetName(), "same.bin");
    EXPECT_EQ(StoredContents(document, *entry->GetAttachment(1)), SecondFile());
    EXPECT_EQ(StoredContents(document, *entry->GetAttachment(2)), FirstFile());

    CDefectRecord* reported = DefectCalled(document, "From the reporter");
    ASSERT_NE(reported, nullptr);
    CReportedByEntry* reportEntry = reported->GetReportedByEntry(1);
    ASSERT_NE(reportEntry, nullptr);
    EXPECT_STREQ(reportEntry->GetDescription().GetText(), "It stops.");
    ASSERT_EQ(reportEntry->GetAttachmentCount(), 1u);
    EXPECT_EQ(reportEntry->GetAttachment(1)->GetName(), "crash.log");
    EXPECT_EQ(StoredContents(document, *reportEntry->GetAttachment(1)), ReportFile());

    StoredState expected = before;
    for (const CAttachment* attachment :
         {entry->GetAttachment(1), entry->GetAttachment(2), reportEntry->GetAttachment(1)}) {
        if (attachment->IsStoredInFolder()) {
            expected.folder[attachment->GetFolderFileName()] = StoredContents(document, *attachment);
        } else {
            expected.records[attachment->GetStorage()] = StoredContents(document, *attachment);
        }
    }
    ExpectStoredBesides(document, expected);
}

}  // namespace stored_mail
