// The entries and events of a loaded defect share one block with their texts: what a caller takes
// out of a defect lives on after it, and a defect of parts the block was not measured for
// (attachments, an older stream) loads as it always did. AddressSanitizer reports a part that
// reads a freed block.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/FakeDBDoc.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/ReportedByEntry.h"

namespace {

const std::string kDescription(300, 'd');
const std::string kNotes = "Notes long enough to need characters of their own";

std::vector<uint8_t> StreamOf(IDBDoc* document, bool withAttachment) {
    CDefectRecord defect(document);
    defect.SetSummary("A summary");
    for (uint32_t n = 0; n < 3; ++n) {
        auto entry = std::make_unique<CReportedByEntry>(document);
        entry->SetReporter(n + 1);
        entry->SetDescription(kDescription.c_str());
        entry->SetStepsToReproduce((kNotes + std::to_string(n)).c_str());
        if (withAttachment && n == 1) {
            entry->AddAttachment(std::make_unique<CAttachment>("/tmp/report.log"));
        }
        defect.AddReportedByEntry(std::move(entry));
    }
    defect.AddEvent(std::make_unique<CAssignEvent>(2, 0xB0001000u, kNotes.c_str()));
    defect.AddEvent(std::make_unique<CCommentEvent>(3, 0xB0002000u, kNotes.c_str()));
    defect.AddEvent(std::make_unique<CFixEvent>(4, 0xB0003000u, kNotes.c_str(), 1.5, 0, 1, 4,
                                                "2.0"));
    std::vector<uint8_t> stream;
    EXPECT_TRUE(defect.SerializeToMemory(stream));
    return stream;
}

TEST(DefectPartsTest, PartsTakenOutLiveOnAfterTheDefect) {
    fakes::FakeDBDoc document;
    for (int way = 0; way < 4; ++way) {
        const bool withAttachment = way % 2 == 1;
        const bool byLoad = way >= 2;  // the defect itself in the block, as a table loads it
        SCOPED_TRACE(way);
        const std::vector<uint8_t> stream = StreamOf(&document, withAttachment);
        std::unique_ptr<CDefectRecord> defect(
            byLoad ? CDefectRecord::Load(stream.data(), stream.size(), &document)
                   : new CDefectRecord(stream.data(), stream.size(), &document));
        ASSERT_EQ(defect->GetReportedByCount(), 3u);
        ASSERT_EQ(defect->GetEventCount(), 3u);
        EXPECT_EQ(defect->GetReportedByEntry(2)->GetAttachmentCount(), withAttachment ? 1u : 0u);

        CCountedString description(std::move(defect->GetReportedByEntry(1)->GetDescription()));
        std::unique_ptr<CReportedByEntry> copy = defect->GetReportedByEntry(3)->Clone();
        defect->RemoveReportedByEntry(2);
        defect->GetReportedByEntry(1)->SetStepsToReproduce("changed");
        std::vector<std::unique_ptr<CDefectEvent>> events = defect->DetachAllEvents();
        defect.reset();

        EXPECT_EQ(std::string(description.View()), kDescription);
        EXPECT_EQ(std::string(copy->GetStepsToReproduce().View()), kNotes + "2");
        ASSERT_EQ(events.size(), 3u);
        for (const auto& event : events) EXPECT_EQ(std::string(event->GetNotes()->View()), kNotes);
        events.erase(events.begin() + 1);
        EXPECT_EQ(events.back()->GetType(), kEventFix);
    }
}

TEST(DefectPartsTest, AReadDefectWritesTheStreamItWasReadFrom) {
    fakes::FakeDBDoc document;
    for (bool withAttachment : {false, true}) {
        SCOPED_TRACE(withAttachment);
        const std::vector<uint8_t> stream = StreamOf(&document, withAttachment);
        CDefectRecord defect(stream.data(), stream.size(), &document);
        std::vector<uint8_t> again;
        ASSERT_TRUE(defect.SerializeToMemory(again));
        EXPECT_EQ(again, stream);
        // Read again in place, outside any block: the old parts go, the new ones read the same.
        CMemoryFile file(stream.data(), stream.size());
        defect.Read(file);
        ASSERT_TRUE(defect.SerializeToMemory(again));
        EXPECT_EQ(again, stream);
    }
}

}  // namespace
