/*
 * Checks how a filter record keeps, streams, copies and edits its 41 numbered restrictions plus
 * date assigned, which has no number. Most tests turn a filter into a map of texts with Fields or
 * RestrictionsOf and compare whole maps, so an unwanted change in another field also fails the
 * test. FillGolden sets the values that the golden stream holds, and StreamOfLayout builds the
 * same stream by hand for versions 256 to 265. ExpectedOfLayout then predicts what each version
 * reads as. Later tests post form values by code, open windows through a fake service, and store
 * filters in a temporary project file.
 */
#include "records/project/FilterRecord.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/RecordTable.h"
#include "core/ViewNotifier.h"
#include "core/containers/Dates.h"
#include "core/containers/FileStream.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "fakes/FakeDBDoc.h"
#include "fakes/FakeServices.h"
#include "records/project/FilterTable.h"
#include "records/project/UserRecord.h"
#include "support/ByteBuilder.h"
#include "support/Environment.h"
#include "support/FailingFile.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Snapshot = std::map<std::string, std::string>;

// Code of the table that ProjectFile creates and counts; it must match the table that CFilterTable
// stores to, or the stored count would say nothing about AddRecord.
constexpr uint32_t kFilterTable = FourCharCode("dflt");

// The code of four characters given at run time.
uint32_t Code(const char* text) {
    // The first character lands in the highest byte, so "BUTN" gives 0x4255544E. Each char passes
    // through uint8_t first, because a negative char would otherwise be sign-extended and
    // overwrite the higher bytes.
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

// The dates of the golden filter.
constexpr uint32_t k2000Jan01 = 0xB492F400;
// The values count seconds: k2000Jun30 less k2000Jan01 is 15638400, or 181 days of 86400 seconds.
// They lie above 0x7FFFFFFF, so the signed form used in the expected texts is negative; k2000Jan01
// shows as -1265437696.
constexpr uint32_t k2000Jun30 = 0xB5819380;
constexpr uint32_t k1999Mar15 = 0xB311FE00;
constexpr uint32_t k2001Feb01 = 0xB69E5780;
constexpr uint32_t k2001Feb28 = 0xB6C1F000;

// Gives the ids in stored order, such as "{2,3}", and "{}" for an empty list. Arrays count from 1,
// hence the loop from 1 up to and including Count(). GetAt fills a four-byte id, which is why the
// list text also reports the element size.
std::string Ids(const CSerializableArray& items) {
    std::string text = "{";
    for (uint32_t i = 1; i <= items.Count(); ++i) {
        int32_t id = 0;
        items.GetAt(i, &id);
        text += (i > 1 ? "," : "") + std::to_string(id);
    }
    return text + "}";
}

// The Text overloads turn each kind of restriction into one comparable string that starts with its
// mode. An open end of a range is -1, so an unset range reads "0 -1..-1".
std::string Text(const RangeRestriction& r) {
    return std::to_string(r.mode) + " " + std::to_string(r.from) + ".." + std::to_string(r.thru);
}
std::string Text(const TextRestriction& r) {
    return std::to_string(r.mode) + " '" + r.text + "'";
}
// The element size is part of the text so that a list which kept two-byte elements after a read
// would differ from one with four-byte ids, even with equal ids.
std::string Text(const ListRestriction& r) {
    return std::to_string(r.mode) + " " + Ids(*r.items) + " size " +
           std::to_string(r.items->ElementSize());
}
// Dates are printed as signed numbers, which makes kDateNotSet appear as -1. The resolvedStart and
// resolvedEnd fields are left out, so tests that care about them must check them directly.
std::string Text(const DateRestriction& r) {
    return std::to_string(r.mode) + " " + std::to_string(int32_t(r.from)) + ".." +
           std::to_string(int32_t(r.thru)) + " when " + std::to_string(r.when) + " last " +
           std::to_string(r.lastCount) + " unit " + std::to_string(r.periodUnit);
}
std::string Text(const VersionRestriction& r) {
    return std::to_string(r.mode) + " '" + r.from + "'..'" + r.thru + "'";
}
std::string Text(const FlagRestriction& r) {
    return std::to_string(r.mode);
}

// Every restriction of a filter as text, by its number ("assigned" for date assigned).
Snapshot RestrictionsOf(CFilterRecord& filter) {
    // Goes through every number and asks each getter in turn. A number has one kind and the
    // getters of other kinds give null, so one assignment takes effect. A number that no getter
    // knew would keep the empty text that operator[] creates, and so would still show up in a
    // comparison.
    Snapshot s;
    for (int16_t n = kFirstFilterRestriction; n <= kLastFilterRestriction; ++n) {
        std::string& text = s[std::to_string(n)];
        if (auto* r = filter.GetRange(n)) text = Text(*r);
        if (auto* r = filter.GetText(n)) text = Text(*r);
        if (auto* r = filter.GetList(n)) text = Text(*r);
        if (auto* r = filter.GetDate(n)) text = Text(*r);
        if (auto* r = filter.GetVersion(n)) text = Text(*r);
        if (auto* r = filter.GetFlag(n)) text = Text(*r);
    }
    // Date assigned lies outside the numbering, so the loop cannot reach it and it is added by
    // hand.
    s["assigned"] = Text(filter.Restrictions().dateAssigned);
    return s;
}

// Every field of a filter as text.
Snapshot Fields(CFilterRecord& filter) {
    // Starts from the restrictions, then adds the identity fields and the damaged flag under word
    // keys, which cannot collide with the number keys. The record's id and its owning document are
    // not included; tests check those apart.
    Snapshot s = RestrictionsOf(filter);
    filter.GetName(s["name"]);
    filter.GetDescription(s["description"]);
    s["deleted"] = filter.IsDeleted() ? "1" : "0";
    s["kind"] = std::to_string(filter.GetKind());
    s["owner"] = std::to_string(filter.GetOwnerId());
    s["sharing"] = std::to_string(filter.GetSharing());
    s["damaged"] = filter.IsDamaged() ? "1" : "0";
    return s;
}

// Empties the existing array and refills it instead of replacing the array object, so pointers to
// the items stay valid. The ids are appended one at a time, which keeps their order and any
// duplicates.
void SetIds(ListRestriction& r, int16_t mode, std::vector<int32_t> ids) {
    r.mode = mode;
    // The arguments are a count and a first index: remove all elements, starting at 1. On an empty
    // list the count is 0.
    r.items->RemoveAt(r.items->Count(), 1);
    for (int32_t id : ids) r.items->InsertAt(1, CDynamicArray::kEndIndex, &id);
}

// The defaults of 1 for the relative choices equal their reset values, so a call that names only
// the dates leaves nothing that differs from a new filter in those three fields. The resolved
// dates are not touched.
void SetDate(DateRestriction& r, int16_t mode, uint32_t from, uint32_t thru, int16_t when = 1,
             int16_t lastCount = 1, int16_t periodUnit = 1) {
    r.mode = mode;
    r.from = from;
    r.thru = thru;
    r.when = when;
    r.lastCount = lastCount;
    r.periodUnit = periodUnit;
}

// The filter of filter-265.hex.
void FillGolden(CFilterRecord& filter) {
    // Almost every value differs from its reset value, so a field skipped by a read or a copy
    // shows up. Changing a value here also means changing StreamOfLayout and the golden file,
    // since all three must describe the same filter.
    filter.SetDeleted(true);
    filter.SetKind(1);
    filter.SetName("Open crashes");
    filter.SetDescription("Crashes still open");
    filter.SetOwnerId(7);
    filter.SetSharing(CSharedRecord::kSharingShared);
    FilterRestrictions& r = filter.Restrictions();
    r.defectNumber = {1, 10, -1};
    r.summary = {1, "crash"};
    SetIds(r.product, 1, {2, 3});
    SetIds(r.status, 1, {1, 6});
    SetIds(r.resolution, 0, {});
    SetIds(r.type, 1, {1});
    // Mode 0 with an id in the list: a restriction that is off still keeps its contents, and the
    // stream must carry them. Date entered below does the same with relative choices 4, 10 and 4.
    SetIds(r.priority, 0, {5});
    r.description = {0, ""};
    SetDate(r.dateFound, 1, k2000Jan01, k2000Jun30, 2, 3, 2);
    SetIds(r.foundBy, 1, {-1, 7});
    SetDate(r.dateAssigned, 2, kDateNotSet, kDateNotSet, 6, 1, 1);
    SetIds(r.assignedTo, 1, {-1});
    SetDate(r.dateFixed, 3, kDateNotSet, kDateNotSet, 1, 5, 3);
    SetIds(r.fixedBy, 0, {});
    r.affectsDocumentation.mode = 1;
    r.affectsTestPlan.mode = 2;
    SetIds(r.reproducible, 1, {1, 4});
    r.duplicate.mode = 2;
    SetIds(r.testConfig, 0, {});
    SetDate(r.dateVerified, 1, k1999Mar15, kDateNotSet);
    SetIds(r.verifiedBy, 0, {});
    r.versionFound = {1, "1.0", "2.0"};
    r.reference = {1, "REF"};
    SetIds(r.component, 1, {9});
    r.versionFixed = {1, "", "3.1"};
    SetDate(r.dateEntered, 0, kDateNotSet, kDateNotSet, 4, 10, 4);
    SetIds(r.enteredBy, 0, {});
    SetDate(r.dateEstimated, 0, kDateNotSet, kDateNotSet);
    SetIds(r.estimatedBy, 0, {});
    SetIds(r.severity, 1, {2});
    SetDate(r.dateModified, 2, kDateNotSet, kDateNotSet, 5, 1, 1);
    r.hasReleaseNotes.mode = 1;
    r.customerOrUser.mode = 2;
    SetDate(r.dateClosed, 3, kDateNotSet, kDateNotSet, 1, 2, 2);
    SetIds(r.closedBy, 1, {3});
    SetIds(r.foundByGroup, 1, {12});
    SetIds(r.disposition, 0, {});
    r.hasAttachments.mode = 1;
    SetDate(r.estimatedDate, 1, k2001Feb01, k2001Feb28);
    r.estimatedVersion = {1, "4.0", ""};
    r.estimatedEffort = {1, 0, 8};
    r.hoursToFix = {0, -1, -1};
}

Snapshot GoldenFields() {
    // A filter without a document is enough here, since none of the compared fields needs one.
    CFilterRecord filter(nullptr);
    FillGolden(filter);
    return Fields(filter);
}

Snapshot ResetFields() {
    // The reset values come from a newly built filter, not from constants.
    // NewFilterHasEveryRestrictionOff checks those values themselves, so the tests that use this
    // map rest on it.
    CFilterRecord filter(nullptr);
    return Fields(filter);
}

// The golden filter in the layout of version layout (items that version lacks left out; before
// 258 the reproducible word), written with version; trailer adds date modified's relative
// choices.
Bytes StreamOfLayout(uint16_t layout, uint16_t version, bool trailer,
                     uint16_t reproducibleWord = 2) {
    // The stream order is not the number order: 7 comes before 5 and 6, for example, and 11
    // follows 19. The numbers at the right show which restriction each line writes. Layout decides
    // which items are present, while version is only the word written first, so a test can label a
    // valid 265 body as 266.
    ByteBuilder b;
    // A list is its mode, the element size, the count and then the ids. {2, 3} therefore takes 2 +
    // 4 + 4 + 8 = 18 bytes.
    const auto list = [&](uint16_t mode, std::vector<uint32_t> ids) {
        b.U16(mode).U32(4).U32(uint32_t(ids.size()));
        for (uint32_t id : ids) b.U32(id);
    };
    // Writes only the mode and the two dates. The relative choices are written separately because
    // they sit elsewhere in the stream, or are absent, depending on the layout.
    const auto date = [&](uint16_t mode, uint32_t from, uint32_t thru) {
        b.U16(mode).U32(from).U32(thru);
    };
    const auto relative = [&](uint16_t when, uint16_t last, uint16_t unit) {
        b.U16(when).U16(last).U16(unit);
    };
    const uint32_t open = 0xFFFFFFFF;
    b.U16(version);
    // The deleted flag is a single byte right after the version and exists from 257 on. Reading it
    // from a 256 body would shift every later field by one byte.
    if (layout >= 257) b.U8(1);
    b.U16(1).PString("Open crashes").PString("Crashes still open").U32(7).U16(2);
    b.U16(1).U32(10).U32(open);                    // 1
    b.U16(1).PString("crash");                     // 2
    list(1, {2, 3});                               // 3
    list(1, {1, 6});                               // 4
    list(0, {});                                   // 7
    list(1, {1});                                  // 5
    list(0, {5});                                  // 6
    b.U16(0).PString("");                          // 8
    date(1, k2000Jan01, k2000Jun30);               // 9
    list(1, {open, 7});                            // 10
    date(2, open, open);                           // date assigned
    list(1, {open});                               // 12
    date(3, open, open);                           // 13
    list(0, {});                                   // 14
    b.U16(1).U16(2);                               // 16, 17
    // Reproducible keeps its place in the stream but changes form: a list from 258 on, a single
    // word before that. The reader has to choose by version to stay aligned with item 21 behind
    // it.
    if (layout >= 258) {
        list(1, {1, 4});                           // 20
    } else {
        b.U16(reproducibleWord);
    }
    b.U16(2);                                      // 21
    list(0, {});                                   // 22
    date(1, k1999Mar15, open);                     // 18
    list(0, {});                                   // 19
    b.U16(1).PString("1.0").PString("2.0");        // 11
    if (layout >= 259) {
        b.U16(1).PString("REF");                   // 24
        list(1, {9});                              // 23
    }
    b.U16(1).PString("").PString("3.1");           // 15
    if (layout >= 259) {
        date(0, open, open);                       // 25
        list(0, {});                               // 26
        date(0, open, open);                       // 27
        list(0, {});                               // 28
    }
    if (layout >= 260) list(1, {2});               // 29
    // One block holds the relative choices of six dates, away from the dates themselves. The order
    // is date found, date assigned, date fixed, date verified, date entered and date estimated, as
    // their dates appear above.
    if (layout >= 261) {
        relative(2, 3, 2);
        relative(6, 1, 1);
        relative(1, 5, 3);
        relative(1, 1, 1);
        relative(4, 10, 4);
        relative(1, 1, 1);
    }
    // Date modified is written here without relative choices. They come only in the trailer at the
    // very end of a 265 body, unlike those of 33 and 40, which directly follow their dates.
    if (layout >= 262) date(2, open, open);        // 30
    if (layout >= 263) b.U16(1);                   // 31
    if (layout >= 264) {
        b.U16(2);                                  // 32
        date(3, open, open);                       // 33
        relative(1, 2, 2);
        list(1, {3});                              // 34
    }
    if (layout >= 265) {
        list(1, {12});                             // 35
        list(0, {});                               // 36
        b.U16(1);                                  // 37
        date(1, k2001Feb01, k2001Feb28);           // 40
        relative(1, 1, 1);
        b.U16(1).PString("4.0").PString("");       // 41
        b.U16(1).U32(0).U32(8);                    // 38
        b.U16(0).U32(open).U32(open);              // 39
        // Six bytes that the version word does not announce: a 265 body is valid with or without
        // them, so a reader can only tell by whether bytes remain.
        if (trailer) relative(5, 1, 1);
    }
    return b.Take();
}

// What the golden filter of a layout reads as: what the layout lacks at its reset value.
Snapshot ExpectedOfLayout(uint16_t layout, bool trailer) {
    // Starts from the complete golden filter and takes away what the layout lacks. The thresholds
    // must mirror those in StreamOfLayout; a new stream version needs a step in both.
    const Snapshot reset = ResetFields();
    Snapshot s = GoldenFields();
    const auto keepReset = [&](std::initializer_list<const char*> keys) {
        for (const char* key : keys) s[key] = reset.at(key);
    };
    // Cuts the text at " when " and appends the reset choices, keeping mode and dates. "1 5..9
    // when 2 last 3 unit 2" becomes "1 5..9 when 1 last 1 unit 1".
    const auto resetRelative = [&](const std::string& key) {
        const size_t when = s[key].find(" when ");
        s[key] = s[key].substr(0, when) + " when 1 last 1 unit 1";
    };
    if (layout < 257) s["deleted"] = "0";
    // This is neither the golden list {1,4} nor the reset value: the default reproducible word 2
    // is read as a list holding the single id 4.
    if (layout < 258) s["20"] = "1 {4} size 4";
    if (layout < 259) keepReset({"24", "23", "25", "26", "27", "28"});
    if (layout < 260) keepReset({"29"});
    if (layout < 261) {
        // For layouts below 259 the keys 25 and 27 already hold reset texts, so resetting their
        // choices again changes nothing.
        for (const char* key : {"9", "assigned", "13", "18", "25", "27"}) resetRelative(key);
    }
    if (layout < 262) keepReset({"30"});
    if (layout < 263) keepReset({"31"});
    if (layout < 264) keepReset({"32", "33", "34"});
    if (layout < 265) keepReset({"35", "36", "37", "40", "41", "38", "39"});
    // Below 262 the whole restriction 30 was already reset above, so only bodies that hold the
    // date but no trailer need this.
    if (layout >= 262 && !trailer) resetRelative("30");
    return s;
}

// A filter whose stream cannot be written whole: the disk fills after 40 bytes.
class UnwritableFilter : public CFilterRecord {
public:
    using CFilterRecord::CFilterRecord;
    // Sends the stream to a failing file of its own and ignores the file it was given. The golden
    // filter needs far more than 40 bytes, so its write breaks off partway and the exception
    // reaches the caller.
    void Write(CFileStream& file) override {
        FailingFile failing(40);
        CFilterRecord::Write(failing);
    }
};

// Date texts in the C locale ("02/29/2000").
class FilterRecordTest : public CLocaleTest {};

// ---- Reset, clear and copy ----------------------------------------------------------------------

TEST_F(FilterRecordTest, NewFilterHasEveryRestrictionOff) {
    CFilterRecord filter(nullptr);
    // Kind 1 and Public are the starting values, not zero, so ResetFields carries them into the
    // expectations of other tests.
    EXPECT_EQ(filter.GetKind(), 1);
    EXPECT_EQ(filter.GetOwnerId(), 0u);
    EXPECT_EQ(filter.GetSharing(), CSharedRecord::kSharingPublic);
    EXPECT_FALSE(filter.IsDamaged());
    const Snapshot s = RestrictionsOf(filter);
    for (int n : {1, 38, 39}) EXPECT_EQ(s.at(std::to_string(n)), "0 -1..-1");
    for (int n : {2, 8, 24}) EXPECT_EQ(s.at(std::to_string(n)), "0 ''");
    // An empty list already has an element size of 4, before any id has been added or read.
    for (int n : {3, 4, 5, 6, 7, 10, 12, 14, 19, 20, 22, 23, 26, 28, 29, 34, 35, 36}) {
        EXPECT_EQ(s.at(std::to_string(n)), "0 {} size 4") << n;
    }
    for (int n : {9, 13, 18, 25, 27, 30, 33, 40}) {
        EXPECT_EQ(s.at(std::to_string(n)), "0 -1..-1 when 1 last 1 unit 1") << n;
    }
    EXPECT_EQ(s.at("assigned"), "0 -1..-1 when 1 last 1 unit 1");
    for (int n : {11, 15, 41}) EXPECT_EQ(s.at(std::to_string(n)), "0 ''..''");
    for (int n : {16, 17, 21, 31, 32, 37}) EXPECT_EQ(s.at(std::to_string(n)), "0");
    // The text form leaves the resolved dates out, so they are checked on the restriction itself.
    // Date assigned follows separately, having no number.
    for (int16_t n : {9, 13, 18, 25, 27, 30, 33, 40}) {
        EXPECT_EQ(filter.GetDate(n)->resolvedStart, kDateNotSet);
        EXPECT_EQ(filter.GetDate(n)->resolvedEnd, kDateNotSet);
    }
    EXPECT_EQ(filter.Restrictions().dateAssigned.resolvedStart, kDateNotSet);
}

TEST_F(FilterRecordTest, RestrictionNumbersNameTheirKinds) {
    using K = FilterRestrictionKind;
    // The expected split of the numbers 1 to 41 into kinds. A number listed under two kinds would
    // fail one of its KindOf checks, so the total of 41 (3 + 3 + 18 + 8 + 3 + 6) shows that none
    // is left out.
    const std::map<K, std::vector<int16_t>> kinds = {
        {K::kRange, {1, 38, 39}},
        {K::kText, {2, 8, 24}},
        {K::kList, {3, 4, 5, 6, 7, 10, 12, 14, 19, 20, 22, 23, 26, 28, 29, 34, 35, 36}},
        {K::kDate, {9, 13, 18, 25, 27, 30, 33, 40}},
        {K::kVersion, {11, 15, 41}},
        {K::kFlag, {16, 17, 21, 31, 32, 37}},
    };
    size_t count = 0;
    for (const auto& [kind, numbers] : kinds) {
        for (int16_t n : numbers) EXPECT_EQ(CFilterRecord::KindOf(n), kind) << n;
        count += numbers.size();
    }
    EXPECT_EQ(count, 41u);
    EXPECT_EQ(CFilterRecord::KindOf(0), K::kNone);
    EXPECT_EQ(CFilterRecord::KindOf(42), K::kNone);

    CFilterRecord filter(nullptr);
    FilterRestrictions& r = filter.Restrictions();
    // Compares addresses, so a getter must return the live restriction inside the filter and not a
    // copy. That is what lets a change through Restrictions() show up in GetMode a few lines on.
    EXPECT_EQ(filter.GetList(12), &r.assignedTo);
    EXPECT_EQ(filter.GetDate(33), &r.dateClosed);
    EXPECT_EQ(filter.GetRange(39), &r.hoursToFix);
    EXPECT_EQ(filter.GetVersion(41), &r.estimatedVersion);
    // Number 9 is a date, so asking for it as a list gives null. GetMode is more lenient: for the
    // unknown number 42 it answers 0, the same as a restriction that is off.
    EXPECT_EQ(filter.GetList(9), nullptr);
    r.customerOrUser.mode = 2;
    EXPECT_EQ(filter.GetMode(32), 2);
    EXPECT_EQ(filter.GetMode(42), 0);
}

TEST_F(FilterRecordTest, ResetKeepsNameOwnerAndSharingAndEmptiesTheLists) {
    CFilterRecord filter(nullptr);
    FillGolden(filter);
    // Remembers the array object to show below that Reset empties it in place; a pointer to the
    // items taken before a reset still points to the filter's list afterwards.
    CSerializableArray* products = filter.Restrictions().product.items.get();
    SetIds(filter.Restrictions().product, 1, {4, 5, 6});
    filter.Restrictions().dateFound.resolvedStart = 5;
    // The golden kind is already 1, the reset value. Only a different kind can show that Reset
    // sets it back.
    filter.SetKind(7);

    filter.Reset();

    // What Reset must leave alone is put back into the reset map field by field: name,
    // description, deleted flag, owner and sharing. Everything else, including the kind, has to
    // equal a new filter.
    Snapshot expected = ResetFields();
    expected["name"] = "Open crashes";
    expected["description"] = "Crashes still open";
    expected["deleted"] = "1";
    expected["owner"] = "7";
    expected["sharing"] = "2";
    EXPECT_EQ(Fields(filter), expected);
    EXPECT_EQ(filter.Restrictions().product.items.get(), products);
    EXPECT_EQ(filter.Restrictions().dateFound.resolvedStart, kDateNotSet);
}

TEST_F(FilterRecordTest, ClearAlsoDropsTheOwnerAndMakesItPublic) {
    CFilterRecord filter(nullptr);
    FillGolden(filter);
    filter.Clear();
    // Owner and sharing are not put back here, which is the difference from Reset: they end at 0
    // and Public. Name, description and the deleted flag survive both calls.
    Snapshot expected = ResetFields();
    expected["name"] = "Open crashes";
    expected["description"] = "Crashes still open";
    expected["deleted"] = "1";
    EXPECT_EQ(Fields(filter), expected);
}

TEST_F(FilterRecordTest, CopyRestrictionsTakesEveryRestrictionButNoIdentity) {
    CFilterRecord source(nullptr);
    FillGolden(source);
    CFilterRecord copy(nullptr);
    // Name, owner and kind get values that differ from the source's, so a copy that took them
    // along would be noticed. Sharing stays at Public, while the source is Shared.
    copy.SetName("Mine");
    copy.SetOwnerId(3);
    copy.SetKind(2);

    copy.CopyRestrictions(source);

    EXPECT_EQ(RestrictionsOf(copy), RestrictionsOf(source));
    // Every date restriction's relative choices travel, date fixed's period unit among them.
    EXPECT_EQ(copy.Restrictions().dateFixed.periodUnit, 3);
    EXPECT_EQ(copy.Restrictions().dateModified.when, 5);
    std::string name;
    copy.GetName(name);
    EXPECT_EQ(name, "Mine");
    EXPECT_EQ(copy.GetOwnerId(), 3u);
    EXPECT_EQ(copy.GetKind(), 2);
    EXPECT_EQ(copy.GetSharing(), CSharedRecord::kSharingPublic);

    // The lists are copies: the source's later changes stay its own.
    SetIds(source.Restrictions().product, 1, {99});
    EXPECT_EQ(Ids(*copy.Restrictions().product.items), "{2,3}");

    // Copying a filter onto itself must not lose anything. A copy that emptied the target's lists
    // before reading the source's would leave {} here.
    copy.CopyRestrictions(copy);
    EXPECT_EQ(Ids(*copy.Restrictions().product.items), "{2,3}");
}

// ---- Stream -------------------------------------------------------------------------------------

TEST_F(FilterRecordTest, GoldenStreamReadsEveryFieldAndWritesBackTheSameBytes) {
    // Checks both directions against one file: the bytes are read, compared field by field and
    // written back, and then a filter built in code must give the same bytes. A mistake made alike
    // in reading and writing cannot pass this way.
    const Bytes golden = ReadGoldenFile("filter-265.hex");
    CFilterRecord read(golden.data(), golden.size(), nullptr);
    EXPECT_EQ(Fields(read), GoldenFields());
    std::vector<uint8_t> written;
    ASSERT_TRUE(read.SerializeToMemory(written));
    EXPECT_EQ(written, golden);

    CFilterRecord built(nullptr);
    FillGolden(built);
    // The vector still holds the first stream, so SerializeToMemory has to replace the contents
    // and not append to them.
    ASSERT_TRUE(built.SerializeToMemory(written));
    EXPECT_EQ(written, golden);
}

TEST_F(FilterRecordTest, ReadsEachVersionWithTheResetValuesOfWhatItLacks) {
    // Ties the hand-written builder to the golden file first. If the two disagreed, the cases for
    // other versions below would test the wrong bytes.
    ASSERT_EQ(StreamOfLayout(265, 265, true), ReadGoldenFile("filter-265.hex"));
    struct Case {
        uint16_t version;
        bool trailer;
    };
    // Version 265 appears twice because its trailer is optional. Without it, date modified keeps
    // its mode and dates but has the choices 1, 1 and 1.
    for (const Case c : {Case{256, false}, Case{257, false}, Case{258, false}, Case{259, false},
                         Case{260, false}, Case{261, false}, Case{262, false}, Case{263, false},
                         Case{264, false}, Case{265, false}, Case{265, true}}) {
        SCOPED_TRACE(std::to_string(c.version) + (c.trailer ? " with the trailer" : ""));
        const Bytes body = StreamOfLayout(c.version, c.version, c.trailer);
        CFilterRecord filter(body.data(), body.size(), nullptr);
        EXPECT_EQ(Fields(filter), ExpectedOfLayout(c.version, c.trailer));
    }
}

TEST_F(FilterRecordTest, Version264StopsAfterClosedBy) {
    const Bytes body = StreamOfLayout(264, 264, false);
    CFilterRecord filter(body.data(), body.size(), nullptr);
    EXPECT_FALSE(filter.IsDamaged());
    EXPECT_EQ(Ids(*filter.Restrictions().closedBy.items), "{3}");
    // Restrictions 35 to 41 begin with 265. Their mode stays 0 and the shorter body does not count
    // as cut short, because the version says that it ends here.
    for (int16_t n = 35; n <= 41; ++n) EXPECT_EQ(filter.GetMode(n), 0) << n;
}

TEST_F(FilterRecordTest, OldReproducibleWordBecomesAList) {
    struct Case {
        uint16_t word;
        const char* expected;
    };
    for (uint16_t version : {256, 257}) {
        // Word 1 becomes the list {1} and word 2 the list {4}, both with mode 1. Word 0 and the
        // unknown word 3 turn the restriction off with an empty list, and neither marks the filter
        // damaged.
        for (const Case c : {Case{0, "0 {} size 4"}, Case{1, "1 {1} size 4"},
                             Case{2, "1 {4} size 4"}, Case{3, "0 {} size 4"}}) {
            SCOPED_TRACE(std::to_string(version) + " word " + std::to_string(c.word));
            const Bytes body = StreamOfLayout(version, version, false, c.word);
            CFilterRecord filter(body.data(), body.size(), nullptr);
            EXPECT_EQ(Text(filter.Restrictions().reproducible), c.expected);
            // Duplicate is the item right after the word, so its mode 2 shows that exactly two
            // bytes were consumed.
            EXPECT_EQ(Text(filter.Restrictions().duplicate), "2");
            EXPECT_FALSE(filter.IsDamaged());
        }
    }
}

TEST_F(FilterRecordTest, VersionOutsideTheRangeLeavesTheFilterResetAndDamaged) {
    // The nearest versions below and above the accepted range of 256 to 265. The body itself is a
    // complete 265 stream, so the version word alone causes the refusal.
    for (uint16_t version : {255, 266}) {
        SCOPED_TRACE(version);
        const Bytes body = StreamOfLayout(265, version, true);
        CFilterRecord filter(nullptr);
        // The filter is filled before the read, so the test sees that a refused stream still
        // clears the old restrictions. They must not survive and look like the result of the read.
        FillGolden(filter);
        CMemoryFile file(body.data(), body.size());
        filter.Read(file);
        Snapshot expected = ResetFields();
        expected["name"] = "Open crashes";
        expected["description"] = "Crashes still open";
        expected["deleted"] = "1";
        expected["owner"] = "7";
        expected["sharing"] = "2";
        expected["damaged"] = "1";
        EXPECT_EQ(Fields(filter), expected);
    }
}

TEST_F(FilterRecordTest, BodyCutShortIsDamagedAndKeepsWhatWasRead) {
    const Bytes golden = ReadGoldenFile("filter-265.hex");
    // The last six bytes are the three words of the trailer. Any shorter body lacks a required
    // item and is damaged, including the empty one of length 0.
    const size_t withoutTrailer = golden.size() - 6;
    for (size_t length = 0; length < golden.size(); ++length) {
        SCOPED_TRACE(length);
        CFilterRecord filter(golden.data(), length, nullptr);
        // Inside the trailer the body is whole: the choices keep their reset values.
        EXPECT_EQ(filter.IsDamaged(), length < withoutTrailer);
        // With one to five bytes of the trailer present, none of it is used. The mode 2 of date
        // modified was read, but its three choices stay at 1 together.
        if (length >= withoutTrailer) {
            EXPECT_EQ(Text(filter.Restrictions().dateModified), "2 -1..-1 when 1 last 1 unit 1");
        }
    }
    // Cut inside the product list's ids: what came before stays, the rest is reset.
    const size_t productIds = 2 + 1 + 2 + 13 + 19 + 4 + 2 + 10 + 8 + 2 + 8;
    // Keeps the first of the two ids. The count promises two, so the list stays empty; a half-read
    // list would look like a valid but narrower restriction.
    CFilterRecord filter(golden.data(), productIds + 4, nullptr);
    EXPECT_TRUE(filter.IsDamaged());
    std::string name;
    filter.GetName(name);
    EXPECT_EQ(name, "Open crashes");
    EXPECT_EQ(Text(filter.Restrictions().summary), "1 'crash'");
    EXPECT_EQ(filter.Restrictions().product.items->Count(), 0u);
    EXPECT_EQ(filter.GetMode(4), 0);
}

TEST_F(FilterRecordTest, ListBlockThatCannotBeRightEndsTheReadWithoutAllocatingIt) {
    struct Case {
        const char* what;
        uint32_t elementSize;
        uint32_t count;
    };
    // 2^30 ids of 4 bytes make 2^32 bytes, which wraps to 0 in 32 bits, so a size check must not
    // multiply in that width. The second case has an element size that is neither 2 nor 4, and the
    // third asks for 4000 bytes where far fewer follow.
    for (const Case c : {Case{"a count of 2^30", 4, 0x40000000}, Case{"an element size of 3", 3, 1},
                         Case{"more ids than the body holds", 4, 1000}}) {
        SCOPED_TRACE(c.what);
        const Bytes body = ByteBuilder()
            .U16(265).U8(0).U16(1).PString("Group").PString("").U32(7).U16(3)
            .U16(1).U32(10).U32(20)                  // 1 defect number
            .U16(1).PString("crash")                 // 2 summary
            .U16(1).U32(c.elementSize).U32(c.count)  // 3 product
            .U32(2).U32(3)
            .Fill(0, 64)
            .Take();
        CFilterRecord filter(body.data(), body.size(), nullptr);
        EXPECT_TRUE(filter.IsDamaged());
        EXPECT_EQ(Text(filter.Restrictions().defectNumber), "1 10..20");
        EXPECT_EQ(Text(filter.Restrictions().summary), "1 'crash'");
        // The mode was read before the bad block and stays 1, while the list remains empty with
        // its element size of 4; the size from the stream is not taken over.
        EXPECT_EQ(Text(filter.Restrictions().product), "1 {} size 4");
        EXPECT_EQ(filter.GetMode(4), 0);
    }
}

TEST_F(FilterRecordTest, TwoByteListsReadAsFourByteIds) {
    const Bytes golden = ReadGoldenFile("filter-265.hex");
    // Offset 63, where the product list's block starts, just after its mode. The sum is that of
    // the cut test without the last 8 bytes.
    const size_t product = 2 + 1 + 2 + 13 + 19 + 4 + 2 + 10 + 8 + 2;
    Bytes body(golden.begin(), golden.begin() + product);
    // Element size 2, count 2 and two words: 12 bytes in place of the 16 of the four-byte block,
    // which is why the golden stream resumes at product + 16. The equal fields below show that the
    // ids were widened and the later items stayed aligned.
    const Bytes twoByte = ByteBuilder().U32(2).U32(2).U16(2).U16(3).Take();
    body.insert(body.end(), twoByte.begin(), twoByte.end());
    body.insert(body.end(), golden.begin() + product + 16, golden.end());
    CFilterRecord filter(body.data(), body.size(), nullptr);
    EXPECT_FALSE(filter.IsDamaged());
    EXPECT_EQ(Fields(filter), GoldenFields());
}

TEST_F(FilterRecordTest, OverLongStoredTextsAreCutOnACharacterAndTheNextFieldsReadRight) {
    // The limit is 32 bytes, and the two-byte character fills bytes 32 and 33. Cutting at 32 would
    // split it, so 31 bytes remain. The stored length of 37 must still be skipped in full for the
    // description to be read from the right place.
    const std::string longName = std::string(31, 'n') + "\xC3\xA9" + "tail";  // 37 bytes
    const std::string longVersion(40, 'v');
    const Bytes golden = StreamOfLayout(265, 265, true);
    // The golden stream with a longer name in place of "Open crashes" (13 bytes at 5).
    const size_t nameAt = 2 + 1 + 2;
    Bytes rebuilt = ByteBuilder()
        .Bytes(Bytes(golden.begin(), golden.begin() + nameAt))
        .PString(longName)
        .Take();
    // Skips the 13 bytes of the old name, one length byte and 12 characters, and appends the rest
    // of the stream unchanged.
    rebuilt.insert(rebuilt.end(), golden.begin() + nameAt + 13, golden.end());
    CFilterRecord filter(rebuilt.data(), rebuilt.size(), nullptr);
    std::string name;
    filter.GetName(name);
    EXPECT_EQ(name, std::string(31, 'n'));
    Snapshot expected = GoldenFields();
    expected["name"] = name;
    EXPECT_EQ(Fields(filter), expected);

    // A version-256 body, every restriction off, that ends with the two version restrictions.
    const uint32_t open = 0xFFFFFFFF;
    // Version 256 ends with 11 and 15, so nothing follows the texts under test. The body has no
    // deleted byte and has a word for 20, as that layout requires.
    ByteBuilder b;
    const auto emptyList = [&] { b.U16(0).U32(4).U32(0); };
    const auto offDate = [&] { b.U16(0).U32(open).U32(open); };
    b.U16(256).U16(1).PString("F").PString("").U32(0).U16(1);
    b.U16(0).U32(open).U32(open).U16(0).PString("");       // 1, 2
    for (int i = 0; i < 5; ++i) emptyList();                // 3, 4, 7, 5, 6
    b.U16(0).PString("");                                   // 8
    offDate();                                              // 9
    emptyList();                                            // 10
    offDate();                                              // date assigned
    emptyList();                                            // 12
    offDate();                                              // 13
    emptyList();                                            // 14
    b.U16(0).U16(0).U16(0).U16(0);                          // 16, 17, 20 (a word), 21
    emptyList();                                            // 22
    offDate();                                              // 18
    emptyList();                                            // 19
    b.U16(1).PString(longVersion).PString("2.0");           // 11
    // The explicit length 3 is needed, since a string made from the literal alone would end at the
    // NUL. On reading, the NUL becomes a space, giving "x y".
    b.U16(1).PString(std::string("x\0y", 3)).PString("");   // 15, a NUL inside
    const Bytes versions = b.Take();
    CFilterRecord old(versions.data(), versions.size(), nullptr);
    EXPECT_FALSE(old.IsDamaged());
    // The 40 characters are cut to 32, and "2.0" is still read correctly behind them, so the whole
    // stored text was consumed.
    EXPECT_EQ(Text(old.Restrictions().versionFound),
              "1 '" + longVersion.substr(0, 32) + "'..'2.0'");
    EXPECT_EQ(Text(old.Restrictions().versionFixed), "1 'x y'..''");
}

TEST_F(FilterRecordTest, DateModifiedKeepsItsRelativeChoicesThroughWriteAndRead) {
    CFilterRecord filter(nullptr);
    // The choices 5, 7 and 3 all differ from the reset value 1. They travel only in the trailer,
    // so losing it on either side would show.
    SetDate(filter.Restrictions().dateModified, 2, kDateNotSet, kDateNotSet, 5, 7, 3);
    std::vector<uint8_t> stream;
    ASSERT_TRUE(filter.SerializeToMemory(stream));
    CFilterRecord read(stream.data(), stream.size(), nullptr);
    EXPECT_EQ(Text(read.Restrictions().dateModified), "2 -1..-1 when 5 last 7 unit 3");
}

TEST_F(FilterRecordTest, FailedWritePassesOnAndCloneGivesNull) {
    UnwritableFilter filter(nullptr);
    FillGolden(filter);
    std::vector<uint8_t> stream;
    // SerializeToMemory lets the file exception through, while both clone calls turn it into null.
    // Callers therefore have to catch in the one case and test the pointer in the other.
    EXPECT_THROW(filter.SerializeToMemory(stream), CFileException);
    EXPECT_EQ(filter.Clone(), nullptr);
    EXPECT_EQ(filter.CloneFilter(), nullptr);
}

TEST_F(FilterRecordTest, CloneCopiesEveryFieldButNotTheId) {
    fakes::FakeDBDoc document;
    CFilterRecord filter(&document);
    FillGolden(filter);
    filter.SetId(12);
    // The clone is made through the stream, as the failing write above shows. The id is not part
    // of the stream and stays 0, which lets the copy be added as a record of its own, and the
    // document is handed over separately.
    const std::unique_ptr<CSharedRecord> copy = filter.Clone();
    ASSERT_NE(copy, nullptr);
    auto* clone = dynamic_cast<CFilterRecord*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->Id(), 0u);
    EXPECT_EQ(clone->Owner(), &document);
    EXPECT_EQ(Fields(*clone), GoldenFields());
}

TEST_F(FilterRecordTest, CopiesOfADamagedFilterStayDamaged) {
    const Bytes golden = ReadGoldenFile("filter-265.hex");
    // Sixty bytes end one byte before the end of the summary text, which runs to offset 61.
    CFilterRecord damaged(golden.data(), 60, nullptr);
    ASSERT_TRUE(damaged.IsDamaged());
    // The stream has no field for damage, so a clone must be given the flag besides its data.
    // Otherwise a partly read filter would pass for a whole one after copying. Reset lifts the
    // flag because nothing of the broken read remains.
    EXPECT_TRUE(damaged.CloneFilter()->IsDamaged());
    CFilterRecord copy(nullptr);
    copy.CopyRestrictions(damaged);
    EXPECT_TRUE(copy.IsDamaged());
    copy.Reset();
    EXPECT_FALSE(copy.IsDamaged());
}

TEST_F(FilterRecordTest, SharedRecordBaseClonesNothing) {
    CSharedRecord record(nullptr);
    EXPECT_EQ(record.Clone(), nullptr);
    EXPECT_EQ(record.GetKind(), 0);
    EXPECT_EQ(record.GetSharing(), CSharedRecord::kSharingPublic);
    // The base has no dates to resolve; the call only has to be possible on a plain shared record.
    record.ResolveDateRestrictions();
}

// ---- Posted form values -------------------------------------------------------------------------

TEST_F(FilterRecordTest, AppliesEachCodeToItsKind) {
    const std::string long300(300, 'c');
    // One posted value: its code and text, the restriction it is for, and the one field expected
    // to differ from the golden filter afterwards.
    struct Case {
        const char* code;
        const char* text;
        int16_t number;
        // In these tables 0 means the value was handled, even if it was ignored, 2 means a number
        // outside 1 to 41, and 3 an empty text. An empty text can still change a field: it opens a
        // range end, clears a text or empties a list.
        int16_t result;
        const char* key;       // the field that changes
        const char* expected;  // its text afterwards
    };
    // BUTN counts from 1, so the mode is one less, and a button beyond the kind's last mode gives
    // 0. Ranges end at mode 1, flags at 2 and dates at 3: "4" on date 9 gives 3, "5" gives 0. The
    // value is cut to 16 bits first, so 65538 acts as 2. Numbers outside 0 to 999999 become 0 and
    // LAST outside 0 to 9999 becomes 0, while PERI 0 and WHEN 12 fall back to 1. LIST skips empty
    // items but keeps duplicates.
    const Case cases[] = {
        {"BUTN", "3", 1, 0, "1", "0 10..-1"},
        {"BUTN", "2", 1, 0, "1", "1 10..-1"},
        {"BUTN", "65538", 1, 0, "1", "1 10..-1"},
        {"BUTN", "4", 9, 0, "9", "3 -1265437696..-1249799296 when 2 last 3 unit 2"},
        {"BUTN", "5", 9, 0, "9", "0 -1265437696..-1249799296 when 2 last 3 unit 2"},
        {"BUTN", "", 9, 3, "9", "0 -1265437696..-1249799296 when 2 last 3 unit 2"},
        {"BUTN", "3", 16, 0, "16", "2"},
        {"BUTN", "4", 16, 0, "16", "0"},
        {"BUTN", "1", 3, 0, "3", "0 {2,3} size 4"},
        {"FROM", "1000000", 1, 0, "1", "1 0..-1"},
        {"FROM", "999999", 1, 0, "1", "1 999999..-1"},
        {"FROM", "-5", 38, 0, "38", "1 0..8"},
        {"THRU", "12abc", 38, 0, "38", "1 0..12"},
        {"THRU", "", 38, 3, "38", "1 0..-1"},
        {"FROM", "", 1, 3, "1", "1 -1..-1"},
        {"FROM", "", 9, 3, "9", "1 -1..-1249799296 when 2 last 3 unit 2"},
        {"FROM", "no date", 9, 0, "9", "1 -1265437696..-1249799296 when 2 last 3 unit 2"},
        {"FROM", "02/29/2000", 9, 0, "9", "1 -1260340096..-1249799296 when 2 last 3 unit 2"},
        {"THRU", "", 18, 3, "18", "1 -1290666496..-1 when 1 last 1 unit 1"},
        {"FROM", "0123456789012345678901234567890123456789", 11, 0, "11",
         "1 '01234567890123456789012345678901'..'2.0'"},
        {"THRU", "", 11, 3, "11", "1 '1.0'..''"},
        {"CONT", "Crash", 2, 0, "2", "1 'Crash'"},
        {"CONT", "", 24, 3, "24", "1 ''"},
        {"LIST", "3,,7,3", 3, 0, "3", "1 {3,7,3} size 4"},
        {"LIST", "-1,5,", 12, 0, "12", "1 {-1,5} size 4"},
        {"LIST", "", 3, 3, "3", "1 {} size 4"},
        {"LAST", "-1", 13, 0, "13", "3 -1..-1 when 1 last 0 unit 3"},
        {"LAST", "10000", 13, 0, "13", "3 -1..-1 when 1 last 0 unit 3"},
        {"LAST", "9999", 13, 0, "13", "3 -1..-1 when 1 last 9999 unit 3"},
        {"PERI", "0", 13, 0, "13", "3 -1..-1 when 1 last 5 unit 1"},
        {"PERI", "4", 13, 0, "13", "3 -1..-1 when 1 last 5 unit 4"},
        {"WHEN", "12", 9, 0, "9", "1 -1265437696..-1249799296 when 1 last 3 unit 2"},
        {"WHEN", "11", 9, 0, "9", "1 -1265437696..-1249799296 when 11 last 3 unit 2"},
        {"WHEN", "7", 30, 0, "30", "2 -1..-1 when 7 last 1 unit 1"},
        {"NAME", "0123456789012345678901234567890123456789", 5, 0, "name",
         "01234567890123456789012345678901"},
        {"DESC", "", 41, 3, "description", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " '" + c.text + "' on " + std::to_string(c.number));
        // Each case gets a fresh golden filter, so cases do not build on one another and their
        // order does not matter.
        CFilterRecord filter(nullptr);
        FillGolden(filter);
        Snapshot expected = Fields(filter);
        // Replaces the one expected field in the snapshot taken before the call; every other field
        // has to stay as it was.
        expected[c.key] = c.expected;
        EXPECT_EQ(filter.SetFilterFieldByCode(Code(c.code), c.text, c.number), c.result);
        EXPECT_EQ(Fields(filter), expected);
    }
}

TEST_F(FilterRecordTest, TextsAreCutOnACharacterBoundary) {
    CFilterRecord filter(nullptr);
    // A stored text has a one-byte length and so at most 255 bytes. The three-byte character ends
    // at byte 257, past that limit, and is dropped whole.
    const std::string text = std::string(254, 'a') + "\xE2\x82\xAC";  // 257 bytes
    EXPECT_EQ(filter.SetFilterFieldByCode(FourCharCode("CONT"), text, 8), 0);
    EXPECT_EQ(filter.Restrictions().description.text, std::string(254, 'a'));
    // Thirty-three bytes against the version limit of 32, so the two-byte character at the end
    // would be split and goes as well.
    const std::string version = std::string(31, 'v') + "\xC3\xA9";
    filter.SetFilterFieldByCode(FourCharCode("THRU"), version, 41);
    EXPECT_EQ(filter.Restrictions().estimatedVersion.thru, std::string(31, 'v'));
}

TEST_F(FilterRecordTest, RefusedOrInapplicableValuesChangeNothing) {
    struct Case {
        const char* code;
        const char* text;
        int16_t number;
        int16_t result;
    };
    // The number is checked even for NAME, which does not use it: 0, 42 and -1 all give 2. A code
    // that does not suit the restriction's kind, or an unknown code, gives 0 and has no effect. An
    // empty text gives 3 even where the code does not apply, as PERI on list 4 shows.
    const Case cases[] = {
        {"NAME", "Other", 0, 2},  {"NAME", "Other", 42, 2}, {"BUTN", "2", -1, 2},
        {"CONT", "text", 3, 0},   {"FROM", "5", 16, 0},     {"LIST", "1,2", 2, 0},
        {"LAST", "4", 1, 0},      {"WHEN", "3", 11, 0},     {"XXXX", "1", 4, 0},
        {"PERI", "", 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " on " + std::to_string(c.number));
        CFilterRecord filter(nullptr);
        FillGolden(filter);
        const Snapshot before = Fields(filter);
        EXPECT_EQ(filter.SetFilterFieldByCode(Code(c.code), c.text, c.number), c.result);
        EXPECT_EQ(Fields(filter), before);
    }
}

TEST_F(FilterRecordTest, SharingBoxKeepsSharedOnlyForARecordThatWasShared) {
    struct Case {
        int16_t stored;
        bool formCleared;
        const char* box;  // null: the form posts no box
        int16_t expected;
    };
    // Clearing the form sets Private and remembers the earlier sharing. A ticked box then gives
    // back Shared if that was the earlier value, and Public otherwise: 2 goes to 3 and back to 2,
    // but 3 ends at 1. Any text that is not empty counts as ticked, while an empty one leaves the
    // filter Private.
    const Case cases[] = {
        {2, true, "1", 2},  {2, true, nullptr, 3}, {3, true, "1", 1}, {1, false, "1", 1},
        {2, false, "1", 2}, {1, true, "", 3},      {1, true, "on", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + (c.formCleared ? " cleared " : " ") +
                     (c.box ? c.box : "none"));
        CFilterRecord filter(nullptr);
        filter.SetSharing(c.stored);
        if (c.formCleared) filter.ClearFormFlags(1);
        if (c.box != nullptr) {
            // An empty box text is reported as 3, like other empty values, though here it changes
            // nothing.
            EXPECT_EQ(filter.SetFilterFieldByCode(FourCharCode("SHAR"), c.box, 1),
                      *c.box ? 0 : 3);
        }
        EXPECT_EQ(filter.GetSharing(), c.expected);
        // While a form is pending this is the sharing from before the clear. Without one there is
        // nothing remembered, and the current sharing is returned.
        EXPECT_EQ(filter.SharingBeforeForm(), c.formCleared ? c.stored : c.expected);
    }
}

TEST_F(FilterRecordTest, AFormRemembersTheSharingItFoundUntilTheRecordIsWritten) {
    CFilterRecord filter(nullptr);
    filter.SetSharing(CSharedRecord::kSharingShared);
    // Two pages of one form: the second clear does not forget that the filter was Shared.
    filter.ClearFormFlags(1);
    // By now the sharing is already Private. If this call recorded the sharing again, a ticked box
    // on the second page would make the filter Public instead of Shared.
    filter.ClearFormFlags(2);
    EXPECT_EQ(filter.SharingBeforeForm(), CSharedRecord::kSharingShared);
    EXPECT_EQ(filter.GetSharing(), CSharedRecord::kSharingPrivate);

    // The form posted no box and was stored: the next form finds a Private filter.
    std::vector<uint8_t> stream;
    // Writing the record has a side effect on it: the pending form ends and the remembered sharing
    // is dropped.
    ASSERT_TRUE(filter.SerializeToMemory(stream));
    EXPECT_FALSE(filter.IsFormPending());
    filter.ClearFormFlags(1);
    EXPECT_EQ(filter.SharingBeforeForm(), CSharedRecord::kSharingPrivate);
    // The filter was stored as Private, so the ticked box now gives Public. The Shared value from
    // before the earlier form no longer counts.
    filter.SetFilterFieldByCode(FourCharCode("SHAR"), "1", 1);
    EXPECT_EQ(filter.GetSharing(), CSharedRecord::kSharingPublic);

    // Somebody else's form: the caller puts the sharing before the form back.
    filter.SetSharing(CSharedRecord::kSharingShared);
    filter.ClearFormFlags(1);
    filter.SetFilterFieldByCode(FourCharCode("SHAR"), "", 1);
    // The remembered value is read before SetSharing runs, which matters because setting the
    // sharing also ends the pending form.
    filter.SetSharing(filter.SharingBeforeForm());
    EXPECT_EQ(filter.GetSharing(), CSharedRecord::kSharingShared);
    EXPECT_FALSE(filter.IsFormPending());
}

// ---- Fields, windows and notices ----------------------------------------------------------------

TEST_F(FilterRecordTest, ColumnTexts) {
    fakes::FakeDBDoc document;
    // The owner column is found through the document's user table, so the table must be added to
    // the document before the filter can show a name.
    CRecordTable users(FourCharCode("user"), &document);
    document.AddTable(users);
    auto* ann = new CUserRecord(&document);
    ann->SetFirstName("Ann");
    ann->SetLastName("Lee");
    // The same id that FillGolden sets as the owner; this match is the only link between the
    // filter and the user.
    ann->SetId(7);
    // InsertAt takes the address of a record pointer, so the user is first held as a CRecord*.
    CRecord* record = ann;
    users.InsertAt(1, CObjectList::kEndIndex, &record);

    CFilterRecord filter(&document);
    FillGolden(filter);
    std::string text;
    const std::vector<std::pair<uint16_t, std::string>> columns = {
        {1, "Open crashes"}, {2, "Crashes still open"}, {3, "Lee, Ann"}, {4, "Shared"}};
    for (const auto& [column, expected] : columns) {
        EXPECT_TRUE(filter.GetFieldText(column, text, nullptr));
        EXPECT_EQ(text, expected) << column;
    }
    for (uint16_t column : {0, 5}) {
        // A leftover text makes sure that an unknown column empties the string as well as
        // returning false.
        text = "x";
        EXPECT_FALSE(filter.GetFieldText(column, text, nullptr));
        EXPECT_EQ(text, "");
    }
    EXPECT_EQ(filter.GetOwnerRecord(), ann);

    // The values 0 and 4 lie just outside the known sharings and give an empty text, not an error.
    const std::vector<std::pair<int16_t, std::string>> sharing = {
        {1, "Public"}, {2, "Shared"}, {3, "Private"}, {0, ""}, {4, ""}};
    for (const auto& [value, expected] : sharing) {
        filter.SetSharing(value);
        filter.GetFieldText(4, text, nullptr);
        EXPECT_EQ(text, expected) << value;
    }

    // No such user, no user table, no document: no owner text.
    filter.SetOwnerId(8);
    filter.GetFieldText(3, text, nullptr);
    EXPECT_EQ(text, "");
    EXPECT_EQ(filter.GetOwnerRecord(), nullptr);
    fakes::FakeDBDoc empty;
    CFilterRecord elsewhere(&empty);
    elsewhere.SetOwnerId(7);
    EXPECT_EQ(elsewhere.GetOwnerRecord(), nullptr);
    CFilterRecord ownerless(nullptr);
    ownerless.SetOwnerId(7);
    ownerless.GetFieldText(3, text, nullptr);
    EXPECT_EQ(text, "");
}

TEST_F(FilterRecordTest, OpensTheFilterWindowThroughTheService) {
    // The services are never passed to the filter, which finds them on its own, so this object has
    // to exist before a window is opened and stay alive throughout.
    fakes::FakeServices services;
    fakes::FakeDBDoc document;
    CFilterRecord filter(&document);

    filter.OpenEditWindow();
    filter.OpenViewWindow();

    const auto& opened = services.recordWindows.openedWindows;
    ASSERT_EQ(opened.size(), 2u);
    const RecordWindowMode modes[] = {RecordWindowMode::kEdit, RecordWindowMode::kView};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(opened[i].kind, RecordWindowKind::kFilter);
        EXPECT_EQ(opened[i].document, document.document);
        EXPECT_EQ(opened[i].mode, modes[i]);
        // The window gets a list holding just this filter, by its own address and not as a clone,
        // so an edit window works on the live record.
        EXPECT_EQ(opened[i].records, std::vector<CRecord*>{&filter});
        EXPECT_EQ(opened[i].position, 1);
        EXPECT_EQ(opened[i].value, 1);
    }
}

TEST_F(FilterRecordTest, OpensNoWindowWithoutDocumentOwnerOrService) {
    {
        fakes::FakeServices services;
        fakes::FakeDBDoc document;
        // A document object that has nothing behind it counts as having no document, and has to be
        // handled like the filter built with a null owner.
        document.document = nullptr;
        CFilterRecord withoutDocument(&document);
        CFilterRecord withoutOwner(nullptr);
        withoutDocument.OpenEditWindow();
        withoutDocument.OpenViewWindow();
        withoutOwner.OpenEditWindow();
        withoutOwner.OpenViewWindow();
        // Checked inside the block, while the service that would have recorded a window still
        // exists. The last part of the test runs after it is gone.
        EXPECT_TRUE(services.recordWindows.openedWindows.empty());
    }
    fakes::FakeDBDoc document;
    CFilterRecord withoutService(&document);
    withoutService.OpenEditWindow();  // nobody to ask: nothing happens
}

class Listener : public CViewNotifier {
public:
    std::vector<std::pair<int32_t, void*>> heard;

protected:
    // Only records each notice with its sender, so the test can compare both the order and the
    // origin of what arrives.
    void OnNotify(int32_t code, void* sender) override { heard.emplace_back(code, sender); }
};

TEST_F(FilterRecordTest, ChangeAndDeletionReachTheFiltersPeers) {
    CFilterRecord filter(nullptr);
    Listener listener;
    filter.Link(&listener);
    filter.NotifyChanged();
    filter.NotifyDeleted();
    // The sender is compared as a plain pointer: each notice has to name the filter itself, in the
    // order in which the calls were made.
    const std::vector<std::pair<int32_t, void*>> expected = {
        {CViewNotifier::kNotifyRecordChanged, &filter},
        {CViewNotifier::kNotifyRecordDeleted, &filter}};
    EXPECT_EQ(listener.heard, expected);
}

// ---- A project file -----------------------------------------------------------------------------

// A new project file with the table 'dflt'.
struct ProjectFile {
    ProjectFile() : path(dir.File("Project.knr")) {
        // A constructor cannot use the ASSERT macros, because they return from the function on
        // failure. A failed step is therefore reported, but the test goes on.
        EXPECT_EQ(store.Create(path, 1), dbNoError);
        EXPECT_EQ(store.CreateTable(kFilterTable, "Filters"), dbNoError);
    }
    uint32_t StoredCount() {
        // Starts at 0 so that a failed call still returns a defined count; the failure itself is
        // reported by the check below.
        uint32_t count = 0;
        EXPECT_EQ(store.GetRecordCount(kFilterTable, count), dbNoError);
        return count;
    }

    // The order of these members matters. The path is made from the directory, so the directory
    // comes first, and since members are destroyed in reverse, the store goes away before the
    // directory its file lies in.
    TempDir dir;
    std::string path;
    CRecordStore store;
};

TEST_F(FilterRecordTest, StoredFilterReadsBackWhole) {
    ProjectFile project;
    fakes::FakeDBDoc document;
    Snapshot expected;
    {
        CFilterTable filters(&document);
        filters.SetStore(&project.store);
        auto* filter = static_cast<CFilterRecord*>(filters.CreateRecord());
        FillGolden(*filter);
        filter->SetDeleted(false);
        filter->SetName("Stored");
        expected = Fields(*filter);
        const DBStatus status = filters.AddRecord(filter);
        // The table takes the filter over only if AddRecord succeeds, so after a failure it has to
        // be deleted here. This must come before the ASSERT, which leaves the test at once.
        if (status != dbNoError) delete filter;
        ASSERT_EQ(status, dbNoError);
    }
    // Closes the store and opens the file again through a second one, so what is compared has come
    // from the file and not from memory.
    project.store.Close();

    CRecordStore reopened;
    ASSERT_EQ(reopened.Open(project.path), dbNoError);
    CFilterTable filters(&document);
    filters.SetStore(&reopened);
    filters.LoadAll(true);
    ASSERT_EQ(filters.Count(), 1u);
    auto* loaded = static_cast<CFilterRecord*>(filters.RecordAt(1));
    // The document is not stored with the filter; the loaded record gets it from the table.
    EXPECT_EQ(loaded->Owner(), &document);
    EXPECT_EQ(Fields(*loaded), expected);
}

TEST_F(FilterRecordTest, FilterThatCannotBeWrittenIsNotStored) {
    ProjectFile project;
    fakes::FakeDBDoc document;
    CFilterTable filters(&document);
    filters.SetStore(&project.store);
    // On the stack on purpose of the failing case: a refused AddRecord must neither keep nor
    // delete the record, and the empty table below confirms that it was not kept.
    UnwritableFilter filter(&document);
    FillGolden(filter);
    // The file exception does not reach the caller here; AddRecord turns it into a status. Nothing
    // may be left half done, so the table is empty, the filter has no id and the store holds no
    // record.
    EXPECT_EQ(filters.AddRecord(&filter), dbOutOfMemory);
    EXPECT_EQ(filters.Count(), 0u);
    EXPECT_EQ(filter.Id(), 0u);
    EXPECT_EQ(project.StoredCount(), 0u);
}

}  // namespace
