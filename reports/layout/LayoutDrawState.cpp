/*
 * Makes the four styled copies of a report font and hands them out by index, answering null while
 * the table is empty.
 */
#include "reports/layout/LayoutDrawState.h"

void CLayoutDrawState::SetReportFonts(const platform::DeviceFont& reportFont) {
    std::array<platform::DeviceFont, kFontCount> fonts;
    for (int16_t index = 0; index < kFontCount; ++index) {
        fonts[index] = reportFont;
        // Bit 0 of the index is bold and bit 1 italic, so 3 is both.
        fonts[index].bold = (index & 1) != 0;
        fonts[index].italic = (index & 2) != 0;
    }
    fonts_ = std::move(fonts);
}

const platform::DeviceFont* CLayoutDrawState::ReportFont(int16_t index) const {
    if (!fonts_ || index < 0 || index >= kFontCount) return nullptr;
    return &(*fonts_)[index];
}
