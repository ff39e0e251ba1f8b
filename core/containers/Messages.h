// Messages to the desktop user: texts of the program's string table (platform/StringTable.h),
// addressed by list and index, shown in the program's one standard message box.
//
// Every box goes through the process's prompt service (platform/PromptService.h): a real box under
// the window layer, an immediate OK in headless runs and in the gateway's commands.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The title of every message box.
inline constexpr std::string_view kApplicationTitle = "Korrin Web";

// The most characters an indexed text keeps; longer texts are cut.
inline constexpr size_t kMaxIndexedStringLength = 254;

// Empties out, then copies into it the string-table text list + index - 1, cut to
// kMaxIndexedStringLength bytes. True when that text exists and is not empty.
bool LoadIndexedString(std::string& out, int list, int index);

// The text list + index - 1 as LoadIndexedString gives it; empty when that text is missing.
std::string IndexedText(int list, int index = 1);

// The same into a buffer of size bytes, always terminated (nothing is written when size is 0); the
// text is cut to kMaxIndexedStringLength bytes and to what the buffer holds.
bool LoadIndexedString(char* buffer, size_t size, int list, int index);

// Shows the program's standard box for a text: warning icon, one OK button, the title
// kApplicationTitle. Returns when it is closed.
void AlertBox(std::string_view text);

// What a refused write of an item tells the user, with the store's status: "Error #<status>
// occured while updating the item in the database. The item was not updated." and its adding
// counterpart.
void AlertItemNotUpdated(int status);
void AlertItemNotAdded(int status);

// AlertBox of the indexed text list + index - 1; an empty box when that text is missing.
void AlertIndexed(int list, int index);

// Called between the steps of long loops (the record store's and the project maintenance's) as a
// place for idle work. There is none: it returns at once.
void IdleYield();
