// The e-mail templates the notices are made from: six kinds, each a subject and a body with
// placeholders ("%DNUM%", "%CHNG%"), kept in the project file as the 'etmp' record whose id is
// the kind, and built in as defaults for a project that has none of its own.
//
//   std::string subject, body;
//   if (LoadMailTemplate(document, kMailTemplateChanged, subject, body)) { ... expand ... }
//
// Record (and default) form, big-endian: u16 version 1 (not checked when read), the subject and
// the body each a u16 length and that many bytes. Lines end in a single CR. A record that cannot
// be read whole counts as missing: the default is taken.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CDBDoc;

// The kinds, each also the record id of its 'etmp' record.
enum MailTemplateKind : int {
    kMailTemplateAcknowledgement = 1,
    kMailTemplateAssignment = 2,
    kMailTemplateChanged = 3,
    kMailTemplateAdded = 4,
    kMailTemplateMerged = 5,
    kMailTemplateRenumbered = 6,
};

struct MailTemplateKindRow {
    int kind;
    std::string_view name;         // at most 63
    std::string_view description;  // at most 127
    uint32_t recordId;
    int defaultResource;
};

// The six kinds in kind order.
std::span<const MailTemplateKindRow> MailTemplateKinds();
// The row of kind; null outside 1..6.
const MailTemplateKindRow* FindMailTemplateKind(int kind);

// The built-in text of a default template (resources/mail/<id>.txt): the subject, a CR, the
// body. Nothing for an id that has none. Defined by the generated source.
std::optional<std::string_view> DefaultMailTemplate(int resourceId);

// The subject and body of kind: the project's 'etmp' record, else the default. False, both
// empty, for a kind outside 1..6.
bool LoadMailTemplate(CDBDoc& document, int kind, std::string& subject, std::string& body);
// Stores subject and body as kind's 'etmp' record, replacing the old one; true when the record
// store reports success. Texts longer than the 32,767 bytes a record holds are cut.
bool SaveMailTemplate(CDBDoc& document, int kind, std::string_view subject, std::string_view body);

// The record form of a template, and back; false when bytes is not a whole record.
std::vector<uint8_t> MailTemplateRecord(std::string_view subject, std::string_view body);
bool ParseMailTemplateRecord(std::span<const uint8_t> bytes, std::string& subject, std::string& body);
