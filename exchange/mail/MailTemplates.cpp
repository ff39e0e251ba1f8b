/*
 * Converts mail templates to and from their stored records and picks the text to use for a kind.
 * Loading looks up the kind's row, tries the project's record store and falls back to the built-in
 * text named by the same row; saving uses that row's record id. PutText and TakeText are a
 * matching pair, so a change to the layout of one needs the same change in the other.
 */
#include "exchange/mail/MailTemplates.h"

#include <algorithm>

#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "platform/Utf8.h"

namespace {

constexpr uint32_t kEtmp = FourCharCode("etmp");
constexpr size_t kMaxTextLength = 0x7FFF;

constexpr MailTemplateKindRow kKinds[] = {
    {1, "E-Mail Acknowledgement",
     "This message is sent to individuals who submit bug reports via e-mail.", 1, 258},
    {2, "Defect Assignment", "This message is sent to users when defects are assigned to them.", 2, 252},
    {3, "Defect Changed", "This message is sent to users when defects change.", 3, 253},
    {4, "Defect Added", "This message is sent to users when defects are added.", 4, 254},
    {5, "Defects Merged", "This message is sent to users when defects merge.", 5, 259},
    {6, "Defects Renumbered", "This message is sent to users when defects are renumbered.", 6, 260},
};

// The length is that of the cut text, high byte first: 300 bytes are stored as 1, 44 and then the
// text.
void PutText(std::vector<uint8_t>& out, std::string_view text) {
    text = platform::CutAtCharBoundary(text, kMaxTextLength);
    out.push_back(static_cast<uint8_t>(text.size() >> 8));
    out.push_back(static_cast<uint8_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

bool TakeText(std::span<const uint8_t>& bytes, std::string& text) {
    if (bytes.size() < 2) return false;
    const size_t length = static_cast<size_t>(bytes[0] << 8 | bytes[1]);
    // The first test made sure of two bytes, so the subtraction cannot wrap below zero.
    if (length > kMaxTextLength || bytes.size() - 2 < length) return false;
    text.assign(reinterpret_cast<const char*>(bytes.data()) + 2, length);
    std::replace(text.begin(), text.end(), '\0', ' ');
    // Moves the caller's view past the text, so the next call reads the following one; a failed
    // call leaves the view where it was.
    bytes = bytes.subspan(2 + length);
    return true;
}

}  // namespace

std::span<const MailTemplateKindRow> MailTemplateKinds() { return kKinds; }

const MailTemplateKindRow* FindMailTemplateKind(int kind) {
    for (const MailTemplateKindRow& row : kKinds) {
        if (row.kind == kind) return &row;
    }
    return nullptr;
}

std::vector<uint8_t> MailTemplateRecord(std::string_view subject, std::string_view body) {
    // Braces make this the two bytes 0 and 1, the version; the text lengths follow.
    std::vector<uint8_t> out{0, 1};
    PutText(out, subject);
    PutText(out, body);
    return out;
}

bool ParseMailTemplateRecord(std::span<const uint8_t> bytes, std::string& subject, std::string& body) {
    if (bytes.size() < 2) return false;
    bytes = bytes.subspan(2);
    // Read into locals first, so a record with a good subject and a broken body leaves the
    // caller's strings untouched. Bytes after the body are ignored.
    std::string readSubject, readBody;
    if (!TakeText(bytes, readSubject) || !TakeText(bytes, readBody)) return false;
    subject = std::move(readSubject);
    body = std::move(readBody);
    return true;
}

bool LoadMailTemplate(CDBDoc& document, int kind, std::string& subject, std::string& body) {
    subject.clear();
    body.clear();
    const MailTemplateKindRow* row = FindMailTemplateKind(kind);
    if (row == nullptr) return false;
    if (CRecordStore* store = document.GetRecordStore()) {
        std::vector<uint8_t> record;
        if (store->ReadRecord(kEtmp, row->recordId, record) == 0 &&
            ParseMailTemplateRecord(record, subject, body)) {
            return true;
        }
    }
    const std::optional<std::string_view> text = DefaultMailTemplate(row->defaultResource);
    if (!text) return false;
    const size_t end = text->find('\r');
    subject = std::string(text->substr(0, end));
    // Only the first CR splits: "Hi\rOne\rTwo" gives the subject "Hi" and the body "One\rTwo".
    // Without a CR the body is empty; the npos test is needed because npos + 1 wraps to 0 and
    // would copy the whole text.
    body = end == std::string_view::npos ? std::string() : std::string(text->substr(end + 1));
    return true;
}

bool SaveMailTemplate(CDBDoc& document, int kind, std::string_view subject, std::string_view body) {
    const MailTemplateKindRow* row = FindMailTemplateKind(kind);
    CRecordStore* store = document.GetRecordStore();
    if (row == nullptr || store == nullptr) return false;
    const std::vector<uint8_t> record = MailTemplateRecord(subject, body);
    // Two texts at full length make 65,540 bytes, well within the 32-bit size.
    return store->PutRecord(kEtmp, record.data(), static_cast<uint32_t>(record.size()), row->recordId,
                            CRecordStore::kPutReplace) == 0;
}
