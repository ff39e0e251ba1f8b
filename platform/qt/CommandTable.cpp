/*
 * Splits a command's string-table text at its first line feed into a status text and a tool tip,
 * copying both out of the view.
 */
#include "platform/qt/CommandTable.h"

#include <optional>
#include <string_view>

#include "platform/StringTable.h"

namespace platform {

CommandPrompt CommandTable::Prompt(uint32_t id) {
    CommandPrompt prompt;
    const std::optional<std::string_view> text = LoadString(id);
    if (!text) return prompt;
    const size_t lineFeed = text->find('\n');
    if (lineFeed == std::string_view::npos) {
        prompt.statusText = std::string(*text);
    } else {
        prompt.statusText = std::string(text->substr(0, lineFeed));
        // Later line feeds stay: "A\nB\nC" gives "B\nC".
        prompt.toolTip = std::string(text->substr(lineFeed + 1));
    }
    return prompt;
}

}  // namespace platform
