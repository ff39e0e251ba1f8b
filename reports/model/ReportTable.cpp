/*
 * Turns stored report streams into objects of the matching type and supplies the columns by which
 * definitions are listed and sorted. On loading, the first word of a body picks the class, whose
 * constructor then reads the whole body. On sorting, CompareItems hands two rows to the shared
 * comparison, while CompareByField orders them by a single column. Column ids run from 1 and index
 * the heading array at id - 1.
 */
#include "reports/model/ReportTable.h"

#include <string>
#include <utility>

#include "core/containers/Compare.h"
#include "core/services/IDBDoc.h"
#include "core/services/Services.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "reports/model/DetailReportRecord.h"
#include "reports/model/DistributionReportRecord.h"
#include "reports/model/ListReportRecord.h"
#include "reports/model/ReportRecord.h"
#include "reports/model/TrendReportRecord.h"

namespace {

constexpr uint32_t kUserTableCode = FourCharCode("user");

constexpr const char* kColumnNames[CReportTable::kFieldCount] = {"Name", "Title", "Type",
                                                                   "Owner", "Access"};

// Reduces any comparison result to -1, 0 or 1: for -32 it is 0 - 1 = -1.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

int CompareTexts(const std::string& a, const std::string& b) {
    return Sign(CompareStringsNoCase(a.c_str(), b.c_str()));
}

// Compares instead of subtracting, so that no pair of values can overflow.
int CompareNumbers(int a, int b) {
    return (a > b) - (a < b);
}

}  // namespace

CReportTable::CReportTable(IDBDoc* owner) : CRecordTable(CReportRecord::kTableCode, owner) {
    SetPrimarySortField(kColumnName);
}

CReportTable::~CReportTable() = default;

int CReportTable::CompareItems(void* a, void* b) const {
    return CompareSharedRecordItems(*this, static_cast<CRecord*>(a), static_cast<CRecord*>(b));
}

CRecord* CReportTable::CreateRecordFromBuffer(const uint8_t* body, size_t length) {
    // Two bytes are needed for the type word; a shorter body would be read past its end.
    if (body == nullptr || length < 2) return nullptr;
    // High byte first: the bytes 0 and 3 give 3, a list report. The constructor gets the body from
    // its start, type word included.
    const auto type = static_cast<ReportType>(uint16_t(body[0]) << 8 | body[1]);
    switch (type) {
        case ReportType::kDetail: return new CDetailReportRecord(body, length, Owner());

        case ReportType::kDistribution: return new CDistributionReportRecord(body, length, Owner());

        case ReportType::kList: return new CListReportRecord(body, length, Owner());

        case ReportType::kTrend: return new CTrendReportRecord(body, length, Owner());
    }
    // Reached by a type word outside the four, such as 7.
    return nullptr;
}

CRecord* CReportTable::CreateRecord() {
    return nullptr;
}

uint16_t CReportTable::GetFieldCount() const {
    return kFieldCount;
}

void CReportTable::GetFieldDescriptor(uint16_t n, FieldDescriptor& descriptor) const {
    // Keeps n - 1 within the heading array; 0 would otherwise index before its start.
    if (n < 1 || n > kFieldCount) {
        CRecordTable::GetFieldDescriptor(n, descriptor);
        return;
    }
    descriptor.name = kColumnNames[n - 1];
    descriptor.flags = 0x81;
    descriptor.fieldId = n;
    descriptor.reserved = 0;
}

bool CReportTable::GetFieldName(uint16_t fieldId, std::string& text) const {
    if (fieldId < 1 || fieldId > kFieldCount) return CRecordTable::GetFieldName(fieldId, text);
    text = kColumnNames[fieldId - 1];
    return true;
}

int CReportTable::CompareByField(uint16_t fieldId, CRecord* a, CRecord* b) const {
    auto* x = dynamic_cast<CReportRecord*>(a);
    auto* y = dynamic_cast<CReportRecord*>(b);
    // A record that is no report definition sorts before one that is: null against a definition
    // gives 0 - 1 = -1. Two such records compare equal.
    if (x == nullptr || y == nullptr) return (x != nullptr) - (y != nullptr);
    std::string p, q;
    switch (fieldId) {
        case kColumnName:
            x->GetName(p);
            y->GetName(q);
            return CompareTexts(p, q);
        case kColumnTitle:
            x->GetTitle(p);
            y->GetTitle(q);
            return CompareTexts(p, q);
        case kColumnType:
            return CompareNumbers(static_cast<int>(x->GetType()), static_cast<int>(y->GetType()));
        case kColumnOwner: {
            CRecordTable* people = Owner() != nullptr ? Owner()->GetTable(kUserTableCode) : nullptr;
            // Answering 0 for every pair keeps the order consistent when there are no names to
            // compare.
            if (people == nullptr) return 0;
            return CompareUsersByDisplayName(
                dynamic_cast<const CUserRecord*>(people->FindById(x->GetOwnerId())),
                dynamic_cast<const CUserRecord*>(people->FindById(y->GetOwnerId())));
        }
        // Orders by the stored sharing number, not by the text shown in the column.
        case kColumnAccess: return CompareNumbers(x->GetSharing(), y->GetSharing());
        default: return 0;
    }
}

void CReportTable::OpenWindow(RecordWindowMode mode, std::vector<CRecord*> selection,
                              int32_t position, int32_t value) {
    ::OpenRecordWindow(Owner(), RecordWindowKind::kReport, mode, std::move(selection), position,
                       value);
}
