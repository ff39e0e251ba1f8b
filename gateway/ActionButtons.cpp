/*
 * Renders action buttons as HTML image tags and finds defect event kinds by code or by a button's
 * input name, giving a pointer into the shared table, or null when nothing matches.
 */
#include "gateway/ActionButtons.h"

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::string FormatButton(const ActionButton& button, uint16_t mask, const std::string& htmlDirectory) {
    // With mask 5, a button whose bit is 4 becomes a named input, and one whose bit is 2 a plain
    // image that submits nothing.
    const bool enabled = (mask & button.bit) != 0;
    std::string text = "<";
    text += enabled ? "INPUT TYPE=image SRC=\"/" : "IMG SRC=\"/";
    text += htmlDirectory + "/images/" + (enabled ? button.enabledImage : button.disabledImage);
    text += "\" width=" + std::to_string(button.width) + " height=" + std::to_string(button.height);
    if (enabled) text += std::string(" NAME=") + button.inputName;
    text += " BORDER=0>";
    return text;
}

const DefectEventKind* FindDefectEventKind(uint16_t code) {
    for (const DefectEventKind& kind : kDefectEventTable) {
        if (kind.code == code) return &kind;
    }
    return nullptr;
}

const DefectEventKind* FindDefectEventKindByButton(std::string_view name) {
    for (size_t i = 0; i < kDefectEventButtons.size(); ++i) {
        // Position is the only link between the two tables: entry i of each must describe the same
        // kind.
        if (SameIgnoringCase(name, kDefectEventButtons[i].inputName)) return &kDefectEventTable[i];
    }
    return nullptr;
}
