/*
 * Turns the report page messages into bytes and back, field by field in a fixed order. Each Decode
 * reads in the sequence its Encode wrote, so a field moved on one side has to move on the other.
 * Reads are chained so that the first failure ends the decode and leaves the later fields unread.
 * ReportPageReply handles a common header, then picks a body helper by reportType; in the detail
 * and list bodies the defects flag, sent early, decides what follows it.
 */
#include "wire/ReportMessages.h"

namespace wire {

void LoadReportRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU32(recordId);
    sink.WriteU8(mode);
    // The type comes last here but before the mode in UpdateReportRequest, so the two layouts are
    // not interchangeable.
    sink.WriteU16(reportType);
}

bool LoadReportRequest::Decode(ByteSource& source) {
    return source.ReadU32(cookie) && source.ReadU32(recordId) && source.ReadU8(mode) &&
           source.ReadU16(reportType);
}

void UpdateReportRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU32(recordId);
    sink.WriteU16(reportType);
    sink.WriteU8(mode);
    record.Encode(sink);
}

bool UpdateReportRequest::Decode(ByteSource& source) {
    // The tail starts where the head stopped in the same source, so a caller that splits them has
    // to keep this order and read nothing in between.
    return DecodeHead(source) && DecodeTail(source);
}

bool UpdateReportRequest::DecodeHead(ByteSource& source) {
    return source.ReadU32(cookie) && source.ReadU32(recordId) && source.ReadU16(reportType) &&
           source.ReadU8(mode);
}

bool UpdateReportRequest::DecodeTail(ByteSource& source) { return record.Decode(source); }

void RunReportRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    WriteIdList(sink, ids);
}

bool RunReportRequest::Decode(ByteSource& source) { return DecodeHead(source) && DecodeTail(source); }

bool RunReportRequest::DecodeHead(ByteSource& source) { return source.ReadU32(cookie); }

bool RunReportRequest::DecodeTail(ByteSource& source) {
    // A count of 100 passes and 101 is refused.
    return ReadIdList(source, ids, kRunReportLimit);
}

void RunReportReply::Encode(ByteSink& sink) const {
    sink.WriteU16(listPermissions);
    sink.WriteU32(static_cast<uint32_t>(html.size()));
    sink.WriteBytes(html);
}

bool RunReportReply::Decode(ByteSource& source) {
    // Cleared first so that a failed decode leaves no HTML from an earlier reply.
    html.clear();
    uint32_t length = 0;
    if (!source.ReadU16(listPermissions) || !source.ReadU32(length)) return false;
    // Tested before the bytes are asked for: a length of 67,108,864 passes, 67,108,865 is refused.
    if (length > kReportHtmlLimit) return source.Refuse();
    return source.ReadBytes(length, html);
}

void ClearReportSelectionRequest::Encode(ByteSink& sink) const { sink.WriteU32(cookie); }

bool ClearReportSelectionRequest::Decode(ByteSource& source) { return source.ReadU32(cookie); }

void ReportItemRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU16(reportType);
    sink.WriteU32(value);
}

bool ReportItemRequest::Decode(ByteSource& source) {
    return source.ReadU32(cookie) && source.ReadU16(reportType) && source.ReadU32(value);
}

namespace {

void EncodeDetail(const DetailReportFields& d, ByteSink& sink) {
    d.subject.Encode(sink);
    sink.WriteU16(d.defects);
    // The reader makes the same nonzero test, so the page carries either the filter or the three
    // item fields, not both.
    if (d.defects != 0) {
        d.filter.Encode(sink);
    } else {
        sink.WriteU16(d.allItems);
        sink.WriteString16(d.kindText, kReplyTextLimit);
        d.items.Encode(sink);
    }
    sink.WriteU16(d.pageBreak);
}

// Fields of the branch that was not sent keep what d held; ReportPageReply::Decode resets the
// reply first, so there they are the defaults.
bool DecodeDetail(DetailReportFields& d, ByteSource& source) {
    if (!d.subject.Decode(source) || !source.ReadU16(d.defects)) return false;
    if (d.defects != 0) {
        if (!d.filter.Decode(source)) return false;
    } else if (!source.ReadU16(d.allItems) || !source.ReadString16Cut(d.kindText, kReplyTextLimit) ||
               !d.items.Decode(source)) {
        return false;
    }
    return source.ReadU16(d.pageBreak);
}

// trend chooses which list fills the one slot after the breakdown. It is not sent itself, so
// writer and reader both derive it from reportType: type 2 passes false, type 4 true.
void EncodeTabular(const TabularReportFields& t, bool trend, ByteSink& sink) {
    sink.WriteU16(t.reportOn);
    t.statuses.Encode(sink);
    t.breakdown.Encode(sink);
    (trend ? t.period : t.field).Encode(sink);
    sink.WriteString16(t.periodStart, kReplyTextLimit);
    sink.WriteString16(t.periodEnd, kReplyTextLimit);
    sink.WriteU16(t.totals);
}

bool DecodeTabular(TabularReportFields& t, bool trend, ByteSource& source) {
    return source.ReadU16(t.reportOn) && t.statuses.Decode(source) && t.breakdown.Decode(source) &&
           (trend ? t.period : t.field).Decode(source) &&
           source.ReadString16Cut(t.periodStart, kReplyTextLimit) &&
           source.ReadString16Cut(t.periodEnd, kReplyTextLimit) && source.ReadU16(t.totals);
}

void EncodeList(const ListReportFields& l, ByteSink& sink) {
    l.subject.Encode(sink);
    sink.WriteU16(l.defects);
    // An absent filter leaves no placeholder; the next bytes are then gridLines.
    if (l.defects != 0) l.filter.Encode(sink);
    sink.WriteU16(l.gridLines);
    l.available.Encode(sink);
    l.chosen.Encode(sink);
}

bool DecodeList(ListReportFields& l, ByteSource& source) {
    if (!l.subject.Decode(source) || !source.ReadU16(l.defects)) return false;
    if (l.defects != 0 && !l.filter.Decode(source)) return false;
    return source.ReadU16(l.gridLines) && l.available.Decode(source) && l.chosen.Decode(source);
}

}  // namespace

void ReportPageReply::Encode(ByteSink& sink) const {
    sink.WriteU16(listPermissions);
    sink.WriteU8(inUse);
    sink.WriteString16(holder, kReplyTextLimit);
    sink.WriteU16(reportType);
    sink.WriteString16(name, kReplyTextLimit);
    sink.WriteU16(share);
    sink.WriteString16(title, kReplyTextLimit);
    switch (reportType) {
        case kDetailReport: EncodeDetail(detail, sink); break;
        case kDistributionReport: EncodeTabular(tabular, false, sink); break;
        case kListReport: EncodeList(list, sink); break;
        case kTrendReport: EncodeTabular(tabular, true, sink); break;
        // Any other type ends after the title, and Decode refuses it.
        default: break;
    }
}

bool ReportPageReply::Decode(ByteSource& source) {
    *this = ReportPageReply();
    if (!source.ReadU16(listPermissions) || !source.ReadU8(inUse) ||
        !source.ReadString16Cut(holder, kReplyTextLimit) || !source.ReadU16(reportType)) {
        return false;
    }
    // This range test relies on the four types being consecutive numbers. 0 and 5 stop here,
    // before the name is read, which leaves type 4 alone for the default case below.
    if (reportType < kDetailReport || reportType > kTrendReport) return source.Refuse();
    if (!source.ReadString16Cut(name, kReplyTextLimit) || !source.ReadU16(share) ||
        !source.ReadString16Cut(title, kReplyTextLimit)) {
        return false;
    }
    switch (reportType) {
        case kDetailReport: return DecodeDetail(detail, source);
        case kDistributionReport: return DecodeTabular(tabular, false, source);
        case kListReport: return DecodeList(list, source);
        default: return DecodeTabular(tabular, true, source);
    }
}

}  // namespace wire
