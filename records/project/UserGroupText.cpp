// The printed, plain-text and HTML renderings of a user group.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/LineEnds.h"
#include "core/containers/Messages.h"
#include "core/services/IDBDoc.h"
#include "core/services/IReports.h"
#include "core/store/FileFormat.h"
#include "platform/Utf8.h"
#include "records/defects/HtmlText.h"
#include "records/project/AccessControl.h"
#include "records/project/UserGroupRecord.h"

namespace {

constexpr uint32_t kUserTable = FourCharCode("user");
constexpr int kFlagTextList = 24700;
// Entry 3 of the text list whose entries 1 and 2 serve the popup flag in UserGroupRecord.cpp.
constexpr int kNoneIndex = 3;

// Closes one row and opens the next, so it may be used only while a row is open, and it leaves a
// row open behind it.
constexpr std::string_view kRowBreak = "</TR>\n<TR BGCOLOR=#FFFFFF>";

// Where the printed columns start, in twips.
constexpr std::array<int32_t, 3> kMemberColumns = {0, 3920, 7840};
constexpr std::array<int32_t, 4> kRightColumns = {0, 2160, 4320, 6480};

std::string NoneText() {
    std::string text;
    LoadIndexedString(text, kFlagTextList, kNoneIndex);
    return text;
}

void Put(CFileStream& file, std::string_view text) {
    file.Write(text.data(), text.size());
}

// Takes its text by value because the escaping works in place; the group's stored texts must stay
// unescaped.
std::string Escaped(std::string text) {
    HtmlEscape(text);
    return text;
}

// The display names of the members whose user record exists, in list order.
std::vector<std::string> MemberNames(IDBDoc* owner, const CSerializableArray& members) {
    std::vector<std::string> names;
    if (owner == nullptr) return names;
    // List positions run from 1 to Count(), both included.
    for (uint32_t i = 1; i <= members.Count(); ++i) {
        uint32_t id = 0;
        members.GetAt(i, &id);
        CRecord* user = owner->FindRecord(kUserTable, id);
        // Missing and deleted users are passed over, so there can be fewer names than member ids,
        // and rows are filled by names found.
        if (user == nullptr || user->IsDeleted()) continue;
        std::string name;
        user->GetName(name);
        names.push_back(std::move(name));
    }
    return names;
}

std::string RightName(uint32_t right) {
    std::string name;
    // The range is tested before the number is narrowed to 16 bits; otherwise a stored 65537 would
    // become 1 and show the name of right 1.
    if (right >= 1 && right <= static_cast<uint32_t>(CAccessControl::kRightCount)) {
        CAccessControl::GetRightName(static_cast<int16_t>(right), name);
    }
    return name;
}

// Whether the command sections are shown: a multi-user project, and a reader who may see the
// security settings.
bool ShowsCommands(IDBDoc* owner) {
    if (owner == nullptr) return false;
    const CAccessControl* access = owner->GetAccessControl();
    // Short-circuits from left to right: the mode is read only with access control present, and
    // the viewer's right is asked for only in a multi-user project.
    return access != nullptr && access->GetMode() == CAccessControl::kMultiUser &&
           owner->ViewerHasRight(kRightSeeSecurityTab);
}

struct Commands {
    std::vector<std::string> enabled;
    std::vector<std::string> disabled;
};

// Enabled names come out in rising right number, disabled ones in stored order with any repeats. A
// stored list of 5, 2 gives the enabled rights 1, 3, 4, 6 and so on, and the disabled names 5,
// then 2.
Commands CommandNames(const CSerializableArray& disabledRights) {
    std::vector<uint32_t> disabled;
    for (uint32_t i = 1; i <= disabledRights.Count(); ++i) {
        uint32_t right = 0;
        disabledRights.GetAt(i, &right);
        disabled.push_back(right);
    }
    Commands commands;
    for (uint32_t right = 1; right <= static_cast<uint32_t>(CAccessControl::kRightCount);
         ++right) {
        bool isDisabled = false;
        for (const uint32_t d : disabled) isDisabled = isDisabled || d == right;
        if (!isDisabled) commands.enabled.push_back(RightName(right));
    }
    // A number out of range still adds an entry, with an empty name, so the disabled section has
    // as many entries as the stored list.
    for (const uint32_t right : disabled) commands.disabled.push_back(RightName(right));
    return commands;
}

// "  a, b, c\r\n  d": the names after two blanks, perLine to a line.
void AppendNameLines(std::string& out, const std::vector<std::string>& names, size_t perLine) {
    // Written even for an empty list, which then gives a line of two blanks.
    out.append("  ");
    for (size_t i = 0; i < names.size(); ++i) {
        // The separator goes before each name but the first, so neither a full line nor the whole
        // list ends in a comma.
        if (i > 0) out.append(i % perLine == 0 ? "\r\n  " : ", ");
        out.append(names[i]);
    }
}

// The names as cells, four to a row; a short last row is closed by one spanning empty cell.
void AppendRightCells(std::string& out, const std::vector<std::string>& names) {
    size_t inRow = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        out.append("<TD>").append(Escaped(names[i])).append("</TD>");
        if (++inRow == 4) {
            // Breaks only when more names follow: eight names give two rows and one break. The
            // caller adds the break before the next section.
            if (i + 1 < names.size()) out.append(kRowBreak);
            inRow = 0;
        }
    }
    // With six names the second row holds two, so the closing cell spans the other two. A full
    // last row, or no names at all, adds nothing.
    if (inRow > 0) out.append("<TD COLSPAN=" + std::to_string(4 - inRow) + ">&nbsp;</TD>");
}

}  // namespace

void CUserGroupRecord::GetPlainText(CFileStream& file) {
    std::string out;
    out.append("Name: ").append(name_).append("\r\n");
    out.append("Description: ").append(description_).append("\r\n");
    out.append("Notes: ");
    if (!notes_.empty()) {
        // The line ends are converted in a copy, since the stored notes keep their single CR.
        std::string notes = notes_;
        ConvertCRToCRLF(notes);
        out.append(notes);
    }
    // The first pair ends the notes line, the second leaves a blank line before the members.
    out.append("\r\n\r\n");
    out.append("Users in Group: \r\n");
    const std::vector<std::string> members = MemberNames(Owner(), *members_);
    if (!members.empty()) AppendNameLines(out, members, 3);
    out.append("\r\n");
    if (ShowsCommands(Owner())) {
        const Commands commands = CommandNames(*disabledRights_);
        out.append("Enabled Commands: \r\n");
        AppendNameLines(out, commands.enabled, 4);
        out.append("\r\n");
        out.append("Disabled Commands: \r\n");
        if (commands.disabled.empty()) {
            out.append("  ").append(NoneText());
        } else {
            AppendNameLines(out, commands.disabled, 4);
        }
        out.append("\r\n");
    }
    // The whole text is assembled first and goes to the file in a single write.
    Put(file, out);
}

void CUserGroupRecord::GetHtml(CFileStream& file) {
    std::string out("<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=4 WIDTH=100%>\n");
    out.append("<TR BGCOLOR=#FFFFFF>");
    // The table is four columns wide, the number of right names in a row, so headings and single
    // fields span four.
    out.append("<TD COLSPAN=4><B>Name:</B> ").append(Escaped(name_)).append("</TD>");
    out.append(kRowBreak);
    out.append("<TD COLSPAN=4><B>Description:</B> ").append(Escaped(description_)).append("</TD>");
    out.append(kRowBreak);
    out.append("<TD COLSPAN=4><B>Notes:</B> ").append(Escaped(notes_)).append("</TD>");
    out.append(kRowBreak);
    out.append("<TD COLSPAN=4><B>Users in Group:</B></TD>");
    out.append(kRowBreak);
    const std::vector<std::string> members = MemberNames(Owner(), *members_);
    size_t inRow = 0;
    for (size_t i = 0; i < members.size(); ++i) {
        out.append("<TD>").append(Escaped(members[i])).append("</TD>");
        if (++inRow == 3) {
            // Members stand three to a row in the four-column table, so a full row needs one empty
            // cell to complete it.
            out.append("<TD>&nbsp;</TD>");
            if (i + 1 < members.size()) out.append(kRowBreak);
            inRow = 0;
        }
    }
    // The span is counted from four columns, not three: a fourth member stands alone in the second
    // row and is followed by a cell spanning 3.
    if (inRow > 0) out.append("<TD COLSPAN=" + std::to_string(4 - inRow) + ">&nbsp;</TD>");
    out.append(kRowBreak);
    if (ShowsCommands(Owner())) {
        const Commands commands = CommandNames(*disabledRights_);
        out.append("<TD COLSPAN=4><B>Enabled Commands:</B></TD>");
        out.append(kRowBreak);
        AppendRightCells(out, commands.enabled);
        out.append(kRowBreak);
        out.append("<TD COLSPAN=4><B>Disabled Commands:</B></TD>");
        out.append(kRowBreak);
        if (commands.disabled.empty()) {
            out.append("<TD COLSPAN=4>").append(Escaped(NoneText())).append("</TD>");
        } else {
            AppendRightCells(out, commands.disabled);
        }
    }
    // Closes whichever row is open: the last one of the commands, or, when they are hidden, the
    // one opened after the members.
    out.append("</TR>\n");
    out.append("</TABLE>\n");
    Put(file, out);
}

// Advances the caller's top as it adds lines, so on return top is where the next item can start.
void CUserGroupRecord::Print(ILayoutSink& page, int32_t& top) {
    const int16_t line = page.LineHeight();
    // Draws at the current top without moving it, as does the text helper below; the code between
    // the calls decides when a new line starts.
    const auto label = [&](std::string_view text) {
        page.Add(CLayoutText(text, 1, 0, top, line));
    };
    const auto text = [&](std::string_view value, int32_t x) {
        page.Add(CLayoutText(platform::CutAtCharBoundary(value, CLayoutText::kMaxLength), 0, x,
                             top, line));
    };
    // The names in columns, a new line after each full one; then the next line.
    const auto columns = [&](const std::vector<std::string>& names, const int32_t* xs,
                             size_t count) {
        for (size_t i = 0; i < names.size(); ++i) {
            // With three columns the fourth name, i = 3, moves down a line and returns to the
            // first column.
            if (i > 0 && i % count == 0) top += line;
            text(names[i], xs[i % count]);
        }
        // Leaves the last line of names, full or not: three names in three columns move top by one
        // line in all, four names by two. An empty list moves nothing, so the next heading takes
        // its place.
        if (!names.empty()) top += line;
    };

    label("Name: ");
    text(name_, -1);
    top += line;
    label("Description: ");
    text(description_, -1);
    top += line;
    label("Notes: ");
    top += line;
    // Empty notes print the "None" text here, while the plain-text form leaves them blank.
    if (notes_.empty()) {
        // Starts at 0 rather than passing -1 as the name does, because the notes stand on their
        // own line below the label.
        text(NoneText(), 0);
    } else {
        page.Add(CLayoutTextBlock(notes_, 0, 0, top, line));
    }
    top += line;
    label("Users in Group: ");
    top += line;
    columns(MemberNames(Owner(), *members_), kMemberColumns.data(), kMemberColumns.size());
    if (ShowsCommands(Owner())) {
        const Commands commands = CommandNames(*disabledRights_);
        label("Enabled Commands: ");
        top += line;
        columns(commands.enabled, kRightColumns.data(), kRightColumns.size());
        label("Disabled Commands: ");
        top += line;
        if (commands.disabled.empty()) {
            text(NoneText(), 0);
            // This branch does not go through columns, so it has to move past its own line.
            top += line;
        } else {
            columns(commands.disabled, kRightColumns.data(), kRightColumns.size());
        }
    }
}
