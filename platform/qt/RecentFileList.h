// RecentFileList: the project files opened last, newest first, as the File menu lists them
// (commands 57616 to 57619) and as the key store keeps them between runs:
//
//     [Software\Velmora Software\Korrin Web\Recent File List]
//     "File1"=sz:"/home/ann/Projects/Demo.knr"
//     "File2"=sz:"/srv/korrin/Big.knr"
//
// File1 is the newest. The key store never deletes a value, so a slot the list no longer fills
// is written as an empty text, and an empty or missing value is no entry; on loading, the
// entries close up in their order. Every change is written at once, so a list survives a crash
// and a second instance sees it.
//
//   platform::RecentFileList recent(platform::KeyStore::ForProcess());
//   recent.Load();
//   recent.Add("/home/ann/Projects/Demo.knr");          // after a project opened
//   if (auto path = recent.PathOfCommand(id)) {
//       if (!Open(*path)) recent.Remove(*recent.IndexOfCommand(id));   // the caller's job
//   }
//
// Paths are compared exactly (file names on Linux are case-sensitive); adding a path that is
// already listed moves it to the top. Store failures are silent: the list in memory stays right
// for this run. GUI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/KeyStore.h"

namespace platform {

class CCmdUI;

class RecentFileList {
public:
    static constexpr int kDefaultSize = 4;
    static constexpr uint32_t kFirstCommand = 57616;
    static constexpr const char* kSectionName = "Recent File List";

    // A list of at most size entries (1 to 16) kept under "<applicationKey>\Recent File List"
    // of store.
    explicit RecentFileList(KeyStore store,
                            std::string applicationKey = "Software\\Velmora Software\\Korrin Web",
                            int size = kDefaultSize);

    // Replaces the list by the stored one; answers the key store's status (2 when nothing is
    // stored yet, leaving the list empty).
    int Load();

    // Puts path at the top (moving it when listed, dropping the oldest when full) and stores the
    // list. An empty path changes nothing.
    void Add(std::string_view path);
    // Takes entry index (0 the newest) out and stores the list; nothing for an index outside.
    void Remove(int index);

    const std::vector<std::string>& Entries() const { return entries_; }
    int Size() const { return size_; }
    uint32_t LastCommand() const { return kFirstCommand + static_cast<uint32_t>(size_) - 1; }
    bool IsCommand(uint32_t id) const { return id >= kFirstCommand && id <= LastCommand(); }
    // The entry index of a command of the list that names an entry, else nothing.
    std::optional<int> IndexOfCommand(uint32_t id) const;
    std::optional<std::string> PathOfCommand(uint32_t id) const;

    // The update of one of the list's commands: an entry shows as "&<n> <path>" ('&' in the path
    // doubled so it shows); with no entries at all the first item reads "Recent File", disabled,
    // and the others are hidden; past the last entry an item is hidden.
    void UpdateMenuItem(CCmdUI& update) const;

    // Writes File1 .. File<size> now; answers the key store's status.
    int Save();

private:
    KeyStore store_;
    std::string keyName_;
    int size_;
    std::vector<std::string> entries_;
};

}  // namespace platform
