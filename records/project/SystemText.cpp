// The printed, plain-text and HTML renderings of a test configuration.
#include <array>
#include <string>
#include <string_view>

#include "core/containers/LineEnds.h"
#include "core/containers/Messages.h"
#include "core/services/IReports.h"
#include "platform/Utf8.h"
#include "records/defects/HtmlText.h"
#include "records/project/SystemRecord.h"

namespace {

// Messages are loaded from this list by position, so the three index constants must follow the
// order of its entries.
constexpr int kFlagTextList = 24700;
constexpr int kYesIndex = 1;
constexpr int kNoIndex = 2;
constexpr int kNoneIndex = 3;

constexpr std::string_view kTableStart =
    "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=4 WIDTH=100%>\n";
// Closes the row before it and opens the next, so it fits only between two rows. GetHtml opens the
// first row and closes the last one itself.
constexpr std::string_view kRowBreak = "</TR>\n<TR BGCOLOR=#FFFFFF>";

std::string IndexedText(int index) {
    std::string text;
    LoadIndexedString(text, kFlagTextList, index);
    return text;
}

void Put(CFileStream& file, std::string_view text) {
    file.Write(text.data(), text.size());
}

// The text comes by value because HtmlEscape changes it in place; the record's own field stays
// unescaped.
std::string Escaped(std::string text) {
    HtmlEscape(text);
    return text;
}

// The fields of the configuration in the order of the plain text, the other hardware left out:
// the label and the value as the plain text shows them.
constexpr size_t kLineCount = 17;
// The label is only a view, so it must point to text that outlives the line, as the string
// literals in Lines do. The value is a copy of its own.
struct Line {
    std::string_view label;
    std::string value;
};

// Collects the values once for all three renderings. The plain text and the print follow the array
// from front to back, while GetHtml picks entries through LineIndex, so a line added or moved here
// needs the same change there and in kLineCount.
std::array<Line, kLineCount> Lines(CSystemRecord& system) {
    // The flag decides, not the model text: a record may still hold a model while its flag is
    // clear, and the line then shows the "None" text.
    const auto device = [](bool present, std::string model) {
        return present ? model : IndexedText(kNoneIndex);
    };
    std::array<Line, kLineCount> lines{};
    std::string text;
    bool present = false;
    system.GetName(text);
    lines[0] = {"Name: ", text};
    system.GetModel(text);
    lines[1] = {"Model: ", text};
    system.GetBrand(text);
    lines[2] = {"Brand: ", text};
    system.GetOperatingSystem(text);
    lines[3] = {"Operating System: ", text};
    system.GetOsVersion(text);
    lines[4] = {"Version: ", text};
    system.GetCpuType(text);
    lines[5] = {"CPU Type: ", text};
    system.GetCpuSpeed(text);
    // The unit follows without a space, so "66" gives "66MHz" here, while the list column shows
    // "66 MHz".
    lines[6] = {"CPU Speed: ", text + "MHz"};
    system.GetRam(text);
    lines[7] = {"RAM: ", text + "MB"};
    system.GetRom(text);
    lines[8] = {"ROM: ", text + "MB"};
    system.GetVideoController(text);
    lines[9] = {"Video Controller: ", text};
    system.GetHardDiskType(text);
    lines[10] = {"Hard Disk Type: ", text};
    system.GetHardDiskSize(text);
    lines[11] = {"Hard Disk Size: ", text};
    lines[12] = {"Multiple Monitors: ",
                 IndexedText(system.HasMultipleMonitors() ? kYesIndex : kNoIndex)};
    system.GetCdRom(present, text);
    lines[13] = {"CD-ROM: ", device(present, text)};
    system.GetModem(present, text);
    lines[14] = {"Modem: ", device(present, text)};
    system.GetPrinter(present, text);
    lines[15] = {"Printer: ", device(present, text)};
    system.GetScanner(present, text);
    lines[16] = {"Scanner: ", device(present, text)};
    return lines;
}

// Positions in the array that Lines fills, in the same order: kName is 0 and kScanner is 16, the
// last of the 17.
enum LineIndex : size_t {
    kName, kModel, kBrand, kOperatingSystem, kOsVersion, kCpuType, kCpuSpeed, kRam, kRom,
    kVideo, kDiskType, kDiskSize, kMonitors, kCdRom, kModem, kPrinter, kScanner,
};

}  // namespace

void CSystemRecord::GetPlainText(CFileStream& file) {
    std::string out;
    for (const Line& line : Lines(*this)) {
        out.append(line.label).append(line.value).append("\r\n");
    }
    // The line ends are converted on a copy, since the field keeps its lines ending in CR.
    std::string other = otherHardware_;
    ConvertCRToCRLF(other);
    out.append("Other Hardware: ").append(other).append("\r\n");
    Put(file, out);
}

// Lays the 17 lines out in two columns: the name spans both, and the other sixteen form eight
// pairs, in an order that differs from the plain text.
void CSystemRecord::GetHtml(CFileStream& file) {
    const std::array<Line, kLineCount> lines = Lines(*this);
    const auto cell = [&](size_t index, std::string_view open) {
        const Line& line = lines[index];
        std::string text(open);
        // Drops the label's last character, its trailing space, and puts a space after the bold
        // part instead: "RAM: " becomes a bold "RAM:" and then a space. Each label must therefore
        // end in a space. Labels are fixed texts and go in unescaped; only the value is escaped.
        text.append("<B>").append(line.label.substr(0, line.label.size() - 1)).append("</B> ");
        return text.append(Escaped(line.value)).append("</TD>");
    };
    const auto pair = [&](size_t first, size_t second) {
        return cell(first, "<TD>") + cell(second, "<TD>");
    };
    std::string out(kTableStart);
    out.append("<TR BGCOLOR=#FFFFFF>").append(cell(kName, "<TD COLSPAN=2>"));
    out.append(kRowBreak).append(pair(kModel, kBrand));
    out.append(kRowBreak).append(pair(kOperatingSystem, kOsVersion));
    out.append(kRowBreak).append(pair(kCpuType, kCpuSpeed));
    out.append(kRowBreak).append(pair(kRam, kRom));
    out.append(kRowBreak).append(pair(kVideo, kMonitors));
    out.append(kRowBreak).append(pair(kDiskType, kDiskSize));
    out.append(kRowBreak).append(pair(kCdRom, kPrinter));
    out.append(kRowBreak).append(pair(kModem, kScanner));
    out.append(kRowBreak).append("<TD COLSPAN=2><B>Other Hardware:</B> ");
    out.append(Escaped(otherHardware_)).append("</TD>");
    out.append("</TR>\n");
    // An empty last row whose cells carry the column widths, as the cells above set none.
    out.append("<TR BGCOLOR=#FFFFFF><TD WIDTH=200>&nbsp;</TD><TD WIDTH=200>&nbsp;</TD></TR>");
    out.append("</TABLE>\n");
    Put(file, out);
}

// top is both input and output: each item is placed at it and then moves it down one line height,
// so the caller can go on from where this record ends.
void CSystemRecord::Print(ILayoutSink& page, int32_t& top) {
    const int16_t line = page.LineHeight();
    const auto value = [](std::string_view text) {
        // A layout text has a maximum length, so a longer value is cut there without splitting a
        // UTF-8 character.
        return platform::CutAtCharBoundary(text, CLayoutText::kMaxLength);
    };
    for (const Line& item : Lines(*this)) {
        page.Add(CLayoutText(item.label, 1, 0, top, line));
        // The label goes in first, at the left edge; the value shares its top and passes -1
        // instead of a position of its own, so that it follows the label.
        page.Add(CLayoutText(value(item.value), 0, -1, top, line));
        top += line;
    }
    page.Add(CLayoutText("Other Hardware: ", 1, 0, top, line));
    top += line;
    page.Add(CLayoutTextBlock(otherHardware_, 0, 0, top, line));
    top += line;
}
