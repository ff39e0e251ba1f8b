// What the attachment tests share: a window double that holds one report entry, and the bytes of
// small Windows bitmaps.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "records/defects/Attachment.h"
#include "records/defects/ReportedByEntry.h"
#include "ui/records/Attachments.h"

class FakeAttachmentHost : public IAttachmentHost {
public:
    explicit FakeAttachmentHost(IDBDoc* document)
        : document_(document), entry(std::make_unique<CReportedByEntry>(document)) {}

    // A new entry without attachments in place of the current one.
    void ClearEntry() { entry = std::make_unique<CReportedByEntry>(document_); }

    CReportedByEntry* CurrentAttachmentEntry() override { return entry.get(); }
    std::vector<std::unique_ptr<CAttachment>>& RemovedAttachments() override { return removed; }
    bool IsViewOnly() const override { return viewOnly; }
    void SetModified() override { ++modified; }

private:
    IDBDoc* document_;

public:
    std::unique_ptr<CReportedByEntry> entry;
    std::vector<std::unique_ptr<CAttachment>> removed;
    bool viewOnly = false;
    int modified = 0;
};

inline void PutLittle(std::vector<uint8_t>& bytes, size_t at, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A 24-bit bottom-up Windows bitmap of width x height pixels, every pixel grey; the headers
// may claim another size than the pixels given.
inline std::vector<uint8_t> BitmapBytes(int width, int height, int claimedWidth = 0,
                                        int claimedHeight = 0) {
    const int stride = (width * 3 + 3) / 4 * 4;
    std::vector<uint8_t> bytes(54 + static_cast<size_t>(stride) * height, 0x80);
    bytes[0] = 'B';
    bytes[1] = 'M';
    PutLittle(bytes, 2, static_cast<uint32_t>(bytes.size()), 4);
    PutLittle(bytes, 6, 0, 4);
    PutLittle(bytes, 10, 54, 4);
    PutLittle(bytes, 14, 40, 4);
    PutLittle(bytes, 18, static_cast<uint32_t>(claimedWidth != 0 ? claimedWidth : width), 4);
    PutLittle(bytes, 22, static_cast<uint32_t>(claimedHeight != 0 ? claimedHeight : height), 4);
    PutLittle(bytes, 26, 1, 2);
    PutLittle(bytes, 28, 24, 2);
    PutLittle(bytes, 30, 0, 4);
    PutLittle(bytes, 34, static_cast<uint32_t>(stride * height), 4);
    PutLittle(bytes, 38, 2835, 4);
    PutLittle(bytes, 42, 2835, 4);
    PutLittle(bytes, 46, 0, 4);
    PutLittle(bytes, 50, 0, 4);
    return bytes;
}
