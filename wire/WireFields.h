// The composite fields of the gateway protocol: the option list that fills a choice box, and the
// tagged record that carries a form's fields to a record.
#pragma once

#include "wire/ByteStream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wire {

// The longest entry text of an OptionList: its length travels in one byte.
inline constexpr size_t kOptionTextLimit = 255;

// A choice list: u32 count, u32 selected id, then per entry u32 id, u8 length and the text. The
// selected id names the entry shown as chosen and need not be among the entries.
struct OptionList {
    struct Entry {
        uint32_t id = 0;
        std::string text;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    uint32_t selectedId = 0;
    std::vector<Entry> entries;

    // Texts longer than an entry holds go cut at a character boundary.
    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);

    friend bool operator==(const OptionList&, const OptionList&) = default;
};

// A list of choices of which any may be chosen: u32 count, then per entry u32 id, u16 flag (not 0:
// chosen), u8 length and the text. Entry texts are held to kOptionTextLimit as an OptionList's.
struct FlaggedOptionList {
    struct Entry {
        uint32_t id = 0;
        uint16_t flag = 0;
        std::string text;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    std::vector<Entry> entries;

    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);

    friend bool operator==(const FlaggedOptionList&, const FlaggedOptionList&) = default;
};

// The longest value of a TaggedRecord field: its length is read as a signed 16-bit number.
inline constexpr size_t kTaggedValueLimit = 0x7FFF;

inline constexpr uint32_t kTaggedRecordMarker = 0x2A2A2A2A;  // "****"

// A list of record ids: u32 count, then the ids as u32. The reader refuses a count above limit
// before it waits for the ids, and takes room for them only once they are all there.
void WriteIdList(ByteSink& sink, const std::vector<uint32_t>& ids);
bool ReadIdList(ByteSource& source, std::vector<uint32_t>& ids, uint32_t limit);

// A record's fields by tag: the marker "****", per field its four-character tag in reading order, a
// u16 length and the value, then "****" again.
//
// A record whose first four bytes are not the marker carries no field: the reader takes those four
// bytes and goes on as though the record were empty (opened is then false, and lead holds them). A length of 0x8000 or
// more fails as refused; the reader never reserves more than the bytes it has.
struct TaggedRecord {
    struct Field {
        uint32_t tag = 0;
        std::string value;

        friend bool operator==(const Field&, const Field&) = default;
    };

    bool opened = true;
    uint32_t lead = 0;  // the four bytes in place of the marker, when not opened
    std::vector<Field> fields;

    // Values longer than a field holds go cut at a character boundary. A record that is not opened
    // writes lead in place of the marker (0 when lead is the marker itself) and nothing more.
    void Encode(ByteSink& sink) const;
    bool Decode(ByteSource& source);

    friend bool operator==(const TaggedRecord&, const TaggedRecord&) = default;
};

}  // namespace wire
