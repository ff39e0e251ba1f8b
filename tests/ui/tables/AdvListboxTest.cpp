/*
 * Checks a list box whose rows are AdvListItem objects: plain and sorted adding, selection,
 * ownership, drawing and creation from a dialog template. Rows count from 1 in the calls that
 * read, select or delete, and 0 means no row; DrawItem counts from 0. Items are handed over as
 * bare new objects that the box frees, unless DeleteItem is told not to. The records behind a
 * CItemToTrackListbox stay the caller's, so these tests keep them alive longer than the box.
 */
#include "ui/framework/AdvListbox.h"

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "core/Record.h"
#include "platform/qt/DialogTemplate.h"
#include "platform/qt/TemplateBuilder.h"

namespace {

// A record without a document whose name is fixed at construction; that name is what the box lists
// and sorts by.
class NamedRecord : public CRecord {
public:
    explicit NamedRecord(std::string name) : CRecord(nullptr), name_(std::move(name)) {}
    void GetName(std::string& text) override { text = name_; }

private:
    std::string name_;
};

// Reads the rows from 1 to GetCount() inclusive, so the tests can compare the whole list at once.
std::vector<std::string> Texts(const CAdvListbox& box) {
    std::vector<std::string> texts;
    for (int row = 1; row <= box.GetCount(); ++row) {
        std::string text;
        box.GetItemText(row, text);
        texts.push_back(text);
    }
    return texts;
}

// Counts the items alive, so a test sees that a box freed what it owned.
struct CountedItem : AdvListItem {
    static int alive;
    explicit CountedItem(std::string_view name) : AdvListItem(name, nullptr) { ++alive; }
    // The base destructor is virtual, so a box that deletes the item through an AdvListItem
    // pointer is counted too.
    ~CountedItem() override { --alive; }
};
int CountedItem::alive = 0;

// In the first case Alpha goes before beta because case is ignored, and alpha, equal to Alpha when
// folded, lands behind it because it came later.
TEST(AdvListboxTest, SortedAddsFoldCaseAndKeepEqualNamesInArrivalOrder) {
    const struct {
        std::vector<std::string> added;
        std::vector<std::string> listed;
    } cases[] = {
        {{"beta", "Alpha", "alpha"}, {"Alpha", "alpha", "beta"}},
        {{"carol", "Bob", "alice", "bob", "ALICE"}, {"alice", "ALICE", "Bob", "bob", "carol"}},
        {{"z", "y", "x"}, {"x", "y", "z"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        // Declared before the box, so the records are destroyed after it. The unique_ptrs keep
        // each record's address fixed while the vector grows, and the box holds those addresses.
        std::vector<std::unique_ptr<NamedRecord>> records;
        CItemToTrackListbox box;
        for (const std::string& name : c.added) {
            records.push_back(std::make_unique<NamedRecord>(name));
            box.AddRecordSorted(records.back().get());
        }
        EXPECT_EQ(Texts(box), c.listed);
        // Each row stands for its own record, not only for a name equal to it.
        for (int row = 1; row <= box.GetCount(); ++row) {
            std::string name;
            static_cast<CRecord*>(box.GetItemPointer(row))->GetName(name);
            EXPECT_EQ(name, c.listed[row - 1]);
        }
    }
}

TEST(AdvListboxTest, RowsOutsideTheListAnswerEmptyTextsAndNullPointers) {
    CAdvListbox box;
    int object = 0;
    box.AddItem("", 0, new AdvListItem("only", &object));
    // With one item, 0 and 2 are the rows just outside the list on either side.
    for (int row : {0, 2, -1}) {
        // Filled beforehand, so the check shows that a failed read clears the text instead of
        // leaving it.
        std::string text = "stale";
        EXPECT_FALSE(box.GetItemText(row, text));
        EXPECT_EQ(text, "");
        EXPECT_EQ(box.GetItemPointer(row), nullptr);
        EXPECT_FALSE(box.IsSelected(row));
        EXPECT_EQ(box.SetSelected(row, true), -1);
    }
    EXPECT_EQ(box.GetItemPointer(1), &object);
    // Deleting a row that does not exist changes nothing.
    box.DeleteItem(5, true);
    EXPECT_EQ(box.GetCount(), 1);
    // Texts are cut to 255 bytes, never inside a character.
    const std::string longName = std::string(254, 'a') + "\xC3\xA9" + "tail";
    box.AddItem("", 0, new AdvListItem(longName, nullptr));
    std::string text;
    box.GetItemText(2, text);
    // The two-byte character fills bytes 255 and 256. A cut at 255 would split it, so the text
    // ends at 254.
    EXPECT_EQ(text, std::string(254, 'a'));
}

TEST(AdvListboxTest, SelectAllAndDeselectAllMirrorTheSelectionIntoTheItems) {
    CAdvListbox empty;
    empty.SelectAll();
    EXPECT_EQ(empty.GetFirstSelected(), 0);
    EXPECT_EQ(empty.GetLastSelected(), 0);
    EXPECT_FALSE(empty.HasSelection());

    CAdvListbox box;
    for (const char* name : {"one", "two", "three", "four"}) {
        box.AddItem("", 0, new AdvListItem(name, nullptr));
    }
    box.SelectAll();
    EXPECT_EQ(box.GetFirstSelected(), 1);
    EXPECT_EQ(box.GetLastSelected(), 4);
    // The items carry their own selected flag, which has to agree with what the box reports.
    for (int row = 1; row <= 4; ++row) EXPECT_EQ(box.GetItem(row)->selected, 1);

    box.DeselectAll();
    EXPECT_FALSE(box.HasSelection());
    EXPECT_EQ(box.GetItem(3)->selected, 0);
    box.SetSelected(2, true);
    box.SetSelected(3, true);
    EXPECT_EQ(box.GetFirstSelected(), 2);
    EXPECT_EQ(box.GetLastSelected(), 3);
}

TEST(AdvListboxTest, AnItemDeletedWithoutFreeingMovesToAnotherBoxAndBoxesFreeWhatTheyHold) {
    // The counter is static and shared, so it starts from zero here whatever ran before.
    CountedItem::alive = 0;
    {
        CAdvListbox available;
        CAdvListbox chosen;
        for (const char* name : {"alice", "bob", "carol"}) {
            available.AddItem("", 0, new CountedItem(name));
        }
        chosen.AddItem("", 0, new CountedItem("dave"));
        // Fetched before the row goes, since the pointer is needed to hand the item on.
        AdvListItem* bob = available.GetItem(2);
        available.DeleteItem(2, false);
        chosen.InsertItem(0, "", 0, bob);
        EXPECT_EQ(Texts(available), (std::vector<std::string>{"alice", "carol"}));
        EXPECT_EQ(Texts(chosen), (std::vector<std::string>{"bob", "dave"}));
        // Three items and dave make four: bob was moved, neither copied nor freed.
        EXPECT_EQ(CountedItem::alive, 4);

        available.DeleteItem(1, true);
        // Freeing alice leaves carol, bob and dave; the end of the block destroys both boxes and
        // with them these three.
        EXPECT_EQ(CountedItem::alive, 3);
    }
    EXPECT_EQ(CountedItem::alive, 0);
}

TEST(AdvListboxTest, RemoveRecordFreesTheFirstRowOfThatRecordAndAddRecordsKeepsOrder) {
    // These records live on the stack, so removing a row may free its item but not the record.
    NamedRecord zed("zed"), amy("amy"), kim("kim");
    CObjectList collection;
    for (CRecord* record : {&zed, &amy, &kim}) {
        collection.InsertAt(1, CDynamicArray::kEndIndex, &record);
    }
    CItemToTrackListbox box;
    // A null list is accepted and adds nothing.
    box.AddRecords(nullptr);
    box.AddRecords(&collection);
    EXPECT_EQ(Texts(box), (std::vector<std::string>{"zed", "amy", "kim"}));
    box.RemoveRecord(&amy);
    EXPECT_EQ(Texts(box), (std::vector<std::string>{"zed", "kim"}));
    // Amy has no row any more, so the second removal leaves the list alone.
    box.RemoveRecord(&amy);
    EXPECT_EQ(box.GetCount(), 2);
    // Kim moved up from row 3 to row 2 when amy's row went.
    EXPECT_EQ(box.FindRecord(&kim), 2);
}

TEST(AdvListboxTest, AWideTextIsDrawnShortenedWithAnEllipsisClearOfTheRightEdge) {
    CAdvListbox box;
    // The font is set so that sixty capitals are far wider than the 120 pixels of the row.
    box.setFont(QFont("DejaVu Sans", 9));
    box.resize(120, 60);
    box.AddItem("", 0, new AdvListItem(std::string(60, 'W'), nullptr));
    const QRect row(0, 0, 120, 20);
    QImage image(row.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(box.font());
    box.DrawItem(painter, row, 0, false);
    painter.end();
    // Columns are scanned from left to right, so the last one that differs from the base colour
    // remains.
    int rightmostInk = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixelColor(x, y) != box.palette().base().color()) rightmostInk = x;
        }
    }
    // Without this, a row that drew nothing would pass the next check.
    ASSERT_GE(rightmostInk, 0);
    // QRect::right() is 119 for a width of 120, so the ink must end before column 113.
    EXPECT_LT(rightmostInk, row.right() - 8 + 2);
}

TEST(AdvListboxTest, TemplatesMakeTheRegisteredClasses) {
    // The template names its controls by class, so the classes must be registered before Build.
    CAdvListbox::RegisterControlClasses();
    static const platform::DialogControl controls[] = {
        {1001, platform::ControlKind::Custom, 0, {5, 5, 80, 60}, "", "CItemToTrackListbox"},
        {1002, platform::ControlKind::Custom, 0, {90, 5, 80, 60}, "", "CAdvListbox"},
    };
    const platform::DialogTemplate dialog{9001, "Members", 0, 180, 80, "MS Sans Serif", 8,
                                          controls};
    QWidget host;
    const platform::ControlMap map = platform::TemplateBuilder(dialog).Build(host);
    EXPECT_NE(dynamic_cast<CItemToTrackListbox*>(map.Find(1001)), nullptr);
    auto* plain = dynamic_cast<CAdvListbox*>(map.Find(1002));
    ASSERT_NE(plain, nullptr);
    // The tracking box derives from CAdvListbox, so the cast above would accept it too; this one
    // rules it out.
    EXPECT_EQ(dynamic_cast<CItemToTrackListbox*>(plain), nullptr);
}

}  // namespace
