// The printed and plain-text renderings of a to-do item.
#include <string>
#include <string_view>

#include "core/containers/Dates.h"
#include "core/containers/LineEnds.h"
#include "core/services/IReports.h"
#include "platform/Utf8.h"
#include "records/defects/DefectRecord.h"
#include "records/project/TaskRecord.h"

namespace {

// Where the printed second and third items of a line start, in twips.
constexpr int32_t kSecondColumn = 3960;
constexpr int32_t kThirdColumn = 7920;

// Returns the text that FormatDate leaves in its out parameter, so that a date can stand inside an
// append chain or a field call.
std::string ShortDate(uint32_t date) {
    std::string text;
    FormatDate(date, false, text);
    return text;
}

}  // namespace

void CTaskRecord::GetPlainText(CFileStream& file) {
    // A task with a defect behind it is rendered wholly by that defect; none of the task's own
    // fields is written.
    if (defect_ != nullptr) {
        defect_->GetPlainText(file);
        return;
    }
    std::string text;
    std::string out = "To Do: ";
    out.append(toDoText_).append("\r\n");
    GetPriorityText(text);
    out.append("Priority: ").append(text).append("\t");
    out.append("Date Entered: ").append(ShortDate(dateEntered_)).append("\r\n");
    GetStatusText(text);
    out.append("Status: ").append(text).append("\t");
    out.append("Date Needed: ").append(ShortDate(dateNeeded_)).append("\t");
    out.append("Version Needed: ").append(versionNeeded_).append("\r\n");
    out.append("Description: ");
    if (description_.GetLength() > 0) {
        text = description_.GetText();
        ConvertCRToCRLF(text);
        out.append(text).append("\r\n");
    }
    // Ends the label's line when the description is empty; after a description, whose own line is
    // already ended, it adds a blank line.
    out.append("\r\n");
    file.Write(out.data(), out.size());
}

void CTaskRecord::Print(ILayoutSink& page, int32_t& top) {
    if (defect_ != nullptr) {
        defect_->Print(page, top);
        return;
    }
    const int16_t line = page.LineHeight();
    // Captures top by reference and leaves it alone, so fields meant for one row must be added
    // before top moves on.
    const auto field = [&](std::string_view label, std::string_view value, int32_t x) {
        page.Add(CLayoutText(label, 1, x, top, line));
        // Only the label gets a column; the value passes -1 in its place and loses whatever lies
        // beyond kMaxLength.
        page.Add(CLayoutText(platform::CutAtCharBoundary(value, CLayoutText::kMaxLength), 0, -1,
                             top, line));
    };
    std::string text;
    field("To Do: ", toDoText_, 0);
    // Leaves a gap of half a line below the first row: with a line height of 240, top grows by
    // 360.
    top += line + line / 2;
    GetPriorityText(text);
    field("Priority: ", text, 0);
    field("Date Entered: ", ShortDate(dateEntered_), kSecondColumn);
    top += line;
    GetStatusText(text);
    field("Status: ", text, 0);
    field("Date Needed: ", ShortDate(dateNeeded_), kSecondColumn);
    field("Version Needed: ", versionNeeded_, kThirdColumn);
    top += line;
    page.Add(CLayoutText("Description: ", 1, 0, top, line));
    top += line;
    page.Add(CLayoutTextBlock(description_.GetText(), 0, 0, top, line));
    top += line;
}
