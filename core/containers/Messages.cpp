/*
 * Looks up texts by list and index and shows them in a warning box. The string overload of
 * LoadIndexedString does the lookup and the cut; the buffer overload and IndexedText build on it,
 * and every alert ends in AlertBox.
 */
#include "core/containers/Messages.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/PromptService.h"
#include "platform/StringTable.h"

bool LoadIndexedString(std::string& out, int list, int index) {
    out.clear();
    const std::optional<std::string_view> text = platform::LoadListString(list, index);
    if (!text) return false;
    out.assign(text->substr(0, kMaxIndexedStringLength));
    return !out.empty();
}

std::string IndexedText(int list, int index) {
    std::string text;
    // The result can be ignored: a failed load leaves text empty.
    LoadIndexedString(text, list, index);
    return text;
}

bool LoadIndexedString(char* buffer, size_t size, int list, int index) {
    std::string text;
    const bool found = LoadIndexedString(text, list, index);
    // Without a buffer the answer still tells whether there is a text.
    if (buffer == nullptr || size == 0) return found;
    // Keeps one byte for the terminator: with size 4, "Error" is stored as "Err", and the answer
    // is still true.
    const size_t length = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return found;
}

void AlertBox(std::string_view text) {
    platform::Alert(std::string(text), std::string(kApplicationTitle), platform::PromptIcon::Warning);
}

void AlertItemNotUpdated(int status) {
    AlertBox("Error #" + std::to_string(status) +
             " occured while updating the item in the database. The item was not updated.");
}

void AlertItemNotAdded(int status) {
    AlertBox("Error #" + std::to_string(status) +
             " occured while adding the item to the database. The item was not added.");
}

void AlertIndexed(int list, int index) { AlertBox(IndexedText(list, index)); }

void IdleYield() {}
