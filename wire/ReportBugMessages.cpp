/*
 * Hands the bug form's request to its TaggedRecord in both directions.
 */
#include "wire/ReportBugMessages.h"

namespace wire {

void ReportBugRequest::Encode(ByteSink& sink) const { record.Encode(sink); }

bool ReportBugRequest::Decode(ByteSource& source) { return record.Decode(source); }

}  // namespace wire
