/*
 * Checks list items, their byte stream and the tables that keep them sorted by order, using a real
 * project file in a temporary directory. The fixture creates four empty tables in the store; a
 * test attaches that store to a CListItemTable, changes the list, and compares the memory side
 * through Entries() and the file side through StoredCount(). Where a test must prove that data
 * survived, Reopen() closes and opens the store before a second table loads it. The stream tests
 * need no store and compare against bytes built by hand.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/containers/FileStream.h"
#include "core/services/Shell.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "platform/Clock.h"
#include "platform/Utf8.h"
#include "records/defects/ListItem.h"
#include "support/ByteBuilder.h"
#include "support/TempDir.h"

namespace {

// The same code names a table in the store and tells a CListItemTable which list it holds, so both
// sides of a test must use the same constant.
constexpr uint32_t kType = FourCharCode("type");
constexpr uint32_t kProd = FourCharCode("prod");
constexpr uint32_t kRpro = FourCharCode("rpro");
constexpr uint32_t kStat = FourCharCode("stat");

// One entry as a list shows it.
struct Entry {
    uint32_t id;
    int32_t order;
    std::string name;
    // Comparing whole vectors of entries also checks the sequence of the items, not just their
    // contents.
    bool operator==(const Entry&) const = default;
};

// GoogleTest finds this printer because it stands in the same namespace as Entry; without it a
// failed comparison would show raw bytes.
std::ostream& operator<<(std::ostream& out, const Entry& entry) {
    return out << "{" << entry.id << ", " << entry.order << ", \"" << entry.name << "\"}";
}

// The cast is unchecked, so the table must hold CListItem records. The index is a position in the
// sorted list, starting at 1, and not an id.
CListItem* ItemAt(const CRecordTable& table, uint32_t index) {
    return static_cast<CListItem*>(table.RecordAt(index));
}

std::vector<Entry> Entries(const CRecordTable& table) {
    std::vector<Entry> entries;
    // Positions run from 1 through Count(); an empty table skips the loop and gives an empty
    // vector.
    for (uint32_t i = 1; i <= table.Count(); ++i) {
        const CListItem* item = ItemAt(table, i);
        entries.push_back({item->Id(), item->GetOrder(), item->Name()});
    }
    return entries;
}

// Entries numbered 1, 2, ... by id and order.
std::vector<Entry> Numbered(const std::vector<std::string>& names) {
    // For example, {"Open", "Fixed"} gives {1, 1, "Open"} and {2, 2, "Fixed"}.
    std::vector<Entry> entries;
    for (size_t i = 0; i < names.size(); ++i) {
        entries.push_back({uint32_t(i + 1), int32_t(i + 1), names[i]});
    }
    return entries;
}

// The position in this list fixes both numbers: "Closed" stands fifth, so it has id 5 and order 5.
const std::vector<Entry> kStates = Numbered(
    {"Open", "Fixed", "Verify Failed", "Verify Passed", "Closed", "Re-opened"});

std::vector<uint8_t> StreamOf(CListItem& item) {
    std::vector<uint8_t> stream;
    // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function that
    // returns void.
    EXPECT_TRUE(item.SerializeToMemory(stream));
    return stream;
}

// Reads over an item that may already have values, unlike the constructor that takes bytes. The
// cut-stream test relies on this to see which old values stay.
void ReadInto(CListItem& item, const std::vector<uint8_t>& stream) {
    CMemoryFile file(stream.data(), stream.size());
    item.Read(file);
}

// A project file with the lists of types, products, reproducibility and states.
class ListItemTest : public testing::Test {
protected:
    ListItemTest() : store(clock, 60) {}

    // A fatal failure here makes GoogleTest skip the test body, so no test runs on a store that
    // lacks its tables.
    void SetUp() override {
        path = dir.File("Lists.knr");
        ASSERT_EQ(store.Create(path, 1), dbNoError);
        for (const uint32_t code : {kType, kProd, kRpro, kStat}) {
            std::string name;
            ASSERT_TRUE(GetTableDisplayName(code, name));
            ASSERT_EQ(store.CreateTable(code, name), dbNoError);
        }
    }

    // Asks the store itself and not a CListItemTable, so the answer is independent of what a list
    // holds in memory.
    uint32_t StoredCount(uint32_t code) {
        uint32_t count = 0;
        EXPECT_EQ(store.GetRecordCount(code, count), dbNoError);
        return count;
    }

    // A failed ASSERT_EQ leaves only this helper; the calling test goes on after it.
    void Reopen() {
        store.Close();
        ASSERT_EQ(store.Open(path), dbNoError);
    }

    // The order of these members matters. The store is built from the clock, so the clock must
    // come first, and since members are destroyed in reverse, the store goes before the directory
    // that holds its file.
    TempDir dir;
    std::string path;
    platform::ManualClock clock;
    CRecordStore store;
};

// ---- Lists on a project file ------------------------------------------------------------------

TEST_F(ListItemTest, DefaultListsAreStoredNumberedInTheirOrderAndLoadBackTheSame) {
    struct Case {
        uint32_t code;
        int stringList;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {kType, 20600,
         {"Crash - Data Loss", "Crash - No Data Loss", "Incorrect Functionality", "Cosmetic",
          "Feature Request"}},
        {kRpro, 23100, {"Always", "Sometimes", "Rarely", "Could Not", "I Didn't Try"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stringList);
        {
            // The writing table lives in its own block, so it is gone before the store is closed,
            // and the second table starts with nothing in memory.
            CListItemTable table(c.code, nullptr);
            table.SetStore(&store);
            EXPECT_EQ(table.AddDefaultItems(c.stringList), dbNoError);
            EXPECT_EQ(Entries(table), Numbered(c.names));
            // Checked while the table still exists: the items are in the store when
            // AddDefaultItems returns, not only once the table is destroyed.
            EXPECT_EQ(StoredCount(c.code), c.names.size());
        }
        Reopen();
        CListItemTable loaded(c.code, nullptr);
        loaded.SetStore(&store);
        loaded.LoadAll(true);
        EXPECT_EQ(Entries(loaded), Numbered(c.names));
        for (uint32_t i = 1; i <= loaded.Count(); ++i) EXPECT_FALSE(ItemAt(loaded, i)->IsDeleted());
    }
    // Neither case used the product list, so filling the other lists must have left it empty.
    EXPECT_EQ(StoredCount(kProd), 0u);

    // The defect reader counts on these two ids.
    CListItemTable reproducibility(kRpro, nullptr);
    reproducibility.SetStore(&store);
    reproducibility.LoadAll(true);
    std::string name;
    // This looks up an id, not a position. The ids come from the place in the default list, so
    // moving a text there would change what stored defects refer to.
    reproducibility.FindById(1)->GetName(name);
    EXPECT_EQ(name, "Always");
    reproducibility.FindById(4)->GetName(name);
    EXPECT_EQ(name, "Could Not");
}

TEST_F(ListItemTest, DefaultListEndsAtItsFirstMissingOrEmptyText) {
    struct Case {
        int stringList;
        size_t added;
    };
    const Case cases[] = {
        {65100, 0},  // no such list
        {65002, 0},  // its first text is empty
        {65000, 2},  // 65000 and 65001, then the empty 65002
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stringList);
        // The rows share one store, so the growth is compared and not the total. A row placed
        // after the last one would start with two records already stored.
        const uint32_t storedBefore = StoredCount(kProd);
        CListItemTable table(kProd, nullptr);
        table.SetStore(&store);
        // A list that is missing or starts empty is no error: the call still returns dbNoError and
        // adds nothing.
        EXPECT_EQ(table.AddDefaultItems(c.stringList), dbNoError);
        EXPECT_EQ(table.Count(), c.added);
        EXPECT_EQ(StoredCount(kProd) - storedBefore, c.added);
    }
}

TEST_F(ListItemTest, DefaultListThatCannotBeStoredSaysSoAndKeepsNothing) {
    CListItemTable table(kType, nullptr);  // no store attached
    EXPECT_EQ(table.AddDefaultItems(20600), dbNotOpen);
    // An item that could not be stored must not stay in memory either, or the list would show an
    // entry the file lacks.
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(StoredCount(kType), 0u);
}

TEST_F(ListItemTest, StateListIsTheSixFixedStatesWhateverTheFileHolds) {
    // Records an older program left under 'stat'.
    for (const char* stray : {"Open", "Waiting"}) {
        // The strays go straight into the store as raw streams, past any CListItemTable, the way
        // records already in a file would be found.
        CListItem item(nullptr);
        item.SetName(stray);
        item.SetOrder(9);
        const std::vector<uint8_t> stream = StreamOf(item);
        uint32_t id = 0;
        ASSERT_EQ(store.AddRecord(kStat, stream.data(), uint32_t(stream.size()), &id),
                  dbNoError);
    }

    CListItemTable states(kStat, nullptr);
    states.SetStore(&store);
    states.AddStateItems();
    EXPECT_EQ(Entries(states), kStates);
    // The two strays are still there and the six states were not added to them: the state list
    // neither reads nor changes the table in the file.
    EXPECT_EQ(StoredCount(kStat), 2u);

    // Since nothing is stored, the states need no store, whereas AddDefaultItems returns dbNotOpen
    // without one.
    CListItemTable withoutFile(kStat, nullptr);
    withoutFile.AddStateItems();
    EXPECT_EQ(Entries(withoutFile), kStates);
}

TEST_F(ListItemTest, StateListLeavesAnEmptyStateTableEmpty) {
    CListItemTable states(kStat, nullptr);
    states.SetStore(&store);
    states.AddStateItems();
    EXPECT_EQ(states.Count(), 6u);
    // The table with the six states still exists here, so this also shows that closing the store
    // does not write them.
    Reopen();
    EXPECT_EQ(StoredCount(kStat), 0u);
}

TEST_F(ListItemTest, DeletedMarkTravelsThroughTheFile) {
    {
        CListItemTable table(kType, nullptr);
        table.SetStore(&store);
        ASSERT_EQ(table.AddDefaultItems(20600), dbNoError);
        // Deleting in this way marks the record and keeps it: all five items load again below, and
        // id 2 carries the mark.
        ASSERT_EQ(table.DeleteRecord(table.FindById(2), true), dbNoError);
    }
    Reopen();
    CListItemTable loaded(kType, nullptr);
    loaded.SetStore(&store);
    loaded.LoadAll(true);
    // Fatal, because the loop below reads positions 1 to 5.
    ASSERT_EQ(loaded.Count(), 5u);
    for (uint32_t i = 1; i <= 5; ++i) {
        // Compares two truth values, so it fails both when id 2 has lost its mark and when another
        // item has gained one.
        EXPECT_EQ(ItemAt(loaded, i)->IsDeleted(), ItemAt(loaded, i)->Id() == 2) << i;
    }
}

// ---- The stream -------------------------------------------------------------------------------

TEST_F(ListItemTest, WriteGivesTheNewestStream) {
    CListItem item(nullptr);
    item.SetName("Cosmetic");
    item.SetOrder(4);
    // The layout is a version word (0x0101 is 257), a deleted byte, a length byte with the text,
    // and the order in four bytes. The length 8 of "Cosmetic" is written out here; PString stands
    // for both parts below.
    EXPECT_EQ(StreamOf(item), ByteBuilder()
                                  .U16(0x0101)
                                  .U8(0)
                                  .U8(8)
                                  .Text("Cosmetic")
                                  .U32(4)
                                  .Take());

    item.SetDeleted(true);
    item.SetOrder(-1);
    // Order -1 is stored as its two's complement bits, 0xFFFFFFFF.
    EXPECT_EQ(StreamOf(item),
              ByteBuilder().U16(257).U8(1).PString("Cosmetic").U32(0xFFFFFFFF).Take());
}

TEST_F(ListItemTest, StreamReadsBackWhatWasWritten) {
    CListItem item(nullptr);
    // The longest name one length byte can describe, together with the lowest order, so a length
    // or a sign handled wrongly would show.
    item.SetName(std::string(255, 'n'));
    item.SetOrder(INT32_MIN);
    item.SetDeleted(true);
    const std::vector<uint8_t> stream = StreamOf(item);

    CListItem back(stream.data(), stream.size(), nullptr);
    EXPECT_EQ(back.Name(), item.Name());
    EXPECT_EQ(back.GetOrder(), INT32_MIN);
    EXPECT_TRUE(back.IsDeleted());
}

TEST_F(ListItemTest, Version256StreamHasNoDeletedFlag) {
    // The name follows the version word directly. A reader that expected the flag here would take
    // the length byte 9 of "Sometimes" for it and then read 'S' as the length.
    const std::vector<uint8_t> stream =
        ByteBuilder().U16(256).PString("Sometimes").U32(2).Take();
    CListItem item(stream.data(), stream.size(), nullptr);
    EXPECT_EQ(item.Name(), "Sometimes");
    EXPECT_EQ(item.GetOrder(), 2);
    EXPECT_FALSE(item.IsDeleted());
}

TEST_F(ListItemTest, UnknownVersionOrMissingFieldLeavesTheItemAsItWas) {
    // Offsets for the cuts below: version 0 to 1, flag 2, name length 3, "Other" 4 to 8, order 9
    // to 12. So 6 bytes end after "Ot", and 9 bytes end right after the name.
    const std::vector<uint8_t> whole = ByteBuilder().U16(257).U8(1).PString("Other").U32(3).Take();
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        bool deleted;
        std::string name;
        int32_t order;
    };
    // Versions 255 and 258 lie just outside the two that are read, and change nothing. In a known
    // version each field is taken once it is whole, and fields before the cut stay changed: with
    // half a name the item is already marked deleted but is still called "Keep".
    const Case cases[] = {
        {"255", ByteBuilder().U16(255).U8(1).PString("Other").U32(3).Take(), false, "Keep", 7},
        {"258", ByteBuilder().U16(258).U8(1).PString("Other").U32(3).Take(), false, "Keep", 7},
        {"empty", {}, false, "Keep", 7},
        {"half a version", {0x01}, false, "Keep", 7},
        {"no flag", {whole.begin(), whole.begin() + 2}, false, "Keep", 7},
        {"half a name", {whole.begin(), whole.begin() + 6}, true, "Keep", 7},
        {"no order", {whole.begin(), whole.begin() + 9}, true, "Other", 7},
        {"half an order", {whole.begin(), whole.end() - 1}, true, "Other", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CListItem item(nullptr);
        // These values differ from the stream's "Other" and 3, so an untouched field can be told
        // from one that was read.
        item.SetName("Keep");
        item.SetOrder(7);
        ReadInto(item, c.stream);
        EXPECT_EQ(item.IsDeleted(), c.deleted);
        EXPECT_EQ(item.Name(), c.name);
        EXPECT_EQ(item.GetOrder(), c.order);
    }
}

TEST_F(ListItemTest, WriteFailureReachesTheCaller) {
    // A CMemoryFile over a constant block can be read but not written, so writing the item throws,
    // and Write must let the exception through.
    const uint8_t block[16] = {};
    CMemoryFile readOnly(block, sizeof block);
    CListItem item(nullptr);
    item.SetName("Cosmetic");
    EXPECT_THROW(item.Write(readOnly), CFileException);
}

// ---- Names ------------------------------------------------------------------------------------

TEST_F(ListItemTest, SetNameCutsToTheShortStringWithoutSplittingACharacter) {
    auto repeat = [](const std::string& text, int times) {
        std::string result;
        for (int i = 0; i < times; ++i) result += text;
        return result;
    };
    struct Case {
        std::string name;
        size_t kept;
    };
    // The limit is 255 bytes, and a character that would cross it is dropped whole. That keeps 127
    // two-byte characters (254), 85 three-byte ones (255) and 63 four-byte ones (252); with "x" in
    // front the last case keeps 253.
    const Case cases[] = {
        {std::string(300, 'x'), 255},
        {std::string(255, 'x'), 255},
        {repeat("\xC3\xA9", 150), 254},              // two-byte characters
        {repeat("\xE2\x82\xAC", 100), 255},          // three-byte characters, ending on 255
        {repeat("\xF0\x9F\x98\x80", 70), 252},       // four-byte characters
        {"x" + repeat("\xF0\x9F\x98\x80", 70), 253},
        {std::string(300, '\xE9'), 255},             // not UTF-8: cut at the limit
        {std::string("Fix\0ed", 6), 3},              // a name ends at NUL
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        CListItem item(nullptr);
        item.SetName(c.name);
        EXPECT_EQ(item.Name(), c.name.substr(0, c.kept));
        // Only valid input can be expected to stay valid; the run of \xE9 bytes was never UTF-8
        // and has no character boundary to respect.
        if (platform::IsValidUtf8(c.name)) {
            EXPECT_TRUE(platform::IsValidUtf8(item.Name()));
        }

        std::string shown;
        item.GetName(shown);
        EXPECT_EQ(shown, item.Name());
    }
}

// ---- Order ------------------------------------------------------------------------------------

TEST_F(ListItemTest, ItemsCompareBySignedOrder) {
    struct Case {
        int32_t a, b;
        int expected;
    };
    // The rows with -1 and the two extremes catch a wrong comparison: unsigned, -1 would be the
    // largest order, and a 32-bit subtraction of INT32_MAX from INT32_MIN would wrap round to 1.
    // The result must be exactly -1, 0 or 1.
    const Case cases[] = {
        {2, 10, -1}, {10, 2, 1},   {-1, 1, -1},
        {5, 5, 0},   {INT32_MIN, INT32_MAX, -1}, {INT32_MAX, INT32_MIN, 1},
    };
    CListItemTable table(kType, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        CListItem a(nullptr), b(nullptr);
        a.SetOrder(c.a);
        b.SetOrder(c.b);
        a.SetId(9);  // ids never break a tie
        b.SetId(1);
        EXPECT_EQ(table.CompareItems(&a, &b), c.expected);
    }
}

TEST_F(ListItemTest, AddedItemsTakeTheirPlaceByOrderInMemoryOnly) {
    CListItemTable table(kProd, nullptr);
    table.SetStore(&store);
    // The arguments are name, order and id, so this item becomes the entry {3, 10, "ten"}.
    table.AddItem("ten", 10, 3);
    table.AddItem("two", 2, 1);
    table.AddItem("minus one", -1, 7);
    table.AddItem("second two", 2, 4);  // behind the first of its order
    // "two" went in front of "ten", "minus one" in front of both, and "second two" after "two"
    // because equal orders keep the sequence in which they were added.
    EXPECT_EQ(Entries(table), (std::vector<Entry>{{7, -1, "minus one"},
                                                  {1, 2, "two"},
                                                  {4, 2, "second two"},
                                                  {3, 10, "ten"}}));
    // AddItem never reached the store although one is attached; AddRecord is the call that stores
    // an item, as the next test uses it.
    EXPECT_EQ(StoredCount(kProd), 0u);
}

TEST_F(ListItemTest, LoadedListIsSortedByOrderNotById) {
    {
        CListItemTable table(kProd, nullptr);
        table.SetStore(&store);
        for (const int32_t order : {30, -5, 10}) {
            // The item gets its id when it is added. Orders 30, -5 and 10 therefore take ids 1, 2
            // and 3, which makes the order by id differ from the order expected after loading.
            auto* item = static_cast<CListItem*>(table.CreateRecord());
            item->SetName("p" + std::to_string(order));
            item->SetOrder(order);
            ASSERT_EQ(table.AddRecord(item), dbNoError);
        }
    }
    CListItemTable loaded(kProd, nullptr);
    loaded.SetStore(&store);
    loaded.LoadAll(true);
    EXPECT_EQ(Entries(loaded),
              (std::vector<Entry>{{2, -5, "p-5"}, {3, 10, "p10"}, {1, 30, "p30"}}));
}

// ---- Kinds and ownership ----------------------------------------------------------------------

TEST_F(ListItemTest, TableMakesEmptyItemsAndItemsFromBodies) {
    CListItemTable table(kType, nullptr);
    // CreateRecord does not put the item into the table, so the caller owns it until it is added;
    // here the unique_ptr frees it.
    std::unique_ptr<CRecord> made(table.CreateRecord());
    auto* item = static_cast<CListItem*>(made.get());
    EXPECT_EQ(item->Id(), 0u);
    EXPECT_EQ(item->Name(), "");
    EXPECT_EQ(item->GetOrder(), 0);

    // No body gives no record, instead of an empty item, so callers must check the result before
    // using it.
    EXPECT_EQ(table.CreateRecordFromBuffer(nullptr, 0), nullptr);
    const std::vector<uint8_t> body = ByteBuilder().U16(257).U8(0).PString("Hold").U32(5).Take();
    std::unique_ptr<CRecord> built(table.CreateRecordFromBuffer(body.data(), body.size()));
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(static_cast<CListItem*>(built.get())->Name(), "Hold");
    EXPECT_EQ(static_cast<CListItem*>(built.get())->GetOrder(), 5);
}

TEST_F(ListItemTest, ViewsOfAListFreeNothing) {
    // Run under the address sanitizer: a view that freed the items would free them twice.
    auto table = std::make_unique<CListItemTable>(kStat, nullptr);
    table->AddStateItems();
    {
        std::unique_ptr<CRecordTable> clone = table->Clone();
        CListItemTable view(kStat, nullptr);
        // The view receives the very pointers the table holds. Without this call both would delete
        // them.
        view.SetOwnsRecords(false);
        for (uint32_t i = 1; i <= table->Count(); ++i) view.InsertSorted(table->RecordAt(i));
        EXPECT_EQ(Entries(view), kStates);
        EXPECT_EQ(Entries(*clone), kStates);
    }
    // The clone and the view are gone by now, so reading the names again would touch freed memory
    // if either had deleted the items.
    EXPECT_EQ(Entries(*table), kStates);
    // The table owns the items and frees them here, once.
    table.reset();
}

}  // namespace
