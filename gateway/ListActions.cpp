// The buttons of the list pages on the rows checked: record pages, new events, the defect tools,
// deletion after a confirm page, duplication, and users turned into customers and back.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gateway/GatewayApp.h"

namespace {

// The rows a list page shows at most, and what a RecordsPerPage outside them counts as.
constexpr int32_t kMaxRowsPerPage = 999;

// A check box's value: a record id in decimal, else nothing.
bool ParseRecordId(const std::string& text, uint32_t& id) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value == 0 || value > 0xFFFFFFFFu) return false;
    id = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

std::vector<uint32_t> CGatewayApp::CollectCheckedRows(const GatewayRequest& request) {
    int32_t rows = kDefaultRowsPerPage;
    if (const std::string* text = FindFormValue(request.formVariables, "RecordsPerPage")) {
        const int32_t asked = ParseDecimalText(*text);
        if (asked >= 1 && asked <= kMaxRowsPerPage) rows = asked;
    }
    std::vector<uint32_t> ids;
    for (int32_t row = 1; row <= rows; ++row) {
        char name[16];
        std::snprintf(name, sizeof name, "SEL%02d", static_cast<int>(row));
        const std::string* value = FindFormValue(request.formVariables, name);
        uint32_t id = 0;
        if (value != nullptr && ParseRecordId(*value, id)) ids.push_back(id);
    }
    return ids;
}

// ---- Stand-ins until the list actions are built ----

void CGatewayApp::HandleListAction(GatewayRequest& request) { HandleUnsupportedCommand(request); }

void CGatewayApp::HandleConfirmDelete(GatewayRequest& request) { HandleUnsupportedCommand(request); }

uint8_t CGatewayApp::ConfirmDeleteSelection(GatewayRequest& request, uint32_t, uint32_t) {
    HandleUnsupportedCommand(request);
    return 14;
}

int CGatewayApp::BuildConfirmDeletePage(GatewayRequest& request, uint32_t, const std::vector<uint32_t>&,
                                        uint32_t) {
    HandleUnsupportedCommand(request);
    return 0;
}

uint8_t CGatewayApp::SendDeleteRecords(GatewayRequest&, uint32_t, const std::vector<uint32_t>&, uint32_t) {
    return 14;
}

uint8_t CGatewayApp::SendDuplicateRecords(GatewayRequest&, uint32_t, uint32_t) { return 14; }

uint8_t CGatewayApp::SendSelectedRecords(GatewayRequest&, uint32_t, uint8_t) { return 14; }
