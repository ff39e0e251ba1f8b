/*
 * Finds templates and controls in the generated table, returning pointers to its entries rather
 * than copies.
 */
#include "platform/qt/DialogTemplate.h"

#include <algorithm>

namespace platform {

const DialogTemplate* FindDialogTemplate(int id) {
    const std::span<const DialogTemplate> all = DialogTemplates();
    // Needs the table sorted by id; a missing id lands on the next larger one, hence the equality
    // check below.
    const auto it = std::lower_bound(all.begin(), all.end(), id,
                                     [](const DialogTemplate& t, int key) { return t.id < key; });
    return (it != all.end() && it->id == id) ? &*it : nullptr;
}

const DialogTemplate* FindDialogTemplate(std::string_view name) {
    // Templates without a name hold an empty one, so an empty key would match the first of them.
    if (name.empty()) return nullptr;
    for (const DialogTemplate& dialog : DialogTemplates()) {
        if (dialog.name == name) return &dialog;
    }
    return nullptr;
}

const DialogControl* FindControl(const DialogTemplate& dialog, int id) {
    if (id == kIdStatic) return nullptr;
    for (const DialogControl& control : dialog.controls) {
        if (control.id == id) return &control;
    }
    return nullptr;
}

}  // namespace platform
