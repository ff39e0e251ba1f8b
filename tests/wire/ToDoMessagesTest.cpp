/*
 * Checks the reply that carries one to-do page, which has two forms chosen by its kind: a task
 * with fields of its own, or a mirror of a defect, which carries the defect's id and the fields of
 * the defect page. TaskPage() and MirrorPage() build samples for the round trip and for comparison
 * with hand-written bytes.
 */
#include "wire/ToDoMessages.h"

#include <gtest/gtest.h>

#include "tests/wire/MessageCases.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using wiretest::Bytes;
using wiretest::ExpectRoundTripAndCleanCuts;
using wiretest::MessageCase;

wire::ToDoPageReply TaskPage() {
    wire::ToDoPageReply page;
    page.listPermissions = 0x00FF;
    page.kind = 2;
    page.toDo = "Call";
    page.priority.selectedId = 1;
    page.priority.entries = {{1, "High"}};
    page.done = 1;
    page.versionNeeded = "2.0";
    page.description = "a\rb";
    return page;
}

// With withEntry the flag, the reportedBy lines and the entry's details are filled together,
// because the encoder goes by the lines and a decoded page gets its flag back from them.
wire::ToDoPageReply MirrorPage(bool withEntry) {
    wire::ToDoPageReply page;
    page.listPermissions = 0x00FF;
    page.inUse = 1;
    page.holder = "carol";
    page.kind = wire::kToDoMirrorKind;
    page.defectId = 47;
    // A reference, so the assignments below fill the defect inside page.
    wire::LoadEditDefectReply& defect = page.defect;
    defect.number = "47";
    defect.summary = "Printer jams";
    defect.enteredBy.selectedId = 7;
    defect.enteredBy.entries = {{2, "alice"}, {7, "dave"}};
    defect.history = {"Assign to alice on 1/2/2020; "};
    defect.workaround = "Reboot\rtwice";
    defect.available.entries = {{2, 0, "alice"}};
    if (withEntry) {
        defect.withEntry = true;
        defect.reportedBy = {"alice on 1/1/2020"};
        defect.entry.foundBy.selectedId = 2;
        defect.entry.foundBy.entries = {{2, "alice"}};
        // Longer than the 2047 bytes at which a DefectStatus reply cuts its texts, so such a cut
        // here would show.
        defect.entry.description = std::string(3000, 'd');
        defect.entry.hardware = "x";
    }
    return page;
}

TEST(WireToDoCommandsTest, EveryPageDecodesWhatItEncodes) {
    ExpectRoundTripAndCleanCuts({
        MessageCase("task page", TaskPage()),
        MessageCase("empty task page", wire::ToDoPageReply{}),
        MessageCase("mirror page without an entry", MirrorPage(false)),
        MessageCase("mirror page with its first entry", MirrorPage(true)),
    });
}

TEST(WireToDoCommandsTest, GoldenTaskPage) {
    // An unset text still sends its length of 0, as DATE and BYDT do, so the fields behind it keep
    // their place. The page's texts have a two-byte length, the option entry High a single length
    // byte.
    const std::vector<uint8_t> bytes = {
        0xFF, 0x00, 0x00, 0x00, 0x00,                          // header
        0x02, 0x00,                                            // kind
        0x04, 0x00, 'C', 'a', 'l', 'l',                        // TODO
        0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,        // PRIO: one entry, 1 selected
        0x01, 0x00, 0x00, 0x00, 0x04, 'H', 'i', 'g', 'h',
        0x00, 0x00,                                            // DATE
        0x01, 0x00,                                            // DONE
        0x00, 0x00,                                            // BYDT
        0x03, 0x00, '2', '.', '0',                             // BYVR
        0x03, 0x00, 'a', 0x0D, 'b',                            // DESC
    };
    EXPECT_EQ(Bytes(TaskPage()), bytes);
}

TEST(WireToDoCommandsTest, AMirrorCarriesItsDefectsIdThenTheDefectPageWithoutItsHeader) {
    wire::ByteSink fields;
    // EncodeFields leaves out the defect page's own header; the to-do page has already sent mask,
    // in-use byte and holder.
    MirrorPage(false).defect.EncodeFields(fields);
    // Behind the holder, 0x01 0x00 is the mirror kind and 0x2F 0x00 0x00 0x00 the defect id 47.
    std::vector<uint8_t> expected = {0xFF, 0x00, 0x01, 0x05, 0x00, 'c', 'a', 'r', 'o', 'l',
                                     0x01, 0x00, 0x2F, 0x00, 0x00, 0x00};
    expected.insert(expected.end(), fields.Bytes().begin(), fields.Bytes().end());
    EXPECT_EQ(Bytes(MirrorPage(false)), expected);

    // The entry's details travel exactly when there are entry lines, whatever withEntry said.
    wire::ToDoPageReply told = MirrorPage(true);
    // Clearing the flag while the lines stay must change nothing in the output.
    told.defect.withEntry = false;
    const std::vector<uint8_t> withLines = Bytes(told);
    EXPECT_EQ(withLines, Bytes(MirrorPage(true)));
    wire::ByteSource source(withLines);
    wire::ToDoPageReply back;
    ASSERT_TRUE(back.Decode(source));
    EXPECT_TRUE(back.defect.withEntry);
    EXPECT_EQ(back.defect.entry.description.size(), 3000u);
}

}  // namespace
