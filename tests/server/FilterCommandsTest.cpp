// The filter page's commands served as the gateway sends them: the page's bytes by restriction
// kind, sharing and ownership through a web edit, names, whose filters a session reaches, the
// rights, the locks of filters another session holds, failures of the store and the change
// messages other stations read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/DBDoc.h"
#include "core/RecordTable.h"
#include "core/services/IDBDoc.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "core/store/Stations.h"
#include "platform/File.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "server/ServerTestSupport.h"
#include "support/ByteBuilder.h"
#include "server/WebSession.h"
#include "support/HoldLockProcess.h"
#include "support/ToDoFilterProject.h"
#include "support/WebTestProject.h"
#include "wire/ByteStream.h"
#include "wire/FilterMessages.h"
#include "wire/RecordEditMessages.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

namespace {

using servertest::Bytes;
using servertest::Hex;
using servertest::Options;
using servertest::Text;
using servertest::U32;
using servertest::operator+;
using servertest::FailingWrites;
using wire::WireCommandCode;
using namespace webtest;

using Fields = servertest::PostedFields;
using servertest::Tagged;
using Message = servertest::PostedMessage;

// Table code under which the tests find the open filter in a session, read its stored record and
// expect its change messages.
constexpr uint32_t kDflt = wire::kFilterTableCode;
constexpr uint8_t kAdd = wire::kRecordModeAdd;
constexpr uint8_t kEdit = wire::kRecordModeEdit;

// Bytes written out as hex pairs: "02 00 31".
Bytes Raw(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The periods of a date restriction in page order. The number posted as WHEN comes back as the
// selection, so a posted 6 expects Periods(6), while a date whose period was not posted expects
// Periods(1).
Bytes Periods(uint32_t selected) {
    return Options({"Today", "This Week", "This Month", "This Year", "Yesterday", "Last Week",
                    "Last Week to Date", "Last Month", "Last Month to Date", "Last Year",
                    "Last Year to Date"},
                   selected);
}

// The units beside the "last" count of a date restriction. PERI 3 with LAST 12 expects the count
// "12" followed by Units(3); without a posted unit the first one is selected.
Bytes Units(uint32_t selected) { return Options({"Days", "Weeks", "Months", "Years"}, selected); }

// A LoadAddFilter / LoadEditFilter reply, read field by field; fields is what follows the
// summary: the shown restriction's fields.
struct FilterPage {
    // The 0xEE defaults are neither 0 nor 1, so a field that was not decoded cannot pass for a
    // success status, a free filter or private sharing.
    uint8_t status = 0xEE;
    uint16_t listMask = 0;
    uint8_t inUse = 0xEE;
    std::string holder;
    std::string name;
    uint16_t sharing = 0xEEEE;
    std::string description;
    wire::OptionList restrictions;
    std::string summary;
    // Kept as raw bytes because their layout depends on the kind of restriction shown; a test
    // compares them whole or passes the page to ListOf.
    Bytes fields;
};

// Decodes the reply in wire order. A page whose status is not 0 is returned at once with the other
// fields at their defaults, so a test that expects a refusal can look at the status alone.
FilterPage ReadPage(const Bytes& reply) {
    FilterPage page;
    wire::ByteSource in(reply);
    if (!in.ReadU8(page.status) || page.status != 0) return page;
    constexpr size_t kAny = wire::kString16Max + 1;
    std::string rest;
    // The chain stops at the first read that fails, so its order must match the order of the
    // fields in the reply. Whatever is left after the summary is taken unparsed.
    EXPECT_TRUE(in.ReadU16(page.listMask) && in.ReadU8(page.inUse) &&
                in.ReadString16(page.holder, kAny) && in.ReadString16(page.name, kAny) &&
                in.ReadU16(page.sharing) && in.ReadString16(page.description, kAny) &&
                page.restrictions.Decode(in) && in.ReadString16(page.summary, kAny) &&
                in.ReadBytes(in.Remaining(), rest));
    page.fields.assign(rest.begin(), rest.end());
    return page;
}

// The flagged list that follows a list restriction's choice.
wire::FlaggedOptionList ListOf(const FilterPage& page, uint16_t* choice = nullptr) {
    // Suits only restrictions whose fields are a choice and one flagged list. The check that
    // nothing remains catches bytes after the list, and would also fail for a page of another
    // kind.
    wire::ByteSource in(page.fields);
    uint16_t mode = 0;
    wire::FlaggedOptionList list;
    EXPECT_TRUE(in.ReadU16(mode) && list.Decode(in) && in.Remaining() == 0);
    if (choice != nullptr) *choice = mode;
    return list;
}

// The helpers work on three views of a filter, which the tests compare: what the commands answer,
// the record in the server's document, which shows an edit before it is saved, and the record in
// the project file, which changes with a successful save or add.
class FilterCommandsTest : public servertest::ToDoFilterProjectTest {
protected:
    // The id picks the command, not the mode: id 0 sends LoadAddFilter even when the mode says
    // edit. The restriction is the one whose fields the page should show.
    FilterPage Load(uint32_t cookie, uint32_t id, uint32_t restriction = 1, uint8_t mode = kEdit) {
        const WireCommandCode code = id == 0 ? WireCommandCode::LoadAddFilter : WireCommandCode::LoadEditFilter;
        return ReadPage(servertest::SendCoded(code, wire::LoadFilterRequest{cookie, id, mode, restriction}));
    }
    // Posts one page of an edit. The filter must already be open in the session through Load,
    // otherwise the answer is 255 and nothing is set.
    uint8_t Update(uint32_t cookie, uint32_t id, uint32_t restriction, const Fields& fields,
                   uint8_t mode = kEdit) {
        return servertest::StatusOf(WireCommandCode::UpdateFilter,
                                    wire::UpdateFilterRequest{cookie, id, restriction, mode, Tagged(fields)});
    }
    uint8_t Save(uint32_t cookie, uint32_t id, uint8_t mode = kEdit) {
        return servertest::EditStatus(WireCommandCode::SaveEditFilter, cookie, id, mode);
    }
    uint8_t Cancel(uint32_t cookie, uint32_t id, uint8_t mode = kEdit) {
        return servertest::EditStatus(WireCommandCode::CancelEditFilter, cookie, id, mode);
    }
    // Makes and stores a filter in a single request, so it needs no Load before it and no Save
    // after it, and it leaves a filter already open in the session as it is.
    uint8_t Add(uint32_t cookie, uint32_t restriction, const Fields& fields) {
        return servertest::StatusOf(WireCommandCode::AddFilter,
                                    wire::AddFilterRequest{cookie, restriction, Tagged(fields)});
    }

    // The live record in the server's document, unsaved edits of any session included. The id must
    // be one the document holds, since the reference is formed even after the expectation failed.
    CFilterRecord& Filter(uint32_t id) {
        auto* filter = dynamic_cast<CFilterRecord*>(Document().Filters().FindById(id));
        EXPECT_NE(filter, nullptr) << id;
        return *filter;
    }
    // Looks for the exact name, case and spaces included, among the filters in memory. New filters
    // are found this way because no reply tells their id; a null result shows that a refused add
    // left nothing behind.
    CFilterRecord* Named(const std::string& wanted) {
        CFilterTable& filters = Document().Filters();
        // Positions in the table run from 1 to Count().
        for (uint32_t i = 1; i <= filters.Count(); ++i) {
            std::string name;
            filters.RecordAt(i)->GetName(name);
            if (name == wanted) return dynamic_cast<CFilterRecord*>(filters.RecordAt(i));
        }
        return nullptr;
    }
    // The filter as the project file holds it.
    std::unique_ptr<CFilterRecord> Stored(uint32_t id) {
        // Reads the body from the record store and builds a separate record from it, so edits
        // pending in the document's own copy do not show here.
        std::vector<uint8_t> body;
        EXPECT_EQ(Document().GetRecordStore()->ReadRecord(kDflt, id, body), dbNoError);
        return std::make_unique<CFilterRecord>(body.data(), body.size(), &Document());
    }
    // Null when the session has no filter open. Tests compare the pointer to tell whether an edit
    // is still the same object or was replaced by a new one.
    CFilterRecord* OpenOf(uint32_t cookie) {
        return dynamic_cast<CFilterRecord*>(SessionOf(cookie).GetOpenRecord(kDflt));
    }
};

std::string NameOf(CFilterRecord& filter) {
    std::string name;
    filter.GetName(name);
    return name;
}

std::string DescriptionOf(const CFilterRecord& filter) {
    std::string text;
    filter.GetDescription(text);
    return text;
}

// ---- The page ----

TEST_F(FilterCommandsTest, RestrictionFieldsTravelByKind) {
    const uint32_t alice = Login("alice", "alicepw");
    ASSERT_EQ(Load(alice, 0, 1, kAdd).status, 0);
    struct Case {
        const char* what;
        uint32_t restriction;
        // The tags are applied in the order given, and a tag may come twice: restriction 38 is set
        // to choice 2 with 7 to 9 and then back to choice 1 by the second BUTN, so its page shows
        // two empty strings.
        Fields posted;  // applied to the new filter first
        Bytes fields;
    };
    // Numbers and string lengths are two bytes, low byte first. Restriction 1 from 5 with an open
    // end reads 02 00 for the choice, 01 00 35 for the one-character string "5" and 00 00 for an
    // empty string. In the first case 19 00 is 25, the length of "Fix affects documentation".
    const Case cases[] = {
        {"yes or no, unused", 16, {},
         Hex("01 00 19 00") + Raw("Fix affects documentation") + Hex("21 00") +
             Raw("Fix does not affect documentation")},
        {"yes or no, the second", 21, {{"BUTN", "3"}}, Hex("03 00") + Text("Duplicate") + Text("Not Duplicate")},
        {"number range, unused", 1, {}, Hex("01 00 00 00 00 00")},
        {"number range from 5, thru open", 1, {{"BUTN", "2"}, {"FROM", "5"}, {"THRU", ""}},
         Hex("02 00 01 00 35 00 00")},
        {"number range switched off keeps its numbers unshown", 38,
         {{"BUTN", "2"}, {"FROM", "7"}, {"THRU", "9"}, {"BUTN", "1"}}, Hex("01 00 00 00 00 00")},
        {"number range of both bounds", 39, {{"BUTN", "2"}, {"FROM", "0"}, {"THRU", "12"}},
         Hex("02 00 01 00 30 02 00 31 32")},
        {"date, unused", 9, {}, Hex("01 00 00 00 00 00") + Periods(1) + Hex("01 00 31") + Units(1)},
        {"date, a relative period", 30, {{"BUTN", "3"}, {"WHEN", "6"}},
         Hex("03 00 00 00 00 00") + Periods(6) + Hex("01 00 31") + Units(1)},
        {"date, the last periods", 33, {{"BUTN", "4"}, {"LAST", "12"}, {"PERI", "3"}},
         Hex("04 00 00 00 00 00") + Periods(1) + Text("12") + Units(3)},
        {"text, line ends made CR", 2, {{"BUTN", "2"}, {"CONT", "a\r\nb"}}, Hex("02 00 03 00 61 0D 62")},
        {"version range, thru open", 11, {{"BUTN", "2"}, {"FROM", "1.0"}, {"THRU", ""}},
         Hex("02 00") + Text("1.0") + Text("")},
        {"outside the restrictions: nothing", 42, {}, {}},
        {"restriction 0: nothing", 0, {}, {}},
    };
    // All cases share one new filter, so their order matters. The first posts nothing, and its
    // Load opens the filter that the later updates need; restriction 1 is shown unused before the
    // case that sets it.
    for (const Case& c : cases) {
        if (!c.posted.empty()) {
            ASSERT_EQ(Update(alice, 0, c.restriction, c.posted), 0) << c.what;
        }
        const FilterPage page = Load(alice, 0, c.restriction, kAdd);
        ASSERT_EQ(page.status, 0) << c.what;
        // The asked restriction comes back as the selection even for 0 and 42, which have no
        // fields to show.
        EXPECT_EQ(page.restrictions.selectedId, c.restriction) << c.what;
        EXPECT_EQ(page.fields, c.fields) << c.what;
    }
}

TEST_F(FilterCommandsTest, PageShowsNameSharingRestrictionsAndSummary) {
    const uint32_t alice = Login("alice", "alicepw");
    const FilterPage fresh = Load(alice, 0, 4, kAdd);
    ASSERT_EQ(fresh.status, 0);
    EXPECT_EQ(fresh.inUse, 0);
    EXPECT_EQ(fresh.name, "");
    EXPECT_EQ(fresh.sharing, 0);  // hers and private before any field
    EXPECT_EQ(fresh.summary, "Nothing Selected");
    // The restrictions number 1 to 41, which makes 0 and 42 the nearest values outside them in the
    // other tests.
    ASSERT_EQ(fresh.restrictions.entries.size(), 41u);
    EXPECT_EQ(fresh.restrictions.selectedId, 4u);
    const std::pair<uint32_t, const char*> names[] = {
        {1, "Defect Number"}, {10, "Found By"}, {16, "Affects Documentation"}, {32, "User or Customer"},
        {39, "Actual Hours to Fix"}, {41, "Estimated Version"}};
    // Restriction ids start at 1 and the entries at 0, so "Found By" with id 10 is entry 9.
    for (const auto& [id, name] : names) {
        EXPECT_EQ(fresh.restrictions.entries[id - 1], (wire::OptionList::Entry{id, name}));
    }

    struct Case {
        uint32_t filter;
        const char* name;
        uint16_t sharing;
    };
    // The sharing word differs for the three kinds: 1 for a shared filter, 0xFFFF for a public one
    // and 0 for a private one.
    for (const Case& c : {Case{kAliceSharedFilterId, "Alice shared", 1}, Case{kBobPublicFilterId, "Bob public", 0xFFFF},
                          Case{kAlicePrivateFilterId, "Reported by carol", 0}}) {
        const FilterPage page = Load(alice, c.filter, 1);
        ASSERT_EQ(page.status, 0) << c.name;
        EXPECT_EQ(page.name, c.name);
        EXPECT_EQ(page.sharing, c.sharing) << c.name;
    }
    // Bob's public filter restricts the defect number to 1 through 20. The summary names that
    // restriction, and the fields carry choice 2 and both bounds as text.
    const FilterPage bobs = Load(alice, kBobPublicFilterId, 1);
    EXPECT_EQ(bobs.summary, "Defect Number");
    EXPECT_EQ(bobs.fields, Hex("02 00") + Text("1") + Text("20"));
}

TEST_F(FilterCommandsTest, ListRestrictionsFlagTheirChosenRecords) {
    const uint32_t alice = Login("alice", "alicepw");
    CUserRecord& vic = User(kVicId);
    // Deleting vic makes the two person lists differ: Found By must still offer him, Assigned To
    // must not.
    ASSERT_EQ(Document().Users().DeleteRecord(&vic, true), dbNoError);
    // Opens the new filter that both updates below change; later loads with id 0 show this same
    // filter with the chosen records.
    ASSERT_EQ(Load(alice, 0, 3, kAdd).status, 0);
    // The 999 stands for a product that should gain no flagged entry: the loop below accepts a
    // flag on id 1 alone.
    ASSERT_EQ(Update(alice, 0, 3, {{"BUTN", "2"}, {"LIST", "1,999"}}), 0);
    ASSERT_EQ(Update(alice, 0, 12, {{"BUTN", "2"}, {"LIST", std::to_string(kBobId)}}), 0);

    uint16_t choice = 0;
    const wire::FlaggedOptionList products = ListOf(Load(alice, 0, 3, kAdd), &choice);
    EXPECT_EQ(choice, 2);
    ASSERT_GE(products.entries.size(), 2u);
    // The entry for no product comes first with id 0, and its angle brackets arrive escaped for
    // HTML.
    EXPECT_EQ(products.entries[0], (wire::FlaggedOptionList::Entry{0, 0, "&lt;not set&gt;"}));
    for (const auto& entry : products.entries) EXPECT_EQ(entry.flag, entry.id == 1 ? 1 : 0) << entry.id;

    // Found By offers every person; Assigned To only live users who are no customers.
    const auto ids = [](const wire::FlaggedOptionList& list) {
        std::vector<uint32_t> found;
        for (const auto& entry : list.entries) found.push_back(entry.id);
        return found;
    };
    const auto has = [](const std::vector<uint32_t>& found, uint32_t id) {
        return std::find(found.begin(), found.end(), id) != found.end();
    };
    // Nothing was posted for restriction 10, so its choice is still 1, while restriction 12 has
    // the 2 posted above. The lists are offered in full either way.
    const wire::FlaggedOptionList foundBy = ListOf(Load(alice, 0, 10, kAdd), &choice);
    EXPECT_EQ(choice, 1);
    const wire::FlaggedOptionList assignedTo = ListOf(Load(alice, 0, 12, kAdd), &choice);
    EXPECT_EQ(choice, 2);
    for (const auto* list : {&foundBy, &assignedTo}) {
        ASSERT_GE(list->entries.size(), 2u);
        EXPECT_EQ(list->entries[0].text, "Unknown");
        // The current user is not a record of the project, so the entry has the id 0xFFFFFFFF in
        // place of a user's id.
        EXPECT_EQ(list->entries[1], (wire::FlaggedOptionList::Entry{0xFFFFFFFF, 0, "Current User"}));
        EXPECT_TRUE(has(ids(*list), kAliceId));
    }
    // Ann and vic tell the two rules apart. Ann is no candidate for Assigned To as a customer, vic
    // as a deleted user, yet both can have found a defect.
    EXPECT_TRUE(has(ids(foundBy), kAnnId));
    EXPECT_TRUE(has(ids(foundBy), kVicId));
    EXPECT_FALSE(has(ids(assignedTo), kAnnId));
    EXPECT_FALSE(has(ids(assignedTo), kVicId));
    for (const auto& entry : assignedTo.entries) EXPECT_EQ(entry.flag, entry.id == kBobId ? 1 : 0) << entry.id;
}

// ---- Editing ----

TEST_F(FilterCommandsTest, SharingAfterUpdateAndSaveIsTheOwnersChoice) {
    const uint32_t alice = Login("alice", "alicepw");
    struct Case {
        const char* what;
        uint32_t filter;  // 0: a new one
        Fields posted;
        int16_t sharing;
        uint32_t owner;
    };
    // Numbers the names of the new filters, as a second filter called the same would be refused at
    // its save.
    int made = 0;
    // The first two cases edit the same filter in turn. The ticked box keeps it shared, and the
    // second case starts from that and makes it private. A ticked box on a private or new filter
    // makes it public instead. Bob's filter stays public with or without the box, because alice is
    // not its owner.
    for (const Case& c : {
             Case{"her shared filter, box ticked", kAliceSharedFilterId, {{"SHAR", "1"}}, CSharedRecord::kSharingShared, kAliceId},
             Case{"her shared filter, no box", kAliceSharedFilterId, {}, CSharedRecord::kSharingPrivate, kAliceId},
             Case{"her private filter, box ticked", kAlicePrivateFilterId, {{"SHAR", "on"}}, CSharedRecord::kSharingPublic, kAliceId},
             Case{"a new filter, box ticked", 0, {{"SHAR", "1"}}, CSharedRecord::kSharingPublic, kAliceId},
             Case{"a new filter, box empty", 0, {{"SHAR", ""}}, CSharedRecord::kSharingPrivate, kAliceId},
             Case{"bob's public filter, box ticked", kBobPublicFilterId, {{"SHAR", "1"}}, CSharedRecord::kSharingPublic, kBobId},
             Case{"bob's public filter, no box", kBobPublicFilterId, {}, CSharedRecord::kSharingPublic, kBobId},
         }) {
        const uint8_t mode = c.filter == 0 ? kAdd : kEdit;
        ASSERT_EQ(Load(alice, c.filter, 4, mode).status, 0) << c.what;
        Fields posted = c.posted;
        // A new filter needs a name before it can be saved. The second update posts no NAME, so
        // the name given here must survive it.
        if (c.filter == 0) posted.emplace_back("NAME", "Made " + std::to_string(++made));
        ASSERT_EQ(Update(alice, c.filter, 4, posted, mode), 0) << c.what;
        // A second page of the same edit remembers the sharing the filter had before it.
        ASSERT_EQ(Update(alice, c.filter, 9, c.posted, mode), 0) << c.what;
        // The sharing is checked on the open record before the save and on the stored one after
        // it, which separates a wrong update from a wrong save.
        CFilterRecord* open = OpenOf(alice);
        ASSERT_NE(open, nullptr) << c.what;
        EXPECT_EQ(open->GetSharing(), c.sharing) << c.what;
        ASSERT_EQ(Save(alice, c.filter, mode), 0) << c.what;
        uint32_t id = c.filter;
        // The posted id was 0, so the id given at the save has to be looked up by the name.
        if (id == 0) {
            const CFilterRecord* added = Named("Made " + std::to_string(made));
            ASSERT_NE(added, nullptr) << c.what;
            id = added->Id();
        }
        const std::unique_ptr<CFilterRecord> stored = Stored(id);
        EXPECT_EQ(stored->GetSharing(), c.sharing) << c.what;
        // Saving another user's public filter must not make the editor its owner: bob's filter
        // stays his after alice's two saves.
        EXPECT_EQ(stored->GetOwnerId(), c.owner) << c.what;
    }
}

TEST_F(FilterCommandsTest, NewFiltersAreTheirMakersAndPrivate) {
    const uint32_t alice = Login("alice", "alicepw");
    // The mode byte does not decide: id 0 is a new filter.
    ASSERT_EQ(Load(alice, 0, 1, kEdit).status, 0);
    CFilterRecord* fresh = OpenOf(alice);
    ASSERT_NE(fresh, nullptr);
    // A new filter has id 0 until it is stored, which is also the id that requests use for it.
    EXPECT_EQ(fresh->Id(), 0u);
    EXPECT_EQ(fresh->GetOwnerId(), kAliceId);
    EXPECT_EQ(fresh->GetSharing(), CSharedRecord::kSharingPrivate);
    // A second load of id 0 shows the same new filter with what was typed.
    ASSERT_EQ(Update(alice, 0, 2, {{"NAME", "Typed"}, {"BUTN", "2"}, {"CONT", "crash"}}), 0);
    const FilterPage again = Load(alice, 0, 2, kAdd);
    // The same pointer proves that the second load did not replace the new filter with an empty
    // one.
    EXPECT_EQ(OpenOf(alice), fresh);
    EXPECT_EQ(again.name, "Typed");
    EXPECT_EQ(again.fields, Hex("02 00") + Text("crash"));
    // Loading a stored filter drops it; the next id 0 is new again.
    ASSERT_EQ(Load(alice, kAliceSharedFilterId).status, 0);
    EXPECT_EQ(Load(alice, 0, 2, kAdd).name, "");
    ASSERT_EQ(Cancel(alice, 0), 0);
    // The cancel dropped the new filter, so the save finds nothing open and answers 6.
    EXPECT_EQ(Save(alice, 0, kAdd), 6);

    const uint32_t count = StoredCount(kDflt);
    // The two adds differ in the SHAR tag: without it the filter is stored private, with a ticked
    // box public.
    ASSERT_EQ(Add(alice, 4, {{"NAME", "Quiet"}, {"BUTN", "2"}, {"LIST", "1"}}), 0);
    ASSERT_EQ(Add(alice, 4, {{"NAME", "Loud"}, {"SHAR", "1"}, {"DESC", "x\r\ny"}}), 0);
    EXPECT_EQ(StoredCount(kDflt), count + 2);
    CFilterRecord* quiet = Named("Quiet");
    CFilterRecord* loud = Named("Loud");
    ASSERT_NE(quiet, nullptr);
    ASSERT_NE(loud, nullptr);
    const std::unique_ptr<CFilterRecord> storedQuiet = Stored(quiet->Id());
    EXPECT_EQ(storedQuiet->GetOwnerId(), kAliceId);
    EXPECT_EQ(storedQuiet->GetSharing(), CSharedRecord::kSharingPrivate);
    // The posted button counts from 1 and the stored mode from 0, so BUTN 2 is stored as mode 1.
    EXPECT_EQ(storedQuiet->GetMode(4), 1);
    const std::unique_ptr<CFilterRecord> storedLoud = Stored(loud->Id());
    EXPECT_EQ(storedLoud->GetOwnerId(), kAliceId);
    EXPECT_EQ(storedLoud->GetSharing(), CSharedRecord::kSharingPublic);
    // The posted line end CR LF is stored as a single CR.
    EXPECT_EQ(DescriptionOf(*storedLoud), "x\ry");
    EXPECT_NE(storedLoud->AddedTime(), 0u);
}

TEST_F(FilterCommandsTest, RestrictionOutsideTheFilterChangesNothing) {
    const uint32_t alice = Login("alice", "alicepw");
    ASSERT_EQ(Load(alice, kAliceSharedFilterId).status, 0);
    CFilterRecord& shared = Filter(kAliceSharedFilterId);
    // The values just below and just above the valid 1 to 41, and the largest the field can hold.
    for (uint32_t restriction : {0u, 42u, 0xFFFFFFFFu}) {
        // The name and description do not belong to the restriction, yet they must be refused with
        // it: the number has to be checked before any tag is applied. No SHAR is posted either,
        // which would turn alice's own shared filter private if the update went through.
        EXPECT_EQ(Update(alice, kAliceSharedFilterId, restriction, {{"NAME", "Renamed"}, {"DESC", "d"}}), 10)
            << restriction;
        EXPECT_EQ(NameOf(shared), "Alice shared");
        EXPECT_EQ(DescriptionOf(shared), "");
        EXPECT_EQ(shared.GetSharing(), CSharedRecord::kSharingShared);
        // A refused update must not leave the record marked as having a pending form.
        EXPECT_FALSE(shared.IsFormPending());
    }
    const uint32_t count = StoredCount(kDflt);
    EXPECT_EQ(Add(alice, 0, {{"NAME", "Nowhere"}}), 10);
    EXPECT_EQ(Add(alice, 42, {{"NAME", "Nowhere"}}), 10);
    EXPECT_EQ(StoredCount(kDflt), count);
    EXPECT_EQ(Named("Nowhere"), nullptr);
}

TEST_F(FilterCommandsTest, EmptyTagsEmptyTheirFields) {
    const uint32_t alice = Login("alice", "alicepw");
    ASSERT_EQ(Load(alice, kBobPublicFilterId).status, 0);
    // Gives the description and the text something to lose, so that the empty tags of the second
    // edit have an effect to show.
    ASSERT_EQ(Update(alice, kBobPublicFilterId, 2, {{"DESC", "Narrow"}, {"BUTN", "2"}, {"CONT", "toner"}}), 0);
    ASSERT_EQ(Save(alice, kBobPublicFilterId), 0);
    ASSERT_EQ(DescriptionOf(*Stored(kBobPublicFilterId)), "Narrow");

    ASSERT_EQ(Load(alice, kBobPublicFilterId).status, 0);
    // The filter came with the bounds 1 and 20. The empty THRU has to clear the 20, not leave it
    // standing.
    ASSERT_EQ(Update(alice, kBobPublicFilterId, 1, {{"DESC", ""}, {"BUTN", "2"}, {"FROM", "1"}, {"THRU", ""}}), 0);
    ASSERT_EQ(Update(alice, kBobPublicFilterId, 2, {{"BUTN", "2"}, {"CONT", ""}}), 0);
    // Choice 2, then the string "1" as 01 00 31, then an empty string as 00 00 for the open end.
    EXPECT_EQ(Load(alice, kBobPublicFilterId, 1).fields, Hex("02 00 01 00 31 00 00"));
    ASSERT_EQ(Save(alice, kBobPublicFilterId), 0);
    const std::unique_ptr<CFilterRecord> stored = Stored(kBobPublicFilterId);
    EXPECT_EQ(DescriptionOf(*stored), "");
    // An open end of a number range is stored as -1, which keeps it apart from a bound of 0.
    EXPECT_EQ(stored->Restrictions().defectNumber.thru, -1);
    EXPECT_EQ(stored->Restrictions().summary.text, "");
    EXPECT_EQ(NameOf(*stored), "Bob public");  // no NAME tag: the name stays
}

TEST_F(FilterCommandsTest, NamesMustBeGivenAndUnique) {
    const uint32_t alice = Login("alice", "alicepw");
    ASSERT_EQ(Load(alice, 0, 2, kAdd).status, 0);
    CFilterRecord* fresh = OpenOf(alice);
    ASSERT_NE(fresh, nullptr);
    // Two names that are empty or blank, then names of filters that alice can reach, with other
    // capitals or outer spaces. " bob PUBLIC" has to collide with "Bob public", so the comparison
    // ignores both.
    for (const char* name : {"", "   ", " bob PUBLIC", "alice SHARED ", "Assigned to alice"}) {
        ASSERT_EQ(Update(alice, 0, 2, {{"NAME", name}, {"BUTN", "2"}, {"CONT", "kept"}}, kAdd), 0) << name;
        EXPECT_EQ(Save(alice, 0, kAdd), 10) << name;
        // Nothing stored; the filter stays open with what was typed.
        EXPECT_EQ(OpenOf(alice), fresh) << name;
        // The refused name is kept as typed, spaces and capitals included, so that she can correct
        // it on the page.
        EXPECT_EQ(NameOf(*fresh), name);
        EXPECT_EQ(fresh->Restrictions().summary.text, "kept");
    }
    // Another user's private or shared filter does not hold its name against her.
    ASSERT_EQ(Update(alice, 0, 2, {{"NAME", "Bob private"}}, kAdd), 0);
    const uint32_t count = StoredCount(kDflt);
    EXPECT_EQ(Save(alice, 0, kAdd), 0);
    EXPECT_EQ(StoredCount(kDflt), count + 1);
    // The same rule through a direct add: bob's shared filter is out of alice's reach, so its name
    // is free for her.
    EXPECT_EQ(Add(alice, 1, {{"NAME", "bob shared"}}), 0);
    EXPECT_EQ(StoredCount(kDflt), count + 2);
    // A stored filter keeps its own name; a rename into another's is refused.
    ASSERT_EQ(Load(alice, kAliceSharedFilterId).status, 0);
    EXPECT_EQ(Save(alice, kAliceSharedFilterId), 0);
    ASSERT_EQ(Load(alice, kAliceSharedFilterId).status, 0);
    ASSERT_EQ(Update(alice, kAliceSharedFilterId, 1, {{"NAME", "BOB PUBLIC"}, {"SHAR", "1"}}), 0);
    // The update accepts the taken name, and the save is where it is refused.
    EXPECT_EQ(Save(alice, kAliceSharedFilterId), 10);
    EXPECT_EQ(NameOf(*Stored(kAliceSharedFilterId)), "Alice shared");
    // Puts the stored name back into the record in memory, so the filter is called "Alice shared"
    // again when the loop below tries that name.
    ASSERT_EQ(Cancel(alice, kAliceSharedFilterId), 0);
    for (const char* name : {" ", "Alice Shared", "reported by CAROL"}) {
        EXPECT_EQ(Add(alice, 1, {{"NAME", name}}), 10) << name;
    }
    // A missing NAME tag is refused like a blank name, since a new filter has no earlier name to
    // fall back on.
    EXPECT_EQ(Add(alice, 1, {}), 10);
    EXPECT_EQ(StoredCount(kDflt), count + 2);
}

TEST_F(FilterCommandsTest, TheOpenFilterDecidesUpdateSaveAndCancel) {
    const uint32_t alice = Login("alice", "alicepw");
    // A filter that is not open answers 255 to an update but 6 to a save or cancel. The same pairs
    // are checked below while another filter is open.
    EXPECT_EQ(Update(alice, kAliceSharedFilterId, 1, {{"DESC", "x"}}), 255);  // nothing open
    EXPECT_EQ(Save(alice, kAliceSharedFilterId), 6);
    EXPECT_EQ(Cancel(alice, kAliceSharedFilterId), 6);
    ASSERT_EQ(Load(alice, kAliceSharedFilterId).status, 0);
    EXPECT_EQ(Update(alice, kBobPublicFilterId, 1, {{"DESC", "x"}}), 255);
    EXPECT_EQ(Update(alice, 0, 1, {{"DESC", "x"}}, kAdd), 255);
    EXPECT_EQ(Save(alice, kBobPublicFilterId), 6);
    // The mode byte is ignored.
    EXPECT_EQ(Update(alice, kAliceSharedFilterId, 1, {{"DESC", "Edited"}}, kAdd), 0);
    // An update changes the document's record at once, before any save, and so the cancel has
    // something to undo.
    EXPECT_EQ(DescriptionOf(Filter(kAliceSharedFilterId)), "Edited");
    // Cancel reads the stored filter back.
    EXPECT_EQ(Cancel(alice, kAliceSharedFilterId), 0);
    EXPECT_EQ(DescriptionOf(Filter(kAliceSharedFilterId)), "");
    EXPECT_EQ(Filter(kAliceSharedFilterId).GetSharing(), CSharedRecord::kSharingShared);
    EXPECT_EQ(OpenOf(alice), nullptr);
    // The first cancel closed the filter, so a second one finds nothing open.
    EXPECT_EQ(Cancel(alice, kAliceSharedFilterId), 6);
}

// ---- Whose filters, rights and locks ----

TEST_F(FilterCommandsTest, SessionsReachPublicAndOwnFiltersWithTheirRights) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t bob = Login("bob", "bobpw");
    const uint32_t rita = Login("rita", "ritapw");
    CFilterRecord& gone = Filter(kPublicFilterId);
    // Deletes a filter that was public, to show that public sharing does not make a deleted filter
    // reachable.
    ASSERT_EQ(Document().Filters().DeleteRecord(&gone, true), dbNoError);
    struct Case {
        const char* what;
        uint32_t cookie;
        uint32_t filter;
        uint8_t status;
    };
    // Status 6 means the session cannot reach the filter, whether it is another user's, deleted or
    // unknown; 5 means the user lacks the right. Bob gets 5 even for his own private filter, so
    // owning a filter does not replace the right.
    for (const Case& c : {Case{"alice, bob's private filter", alice, kBobPrivateFilterId, 6},
                          Case{"alice, bob's shared filter", alice, kBobSharedFilterId, 6},
                          Case{"alice, a deleted public filter", alice, kPublicFilterId, 6},
                          Case{"alice, no such filter", alice, 999, 6},
                          Case{"alice, her shared filter", alice, kAliceSharedFilterId, 0},
                          Case{"alice, demo's shared filter", alice, kSharedFilterId, 6},
                          Case{"bob, without filter rights", bob, kBobPrivateFilterId, 5},
                          Case{"bob, a new filter", bob, 0, 5},
                          Case{"rita views bob's public filter", rita, kBobPublicFilterId, 0},
                          Case{"rita, a new filter", rita, 0, 5}}) {
        EXPECT_EQ(Load(c.cookie, c.filter, 1, c.filter == 0 ? kAdd : kEdit).status, c.status) << c.what;
    }
    const uint32_t count = StoredCount(kDflt);
    EXPECT_EQ(Add(bob, 1, {{"NAME", "Bob's new"}}), 5);
    EXPECT_EQ(Add(rita, 1, {{"NAME", "Rita's new"}}), 5);
    EXPECT_EQ(StoredCount(kDflt), count);

    // rita holds bob's public filter (viewing locks) but may not change it.
    ASSERT_EQ(Load(rita, kBobPublicFilterId).status, 0);
    // Opening a filter takes its lock even for a user who may only view it, so the cancel at the
    // end must work for her too although the update and the save are refused.
    EXPECT_TRUE(SessionOf(rita).HoldsLock());
    EXPECT_EQ(Update(rita, kBobPublicFilterId, 1, {{"NAME", "Rita's"}, {"DESC", "mine"}}), 5);
    EXPECT_EQ(Save(rita, kBobPublicFilterId), 5);
    // The refusal has to come before the tags are applied: the record in memory is shared by all
    // sessions, and her text would otherwise show in it.
    EXPECT_EQ(NameOf(Filter(kBobPublicFilterId)), "Bob public");
    EXPECT_EQ(DescriptionOf(Filter(kBobPublicFilterId)), "");
    EXPECT_EQ(Cancel(rita, kBobPublicFilterId), 0);
    EXPECT_EQ(NameOf(*Stored(kBobPublicFilterId)), "Bob public");
}

TEST_F(FilterCommandsTest, AnotherHoldersEditIsNeitherChangedNorDropped) {
    const uint32_t carol = Login("carol", "carolpw");
    const uint32_t alice = Login("alice", "alicepw");
    // Carol opens the filter first and so holds its lock; her unsaved description is what alice's
    // commands must leave alone.
    ASSERT_EQ(Load(carol, kBobPublicFilterId).status, 0);
    ASSERT_EQ(Update(carol, kBobPublicFilterId, 1, {{"DESC", "carol's"}}), 0);

    const FilterPage page = Load(alice, kBobPublicFilterId);
    ASSERT_EQ(page.status, 0);
    // Alice still gets the page, with the in-use mark and the holder's name, but her update and
    // save answer 255.
    EXPECT_EQ(page.inUse, 1);
    EXPECT_EQ(page.holder, "carol");
    EXPECT_EQ(Update(alice, kBobPublicFilterId, 1, {{"DESC", "alice's"}, {"SHAR", ""}}), 255);
    EXPECT_EQ(Save(alice, kBobPublicFilterId), 255);
    CFilterRecord& filter = Filter(kBobPublicFilterId);
    EXPECT_EQ(DescriptionOf(filter), "carol's");
    EXPECT_EQ(filter.GetSharing(), CSharedRecord::kSharingPublic);
    // Alice's cancel closes her page and answers 0, but it must not read the stored filter back as
    // the holder's cancel does, or carol's unsaved text would be lost.
    EXPECT_EQ(Cancel(alice, kBobPublicFilterId), 0);
    EXPECT_EQ(DescriptionOf(filter), "carol's");

    EXPECT_EQ(Save(carol, kBobPublicFilterId), 0);
    EXPECT_EQ(DescriptionOf(*Stored(kBobPublicFilterId)), "carol's");
}

// ---- The store ----

TEST_F(FilterCommandsTest, EachStoredFilterSavePostsOneChangeMessage) {
    const uint32_t alice = Login("alice", "alicepw");
    uint32_t since = MessageCount();
    ASSERT_EQ(Load(alice, kAliceSharedFilterId).status, 0);
    ASSERT_EQ(Update(alice, kAliceSharedFilterId, 1, {{"DESC", "one"}, {"SHAR", "1"}}), 0);
    ASSERT_EQ(Update(alice, kAliceSharedFilterId, 2, {{"SHAR", "1"}}), 0);
    // Neither update has posted anything, so the one message after the save belongs to the save,
    // not to one of the two pages.
    EXPECT_TRUE(MessagesSince(since).empty());
    ASSERT_EQ(Save(alice, kAliceSharedFilterId), 0);
    EXPECT_EQ(MessagesSince(since), (std::vector<Message>{{kRecordChangedMessage, kDflt, kAliceSharedFilterId}}));

    // Adds, updates and cancels post nothing.
    since = MessageCount();
    ASSERT_EQ(Load(alice, 0, 1, kAdd).status, 0);
    ASSERT_EQ(Update(alice, 0, 1, {{"NAME", "Posted nothing"}}, kAdd), 0);
    ASSERT_EQ(Save(alice, 0, kAdd), 0);
    ASSERT_EQ(Add(alice, 1, {{"NAME", "Nor this"}}), 0);
    ASSERT_EQ(Load(alice, kAliceSharedFilterId).status, 0);
    ASSERT_EQ(Cancel(alice, kAliceSharedFilterId), 0);
    EXPECT_TRUE(MessagesSince(since).empty());
    // Shows that the quiet save really stored the filter, so the empty message list does not come
    // from a save that did nothing.
    EXPECT_NE(Named("Posted nothing"), nullptr);
}

TEST_F(FilterCommandsTest, AFailedWriteAnswers11AndKeepsTheEditOpen) {
    const uint32_t alice = Login("alice", "alicepw");
    ASSERT_EQ(Load(alice, kAliceSharedFilterId).status, 0);
    ASSERT_EQ(Update(alice, kAliceSharedFilterId, 1, {{"DESC", "kept"}, {"SHAR", "1"}}), 0);
    const uint32_t since = MessageCount();
    {
        // The writes fail until the end of this block, which lets the same save be tried again
        // after it.
        FailingWrites failing;
        EXPECT_EQ(Save(alice, kAliceSharedFilterId), 11);
    }
    EXPECT_EQ(OpenOf(alice), &Filter(kAliceSharedFilterId));
    // The lock must outlast the failed save, or another session could change the filter before the
    // retry.
    EXPECT_TRUE(SessionOf(alice).HoldsLock());
    EXPECT_EQ(DescriptionOf(Filter(kAliceSharedFilterId)), "kept");
    EXPECT_EQ(MessageCount(), since);
    // The retry comes without a new load or update, so what it stores can only be the edit that
    // was kept open.
    EXPECT_EQ(Save(alice, kAliceSharedFilterId), 0);
    EXPECT_EQ(DescriptionOf(*Stored(kAliceSharedFilterId)), "kept");

    // A new filter that cannot be added stays open, unstored, for the retry.
    const uint32_t count = StoredCount(kDflt);
    ASSERT_EQ(Load(alice, 0, 1, kAdd).status, 0);
    ASSERT_EQ(Update(alice, 0, 1, {{"NAME", "Retried"}}, kAdd), 0);
    CFilterRecord* fresh = OpenOf(alice);
    ASSERT_NE(fresh, nullptr);
    {
        FailingWrites failing;
        EXPECT_EQ(Save(alice, 0, kAdd), 11);
        // The direct add fails the same way, but has no open filter to keep: "Lost" must be gone
        // from memory, while "Retried" stays open for its next save.
        EXPECT_EQ(Add(alice, 1, {{"NAME", "Lost"}}), 11);
    }
    EXPECT_EQ(OpenOf(alice), fresh);
    // The id must still be 0 after the failed add, as the retried save is sent for id 0.
    EXPECT_EQ(fresh->Id(), 0u);
    EXPECT_EQ(StoredCount(kDflt), count);
    EXPECT_EQ(Named("Lost"), nullptr);
    EXPECT_EQ(Save(alice, 0, kAdd), 0);
    EXPECT_EQ(StoredCount(kDflt), count + 1);
}

TEST_F(FilterCommandsTest, ABusyFileAnswers11AndStoresNothing) {
    const uint32_t alice = Login("alice", "alicepw");
    ASSERT_EQ(Load(alice, kAliceSharedFilterId).status, 0);
    ASSERT_EQ(Update(alice, kAliceSharedFilterId, 1, {{"DESC", "waits"}, {"SHAR", "1"}}), 0);
    const uint32_t count = StoredCount(kDflt);
    const uint32_t messages = MessageCount();
    {
        // Another process holds the project file's lock while this block runs, so the save and the
        // add cannot get it; both must answer with the failure and not wait for the holder to
        // finish.
        HoldLockProcess holder;
        ASSERT_TRUE(holder.Start(Path()));
        EXPECT_EQ(Save(alice, kAliceSharedFilterId), 11);
        EXPECT_EQ(Add(alice, 1, {{"NAME", "Busy"}}), 11);
    }
    // Checked in the file, because the document's own record still has the text "waits" at this
    // point.
    EXPECT_EQ(DescriptionOf(*Stored(kAliceSharedFilterId)), "");
    EXPECT_EQ(StoredCount(kDflt), count);
    EXPECT_EQ(MessageCount(), messages);
    EXPECT_EQ(OpenOf(alice), &Filter(kAliceSharedFilterId));
    EXPECT_EQ(Save(alice, kAliceSharedFilterId), 0);
    EXPECT_EQ(DescriptionOf(*Stored(kAliceSharedFilterId)), "waits");
    EXPECT_EQ(Stored(kAliceSharedFilterId)->GetSharing(), CSharedRecord::kSharingShared);
}

TEST_F(FilterCommandsTest, ATaggedRecordWithoutItsMarkerSetsNothing) {
    const uint32_t alice = Login("alice", "alicepw");
    const uint32_t count = StoredCount(kDflt);
    // A record whose opening marker is replaced by another value. It is well formed as a request,
    // unlike the two cut ones below, and so it gets a reply.
    wire::TaggedRecord unopened;
    unopened.opened = false;
    unopened.lead = 0x4E414D45;  // "NAME" where the marker belongs
    // The answer is 0 though nothing is added. An add with a proper but empty record answers 10
    // for its missing name, so this case is told apart before the name is looked at.
    EXPECT_EQ(servertest::StatusOf(WireCommandCode::AddFilter, wire::AddFilterRequest{alice, 1, unopened}), 0);
    EXPECT_EQ(StoredCount(kDflt), count);

    ASSERT_EQ(Load(alice, kAliceSharedFilterId).status, 0);
    EXPECT_EQ(servertest::StatusOf(WireCommandCode::UpdateFilter,
                                   wire::UpdateFilterRequest{alice, kAliceSharedFilterId, 1, kEdit, unopened}),
              0);
    // The sharing shows whether the update was applied: an owner's update without a SHAR tag would
    // have turned this shared filter private.
    EXPECT_EQ(Filter(kAliceSharedFilterId).GetSharing(), CSharedRecord::kSharingShared);

    // A request that ends before its record's marker gets no reply and changes nothing.
    wire::ByteSink cut;
    // Written by hand so that the request stops after the command, the cookie and the restriction,
    // where the record's marker should follow.
    cut.WriteU8(uint8_t(WireCommandCode::AddFilter));
    cut.WriteU32(alice);
    cut.WriteU32(1);
    EXPECT_TRUE(servertest::Exchange(cut.Bytes()).empty());
    wire::ByteSink cutUpdate;
    cutUpdate.WriteU8(uint8_t(WireCommandCode::UpdateFilter));
    wire::UpdateFilterRequest head{alice, kAliceSharedFilterId, 1, kEdit, {}};
    head.Encode(cutUpdate);
    Bytes bytes = cutUpdate.Bytes();
    // Each marker takes four bytes, so cutting eight leaves the cookie, id, restriction and mode
    // complete and the record missing altogether.
    bytes.resize(bytes.size() - 8);  // without the empty record's two markers
    EXPECT_TRUE(servertest::Exchange(bytes).empty());
    // As above, an update that was carried out with an empty record would show here as a private
    // filter.
    EXPECT_EQ(Filter(kAliceSharedFilterId).GetSharing(), CSharedRecord::kSharingShared);
    EXPECT_EQ(StoredCount(kDflt), count);
}

}  // namespace
