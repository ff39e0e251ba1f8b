// The printed, plain-text and HTML renderings of a user or a customer.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/Dates.h"
#include "core/containers/LineEnds.h"
#include "core/containers/Messages.h"
#include "core/services/IDBDoc.h"
#include "core/services/IReports.h"
#include "platform/Utf8.h"
#include "records/defects/HtmlText.h"
#include "records/project/AccessControl.h"
#include "records/project/SystemRecord.h"
#include "records/project/UserRecord.h"

namespace {

// IndexedText takes one of these list ids and an index. The type checks in PhoneLabel and
// EmailText start at 1, so a type of 0 is answered with empty text instead of a lookup.
constexpr int kPhoneTypeList = 20800;
constexpr int kEmailTypeList = 23000;
constexpr int kFlagTextList = 24700;
// Positions in kFlagTextList, picked from the betaSite_ flag in all three renderings so that they
// show the same wording.
constexpr int kYesIndex = 1;
constexpr int kNoIndex = 2;

// The table is laid out in two columns: a field that stands alone in its row spans both, and
// paired fields take one each.
constexpr std::string_view kTableStart =
    "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=4 WIDTH=100%>\n";
constexpr std::string_view kRowStart = "<TR BGCOLOR=#FFFFFF>";
constexpr std::string_view kRowEnd = "</TR>\n";

// Where the printed second columns start, in twips.
constexpr int32_t kSecondColumn = 4800;
// Further right than kSecondColumn, which leaves the longer labels of the statistics and their
// counts 1200 twips more room before the second field.
constexpr int32_t kStatisticsSecondColumn = 6000;

// Writes the bytes as they are and adds no line end, so callers put their own line ends into the
// text.
void Put(CFileStream& file, std::string_view text) {
    file.Write(text.data(), text.size());
}

// Takes a copy because HtmlEscape changes its argument in place; a record's field passed in keeps
// its unescaped text.
std::string Escaped(std::string text) {
    HtmlEscape(text);
    return text;
}

// "<B>Label:</B> value" of a label that ends in ": ", the value escaped.
std::string Cell(std::string_view open, std::string_view label, const std::string& value) {
    // The label's last character, the space, is dropped and put back after the bold ends: "Login:
    // " of 7 bytes becomes a bold "Login:" of 6, then a plain space, then the value. A label
    // without that space would lose its colon.
    std::string text(open);
    text.append("<B>").append(label.substr(0, label.size() - 1)).append("</B> ");
    return text.append(Escaped(value)).append("</TD>");
}

// A record without an owner, or an owner without access control, counts as single-user. The
// renderings then leave out the login name and the last login.
bool IsMultiUser(IDBDoc* owner) {
    const CAccessControl* access = owner != nullptr ? owner->GetAccessControl() : nullptr;
    return access != nullptr && access->GetMode() == CAccessControl::kMultiUser;
}

// A count and its whole-number share of all counted defects: "3 (60%)".
std::string CountText(int32_t count, int32_t total) {
    // The product is formed in 64 bits because a count above 21,474,836 times 100 no longer fits
    // in 32. The division drops the fraction, so 2 of 3 gives 200 / 3 = 66. A total below 1
    // answers 0 instead of dividing by zero.
    const int64_t percent = total < 1 ? 0 : int64_t{count} * 100 / total;
    return std::to_string(count) + " (" + std::to_string(percent) + "%)";
}

// Hours as "%5.2lf" in the C locale, whatever locale the process runs in.
std::string HoursText(double hours) {
    char buffer[64];
    // to_chars ignores the locale, so the decimal separator is a point everywhere. It writes no
    // terminating null, which is why the string is built from the range up to result.ptr.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, hours, std::chars_format::fixed, 2);
    std::string text(buffer, result.ptr);
    // Pads on the left to five characters: 1.5 becomes "1.50" and then " 1.50", while "12.25"
    // already has five and stays.
    if (text.size() < 5) text.insert(0, 5 - text.size(), ' ');
    return text + " hrs";
}

std::string ShortDate(uint32_t date) {
    std::string text;
    FormatDate(date, false, text);
    return text;
}

// Only kDateNotSet reads as "Never" here; LastLogoutText below treats 0 that way as well.
std::string LastReportedText(uint32_t date) {
    return date == kDateNotSet ? std::string("Never") : ShortDate(date);
}

std::string LastLogoutText(uint32_t date) {
    if (date == 0 || date == kDateNotSet) return "Never";
    std::string time;
    FormatTime(date, false, time);
    return ShortDate(date) + " at " + time;
}

// The label is only a view, so it must point at text that outlives the field; the rows below use
// string literals. The value is built per record and therefore owned.
struct Field {
    std::string_view label;
    std::string value;
};

// One line of the statistics: one field, or two side by side.
struct StatisticsRow {
    Field first;
    // Empty when the first field has the line to itself. GetHtml then lets that field span both
    // columns, and GetPlainText writes one line instead of two.
    std::optional<Field> second;
};

// The one source of the statistics for the plain-text, HTML and printed renderings, so a row added
// or moved here changes all three alike. Labels must end in ": ", because Cell cuts the last
// character and the other two put the value straight after the label.
std::vector<StatisticsRow> StatisticsRows(const UserStatistics& statistics, bool customer,
                                          bool multiUser) {
    const int32_t total = statistics.total;
    std::vector<StatisticsRow> rows;
    // A customer gets a single row and returns early, so multiUser has no effect for one: there is
    // no login line and nothing about assigned, fixed, verified, closed or re-opened defects.
    if (customer) {
        rows.push_back({{"Defects reported by customer: ", CountText(statistics.reported, total)},
                        Field{"Last reported a defect: ", LastReportedText(statistics.lastReported)}});
        return rows;
    }
    if (multiUser) {
        rows.push_back({{"Last logged in: ", LastLogoutText(statistics.lastLogout)}, {}});
    }
    rows.push_back({{"Defects reported by user: ", CountText(statistics.reported, total)},
                    Field{"Last reported a defect: ", LastReportedText(statistics.lastReported)}});
    rows.push_back({{"Defects currently assigned to user: ", CountText(statistics.assigned, total)},
                    {}});
    rows.push_back({{"Defects fixed by user: ", CountText(statistics.fixed, total)},
                    Field{"Time user spent fixing defects: ", HoursText(statistics.hoursFixing)}});
    rows.push_back({{"Defects verified by user: ", CountText(statistics.verified, total)}, {}});
    rows.push_back({{"Defects closed by user: ", CountText(statistics.closed, total)}, {}});
    rows.push_back({{"Defects re-opened by user: ", CountText(statistics.reopened, total)}, {}});
    return rows;
}

// Names the same total that CountText divides by, so a reader can relate each percentage to its
// base.
std::string PercentageNote(const UserStatistics& statistics) {
    return "Note: Percentages represent % of total defects (" + std::to_string(statistics.total) +
           ") in the project file.";
}

// The phone's type text (empty for a type outside the list) and ": ".
std::string PhoneLabel(int32_t type) {
    std::string text;
    // The range check comes before the lookup, so a type of 0 or one past kLastPhoneType yields
    // just ": " and the number is still shown.
    if (type >= 1 && type <= CUserRecord::kLastPhoneType) text = IndexedText(kPhoneTypeList, type);
    return text + ": ";
}

// Joins type and address with " - " even when either is empty, so the result is never empty: with
// an unlisted type it starts with the separator.
std::string EmailText(const CUserRecord& person) {
    std::string text;
    const int16_t type = person.GetEmailType();
    if (type >= 1 && type <= CUserRecord::kLastEmailType) text = IndexedText(kEmailTypeList, type);
    std::string address;
    person.GetEmailAddress(address);
    return text + " - " + address;
}

}  // namespace

// Collects the text in one string and writes it at the end, except around the computer
// configuration, which writes to the file itself. Line ends are CR LF throughout, so multi-line
// fields are converted before they are added.
void CUserRecord::GetPlainText(CFileStream& file) {
    UserStatistics statistics;
    ComputeStatistics(statistics);
    const bool multiUser = IsMultiUser(Owner());
    const bool customer = IsCustomer();
    std::string text;
    std::string out = "Name: ";
    GetDisplayName(text);
    out.append(text).append("\r\n");
    if (customer) {
        out.append("Company: ").append(company_).append("\r\n");
        out.append("Beta Site: ")
            .append(IndexedText(kFlagTextList, betaSite_ ? kYesIndex : kNoIndex))
            .append("\r\n");
        out.append("Address: \r\n");
        if (!address_.empty()) {
            // Converted in a copy, so the stored address keeps its own line ends.
            text = address_;
            ConvertCRToCRLF(text);
            out.append(text);
        }
    } else {
        GetGroupName(text);
        out.append("User Group: ").append(text).append("\r\n");
        if (multiUser) out.append("Login: ").append(loginName_).append("\r\n");
    }
    // After an address this ends the address's last line, since none is added above; after the
    // user fields or an empty address it gives a blank line.
    out.append("\r\n");
    for (const Phone& phone : phones_) {
        out.append(PhoneLabel(phone.type)).append(phone.number).append("\r\n");
    }
    out.append("e-mail: ").append(EmailText(*this)).append("\r\n");
    out.append("Notes: \r\n");
    if (notes_.GetLength() > 0) {
        text = notes_.GetText();
        ConvertCRToCRLF(text);
        out.append(text);
    }
    out.append("\r\n");
    if (configuration_ != nullptr) {
        out.append("Computer Configuration: \r\n");
        // What has been collected so far must reach the file before the configuration writes its
        // own part, or the sections would come out of order. Clearing the string keeps that text
        // from being written a second time at the end.
        Put(file, out);
        out.clear();
        configuration_->GetPlainText(file);
        out.append("\r\n");
    }
    out.append("Statistics: \r\n");
    for (const StatisticsRow& row : StatisticsRows(statistics, customer, multiUser)) {
        out.append(row.first.label).append(row.first.value).append("\r\n");
        // A pair that stands side by side in the other renderings becomes two lines here.
        if (row.second) out.append(row.second->label).append(row.second->value).append("\r\n");
    }
    if (!customer) out.append("\r\n");
    out.append(PercentageNote(statistics)).append("\r\n");
    Put(file, out);
}

// Builds one table in the same order of sections as GetPlainText. Values go through Cell or
// Escaped, while the configuration writes its own HTML into a cell left open for it.
void CUserRecord::GetHtml(CFileStream& file) {
    UserStatistics statistics;
    ComputeStatistics(statistics);
    const bool multiUser = IsMultiUser(Owner());
    const bool customer = IsCustomer();
    std::string text;
    std::string out(kTableStart);
    GetDisplayName(text);
    out.append(kRowStart).append(Cell("<TD COLSPAN=2>", "Name: ", text)).append(kRowEnd);
    // This row is opened for both branches and closed after them; the customer branch closes it
    // and starts another in between, for the address.
    out.append(kRowStart);
    if (customer) {
        out.append(Cell("<TD>", "Company: ", company_));
        out.append(Cell("<TD>", "Beta Site: ",
                        IndexedText(kFlagTextList, betaSite_ ? kYesIndex : kNoIndex)));
        out.append(kRowEnd).append(kRowStart);
        out.append(Cell("<TD COLSPAN=2>", "Address: ", address_));
    } else {
        GetGroupName(text);
        // Without a login cell beside it, the group spans both columns so that the row still fills
        // the table's width.
        out.append(Cell(multiUser ? "<TD>" : "<TD COLSPAN=2>", "User Group: ", text));
        if (multiUser) out.append(Cell("<TD>", "Login: ", loginName_));
    }
    out.append(kRowEnd);
    out.append(kRowStart);
    // The phones share one row, a cell for each, which fits the two columns when there are two
    // phones.
    for (const Phone& phone : phones_) {
        out.append(Cell("<TD>", PhoneLabel(phone.type), phone.number));
    }
    out.append(kRowEnd);
    out.append(kRowStart).append(Cell("<TD COLSPAN=2>", "e-mail: ", EmailText(*this)));
    out.append(kRowEnd);
    out.append(kRowStart).append("<TD COLSPAN=2><HR><BR><B>Notes:</B>");
    // The non-breaking space gives the cell some content when there are no notes.
    out.append(notes_.GetLength() > 0 ? Escaped(notes_.GetText()) : std::string("&nbsp;"));
    out.append("</TD>").append(kRowEnd);
    if (configuration_ != nullptr) {
        out.append(
            "<TR BGCOLOR=#FFFFFF><TD ALIGN=CENTER COLSPAN=2><HR><BR>--- Computer Configuration "
            "---</TD></TR>");
        out.append("<TR BGCOLOR=#FFFFFF><TD ALIGN=LEFT VALIGN=TOP COLSPAN=2>");
        // The cell opened just above must be in the file before the configuration writes its
        // content, and the closing tags go out afterwards with the rest of the string.
        Put(file, out);
        out.clear();
        configuration_->GetHtml(file);
        out.append("</TD></TR>\n");
    }
    out.append(
        "<TR BGCOLOR=#FFFFFF><TD ALIGN=CENTER COLSPAN=2><HR><BR>--- Statistics ---</TD></TR>");
    for (const StatisticsRow& row : StatisticsRows(statistics, customer, multiUser)) {
        out.append(kRowStart);
        if (row.second) {
            const std::string_view open = customer ? "<TD COLSPAN=2>" : "<TD>";
            out.append(Cell(open, row.first.label, row.first.value));
            out.append(Cell(open, row.second->label, row.second->value));
        } else {
            out.append(Cell("<TD COLSPAN=2>", row.first.label, row.first.value));
        }
        out.append(kRowEnd);
    }
    out.append(kRowStart).append("<TD COLSPAN=2><CENTER><I>");
    out.append(Escaped(PercentageNote(statistics))).append("</I></CENTER></TD>").append(kRowEnd);
    out.append("</TABLE>\n");
    Put(file, out);
}

// Appends layout items to the page at the running position top, which is advanced line by line and
// handed back, so the next record can go on below this one. Labels have an x of their own; most
// values follow at x -1, directly behind the item drawn before them, so a value must be added
// right after its label.
void CUserRecord::Print(ILayoutSink& page, int32_t& top) {
    UserStatistics statistics;
    ComputeStatistics(statistics);
    const int16_t line = page.LineHeight();
    // Fonts are numbered as in CLayoutDrawState: labels default to 1, bold, the section titles use
    // 3, bold italic, the note uses 2, italic, and values use 0, regular.
    const auto label = [&](std::string_view text, int32_t x, int16_t font = 1) {
        page.Add(CLayoutText(text, font, x, top, line));
    };
    // A value right after its label, or at x; an empty one adds nothing.
    const auto value = [&](std::string_view text, int32_t x = -1) {
        if (text.empty()) return;
        // A single-line value loses what exceeds kMaxLength; the address and the notes go in as
        // text blocks and are not cut here.
        page.Add(CLayoutText(platform::CutAtCharBoundary(text, CLayoutText::kMaxLength), 0, x,
                             top, line));
    };
    const auto rule = [&] { page.Add(CLayoutRule(1, top, line)); };
    const bool multiUser = IsMultiUser(Owner());
    const bool customer = IsCustomer();
    std::string text;

    GetDisplayName(text);
    label("Name: ", 0);
    value(text);
    top += line;
    if (customer) {
        // The wider of the two labels sets one x for both values, so company and address start at
        // the same left edge.
        const int32_t valueX = std::max(page.TextWidth("Company: "), page.TextWidth("Address: "));
        label("Company: ", 0);
        value(company_, valueX);
        label("Beta Site: ", kSecondColumn);
        value(IndexedText(kFlagTextList, betaSite_ ? kYesIndex : kNoIndex));
        top += line;
        label("Address: ", 0);
        // The block needs this x of its own, because a text block at x -1 draws nothing.
        if (!address_.empty()) page.Add(CLayoutTextBlock(address_, 0, valueX, top, line));
        top += line;
    } else {
        GetGroupName(text);
        label("User Group: ", 0);
        value(text);
        if (multiUser) {
            label("Login: ", kSecondColumn);
            value(loginName_);
        }
        top += line;
        // The rule has a line of its own, so that it never runs through the phones.
        rule();
        top += line;
    }
    // Unlike the file renderings, which loop over the phones, the page has fixed places for two:
    // the first at the left edge, the second at kSecondColumn.
    label(PhoneLabel(phones_[0].type), 0);
    value(phones_[0].number);
    label(PhoneLabel(phones_[1].type), kSecondColumn);
    value(phones_[1].number);
    top += line;
    label("e-mail: ", 0);
    value(EmailText(*this));
    top += line;
    rule();
    top += line;
    label("Notes: ", 0);
    top += line;
    // The position moves on by one line however long the notes are. The block's real height is
    // settled later, when the layout item is measured for the body's width.
    if (notes_.GetLength() > 0) page.Add(CLayoutTextBlock(notes_.GetText(), 0, 0, top, line));
    top += line;
    rule();
    top += line;
    if (configuration_ != nullptr) {
        label("Computer Configuration: ", 0, 3);
        top += line;
        // Moves top past its own lines, so the rule after it lands below the configuration.
        configuration_->Print(page, top);
        rule();
        top += line;
    }
    label("Statistics: ", 0, 3);
    top += line;
    for (const StatisticsRow& row : StatisticsRows(statistics, customer, multiUser)) {
        label(row.first.label, 0);
        value(row.first.value);
        if (row.second) {
            // An x of its own ends the run of the first field; the value that follows then
            // continues behind this second label.
            label(row.second->label, kStatisticsSecondColumn);
            value(row.second->value);
        }
        top += line;
    }
    // The note stands three lines below a customer's statistics line, two below a user's last.
    top += customer ? 2 * line : line;
    label(PercentageNote(statistics), 0, 2);
    // Leaves top one line below the note, where the caller goes on.
    top += line;
}
