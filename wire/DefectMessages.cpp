/*
 * Encodes and decodes the requests and replies for loading, adding, editing and saving defects and
 * their events. Fields carry no names or tags, so each Encode and its Decode must list them in the
 * same order. Some parts are not announced on the wire: the reader must already know whether a
 * reply holds an entry or an event, and in one reply which event type its fields belong to.
 * Replies cut long texts to a limit on both sides, while the notify id lists in requests are
 * refused when too long.
 */
#include "wire/DefectMessages.h"

#include "platform/Utf8.h"

#include <string_view>

namespace wire {

namespace {

// Read as the gateway reads any reply text, then taken up to its first zero byte.
bool ReadFixedText(ByteSource& source, std::string& text) {
    if (!source.ReadString16Cut(text, kReplyTextLimit)) return false;
    // Drops the zero padding that WriteFixedText adds, so a padded text comes back at its own
    // length.
    const size_t end = text.find('\0');
    if (end != std::string::npos) text.resize(end);
    return true;
}

}  // namespace

// Sends a text in a field of constant size. A 5-byte text goes out as the length kFixedTextWidth,
// the 5 bytes, and kFixedTextWidth - 5 zeros; the length field therefore tells the width, not the
// length of the text.
void WriteFixedText(ByteSink& sink, std::string_view text) {
    // Without a zero byte find gives npos, and substr keeps the whole text.
    text = text.substr(0, text.find('\0'));
    // One byte less than the width, so at least one zero follows even the longest text.
    const std::string_view sent = platform::CutAtCharBoundary(text, kFixedTextWidth - 1);
    sink.WriteU16(static_cast<uint16_t>(kFixedTextWidth));
    sink.WriteBytes(sent);
    sink.WriteBytes(std::string(kFixedTextWidth - sent.size(), '\0'));
}

void LoadEditDefectRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU32(recordId);
    sink.WriteU32(reportedBy);
    sink.WriteU32(history);
    sink.WriteU8(mode);
}

// Read in one go, with no head and tail: 17 bytes, four 32-bit numbers and the mode.
bool LoadEditDefectRequest::Decode(ByteSource& source) {
    return source.ReadU32(cookie) && source.ReadU32(recordId) && source.ReadU32(reportedBy) &&
           source.ReadU32(history) && source.ReadU8(mode);
}

void AddDefectRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    record.Encode(sink);
}

bool AddDefectRequest::Decode(ByteSource& source) { return DecodeHead(source) && DecodeTail(source); }

// Stops after the cookie, so a caller can act on it before the much larger record is decoded.
bool AddDefectRequest::DecodeHead(ByteSource& source) { return source.ReadU32(cookie); }

bool AddDefectRequest::DecodeTail(ByteSource& source) { return record.Decode(source); }

void AddDefectReply::Encode(ByteSink& sink) const { sink.WriteU32(cookie); }

bool AddDefectReply::Decode(ByteSource& source) { return source.ReadU32(cookie); }

void SaveEditDefectRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU32(recordId);
    sink.WriteU8(mode);
}

bool SaveEditDefectRequest::Decode(ByteSource& source) {
    return source.ReadU32(cookie) && source.ReadU32(recordId) && source.ReadU8(mode);
}

void CancelEditDefectRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU32(recordId);
    sink.WriteU8(mode);
}

bool CancelEditDefectRequest::Decode(ByteSource& source) {
    return source.ReadU32(cookie) && source.ReadU32(recordId) && source.ReadU8(mode);
}

void UpdateDefectRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU32(recordId);
    sink.WriteU8(mode);
    sink.WriteU32(table);
    sink.WriteU32(reportedBy);
    sink.WriteU16(formPage);
    record.Encode(sink);
}

bool UpdateDefectRequest::Decode(ByteSource& source) { return DecodeHead(source) && DecodeTail(source); }

// The head covers all 19 bytes ahead of the record, so the caller knows the record id, mode and
// table before DecodeTail runs.
bool UpdateDefectRequest::DecodeHead(ByteSource& source) {
    return source.ReadU32(cookie) && source.ReadU32(recordId) && source.ReadU8(mode) && source.ReadU32(table) &&
           source.ReadU32(reportedBy) && source.ReadU16(formPage);
}

bool UpdateDefectRequest::DecodeTail(ByteSource& source) { return record.Decode(source); }

void AddReportedByRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU32(recordId);
    // Carried only to keep its place in the layout; dropping it would shift the request to 8 bytes
    // while Decode reads 12.
    sink.WriteU32(unused);
}

bool AddReportedByRequest::Decode(ByteSource& source) {
    return source.ReadU32(cookie) && source.ReadU32(recordId) && source.ReadU32(unused);
}

void RemoveReportedByRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU32(recordId);
    sink.WriteU32(entry);
}

bool RemoveReportedByRequest::Decode(ByteSource& source) {
    return source.ReadU32(cookie) && source.ReadU32(recordId) && source.ReadU32(entry);
}

void EntryNumberReply::Encode(ByteSink& sink) const { sink.WriteU32(entry); }

bool EntryNumberReply::Decode(ByteSource& source) { return source.ReadU32(entry); }

void AddNotifyUsersRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    // ReadString16 refuses a length equal to its limit, so the longest text sent is one byte below
    // it. A longer list loses its end here without notice.
    sink.WriteString16(userIds, kNotifyIdsLimit - 1);
}

bool AddNotifyUsersRequest::Decode(ByteSource& source) {
    // A list of kNotifyIdsLimit bytes or more fails as refused, and userIds is left empty.
    return source.ReadU32(cookie) && source.ReadString16(userIds, kNotifyIdsLimit);
}

void RemoveNotifyUsersRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteString16(userIds, kNotifyIdsLimit - 1);
}

bool RemoveNotifyUsersRequest::Decode(ByteSource& source) {
    return source.ReadU32(cookie) && source.ReadString16(userIds, kNotifyIdsLimit);
}

// Writes the user, date and notes that every event has, then the fields of its own type. The type
// itself is not written: a caller whose reader does not know it must send it first. A new type
// with fields of its own needs a case both here and in Decode.
void DefectEventFields::Encode(ByteSink& sink) const {
    user.Encode(sink);
    WriteFixedText(sink, date);
    sink.WriteString16(notes);
    switch (eventType) {
        case kEventFix:
            WriteFixedText(sink, fixVersion);
            resolution.Encode(sink);
            WriteFixedText(sink, fixHours);
            sink.WriteU16(affectsDocumentation);
            sink.WriteU16(affectsTestPlan);
            break;
        case kEventVerify:
            sink.WriteU16(verifyResult);
            break;
        case kEventClose:
            resolution.Encode(sink);
            break;
        case kEventEstimate:
            WriteFixedText(sink, estimatedEffort);
            WriteFixedText(sink, estimatedDate);
            WriteFixedText(sink, estimatedVersion);
            break;
        case kEventReleaseNotes:
            WriteFixedText(sink, releasedVersion);
            break;
        // A type without fields of its own ends after the notes.
        default:
            break;
    }
}

// eventType is an input: the caller sets it before the call, as it decides which fields follow the
// notes. A wrong type would read the wrong fields and leave the source out of step for whatever
// comes next.
bool DefectEventFields::Decode(ByteSource& source) {
    // Kept across the reset below, which clears the fields left from an earlier decode, so those
    // of other event types end up at their defaults.
    const uint16_t type = eventType;
    *this = DefectEventFields();
    eventType = type;
    // The notes are kept whole, up to a String16's full length, unlike the short texts, which are
    // cut to the reply limit.
    if (!user.Decode(source) || !ReadFixedText(source, date) || !source.ReadString16Cut(notes, kString16Max)) {
        return false;
    }
    switch (eventType) {
        case kEventFix:
            return ReadFixedText(source, fixVersion) && resolution.Decode(source) && ReadFixedText(source, fixHours) &&
                   source.ReadU16(affectsDocumentation) && source.ReadU16(affectsTestPlan);
        case kEventVerify:
            return source.ReadU16(verifyResult);
        case kEventClose:
            return resolution.Decode(source);
        case kEventEstimate:
            return ReadFixedText(source, estimatedEffort) && ReadFixedText(source, estimatedDate) &&
                   ReadFixedText(source, estimatedVersion);
        case kEventReleaseNotes:
            return ReadFixedText(source, releasedVersion);
        default:
            return true;
    }
}

namespace {

// Each line is cut to kReplyTextLimit bytes on its own, so one long line does not shorten the
// others.
void WriteLines(ByteSink& sink, const std::vector<std::string>& lines) {
    sink.WriteU32(static_cast<uint32_t>(lines.size()));
    for (const std::string& line : lines) sink.WriteString16(line, kReplyTextLimit);
}

bool ReadLines(ByteSource& source, std::vector<std::string>& lines) {
    lines.clear();
    uint32_t count;
    // Every line takes its two length bytes at least.
    if (!source.ReadU32(count) || !source.CanHold(count, 2)) return false;
    // The check above bounds this: 100 lines need at least 200 bytes left, so a large count in a
    // short reply makes no strings.
    lines.resize(count);
    for (std::string& line : lines) {
        if (!source.ReadString16Cut(line, kReplyTextLimit)) return false;
    }
    return true;
}

}  // namespace

// The permissions, the in-use byte and the holder come ahead of the fields. EncodeFields writes
// the rest, so it can also be used without these three.
void LoadEditDefectReply::Encode(ByteSink& sink) const {
    sink.WriteU16(listPermissions);
    sink.WriteU8(inUse);
    sink.WriteString16(holder, kReplyTextLimit);
    EncodeFields(sink);
}

// Neither withEntry nor withEvent is written, so the reader has to arrive at the same values by
// other means, or it reads the following fields from the wrong place.
void LoadEditDefectReply::EncodeFields(ByteSink& sink) const {
    sink.WriteString16(number, kReplyTextLimit);
    sink.WriteString16(summary, kReplyTextLimit);
    sink.WriteString16(status, kReplyTextLimit);
    disposition.Encode(sink);
    enteredBy.Encode(sink);
    sink.WriteString16(enteredDate, kReplyTextLimit);
    sink.WriteString16(reference, kReplyTextLimit);
    type.Encode(sink);
    priority.Encode(sink);
    product.Encode(sink);
    component.Encode(sink);
    severity.Encode(sink);
    sink.WriteU16(eventButtons);
    WriteLines(sink, reportedBy);
    // The description, steps and hardware below go out up to a String16's full length; the date
    // and version are cut to the reply limit.
    if (withEntry) {
        entry.foundBy.Encode(sink);
        sink.WriteString16(entry.foundDate, kReplyTextLimit);
        sink.WriteString16(entry.foundVersion, kReplyTextLimit);
        sink.WriteString16(entry.description);
        entry.reproducibility.Encode(sink);
        sink.WriteString16(entry.steps);
        entry.testConfig.Encode(sink);
        sink.WriteString16(entry.hardware);
    }
    WriteLines(sink, history);
    if (withEvent) {
        // Written here because DefectEventFields::Encode leaves its type out.
        sink.WriteU16(event.eventType);
        event.Encode(sink);
    }
    sink.WriteString16(workaround);
    available.Encode(sink);
    notified.Encode(sink);
}

// withEntry and withEvent are set by the caller beforehand, to match what was asked for. On
// failure the reply may be partly filled.
bool LoadEditDefectReply::Decode(ByteSource& source) {
    // Saved because the reset below would replace them with their defaults.
    const bool entryWanted = withEntry;
    const bool eventWanted = withEvent;
    *this = LoadEditDefectReply();
    withEntry = entryWanted;
    withEvent = eventWanted;
    if (!source.ReadU16(listPermissions) || !source.ReadU8(inUse) ||
        !source.ReadString16Cut(holder, kReplyTextLimit)) {
        return false;
    }
    // False keeps the caller's withEntry rather than working it out from the reported-by lines.
    return DecodeFields(source, false);
}

// With entryWhenReported the reply itself decides whether an entry follows; otherwise withEntry is
// used as it stands. withEvent is the caller's choice in both cases. Called directly, this resets
// nothing, so values from an earlier decode stay in the parts that are not read.
bool LoadEditDefectReply::DecodeFields(ByteSource& source, bool entryWhenReported) {
    if (!source.ReadString16Cut(number, kReplyTextLimit) ||
        !source.ReadString16Cut(summary, kReplyTextLimit) || !source.ReadString16Cut(status, kReplyTextLimit) ||
        !disposition.Decode(source) || !enteredBy.Decode(source) ||
        !source.ReadString16Cut(enteredDate, kReplyTextLimit) || !source.ReadString16Cut(reference, kReplyTextLimit) ||
        !type.Decode(source) || !priority.Decode(source) || !product.Decode(source) || !component.Decode(source) ||
        !severity.Decode(source) || !source.ReadU16(eventButtons) || !ReadLines(source, reportedBy)) {
        return false;
    }
    // Must stand between reading the reported-by lines and reading the entry: one line or more
    // means an entry follows, an empty list means none.
    if (entryWhenReported) withEntry = !reportedBy.empty();
    if (withEntry &&
        (!entry.foundBy.Decode(source) || !source.ReadString16Cut(entry.foundDate, kReplyTextLimit) ||
         !source.ReadString16Cut(entry.foundVersion, kReplyTextLimit) ||
         !source.ReadString16Cut(entry.description, kString16Max) || !entry.reproducibility.Decode(source) ||
         !source.ReadString16Cut(entry.steps, kString16Max) || !entry.testConfig.Decode(source) ||
         !source.ReadString16Cut(entry.hardware, kString16Max))) {
        return false;
    }
    if (!ReadLines(source, history)) return false;
    // The type has to be in place before event.Decode, which keeps it and chooses the fields by
    // it.
    if (withEvent && (!source.ReadU16(event.eventType) || !event.Decode(source))) return false;
    return source.ReadString16Cut(workaround, kString16Max) && available.Decode(source) && notified.Decode(source);
}

void EditDefectActionRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU32(recordId);
    sink.WriteU32(reportedBy);
    sink.WriteU32(event);
}

bool EditDefectActionRequest::Decode(ByteSource& source) {
    return source.ReadU32(cookie) && source.ReadU32(recordId) && source.ReadU32(reportedBy) && source.ReadU32(event);
}

// Here the type travels ahead of the fields, so the reader need not know it beforehand.
void EditDefectActionReply::Encode(ByteSink& sink) const {
    sink.WriteU16(listPermissions);
    sink.WriteU16(fields.eventType);
    fields.Encode(sink);
}

bool EditDefectActionReply::Decode(ByteSource& source) {
    fields = DefectEventFields();
    // The chain's order matters: the type read in the second step steers fields.Decode in the
    // third.
    return source.ReadU16(listPermissions) && source.ReadU16(fields.eventType) && fields.Decode(source);
}

void DeleteDefectActionRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU32(recordId);
    sink.WriteU32(event);
}

bool DeleteDefectActionRequest::Decode(ByteSource& source) {
    return source.ReadU32(cookie) && source.ReadU32(recordId) && source.ReadU32(event);
}

void DeleteDefectActionReply::Encode(ByteSink& sink) const { sink.WriteU8(done); }

bool DeleteDefectActionReply::Decode(ByteSource& source) { return source.ReadU8(done); }

void SaveDefectActionRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU16(eventType);
    WriteIdList(sink, recordIds);
    sink.WriteU32(event);
    sink.WriteU8(mode);
    sink.WriteU16(store);
    record.Encode(sink);
}

bool SaveDefectActionRequest::Decode(ByteSource& source) { return DecodeHead(source) && DecodeTail(source); }

// The event type belongs to the head, so it is known before the ids and the record are read.
bool SaveDefectActionRequest::DecodeHead(ByteSource& source) {
    return source.ReadU32(cookie) && source.ReadU16(eventType);
}

bool SaveDefectActionRequest::DecodeTail(ByteSource& source) {
    // The limit on ids is given only when reading; Encode sends the list as it is.
    return ReadIdList(source, recordIds, kMaxEventRecords) && source.ReadU32(event) && source.ReadU8(mode) &&
           source.ReadU16(store) && record.Decode(source);
}

void AddDefectActionRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU16(eventType);
    WriteIdList(sink, recordIds);
}

bool AddDefectActionRequest::Decode(ByteSource& source) { return DecodeHead(source) && DecodeTail(source); }

bool AddDefectActionRequest::DecodeHead(ByteSource& source) {
    return source.ReadU32(cookie) && source.ReadU16(eventType);
}

bool AddDefectActionRequest::DecodeTail(ByteSource& source) { return ReadIdList(source, recordIds, kMaxEventRecords); }

// The event type is not sent. It was named in the request, and the one who asked has to remember
// it.
void AddDefectActionReply::Encode(ByteSink& sink) const {
    sink.WriteU16(listPermissions);
    WriteIdList(sink, recordIds);
    fields.Encode(sink);
}

// Set fields.eventType to the request's type before calling: nothing here fills it in, and
// fields.Decode uses it to choose what to read after the notes.
bool AddDefectActionReply::Decode(ByteSource& source) {
    return source.ReadU16(listPermissions) && ReadIdList(source, recordIds, kMaxEventRecords) && fields.Decode(source);
}

}  // namespace wire
