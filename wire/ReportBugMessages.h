// The request of the public bug report form: anyone's report, sent without a log-in.
//
// As in SessionMessages.h: the request is its fields after the command byte. The reply is the
// status byte alone, 0 when the report was stored.
#pragma once

#include "wire/ByteStream.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

namespace wire {

// The form's fields as they were posted, each value the form's own bytes: no cookie, no session.
struct ReportBugRequest {
    static constexpr WireCommandCode kCode = WireCommandCode::ReportBug;

    TaggedRecord record;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);
    friend bool operator==(const ReportBugRequest&, const ReportBugRequest&) = default;
};

}  // namespace wire
