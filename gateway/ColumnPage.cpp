// The column headings page: which of a table's headings the user's list shows, in which order,
// and by which two of them it is sorted; and the click on a list heading that sorts by it.
#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/FieldCodecs.h"
#include "gateway/GatewayApp.h"
#include "gateway/PageTemplate.h"
#include "gateway/TcpSocket.h"
#include "wire/ByteStream.h"
#include "wire/ListMessages.h"
#include "wire/SessionMessages.h"
#include "wire/WireProtocol.h"

namespace {

using wire::WireStatus;

// The page offers this many column slots; a user with more shown columns cannot be shown on it.
constexpr int kColumnSlots = 10;
// Room for a heading of the choices, its terminator's byte included.
constexpr size_t kHeadingField = 64;

constexpr uint8_t Code(WireStatus status) { return static_cast<uint8_t>(status); }

// One choice of a slot: the heading, ready for the page, and the field code it stands for.
struct HeadingChoice {
    std::string heading;
    uint16_t code = 0;
};

// The placeholder of slot i: "%CNM3%" for name "CNM" and 3.
std::string SlotPlaceholder(const char* name, int slot) {
    char text[16];
    std::snprintf(text, sizeof text, "%%%s%d%%", name, slot);
    return text;
}

// The form variable of slot i: "CNM3".
std::string SlotVariable(int slot) { return "CNM" + std::to_string(slot); }

// The slot's options, the one whose field code is the slot's selected.
std::string SlotOptions(const std::vector<HeadingChoice>& choices, uint16_t selected) {
    std::string html;
    for (const HeadingChoice& choice : choices) {
        char head[40];
        std::snprintf(head, sizeof head, "<OPTION value=%d%s", static_cast<int>(choice.code),
                      choice.code == selected ? " SELECTED>" : ">");
        html += head;
        html += choice.heading;
        html += "</OPTION>\r";
    }
    return html;
}

// Sends the request's bytes on a new connection to the request's server and takes the status.
template <typename Request>
uint8_t Exchange(const GatewayRequest& request, const Request& message, CTcpSocket& socket) {
    const ConnectTarget target = request.ServerTarget();
    if (ConnectToServer(socket, target.host, target.port) != WireStatus::NoError) {
        return Code(WireStatus::ServerUnreachable);
    }
    wire::ByteSink sink;
    wire::WriteRequest(sink, message);
    // A send that fails shows as the status that does not come.
    socket.Send(sink.Bytes().data(), static_cast<int>(sink.Bytes().size()));
    return Code(ReceiveStatus(socket));
}

// "from" as the first row of a list page: 1 when absent or below 1.
uint32_t FirstRowOf(const FormVariables& variables) {
    const std::string* from = CGatewayApp::FindFormValue(variables, "from");
    if (from == nullptr) return 1;
    const int32_t row = ParseDecimalText(*from);
    return row < 1 ? 1u : static_cast<uint32_t>(row);
}

// The value of a required variable, or null when it is absent or empty.
const std::string* RequiredValue(const FormVariables& variables, std::string_view name) {
    const std::string* value = CGatewayApp::FindFormValue(variables, name);
    return value != nullptr && !value->empty() ? value : nullptr;
}

// The table the request names: 0 after the error page was made (2 when "table" is absent or
// empty, 10 when it names none of the list tables).
uint32_t RequestTable(CGatewayApp& app, GatewayRequest& request) {
    const std::string* table = RequiredValue(request.formVariables, "table");
    if (table == nullptr) {
        app.BuildErrorPage(request, Code(WireStatus::MissingParameters));
        return 0;
    }
    const uint32_t code = ListTableCode(*table);
    if (code == 0) app.BuildErrorPage(request, Code(WireStatus::InvalidParameters));
    return code;
}

// The sort slot's 1-based position among the used slots, once the unused ones drop out. A sort
// slot that is itself unused falls back to the first column when it was the first slot, else to
// the second. A slot outside the page moves down by the unused slots before it.
int16_t SortPosition(const std::array<bool, kColumnSlots>& used, int32_t slot) {
    if (slot >= 0 && slot < kColumnSlots && !used[static_cast<size_t>(slot)]) {
        return slot == 0 ? 1 : 2;
    }
    int32_t position = slot + 1;
    for (int i = 0; i < kColumnSlots && i < slot; ++i) {
        if (!used[static_cast<size_t>(i)]) --position;
    }
    return static_cast<int16_t>(position);
}

// The four characters of a table code, as the page's "table" fields carry them.
std::string TableText(uint32_t table) {
    return {static_cast<char>(table >> 24), static_cast<char>(table >> 16),
            static_cast<char>(table >> 8), static_cast<char>(table)};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// LoadEditColHead

void CGatewayApp::HandleLoadEditColHead(GatewayRequest& request) {
    const std::string* cookie = RequiredValue(request.formVariables, "cookie");
    if (cookie == nullptr || RequiredValue(request.formVariables, "table") == nullptr) {
        BuildErrorPage(request, Code(WireStatus::MissingParameters));
        return;
    }
    const uint32_t table = RequestTable(*this, request);
    if (table == 0) return;
    const std::string* listName = FindFormValue(request.formVariables, "listname");
    // The page's "next" field names the defect list.
    constexpr int kNextCommand = 3;
    const uint8_t status = BuildColumnHeadingsPage(request, ParseCookieText(*cookie), table,
                                                   listName != nullptr ? *listName : "", kNextCommand);
    if (status != 0) BuildErrorPage(request, status);
}

uint8_t CGatewayApp::BuildColumnHeadingsPage(GatewayRequest& request, uint32_t cookie, uint32_t table,
                                             std::string_view listName, int nextCommand) {
    CTcpSocket socket;
    const uint8_t status = Exchange(request, wire::LoadEditColHeadRequest{cookie, table}, socket);
    if (status != 0) return status;

    uint16_t mask = 0;
    if (!ReceiveU16(socket, mask)) return Code(WireStatus::NetworkError);

    CPageTemplate page;
    if (!LoadPageTemplate(request, "knweb_setcolumns.htm", page)) return Code(WireStatus::MissingWebPage);

    uint32_t count = 0;
    uint16_t primary = 0;
    uint16_t secondary = 0;
    if (!ReceiveU32(socket, count) || !ReceiveU16(socket, primary) || !ReceiveU16(socket, secondary)) {
        return Code(WireStatus::NetworkError);
    }
    // The count is the server's word only: the choices grow as their bytes arrive.
    std::vector<HeadingChoice> choices{{"-- Not Used --", 0}};
    for (uint32_t i = 0; i < count; ++i) {
        HeadingChoice choice;
        if (!ReceiveString16(socket, choice.heading, kHeadingField) || !ReceiveU16(socket, choice.code)) {
            return Code(WireStatus::NetworkError);
        }
        choices.push_back(std::move(choice));
    }

    uint16_t shown = 0;
    if (!ReceiveU16(socket, shown)) return Code(WireStatus::NetworkError);
    if (shown > kColumnSlots) return Code(WireStatus::InvalidParameters);
    std::array<uint16_t, kColumnSlots> slots{};
    for (uint16_t i = 0; i < shown; ++i) {
        if (!ReceiveU16(socket, slots[i])) return Code(WireStatus::NetworkError);
    }

    // Sort positions are 1-based and signed; one outside the slots (the unset -1) checks none.
    const int primarySlot = static_cast<int16_t>(primary) - 1;
    const int secondarySlot = static_cast<int16_t>(secondary) - 1;
    for (int i = 0; i < kColumnSlots; ++i) {
        page.ReplaceText(SlotPlaceholder("CNM", i), SlotOptions(choices, slots[i]));
        page.ReplaceText(SlotPlaceholder("FCK", i), i == primarySlot ? "CHECKED" : "");
        page.ReplaceText(SlotPlaceholder("SCK", i), i == secondarySlot ? "CHECKED" : "");
    }

    // The buttons hold the cookie's and the gateway's placeholders, filled below.
    std::string buttons;
    FormatListButtons(request, mask, buttons);
    page.ReplaceText("%LSTS%", buttons);

    page.ReplaceAll("%TABL%", PageText(TableText(table)));
    page.ReplaceAll("%RTYP%", PageText(listName));
    if (nextCommand >= 1 && nextCommand <= static_cast<int>(kCommandCount)) {
        page.ReplaceText("%NEXT%", CommandTable[static_cast<size_t>(nextCommand - 1)]);
    }
    page.ReplaceAll("%COOK%", FormatCookie(cookie));
    page.ReplaceAll("%CGIB%", PageText(request.gatewayUrl));
    SetPage(request, page);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// SaveColumnHeadings

void CGatewayApp::HandleSaveColumnHeadings(GatewayRequest& request) {
    const std::string* cookieText = RequiredValue(request.formVariables, "cookie");
    if (cookieText == nullptr || RequiredValue(request.formVariables, "table") == nullptr) {
        BuildErrorPage(request, Code(WireStatus::MissingParameters));
        return;
    }
    const uint32_t table = RequestTable(*this, request);
    if (table == 0) return;
    const uint32_t cookie = ParseCookieText(*cookieText);

    uint8_t status = Code(WireStatus::MissingParameters);
    if (FindFormValue(request.formVariables, "OKBtn") != nullptr) {
        status = SendColumnHeadings(request, cookie);
    } else if (FindFormValue(request.formVariables, "CancelBtn") != nullptr) {
        status = 0;  // nothing is saved
    }
    if (status != 0) {
        BuildErrorPage(request, status);
        return;
    }
    BuildRecordListPage(request, cookie, table, FirstRowOf(request.formVariables));
}

uint8_t CGatewayApp::SendColumnHeadings(GatewayRequest& request, uint32_t cookie) {
    const FormVariables& form = request.formVariables;
    const std::string* table = FindFormValue(form, "table");
    if (table == nullptr) return Code(WireStatus::MissingParameters);

    const auto slotOf = [&](std::string_view name) {
        const std::string* value = FindFormValue(form, name);
        return value != nullptr ? ParseDecimalText(*value) : 1;
    };

    wire::SaveColumnHeadingsRequest message;
    message.cookie = cookie;
    message.table = ListTableCode(*table);
    std::array<bool, kColumnSlots> used{};
    for (int i = 0; i < kColumnSlots; ++i) {
        const std::string* value = FindFormValue(form, SlotVariable(i));
        const int32_t code = value != nullptr && !value->empty() ? ParseDecimalText(*value) : 1;
        used[static_cast<size_t>(i)] = code != 0;
        if (code != 0) message.columns.push_back(static_cast<uint16_t>(code));
    }
    message.primarySort = SortPosition(used, slotOf("FirstSort"));
    message.secondarySort = SortPosition(used, slotOf("SecondSort"));

    CTcpSocket socket;
    return Exchange(request, message, socket);
}

// ---------------------------------------------------------------------------------------------
// SortOnColumn

void CGatewayApp::HandleSortOnColumn(GatewayRequest& request) {
    if (RequiredValue(request.formVariables, "cookie") == nullptr ||
        RequiredValue(request.formVariables, "table") == nullptr ||
        RequiredValue(request.formVariables, "column") == nullptr) {
        BuildErrorPage(request, Code(WireStatus::MissingParameters));
        return;
    }
    if (RequestTable(*this, request) == 0) return;
    const uint8_t status = SortOnColumn(request);
    if (status != 0) BuildErrorPage(request, status);
}

uint8_t CGatewayApp::SortOnColumn(GatewayRequest& request) {
    const FormVariables& form = request.formVariables;
    const std::string* cookieText = RequiredValue(form, "cookie");
    const std::string* table = RequiredValue(form, "table");
    const std::string* column = RequiredValue(form, "column");
    if (cookieText == nullptr || table == nullptr || column == nullptr) {
        return Code(WireStatus::MissingParameters);
    }
    wire::SortOnColumnRequest message;
    message.cookie = ParseCookieText(*cookieText);
    message.table = ListTableCode(*table);
    message.position = static_cast<int16_t>(ParseDecimalText(*column));
    if (message.table == 0) return Code(WireStatus::InvalidParameters);

    {
        CTcpSocket socket;
        if (const uint8_t status = Exchange(request, message, socket); status != 0) return status;
    }
    BuildRecordListPage(request, message.cookie, message.table, FirstRowOf(form));
    return 0;
}
