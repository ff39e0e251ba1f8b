/*
 * Converts the Load replies of the user, customer and test configuration pages to and from bytes.
 * Each reply starts with the same header, written and read by the helpers below, and then nests
 * the shared person and configuration blocks among its own fields. No field is labelled at this
 * level, so position alone tells them apart and both directions must keep one order. Each Decode
 * resets its object first, so after a failed read the fields not yet reached hold their defaults.
 */
#include "wire/RecordPageMessages.h"

namespace wire {

namespace {

// The least a history row takes: five empty texts.
constexpr size_t kHistoryRowBytes = 5 * 2;

void WriteText(ByteSink& sink, const std::string& text) { sink.WriteString16(text, kReplyTextLimit); }

bool ReadText(ByteSource& source, std::string& text) {
    return source.ReadString16Cut(text, kReplyTextLimit);
}

// Shared by the three page replies, so that their headers cannot drift apart; ReadHeader mirrors
// the order.
void WriteHeader(ByteSink& sink, uint16_t listPermissions, uint8_t inUse, const std::string& holder) {
    sink.WriteU16(listPermissions);
    sink.WriteU8(inUse);
    WriteText(sink, holder);
}

bool ReadHeader(ByteSource& source, uint16_t& listPermissions, uint8_t& inUse, std::string& holder) {
    return source.ReadU16(listPermissions) && source.ReadU8(inUse) && ReadText(source, holder);
}

}  // namespace

void ConfigurationFields::Encode(ByteSink& sink) const {
    // The list holds pointers to the members in travelling order. Decode repeats the same eleven,
    // and there the pointers let the loop fill the members themselves and not copies.
    for (const std::string* text : {&model, &brand, &osType, &osVersion, &cpuType, &cpuSpeed, &ram,
                                    &rom, &video, &diskType, &diskSize}) {
        WriteText(sink, *text);
    }
    // From here flags and texts alternate. A model text travels even when its flag is 0, so the
    // layout does not depend on the flags.
    sink.WriteU16(multipleMonitors);
    sink.WriteU16(hasCdRom);
    WriteText(sink, cdRomModel);
    sink.WriteU16(hasModem);
    WriteText(sink, modemModel);
    sink.WriteU16(hasPrinter);
    WriteText(sink, printerModel);
    sink.WriteU16(hasScanner);
    WriteText(sink, scannerModel);
    WriteText(sink, otherHardware);
}

bool ConfigurationFields::Decode(ByteSource& source) {
    *this = ConfigurationFields();
    for (std::string* text : {&model, &brand, &osType, &osVersion, &cpuType, &cpuSpeed, &ram, &rom,
                              &video, &diskType, &diskSize}) {
        if (!ReadText(source, *text)) return false;
    }
    return source.ReadU16(multipleMonitors) && source.ReadU16(hasCdRom) &&
           ReadText(source, cdRomModel) && source.ReadU16(hasModem) && ReadText(source, modemModel) &&
           source.ReadU16(hasPrinter) && ReadText(source, printerModel) &&
           source.ReadU16(hasScanner) && ReadText(source, scannerModel) &&
           ReadText(source, otherHardware);
}

void PersonFields::Encode(ByteSink& sink) const {
    WriteText(sink, firstName);
    WriteText(sink, lastName);
    WriteText(sink, loginName);
    WriteText(sink, password);
    // Each option list sits just before the text it belongs with, phone type before phone and
    // e-mail type before address; Decode relies on that interleaving.
    group.Encode(sink);
    phoneType1.Encode(sink);
    WriteText(sink, phone1);
    phoneType2.Encode(sink);
    WriteText(sink, phone2);
    emailType.Encode(sink);
    WriteText(sink, email);
}

bool PersonFields::Decode(ByteSource& source) {
    *this = PersonFields();
    return ReadText(source, firstName) && ReadText(source, lastName) && ReadText(source, loginName) &&
           ReadText(source, password) && group.Decode(source) && phoneType1.Decode(source) &&
           ReadText(source, phone1) && phoneType2.Decode(source) && ReadText(source, phone2) &&
           emailType.Decode(source) && ReadText(source, email);
}

void UserPageReply::Encode(ByteSink& sink) const {
    WriteHeader(sink, listPermissions, inUse, holder);
    person.Encode(sink);
    sink.WriteU32(notification);
    filter.Encode(sink);
    configuration.Encode(sink);
    // The note has its own, larger limit and so does not go through WriteText, which would cut it
    // to kReplyTextLimit.
    sink.WriteString16(note, kPersonNoteLimit);
    // Nine texts go out whatever the vector holds, because no count travels. With 7 entries the
    // last two are sent empty; with 10 the tenth is left out.
    for (size_t i = 0; i < 9; ++i) {
        WriteText(sink, i < statistics.size() ? statistics[i] : std::string());
    }
}

bool UserPageReply::Decode(ByteSource& source) {
    *this = UserPageReply();
    if (!ReadHeader(source, listPermissions, inUse, holder) || !person.Decode(source) ||
        !source.ReadU32(notification) || !filter.Decode(source) || !configuration.Decode(source) ||
        !source.ReadString16Cut(note, kPersonNoteLimit)) {
        return false;
    }
    // Sized to the fixed nine that Encode writes, so a decoded reply has nine entries even where
    // some were empty.
    statistics.resize(9);
    for (std::string& text : statistics) {
        if (!ReadText(source, text)) return false;
    }
    return true;
}

void CustomerPageReply::Encode(ByteSink& sink) const {
    WriteHeader(sink, listPermissions, inUse, holder);
    person.Encode(sink);
    WriteText(sink, company);
    sink.WriteU16(betaSite);
    WriteText(sink, address);
    configuration.Encode(sink);
    sink.WriteString16(note, kPersonNoteLimit);
    WriteText(sink, reportedText);
    WriteText(sink, lastReported);
    // The history is the one part of this reply with a count of its own at this level. Its rows
    // come last, each as five texts in the order that Decode repeats.
    sink.WriteU32(static_cast<uint32_t>(history.size()));
    for (const HistoryRow& row : history) {
        for (const std::string* text : {&row.number, &row.dateFound, &row.summary, &row.reference,
                                        &row.status}) {
            WriteText(sink, *text);
        }
    }
}

bool CustomerPageReply::Decode(ByteSource& source) {
    *this = CustomerPageReply();
    uint32_t count = 0;
    if (!ReadHeader(source, listPermissions, inUse, holder) || !person.Decode(source) ||
        !ReadText(source, company) || !source.ReadU16(betaSite) || !ReadText(source, address) ||
        !configuration.Decode(source) || !source.ReadString16Cut(note, kPersonNoteLimit) ||
        !ReadText(source, reportedText) || !ReadText(source, lastReported) ||
        !source.ReadU32(count) || !source.CanHold(count, kHistoryRowBytes)) {
        return false;
    }
    // The count has already passed CanHold at ten bytes a row, so 3 rows needed 30 bytes left in
    // the source. Resizing before that test would let a false count reserve memory for rows that
    // never arrive.
    history.resize(count);
    for (HistoryRow& row : history) {
        for (std::string* text : {&row.number, &row.dateFound, &row.summary, &row.reference,
                                  &row.status}) {
            if (!ReadText(source, *text)) return false;
        }
    }
    return true;
}

void TestConfigPageReply::Encode(ByteSink& sink) const {
    WriteHeader(sink, listPermissions, inUse, holder);
    WriteText(sink, name);
    configuration.Encode(sink);
}

// A new configuration's page and a stored one's share this layout; nothing in the bytes says which
// it is.
bool TestConfigPageReply::Decode(ByteSource& source) {
    *this = TestConfigPageReply();
    return ReadHeader(source, listPermissions, inUse, holder) && ReadText(source, name) &&
           configuration.Decode(source);
}

}  // namespace wire
