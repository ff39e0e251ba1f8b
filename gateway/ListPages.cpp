// The record list pages: one page of the records of one table, built from the server's list reply
// and the table's template. The whole reply is read before the page is handed over, so that a
// reply which breaks off shows the error page and never part of a list.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/ActionButtons.h"
#include "gateway/FieldCodecs.h"
#include "gateway/GatewayApp.h"
#include "gateway/PageSupport.h"
#include "gateway/PageTemplate.h"
#include "gateway/TcpSocket.h"
#include "wire/ByteStream.h"
#include "wire/ListMessages.h"
#include "wire/SessionMessages.h"
#include "wire/WireProtocol.h"

namespace {

using Code = wire::WireCommandCode;
using wire::WireStatus;

// Most columns a list reply may have; more make the reply broken.
constexpr int32_t kMaxListColumns = 255;

// What the page builder needs to know of one table. The tableText goes into the links as "table"
// and comes back through ListTableCode, so it must be the four characters of code.
struct ListTable {
    uint32_t code;
    const char* templateName;
    const char* listName;  // null: the defect word
    const char* tableText;
};

// Searched by code, so the order is free. The tables of ListActionCodes must all be here, since
// those actions end by building the list again. The defect row may not be taken out:
// BuildDefectListPage uses its entry without a null check.
constexpr std::array<ListTable, 8> kListTables{{
    {wire::kDefectTableCode, "knweb_defects.htm", nullptr, "dfct"},
    {wire::kCustomerTableCode, "knweb_customers.htm", "Customer", "cust"},
    {wire::kUserTableCode, "knweb_users.htm", "User", "user"},
    {wire::kGroupTableCode, "knweb_usergroups.htm", "UserGroup", "ugrp"},
    {wire::kTestConfigTableCode, "knweb_testconfigs.htm", "TestConfig", "scfg"},
    {wire::kFilterTableCode, "knweb_filters.htm", "Filter", "dflt"},
    {wire::kReportTableCode, "knweb_reports.htm", "Report", "rprt"},
    {wire::kTaskTableCode, "knweb_workbook.htm", "Workbook", "task"},
}};

// Null means an unknown table. ListTableCode and BuildRecordListPage both use this to refuse a
// code before it goes to the server.
const ListTable* FindListTable(uint32_t code) {
    for (const ListTable& table : kListTables) {
        if (table.code == code) return &table;
    }
    return nullptr;
}


// The table buttons, one per bit of the ListPermissionMask.
struct TableButton {
    // Tested against the mask in FormatListButtons; a set bit gives a link, a clear one gives a
    // picture alone.
    uint16_t bit;
    const char* tableText;
    const char* title;  // null: "Work with " and the plural defect word
    const char* imageName;
};

// The buttons appear on the page in this order. A mask of 0x05 has bits 0x01 and 0x04, so Defects
// and Users are links and the other six are not.
constexpr std::array<TableButton, 8> kTableButtons{{
    {0x01, "dfct", nullptr, "btn_defects"},
    {0x02, "cust", "Work with Customers", "btn_customers"},
    {0x04, "user", "Work with Users", "btn_users"},
    {0x08, "ugrp", "Work with User Groups", "btn_usergroups"},
    {0x10, "scfg", "Work with Test Configs", "btn_testconfigs"},
    {0x20, "dflt", "Work with Filters", "btn_filters"},
    {0x40, "rprt", "Work with Reports", "btn_reports"},
    {0x80, "task", "Work with Wookbook", "btn_workbook"},
}};


// FormatButton decides from the mask how the button looks. With lineFeed a line break follows it,
// which keeps the tool and event buttons on lines of their own in the HTML source.
void PutButton(CPageTemplate& page, const ActionButton& button, uint16_t mask,
               const std::string& htmlDirectory, bool lineFeed) {
    std::string text = FormatButton(button, mask, htmlDirectory);
    if (lineFeed) text += '\n';
    page.ReplaceText(button.placeholder, text);
}

// Characters a URL's query value may hold as they are; every other byte goes as "%XX".
std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // A plain char may be signed, and a byte such as 0xE9 would then be negative and give a
        // wrong index into kHex. As an unsigned byte it splits into 14 and 9 and becomes "%E9"; a
        // space becomes "%20".
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.' || byte == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::string Decimal(int64_t value) { return std::to_string(value); }

// The reply's fields after the status byte, and the page built from them.
class ListPageBuilder {
public:
    // The cookie, the gateway URL and the HTML directory are turned into page text once, as they
    // occur again and again in the links. The application, the request and the table entry are
    // held by reference and must outlive the builder.
    ListPageBuilder(CGatewayApp& app, GatewayRequest& request, uint32_t cookie, const ListTable& table)
        : app_(app),
          request_(request),
          cookie_(cookie),
          table_(table),
          defects_(table.code == wire::kDefectTableCode),
          cookieText_(FormatCookie(cookie)),
          url_(PageText(request.gatewayUrl)),
          htmlDirectory_(PageText(request.htmlDirectory)) {}

    // Sends the request bytes and makes the page or the error page. byDefects puts the defect
    // tool buttons in before the list buttons and leaves the other tables' own buttons alone.
    int Build(const std::vector<uint8_t>& requestBytes, bool byDefects);

private:
    // Used when a read fails or the reply can't be right. It returns 0 so that a caller can end
    // with "return Broken();" after any failed step.
    int Broken() {
        app_.BuildErrorPage(request_, static_cast<int>(WireStatus::NetworkError));
        return 0;
    }
    bool ReceiveTable(CTcpSocket& socket, int32_t columns, int32_t rows, std::string& text);

    CGatewayApp& app_;
    GatewayRequest& request_;
    uint32_t cookie_;
    const ListTable& table_;
    bool defects_;
    std::string cookieText_;
    std::string url_;
    std::string htmlDirectory_;
};

// Reads the reply as a stream while it fills the template, so the reads must stay in the order in
// which the server sends the fields. It returns 1 when the list page was handed over and 0
// otherwise.
int ListPageBuilder::Build(const std::vector<uint8_t>& requestBytes, bool byDefects) {
    CTcpSocket socket;
    const ConnectTarget target = request_.ServerTarget();
    if (const WireStatus failed = ConnectToServer(socket, target.host, target.port);
        failed != WireStatus::NoError) {
        app_.BuildErrorPage(request_, static_cast<int>(failed));
        return 0;
    }
    socket.Send(requestBytes.data(), static_cast<int>(requestBytes.size()));
    // The status comes first, and the list fields are read only after NoError. Any other status
    // goes to the error page as it is.
    if (const WireStatus status = ReceiveStatus(socket); status != WireStatus::NoError) {
        app_.BuildErrorPage(request_, static_cast<int>(status));
        return 0;
    }
    uint16_t permissions = 0;
    if (!ReceiveU16(socket, permissions)) return Broken();

    CPageTemplate page;
    if (!app_.LoadPageTemplate(request_, table_.templateName, page)) return 0;

    // The buttons still hold %COOK% and %CGIB%, so they must be in the page before those marks are
    // replaced. %COOK% follows on the next line, %CGIB% near the end of the method.
    page.ReplaceText("%LSTS%", CGatewayApp::FormatListButtons(request_, permissions));
    page.ReplaceAll("%COOK%", cookieText_);

    // Only the defect reply carries the filter choices, and they lie before the counts. Reading
    // them for another table, or at a later point, would shift all the fields that follow.
    if (defects_) {
        std::string filters;
        if (!ReceiveOptionList(socket, filters)) return Broken();
        page.ReplaceText("%FILT%", filters);
    }

    uint32_t firstRowField = 0, totalField = 0, columnField = 0, rowField = 0;
    uint16_t listButtons = 0, rowsPerPageField = 0, eventButtons = 0, defectTools = 0;
    // The || chain reads from left to right and stops at the first failure, so its order is the
    // order on the wire: first row, total, columns, rows, button mask, rows per page.
    if (!ReceiveU32(socket, firstRowField) || !ReceiveU32(socket, totalField) ||
        !ReceiveU32(socket, columnField) || !ReceiveU32(socket, rowField) ||
        !ReceiveU16(socket, listButtons) || !ReceiveU16(socket, rowsPerPageField)) {
        return Broken();
    }
    if (defects_ && (!ReceiveU16(socket, eventButtons) || !ReceiveU16(socket, defectTools))) {
        return Broken();
    }
    // The counts become signed here. A field of 0x80000000 or more turns negative, and the loops
    // that count up from 1 then make no turn at all.
    const auto firstRow = static_cast<int32_t>(firstRowField);
    const auto total = static_cast<int32_t>(totalField);
    const auto columns = static_cast<int32_t>(columnField);
    const auto rows = static_cast<int32_t>(rowField);
    if (columns > kMaxListColumns) return Broken();
    // Read as a signed 16-bit number, so 0xFFFF is -1 and falls back to the default like 0 or a
    // number above the limit. The value is used in the paging links below and must not be 0 there.
    int32_t rowsPerPage = static_cast<int16_t>(rowsPerPageField);
    if (rowsPerPage < 1 || rowsPerPage > kMaxRowsPerPage) rowsPerPage = kDefaultRowsPerPage;
    // This limit is for the text and the display. The full row count still goes to ReceiveTable,
    // which has to read all the rows.
    const int32_t shownRows = std::clamp(rows, 0, kMaxRowsPerPage);

    page.ReplaceText("%RPPG%", Decimal(rowsPerPage));
    // Worked out in 64 bits, so a first row near the int32_t limit can't overflow. First row 26
    // with 3 rows shown gives 28; first row 1 with no rows gives 0, and the floor of 0 keeps
    // negative numbers off the page.
    const int64_t lastShown = std::max<int64_t>(int64_t{firstRow} + shownRows - 1, 0);
    page.ReplaceText("%XOFY%", Decimal(total) + " Records, Showing " + Decimal(firstRow) + " to " +
                                   Decimal(lastShown));

    if (byDefects) {
        for (const ActionButton& button : kDefectToolTable) {
            PutButton(page, button, defectTools, htmlDirectory_, true);
        }
    }
    for (const ActionButton& button : kListButtonTable) {
        PutButton(page, button, listButtons, htmlDirectory_, false);
    }
    // Three tables have one button of their own, which takes its state from the same mask as the
    // list buttons. The codes behind them are chosen in HandleListAction.
    if (!byDefects) {
        if (table_.code == wire::kUserTableCode) {
            PutButton(page, kMakeCustomerButton, listButtons, htmlDirectory_, false);
        } else if (table_.code == wire::kCustomerTableCode) {
            PutButton(page, kMakeUserButton, listButtons, htmlDirectory_, false);
        } else if (table_.code == wire::kReportTableCode) {
            PutButton(page, kRunReportButton, listButtons, htmlDirectory_, false);
        }
    }
    if (defects_) {
        if (!byDefects) {
            for (const ActionButton& button : kDefectToolTable) {
                PutButton(page, button, defectTools, htmlDirectory_, true);
            }
        }
        for (const ActionButton& button : kDefectEventButtons) {
            PutButton(page, button, eventButtons, htmlDirectory_, true);
        }
    }

    std::string tableText;
    // The table is the last part of the reply. If it breaks off, the half-filled template is
    // dropped here, as SetPage has not been called yet.
    if (!ReceiveTable(socket, columns, rows, tableText)) return Broken();
    page.ReplaceText("%TABL%", tableText);

    const int64_t first = firstRow;
    // With 25 rows per page and 60 records, first row 26 gives 1 for the previous page and 51 for
    // the next. From row 10 the previous page would start at -15, so it is raised to 1.
    page.ReplaceAll("%PREV%", Decimal(std::max<int64_t>(first - rowsPerPage, 1)));
    // The next page can't start beyond the last record: with 40 records, first row 26 gives 40 and
    // not 51.
    page.ReplaceAll("%NEXT%", Decimal(std::min<int64_t>(first + rowsPerPage, total)));
    // The last page is a full one that ends at the last record: 60 records at 25 per page start it
    // at 36. With 10 records there is less than one page, and it starts at 1.
    page.ReplaceAll("%LAST%", Decimal(total >= rowsPerPage ? int64_t{total} - rowsPerPage + 1 : 1));
    page.ReplaceAll("%FROM%", Decimal(first));
    // Kept until the buttons and the table are in the page, because the links from
    // FormatListButtons leave this mark to be filled here.
    page.ReplaceAll("%CGIB%", url_);
    page.ReplaceAll("%DNMS%", PageText(request_.defectWord));
    page.ReplaceAll("%DNMP%", PageText(request_.defectWordPlural));
    CGatewayApp::SetPage(request_, page);
    return 1;
}

// Reads the column names and then the rows, and writes the HTML as it goes. False means that a
// read failed; the text is then incomplete and must not be used.
bool ListPageBuilder::ReceiveTable(CTcpSocket& socket, int32_t columns, int32_t rows,
                                   std::string& text) {
    const bool reports = table_.code == wire::kReportTableCode;
    const std::string listName =
        table_.listName != nullptr ? table_.listName : request_.defectWord;

    text = "<TABLE BORDER=0 CELLPADDING=2 CELLSPACING=0 BGCOLOR=#FFFFFF>\n";
    text += "<TR BGCOLOR=#CCCCFF>\n<TD VALIGN=TOP ALIGN=LEFT>";
    // The list name is encoded twice, for two readers: PercentEncode makes it fit for the query of
    // the URL, then PageText makes the result fit for the page around it.
    text += "<A HREF=\"" + url_ + "?command=LoadEditColHead&table=" + table_.tableText +
            "&cookie=" + cookieText_ + "&listname=" + PageText(PercentEncode(listName)) + "\">";
    text += "<IMG width=26 height=18 BORDER=0 SRC=\"/" + htmlDirectory_ +
            "/images/btn_setcolumns_e.gif\"></A></TD>\n";
    // An empty heading above the extra cell that the rows of these two tables have, the defect
    // marks or the run button. Without it each column name would stand one column too far left.
    if (defects_ || reports) text += "<TD VALIGN=TOP>&nbsp;</TD>\n";

    std::string cell;
    for (int32_t c = 1; c <= columns; ++c) {
        // The link carries the column's number, counted from 1, and not its name, so the sort
        // command depends on the order in which the server sent the columns.
        if (!ReceiveString16(socket, cell, kReplyTextSize)) return false;
        text += "<TD VALIGN=TOP><A HREF=\"" + url_ + "?command=SortOnColumn&column=" + Decimal(c) +
                "&table=" + table_.tableText + "&cookie=" + cookieText_ + "\">" + cell +
                "</A></TD>\n";
    }
    text += "</TR>\n";

    const std::string mark = "<IMG SRC=/" + htmlDirectory_ + "/images/";
    for (int32_t r = 1; r <= rows; ++r) {
        // Rows beyond the page's limit are still read, so that the reply is taken whole.
        const bool shown = r <= kMaxRowsPerPage;
        std::string row;
        uint32_t id = 0;
        uint16_t flags = 0;
        // Each row starts with its id, and for defects 16 bits of flags come next, before the
        // cells. The flags must be skipped for other tables, as their replies don't hold them.
        if (!ReceiveU32(socket, id)) return false;
        if (defects_ && !ReceiveU16(socket, flags)) return false;
        const bool closed = defects_ && (flags & 0x04) != 0;

        char number[16];
        std::snprintf(number, sizeof number, "%02d", static_cast<int>(r));
        row += (r % 2 != 0) ? "<TR BGCOLOR=#EEEEEE>\n" : "<TR BGCOLOR=#FFFFFF>\n";
        // The box is named as RowName in the list actions expects, so row 7 is SEL07, and its
        // value is the record id that CollectCheckedRows reads back.
        row += "<TD VALIGN=TOP><INPUT TYPE=CHECKBOX VALUE=" + Decimal(static_cast<int32_t>(id)) +
               " NAME=SEL" + number + "></TD>\n";
        if (defects_) {
            // Two marks, each with an order of preference: 0x01 goes before 0x02, and 0x04 before
            // 0x08. Flags of 0x0B show the new and the yours picture; 0x06 shows changed and
            // closed.
            const char* first = (flags & 0x01) ? "ind_newbug.gif"
                                : (flags & 0x02) ? "ind_changed.gif"
                                                 : "ind_blank.gif";
            const char* second = (flags & 0x04) ? "ind_closed.gif"
                                 : (flags & 0x08) ? "ind_yourbug.gif"
                                                  : "ind_blank.gif";
            row += "<TD VALIGN=TOP NOWRAP>" + mark + first + " HEIGHT=16 WIDTH=16>" + mark + second +
                   " HEIGHT=16 WIDTH=16></TD>\n";
        }
        if (reports) {
            // The link opens one report without the form. It passes the id as SEL01, the name of
            // the first row's check box, as if that row alone had been ticked.
            row += "<TD VALIGN=TOP><A HREF=\"" + url_ + "?Command=RunReport2&SEL01=" +
                   Decimal(static_cast<int32_t>(id)) + "&Cookie=" + cookieText_ +
                   "\" target=_blank><IMG SRC=/" + htmlDirectory_ +
                   "/images/runreport.gif HEIGHT=14 WIDTH=13 BORDER=0></A></TD>\n";
        }
        for (int32_t c = 1; c <= columns; ++c) {
            if (!ReceiveString16(socket, cell, kReplyTextSize)) return false;
            // This must come before the grey colour is put round the cell, for after that the text
            // is no longer empty and a blank cell of a closed defect would lose its filler.
            if (cell.empty()) cell = "&nbsp;";
            if (closed) cell = "<FONT COLOR=#888888>" + cell + "</FONT>";
            row += "<TD VALIGN=TOP>" + cell + "</TD>\n";
        }
        row += "</TR>\n";
        // The row has been read in full by now; beyond the limit its HTML is simply dropped.
        if (shown) text += row;
    }
    text += "</TABLE>\n";
    return true;
}

}  // namespace

// Takes the first four characters and ignores the rest, so "customers" counts as "cust". A text
// that is too short or names no table in kListTables gives 0, which callers must treat as a
// refusal and not as a code.
uint32_t ListTableCode(std::string_view text) {
    if (text.size() < 4) return 0;
    const uint32_t code = wire::WireFourCharCode(text.substr(0, 4));
    return FindListTable(code) != nullptr ? code : 0;
}

// Builds the links to the other lists from the permission mask. The result is not finished HTML:
// %CGIB% and %COOK% are left in it, and the caller must replace both after putting the text into a
// page.
std::string CGatewayApp::FormatListButtons(const GatewayRequest& request, uint16_t mask) {
    std::string text;
    const std::string htmlDirectory = PageText(request.htmlDirectory);
    for (const TableButton& button : kTableButtons) {
        if ((mask & button.bit) != 0) {
            text += std::string("<A HREF=\"%CGIB%?command=RecordList&cookie=%COOK%&from=1&table=") +
                    button.tableText + "\" TITLE=\"";
            text += button.title != nullptr ? button.title
                                            : "Work with " + PageText(request.defectWordPlural);
            text += "\"><IMG SRC=\"/" + htmlDirectory + "/images/" + button.imageName +
                    "_e.gif\" width=69 height=18 BORDER=0></A>\n";
        } else {
            text += "<IMG SRC=\"/" + htmlDirectory + "/images/" + button.imageName +
                    "_d.gif\" width=69 height=18 BORDER=0>\n";
        }
    }
    return text;
}

// The same text through an output parameter. What the string held before is replaced, not added
// to.
void CGatewayApp::FormatListButtons(const GatewayRequest& request, uint16_t mask, std::string& text) {
    text = FormatListButtons(request, mask);
}

int CGatewayApp::BuildRecordListPage(GatewayRequest& request, uint32_t cookie, uint32_t table,
                                     int32_t firstRow) {
    const ListTable* list = FindListTable(table);
    // The table is checked before a request is written, so an unknown code costs no connection and
    // ends in the InvalidParameters page.
    if (list == nullptr) {
        BuildErrorPage(request, static_cast<int>(WireStatus::InvalidParameters));
        return 0;
    }
    wire::ByteSink sink;
    // The row goes over the wire as 32 unsigned bits; the cast keeps the bit pattern of a negative
    // firstRow. HandleRecordList sends 1 or more, while other callers pass kRememberedRow.
    wire::WriteRequest(sink, wire::RecordListRequest{table, cookie, static_cast<uint32_t>(firstRow)});
    ListPageBuilder builder(*this, request, cookie, *list);
    return builder.Build(sink.Take(), false);
}

// Asks for defects with their own command, which needs no table code. The reply is read by the
// same builder, with byDefects set. HandleListAction comes here after a filter has been chosen.
int CGatewayApp::BuildDefectListPage(GatewayRequest& request, uint32_t cookie, int32_t firstRow) {
    wire::ByteSink sink;
    wire::WriteRequest(sink, wire::DefectsRequest{cookie, static_cast<uint32_t>(firstRow)});
    ListPageBuilder builder(*this, request, cookie, *FindListTable(wire::kDefectTableCode));
    return builder.Build(sink.Take(), true);
}

// Finds the table either from the command itself or, for the other commands, from the form's
// "table" value. All of them, the defects included, end in the general BuildRecordListPage.
void CGatewayApp::HandleRecordList(GatewayRequest& request) {
    const std::optional<uint32_t> formCookie = FormCookie(*this, request);
    if (!formCookie) return;
    const uint32_t cookie = *formCookie;
    int32_t firstRow = 1;
    if (const std::string* from = FindFormValue(request.formVariables, "from")) {
        // A missing "from" starts at row 1, and so does 0 or a negative number.
        firstRow = std::max(ParseDecimalText(*from), int32_t{1});
    }

    uint32_t table = 0;
    switch (static_cast<Code>(request.commandIndex)) {
        case Code::Defects: table = wire::kDefectTableCode; break;
        case Code::Customers: table = wire::kCustomerTableCode; break;
        case Code::Users: table = wire::kUserTableCode; break;
        case Code::Workbook: table = wire::kTaskTableCode; break;
        default: {
            const std::string* name = FindFormValue(request.formVariables, "table");
            // An absent or empty name counts as missing, while a name that is there but unknown is
            // reported as invalid, so the two cases give different error pages.
            if (name == nullptr || name->empty()) {
                BuildErrorPage(request, static_cast<int>(WireStatus::MissingParameters));
                return;
            }
            table = ListTableCode(*name);
            if (table == 0) {
                BuildErrorPage(request, static_cast<int>(WireStatus::InvalidParameters));
                return;
            }
        }
    }
    BuildRecordListPage(request, cookie, table, firstRow);
}
