/*
 * Keeps the recent paths in memory, newest first, and mirrors them to numbered values in the key
 * store. Load replaces the memory list from the store; Add and Remove change it and then call
 * Save, which rewrites every slot. Menu commands map to entries by their distance from
 * kFirstCommand.
 */
#include "platform/qt/RecentFileList.h"

#include <algorithm>
#include <utility>

#include "platform/qt/CommandTarget.h"

namespace platform {

namespace {

// Slots count from 0 and value names from 1: slot 0 is "File1".
std::string ValueName(int slot) { return "File" + std::to_string(slot + 1); }

}  // namespace

RecentFileList::RecentFileList(KeyStore store, std::string applicationKey, int size)
    : store_(std::move(store)),
      keyName_(std::move(applicationKey) + "\\" + kSectionName),
      size_(std::clamp(size, 1, 16)) {}

int RecentFileList::Load() {
    // Cleared before the key is opened, so a failed load leaves an empty list and not the former
    // one.
    entries_.clear();
    KeyStore::Key key;
    const int opened = store_.OpenKey(keyName_, false, key);
    if (opened != keystore::kOk) return opened;
    for (int slot = 0; slot < size_; ++slot) {
        uint32_t bytes = 0;
        ValueType type;
        // This first query passes no buffer and only learns type and size. Fewer than 2 bytes
        // leave no room for a character beside the terminator.
        if (store_.QueryValue(key, ValueName(slot), &type, nullptr, &bytes) != keystore::kOk ||
            type != ValueType::Text || bytes < 2) {
            continue;
        }
        std::string text(bytes, '\0');
        if (store_.QueryValue(key, ValueName(slot), &type, text.data(), &bytes) !=
            keystore::kOk) {
            continue;
        }
        // The stored size counts the terminator; a text written by hand may hold a NUL early.
        text.resize(std::min<size_t>(bytes, text.find('\0')));
        // Of two equal paths the one in the lower slot, the newer, is kept.
        if (text.empty() ||
            std::find(entries_.begin(), entries_.end(), text) != entries_.end()) {
            continue;
        }
        entries_.push_back(std::move(text));
    }
    return keystore::kOk;
}

void RecentFileList::Add(std::string_view path) {
    if (path.empty()) return;
    const auto listed = std::find(entries_.begin(), entries_.end(), path);
    if (listed != entries_.end()) entries_.erase(listed);
    entries_.insert(entries_.begin(), std::string(path));
    if (entries_.size() > static_cast<size_t>(size_)) entries_.resize(size_);
    Save();
}

void RecentFileList::Remove(int index) {
    if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return;
    entries_.erase(entries_.begin() + index);
    Save();
}

// With two entries, 57617 gives index 1, while 57618 is a command of the list but gives nothing.
std::optional<int> RecentFileList::IndexOfCommand(uint32_t id) const {
    if (!IsCommand(id)) return std::nullopt;
    const int index = static_cast<int>(id - kFirstCommand);
    if (static_cast<size_t>(index) >= entries_.size()) return std::nullopt;
    return index;
}

std::optional<std::string> RecentFileList::PathOfCommand(uint32_t id) const {
    const std::optional<int> index = IndexOfCommand(id);
    if (!index) return std::nullopt;
    return entries_[*index];
}

void RecentFileList::UpdateMenuItem(CCmdUI& update) const {
    if (!IsCommand(update.Id())) return;
    const size_t index = update.Id() - kFirstCommand;
    if (entries_.empty() && index == 0) {
        update.SetText("Recent File");
        update.Enable(false);
        update.Show(true);
        return;
    }
    if (index >= entries_.size()) {
        update.Enable(false);
        update.Show(false);
        return;
    }
    // The first entry "/a/R&D.knr" becomes "&1 /a/R&&D.knr": the single '&' marks the digit as the
    // shortcut key.
    std::string label = "&";
    label += std::to_string(index + 1);
    label += ' ';
    for (char c : entries_[index]) {
        if (c == '&') label += '&';
        label += c;
    }
    update.SetText(label);
    update.Enable(true);
    update.Show(true);
}

int RecentFileList::Save() {
    KeyStore::Key key;
    const int opened = store_.OpenKey(keyName_, true, key);
    if (opened != keystore::kOk) return opened;
    KeyStore::Batch batch = store_.NewBatch();
    // Goes through all slots, not just the filled ones: with two entries of four, File3 and File4
    // are overwritten with empty texts, which Load skips. Otherwise removed paths would come back.
    for (int slot = 0; slot < size_; ++slot) {
        const std::string text =
            static_cast<size_t>(slot) < entries_.size() ? entries_[slot] : std::string();
        // A text value carries its terminator.
        batch.SetValue(key, ValueName(slot), ValueType::Text, text.c_str(),
                       static_cast<uint32_t>(text.size() + 1));
    }
    return batch.Commit();
}

}  // namespace platform
