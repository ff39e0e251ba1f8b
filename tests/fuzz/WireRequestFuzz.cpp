// Decodes the input as one message of the gateway protocol and checks what every decoder promises.
// The first byte picks the message (a request, a reply or a bare field reader), the rest is what
// arrived on the connection. A broken promise stops the run at once (__builtin_trap), beside what
// AddressSanitizer and UndefinedBehaviorSanitizer catch on their own:
//  - a decoder reports failure exactly when its source failed, never both missing and refused;
//  - it allocates in proportion to the bytes it was given, never to a count it read;
//  - the bytes it took, cut short, read as missing: a refusal never waits for bytes not yet there;
//  - decoding into a message that already holds one gives the same message;
//  - DecodeHead then DecodeTail read what Decode reads;
//  - what it decoded encodes back to the very bytes it took. Replies read their texts cut to what
//    the gateway keeps, so theirs encode back no longer, and decode to the same message again.
#include "platform/Utf8.h"
#include "wire/BulkMessages.h"
#include "wire/DefectMessages.h"
#include "wire/DefectToolMessages.h"
#include "wire/GroupMessages.h"
#include "wire/ListMessages.h"
#include "wire/FilterMessages.h"
#include "wire/RecordEditMessages.h"
#include "wire/ReportBugMessages.h"
#include "wire/ReportMessages.h"
#include "wire/SessionMessages.h"
#include "wire/ToDoMessages.h"
#include "wire/WireFields.h"

#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

using Bytes = std::span<const uint8_t>;

void Check(bool promise) {
    if (!promise) __builtin_trap();
}

// Bytes allocated on this thread while counting is on, told by the sanitizer's allocator, so that
// new and delete stay checked.
thread_local bool tCounting = false;
thread_local size_t tAllocated = 0;

void OnAllocate(const volatile void*, size_t size) {
    if (tCounting) tAllocated += size;
}
void OnFree(const volatile void*) {}

// The most a decoder may allocate per input byte: the costliest makes a 32-byte string for each
// 2-byte length it may read, and a growing vector allocates its final room twice over at most.
constexpr size_t kAllocationPerByte = 32;
constexpr size_t kAllocationSlack = 256;

// A String16 read under a limit that the input picks first, as a u32.
struct LimitedString16 {
    uint32_t limit = 0;
    std::string text;

    void Encode(wire::ByteSink& sink) const {
        sink.WriteU32(limit);
        sink.WriteString16(text);
    }
    bool Decode(wire::ByteSource& source) {
        if (!source.ReadU32(limit) || !source.ReadString16(text, limit)) return false;
        Check(text.size() < limit);
        return true;
    }
    friend bool operator==(const LimitedString16&, const LimitedString16&) = default;
};

// A String16 read whole and kept cut to a length that the input picks first, as a u16.
struct CutString16 {
    uint16_t keep = 0;
    std::string text;

    void Encode(wire::ByteSink& sink) const {
        sink.WriteU16(keep);
        sink.WriteString16(text);
    }
    bool Decode(wire::ByteSource& source) {
        if (!source.ReadU16(keep)) return false;
        wire::ByteSource ahead = source;
        std::string whole;
        if (!source.ReadString16Cut(text, keep)) return false;
        Check(ahead.ReadString16(whole, wire::kString16Max + 1));
        // What is kept begins the text, fits, is all of it when it all fits, and splits no character.
        Check(whole.starts_with(text) && text.size() <= keep);
        Check(whole.size() > keep || text == whole);
        Check(!platform::IsValidUtf8(whole) || platform::IsValidUtf8(text));
        return true;
    }
    friend bool operator==(const CutString16&, const CutString16&) = default;
};

// The layout of the defect list's page.
struct DefectListReply : wire::ListReply {
    DefectListReply() { defects = true; }
};

enum class Encoding {
    Canonical,  // encodes back to the bytes it was decoded from
    CutTexts,   // its texts may have been cut when read: encodes back no longer
};

struct Decoded {
    bool ok = false;
    bool missing = false;
    bool refused = false;
    size_t consumed = 0;
};

template <typename Message>
Decoded DecodeInto(Message& message, Bytes bytes) {
    wire::ByteSource source(bytes);
    Decoded result;
    result.ok = message.Decode(source);
    result.missing = source.Missing();
    result.refused = source.Refused();
    result.consumed = source.Consumed();
    Check(result.ok != source.Failed() && !(result.missing && result.refused));
    return result;
}

template <typename Message>
std::vector<uint8_t> Encoded(const Message& message) {
    wire::ByteSink sink;
    message.Encode(sink);
    return sink.Take();
}

template <typename Message, Encoding kEncoding>
void CheckMessage(Bytes bytes) {
    Message message;
    tAllocated = 0;
    tCounting = true;
    const Decoded decoded = DecodeInto(message, bytes);
    tCounting = false;
    Check(tAllocated <= kAllocationPerByte * bytes.size() + kAllocationSlack);

    // Cut short: the last byte taken, or half of what failed.
    const size_t cut = decoded.ok ? decoded.consumed - 1 : bytes.size() / 2;
    if (cut < bytes.size()) {
        Message part;
        const Decoded partly = DecodeInto(part, bytes.first(cut));
        Check(!partly.ok && (partly.missing || decoded.refused));
    }
    if (!decoded.ok) return;

    Message again = message;
    const Decoded twice = DecodeInto(again, bytes);
    Check(twice.ok && twice.consumed == decoded.consumed && again == message);

    if constexpr (requires(Message m, wire::ByteSource s) { m.DecodeHead(s); }) {
        Message split;
        wire::ByteSource source(bytes);
        Check(split.DecodeHead(source) && split.DecodeTail(source));
        Check(source.Consumed() == decoded.consumed && split == message);
    }

    const std::vector<uint8_t> encoded = Encoded(message);
    const Bytes taken = bytes.first(decoded.consumed);
    if constexpr (kEncoding == Encoding::Canonical) {
        Check(std::ranges::equal(encoded, taken));
    } else {
        Check(encoded.size() < taken.size() || std::ranges::equal(encoded, taken));
    }
    Message back;
    const Decoded redecoded = DecodeInto(back, encoded);
    Check(redecoded.ok && redecoded.consumed == encoded.size() && back == message);
}

using MessageCheck = void (*)(Bytes);

// The seeds in tests/fuzz/corpus name their message by its place here: add new ones at the end.
constexpr MessageCheck kMessages[] = {
    // Requests.
    CheckMessage<wire::LoginRequest, Encoding::Canonical>,
    CheckMessage<wire::DefectStatusRequest, Encoding::Canonical>,
    CheckMessage<wire::UseFilterRequest, Encoding::Canonical>,
    CheckMessage<wire::LogoutRequest, Encoding::Canonical>,
    CheckMessage<wire::DefectIDToRecordIDRequest, Encoding::Canonical>,
    CheckMessage<wire::LoadEditPrefsRequest, Encoding::Canonical>,
    CheckMessage<wire::SaveEditPrefsRequest, Encoding::Canonical>,
    CheckMessage<wire::GetListPermissionsRequest, Encoding::Canonical>,
    CheckMessage<wire::DefectsRequest, Encoding::Canonical>,
    CheckMessage<wire::RecordListRequest, Encoding::Canonical>,
    CheckMessage<wire::LoadEditColHeadRequest, Encoding::Canonical>,
    CheckMessage<wire::SaveColumnHeadingsRequest, Encoding::Canonical>,
    CheckMessage<wire::SortOnColumnRequest, Encoding::Canonical>,
    // Replies.
    CheckMessage<wire::LoginReply, Encoding::Canonical>,
    CheckMessage<wire::DefectStatusReply, Encoding::CutTexts>,
    CheckMessage<wire::RecordIdReply, Encoding::Canonical>,
    CheckMessage<wire::LoadEditPrefsReply, Encoding::CutTexts>,
    CheckMessage<wire::ListPermissionsReply, Encoding::Canonical>,
    CheckMessage<wire::ListReply, Encoding::CutTexts>,
    CheckMessage<DefectListReply, Encoding::CutTexts>,
    CheckMessage<wire::LoadEditColHeadReply, Encoding::CutTexts>,
    // Fields.
    CheckMessage<LimitedString16, Encoding::Canonical>,
    CheckMessage<CutString16, Encoding::CutTexts>,
    CheckMessage<wire::OptionList, Encoding::Canonical>,
    CheckMessage<wire::TaggedRecord, Encoding::Canonical>,
    // The defect page's requests and replies.
    CheckMessage<wire::LoadEditDefectRequest, Encoding::Canonical>,
    CheckMessage<wire::AddDefectRequest, Encoding::Canonical>,
    CheckMessage<wire::SaveEditDefectRequest, Encoding::Canonical>,
    CheckMessage<wire::CancelEditDefectRequest, Encoding::Canonical>,
    CheckMessage<wire::UpdateDefectRequest, Encoding::Canonical>,
    CheckMessage<wire::AddReportedByRequest, Encoding::Canonical>,
    CheckMessage<wire::RemoveReportedByRequest, Encoding::Canonical>,
    CheckMessage<wire::AddNotifyUsersRequest, Encoding::Canonical>,
    CheckMessage<wire::RemoveNotifyUsersRequest, Encoding::Canonical>,
    CheckMessage<wire::EditDefectActionRequest, Encoding::Canonical>,
    CheckMessage<wire::DeleteDefectActionRequest, Encoding::Canonical>,
    CheckMessage<wire::SaveDefectActionRequest, Encoding::Canonical>,
    CheckMessage<wire::AddDefectActionRequest, Encoding::Canonical>,
    CheckMessage<wire::AddDefectReply, Encoding::Canonical>,
    CheckMessage<wire::EntryNumberReply, Encoding::Canonical>,
    CheckMessage<wire::DeleteDefectActionReply, Encoding::Canonical>,
    CheckMessage<wire::FlaggedOptionList, Encoding::Canonical>,
    // The public bug report.
    CheckMessage<wire::ReportBugRequest, Encoding::Canonical>,
    // The bulk commands of the list pages.
    CheckMessage<wire::DeleteRecordsRequest, Encoding::Canonical>,
    CheckMessage<wire::DuplicateRecordsRequest, Encoding::Canonical>,
    CheckMessage<wire::ChangeCustomerMarkRequest, Encoding::Canonical>,
    // The defect list's tools.
    CheckMessage<wire::LoadRenumberDefectsRequest, Encoding::Canonical>,
    CheckMessage<wire::NumberDefectsRequest, Encoding::Canonical>,
    CheckMessage<wire::RenumberDefectsRequest, Encoding::Canonical>,
    CheckMessage<wire::FindDefectsRequest, Encoding::Canonical>,
    CheckMessage<wire::MergeDefectsRequest, Encoding::Canonical>,
    CheckMessage<wire::LoadRenumberDefectsReply, Encoding::Canonical>,
    // The record edit pages.
    CheckMessage<wire::RecordEditRequest, Encoding::Canonical>,
    CheckMessage<wire::UpdateRecordRequest, Encoding::Canonical>,
    CheckMessage<wire::AddRecordRequest, Encoding::Canonical>,
    // The user group page.
    CheckMessage<wire::AddGroupMembersRequest, Encoding::Canonical>,
    CheckMessage<wire::RemoveGroupMembersRequest, Encoding::Canonical>,
    CheckMessage<wire::GroupPageReply, Encoding::CutTexts>,
    // The filter page.
    CheckMessage<wire::LoadFilterRequest, Encoding::Canonical>,
    CheckMessage<wire::UpdateFilterRequest, Encoding::Canonical>,
    CheckMessage<wire::AddFilterRequest, Encoding::Canonical>,
    // The to-do page.
    CheckMessage<wire::ToDoPageReply, Encoding::CutTexts>,
    // The report pages.
    CheckMessage<wire::LoadReportRequest, Encoding::Canonical>,
    CheckMessage<wire::UpdateReportRequest, Encoding::Canonical>,
    CheckMessage<wire::RunReportRequest, Encoding::Canonical>,
    CheckMessage<wire::ClearReportSelectionRequest, Encoding::Canonical>,
    CheckMessage<wire::ReportItemRequest, Encoding::Canonical>,
    CheckMessage<wire::RunReportReply, Encoding::Canonical>,
    CheckMessage<wire::ReportPageReply, Encoding::CutTexts>,
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    __sanitizer_install_malloc_and_free_hooks(OnAllocate, OnFree);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    kMessages[data[0] % std::size(kMessages)](Bytes(data + 1, size - 1));
    return 0;
}
