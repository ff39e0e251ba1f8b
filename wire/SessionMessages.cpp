/*
 * Turns the session commands' fields into bytes and back, in the same order on both sides. Request
 * texts are read with ReadString16, which refuses one that reaches its limit, while reply texts
 * are read with ReadString16Cut, which shortens them instead. No Decode here resets its object
 * first, so a false result can leave it partly filled, with the fields after the failed read as
 * they were. SaveEditPrefsRequest alone can be read in two steps, so that the session is checked
 * between them.
 */
#include "wire/SessionMessages.h"

namespace wire {

void LoginRequest::Encode(ByteSink& sink) const {
    // Each text is written with one less than the reader's limit, because a String16 must be
    // shorter than that: with a limit of 33, 32 bytes is the longest name that reads back.
    sink.WriteString16(project, kProjectNameLimit - 1);
    sink.WriteString16(userName, kLoginNameLimit - 1);
    sink.WriteString16(password, kLoginPasswordLimit - 1);
}

bool LoginRequest::Decode(ByteSource& source) {
    return source.ReadString16(project, kProjectNameLimit) && source.ReadString16(userName, kLoginNameLimit) &&
           source.ReadString16(password, kLoginPasswordLimit);
}

void LoginReply::Encode(ByteSink& sink) const { sink.WriteU32(cookie); }

bool LoginReply::Decode(ByteSource& source) { return source.ReadU32(cookie); }

void DefectStatusRequest::Encode(ByteSink& sink) const {
    sink.WriteString16(projectPath, kProjectNameLimit - 1);
    sink.WriteString16(userName, kLoginNameLimit - 1);
    sink.WriteString16(password, kLoginPasswordLimit - 1);
    sink.WriteU32(defectNumber);
}

bool DefectStatusRequest::Decode(ByteSource& source) {
    // A path of 127 bytes is the longest accepted; one of 128 fails the request before the user
    // name is read.
    return source.ReadString16(projectPath, kProjectNameLimit) && source.ReadString16(userName, kLoginNameLimit) &&
           source.ReadString16(password, kLoginPasswordLimit) && source.ReadU32(defectNumber);
}

void DefectStatusReply::Encode(ByteSink& sink) const {
    sink.WriteString16(status, kReplyTextLimit);
    sink.WriteString16(workaround, kReplyTextLimit);
}

bool DefectStatusReply::Decode(ByteSource& source) {
    return source.ReadString16Cut(status, kReplyTextLimit) && source.ReadString16Cut(workaround, kReplyTextLimit);
}

void UseFilterRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU32(filterId);
}

bool UseFilterRequest::Decode(ByteSource& source) { return source.ReadU32(cookie) && source.ReadU32(filterId); }

void LogoutRequest::Encode(ByteSink& sink) const { sink.WriteU32(cookie); }

bool LogoutRequest::Decode(ByteSource& source) { return source.ReadU32(cookie); }

void DefectIDToRecordIDRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    sink.WriteU32(defectNumber);
}

bool DefectIDToRecordIDRequest::Decode(ByteSource& source) {
    return source.ReadU32(cookie) && source.ReadU32(defectNumber);
}

void RecordIdReply::Encode(ByteSink& sink) const { sink.WriteU32(recordId); }

bool RecordIdReply::Decode(ByteSource& source) { return source.ReadU32(recordId); }

void LoadEditPrefsRequest::Encode(ByteSink& sink) const { sink.WriteU32(cookie); }

bool LoadEditPrefsRequest::Decode(ByteSource& source) { return source.ReadU32(cookie); }

void LoadEditPrefsReply::Encode(ByteSink& sink) const {
    sink.WriteU16(listPermissions);
    sink.WriteString16(password, kReplyTextLimit);
    sink.WriteU16(rowsPerPage);
    sink.WriteU32(notifyFlags);
    filters.Encode(sink);
}

bool LoadEditPrefsReply::Decode(ByteSource& source) {
    // The filter list carries its own count, so nothing here has to say how long it is.
    return source.ReadU16(listPermissions) && source.ReadString16Cut(password, kReplyTextLimit) &&
           source.ReadU16(rowsPerPage) && source.ReadU32(notifyFlags) && filters.Decode(source);
}

void SaveEditPrefsRequest::Encode(ByteSink& sink) const {
    sink.WriteU32(cookie);
    // An empty password is still sent, as a text of length 0; leaving it out would shift the
    // fields after it.
    sink.WriteString16(password, kPrefsPasswordLimit - 1);
    sink.WriteU16(rowsPerPage);
    sink.WriteU32(notifyFlags);
    sink.WriteU32(defaultFilterId);
}

bool SaveEditPrefsRequest::Decode(ByteSource& source) { return DecodeHead(source) && DecodeTail(source); }

// Leaves the source at the password's length, where DecodeTail has to pick up.
bool SaveEditPrefsRequest::DecodeHead(ByteSource& source) { return source.ReadU32(cookie); }

bool SaveEditPrefsRequest::DecodeTail(ByteSource& source) {
    // The values that mean keep, an empty password and kKeepRowsPerPage, pass through like others;
    // the numbers are not range checked here.
    return source.ReadString16(password, kPrefsPasswordLimit) && source.ReadU16(rowsPerPage) &&
           source.ReadU32(notifyFlags) && source.ReadU32(defaultFilterId);
}

void GetListPermissionsRequest::Encode(ByteSink& sink) const { sink.WriteU32(cookie); }

bool GetListPermissionsRequest::Decode(ByteSource& source) { return source.ReadU32(cookie); }

void ListPermissionsReply::Encode(ByteSink& sink) const { sink.WriteU16(listPermissions); }

bool ListPermissionsReply::Decode(ByteSource& source) { return source.ReadU16(listPermissions); }

}  // namespace wire
