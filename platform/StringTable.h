// The program's string table: every indexed message and fixed text of the system, by numeric id.
//
// The texts live in resources/strings.txt, one "id<TAB>text" line each with C escapes; the build
// compiles that file into a table sorted by id (korrin_strgen), and an id given twice stops the
// build. Lookups therefore cost a binary search and never touch the file system.
//
// Texts are grouped in lists: a block of consecutive ids whose first id names the list, so that
// the text at position index (counted from 1) of list L has the id L + index - 1. For example the
// names of the access rights are list 24900: right n is the text 24900 + n - 1.
//
// Ids 65000 and above are kept for the tests' own texts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace platform {

struct StringTableEntry {
    uint32_t id;
    std::string_view text;  // may hold any bytes, NUL included
};

// The whole table, sorted by id with no id twice. Defined by the generated source.
std::span<const StringTableEntry> StringTableEntries();

// The text of one id, or nothing when the table has none. An empty text is found (and empty).
std::optional<std::string_view> LoadString(uint32_t id);

// The text at position index of list (id list + index - 1); nothing when that id is missing or
// falls outside the ids' range.
std::optional<std::string_view> LoadListString(int64_t list, int64_t index);

}  // namespace platform
