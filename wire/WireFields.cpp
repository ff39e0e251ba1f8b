/*
 * Codes the field groups that messages embed: id lists, option lists and the tagged record. The
 * lists start with a count, which the readers test with CanHold before making room for entries; an
 * opened tagged record has no count and ends at a second marker. Texts are cut at a character
 * boundary before their length is written, so that the length and the bytes agree.
 */
#include "wire/WireFields.h"

#include "platform/Utf8.h"

namespace wire {

namespace {

// id, length byte: the least an option entry takes.
constexpr size_t kOptionEntryMinBytes = 5;

}  // namespace

void WriteIdList(ByteSink& sink, const std::vector<uint32_t>& ids) {
    sink.WriteU32(static_cast<uint32_t>(ids.size()));
    for (const uint32_t id : ids) sink.WriteU32(id);
}

bool ReadIdList(ByteSource& source, std::vector<uint32_t>& ids, uint32_t limit) {
    ids.clear();
    uint32_t count = 0;
    if (!source.ReadU32(count)) return false;
    if (count > limit) return source.Refuse();
    // At 4 bytes an id, 3 ids need 12 more bytes; testing first keeps a false count from sizing
    // the vector.
    if (!source.CanHold(count, 4)) return false;
    ids.resize(count);
    for (uint32_t& id : ids) {
        if (!source.ReadU32(id)) return false;
    }
    return true;
}

void OptionList::Encode(ByteSink& sink) const {
    sink.WriteU32(static_cast<uint32_t>(entries.size()));
    sink.WriteU32(selectedId);
    for (const Entry& entry : entries) {
        // The size goes out in one byte, so kOptionTextLimit must stay within 255.
        const std::string_view text = platform::CutAtCharBoundary(entry.text, kOptionTextLimit);
        sink.WriteU32(entry.id);
        sink.WriteU8(static_cast<uint8_t>(text.size()));
        sink.WriteBytes(text);
    }
}

bool OptionList::Decode(ByteSource& source) {
    entries.clear();
    uint32_t count;
    if (!source.ReadU32(count) || !source.ReadU32(selectedId)) return false;
    // An entry with an empty text takes 5 bytes, so a count of 10 needs at least 50.
    if (!source.CanHold(count, kOptionEntryMinBytes)) return false;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        Entry entry;
        uint8_t length;
        if (!source.ReadU32(entry.id) || !source.ReadU8(length) || !source.ReadBytes(length, entry.text)) {
            return false;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

void FlaggedOptionList::Encode(ByteSink& sink) const {
    sink.WriteU32(static_cast<uint32_t>(entries.size()));
    for (const Entry& entry : entries) {
        const std::string_view text = platform::CutAtCharBoundary(entry.text, kOptionTextLimit);
        sink.WriteU32(entry.id);
        sink.WriteU16(entry.flag);
        sink.WriteU8(static_cast<uint8_t>(text.size()));
        sink.WriteBytes(text);
    }
}

bool FlaggedOptionList::Decode(ByteSource& source) {
    entries.clear();
    uint32_t count;
    if (!source.ReadU32(count)) return false;
    // id, flag, length byte: the least a flagged entry takes.
    if (!source.CanHold(count, kOptionEntryMinBytes + 2)) return false;
    // The flag makes the minimum 7 bytes, so 10 entries needed 70 to get this far.
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        Entry entry;
        uint8_t length;
        if (!source.ReadU32(entry.id) || !source.ReadU16(entry.flag) || !source.ReadU8(length) ||
            !source.ReadBytes(length, entry.text)) {
            return false;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

void TaggedRecord::Encode(ByteSink& sink) const {
    if (!opened) {
        // A lead equal to the marker would read back as an opened record, so 0 goes out instead.
        sink.WriteTag(lead == kTaggedRecordMarker ? 0 : lead);
        return;
    }
    sink.WriteTag(kTaggedRecordMarker);
    for (const Field& field : fields) {
        const std::string_view value = platform::CutAtCharBoundary(field.value, kTaggedValueLimit);
        // A field's tag must not be the marker, which the reader takes as the end of the record.
        sink.WriteTag(field.tag);
        sink.WriteU16(static_cast<uint16_t>(value.size()));
        sink.WriteBytes(value);
    }
    sink.WriteTag(kTaggedRecordMarker);
}

bool TaggedRecord::Decode(ByteSource& source) {
    fields.clear();
    uint32_t marker;
    if (!source.ReadTag(marker)) return false;
    opened = marker == kTaggedRecordMarker;
    lead = opened ? 0 : marker;
    // Another first tag is no failure: the record has no fields, and lead keeps the tag.
    if (!opened) return true;
    for (;;) {
        uint32_t tag;
        if (!source.ReadTag(tag)) return false;
        if (tag == kTaggedRecordMarker) return true;
        std::string value;
        // One above the writer's limit, since ReadString16 takes only texts shorter than the limit
        // it is given.
        if (!source.ReadString16(value, kTaggedValueLimit + 1)) return false;
        // Fields stay in wire order, and a repeated tag adds another entry.
        fields.push_back({tag, std::move(value)});
    }
}

}  // namespace wire
