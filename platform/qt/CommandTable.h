// CommandTable: the prompt of each command, from the string table. A command's prompt is the
// text of the string whose id is the command id: the status text shown in the status bar while
// the item is highlighted, then, after a line feed, the short text shown as the tool tip of its
// tool-bar button.
//
//   "Open an existing project file\nOpen"   status text "Open an existing project file",
//                                           tool tip "Open"
//   "Changes program and project file options"   the whole text is the status text, no tip
//
// A command without a string has neither. Texts are the string table's bytes (UTF-8).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct CommandPrompt {
    std::string statusText;
    std::string toolTip;
};

class CommandTable {
public:
    // Both parts of id's prompt; both empty when the table has no string id.
    static CommandPrompt Prompt(uint32_t id);
    static std::string StatusText(uint32_t id) { return Prompt(id).statusText; }
    static std::string ToolTip(uint32_t id) { return Prompt(id).toolTip; }
};

}  // namespace platform
