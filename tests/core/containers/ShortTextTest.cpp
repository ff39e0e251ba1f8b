// The short text: its characters whole at every length up to its limit, in the object or apart,
// through copies and moves; a text taken from a record's shared block is copied out before the
// block goes (AddressSanitizer reports a read of a freed block).
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "core/containers/SharedBlock.h"
#include "core/containers/ShortText.h"

namespace {

// A part of a record that holds a short text, as the record classes opt in to a block.
struct Part {
    static void* operator new(size_t size) { return CSharedBlock::NewObject(size); }
    static void operator delete(void* part) noexcept { CSharedBlock::DeleteObject(part); }
    CShortText text;
};

std::string Text(size_t length) {
    std::string text;
    for (size_t n = 0; n < length; ++n) text += static_cast<char>('a' + n % 26);
    return text;
}

TEST(ShortTextTest, HoldsEveryLengthUpToItsLimitThroughCopiesAndMoves) {
    // Around the length that still lies in the object, and the limit.
    for (size_t length : {size_t(0), size_t(1), CShortText::kInlineLength,
                          CShortText::kInlineLength + 1, size_t(63), CShortText::kMaxLength}) {
        SCOPED_TRACE(length);
        const std::string expected = Text(length);
        CShortText text(expected);
        EXPECT_EQ(text.size(), length);
        EXPECT_EQ(text.empty(), length == 0);
        EXPECT_EQ(std::string(text.c_str()), expected);
        EXPECT_EQ(text.view(), expected);

        CShortText copy(text);
        CShortText assigned;
        assigned = text;
        CShortText moved(std::move(copy));
        EXPECT_TRUE(copy.empty());
        CShortText movedInto("something else, long enough to lie apart");
        movedInto = std::move(assigned);
        for (const CShortText* other : {&text, &moved, &movedInto}) {
            EXPECT_EQ(other->str(), expected);
            EXPECT_EQ(other->c_str()[length], '\0');
        }
        // A copy is a text of its own: changing it leaves the original alone.
        moved.assign("changed");
        EXPECT_EQ(text, expected);
    }
}

TEST(ShortTextTest, KeepsTheFirstBytesOfALongerTextAndItsOwnPartsOnReassignment) {
    const std::string long_ = Text(300);
    CShortText text(long_);
    EXPECT_EQ(text.size(), CShortText::kMaxLength);
    EXPECT_EQ(text, long_.substr(0, CShortText::kMaxLength));

    // A part of its own text, apart and in the object.
    text.assign(text.view().substr(5, 40));
    EXPECT_EQ(text, long_.substr(5, 40));
    text.assign(text.view().substr(1, 3));
    EXPECT_EQ(text, long_.substr(6, 3));

    text.clear();
    EXPECT_TRUE(text.empty());
    EXPECT_STREQ(text.c_str(), "");
    std::ostringstream out;
    out << CShortText("printed");
    EXPECT_EQ(out.str(), "printed");
}

TEST(ShortTextTest, ATextFromABlockOutlivesItOnlyAsACopy) {
    const std::string expected = Text(40);
    auto part = std::make_unique<Part>();  // not in a block: its text takes the heap
    CShortText movedOut;
    {
        std::unique_ptr<Part> inBlock;
        {
            const CSharedBlock::Scope scope(CSharedBlock::SlotBytes(sizeof(Part)) + 41);
            inBlock = std::make_unique<Part>();
            inBlock->text.assign(expected);
            part->text.assign(expected);
        }
        movedOut = std::move(inBlock->text);
        CShortText copied(inBlock->text);
        EXPECT_TRUE(inBlock->text.empty());
        inBlock->text.assign(expected);
        part->text = std::move(inBlock->text);
    }  // the block goes with the last of its parts
    EXPECT_EQ(movedOut, expected);
    EXPECT_EQ(part->text, expected);
}

}  // namespace
