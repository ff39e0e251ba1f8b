// What the defect tests share: people of the 'user' table that tell how to reach them, a project
// with them and a defect table, and helpers that write and read defect streams.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Record.h"
#include "core/RecordTable.h"
#include "core/containers/FileStream.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "fakes/FakeDBDoc.h"
#include "platform/Clock.h"
#include "records/defects/Attachment.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/project/SystemRecord.h"
#include "records/project/UserRecord.h"
#include "support/ByteBuilder.h"
#include "support/ScriptedPromptService.h"
#include "support/TempDir.h"

namespace defecttest {

inline constexpr uint32_t kDefects = FourCharCode("dfct");
inline constexpr uint32_t kUsers = FourCharCode("user");

// A user with an e-mail address (may be empty) and a first phone number.
inline CUserRecord* MakePerson(IDBDoc* owner, uint32_t id, std::string_view email,
                               std::string_view phone) {
    auto* person = new CUserRecord(owner);
    person->SetEmailAddress(email);
    person->SetPhoneNumber(0, phone);
    person->SetId(id);
    return person;
}

inline std::vector<uint8_t> WriteDefect(CDefectRecord& defect) {
    CMemoryFile file;
    defect.Write(file);
    std::vector<unsigned char> bytes = file.TakeData();
    return {bytes.begin(), bytes.end()};
}

// The ids of a list, in order.
inline std::vector<uint32_t> Ids(const CValueArray& list) {
    std::vector<uint32_t> ids;
    for (uint32_t i = 1; i <= list.Count(); ++i) {
        uint32_t id = 0;
        list.GetAt(i, &id);
        ids.push_back(id);
    }
    return ids;
}

inline void AddUser(CSerializableArray& list, uint32_t id) {
    list.InsertAt(1, CDynamicArray::kEndIndex, &id);
}

// The defect of tests/records/golden/defect-267.hex.
inline std::unique_ptr<CDefectRecord> GoldenDefect(IDBDoc* document) {
    auto defect = std::make_unique<CDefectRecord>(document);
    defect->SetAddedTime(0xBC19F000);
    defect->SetLastChangeTime(0xBC1C0000);
    defect->SetType(4);
    defect->SetPriority(2);
    defect->SetSummary("Crash on save");
    defect->SetProduct(5);
    defect->SetEnteredBy(7);
    defect->SetDateEntered(0xBC1A0000);
    defect->SetComponent(6);
    defect->SetReference("REF-1");
    defect->SetSeverity(3);
    defect->SetWorkaround("Use Save As");
    defect->SetNumber(17);
    defect->SetDisposition(2);
    AddUser(defect->GetNotificationList(), 3);
    AddUser(defect->GetNotificationList(), 7);
    defect->AddEvent(std::make_unique<CAssignEvent>(7, 0xBC1A2B00, "Hi"));
    defect->AddEvent(std::make_unique<CFixEvent>(3, 0xBC1B7C80, "Fixed", 2.5, 1, 0, 12, "4.1"));

    auto entry = std::make_unique<CReportedByEntry>(document);
    entry->SetReporter(7);
    entry->SetContact("ann@example.com");
    entry->SetDateFound(0xB7C07A80);
    entry->SetVersionFound("4.1b2");
    entry->SetDescription("Crash on save");
    entry->SetReproduced(3);
    entry->SetStepsToReproduce("Open\rSave");
    entry->SetConfigurationKind(CReportedByEntry::kCustomConfiguration);
    auto* configuration = new CSystemRecord(document);
    configuration->SetName("Mac");
    configuration->SetCpuSpeed("33");
    configuration->SetPrinter(true, "LW");
    configuration->SetVirtualMemory(true);
    entry->SetCustomConfiguration(configuration);
    auto attachment = std::make_unique<CAttachment>();
    attachment->SetKind(CAttachment::kPlainFile);
    attachment->SetName("log.txt");
    attachment->SetFileType(FourCharCode("TEXT"));
    attachment->SetCreator(FourCharCode("ttxt"));
    attachment->SetCreatedDate(0xB7C07A80);
    attachment->SetModifiedDate(0xB7C08890);
    attachment->SetSize(42);
    attachment->SetStorage(5);
    entry->AddAttachment(std::move(attachment));
    entry->SetOtherHardware("SCSI");
    EXPECT_TRUE(defect->AddReportedByEntry(std::move(entry)));
    defect->UpdateFoundBySummary();
    return defect;
}

// ---- Hand-built streams ---------------------------------------------------------------------

inline constexpr uint32_t kAdded = 0xBC000000;
inline constexpr uint32_t kDateFound = 0xB7C07A80;
inline constexpr uint32_t kEntered = 0xBC100000;
inline constexpr uint32_t kFixDate = 0xBC1B7C80;
inline constexpr uint32_t kLastChanged = 0xBC200000;

// A fix event of user 3 with its type code, in the layout of defect stream version: notes "n",
// hours 3 (whole, before 258), 0 (258 and 259) or 2.5, affects documentation, resolution 12,
// version "4.1".
inline std::vector<uint8_t> FixEventBytes(uint16_t version) {
    ByteBuilder bytes;
    bytes.U16(3).U32(3).U32(kFixDate);
    if (version < 258) bytes.String8("n"); else bytes.String16("n");
    if (version < 258) {
        bytes.U16(3);
    } else if (version < 260) {
        bytes.Fill(0x41, 12);
    } else {
        bytes.Double(2.5);
    }
    bytes.U8(1).U8(0).U32(12).FixedPString("4.1", 33);
    return bytes.Take();
}

// A reported-by entry of version 2: reporter 21, contact "c@x", version found "2.0", description
// "entry text", reproduced 2, standard configuration 9, no attachment.
inline std::vector<uint8_t> EntryBytes() {
    return ByteBuilder()
        .U16(2).U32(21).PString("c@x").U32(0xB0000000).FixedPString("2.0", 33)
        .String16("entry text").U32(2).String16("").U16(2).U32(9).U32(0).String16("")
        .Take();
}

// The notification list block of users 3 and 7.
inline std::vector<uint8_t> ListBytes() {
    return ByteBuilder().U32(4).U32(2).U32(3).U32(7).Take();
}

// The parts of a hand-built defect stream that a test may change.
struct DefectStreamParts {
    uint16_t version = CDefectRecord::kStreamVersion;
    // Below 261: the reporter's fields.
    uint32_t reporter = 7;
    uint8_t reproducedFlag = 1;
    uint32_t configuration = 7;
    // The event count and the events; by default one fix event (FixEventBytes).
    std::optional<std::vector<uint8_t>> events;
    // From 261, the entry count and the entries; by default one entry (EntryBytes).
    std::optional<std::vector<uint8_t>> entries;
    // From 266, the notification list block; by default ListBytes.
    std::optional<std::vector<uint8_t>> list;
    // Where the stream ends early: right after the events or the entries (as given above), or
    // nowhere.
    enum class End { kWhole, kAfterEvents, kAfterEntries } end = End::kWhole;
    // From 267: whether the disposition (2) and the second list are there; without them the
    // stream ends after the first list, as the first writers of 267 left it.
    bool disposition = true;
};

// A defect stream of parts.version laid out by hand, every field a value of its own: deleted
// mark set (from 259), added kAdded, type 4, stored resolution 99, priority 2, summary "Crash",
// duplicate 1, reserved byte 0x5A, product 5; the reporter's fields (date kDateFound) or entered
// by 8 on kEntered; description parts "First " and "second"; version found "4.1b2"; stored
// workflow copies that the history replaces (assigned to 11, fixed by 12, hours 5, verified by
// 13, version fixed "9.9"); reserved text "rsv" and value 0x12345678; the events; stored state
// 5; component 6 and reference "REF"; the entries; severity 3; workaround "wa"; last changed
// kLastChanged; number 17; the list; from 267 disposition 2 and the list again.
inline std::vector<uint8_t> DefectStream(const DefectStreamParts& parts) {
    const uint16_t v = parts.version;
    ByteBuilder bytes;
    bytes.U16(v);
    if (v >= 259) bytes.U8(1);
    bytes.U32(kAdded).U32(4).U32(99).U32(2).PString("Crash").U8(1).U8(0x5A).U32(5);
    if (v < 261) {
        bytes.U32(parts.reporter).U32(kDateFound).U8(parts.reproducedFlag);
    } else {
        bytes.U32(8).U32(kEntered);
    }
    if (v <= 261) {
        if (v == 256) bytes.String8("First "); else bytes.String16("First ");
    }
    if (v < 261) {
        bytes.PString("4.1b2").U32(parts.configuration);
        if (v <= 257) bytes.String8("second"); else bytes.String16("second");
    }
    bytes.U32(11).U32(1).U32(12).U32(2);
    if (v < 258) {
        bytes.U32(5);
    } else if (v < 260) {
        bytes.Fill(0x42, 12);
    } else {
        bytes.Double(5.0);
    }
    bytes.PString("9.9").U8(1).U8(1).U32(13).U32(3).PString("rsv").U32(0x12345678);
    if (parts.events) {
        bytes.Bytes(*parts.events);
    } else {
        bytes.U16(1).Bytes(FixEventBytes(v));
    }
    if (parts.end == DefectStreamParts::End::kAfterEvents) return bytes.Take();
    bytes.U16(5);
    if (v >= 261) {
        bytes.U32(6).PString("REF");
        if (parts.entries) bytes.Bytes(*parts.entries); else bytes.U16(1).Bytes(EntryBytes());
    }
    if (parts.end == DefectStreamParts::End::kAfterEntries) return bytes.Take();
    if (v >= 263) bytes.U32(3);
    if (v >= 264) bytes.String16("wa");
    if (v >= 265) bytes.U32(kLastChanged);
    if (v >= 266) {
        const std::vector<uint8_t> list = parts.list ? *parts.list : ListBytes();
        bytes.U32(17).Bytes(list);
        if (v >= 267 && parts.disposition) bytes.U32(2).Bytes(list);
    }
    return bytes.Take();
}

// A project with people 7 (e-mail "ann@example.com", phone "555-0107") and 8 (no e-mail, phone
// "555-0108") in its 'user' table, and a prompt service that fails the test on any message the
// test did not expect.
class DefectTest : public testing::Test {
protected:
    DefectTest() : installed_(prompts) {
        document.AddTable(users);
        users.InsertSorted(MakePerson(&document, 7, "ann@example.com", "555-0107"));
        users.InsertSorted(MakePerson(&document, 8, "", "555-0108"));
    }

    std::unique_ptr<CDefectRecord> ReadDefect(const std::vector<uint8_t>& bytes) {
        return std::make_unique<CDefectRecord>(bytes.data(), bytes.size(), &document);
    }

    // The texts of every message shown so far.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const platform::Prompt& prompt : prompts.Shown()) texts.push_back(prompt.text);
        return texts;
    }
    // Lets the next message through; the test then checks it with Messages().
    void ExpectMessage() { prompts.Expect(platform::PromptAnswer::Ok); }

    static std::string CorruptText(uint32_t id) {
        return "Defect #" + std::to_string(id) +
               " is corrupt (probably due to a system crash.) Re-edit it to correct the problem.";
    }

    ScriptedPromptService prompts;
    fakes::FakeDBDoc document;
    CRecordTable users{kUsers, &document};

private:
    ScopedPromptService installed_;
};

// DefectTest with a project file holding the 'dfct' table, open in store, and the defect table
// over it.
class StoredDefectTest : public DefectTest {
protected:
    StoredDefectTest() : store(clock) {}

    void SetUp() override {
        path = dir.File("Defects.knr");
        ASSERT_EQ(store.Create(path, 1), dbNoError);
        ASSERT_EQ(store.CreateTable(kDefects, "Defects"), dbNoError);
        table.SetStore(&store);
    }

    // Stores body as defect id and loads it through the table (which keeps it).
    CDefectRecord* StoreAndLoad(const std::vector<uint8_t>& body, uint32_t id) {
        EXPECT_EQ(store.PutRecord(kDefects, body.data(), uint32_t(body.size()), id,
                                  CRecordStore::kPutReplace),
                  dbNoError);
        return static_cast<CDefectRecord*>(table.LoadRecord(id));
    }

    TempDir dir;
    std::string path;
    platform::ManualClock clock;
    CRecordStore store;
    CDefectTable table{&document};
};

}  // namespace defecttest
