// The release notes as bytes: headings, ranges, order, line ends, and which defects count.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/RecordTable.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "reports/release/ReleaseNotes.h"
#include "ReportTestSupport.h"

namespace {

using reportfixture::Day;

// Writes release notes from events added to the fixture's defects and compares the result byte for
// byte. SetUp opens the document, Notes adds an event to a defect, and Write passes the options,
// the user and an optional selection to WriteReleaseNotes and returns the bytes as a string. The
// expected texts show the steps in between: defects are chosen, their events are narrowed by
// version and notes, sorted by version, and written under one heading per version.
class ReleaseNotesWriterTest : public reporttest::ReportFixtureTest {
protected:
    void SetUp() override {
        ReportFixtureTest::SetUp();
        Open();
    }

    CDefectRecord& Defect(uint32_t id) {
        auto* defect = dynamic_cast<CDefectRecord*>(document_->Defects().FindById(id));
        EXPECT_NE(defect, nullptr);
        return *defect;
    }

    // A release-notes event on the defect, later than every event before it.
    void Notes(uint32_t defect, const char* version, const char* notes) {
        // The event takes the notes before the version, the other way round from this helper. The
        // counter puts the first event on Day(10), the next on Day(11) and so on.
        Defect(defect).AddEvent(
            std::make_unique<CReleaseNotesEvent>(ids_.ann, Day(10 + next_++), notes, version));
    }

    std::string Write(const ReleaseNotesOptions& options, uint32_t userId = 0,
                      const std::vector<CRecord*>* selection = nullptr) {
        CMemoryFile file;
        // The selection is passed on even when the options don't ask for it, so a test can check
        // that it is then ignored.
        WriteReleaseNotes(*document_, options, file, userId, selection);
        const std::vector<unsigned char> bytes = file.TakeData();
        return std::string(bytes.begin(), bytes.end());
    }

    // Goes on counting when a test opens the document again. That does no harm, as later days keep
    // the order.
    int next_ = 0;
};

TEST_F(ReleaseNotesWriterTest, OneHeadingPerVersionTheFirstAtTheVeryStart) {
    Notes(ids_.d1, "1.0", "a");
    Notes(ids_.d2, "1.1", "c");
    Notes(ids_.d3, "1.0", "b");
    // The events came in as 1.0, 1.1, 1.0 and are grouped under two headings. The empty line
    // belongs to the start of a heading and is left out before the first one, so the text never
    // starts with a line end.
    EXPECT_EQ(Write({}),
              "version 1.0\r\n--------------\r\n- a\r\n- b\r\n"
              "\r\nversion 1.1\r\n--------------\r\n- c\r\n");
}

TEST_F(ReleaseNotesWriterTest, NoMatchingEventWritesNothing) {
    EXPECT_EQ(Write({}), "");
    Notes(ids_.d1, "1.0", "");
    // Without a range an event with empty notes doesn't count, so not even its heading is written.
    EXPECT_EQ(Write({}), "");
}

TEST_F(ReleaseNotesWriterTest, WithoutARangeOnlyEventsWithNotesCount) {
    Notes(ids_.d1, "1.0", "");
    Notes(ids_.d2, "2.0", "kept");
    EXPECT_EQ(Write({}), "version 2.0\r\n--------------\r\n- kept\r\n");
    ReleaseNotesOptions from;
    // One end is enough to make a range. The other stays open, so 2.0 is still in.
    from.fromVersion = "1.0";
    // In a range an event without notes still gives its heading.
    EXPECT_EQ(Write(from),
              "version 1.0\r\n--------------\r\n\r\nversion 2.0\r\n--------------\r\n- kept\r\n");
}

TEST_F(ReleaseNotesWriterTest, TheRangeComparesVersionsAsTextWithoutCase) {
    Notes(ids_.d1, "2.0", "two");
    Notes(ids_.d1, "1.2", "one two");
    Notes(ids_.d1, "1.9", "one nine");
    Notes(ids_.d1, "1.10", "one ten");
    Notes(ids_.d1, "1.1", "one one");
    ReleaseNotesOptions options;
    // Versions compare character by character, not as numbers: "1.10" comes before "1.2" because 1
    // is less than 2, and "1.1" comes before "1.10" because it is shorter. From 1.10 through 1.9
    // therefore takes in 1.2 and leaves out 1.1 and 2.0. Both ends belong to the range.
    options.fromVersion = "1.10";
    options.throughVersion = "1.9";
    // An empty prefix drops the dash and the space, so the notes start at the left edge.
    options.notePrefix = "";
    EXPECT_EQ(Write(options),
              "version 1.10\r\n--------------\r\none ten\r\n"
              "\r\nversion 1.2\r\n--------------\r\none two\r\n"
              "\r\nversion 1.9\r\n--------------\r\none nine\r\n");
    Notes(ids_.d2, "1.9B", "beta");
    Notes(ids_.d2, "1.9b", "beta again");
    options.fromVersion = "1.9";
    // "1.9Z" lies after "1.9B" and "1.9b", which count as one version. They share a heading,
    // written as the first of the two events spells it.
    options.throughVersion = "1.9Z";
    EXPECT_EQ(Write(options),
              "version 1.9\r\n--------------\r\none nine\r\n"
              "\r\nversion 1.9B\r\n--------------\r\nbeta\r\nbeta again\r\n");
}

TEST_F(ReleaseNotesWriterTest, NewestFirstPutsAnEmptyVersionLastUnderQuestionMarks) {
    Notes(ids_.d1, "", "nowhere");
    Notes(ids_.d2, "1.0", "old");
    Notes(ids_.d3, "1.1", "new");
    ReleaseNotesOptions options;
    // An empty version sorts before any other text, so turning the order round puts it last.
    options.newestFirst = 1;
    EXPECT_EQ(Write(options),
              "version 1.1\r\n--------------\r\n- new\r\n"
              "\r\nversion 1.0\r\n--------------\r\n- old\r\n"
              "\r\nversion ?.?.?\r\n--------------\r\n- nowhere\r\n");
    // Oldest first the empty version comes first and gets no heading.
    EXPECT_EQ(Write({}),
              "- nowhere\r\n"
              "\r\nversion 1.0\r\n--------------\r\n- old\r\n"
              "\r\nversion 1.1\r\n--------------\r\n- new\r\n");
}

TEST_F(ReleaseNotesWriterTest, EveryNoteEndsInExactlyOneCrLf) {
    struct Case {
        const char* notes;
        const char* written;
    };
    // A CR, an LF and a CR LF pair each count as one line end and come out as CR LF.
    // "mixed\nends\r\nhere\r" has three line ends and gives three lines. The one at the end is not
    // doubled, while "plain" gets the one it lacks.
    const Case cases[] = {
        {"plain", "plain\r\n"},
        {"cr\r", "cr\r\n"},
        {"lf\n", "lf\r\n"},
        {"crlf\r\n", "crlf\r\n"},
        {"two\rlines", "two\r\nlines\r\n"},
        {"mixed\nends\r\nhere\r", "mixed\r\nends\r\nhere\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notes);
        // Opening again replaces the document, so the events of the case before are gone and the
        // text holds this case's note alone.
        Open();
        Notes(ids_.d1, "1.0", c.notes);
        EXPECT_EQ(Write({}), std::string("version 1.0\r\n--------------\r\n- ") + c.written);
    }
}

TEST_F(ReleaseNotesWriterTest, TheBlankLineFollowsEveryEvent) {
    Notes(ids_.d1, "1.0", "a");
    Notes(ids_.d2, "1.0", "");
    ReleaseNotesOptions options;
    options.blankLine = 1;
    // The range lets the event without notes count, and "1" takes in "1.0" because a shorter text
    // comes before a longer one that starts with it.
    options.fromVersion = "1";
    options.notePrefix = "* ";
    // After "* a" and its line end come two empty lines: one from the event with notes and one
    // from the event without, which writes nothing else.
    EXPECT_EQ(Write(options), "version 1.0\r\n--------------\r\n* a\r\n\r\n\r\n");
}

TEST_F(ReleaseNotesWriterTest, EqualVersionsKeepTableThenHistoryOrder) {
    Notes(ids_.d3, "1.0", "d3");
    Notes(ids_.d1, "1.0", "d1 first");
    Notes(ids_.d2, "1.0", "d2");
    Notes(ids_.d1, "1.0", "d1 second");
    // Events of equal version keep the order in which they were collected: by defect in the table,
    // then by the defect's history. Newest first turns the versions round but not these ties, so
    // both runs give the same text, whatever order the events were added in.
    for (uint8_t newest : {0, 1}) {
        ReleaseNotesOptions options;
        options.newestFirst = newest;
        EXPECT_EQ(Write(options),
                  "version 1.0\r\n--------------\r\n- d1 first\r\n- d1 second\r\n- d2\r\n- d3\r\n");
    }
}

TEST_F(ReleaseNotesWriterTest, ProductAndFilterNarrowTheDefects) {
    Notes(ids_.d1, "1.0", "crash");
    Notes(ids_.d2, "1.0", "add");
    Notes(ids_.d3, "1.0", "bad");
    // The other two defects have a different product, so 77 picks out d2 alone.
    Defect(ids_.d2).SetProduct(77);
    ReleaseNotesOptions options;
    options.productId = 77;
    EXPECT_EQ(Write(options), "version 1.0\r\n--------------\r\n- add\r\n");
    options.productId = 78;
    EXPECT_EQ(Write(options), "");
    // Product 0 means no narrowing by product. Without this reset the 78 above would still leave
    // no defects for the filter to pass.
    options.productId = 0;
    options.filterId = static_cast<int32_t>(ids_.bugsFilter);
    EXPECT_EQ(Write(options), "version 1.0\r\n--------------\r\n- crash\r\n- bad\r\n");
    // A filter id that names no filter filters nothing.
    options.filterId = 999999;
    EXPECT_EQ(Write(options), "version 1.0\r\n--------------\r\n- crash\r\n- add\r\n- bad\r\n");
}

TEST_F(ReleaseNotesWriterTest, OnlyDefectsTheUserMaySeeAndNoDeletedOne) {
    Notes(ids_.d1, "1.0", "crash");
    Notes(ids_.d2, "1.0", "add");
    Notes(ids_.d3, "1.0", "bad");
    // Cy sees only what Cy reported; Bob's group filter passes bugs only.
    EXPECT_EQ(Write({}, ids_.cy), "version 1.0\r\n--------------\r\n- add\r\n");
    EXPECT_EQ(Write({}, ids_.bob), "version 1.0\r\n--------------\r\n- crash\r\n- bad\r\n");
    Defect(ids_.d3).SetDeleted(true);
    // User 0 sees every defect, but the deleted mark holds for that run as well.
    EXPECT_EQ(Write({}), "version 1.0\r\n--------------\r\n- crash\r\n- add\r\n");
    Defect(ids_.d3).SetDeleted(false);
}

TEST_F(ReleaseNotesWriterTest, ASelectionIsTakenOnlyWithTheOption) {
    Notes(ids_.d1, "1.0", "crash");
    Notes(ids_.d2, "1.0", "add");
    Notes(ids_.d3, "1.0", "bad");
    // The order here is d3 before d2, the reverse of the table, so the results show which of the
    // two orders was used.
    const std::vector<CRecord*> selection = {&Defect(ids_.d3), &Defect(ids_.d2)};
    ReleaseNotesOptions options;
    // Without the option the list has no effect: d1 appears although it is not selected, and the
    // order is that of the table.
    EXPECT_EQ(Write(options, 0, &selection),
              "version 1.0\r\n--------------\r\n- crash\r\n- add\r\n- bad\r\n");
    options.selectedOnly = 1;
    // In the list's order; a selected defect the user may not see stays out.
    EXPECT_EQ(Write(options, 0, &selection), "version 1.0\r\n--------------\r\n- bad\r\n- add\r\n");
    EXPECT_EQ(Write(options, ids_.cy, &selection), "version 1.0\r\n--------------\r\n- add\r\n");
}

TEST(ReleaseNotesComparatorTest, OrdersVersionsWithoutCaseEitherWay) {
    // The last argument is the version and the empty text before it the notes, which play no part
    // in the comparison.
    const CReleaseNotesEvent a(0, 0, "", "1.10");
    const CReleaseNotesEvent b(0, 0, "", "1.9");
    const CReleaseNotesEvent upper(0, 0, "", "1.9B");
    const CReleaseNotesEvent lower(0, 0, "", "1.9b");
    const CReleaseNotesComparator ascending(false);
    const CReleaseNotesComparator descending(true);
    // The texts first differ at the third character, where 1 is less than 9, so 1.10 counts as
    // older than 1.9.
    EXPECT_LT(ascending.CompareEvents(a, b), 0);
    EXPECT_GT(descending.CompareEvents(a, b), 0);
    // Equal without case means 0, which is what lets the writer put both spellings under one
    // heading.
    EXPECT_EQ(ascending.CompareEvents(upper, lower), 0);
    const CReleaseNotesEvent* pa = &a;
    const CReleaseNotesEvent* pb = &b;
    // Compare works on array elements as a qsort function does. The elements are pointers to
    // events, so it takes the addresses of pa and pb and the size of a pointer, not of an event.
    EXPECT_LT(ascending.Compare(&pa, &pb, sizeof pa, sizeof pb), 0);
}

}  // namespace
