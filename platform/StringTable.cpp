#include "platform/StringTable.h"

#include <algorithm>

namespace platform {

std::optional<std::string_view> LoadString(uint32_t id) {
    const std::span<const StringTableEntry> entries = StringTableEntries();
    const auto it = std::lower_bound(
        entries.begin(), entries.end(), id,
        [](const StringTableEntry& entry, uint32_t wanted) { return entry.id < wanted; });
    if (it == entries.end() || it->id != id) return std::nullopt;
    return it->text;
}

std::optional<std::string_view> LoadListString(int64_t list, int64_t index) {
    // Callers pass their list and index straight from their own constants and counters; an index
    // of 0 or a sum past the id range is simply a missing text, never a wrapped id.
    if (list < 0 || index < 0 || list > UINT32_MAX || index > UINT32_MAX) return std::nullopt;
    const int64_t id = list + index - 1;
    if (id < 0 || id > UINT32_MAX) return std::nullopt;
    return LoadString(static_cast<uint32_t>(id));
}

}  // namespace platform
