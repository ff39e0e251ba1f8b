// The printed, plain-text and HTML renderings of a whole defect.
#include <string>
#include <string_view>

#include "core/containers/LineEnds.h"
#include "core/containers/Messages.h"
#include "core/services/IReports.h"
#include "platform/Utf8.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/HtmlText.h"

namespace {

// Column texts (GetFieldText) of the renderings.
enum Field : uint16_t {
    // These ids go to GetFieldText unchanged. They are field ids, not places on the page, so
    // reordering the output does not touch them.
    kNumber = 1,
    kProduct = 3,
    kType = 4,
    kPriority = 5,
    kStatus = 6,
    kResolution = 7,
    kComponent = 24,
    kReference = 25,
    kDateEntered = 27,
    kEnteredBy = 28,
    kSeverity = 33,
};

// The words for a flag are loaded from this string list by index, so the two indices below must
// match the order of the list: the set word at 1, the clear word at 2.
constexpr int kFlagTextList = 24700;
constexpr int kYesIndex = 1;
constexpr int kNoIndex = 2;

// Where the printed second and third columns start, in twips.
constexpr int32_t kSecondColumn = 3960;
// At 1440 twips to the inch the second and third columns start 2.75 and 5.5 inches from x 0, which
// gives the first two columns the same width.
constexpr int32_t kThirdColumn = 7920;

// The plain text's first column: caption and value padded to this many characters.
constexpr size_t kColumnWidth = 40;

// All three renderings use this text when a defect has no events. GetHtml writes it without
// escaping, so it must stay free of markup characters.
constexpr std::string_view kNeverAssigned = "This defect has never been assigned, fixed or closed.";
constexpr std::string_view kTableStart =
    "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=4 WIDTH=100%>\n";
constexpr std::string_view kRowStart = "<TR BGCOLOR=#FFFFFF>";
constexpr std::string_view kRowEnd = "</TR>\n";
// Spans the three columns of the first inner table; a change to that table's column count has to
// be made here too.
constexpr std::string_view kRuleRow = "<TR BGCOLOR=#FFFFFF><TD COLSPAN=3><HR></TD></TR>\n";

void Put(CFileStream& file, std::string_view text) {
    file.Write(text.data(), text.size());
}

// Takes a copy because HtmlEscape works in place: the defect's own text stays as stored.
std::string Escaped(std::string text) {
    HtmlEscape(text);
    return text;
}

// "Yes" or "No".
std::string FlagText(bool set) {
    std::string text;
    LoadIndexedString(text, kFlagTextList, set ? kYesIndex : kNoIndex);
    return text;
}

// Works on a copy for the same reason as Escaped, since the conversion changes its argument.
std::string WithCrLf(std::string text) {
    ConvertCRToCRLF(text);
    return text;
}

}  // namespace

// Collects the defect's own lines in one string and writes it out before the entries and events,
// which write to the file themselves. Each Put therefore has to come before the loop whose output
// follows it.
void CDefectRecord::GetPlainText(CFileStream& file) {
    std::string out;
    const auto field = [this](uint16_t id) {
        std::string text;
        GetFieldText(id, text, nullptr);
        return text;
    };
    // The first column of a line: caption and value, padded; the rest follows directly.
    const auto padded = [&out, &field](std::string_view caption, uint16_t id) {
        // The width is measured from where this column began in out, not from the start of the
        // text. "Product: " with a six-letter value takes 15, so 25 spaces follow. A column of 40
        // or more is neither cut nor padded, and the test also keeps the unsigned subtraction from
        // wrapping.
        const size_t start = out.size();
        out.append(caption).append(field(id));
        if (out.size() - start < kColumnWidth) out.append(kColumnWidth - (out.size() - start), ' ');
    };
    out.append("Defect No: ").append(field(kNumber)).append("\r\n");
    padded("Entered by: ", kEnteredBy);
    out.append("Date Entered: ").append(field(kDateEntered)).append("\r\n");
    padded("Product: ", kProduct);
    out.append("Component: ").append(field(kComponent)).append("\r\n");
    out.append("\r\n");
    out.append("Type: ").append(field(kType)).append("\r\n");
    padded("Status: ", kStatus);
    // Without a resolution the caption goes too; the line end below is added either way.
    if (GetResolution() != 0) out.append("Resolution: ").append(field(kResolution));
    out.append("\r\n");
    padded("Priority: ", kPriority);
    out.append("Severity: ").append(field(kSeverity)).append("\r\n");
    padded("Reference: ", kReference);
    out.append("Is Duplicate: ").append(FlagText(duplicate_ != 0)).append("\r\n");
    out.append("\r\n");
    out.append("Summary: ").append(summary_).append("\r\n");
    out.append("Release Notes: \r\n");
    // The release notes are held by pointer and may be null, whereas the workaround needs only its
    // length tested.
    const CCountedString* releaseNotes = workflow_.releaseNotes;
    if (releaseNotes != nullptr && releaseNotes->GetLength() > 0) {
        out.append(WithCrLf(releaseNotes->GetText())).append("\r\n");
    }
    out.append("Workaround: \r\n");
    if (Rare().workaround.GetLength() > 0) out.append(WithCrLf(Rare().workaround.GetText())).append("\r\n");

    out.append("\r\n--- Reported By ---\r\n");
    Put(file, out);
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (i > 0) Put(file, "\r\n");
        entries_[i]->GetPlainText(file);
    }
    // Assigning, not appending, drops the text already written above.
    out = "\r\n--- History ---\r\n";
    if (events_.Count() == 0) out.append(kNeverAssigned).append("\r\n");
    Put(file, out);
    // Events are numbered from 1, unlike the entries. They need the owner to render themselves, so
    // a defect without one gets the heading and no events.
    for (uint32_t i = 1; Owner() != nullptr && i <= events_.Count(); ++i) {
        if (i > 1) Put(file, "\r\n");
        if (const CDefectEvent* event = events_.GetEvent(i)) event->GetPlainText(*Owner(), file);
    }
}

// Writes a fragment, not a whole page: one outer table with a single cell that holds three inner
// tables, for the defect, its entries and its history. The outer cell stays open until the last
// Put.
void CDefectRecord::GetHtml(CFileStream& file) {
    // "<TD><B>Caption:</B> value</TD>", the value escaped.
    const auto cell = [this](std::string_view open, std::string_view caption, uint16_t id) {
        std::string text;
        GetFieldText(id, text, nullptr);
        // The opening tag comes from the caller so that a cell can span columns; only the value is
        // escaped.
        return std::string(open) + "<B>" + std::string(caption) + "</B> " + Escaped(text) +
               "</TD>";
    };
    std::string out = "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=4 WIDTH=100%><TR><TD>\n";
    out.append(kTableStart);
    out.append(kRowStart).append(cell("<TD>", "Defect No:", kNumber));
    out.append(cell("<TD>", "Date Entered:", kDateEntered));
    out.append(cell("<TD>", "Product:", kProduct)).append(kRowEnd);
    // The blank first cell keeps these two values under the second and third columns of the row
    // above.
    out.append(kRowStart).append("<TD>&nbsp;</TD>").append(cell("<TD>", "Entered by:", kEnteredBy));
    out.append(cell("<TD>", "Component:", kComponent)).append(kRowEnd);
    out.append(kRuleRow);
    out.append(kRowStart).append(cell("<TD COLSPAN=2>", "Status:", kStatus));
    // The status cell spans two columns, so a blank cell takes the third when there is no
    // resolution.
    out.append(GetResolution() != 0 ? cell("<TD>", "Resolution:", kResolution)
                                    : std::string("<TD>&nbsp;</TD>"));
    out.append(kRowEnd);
    out.append(kRowStart).append(cell("<TD>", "Type:", kType));
    out.append(cell("<TD>", "Priority:", kPriority));
    out.append(cell("<TD>", "Severity:", kSeverity)).append(kRowEnd);
    out.append(kRowStart).append(cell("<TD COLSPAN=2>", "Reference:", kReference));
    out.append("<TD><B>Is Duplicate:</B> ").append(FlagText(duplicate_ != 0));
    out.append("</TD>").append(kRowEnd);
    out.append(kRuleRow);
    out.append(kRowStart).append("<TD COLSPAN=3><B>Summary:</B> ").append(Escaped(summary_));
    out.append("</TD>").append(kRowEnd);
    out.append(kRowStart).append("<TD COLSPAN=3><B>Release Notes:</B> ");
    const CCountedString* releaseNotes = workflow_.releaseNotes;
    if (releaseNotes != nullptr && releaseNotes->GetLength() > 0) {
        out.append(Escaped(releaseNotes->GetText()));
    }
    out.append("</TD>").append(kRowEnd);
    out.append(kRowStart).append("<TD COLSPAN=3><B>Workaround:</B> ");
    if (Rare().workaround.GetLength() > 0) out.append(Escaped(Rare().workaround.GetText()));
    out.append("</TD>").append(kRowEnd);
    out.append("</TABLE>\n");

    out.append(kTableStart);
    out.append("<TR BGCOLOR=#FFFFFF><TD ALIGN=CENTER><HR><BR>--- Reported By ---</TD></TR>");
    out.append("<TR BGCOLOR=#FFFFFF><TD>");
    // The cell is still open here, so that the entries land inside it.
    Put(file, out);
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (i > 0) Put(file, "<HR>\n");
        entries_[i]->GetHtml(file);
    }
    out = "</TD></TR>\n";
    out.append("</TABLE>\n");

    out.append(kTableStart);
    out.append("<TR BGCOLOR=#FFFFFF><TD ALIGN=CENTER><HR><BR>--- History ---</TD></TR>");
    out.append("<TR BGCOLOR=#FFFFFF><TD>");
    if (events_.Count() == 0) out.append(kNeverAssigned);
    Put(file, out);
    for (uint32_t i = 1; Owner() != nullptr && i <= events_.Count(); ++i) {
        if (i > 1) Put(file, "<HR>\n");
        if (const CDefectEvent* event = events_.GetEvent(i)) event->GetHtml(*Owner(), file);
    }
    // Closes the history cell and its table, then the outer cell and table opened at the start.
    Put(file, "</TD></TR>\n</TABLE>\n</TD></TR></TABLE>\n");
}

// Draws downward from top and moves the caller's variable along, so that what is printed next can
// continue from there.
void CDefectRecord::Print(ILayoutSink& page, int32_t& top) {
    const int16_t line = page.LineHeight();
    // A row is a line and a half in whole numbers: a line height of 240 gives 360, and 225 gives
    // 337.
    const int32_t row = line + line / 2;
    const auto caption = [&](std::string_view text, int32_t x) {
        page.Add(CLayoutText(text, 1, x, top, line));
    };
    // Takes -1 for x instead of a column position, so each call comes directly after the caption
    // it belongs to. Longer text is cut to what one item holds, without splitting a character.
    const auto value = [&](std::string_view text) {
        page.Add(CLayoutText(platform::CutAtCharBoundary(text, CLayoutText::kMaxLength), 0, -1,
                             top, line));
    };
    // Leaves top alone, so up to three fields can share a row; the caller adds the row height
    // after the last one.
    const auto field = [&](std::string_view text, int32_t x, uint16_t id) {
        std::string fieldText;
        GetFieldText(id, fieldText, nullptr);
        caption(text, x);
        value(fieldText);
    };
    // Unlike field, moves top itself.
    const auto rule = [&] {
        page.Add(CLayoutRule(1, top, line));
        top += line;
    };
    // A caption on a line of its own and, when there is text, a block of it on the next.
    const auto longText = [&](std::string_view text, const CCountedString* body) {
        caption(text, 0);
        top += line;
        if (body != nullptr && body->GetLength() > 0) {
            page.Add(CLayoutTextBlock(body->GetText(), 0, 0, top, line));
            top += line;
        }
        top += line;
    };

    field("Defect No: ", 0, kNumber);
    field("Date Entered: ", kSecondColumn, kDateEntered);
    field("Product: ", kThirdColumn, kProduct);
    top += row;
    field("Entered by: ", kSecondColumn, kEnteredBy);
    field("Component: ", kThirdColumn, kComponent);
    top += row;
    rule();
    field("Status: ", 0, kStatus);
    if (GetResolution() != 0) field("Resolution: ", kSecondColumn, kResolution);
    top += row;
    field("Type: ", 0, kType);
    field("Priority: ", kSecondColumn, kPriority);
    field("Severity: ", kThirdColumn, kSeverity);
    top += row;
    field("Reference: ", 0, kReference);
    // The flag is not read through GetFieldText here, so its caption and value are added
    // separately.
    caption("Is Duplicate: ", kThirdColumn);
    value(FlagText(duplicate_ != 0));
    top += row;
    rule();
    caption("Summary: ", 0);
    // Goes in as a single value and is cut like one, while the long texts below are added as
    // blocks.
    value(summary_);
    top += row;
    longText("Release Notes: ", workflow_.releaseNotes);
    longText("Workaround: ", &Rare().workaround);
    // Without entries their rule is left out too, so that two rules do not stand together before
    // the history.
    if (!entries_.empty()) {
        rule();
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (i > 0) top += line;
            entries_[i]->Print(page, top);
        }
    }
    rule();
    if (events_.Count() == 0) {
        caption(kNeverAssigned, 0);
        top += row;
    }
    for (uint32_t i = 1; Owner() != nullptr && i <= events_.Count(); ++i) {
        if (i > 1) top += line;
        if (const CDefectEvent* event = events_.GetEvent(i)) event->Print(*Owner(), page, top);
    }
}
