/*
 * Exercises the user group record and its table through GoogleTest, from default values, import by
 * field code and the versioned byte stream to members, filters, windows and sorting. Streams are
 * built by StreamOfVersion or a ByteBuilder and read into a group, and Fields then turns the group
 * into a text map, so an item that changed by accident shows up next to the one under test.
 * Records find their table through the document they are given as owner, which is why tests call
 * AddTable on a FakeDBDoc before asking a record for anything that needs a lookup or a write.
 * AddGroup puts a record into a table without touching a store, while tests that need real storage
 * pair AddRecord with a ProjectFile.
 */
#include "records/project/UserGroupRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/RecordTable.h"
#include "core/containers/FileStream.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "fakes/FakeDBDoc.h"
#include "fakes/FakeServices.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "support/ByteBuilder.h"
#include "support/FailingFile.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Snapshot = std::map<std::string, std::string>;

constexpr uint32_t kGroupTable = FourCharCode("ugrp");

// Joins the ids in list order, so a comparison checks the order and any duplicates as well as the
// contents. An empty list gives an empty string.
std::string ListText(const CSerializableArray& list) {
    std::string text;
    // The list counts from 1, so the loop includes Count() itself.
    for (uint32_t i = 1; i <= list.Count(); ++i) {
        uint32_t id = 0;
        list.GetAt(i, &id);
        if (i > 1) text += ",";
        text += std::to_string(id);
    }
    return text;
}

// "3,4,6,7,...": the numbers first..last without those left out.
std::string RangeText(int first, int last, std::vector<int> leftOut = {}) {
    std::string text;
    for (int n = first; n <= last; ++n) {
        if (std::find(leftOut.begin(), leftOut.end(), n) != leftOut.end()) continue;
        // Testing the text rather than n > first matters when the first number is left out:
        // RangeText(1, 3, {1}) must give "2,3", not ",2,3".
        if (!text.empty()) text += ",";
        text += std::to_string(n);
    }
    return text;
}

// Every item of a group as text.
Snapshot Fields(CUserGroupRecord& group) {
    Snapshot f;
    f["deleted"] = group.IsDeleted() ? "1" : "0";
    // Indexing the map creates the entry, and the getter fills that string in place.
    group.GetName(f["name"]);
    group.GetDescription(f["description"]);
    group.GetNotes(f["notes"]);
    f["members"] = ListText(group.GetMembers());
    f["disabled"] = ListText(group.GetDisabledRights());
    f["popups"] = group.GetIncludeInPopups() ? "1" : "0";
    f["filter"] = std::to_string(group.GetFilterId());
    f["own"] = group.IsLimitedToOwnDefects() ? "1" : "0";
    return f;
}

// The values that StreamOfVersion(259) encodes, and that group-259.hex must decode to; all three
// have to change together. The ids are out of order, so a read that sorted them would fail, and
// 258 (0x0102) needs two bytes, so a lost or swapped byte would show.
Snapshot GoldenFields() {
    return {{"deleted", "1"},       {"name", "Testers"},  {"description", "QA"},
            {"notes", "a\rb"},      {"members", "5,258,9"}, {"disabled", "4,1"},
            {"popups", "0"},        {"filter", "12"},     {"own", "1"}};
}

// A group with a value of its own in every item, none of them the golden group's.
void FillOther(CUserGroupRecord& group) {
    group.SetName("Old");
    group.SetDescription("old description");
    group.SetNotes("old notes");
    // The text lists the rights that stay enabled. Naming 1 to 66 out of 67 leaves "67" as the
    // whole disabled list, which differs from the golden "4,1".
    group.SetFieldByCode(FourCharCode("SCMD"), RangeText(1, 66));  // disables 67
    group.SetIncludeInPopups(true);
    group.SetFilterId(7);
    group.SetLimitedToOwnDefects(false);
}

// The stream of the golden group as a version writes it (the items it lacks left out).
Bytes StreamOfVersion(uint16_t version) {
    ByteBuilder b;
    b.U16(version);
    if (version >= 257) b.U8(1);
    b.PString("Testers").PString("QA").PString("a\rb");
    // Members 5, 258 and 9: a leading 4, the count of 3, then the ids. The rights list below has
    // the same layout with a count of 2.
    b.U32(4).U32(3).U32(5).U32(258).U32(9);
    b.U32(4).U32(2).U32(4).U32(1);
    if (version >= 258) b.U16(0);
    if (version >= 259) b.U32(12).U16(1);
    return b.Take();
}

// A group whose stream cannot be written whole.
class UnwritableGroup : public CUserGroupRecord {
public:
    using CUserGroupRecord::CUserGroupRecord;
    void Write(CFileStream& file) override {
        FailingFile failing(12);
        // When this call throws, the copy into the real file below is skipped and the exception
        // reaches the caller.
        CUserGroupRecord::Write(failing);
        file.Write(failing.GetData(), failing.GetLength());
    }
};

// The group table, counting its write-backs.
class CountingGroupTable : public CUserGroupTable {
public:
    using CUserGroupTable::CUserGroupTable;
    DBStatus UpdateRecord(CRecord* record) override {
        // Counted before the base call, so an attempt that fails counts too. Adding a record does
        // not pass through here: AddRecord followed by two AddUser calls leaves the count at 2.
        ++updates;
        return CUserGroupTable::UpdateRecord(record);
    }
    int updates = 0;
};

// Inserts the record directly, so it works on a table that has no store and leaves the id for the
// caller to set. The group goes to the end of the table, and the returned pointer is for further
// setup and comparison.
CUserGroupRecord* AddGroup(CRecordTable& table, IDBDoc* owner, const std::string& name,
                           const std::string& description = {}, bool popups = true) {
    auto* group = new CUserGroupRecord(owner);
    group->SetName(name);
    group->SetDescription(description);
    group->SetIncludeInPopups(popups);
    table.InsertAt(1, CObjectList::kEndIndex, &group);
    return group;
}

// An empty project file in a temporary directory, with the group table already created. The order
// of the members counts: path is built from dir, so dir must come first, and store is destroyed
// before the directory it lives in.
struct ProjectFile {
    ProjectFile() : path(dir.File("Project.knr")) {
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_EQ(store.Create(path, 1), dbNoError);
        EXPECT_EQ(store.CreateTable(kGroupTable, "User Groups"), dbNoError);
    }
    TempDir dir;
    std::string path;
    CRecordStore store;
};

// ---- The record ---------------------------------------------------------------------------------

TEST(UserGroupRecordTest, NewGroupHasTheDefaults) {
    CUserGroupRecord group(nullptr);
    const Snapshot expected = {{"deleted", "0"}, {"name", ""},    {"description", ""},
                               {"notes", ""},    {"members", ""}, {"disabled", ""},
                               {"popups", "1"},  {"filter", "0"}, {"own", "0"}};
    EXPECT_EQ(Fields(group), expected);
    // An empty buffer counts as a new group, not as a damaged one.
    CUserGroupRecord fromNothing(nullptr, 0, nullptr);
    EXPECT_EQ(Fields(fromNothing), expected);
    EXPECT_FALSE(fromNothing.IsDamaged());
}

TEST(UserGroupRecordTest, SetFieldByCode) {
    struct Case {
        const char* code;
        std::string text;
        // In these cases 0 means the text was taken and 3 that it was empty. Empty text still
        // takes effect for SCMD, INCL and NAME: it disables every right, clears the flag or
        // empties the name. FILT answers 2 to an empty text, 0 or a negative number and keeps its
        // old id. PWRD answers 1 and changes nothing.
        int16_t status;
        Snapshot changed;  // the items that change
    };
    const std::string all = RangeText(1, 67);
    // SCMD names the rights that stay enabled, and the disabled list becomes the rest of 1 to 67.
    // In "67,,1, 3,-2" the empty part and -2 are dropped and the space before 3 is harmless, which
    // leaves 1, 3 and 67 enabled. "0,68,x" has no number in range, so all 67 end up disabled.
    // Over-long texts are cut and still answer 0: a name at 32 bytes, notes at 255.
    const std::vector<Case> cases = {
        {"SCMD", "1,2,5", 0, {{"disabled", RangeText(1, 67, {1, 2, 5})}}},
        {"SCMD", "", 3, {{"disabled", all}}},
        {"SCMD", "0,68,x", 0, {{"disabled", all}}},
        {"SCMD", "67,,1, 3,-2", 0, {{"disabled", RangeText(1, 67, {1, 3, 67})}}},
        {"FILT", "0", 2, {}},
        {"FILT", "", 2, {}},
        {"FILT", "-3", 2, {}},
        {"FILT", "12", 0, {{"filter", "12"}}},
        {"INCL", "yes", 0, {{"popups", "0"}}},
        {"INCL", "", 3, {{"popups", "0"}}},
        {"INCL", "1", 0, {}},
        {"DAUS", "1", 0, {{"own", "1"}}},
        {"DAUS", "0", 0, {}},
        {"NAME", std::string(40, 'n'), 0, {{"name", std::string(32, 'n')}}},
        {"NAME", "", 3, {{"name", ""}}},
        {"DESC", "Quality", 0, {{"description", "Quality"}}},
        {"NOTE", std::string(300, 'x'), 0, {{"notes", std::string(255, 'x')}}},
        {"AVAL", "1", 0, {}},
        {"INGP", "", 3, {}},
        {"PWRD", "1", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " \"" + c.text.substr(0, 12) + "\"");
        CUserGroupRecord group(nullptr);
        FillOther(group);
        Snapshot expected = Fields(group);
        // Makes sure the starting list differs from what every SCMD case expects, so none of them
        // can pass without a change.
        EXPECT_EQ(expected.at("disabled"), "67");
        for (const auto& [item, value] : c.changed) expected[item] = value;
        // Packs the four characters with the first in the highest byte, so "SCMD" becomes
        // 0x53434D44. The uint8_t casts keep a character with its top bit set from spreading sign
        // bits into the others.
        const uint32_t code = uint32_t(uint8_t(c.code[0])) << 24 |
                              uint32_t(uint8_t(c.code[1])) << 16 |
                              uint32_t(uint8_t(c.code[2])) << 8 | uint8_t(c.code[3]);
        EXPECT_EQ(group.SetFieldByCode(code, c.text), c.status);
        EXPECT_EQ(Fields(group), expected);
    }
}

TEST(UserGroupRecordTest, ClearFormFlagsClearsOnlyTheBoxesOfItsPage) {
    // Page 1 owns the popup box and page 3 the own-defects box. Pages 0, 2 and 4 check that a form
    // without either box leaves both flags set.
    for (int16_t page : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(page);
        CUserGroupRecord group(nullptr);
        group.SetIncludeInPopups(true);
        group.SetLimitedToOwnDefects(true);
        group.ClearFormFlags(page);
        EXPECT_EQ(group.GetIncludeInPopups(), page != 1);
        EXPECT_EQ(group.IsLimitedToOwnDefects(), page != 3);
    }
}

TEST(UserGroupRecordTest, FieldTexts) {
    CUserGroupRecord group(nullptr);
    group.SetName("Testers");
    group.SetDescription("QA");
    std::string text = "junk";
    EXPECT_TRUE(group.GetFieldText(1, text, nullptr));
    EXPECT_EQ(text, "Testers");
    EXPECT_TRUE(group.GetFieldText(2, text, nullptr));
    EXPECT_EQ(text, "QA");
    EXPECT_TRUE(group.GetFieldText(3, text, nullptr));
    EXPECT_EQ(text, "Yes");
    group.SetIncludeInPopups(false);
    EXPECT_TRUE(group.GetFieldText(3, text, nullptr));
    EXPECT_EQ(text, "No");
    // A column past the last one answers false and also empties the text, so the "No" from the
    // call before does not linger.
    EXPECT_FALSE(group.GetFieldText(4, text, nullptr));
    EXPECT_EQ(text, "");
}

// ---- Stream -------------------------------------------------------------------------------------

TEST(UserGroupRecordTest, GoldenStreamReadsEveryItemAndWritesBackTheSameBytes) {
    const Bytes golden = ReadGoldenFile("group-259.hex");
    // Ties the file to the builder: the tests that use StreamOfVersion(259) thereby work on the
    // same bytes as the stored golden stream.
    EXPECT_EQ(golden, StreamOfVersion(259));
    CUserGroupRecord group(golden.data(), golden.size(), nullptr);
    EXPECT_EQ(Fields(group), GoldenFields());
    EXPECT_FALSE(group.IsDamaged());

    Bytes written;
    ASSERT_TRUE(group.SerializeToMemory(written));
    EXPECT_EQ(written, golden);
}

TEST(UserGroupRecordTest, OlderVersionsGiveTheDefaultsOfWhatTheyLack) {
    struct Case {
        uint16_t version;
        Snapshot changed;  // from the golden group
    };
    const std::vector<Case> cases = {
        {256, {{"deleted", "0"}, {"popups", "1"}, {"filter", "0"}, {"own", "0"}}},
        {257, {{"popups", "1"}, {"filter", "0"}, {"own", "0"}}},
        {258, {{"filter", "0"}, {"own", "0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const Bytes body = StreamOfVersion(c.version);
        CUserGroupRecord group(body.data(), body.size(), nullptr);
        Snapshot expected = GoldenFields();
        for (const auto& [item, value] : c.changed) expected[item] = value;
        EXPECT_EQ(Fields(group), expected);
        EXPECT_FALSE(group.IsDamaged());
    }
}

TEST(UserGroupRecordTest, VersionOutsideTheRangeChangesNothingAndKeepsBothLists) {
    // 255 and 260 are the nearest values outside the accepted range of 256 to 259.
    for (uint16_t version : {255, 260}) {
        SCOPED_TRACE(version);
        Bytes body = StreamOfVersion(259);
        // The version is stored high byte first, so 260 becomes 01 04. The rest of the body stays
        // a valid version 259 stream, which leaves the version as the only reason to refuse it.
        body[0] = uint8_t(version >> 8);
        body[1] = uint8_t(version);
        CUserGroupRecord group(nullptr);
        FillOther(group);
        const Snapshot before = Fields(group);
        CMemoryFile file(body.data(), body.size());
        group.Read(file);
        EXPECT_EQ(Fields(group), before);
        EXPECT_EQ(Fields(group).at("disabled"), "67");
        EXPECT_TRUE(group.IsDamaged());
    }
}

TEST(UserGroupRecordTest, ListCountBeyondTheBodyEndsTheReadWithoutAllocatingIt) {
    // The member count claims 0x40000000 ids (4 GiB) in a body of a few bytes.
    const Bytes body = ByteBuilder()
        .U16(259).U8(0).PString("Huge").PString("").PString("")
        .U32(4).U32(0x40000000).U32(5)
        .U32(4).U32(1).U32(3)
        .U16(0).U32(12).U16(1)
        .Take();
    CUserGroupRecord group(nullptr);
    FillOther(group);
    Snapshot expected = Fields(group);
    CMemoryFile file(body.data(), body.size());
    group.Read(file);
    // Read up to the bad list, which keeps what it held; nothing after it.
    expected["name"] = "Huge";
    expected["description"] = "";
    expected["notes"] = "";
    // The body goes on with right 3, popups 0, filter 12 and own 1, but the group keeps 67, 1, 7
    // and 0 because reading stops at the member list.
    EXPECT_EQ(Fields(group), expected);
    EXPECT_TRUE(group.IsDamaged());

    // The same for the rights list.
    const Bytes rights = ByteBuilder()
        .U16(259).U8(0).PString("R").PString("").PString("")
        .U32(4).U32(1).U32(5)
        .U32(4).U32(0xFFFFFFFF).U32(3)
        .Take();
    CUserGroupRecord fresh(rights.data(), rights.size(), nullptr);
    // The member list was complete before the bad count, so it stays. The rights list falls back
    // to empty because this group was built fresh and had nothing to keep.
    EXPECT_EQ(Fields(fresh).at("members"), "5");
    EXPECT_EQ(Fields(fresh).at("disabled"), "");
    EXPECT_TRUE(fresh.IsDamaged());
}

TEST(UserGroupRecordTest, BodyCutShortKeepsWhatItNoLongerHolds) {
    const Bytes whole = StreamOfVersion(259);
    // The first two cuts stop within or right after the version. The last two remove one or both
    // bytes of the final flag, so half a flag must be treated like a missing one.
    for (size_t cut : {size_t(1), size_t(2), whole.size() - 2, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        CUserGroupRecord group(nullptr);
        FillOther(group);
        CMemoryFile file(whole.data(), cut);
        group.Read(file);
        EXPECT_TRUE(group.IsDamaged());
        // DAUS, the last item, is never made up from missing bytes.
        EXPECT_FALSE(group.IsLimitedToOwnDefects());
        // With a longer cut everything before the flag was read, so the golden rights and filter
        // have replaced those from FillOther, although the group counts as damaged.
        if (cut > 2) {
            EXPECT_EQ(Fields(group).at("disabled"), "4,1");
            EXPECT_EQ(group.GetFilterId(), 12u);
        }
    }
}

TEST(UserGroupRecordTest, OverLongStoredTextsAreCutAtACharacterBoundary) {
    // 31 letters and a two-byte character: cutting at 32 bytes would split it.
    const std::string name = std::string(31, 'n') + "\xC3\xA9" + "xyz";
    const Bytes body = ByteBuilder()
        .U16(259).U8(0).PString(name).PString(std::string(255, 'd')).PString("n")
        .U32(4).U32(1).U32(5).U32(4).U32(0).U16(1).U32(3).U16(0)
        .Take();
    CUserGroupRecord group(body.data(), body.size(), nullptr);
    // Shortening a text is not damage. The list, filter and flags after it are still read from
    // their right places, because the whole stored string is consumed.
    EXPECT_FALSE(group.IsDamaged());
    const Snapshot f = Fields(group);
    EXPECT_EQ(f.at("name"), std::string(31, 'n'));
    EXPECT_EQ(f.at("description"), std::string(255, 'd'));
    EXPECT_EQ(f.at("members"), "5");
    EXPECT_EQ(f.at("filter"), "3");
}

TEST(UserGroupRecordTest, FailedWritePassesOnStoresNothingAndCloneGivesNull) {
    ProjectFile project;
    fakes::FakeDBDoc document;
    CUserGroupTable groups(&document);
    groups.SetStore(&project.store);
    UnwritableGroup group(&document);
    Bytes stream;
    // The error surfaces differently by route: serializing throws, Clone answers null, and
    // AddRecord turns it into a status.
    EXPECT_THROW(group.SerializeToMemory(stream), CFileException);
    EXPECT_EQ(group.Clone(), nullptr);
    EXPECT_EQ(groups.AddRecord(&group), dbOutOfMemory);
    // A refused record is neither kept in the table nor written, so the group can live on the
    // stack here.
    EXPECT_EQ(groups.Count(), 0u);
    uint32_t count = 0;
    EXPECT_EQ(project.store.GetRecordCount(kGroupTable, count), dbNoError);
    EXPECT_EQ(count, 0u);
}

TEST(UserGroupRecordTest, CloneCopiesEveryItemButNotTheId) {
    const Bytes golden = ReadGoldenFile("group-259.hex");
    fakes::FakeDBDoc document;
    CUserGroupRecord group(golden.data(), golden.size(), &document);
    // A nonzero id, so the 0 expected from the copy shows that the id was left behind. The owner,
    // in contrast, is carried over.
    group.SetId(44);
    const auto copy = group.Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Fields(*copy), GoldenFields());
    EXPECT_EQ(copy->Id(), 0u);
    EXPECT_EQ(copy->Owner(), &document);
}

// ---- Members ------------------------------------------------------------------------------------

TEST(UserGroupRecordTest, AddUserPutsANewMemberFirstAndStoresTheGroupOnce) {
    ProjectFile project;
    fakes::FakeDBDoc document;
    CountingGroupTable groups(&document);
    groups.SetStore(&project.store);
    document.AddTable(groups);
    auto* group = static_cast<CUserGroupRecord*>(groups.CreateRecord());
    group->SetName("Testers");
    const DBStatus added = groups.AddRecord(group);
    // The table takes the record only when AddRecord succeeds. The delete has to come before the
    // ASSERT, which would leave the test and leak the group.
    if (added != dbNoError) delete group;
    ASSERT_EQ(added, dbNoError);

    EXPECT_EQ(group->AddUser(5), dbNoError);
    EXPECT_EQ(group->AddUser(9), dbNoError);
    EXPECT_EQ(groups.updates, 2);
    EXPECT_EQ(ListText(group->GetMembers()), "9,5");

    // A member already: neither a second entry nor a write.
    EXPECT_EQ(group->AddUser(5), dbNoError);
    EXPECT_EQ(groups.updates, 2);
    EXPECT_EQ(ListText(group->GetMembers()), "9,5");

    // A second table on the same store reads back what AddUser wrote, so the order "9,5" is shown
    // to be stored and not just held in memory.
    CUserGroupTable reloaded(&document);
    reloaded.SetStore(&project.store);
    reloaded.LoadAll(true);
    ASSERT_EQ(reloaded.Count(), 1u);
    EXPECT_EQ(ListText(static_cast<CUserGroupRecord*>(reloaded.RecordAt(1))->GetMembers()),
              "9,5");
}

TEST(UserGroupRecordTest, AddUserThatCannotBeStoredLeavesTheListAsItWas) {
    fakes::FakeDBDoc document;
    CountingGroupTable groups(&document);  // no store: every write answers 1013
    document.AddTable(groups);
    CUserGroupRecord* group = AddGroup(groups, &document, "Testers");
    ASSERT_EQ(group->AddUser(5), dbNotOpen);
    // The count of 1 shows that a write was tried and failed, rather than AddUser giving up
    // beforehand. The group without an owner has no table to write to and gets the same status.
    EXPECT_EQ(groups.updates, 1);
    EXPECT_EQ(ListText(group->GetMembers()), "");

    CUserGroupRecord ownerless(nullptr);
    EXPECT_EQ(ownerless.AddUser(5), dbNotOpen);
    EXPECT_FALSE(ownerless.IsMember(5));
}

TEST(UserGroupRecordTest, RemoveUserTakesEveryEntryOfTheUserAndStoresNothing) {
    // A stored list that names user 5 twice.
    const Bytes body = ByteBuilder()
        .U16(259).U8(0).PString("G").PString("").PString("")
        .U32(4).U32(4).U32(5).U32(8).U32(5).U32(2)
        .U32(4).U32(0).U16(1).U32(0).U16(0)
        .Take();
    fakes::FakeDBDoc document;
    CountingGroupTable groups(&document);
    document.AddTable(groups);
    CUserGroupRecord group(body.data(), body.size(), &document);
    // Both entries for user 5 go in one call, turning 5,8,5,2 into 8,2 with the order of the
    // others kept. The second call finds nothing and answers false.
    EXPECT_TRUE(group.RemoveUser(5));
    EXPECT_EQ(ListText(group.GetMembers()), "8,2");
    EXPECT_FALSE(group.RemoveUser(5));
    group.RemoveAllUsers();
    EXPECT_EQ(ListText(group.GetMembers()), "");
    // Removal changes only the group in memory, so a caller that wants it kept has to write the
    // group afterwards.
    EXPECT_EQ(groups.updates, 0);
}

// ---- The filter and the windows -----------------------------------------------------------------

TEST(UserGroupRecordTest, FilterRecordIsTheFilterOfTheIdWhenThereIsOne) {
    fakes::FakeDBDoc document;
    CUserGroupRecord group(&document);
    group.SetFilterId(12);
    EXPECT_EQ(group.GetFilterRecord(), nullptr);  // no filter table

    CFilterTable filters(&document);
    document.AddTable(filters);
    EXPECT_EQ(group.GetFilterRecord(), nullptr);  // no such filter
    CRecord* filter = new CFilterRecord(&document);
    filter->SetId(12);
    filters.InsertAt(1, CObjectList::kEndIndex, &filter);
    EXPECT_EQ(group.GetFilterRecord(), filter);
    // Filter id 0 means no filter, even while the table holds one.
    group.SetFilterId(0);
    EXPECT_EQ(group.GetFilterRecord(), nullptr);

    CUserGroupRecord ownerless(nullptr);
    ownerless.SetFilterId(12);
    EXPECT_EQ(ownerless.GetFilterRecord(), nullptr);
}

TEST(UserGroupRecordTest, OpensTheGroupWindowOnItselfAlone) {
    // No call is handed this object, yet the window requests arrive in it, so it must stay alive
    // as long as windows are opened.
    fakes::FakeServices services;
    fakes::FakeDBDoc document;
    CUserGroupRecord group(&document);
    group.OpenEditWindow();
    group.OpenViewWindow();
    // A reference to the live list, so the last check also sees requests made after this point.
    const auto& opened = services.recordWindows.openedWindows;
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].mode, RecordWindowMode::kEdit);
    EXPECT_EQ(opened[1].mode, RecordWindowMode::kView);
    for (const auto& request : opened) {
        EXPECT_EQ(request.kind, RecordWindowKind::kUserGroup);
        EXPECT_EQ(request.document, document.document);
        EXPECT_EQ(request.records, std::vector<CRecord*>{&group});
        EXPECT_EQ(request.position, 1);
        EXPECT_EQ(request.value, 1);
    }

    // Without a document behind the owner, or without an owner at all, the call does nothing: the
    // count stays at 2.
    document.document = nullptr;
    group.OpenEditWindow();
    CUserGroupRecord ownerless(nullptr);
    ownerless.OpenViewWindow();
    EXPECT_EQ(opened.size(), 2u);
}

// ---- The group of a user ------------------------------------------------------------------------

TEST(UserGroupRecordTest, UserAnswersFromTheGroupItNames) {
    fakes::FakeDBDoc document;
    CUserGroupTable groups(&document);
    document.AddTable(groups);
    CFilterTable filters(&document);
    document.AddTable(filters);
    CRecord* filter = new CFilterRecord(&document);
    filter->SetId(12);
    filters.InsertAt(1, CObjectList::kEndIndex, &filter);

    CUserGroupRecord* customers = AddGroup(groups, &document, "Customers");
    customers->SetId(3);
    customers->SetLimitedToOwnDefects(true);
    customers->SetFilterId(12);
    CUserGroupRecord* staff = AddGroup(groups, &document, "Staff");
    staff->SetId(4);
    CUserGroupRecord* gone = AddGroup(groups, &document, "Gone");
    gone->SetId(5);
    // GetGroupRecord still returns a deleted group, so its callers have to check the deleted flag
    // themselves, as the name lookup does by answering "None".
    gone->SetDeleted(true);
    gone->SetLimitedToOwnDefects(true);

    struct Case {
        uint32_t groupId;
        CUserGroupRecord* group;
        std::string name;
        bool own;
        CRecord* filter;
    };
    // Id 8 matches no group and acts like id 0: "None", no limit and no filter. Only a group that
    // is found can limit its user.
    const std::vector<Case> cases = {
        {0, nullptr, "None", false, nullptr},
        {3, customers, "Customers", true, filter},
        {4, staff, "Staff", false, nullptr},
        // A group on its way out still limits its members, but shows as none.
        {5, gone, "None", true, nullptr},
        {8, nullptr, "None", false, nullptr},
    };
    CUserRecord user(&document);
    std::string text;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groupId);
        user.SetGroupId(c.groupId);
        EXPECT_EQ(user.GetGroupRecord(), c.group);
        user.GetGroupName(text);
        EXPECT_EQ(text, c.name);
        user.GetFieldText(2, text, nullptr);
        EXPECT_EQ(text, c.name);
        EXPECT_EQ(user.IsLimitedToOwnDefects(), c.own);
        EXPECT_EQ(user.GetGroupFilter(), c.filter);
    }

    CUserRecord ownerless(nullptr);
    ownerless.SetGroupId(3);
    EXPECT_EQ(ownerless.GetGroupRecord(), nullptr);
    EXPECT_FALSE(ownerless.IsLimitedToOwnDefects());
    EXPECT_EQ(ownerless.GetGroupFilter(), nullptr);
}

TEST(UserGroupRecordTest, DamagedGroupLimitsItsMembersToTheirOwnDefects) {
    const Bytes whole = StreamOfVersion(259);
    fakes::FakeDBDoc document;
    CUserGroupTable groups(&document);
    document.AddTable(groups);
    // Cut before DAUS: the flag is unknown.
    CRecord* damaged = groups.CreateRecordFromBuffer(whole.data(), whole.size() - 2);
    damaged->SetId(3);
    groups.InsertAt(1, CObjectList::kEndIndex, &damaged);
    CUserRecord user(&document);
    user.SetGroupId(3);
    EXPECT_TRUE(user.IsLimitedToOwnDefects());
}

// ---- The table ----------------------------------------------------------------------------------

TEST(UserGroupTableTest, ColumnsAndFactories) {
    fakes::FakeDBDoc document;
    CUserGroupTable groups(&document);
    EXPECT_EQ(groups.TableCode(), kGroupTable);
    EXPECT_EQ(groups.PrimarySortField(), 1);
    EXPECT_EQ(groups.SecondarySortField(), CRecordTable::kNoSortField);
    EXPECT_EQ(groups.GetFieldCount(), 3);
    const std::vector<std::string> names = {"Name", "Description", "Users in Popups?"};
    // Columns count from 1, hence n - 1 into the list of names. Column 4 and column 0 below check
    // both sides of the range, which give an empty name.
    for (uint16_t n = 1; n <= 3; ++n) {
        std::string name;
        EXPECT_TRUE(groups.GetFieldName(n, name));
        EXPECT_EQ(name, names[n - 1]);
        FieldDescriptor descriptor;
        groups.GetFieldDescriptor(n, descriptor);
        EXPECT_EQ(descriptor.name, names[n - 1]);
        EXPECT_EQ(descriptor.flags, 0x81);
        EXPECT_EQ(descriptor.fieldId, n);
    }
    std::string name = "junk";
    EXPECT_FALSE(groups.GetFieldName(4, name));
    EXPECT_EQ(name, "");
    FieldDescriptor descriptor;
    groups.GetFieldDescriptor(0, descriptor);
    EXPECT_EQ(descriptor.name, "");
    EXPECT_EQ(descriptor.flags, 0);

    EXPECT_EQ(groups.CreateRecordFromBuffer(nullptr, 5), nullptr);
    // CreateRecord hands the record to the caller and does not insert it, so the test has to free
    // it.
    std::unique_ptr<CRecord> made(groups.CreateRecord());
    auto* group = dynamic_cast<CUserGroupRecord*>(made.get());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Owner(), &document);
}

TEST(UserGroupTableTest, TiesFallBackToTheSecondaryColumnOrTheName) {
    fakes::FakeDBDoc document;
    CUserGroupTable groups(&document);
    // The three groups are chosen to tie in different ways: a and b share a description, a and c
    // share a name apart from case and also the popup flag.
    CUserGroupRecord* a = AddGroup(groups, &document, "alpha", "same", true);
    CUserGroupRecord* b = AddGroup(groups, &document, "Beta", "same", false);
    CUserGroupRecord* c = AddGroup(groups, &document, "ALPHA", "other", true);

    struct Case {
        uint16_t primary;
        int16_t secondary;
        uint16_t direction;
        CUserGroupRecord* x;
        CUserGroupRecord* y;
        // The sign that CompareItems gives for x against y; swapping the two must turn it round,
        // which the loop checks as well.
        int expected;
    };
    const int16_t none = CRecordTable::kNoSortField;
    const uint16_t up = CRecordTable::kSortAscending;
    const uint16_t down = CRecordTable::kSortDescending;
    // The fallback to the name applies only without a secondary column. In {2, 3, up, a, b} the
    // descriptions tie and the popup flag decides: a is set and b clear, so a comes after with 1,
    // although its name alone would give -1.
    const std::vector<Case> cases = {
        {2, none, up, a, b, -1},    // same description: by name
        {2, none, down, a, b, 1},   // the name's answer turned
        {1, none, up, a, c, 0},     // names equal without case; no fallback on column 1
        {1, none, down, a, c, 0},   // a tie stays a tie when descending
        {2, 3, up, a, b, 1},        // same description: by the popup flag, not the name
        {2, 3, up, a, a, 0},
        {3, none, up, a, c, 0},     // same flag, names equal
        {3, none, up, a, b, 1},     // the set flag after the clear one
        {3, none, down, a, b, -1},
        {1, none, up, a, b, -1},
        {1, none, down, a, b, 1},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(std::to_string(t.primary) + "/" + std::to_string(t.secondary) + "/" +
                     std::to_string(t.direction));
        // The sort settings live in the table and outlast a case, so each case sets all three.
        groups.SetPrimarySortField(t.primary);
        groups.SetSecondarySortField(t.secondary);
        groups.SetSortDirection(t.direction);
        EXPECT_EQ(groups.CompareItems(t.x, t.y), t.expected);
        EXPECT_EQ(groups.CompareItems(t.y, t.x), -t.expected);
        EXPECT_EQ(CompareSharedRecordItems(groups, t.x, t.y), t.expected);
    }
    // An unknown column compares as equal instead of failing.
    EXPECT_EQ(groups.CompareByField(4, a, b), 0);
    // The last case left the table descending, so a null item sorts first even then.
    EXPECT_EQ(CompareSharedRecordItems(groups, nullptr, a), -1);
}

TEST(UserGroupTableTest, StoredGroupsLoadInNameOrder) {
    ProjectFile project;
    fakes::FakeDBDoc document;
    {
        CUserGroupTable groups(&document);
        groups.SetStore(&project.store);
        for (const char* name : {"delta", "Alpha", "charlie", "Bravo"}) {
            auto* group = static_cast<CUserGroupRecord*>(groups.CreateRecord());
            group->SetName(name);
            const DBStatus added = groups.AddRecord(group);
            if (added != dbNoError) delete group;
            ASSERT_EQ(added, dbNoError);
        }
    }
    CUserGroupTable loaded(&document);
    loaded.SetStore(&project.store);
    loaded.LoadAll(true);
    std::string order;
    for (uint32_t i = 1; i <= loaded.Count(); ++i) {
        std::string name;
        loaded.RecordAt(i)->GetName(name);
        order += name + " ";
    }
    EXPECT_EQ(order, "Alpha Bravo charlie delta ");
}

TEST(UserGroupTableTest, OpensTheGroupWindowOnTheSelection) {
    fakes::FakeServices services;
    fakes::FakeDBDoc document;
    CUserGroupTable groups(&document);
    CUserGroupRecord* a = AddGroup(groups, &document, "a");
    CUserGroupRecord* b = AddGroup(groups, &document, "b");
    // The table passes position and value on unchanged, whereas a record opening its own window
    // sends 1 for both.
    groups.OpenRecordWindow(RecordWindowMode::kAdd, {a, b}, 2, 0);
    const auto& opened = services.recordWindows.openedWindows;
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].kind, RecordWindowKind::kUserGroup);
    EXPECT_EQ(opened[0].mode, RecordWindowMode::kAdd);
    EXPECT_EQ(opened[0].records, (std::vector<CRecord*>{a, b}));
    EXPECT_EQ(opened[0].position, 2);
    EXPECT_EQ(opened[0].value, 0);
    EXPECT_EQ(opened[0].document, document.document);
}

}  // namespace
