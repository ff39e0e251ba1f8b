/*
 * Keeps one borrowed font pointer in a function-local static and answers a copy of that font, or a
 * newly made one.
 */
#include "app/shell/ShellFonts.h"

#include "platform/qt/QtFonts.h"

namespace {

const QFont*& InstalledBoldFont() {
    static const QFont* font = nullptr;
    return font;
}

}  // namespace

QFont BoldDialogFont() {
    if (const QFont* font = InstalledBoldFont()) return *font;
    return platform::CreateFontByKind(1, 9, platform::kFontBold, true);
}

void SetBoldDialogFont(const QFont* font) { InstalledBoldFont() = font; }
