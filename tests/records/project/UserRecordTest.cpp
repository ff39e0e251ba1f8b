/*
 * Checks how a person record reads and writes its versioned stream, takes form input, builds names
 * and column texts, opens windows and stores itself in a project. Fields turns a record into a map
 * of texts, so one comparison covers many fields and a failure shows which one differs.
 * StreamOfVersion builds input for the layouts 256 to 267, and ExpectedOfVersion derives the
 * matching map from GoldenFields and DefaultFields; these have to change together. Later tests put
 * people in tables reached through a fake document, and two of them use a project file in a
 * temporary directory.
 */
#include "records/project/UserRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/RecordTable.h"
#include "core/containers/Dates.h"
#include "core/containers/FileStream.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "fakes/FakeDBDoc.h"
#include "fakes/FakeServices.h"
#include "records/project/UserGroupRecord.h"
#include "support/ByteBuilder.h"
#include "support/FailingFile.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Snapshot = std::map<std::string, std::string>;

// Names the table both in the project's store and in the tables built here; the two have to agree
// for a person to be stored and loaded again.
constexpr uint32_t kUser = FourCharCode("user");
constexpr uint32_t kGroup = FourCharCode("ugrp");

// The code of four characters given at run time.
uint32_t Code(const char* text) {
    // The first character lands in the top byte: "dfct" gives 0x64666374. The uint8_t casts keep a
    // character above 0x7F from being sign-extended over its neighbours. The length is not
    // checked, so the text needs four characters.
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

// Gives "1/-1/1" for a list with the common defaults. std::to_string ignores the hex mode of the
// stream in SettingsText, so a column of -1 stays readable.
std::string SortText(const ListSortSettings& s) {
    return std::to_string(s.sortColumn) + "/" + std::to_string(s.secondarySortColumn) + "/" +
           std::to_string(s.direction);
}

// Puts the settings on one line so that a snapshot can hold them under a single key. Expected
// texts are made with this same function, so its format may change freely as long as each field
// stays in it.
std::string SettingsText(const UserListSettings& s) {
    std::ostringstream out;
    // The option bytes at the end are converted to int so that they print as digits even if their
    // type is a character type.
    out << std::hex << s.defectFilterId << " " << s.secondId << " " << SortText(s.defects) << " "
        << s.defectsReserved << " " << SortText(s.customers) << " " << s.customersReserved << " "
        << SortText(s.users) << " " << s.usersReserved << " " << SortText(s.userGroups) << " "
        << s.userGroupsReserved << " " << SortText(s.testConfigs) << " "
        << s.testConfigsReserved << " " << SortText(s.reports) << " " << s.reportsReserved << " "
        << SortText(s.filters) << " " << s.filtersReserved << " " << SortText(s.tasks) << " "
        << int(s.soundAlert) << int(s.dialogAlert) << int(s.doubleClickEdits);
    return out.str();
}

// Lists the non-zero ids of the eight column lists, in the order in which the stream stores them.
// Zero ids are passed over: the 'user' list of a new person has ten elements but gives
// "user:1,2,11, ".
std::string ColumnsText(const CUserRecord& record) {
    std::string text;
    for (const char* code : {"dfct", "user", "ugrp", "scfg", "dflt", "rprt", "task", "cust"}) {
        // The result is not checked for null, so each code above has to be one that the record
        // knows.
        const CSerializableArray* list = record.GetColumnArray(Code(code));
        text += code;
        text += ":";
        // Positions start at 1, so Count() itself is the last valid one.
        for (uint32_t i = 1; i <= list->Count(); ++i) {
            uint32_t id = 0;
            list->GetAt(i, &id);
            if (id != 0) text += std::to_string(id) + ",";
        }
        text += " ";
    }
    return text;
}

// Every field of a person as text.
Snapshot Fields(CUserRecord& record) {
    // The keys are shared with GoldenFields, ExpectedOfVersion and the case table of the form
    // codes, where at() throws for a key not set here. A new field of the record needs an entry
    // here before the stream tests can notice it.
    Snapshot f;
    std::string text;
    f["deleted"] = record.IsDeleted() ? "1" : "0";
    record.GetFirstName(f["first"]);
    record.GetLastName(f["last"]);
    record.GetLoginName(f["login"]);
    record.GetPassword(f["password"]);
    // GetText may give null, and a std::string must not be built from a null pointer.
    f["notes"] = record.GetNotes().GetText() != nullptr ? record.GetNotes().GetText() : "";
    for (int i = 0; i < 2; ++i) {
        record.GetPhoneNumber(i, text);
        f["phone" + std::to_string(i)] = std::to_string(record.GetPhoneType(i)) + " " + text;
    }
    f["group"] = std::to_string(record.GetGroupId());
    UserListSettings settings;
    record.GetListSettings(settings);
    f["settings"] = SettingsText(settings);
    f["logout"] = std::to_string(record.GetLastLogout());
    std::array<CUserRecord::ReportFont, 3> fonts;
    record.GetReportFonts(fonts);
    // The map creates an empty text on first use, so the three fonts can be appended directly.
    for (const auto& font : fonts) f["fonts"] += font.face + " " + std::to_string(font.size) + ";";
    f["beta"] = record.IsBetaSite() ? "1" : "0";
    record.GetCompany(f["company"]);
    record.GetAddress(f["address"]);
    f["emailType"] = std::to_string(record.GetEmailType());
    record.GetEmailAddress(f["email"]);
    record.GetConfiguration().GetName(text);
    std::string speed;
    record.GetConfiguration().GetCpuSpeed(speed);
    // A computer without name and speed gives a single blank, which is what tests expect for a
    // configuration that was not read.
    f["configuration"] = text + " " + speed +
                         (record.GetConfiguration().HasVirtualMemory() ? " vm" : "");
    f["nameOrder"] = std::to_string(record.GetNameOrder());
    f["bits"] = std::to_string(record.GetNotificationBits());
    f["customer"] = record.IsCustomer() ? "1" : "0";
    f["rows"] = std::to_string(record.GetRowsPerPage());
    f["filter"] = std::to_string(record.GetMailFilterId());
    f["columns"] = ColumnsText(record);
    std::string host, account, password;
    record.GetPop3Host(host);
    record.GetPop3Account(account);
    record.GetPop3Password(password);
    // The separating blanks stay when host, account and password are empty, so a new person gives
    // "off", four blanks and "10 ack seq".
    f["mail"] = std::string(record.IsMailImportEnabled() ? "on " : "off ") + host + " " +
                account + " " + password + " " + std::to_string(record.GetMailCheckInterval()) +
                (record.GetAcknowledgeSubmitter() ? " ack" : "") +
                (record.GetUseSequenceNumber() ? " seq" : "");
    return f;
}

// The person of user-267.hex.
UserListSettings GoldenSettings() {
    // The task list and the two alerts stay at their defaults, because the stream of a person does
    // not carry them.
    UserListSettings s;
    s.defectFilterId = 0x01020304;
    s.secondId = 0x05060708;
    s.defects = {0x0111, 0x0112, 0x0113};
    s.defectsReserved = 0x21222324;
    s.customers = {0x0131, 0x0132, 0x0133};
    s.customersReserved = 0x41424344;
    s.users = {0x0151, -2, 2};
    s.usersReserved = 0x51525354;
    s.userGroups = {0x0161, 0x0162, 0x0163};
    s.userGroupsReserved = 0x61626364;
    s.testConfigs = {0x0171, 0x0172, 0x0173};
    s.testConfigsReserved = 0x71727374;
    s.reports = {0x0181, 0x0182, 0x0183};
    s.reportsReserved = 0x81828384;
    s.filters = {0x0191, 0x0192, 0x0193};
    // The settings block keeps the upper 16 bits of this value, so the lower ones are zero after a
    // read.
    s.filtersReserved = 0x91920000;
    // The default is 1, so a reader that misses this byte is noticed.
    s.doubleClickEdits = 0;
    return s;
}

Snapshot GoldenFields() {
    // Name order 0 and the empty 'ugrp' list are real stored values; the defaults would be 1 and
    // the columns 1, 2 and 3.
    return {
        {"deleted", "1"},
        {"first", "Ann"},
        {"last", "Lee"},
        {"login", "ann"},
        {"password", "key"},
        {"notes", "Notes"},
        {"phone0", "3 555"},
        {"phone1", "5 777"},
        {"group", "7"},
        {"settings", SettingsText(GoldenSettings())},
        {"logout", std::to_string(0x0B0C0D0E)},
        {"fonts", "Times 10;Courier 12;Geneva 14;"},
        {"beta", "1"},
        {"company", "Velmora"},
        {"address", "1 Main St\rTown"},
        {"emailType", "4"},
        {"email", "ann@x.org"},
        {"configuration", "PC 66 vm"},
        {"nameOrder", "0"},
        {"bits", "13"},
        {"customer", "1"},
        {"rows", "50"},
        {"filter", "9"},
        {"columns", "dfct:1,3, user:2, ugrp: scfg:4, dflt:2, rprt:1, task:5, cust:1,9, "},
        {"mail", "on pop.x ann pw 3"},
    };
}

// What a new person holds.
Snapshot DefaultFields() {
    // Taken from a live record, so that the version tests follow a changed default.
    // NewPersonHasTheDefaults is the place that checks literal values.
    fakes::FakeDBDoc document;
    CUserRecord record(&document);
    return Fields(record);
}

// The settings block of the golden person, with bytes 14 to 23 holding values nobody may read.
Bytes BlockWithJunkCopies() {
    // The junk replaces the reserved value of the defect list and the sort values of the customer
    // list, 4 + 6 bytes. A reader that used them would give 0xEEEEEEEE where 0x21222324, or the
    // default before version 263, is expected.
    Bytes block = ByteBuilder()
        .U32(0x01020304).U32(0x05060708).U16(0x0111).U16(0x0112).U16(0x0113)
        .Fill(0xEE, 10)
        .U32(0x41424344).U16(0x0151).U16(0xFFFE).U16(2).U32(0x51525354)
        .U16(0x0161).U16(0x0162).U16(0x0163).U32(0x61626364)
        .U16(0x0171).U16(0x0172).U16(0x0173).U32(0x71727374)
        .U16(0x0181).U16(0x0182).U16(0x0183).U32(0x81828384)
        .U16(0x0191).U16(0x0192).U16(0x0193).U16(0x9192)
        .Take();
    // A fatal ASSERT_ would not compile here, because it returns without a value.
    EXPECT_EQ(block.size(), kListSettingsBlockSize);
    return block;
}

// Appends one stored list: two header values, the second being the count, and then the ids. {1, 3}
// takes 8 + 2 * 4 = 16 bytes, and an empty list takes just the 8 of its header.
ByteBuilder& ColumnList(ByteBuilder& bytes, std::vector<uint32_t> ids) {
    bytes.U32(4).U32(uint32_t(ids.size()));
    for (uint32_t id : ids) bytes.U32(id);
    return bytes;
}

// The golden person in the layout of version layout, written with version.
Bytes StreamOfVersion(uint16_t layout, uint16_t version) {
    // The layout decides which parts are present, while version is just the number written in
    // front, so a test can pair a complete body with a number that the reader refuses. Later
    // layouts add parts, some of them in the middle. Two only change how a value is stored: 264
    // for the notes, 266 for login name and password.
    ByteBuilder b;
    b.U16(version);
    // The deleted mark comes before the names, so it moves everything behind it by one byte.
    if (layout >= 258) b.U8(1);
    b.PString("Ann").PString("Lee");
    if (layout >= 266) {
        // The stored form of the login name and the password; it has to read back as the same
        // "ann" and "key" that older layouts hold as plain text.
        b.PString("\x71\x74\x70\x62").PString("\x7C\x7F\x67\x6C");
    } else {
        b.PString("ann").PString("key");
    }
    if (layout >= 264) {
        b.String16("Notes");
    } else {
        b.String8("Notes");
    }
    b.U8(3).PString("555").U8(5).PString("777").U32(7).Bytes(BlockWithJunkCopies());
    if (layout >= 257) b.U8(0);
    b.U32(0x0B0C0D0E);
    if (layout >= 259) {
        // All three faces come first and then the three sizes, not face and size in pairs.
        b.PString("Times").PString("Courier").PString("Geneva").U16(10).U16(12).U16(14);
    }
    if (layout >= 260) {
        b.U8(1).PString("Velmora").PString("1 Main St\rTown").U16(4).PString("ann@x.org");
    }
    if (layout >= 261) {
        // The computer's own stream. It begins with a version number of its own, 258, which does
        // not depend on the person's version.
        b.U16(258).U8(0).PString("PC").Fill(0, 4).PString("66").Fill(0, 7).U8(1)
            .Fill(0, 8).U8(0).U8(1);
    }
    if (layout >= 262) b.U16(0);
    // The last four values are the real copies of what BlockWithJunkCopies fills with junk, so
    // streams before 263 have no usable values for them.
    if (layout >= 263) b.U32(13).U16(1).U32(0x21222324).U16(0x0131).U16(0x0132).U16(0x0133);
    if (layout >= 265) {
        b.U16(50).U32(9);
        // The order of the lists is part of the layout: dfct, user, ugrp, scfg, dflt, rprt, task,
        // cust.
        ColumnList(b, {1, 3});
        ColumnList(b, {2});
        ColumnList(b, {});
        ColumnList(b, {4});
        ColumnList(b, {2});
        ColumnList(b, {1});
        ColumnList(b, {5});
        ColumnList(b, {1, 9});
    }
    if (layout >= 267) {
        b.U16(5).PString("pop.x").PString("ann").PString("pw").U16(1).U16(3).U16(0).U16(0);
    }
    return b.Take();
}

// What the golden person of layout reads as: the groups the layout lacks at their defaults.
Snapshot ExpectedOfVersion(uint16_t layout) {
    // Starts with the golden values and puts back the default of each part that the layout lacks.
    // For 260 the company stays "Velmora", while configuration, name order, mail and others go
    // back to defaults. 264 and 266 need no step, because they lack nothing that the next layout
    // adds to the fields.
    Snapshot expected = GoldenFields();
    const Snapshot defaults = DefaultFields();
    const auto keep = [&](const char* key) { expected[key] = defaults.at(key); };
    UserListSettings settings = GoldenSettings();
    // The snapshot holds the settings as one text, so single values are changed in the structure
    // and turned into text at the end.
    if (layout < 257) settings.doubleClickEdits = 1;
    if (layout < 258) keep("deleted");
    if (layout < 259) keep("fonts");
    if (layout < 260) {
        for (const char* key : {"beta", "company", "address", "emailType", "email"}) keep(key);
    }
    if (layout < 261) keep("configuration");
    if (layout < 262) keep("nameOrder");
    if (layout < 263) {
        keep("bits");
        keep("customer");
        settings.defectsReserved = 0;
        // The settings block has junk in this place, and the default has to win over it.
        settings.customers = ListSortSettings{};
    }
    if (layout < 265) {
        for (const char* key : {"rows", "filter", "columns"}) keep(key);
    }
    if (layout < 267) keep("mail");
    expected["settings"] = SettingsText(settings);
    return expected;
}

// A person whose every field differs from the golden one and the defaults.
void FillOther(CUserRecord& record) {
    // Prepares a record for a second read. Name order 5, bits 31 and filter 42 can be told apart
    // from the golden 0, 13 and 9, so a test sees whether a value was kept or read.
    record.SetFirstName("Old");
    record.SetLastName("Name");
    record.SetLoginName("old");
    record.SetPassword("oldpw");
    record.SetNotes("old notes");
    record.SetPhoneNumber(0, "1");
    record.SetPhoneType(1, 4);
    record.SetGroupId(99);
    record.SetCompany("Old Co");
    record.SetEmailType(2);
    record.SetNameOrder(5);
    record.SetNotificationBits(0x1F);
    record.SetCustomer(true);
    record.SetMailFilterId(42);
    record.SetPop3Host("old.host");
    record.SetMailCheckInterval(1);
}

// A person whose stream cannot be written whole.
class UnwritableUser : public CUserRecord {
public:
    using CUserRecord::CUserRecord;
    // The exception from the failing file leaves before the last line, so the caller's file
    // receives nothing. Replacing Write is enough to make SerializeToMemory, Clone and AddRecord
    // fail, as the tests below show.
    void Write(CFileStream& file) override {
        FailingFile failing(20);
        CUserRecord::Write(failing);
        file.Write(failing.GetData(), failing.GetLength());
    }
};

// A group: only its name matters here.
class NamedRecord : public CUserGroupRecord {
public:
    // A group is looked up through the table that holds it, so it needs no owner, just an id and a
    // name.
    NamedRecord(uint32_t id, const std::string& name) : CUserGroupRecord(nullptr) {
        SetId(id);
        SetName(name);
    }
};

// The table 'user' as the project keeps it: it builds people from stored bodies, and counts its
// write-backs.
class UserTable : public CRecordTable {
public:
    explicit UserTable(IDBDoc* owner) : CRecordTable(kUser, owner) {}
    // A null body gives null, not a person with default values.
    CRecord* CreateRecordFromBuffer(const uint8_t* body, size_t length) override {
        return body != nullptr ? new CUserRecord(Owner(), body, length) : nullptr;
    }
    CRecord* CreateRecord() override { return new CUserRecord(Owner()); }
    // Counts before passing the call on, so a write-back that fails is counted as well.
    DBStatus UpdateRecord(CRecord* record) override {
        ++updates;
        return CRecordTable::UpdateRecord(record);
    }
    int updates = 0;
};

// Places a person in the table directly instead of through AddRecord, so the table needs no store.
// The result is the same pointer the table holds, and the caller can go on using it.
CUserRecord* AddUser(CRecordTable& table, IDBDoc* owner, const std::string& login,
                     bool deleted = false) {
    auto* record = new CUserRecord(owner);
    record->SetLoginName(login);
    record->SetDeleted(deleted);
    // The elements of the list are pointers, so it is given the address of the pointer: one
    // element, at the end.
    table.InsertAt(1, CObjectList::kEndIndex, &record);
    return record;
}

// Where the owned configuration begins in a stream of the golden person.
size_t ConfigurationOffset(const Bytes& body) {
    // Searching for the start of the configuration spares the tests from adding up the parts in
    // front of it. If it is not found, the check fails but the function still returns the size of
    // the body, which is no valid index.
    const Bytes start = ByteBuilder().U16(258).U8(0).PString("PC").Take();
    const auto found = std::search(body.begin(), body.end(), start.begin(), start.end());
    EXPECT_NE(found, body.end());
    return size_t(found - body.begin());
}

// ---- Stream -------------------------------------------------------------------------------------

TEST(UserRecordTest, NewPersonHasTheDefaults) {
    fakes::FakeDBDoc document;
    CUserRecord record(&document);
    const Snapshot f = Fields(record);
    // Each of the two phones has a type of its own from the start, and no number yet.
    EXPECT_EQ(f.at("phone0"), "1 ");
    EXPECT_EQ(f.at("phone1"), "2 ");
    EXPECT_EQ(f.at("fonts"), "Arial 9;Arial 9;Arial 9;");
    EXPECT_EQ(f.at("settings"), SettingsText(UserListSettings{}));
    EXPECT_EQ(f.at("nameOrder"), "1");
    EXPECT_EQ(f.at("bits"), "1");
    EXPECT_EQ(f.at("emailType"), "1");
    EXPECT_EQ(f.at("rows"), "20");
    EXPECT_EQ(f.at("logout"), "0");
    EXPECT_EQ(f.at("configuration"), " ");
    EXPECT_EQ(f.at("columns"),
              "dfct:1,2,4,5,6, user:1,2,11, ugrp:1,2,3, scfg:1,2,3, dflt:1,2, rprt:1,2,3, "
              "task:1,2,4,5,3, cust:1,5,9,10, ");
    EXPECT_EQ(f.at("mail"), "off    10 ack seq");
    // Seven of the ten elements are zero and do not show in the text above, so the real length is
    // checked here.
    EXPECT_EQ(record.GetColumnArray(FourCharCode("user"))->Count(), 10u);
    // An unknown code gives null, not an empty list.
    EXPECT_EQ(record.GetColumnArray(FourCharCode("misc")), nullptr);
}

TEST(UserRecordTest, ReadsEachVersionWithTheDefaultsOfWhatItLacks) {
    // Each version gets a new record, so the parts its stream lacks are expected at the values of
    // a new person.
    for (uint16_t version = 256; version <= 267; ++version) {
        SCOPED_TRACE(version);
        const Bytes body = StreamOfVersion(version, version);
        fakes::FakeDBDoc document;
        CUserRecord record(&document, body.data(), body.size());
        EXPECT_EQ(Fields(record), ExpectedOfVersion(version));
    }
}

TEST(UserRecordTest, ReloadOfAnOlderStreamResetsWhatItLacks) {
    const Bytes body = StreamOfVersion(256, 256);
    fakes::FakeDBDoc document;
    CUserRecord record(&document);
    // The record is filled first, unlike in the test before. What version 256 lacks must now be
    // reset by the reader itself, since the values of a new person are gone.
    FillOther(record);
    UserListSettings settings;
    // Version 256 has no place for these values; after the read they have to be back at 0 and
    // 1/-1/1.
    settings.defectsReserved = 77;
    settings.customers = {4, 5, 2};
    record.SetListSettings(settings);
    CMemoryFile file(body.data(), body.size());
    record.ReadStream(file);
    Snapshot expected = ExpectedOfVersion(256);
    // Rows and columns are copied from the record under test, which takes them out of the
    // comparison: this test does not say what a reload does with them.
    expected["rows"] = Fields(record).at("rows");
    expected["columns"] = Fields(record).at("columns");
    EXPECT_EQ(Fields(record), expected);
}

TEST(UserRecordTest, VersionOutsideTheRangeChangesNothing) {
    // The numbers just below and just above the accepted range of 256 to 267. The body itself is a
    // complete one of layout 267, so the number alone is the reason for refusing it.
    for (const uint16_t version : {uint16_t(255), uint16_t(268)}) {
        SCOPED_TRACE(version);
        const Bytes body = StreamOfVersion(267, version);
        fakes::FakeDBDoc document;
        CUserRecord record(&document);
        FillOther(record);
        const Snapshot before = Fields(record);
        CMemoryFile file(body.data(), body.size());
        record.Read(file);
        EXPECT_EQ(Fields(record), before);
    }
}

TEST(UserRecordTest, GoldenStreamReadsEveryFieldAndWritesBackTheSameBytes) {
    const Bytes golden = ReadGoldenFile("user-267.hex");
    fakes::FakeDBDoc document;
    CUserRecord record(&document, golden.data(), golden.size());
    EXPECT_EQ(Fields(record), GoldenFields());

    std::vector<uint8_t> written;
    // A reader and a writer that share a mistake would agree with each other, so the bytes are
    // compared with the file as well.
    ASSERT_TRUE(record.SerializeToMemory(written));
    EXPECT_EQ(written, golden);
}

TEST(UserRecordTest, ConfigurationOfAnUnknownVersionStopsTheReader) {
    Bytes body = StreamOfVersion(267, 267);
    const size_t at = ConfigurationOffset(body);
    // Changes the low byte of the configuration's version, from 0x0102 to 0x0103. The parts before
    // it must still be read, and those after it must not.
    body[at + 1] = 0x03;  // 259
    fakes::FakeDBDoc document;
    CUserRecord record(&document, body.data(), body.size());
    const Snapshot f = Fields(record);
    EXPECT_EQ(f.at("company"), "Velmora");
    EXPECT_EQ(f.at("configuration"), " ");
    // The stream holds 0 here, so the default 1 shows that the reader stopped.
    EXPECT_EQ(f.at("nameOrder"), "1");
    EXPECT_EQ(f.at("mail"), DefaultFields().at("mail"));
}

TEST(UserRecordTest, StreamThatEndsEarlyKeepsWhatItNoLongerHolds) {
    const Bytes whole = StreamOfVersion(267, 267);
    // Cut inside the owned configuration: nothing after it is read.
    const size_t cut = ConfigurationOffset(whole) + 10;
    fakes::FakeDBDoc document;
    CUserRecord record(&document);
    FillOther(record);
    CMemoryFile file(whole.data(), cut);
    record.Read(file);
    const Snapshot f = Fields(record);
    EXPECT_EQ(f.at("email"), "ann@x.org");
    // These values come from FillOther. A stream that ends early keeps what the record held,
    // whereas a complete stream of an older version resets it to the default.
    EXPECT_EQ(f.at("nameOrder"), "5");
    EXPECT_EQ(f.at("bits"), "31");
    EXPECT_EQ(f.at("filter"), "42");
}

TEST(UserRecordTest, OverLongStoredTextsAreCutAndTheNextFieldsReadRight) {
    const std::string longName(40, 'n');
    const std::string longCompany(100, 'c');
    // Version 260 is the first with a company and an e-mail address. The name is cut from 40
    // characters to 32 and the company from 100 to 63, but the reader has to step over the full
    // stored length, or the fields behind them would be read from the wrong place.
    Bytes body = ByteBuilder()
        .U16(260).U8(0).PString(longName).PString("Lee").PString("ann").PString("key")
        .String8("").U8(1).PString("").U8(2).PString("").U32(0).Bytes(BlockWithJunkCopies())
        .U8(1).U32(0).PString("A").PString("B").PString("C").U16(9).U16(9).U16(9)
        .U8(0).PString(longCompany).PString("addr").U16(2).PString("e@x")
        .Take();
    CUserRecord record(nullptr, body.data(), body.size());
    std::string text;
    record.GetFirstName(text);
    EXPECT_EQ(text, longName.substr(0, 32));
    record.GetCompany(text);
    EXPECT_EQ(text, longCompany.substr(0, 63));
    record.GetEmailAddress(text);
    EXPECT_EQ(text, "e@x");
}

TEST(UserRecordTest, ColumnIdsKeepOnlyTheirLowHalf) {
    Bytes body = StreamOfVersion(265, 265);
    // The 'dfct' list's first element, 0x00000001, stored with a high half.
    const Bytes head = StreamOfVersion(264, 264);
    // Layout 265 only appends to 264, so the length of a 264 stream is the offset at which the new
    // parts begin.
    const size_t first = head.size() + 2 + 4 + 8;  // rows, filter, the list's header
    // The stored element becomes 0x12340001, of which 0x0001 is kept.
    body[first] = 0x12;
    body[first + 1] = 0x34;
    CUserRecord record(nullptr, body.data(), body.size());
    uint32_t id = 0;
    record.GetColumnArray(FourCharCode("dfct"))->GetAt(1, &id);
    EXPECT_EQ(id, 1u);
}

TEST(UserRecordTest, FailedWritePassesOnAndCloneGivesNull) {
    fakes::FakeDBDoc document;
    UnwritableUser record(&document);
    std::vector<uint8_t> stream;
    // SerializeToMemory lets the exception through, while Clone turns the same failure into a null
    // result that its callers have to check.
    EXPECT_THROW(record.SerializeToMemory(stream), CFileException);
    EXPECT_EQ(record.Clone(), nullptr);
}

TEST(UserRecordTest, CloneCopiesEveryFieldButNotTheId) {
    const Bytes golden = ReadGoldenFile("user-267.hex");
    fakes::FakeDBDoc document;
    CUserRecord record(&document, golden.data(), golden.size());
    // Not zero, so that the 0 of the copy proves that the id was left behind.
    record.SetId(12);
    const std::unique_ptr<CUserRecord> copy = record.Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Id(), 0u);
    EXPECT_EQ(copy->Owner(), &document);
    EXPECT_EQ(Fields(*copy), GoldenFields());
}

TEST(UserRecordTest, PasswordThatCannotBeScrambledIsRefusedByTheSetters) {
    CUserRecord record(nullptr);
    record.SetPassword("kept");
    // A refused password leaves the earlier one in place. The empty password is accepted by this
    // setter, although the form code PWRD answers an empty text with 3 and keeps the old one.
    EXPECT_FALSE(record.SetPassword("\xFF"));
    EXPECT_FALSE(record.SetLoginName("\xFF"));
    std::string text;
    record.GetPassword(text);
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(record.SetPassword(""));
    record.GetPassword(text);
    EXPECT_EQ(text, "");
}

// ---- Form codes ---------------------------------------------------------------------------------

TEST(UserRecordTest, SetFieldByCode) {
    // Of the status values, 0 means that the text was taken, 2 that it was refused, and 3 goes
    // with an empty text.
    struct Case {
        const char* code;
        std::string text;
        int16_t status;
        const char* field;     // the snapshot field that shows the effect
        std::string expected;  // its value afterwards
    };
    // What status 3 does depends on the code: MLAS clears its bit, 5 to 4, while ETYP, FILT and
    // PWRD keep the old value. UGRP answers an empty text with 2 instead. MLED sets its bit, 5 to
    // 7. ETYP takes 8 but neither 0 nor 9, and PTP1 takes 5 but neither 0 nor 6.
    const std::vector<Case> cases = {
        {"FNAM", "Bo", 0, "first", "Bo"},
        {"LNAM", "", 3, "last", ""},
        {"COMP", std::string(100, 'c'), 0, "company", std::string(63, 'c')},
        {"ADDR", "a\rb", 0, "address", "a\rb"},
        {"EADR", "x@y", 0, "email", "x@y"},
        {"NOTE", "hello", 0, "notes", "hello"},
        {"PNM2", "123", 0, "phone1", "2 123"},
        {"UGRP", "0", 2, "group", "3"},
        {"UGRP", "", 2, "group", "3"},
        {"UGRP", "5", 0, "group", "5"},
        {"MLAS", "", 3, "bits", "4"},
        {"MLED", "on", 0, "bits", "7"},
        {"ETYP", "9", 2, "emailType", "2"},
        {"ETYP", "0", 2, "emailType", "2"},
        {"ETYP", "", 3, "emailType", "2"},
        {"ETYP", " 8", 0, "emailType", "8"},
        {"PTP1", "0", 2, "phone0", "1 "},
        {"PTP1", "6", 2, "phone0", "1 "},
        {"PTP1", "5", 0, "phone0", "5 "},
        {"BETA", "1", 0, "beta", "1"},
        {"BETA", "yes", 0, "beta", "0"},
        {"FILT", "", 3, "filter", "6"},
        {"FILT", "11", 0, "filter", "11"},
        {"PWRD", "", 3, "password", "secret"},
        {"PWRD", "\xFF", 2, "password", "secret"},
        {"PWRD", "new", 0, "password", "new"},
        {"UNAM", "\xFF", 2, "login", "me"},
        {"CPUS", "66", 0, "configuration", " 66"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " \"" + c.text + "\"");
        // A new record for each case keeps the cases independent. The values set below are the
        // ones a refused text has to leave behind, such as group 3 or filter 6.
        CUserRecord record(nullptr);
        record.SetGroupId(3);
        record.SetNotificationBits(5);
        record.SetEmailType(2);
        record.SetMailFilterId(6);
        record.SetPassword("secret");
        record.SetLoginName("me");
        EXPECT_EQ(record.SetFieldByCode(Code(c.code), c.text), c.status);
        EXPECT_EQ(Fields(record).at(c.field), c.expected);
    }
}

TEST(UserRecordTest, LoginNameOfAnotherLivePersonIsRefusedIgnoringCase) {
    fakes::FakeDBDoc document;
    CRecordTable users(kUser, &document);
    // A person knows the document and not the table, so the search for an equal login name works
    // only once the table has been added here.
    document.AddTable(users);
    AddUser(users, &document, "Alice");
    AddUser(users, &document, "gone", true);
    CUserRecord* me = AddUser(users, &document, "me");

    // Without regard to case this is the name of the live "Alice", so the status is 2 and the
    // login stays "me".
    EXPECT_EQ(me->SetFieldByCode(FourCharCode("UNAM"), "ALICE"), 2);
    std::string login;
    me->GetLoginName(login);
    EXPECT_EQ(login, "me");
    // The person called "gone" is marked as deleted, which makes the name free again.
    EXPECT_EQ(me->SetFieldByCode(FourCharCode("UNAM"), "Gone"), 0);
    me->GetLoginName(login);
    EXPECT_EQ(login, "Gone");
    EXPECT_EQ(me->SetFieldByCode(FourCharCode("UNAM"), "ME"), 0);  // its own name
    EXPECT_EQ(me->SetFieldByCode(FourCharCode("UNAM"), ""), 3);
}

TEST(UserRecordTest, UnknownCodeChangesNothing) {
    CUserRecord record(nullptr);
    const Snapshot before = Fields(record);
    EXPECT_EQ(record.SetFieldByCode(FourCharCode("ZZZZ"), "x"), 1);
    EXPECT_EQ(Fields(record), before);
}

TEST(UserRecordTest, ClearFormFlagsClearsThePageCheckBoxes) {
    CUserRecord user(nullptr);
    user.SetNotificationBits(0x1F);
    user.SetBetaSite(true);
    // The same page number stands for different boxes. For a user, page 2 clears the notification
    // bits except one and leaves the beta mark; for a customer it clears the beta mark and leaves
    // the bits.
    user.ClearFormFlags(2);
    EXPECT_EQ(user.GetNotificationBits(), CUserRecord::kOnlyAssignedToMe);
    EXPECT_TRUE(user.IsBetaSite());

    CUserRecord customer(nullptr);
    customer.SetCustomer(true);
    customer.SetNotificationBits(0x1F);
    customer.SetBetaSite(true);
    customer.ClearFormFlags(2);
    EXPECT_FALSE(customer.IsBetaSite());
    EXPECT_EQ(customer.GetNotificationBits(), 0x1Fu);

    // A reference to the customer's own configuration, so the effect of ClearFormFlags can be seen
    // through it.
    CSystemRecord& computer = customer.GetConfiguration();
    computer.SetMultipleMonitors(true);
    computer.SetVirtualMemory(true);
    computer.SetCdRom(true, "cd");
    computer.SetPrinter(true, "lp");
    // Page 3 clears the mark for several monitors but leaves virtual memory and the CD-ROM as they
    // are.
    customer.ClearFormFlags(3);
    EXPECT_FALSE(computer.HasMultipleMonitors());
    EXPECT_TRUE(computer.HasVirtualMemory());
    bool present = false;
    std::string model;
    computer.GetCdRom(present, model);
    EXPECT_TRUE(present);
    // Page 4 clears the marks of CD-ROM and printer. The model text "cd" stays, so a device that
    // is ticked again still has its name.
    customer.ClearFormFlags(4);
    computer.GetCdRom(present, model);
    EXPECT_FALSE(present);
    EXPECT_EQ(model, "cd");
    computer.GetPrinter(present, model);
    EXPECT_FALSE(present);
}

// ---- Names and columns --------------------------------------------------------------------------

TEST(UserRecordTest, DisplayNameFollowsTheDocumentsNameOrder) {
    fakes::FakeDBDoc document;
    CUserRecord record(&document);
    record.SetFirstName("Ann");
    record.SetLastName("Lee");
    std::string text;
    // The order is read from the document at the time of the call. The record has a name order
    // too, 1 for a new person, but the text follows the document's 0.
    document.nameOrder = 0;
    record.GetDisplayName(text);
    EXPECT_EQ(text, "Ann Lee");
    document.nameOrder = 1;
    record.GetName(text);
    EXPECT_EQ(text, "Lee, Ann");
    // With one name missing the separator goes as well, in both orders.
    record.SetFirstName("");
    record.GetLastFirstName(text);
    EXPECT_EQ(text, "Lee");
    record.GetFirstLastName(text);
    EXPECT_EQ(text, "Lee");
}

TEST(UserRecordTest, NameThatDoesNotFitIsLeftOutWithItsSeparator) {
    CUserRecord record(nullptr);
    const std::string last(32, 'L');
    record.SetLastName(last);
    record.SetFirstName(std::string(32, 'F'));
    std::string text;
    // Together the names would need 32 + 2 + 32 = 66 characters here and 65 with a single blank
    // below. Both are too long, so the second name is dropped whole and not cut.
    record.GetLastFirstName(text);
    EXPECT_EQ(text, last);
    record.GetFirstLastName(text);
    EXPECT_EQ(text, std::string(32, 'F'));
    record.SetFirstName(std::string(29, 'F'));  // 32 + 2 + 29 = 63 fits
    record.GetLastFirstName(text);
    EXPECT_EQ(text, last + ", " + std::string(29, 'F'));
}

TEST(UserRecordTest, ColumnTexts) {
    fakes::FakeDBDoc document;
    document.nameOrder = 0;
    CUserRecord record(&document);
    record.SetFirstName("Ann");
    record.SetLastName("Lee");
    record.SetPhoneType(0, 3);
    record.SetPhoneNumber(0, "555");
    record.SetPhoneNumber(1, "777");
    record.SetCompany("Velmora");
    record.SetAddress("a\r\nb");
    record.SetBetaSite(true);
    record.SetEmailType(4);
    record.SetEmailAddress("ann@x.org");
    // Column 2 is "None" because no group is set. Column 4 gets "Fax" from the default type 2 of
    // the second phone. In column 6 \r and \n each become a semicolon, so a line end of two
    // characters gives two.
    const std::vector<std::pair<uint16_t, std::string>> columns = {
        {1, "Ann Lee"}, {2, "None"},    {3, "Home: 555"}, {4, "Fax: 777"},  {5, "Velmora"},
        {6, "a;;b"},    {7, "Yes"},     {8, "ccMail"},    {9, "ann@x.org"},
    };
    std::string text;
    for (const auto& [column, expected] : columns) {
        SCOPED_TRACE(column);
        EXPECT_TRUE(record.GetFieldText(column, text, nullptr));
        EXPECT_EQ(text, expected);
    }
    record.SetAddress("\nx");
    record.GetFieldText(6, text, nullptr);
    EXPECT_EQ(text, ";x");
    record.SetBetaSite(false);
    record.GetFieldText(7, text, nullptr);
    EXPECT_EQ(text, "No");
    for (const uint16_t column : {10, 11}) {  // no defect table: no defects
        EXPECT_TRUE(record.GetFieldText(column, text, nullptr));
        EXPECT_EQ(text, "0");
    }
    for (const uint16_t column : {0, 12}) {
        // The text is filled first to show that a column outside 1 to 11 also empties it, besides
        // returning false.
        text = "x";
        EXPECT_FALSE(record.GetFieldText(column, text, nullptr));
        EXPECT_EQ(text, "");
    }
}

TEST(UserRecordTest, StoredTypeOutOfRangeShowsNoTypeText) {
    // Form codes refuse types outside the range, but a stream can hold them: here 9 for the first
    // phone and 12 for the e-mail address. The lookup of the type text has to give nothing for
    // them.
    Bytes body = ByteBuilder()
        .U16(260).U8(0).PString("A").PString("B").PString("").PString("")
        .String8("").U8(9).PString("555").U8(0).PString("").U32(0).Bytes(BlockWithJunkCopies())
        .U8(1).U32(0).PString("A").PString("B").PString("C").U16(9).U16(9).U16(9)
        .U8(0).PString("").PString("").U16(12).PString("")
        .Take();
    CUserRecord record(nullptr, body.data(), body.size());
    std::string text;
    record.GetFieldText(3, text, nullptr);
    // The separator stays even though the type has no text.
    EXPECT_EQ(text, ": 555");
    record.GetFieldText(8, text, nullptr);
    EXPECT_EQ(text, "");
}

TEST(UserRecordTest, GroupNameIsTheGroupsOrNone) {
    fakes::FakeDBDoc document;
    CRecordTable groups(kGroup, &document);
    document.AddTable(groups);
    // Id 5 is a live group, 6 a deleted one, and 0 and 8 match no group in the table. Only the
    // live group shows its name.
    CRecord* testers = new NamedRecord(5, "Testers");
    groups.InsertAt(1, CObjectList::kEndIndex, &testers);
    CRecord* gone = new NamedRecord(6, "Gone");
    gone->SetDeleted(true);
    groups.InsertAt(1, CObjectList::kEndIndex, &gone);

    CUserRecord record(&document);
    std::string text;
    for (const auto& [id, expected] : std::vector<std::pair<uint32_t, std::string>>{
             {0, "None"}, {5, "Testers"}, {6, "None"}, {8, "None"}}) {
        SCOPED_TRACE(id);
        record.SetGroupId(id);
        record.GetGroupName(text);
        EXPECT_EQ(text, expected);
        record.GetFieldText(2, text, nullptr);
        EXPECT_EQ(text, expected);
    }
    // Without an owner there is no table to search, so even an id that exists gives "None".
    CUserRecord ownerless(nullptr);
    ownerless.SetGroupId(5);
    ownerless.GetGroupName(text);
    EXPECT_EQ(text, "None");
}

// ---- Windows ------------------------------------------------------------------------------------

TEST(UserRecordTest, OpensTheCustomerOrUserWindow) {
    // Not handed to the records, so it has to be there before the first window call and live until
    // the requests have been checked.
    fakes::FakeServices services;
    fakes::FakeDBDoc document;
    CUserRecord customer(&document);
    customer.SetCustomer(true);
    CUserRecord user(&document);

    customer.OpenEditWindow();
    user.OpenViewWindow();

    const auto& opened = services.recordWindows.openedWindows;
    ASSERT_EQ(opened.size(), 2u);
    // The customer mark decides the kind of window and the method called decides the mode. The
    // requests are listed in the order of the calls.
    EXPECT_EQ(opened[0].kind, RecordWindowKind::kCustomer);
    EXPECT_EQ(opened[0].mode, RecordWindowMode::kEdit);
    EXPECT_EQ(opened[0].records, std::vector<CRecord*>{&customer});
    EXPECT_EQ(opened[1].kind, RecordWindowKind::kUser);
    EXPECT_EQ(opened[1].mode, RecordWindowMode::kView);
    for (const auto& request : opened) {
        EXPECT_EQ(request.document, document.document);
        EXPECT_EQ(request.position, 1);
        EXPECT_EQ(request.value, 1);
    }
}

TEST(UserRecordTest, OpensNoWindowWithoutDocumentOrOwner) {
    fakes::FakeServices services;
    fakes::FakeDBDoc document;
    // One record has an owner that gives no document, the other has no owner at all; both calls
    // have to return quietly.
    document.document = nullptr;
    CUserRecord withoutDocument(&document);
    CUserRecord withoutOwner(nullptr);
    withoutDocument.OpenEditWindow();
    withoutOwner.OpenViewWindow();
    EXPECT_TRUE(services.recordWindows.openedWindows.empty());
}

// ---- A project file -----------------------------------------------------------------------------

struct ProjectFile {
    // The path is built from dir, so dir has to be declared first. Members are destroyed in
    // reverse order, so the store goes before the directory that contains its file.
    ProjectFile() : path(dir.File("Project.knr")) {
        EXPECT_EQ(store.Create(path, 1), dbNoError);
        EXPECT_EQ(store.CreateTable(kUser, "Users"), dbNoError);
    }
    TempDir dir;
    std::string path;
    CRecordStore store;
};

TEST(UserRecordTest, WriteBacksStoreOnceEachAndReload) {
    ProjectFile project;
    fakes::FakeDBDoc document;
    UserTable users(&document);
    // Both links are needed: the store receives the records, and the document lets a person find
    // this table when it writes itself back.
    users.SetStore(&project.store);
    document.AddTable(users);
    auto* record = static_cast<CUserRecord*>(users.CreateRecord());
    record->SetLoginName("ann");
    record->SetPassword("key");
    const DBStatus added = users.AddRecord(record);
    // The table takes the person over only when AddRecord succeeds. After a failure it is deleted
    // here, before the assertion leaves the test.
    if (added != dbNoError) delete record;
    ASSERT_EQ(added, dbNoError);

    // The manual clock stands still, so the stamp and the later GetNowSeconds give the same
    // number.
    platform::ManualClock clock(1'200'000'000);
    EXPECT_EQ(record->StampLastLogout(clock), dbNoError);
    // The count is 1 and not 2, because AddRecord does not go through UpdateRecord.
    EXPECT_EQ(users.updates, 1);
    uint32_t now = 0;
    GetNowSeconds(&now, clock);
    EXPECT_EQ(record->GetLastLogout(), now);

    UserListSettings settings;
    settings.defectFilterId = 17;
    settings.users = {3, 4, 2};
    EXPECT_EQ(record->SetListSettings(settings), dbNoError);
    // One write-back for the whole structure, however many of its values have changed.
    EXPECT_EQ(users.updates, 2);

    // A second table starts with no records of its own, so what it holds after LoadAll was built
    // from the stored bodies.
    UserTable reloaded(&document);
    reloaded.SetStore(&project.store);
    reloaded.LoadAll(true);
    ASSERT_EQ(reloaded.Count(), 1u);
    auto* loaded = static_cast<CUserRecord*>(reloaded.RecordAt(1));
    EXPECT_EQ(loaded->GetLastLogout(), now);
    UserListSettings read;
    loaded->GetListSettings(read);
    // The whole structure can be equal because the two changed parts are carried by the stream and
    // the rest are defaults.
    EXPECT_EQ(read, settings);
    std::string text;
    loaded->GetLoginName(text);
    EXPECT_EQ(text, "ann");
    loaded->GetPassword(text);
    EXPECT_EQ(text, "key");
}

TEST(UserRecordTest, WriteBackWithoutTableStoresNothing) {
    CUserRecord ownerless(nullptr);
    // The status says that nothing was stored, yet the record keeps the new value, as the check of
    // the settings shows.
    EXPECT_EQ(ownerless.SetDoubleClickEdits(0), dbNotOpen);
    UserListSettings settings;
    ownerless.GetListSettings(settings);
    EXPECT_EQ(settings.doubleClickEdits, 0);
    fakes::FakeDBDoc document;
    CUserRecord tableless(&document);
    EXPECT_EQ(tableless.StampLastLogout(), dbNotOpen);
}

TEST(UserRecordTest, PersonThatCannotBeWrittenIsNotStored) {
    ProjectFile project;
    fakes::FakeDBDoc document;
    UserTable users(&document);
    users.SetStore(&project.store);
    // May live on the stack, because a failed AddRecord leaves the person with the caller.
    UnwritableUser record(&document);
    // The table turns the exception of the failed write into a status, and the person must not
    // appear in its list either.
    EXPECT_EQ(users.AddRecord(&record), dbOutOfMemory);
    EXPECT_EQ(users.Count(), 0u);
}

}  // namespace
