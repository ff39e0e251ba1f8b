// The printed, plain-text and HTML renderings of a reported-by entry.
#include <string>
#include <string_view>

#include "core/containers/Dates.h"
#include "core/containers/LineEnds.h"
#include "core/containers/ValueStream.h"
#include "core/services/IDBDoc.h"
#include "core/services/IReports.h"
#include "core/store/FileFormat.h"
#include "platform/Utf8.h"
#include "records/defects/HtmlText.h"
#include "records/defects/ReportedByEntry.h"

namespace {

constexpr uint32_t kConfigurationTable = FourCharCode("scfg");

// The width the caption and the reporter's name are padded to in the plain text.
constexpr size_t kFoundByWidth = 40;
// Where the printed second column and the attachment names start, in twips.
constexpr int32_t kSecondColumn = 3960;
constexpr int32_t kAttachmentIndent = 720;

constexpr std::string_view kRowStart = "<TR BGCOLOR=#FFFFFF>";
constexpr std::string_view kRowEnd = "</TR>\n";

void Put(CFileStream& file, std::string_view text) {
    file.Write(text.data(), text.size());
}

std::string Escaped(std::string text) {
    HtmlEscape(text);
    return text;
}

std::string ShortDate(uint32_t date) {
    std::string text;
    FormatDate(date, false, text);
    return text;
}

// A long text with CR LF line ends, or "none" when it is empty.
std::string PlainLongText(const CCountedString& text) {
    if (text.GetLength() == 0) return "none";
    // The entry keeps its lines ended with CR, so the conversion runs on a copy: "a\rb" comes out
    // as "a\r\nb" and the stored text is unchanged.
    std::string converted = text.GetText();
    ConvertCRToCRLF(converted);
    return converted;
}

// A long text escaped, or "&nbsp;" when it is empty.
std::string HtmlLongText(const CCountedString& text) {
    // The placeholder is markup and must bypass Escaped, which would turn its ampersand into
    // visible text.
    return text.GetLength() == 0 ? std::string("&nbsp;") : Escaped(text.GetText());
}

// The name of a standard test configuration, "<not set>" when there is none.
std::string StandardConfigurationName(IDBDoc* document, uint32_t id) {
    // Filled in before the lookup, so this is the answer when there is no document to ask.
    std::string name = "<not set>";
    if (document != nullptr) document->GetRecordName(kConfigurationTable, id, name);
    return name;
}

}  // namespace

// Writes in two steps: the padded reporter field goes straight to the file, then all the rest is
// gathered in out and written by one Put. Nothing appended to out can therefore come before the
// reporter's name.
void CReportedByEntry::GetPlainText(CFileStream& file) const {
    std::string text;
    GetReporterName(text);
    // Caption and name are padded as one text: "Found by: " takes 10 characters, so "Ann" makes 13
    // and 27 blanks follow. No line end is written, which puts the date on the same line.
    WritePaddedString(file, ("Found by: " + text).c_str(), kFoundByWidth);
    std::string out = "Date Found: ";
    out.append(ShortDate(dateFound_)).append("\r\n");
    out.append("Version Found: ").append(versionFound_).append("\r\n");
    out.append("Description: ").append(PlainLongText(description_)).append("\r\n");
    GetReproducedName(text);
    out.append("Reproduced: ").append(text).append("\r\n");
    out.append("Steps to Reproduce: ").append(PlainLongText(steps_)).append("\r\n\r\n");
    if (configurationKind_ == kStandardConfiguration) {
        out.append("Standard Test Configuration: ")
            .append(StandardConfigurationName(document_, standardConfiguration_));
    } else {
        out.append("Custom Computer Configuration");
    }
    out.append("\r\n");
    out.append("Other Hardware and Software: ").append(PlainLongText(GetOtherHardware()));
    out.append("\r\n\r\n");
    out.append("Attachments: ");
    // Each name brings its own line end in front, so the CR LF after the loop closes both forms:
    // "Attachments: none" stays on one line, while two names give the caption and two indented
    // lines.
    if (Attachments().empty()) out.append("none");
    for (const auto& attachment : Attachments()) out.append("\r\n  ").append(attachment->GetName());
    out.append("\r\n");
    Put(file, out);
}

// Builds the table in one string and writes it once. Fixed markup is appended as it is, while
// stored values pass through Escaped or HtmlLongText; a new row must do the same, or an angle
// bracket in a name would be read as markup.
void CReportedByEntry::GetHtml(CFileStream& file) const {
    std::string text;
    std::string out = "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=4 WIDTH=100%>\n";
    GetReporterName(text);
    out.append(kRowStart).append("<TD><B>Found by:</B> ").append(Escaped(text)).append("</TD>");
    out.append("<TD><B>Date Found:</B> ").append(Escaped(ShortDate(dateFound_))).append("</TD>");
    out.append(kRowEnd);
    out.append(kRowStart).append("<TD><B>Version Found:</B> ").append(Escaped(versionFound_));
    out.append("</TD>").append(kRowEnd);
    out.append(kRowStart).append("<TD COLSPAN=2><B>Description:</B> ");
    out.append(HtmlLongText(description_)).append("</TD>").append(kRowEnd);
    GetReproducedName(text);
    out.append(kRowStart).append("<TD COLSPAN=2><B>Reproduced:</B> ").append(Escaped(text));
    out.append("</TD>").append(kRowEnd);
    out.append(kRowStart).append("<TD COLSPAN=2><B>Steps to Reproduce:</B> ");
    out.append(HtmlLongText(steps_)).append("</TD>").append(kRowEnd);
    out.append(kRowStart);
    if (configurationKind_ == kStandardConfiguration) {
        out.append("<TD COLSPAN=2><B>Standard Test Configuration:</B> ");
        // The fallback needs escaping too: a browser would take a bare "<not set>" for a tag and
        // not show it.
        out.append(Escaped(StandardConfigurationName(document_, standardConfiguration_)));
        out.append("</TD>");
    } else {
        out.append("<TD COLSPAN=2><B>Custom Computer Configuration</B></TD>");
    }
    out.append(kRowEnd);
    out.append(kRowStart).append("<TD COLSPAN=2><B>Other Hardware and Software:</B> ");
    out.append(HtmlLongText(GetOtherHardware())).append("</TD>").append(kRowEnd);
    out.append(kRowStart).append("<TD COLSPAN=2><B>Attachments:</B> ");
    if (Attachments().empty()) out.append("<BR>&nbsp;&nbsp;none");
    for (const auto& attachment : Attachments()) {
        out.append("<BR>&nbsp;&nbsp;").append(Escaped(attachment->GetName()));
    }
    out.append("</TD>").append(kRowEnd);
    out.append("</TABLE>\n");
    Put(file, out);
}

// Prints downwards from top and leaves top one line below the last row, where the caller can go
// on. The caption and value helpers do not step down themselves, so everything in a row, both
// columns included, must be added before the next top += line.
void CReportedByEntry::Print(ILayoutSink& page, int32_t& top) const {
    const int16_t line = page.LineHeight();
    const auto caption = [&](std::string_view text, int32_t x = 0) {
        page.Add(CLayoutText(text, 1, x, top, line));
    };
    // The default x of -1 sets the value behind the text added before it, so a value must directly
    // follow its caption. The cut keeps it within the length of a layout text without splitting a
    // UTF-8 character.
    const auto value = [&](std::string_view text, int32_t x = -1) {
        page.Add(CLayoutText(platform::CutAtCharBoundary(text, CLayoutText::kMaxLength), 0, x,
                             top, line));
    };
    // A long text under its caption, or "none" after it. withGap leaves an empty line after
    // the block.
    const auto longText = [&](std::string_view label, const CCountedString& text, bool withGap) {
        caption(label);
        // With top at 100 and a line height of 12, an empty text has "none" beside its caption and
        // the next row at 112, whatever withGap says; a filled one starts its block at 112.
        if (text.GetLength() == 0) {
            value("none");
        } else {
            top += line;
            page.Add(CLayoutTextBlock(text.GetText(), 0, 0, top, line));
            if (withGap) top += line;
        }
        top += line;
    };
    std::string text;

    GetReporterName(text);
    caption("Found by: ");
    value(text);
    caption("Date Found: ", kSecondColumn);
    value(ShortDate(dateFound_));
    top += line;
    caption("Contact at: ");
    value(contact_);
    caption("Version Found: ", kSecondColumn);
    value(versionFound_);
    top += line;
    longText("Description: ", description_, false);
    GetReproducedName(text);
    caption("Reproduced: ");
    value(text);
    top += line;
    longText("Steps to Reproduce: ", steps_, true);
    if (configurationKind_ == kStandardConfiguration) {
        caption("Standard Test Configuration: ");
        value(StandardConfigurationName(document_, standardConfiguration_));
    } else {
        caption("User's Computer Configuration: ");
    }
    top += line;
    longText("Other Hardware and Software: ", GetOtherHardware(), true);
    caption("Attachments: ");
    if (Attachments().empty()) value("none");
    // Stepping down before each name puts the first one under the caption: with the caption at 200
    // and a line height of 12, two names land at 212 and 224, and the final step leaves top at
    // 236.
    for (const auto& attachment : Attachments()) {
        top += line;
        value(attachment->GetName(), kAttachmentIndent);
    }
    top += line;
}
