#include "reports/model/DistributionReportRecord.h"

#include "core/containers/Dates.h"
#include "core/containers/ValueStream.h"
#include "core/services/DBDoc.h"
#include "records/defects/SerializableArray.h"
#include "records/defects/StreamReader.h"
#include "reports/model/ReportCounts.h"
#include "reports/model/TabularReportFields.h"
#include "reports/model/TabularReportView.h"

namespace {

constexpr int kReportingOnParts = 22300;
constexpr int kRoleTexts = 22000;
constexpr int kFieldTexts = 22100;
constexpr int kBreakdownTexts = 22200;

}  // namespace

CDistributionReportRecord::CDistributionReportRecord(IDBDoc* owner)
    : CReportRecord(owner, ReportType::kDistribution) {}

CDistributionReportRecord::CDistributionReportRecord(const uint8_t* body, size_t length,
                                                     IDBDoc* owner)
    : CDistributionReportRecord(owner) {
    if (body == nullptr) return;
    CMemoryFile file(body, length);
    Read(file);
}

CDistributionReportRecord::~CDistributionReportRecord() = default;

// ---- Stream -------------------------------------------------------------------------------------

void CDistributionReportRecord::WriteTail(CFileStream& file) {
    WriteShort(file, kTailVersion, false);
    WriteLong(file, GetPeriodStart(), false);
    WriteLong(file, GetPeriodEnd(), false);
    WriteByte(file, totals_ ? 1 : 0, false);
    WriteShort(file, reportOn_, false);
    WriteShort(file, choice1_, false);
    WriteShort(file, choice2_, false);
    WriteShort(file, choice3_, false);
}

bool CDistributionReportRecord::ReadTail(StreamReader& in) {
    uint32_t date = 0;
    uint8_t totals = 0;
    if (BaseVersion() == kOldestBaseVersion) {
        if (!in.Long(date)) return false;
        SetPeriodStart(date);
        if (!in.Long(date)) return false;
        SetPeriodEnd(date);
        if (!in.Short(choice1_) || !in.Short(choice2_) || !in.Byte(totals)) return false;
        totals_ = totals != 0;
        reportOn_ = 1;
        // Two selections this layout kept and nothing reads any more.
        for (int n = 0; n < 2; ++n) CSerializableArray(4).Read(&in.File());
        return true;
    }
    uint16_t version = 0;
    if (!in.Short(version) || version < kOldestTailVersion || version > kTailVersion) return false;
    if (!in.Long(date)) return false;
    SetPeriodStart(date);
    if (!in.Long(date)) return false;
    SetPeriodEnd(date);
    if (!in.Byte(totals)) return false;
    totals_ = totals != 0;
    if (!in.Short(reportOn_) || !in.Short(choice1_) || !in.Short(choice2_) ||
        !in.Short(choice3_)) {
        return false;
    }
    // Test configurations were the sixth field before the list grew.
    if (version == kOldestTailVersion && reportOn_ == 2) choice2_ = 6;
    return true;
}

std::unique_ptr<CSharedRecord> CDistributionReportRecord::Clone() {
    return CloneThroughStream<CDistributionReportRecord>();
}

// ---- Forms --------------------------------------------------------------------------------------

int16_t CDistributionReportRecord::SetFieldByCode(uint32_t fieldCode, const std::string& text) {
    uint32_t date = 0;
    int16_t result = 0;
    switch (fieldCode) {
        case FourCharCode("FROM"):
            date = GetPeriodStart();
            result = SetPostedDate(text, date);
            SetPeriodStart(date);
            return result;
        case FourCharCode("THRU"):
            date = GetPeriodEnd();
            result = SetPostedDate(text, date);
            SetPeriodEnd(date);
            return result;
        case FourCharCode("RPON"): return SetPostedChoice(text, 3, reportOn_);
        case FourCharCode("POP1"): return SetPostedChoice(text, 6, choice1_);
        case FourCharCode("POP2"): return SetPostedChoice(text, 8, choice2_);
        case FourCharCode("POP3"): return SetPostedChoice(text, 4, choice3_);
        case FourCharCode("TOTL"):
            totals_ = !text.empty() && text[0] == '1';
            return text.empty() ? 3 : 0;
        default: return CReportRecord::SetFieldByCode(fieldCode, text);
    }
}

void CDistributionReportRecord::ClearFormFlags(int16_t formPage) {
    CReportRecord::ClearFormFlags(formPage);
    totals_ = false;
}

// ---- Descriptions -------------------------------------------------------------------------------

std::string CDistributionReportRecord::ReportingOn() const {
    switch (reportOn_) {
        case 1:
            return ListText(kReportingOnParts, 1) + ListText(kRoleTexts, choice1_) +
                   ListText(kReportingOnParts, 2);
        case 2: return ListText(kReportingOnParts, 4) + ListText(kFieldTexts, choice2_);
        case 3: return ListText(kReportingOnParts, 5) + ListText(kBreakdownTexts, choice3_);
        default: return {};
    }
}

void CDistributionReportRecord::Print(ILayoutSink& page, int32_t& top) {
    CReportRecord::Print(page, top);
    PrintLine(page, top, "Reporting on: ", ReportingOn());
    PrintLine(page, top, "Reporting period: ", DescribePeriod(GetPeriodStart(), GetPeriodEnd()));
    PrintLine(page, top, "Include totals: ", YesNo(totals_));
}

void CDistributionReportRecord::GetPlainText(CFileStream& file) {
    CReportRecord::GetPlainText(file);
    WriteLine(file, "Reporting on: ", ReportingOn());
    WriteLine(file, "Reporting period: ", DescribePeriod(GetPeriodStart(), GetPeriodEnd()));
    WriteLine(file, "Include totals: ", YesNo(totals_));
}

// ---- Run ----------------------------------------------------------------------------------------

std::unique_ptr<CReportPageView> CDistributionReportRecord::MakeReportView(uint32_t userId) {
    if (Owner() == nullptr || !BaseReadWhole()) return nullptr;
    uint32_t now = 0;
    GetNowSeconds(&now, RunClock());
    ReportPeriod period;
    if (!ResolveReportPeriod(*Owner(), GetPeriodStart(), GetPeriodEnd(), now, period)) {
        return nullptr;
    }
    CReportCountTable table;
    const DistributionSettings settings{reportOn_, choice1_, choice2_, choice3_};
    if (!CountDistribution(*Owner(), settings, period, userId, table)) return nullptr;
    auto view = std::make_unique<CDistributionReportView>(RunClock());
    std::string title;
    GetTitle(title);
    view->SetData(Owner(), std::move(table), totals_, title);
    return view;
}
