// The requests and replies of the report pages: loading a report definition for its edit page,
// the page's update, saving or cancelling the edit, adding a definition in one exchange, running
// definitions into HTML, and changing the items a detail or list definition reports on.
//
// As in RecordEditMessages.h: a request is its fields after the command byte, and a request whose
// session is checked part way through splits Decode into DecodeHead and DecodeTail. SaveEditReport
// and CancelEditReport (94, 95) are RecordEditRequests; AddReport (99) is an AddRecordRequest.
// Every other reply answers the status byte alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wire/ByteStream.h"
#include "wire/RecordEditMessages.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

namespace wire {

// The report types of a definition.
inline constexpr uint16_t kDetailReport = 1;
inline constexpr uint16_t kDistributionReport = 2;
inline constexpr uint16_t kListReport = 3;
inline constexpr uint16_t kTrendReport = 4;

// The most definitions one RunReport names; a larger count is refused.
inline constexpr uint32_t kRunReportLimit = 100;
// The longest HTML a RunReport reply carries: the gateway takes no longer String32.
inline constexpr size_t kReportHtmlLimit = 64u * 1024 * 1024;

// The share state of a Load reply.
inline constexpr uint16_t kShareOwnPrivate = 0;
inline constexpr uint16_t kShareOwnShared = 1;
inline constexpr uint16_t kShareNotOwner = 0xFFFF;

// LoadAddReport and LoadEditReport (91, 92): the definition of a record id (0: a new one of the
// report type) for its edit page.
struct LoadReportRequest {
    uint32_t cookie = 0;
    uint32_t recordId = 0;
    uint8_t mode = kRecordModeEdit;
    uint16_t reportType = kDetailReport;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const LoadReportRequest&, const LoadReportRequest&) = default;
};

// UpdateReport (98): the posted fields of the edit page, applied to the open definition.
struct UpdateReportRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::UpdateReport;

    uint32_t cookie = 0;
    uint32_t recordId = 0;
    uint16_t reportType = kDetailReport;  // not used by the server
    uint8_t mode = kRecordModeEdit;
    TaggedRecord record;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    // Up to the mode; then the TaggedRecord.
    bool DecodeHead(ByteSource& source);
    bool DecodeTail(ByteSource& source);
    friend bool operator==(const UpdateReportRequest&, const UpdateReportRequest&) = default;
};

// RunReport (111): the definitions to run, in order; an id may come more than once.
struct RunReportRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::RunReport;

    uint32_t cookie = 0;
    std::vector<uint32_t> ids;  // a count above kRunReportLimit is refused

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    // The cookie; then the ids.
    bool DecodeHead(ByteSource& source);
    bool DecodeTail(ByteSource& source);
    friend bool operator==(const RunReportRequest&, const RunReportRequest&) = default;
};

// RunReport's fields after the status byte: the session's list permissions, then the HTML of
// every view, one after another, as a String32 (u32 length and the bytes).
struct RunReportReply {
    uint16_t listPermissions = 0;
    std::string html;  // longer than kReportHtmlLimit is refused

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const RunReportReply&, const RunReportReply&) = default;
};

// ClearReportSelection (200): the open definition reports on all items (detail) or no fields
// (list).
struct ClearReportSelectionRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::ClearReportSelection;

    uint32_t cookie = 0;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const ClearReportSelectionRequest&,
                           const ClearReportSelectionRequest&) = default;
};

// AddReportItem and RemoveReportItem (201, 202): one item or field of the open definition; the
// command code names the step.
struct ReportItemRequest {
    uint32_t cookie = 0;
    uint16_t reportType = kListReport;
    uint32_t value = 0;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const ReportItemRequest&, const ReportItemRequest&) = default;
};

// The fields of a detail definition's page.
struct DetailReportFields {
    OptionList subject;         // selected: the subject + 1
    uint16_t defects = 0;       // 1: the subject is defects
    OptionList filter;          // defects only
    uint16_t allItems = 0;      // the other subjects only, as the next two
    std::string kindText;
    FlaggedOptionList items;
    uint16_t pageBreak = 0;

    friend bool operator==(const DetailReportFields&, const DetailReportFields&) = default;
};

// The fields of a distribution (RPON 1 to 3) or a trend (RPON 1 or 2) definition's page; the
// field list travels for a distribution only, the period list for a trend only.
struct TabularReportFields {
    uint16_t reportOn = 1;      // RPON
    OptionList statuses;        // POP1
    OptionList breakdown;       // POP2
    OptionList field;           // POP3: distribution
    OptionList period;          // PERI: trend
    std::string periodStart;
    std::string periodEnd;
    uint16_t totals = 0;

    friend bool operator==(const TabularReportFields&, const TabularReportFields&) = default;
};

// The fields of a list definition's page.
struct ListReportFields {
    OptionList subject;         // selected: the subject + 1
    uint16_t defects = 0;
    OptionList filter;          // defects only
    uint16_t gridLines = 0;
    FlaggedOptionList available;  // the subject's web field list, flags 0
    FlaggedOptionList chosen;     // in the definition's order, flags 0

    friend bool operator==(const ListReportFields&, const ListReportFields&) = default;
};

// LoadAddReport and LoadEditReport's fields after the status byte: the record page header, the
// type, name, share state and title, then the type's fields. Texts are read as the gateway reads
// them, cut to kReplyTextLimit. A type outside 1..4 is refused.
struct ReportPageReply {
    uint16_t listPermissions = 0;
    uint8_t inUse = 0;
    std::string holder;

    uint16_t reportType = kDetailReport;
    std::string name;
    uint16_t share = kShareOwnShared;
    std::string title;
    DetailReportFields detail;    // type 1
    TabularReportFields tabular;  // types 2 and 4
    ListReportFields list;        // type 3

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const ReportPageReply&, const ReportPageReply&) = default;
};

}  // namespace wire
