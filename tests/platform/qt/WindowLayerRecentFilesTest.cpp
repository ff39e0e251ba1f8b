// The recent-file list: its order, its store and its menu items.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/StoredValue.h"
#include "support/TempDir.h"
#include "platform/KeyStore.h"
#include "platform/qt/CommandTarget.h"
#include "platform/qt/RecentFileList.h"

namespace {

using platform::CCmdUI;
using platform::KeyStore;
using platform::RecentFileList;

constexpr const char* kSection = "Software\\Velmora Software\\Korrin Web\\Recent File List";

class WindowLayerRecentFilesTest : public testing::Test {
protected:
    // Builds a new list on the same store, so what it shows comes from the stored values and not
    // from the list under test.
    RecentFileList Fresh() {
        RecentFileList list{KeyStore(store)};
        list.Load();
        return list;
    }
    // Reads a slot past the list, directly from the store. A text is stored with its closing zero
    // byte, which is cut off here: "/p/a.knr" is 8 characters in 9 bytes. A value without any
    // bytes gives "?", so it cannot pass for an emptied slot.
    std::string Stored(int slot) {
        const StoredValue value = ReadStoredValue(store, kSection, "File" + std::to_string(slot));
        EXPECT_EQ(value.result, 0) << "File" << slot;
        EXPECT_EQ(value.type, platform::ValueType::Text);
        return value.bytes.empty() ? std::string("?") : value.bytes.substr(0, value.bytes.size() - 1);
    }

    TempDir dir;
    // Built from dir, which therefore has to be declared first.
    const std::string store = dir.File("registry");
};

TEST_F(WindowLayerRecentFilesTest, NewestFirstFourAtMostAndEveryChangeStored) {
    RecentFileList list{KeyStore(store)};
    EXPECT_EQ(list.Load(), 2);  // nothing stored yet
    // Five paths for four places: the first one added, a, falls off the end.
    for (const char* path : {"/p/a.knr", "/p/b.knr", "/p/c.knr", "/p/d.knr", "/p/e.knr"}) {
        list.Add(path);
    }
    const std::vector<std::string> newestFirst = {"/p/e.knr", "/p/d.knr", "/p/c.knr", "/p/b.knr"};
    EXPECT_EQ(list.Entries(), newestFirst);
    EXPECT_EQ(Stored(1), "/p/e.knr");
    EXPECT_EQ(Stored(4), "/p/b.knr");

    list.Add("/p/c.knr");  // listed already: moves to the top, nothing dropped
    const std::vector<std::string> moved = {"/p/c.knr", "/p/e.knr", "/p/d.knr", "/p/b.knr"};
    EXPECT_EQ(list.Entries(), moved);
    EXPECT_EQ(Fresh().Entries(), moved);  // as a second run reads it

    // The list was c, e, d, b. C goes on top as a new entry, c stays as the second, and b drops
    // out to keep the size at four.
    list.Add("/p/C.knr");  // another file: names compare with case
    EXPECT_EQ(list.Entries().front(), "/p/C.knr");
    EXPECT_EQ(list.Entries().size(), 4u);
}

TEST_F(WindowLayerRecentFilesTest, ARemovedEntryClosesUpAndItsSlotIsEmptied) {
    RecentFileList list{KeyStore(store)};
    list.Add("/p/a.knr");
    list.Add("/p/b.knr");
    list.Add("/p/c.knr");
    // Command 57616 stands for the first entry, so 57617 is index 1. The list c, b, a closes up to
    // c, a, which moves a into slot 2 and leaves slot 3 over.
    list.Remove(*list.IndexOfCommand(57617));  // "/p/b.knr", which failed to open
    const std::vector<std::string> left = {"/p/c.knr", "/p/a.knr"};
    EXPECT_EQ(list.Entries(), left);
    EXPECT_EQ(Stored(2), "/p/a.knr");
    EXPECT_EQ(Stored(3), "");  // never deleted, only emptied
    EXPECT_EQ(Fresh().Entries(), left);

    list.Remove(7);  // outside: nothing
    list.Add("");    // no path: nothing
    EXPECT_EQ(list.Entries(), left);
}

TEST_F(WindowLayerRecentFilesTest, AHandWrittenListLoadsClosedUpWithoutRepeats) {
    {
        // Lives only in this block, so the writer is closed before Fresh opens the same store.
        KeyStore writer(store);
        KeyStore::Key key;
        ASSERT_EQ(writer.OpenKey(kSection, true, key), 0);
        auto text = [&](const char* name, const std::string& value) {
            writer.SetValue(key, name, platform::ValueType::Text, value.c_str(),
                            static_cast<uint32_t>(value.size() + 1));
        };
        // Of the five values only File2 survives: File1 is empty, File3 repeats it, File4 has the
        // wrong type and File5 lies beyond the fourth slot.
        text("File1", "");
        text("File2", "/p/x.knr");
        text("File3", "/p/x.knr");
        const uint32_t number = 5;
        writer.SetValue(key, "File4", platform::ValueType::Dword, &number, 4);  // not a text
        text("File5", "/p/beyond.knr");  // past the list's size
    }
    EXPECT_EQ(Fresh().Entries(), (std::vector<std::string>{"/p/x.knr"}));
}

TEST_F(WindowLayerRecentFilesTest, MenuItemsNumberTheEntriesAndHideTheRest) {
    RecentFileList list{KeyStore(store)};
    auto update = [&](uint32_t id) {
        CCmdUI ui(id);
        list.UpdateMenuItem(ui);
        return ui;
    };
    // With an empty list the first item stays as a disabled placeholder, while the items after it
    // are hidden.
    const CCmdUI none = update(57616);
    EXPECT_EQ(none.Text(), "Recent File");
    EXPECT_FALSE(none.IsEnabled());
    EXPECT_TRUE(none.IsVisible());
    EXPECT_FALSE(update(57617).IsVisible());

    list.Add("/p/R&D.knr");
    list.Add("/p/b.knr");
    EXPECT_EQ(update(57616).Text(), "&1 /p/b.knr");
    const CCmdUI second = update(57617);
    // A single & in a menu text marks the mnemonic, as in "&2". The one in the path is doubled to
    // appear as itself, while PathOfCommand still gives the path unchanged.
    EXPECT_EQ(second.Text(), "&2 /p/R&&D.knr");
    EXPECT_TRUE(second.IsEnabled());
    EXPECT_FALSE(update(57618).IsVisible());
    EXPECT_EQ(list.PathOfCommand(57617), "/p/R&D.knr");
    EXPECT_FALSE(list.PathOfCommand(57618).has_value());
    // The four entries use 57616 to 57619, so this is the first id past them.
    EXPECT_FALSE(list.IsCommand(57620));
}

}  // namespace
