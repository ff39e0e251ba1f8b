// What building a defect from its stored stream allocates: a defect like most of the large
// fixture's (bench/support/LargeProject.h: two reported-by entries with contact, version,
// description and steps; three events with notes; no workaround; an empty notification list).
// The count is printed; the bound keeps it from growing back. Issue 28 measured 29 a defect on
// the fixture when it was filed; this defect took 31 then (13 of them empty counted strings), 18
// once they allocated nothing, and 7 since its entries and events share one block.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/containers/CountedString.h"
#include "fakes/FakeDBDoc.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/ReportedByEntry.h"
#include "support/alloc/AllocationCount.h"

namespace {

std::vector<uint8_t> TypicalDefectStream(IDBDoc* document) {
    CDefectRecord defect(document);
    defect.SetNumber(41);
    defect.SetType(2);
    defect.SetPriority(3);
    defect.SetSeverity(1);
    defect.SetProduct(7);
    defect.SetComponent(9);
    defect.SetSummary("Saving an empty invoice loses it");
    for (uint32_t n = 0; n < 2; ++n) {
        auto entry = std::make_unique<CReportedByEntry>(document);
        entry->SetReporter(5 + n);
        entry->SetContact("Maria Costa");
        entry->SetDateFound(0xB0000000u + n * 3600);
        entry->SetVersionFound("1.6.0");
        entry->SetDescription("The program quits while saving a new invoice that has no lines.");
        entry->SetStepsToReproduce("Create a new invoice, then save it.");
        defect.AddReportedByEntry(std::move(entry));
    }
    defect.UpdateFoundBySummary();
    defect.SetEnteredBy(5);
    defect.SetDateEntered(0xB0000000u);
    defect.AddEvent(std::make_unique<CAssignEvent>(6, 0xB0001000u, "Please look at this."));
    defect.AddEvent(std::make_unique<CCommentEvent>(6, 0xB0002000u, "Seen it, looking."));
    defect.AddEvent(std::make_unique<CFixEvent>(6, 0xB0003000u, "Fixed the save.", 2.5, 0, 1, 4,
                                                "1.6.1"));
    std::vector<uint8_t> stream;
    EXPECT_TRUE(defect.SerializeToMemory(stream));
    return stream;
}

TEST(DefectLoadAllocTest, ATypicalDefectIsBuiltWithFewAllocations) {
    fakes::FakeDBDoc document;
    const std::vector<uint8_t> stream = TypicalDefectStream(&document);
    uint64_t made = 0;
    {
        AllocationCount count;
        std::unique_ptr<CDefectRecord> defect(
            new CDefectRecord(stream.data(), stream.size(), &document));
        made = count.Made();
        ASSERT_EQ(defect->GetEventCount(), 3u);
    }
    std::printf("[ allocs   ] a defect of 2 entries and 3 events: %llu allocations\n",
                static_cast<unsigned long long>(made));
    RecordProperty("allocations", static_cast<int>(made));
    EXPECT_LE(made, 8u);
}

// The parts a defect holds less often (a contact or version too long to lie in its entry, a
// workaround) come from the defect's own block when it is loaded, as the common ones do: they
// cost no allocation of their own, and read back whole.
TEST(DefectLoadAllocTest, LongerShortTextsAndAWorkaroundComeFromTheDefectsBlock) {
    fakes::FakeDBDoc document;
    const auto made = [&](const std::vector<uint8_t>& stream) {
        AllocationCount count;
        std::unique_ptr<CDefectRecord> defect(
            CDefectRecord::Load(stream.data(), stream.size(), &document));
        return count.Made();
    };
    const std::vector<uint8_t> typical = TypicalDefectStream(&document);
    const uint64_t plain = made(typical);
    const std::string contact = "maria.costa@accounts.example.com";
    const std::string version = "1.6.0 build 2042 (beta)";
    const std::string workaround = "Add a line of zero value before saving.";
    struct Case {
        const char* name;
        bool longTexts;
        bool workaround;
    };
    for (const Case& c : {Case{"long contact and version", true, false},
                          Case{"workaround", false, true}, Case{"both", true, true}}) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> stream;
        {
            std::unique_ptr<CDefectRecord> defect(
                CDefectRecord::Load(typical.data(), typical.size(), &document));
            for (uint32_t n = 1; c.longTexts && n <= defect->GetReportedByCount(); ++n) {
                defect->GetReportedByEntry(n)->SetContact(contact);
                defect->GetReportedByEntry(n)->SetVersionFound(version);
            }
            defect->UpdateFoundBySummary();
            if (c.workaround) defect->SetWorkaround(workaround.c_str());
            ASSERT_TRUE(defect->SerializeToMemory(stream));
        }
        EXPECT_LE(made(stream), plain);
        std::unique_ptr<CDefectRecord> back(
            CDefectRecord::Load(stream.data(), stream.size(), &document));
        const CReportedByEntry* entry = back->GetReportedByEntry(2);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->GetContact(), c.longTexts ? contact : "Maria Costa");
        EXPECT_EQ(entry->VersionFound(), c.longTexts ? version : "1.6.0");
        EXPECT_EQ(back->GetVersionFound(), c.longTexts ? version : "1.6.0");
        EXPECT_STREQ(back->GetWorkaround().GetText(), c.workaround ? workaround.c_str() : "");
    }
}

TEST(DefectLoadAllocTest, AnEmptyCountedStringAllocatesNothing) {
    AllocationCount count;
    CCountedString text;
    text.SetText("");
    CCountedString copy(text);
    copy.SetFromCString(std::string());
    EXPECT_EQ(count.Made(), 0u);
    EXPECT_NE(text.GetText(), nullptr);
    EXPECT_STREQ(copy.GetText(), "");
}

}  // namespace
