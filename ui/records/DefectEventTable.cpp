/*
 * Lists a defect's events, with the event pointer kept as each row's item data and the cells
 * worked out from it on request. Setup comes before the first row, since it makes the columns and
 * keeps the document that CellText needs to turn a user id into a name.
 */
#include "ui/records/DefectEventTable.h"

#include "core/containers/Dates.h"
#include "document/DBDoc.h"
#include "records/defects/DefectEvent.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

struct Column {
    const char* heading;
    int width;
};
constexpr Column kColumns[] = {
    {"Action", 53}, {"Date", 67}, {"Who", 114}, {"Other Information", 512},
};

}  // namespace

CDefectEventTable::CDefectEventTable(QWidget* parent) : CFittedTextTable(parent) {}

void CDefectEventTable::Setup(CDBDoc* document) {
    document_ = document;
    for (const Column& column : kColumns) {
        InsertColumn(GetColumnCount(), column.heading, column.width);
    }
}

int CDefectEventTable::AddEvent(CDefectEvent* event) { return InsertEvent(GetItemCount(), event); }

// The row holds a borrowed pointer, so an event has to stay alive until its row is taken out.
int CDefectEventTable::InsertEvent(int row, CDefectEvent* event) {
    return InsertItem(row, "", reinterpret_cast<uintptr_t>(event));
}

CDefectEvent* CDefectEventTable::GetEvent(int row) const {
    if (row < 0 || row >= GetItemCount()) return nullptr;
    return reinterpret_cast<CDefectEvent*>(GetItemData(row));
}

std::string CDefectEventTable::CellText(int row, int column) const {
    const CDefectEvent* event = GetEvent(row);
    // A row number outside the list yields empty text instead of a read through null.
    if (event == nullptr) return {};
    std::string text;
    switch (column) {
        case 0:
            event->GetTypeName(text);
            break;
        case 1:
            if (event->GetDate() != kDateNotSet) FormatDate(event->GetDate(), false, text);
            break;
        case 2:
            // User id 0 means nobody, so the table is not searched for it.
            if (document_ != nullptr && event->GetUser() != 0) {
                if (const auto* user =
                        static_cast<const CUserRecord*>(document_->Users().FindById(event->GetUser()))) {
                    user->GetDisplayName(text);
                }
            }
            break;
        case 3:
            event->GetOtherInfo(text);
            break;
        default:
            break;
    }
    return text;
}
