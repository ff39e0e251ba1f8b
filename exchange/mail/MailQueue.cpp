#include "exchange/mail/MailQueue.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/File.h"
#include "platform/Utf8.h"

namespace {

constexpr uint16_t kVersion = 256;
// The least a record takes in the file: a message is its version, three text lengths, the body
// length and the recipient count; a recipient its version, two text lengths, class and refused.
constexpr size_t kMessageRecordMinimum = 14;
constexpr size_t kRecipientRecordMinimum = 10;

std::string Cut(std::string_view text, size_t limit) {
    return std::string(platform::CutAtCharBoundary(text, limit));
}

void PutU16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutText(std::vector<uint8_t>& out, std::string_view text) {
    // Every text is cut to its field when set, far below the 16-bit limit.
    PutU16(out, static_cast<uint16_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Reads the queue's bytes front to back, from memory or from the file a piece at a time (so a
// large file is never held whole beside the messages made of it); a read past the end fails.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : window_(bytes), total_(bytes.size()) {}
    Reader(const platform::File& file, uint64_t size) : file_(&file), total_(size) {}

    uint64_t Left() const { return total_ - used_; }

    std::optional<uint16_t> U16() {
        if (!Need(2)) return std::nullopt;
        const uint16_t value = static_cast<uint16_t>(window_[0] << 8 | window_[1]);
        Skip(2);
        return value;
    }
    std::optional<uint32_t> U32() {
        if (!Need(4)) return std::nullopt;
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = value << 8 | window_[i];
        Skip(4);
        return value;
    }
    std::optional<uint8_t> U8() {
        if (!Need(1)) return std::nullopt;
        const uint8_t value = window_[0];
        Skip(1);
        return value;
    }
    // length bytes as one text, of any length.
    std::optional<std::string> Bytes(uint64_t length) {
        if (Left() < length) return std::nullopt;
        std::string text;
        text.reserve(length);
        while (text.size() < length) {
            if (window_.empty() && !Need(1)) return std::nullopt;
            const size_t piece = static_cast<size_t>(std::min<uint64_t>(window_.size(), length - text.size()));
            text.append(reinterpret_cast<const char*>(window_.data()), piece);
            Skip(piece);
        }
        return text;
    }
    // A 16-bit length and that many bytes, cut to limit.
    std::optional<std::string> Text(size_t limit) {
        const std::optional<uint16_t> length = U16();
        if (!length || !Need(*length)) return std::nullopt;
        std::string text = Cut(std::string_view(reinterpret_cast<const char*>(window_.data()), *length), limit);
        Skip(*length);
        return text;
    }

private:
    // A piece holds the longest text, so that a text is always read from one piece.
    static constexpr size_t kPiece = 64 * 1024;

    // Makes the next count bytes (at most kPiece) stand in window_; false when the file does not
    // hold them.
    bool Need(size_t count) {
        if (window_.size() >= count) return true;
        if (file_ == nullptr || Left() < count) return false;
        if (buffer_.empty()) buffer_.resize(kPiece);
        const size_t kept = window_.size();
        if (kept > 0) std::memmove(buffer_.data(), window_.data(), kept);
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(kPiece - kept, Left() - kept));
        size_t got = 0;
        try {
            got = file_->ReadAt(read_, buffer_.data() + kept, wanted);
        } catch (const platform::FileException&) {
        }
        read_ += got;
        window_ = std::span<const uint8_t>(buffer_.data(), kept + got);
        // A file cut short while it was read ends where its bytes end.
        if (got < wanted) total_ = used_ + window_.size();
        return window_.size() >= count;
    }
    void Skip(size_t count) {
        window_ = window_.subspan(count);
        used_ += count;
    }

    const platform::File* file_ = nullptr;
    std::vector<uint8_t> buffer_;
    std::span<const uint8_t> window_;
    uint64_t total_ = 0;
    uint64_t used_ = 0;  // bytes handed out
    uint64_t read_ = 0;  // bytes read from the file
};

// One message record into message; false when the record does not fit in what is left. A record
// of another version is left as it is after its version word.
bool ReadMessage(Reader& in, CMailMessage& message) {
    const std::optional<uint16_t> version = in.U16();
    if (!version) return false;
    if (*version != kVersion) return true;
    const std::optional<std::string> address = in.Text(CMailMessage::kSenderLimit);
    if (!address) return false;
    const std::optional<std::string> name = in.Text(CMailMessage::kSenderLimit);
    if (!name) return false;
    message.SetSender(*name, *address);
    const std::optional<std::string> subject = in.Text(CMailMessage::kSubjectLimit);
    if (!subject) return false;
    message.SetSubject(*subject);
    const std::optional<uint32_t> bodyLength = in.U32();
    if (!bodyLength) return false;
    std::optional<std::string> body = in.Bytes(*bodyLength);
    if (!body) return false;
    message.SetBody(std::move(*body));
    const std::optional<uint16_t> count = in.U16();
    if (!count) return false;
    if (static_cast<size_t>(*count) * kRecipientRecordMinimum > in.Left()) return false;
    for (uint16_t i = 0; i < *count; ++i) {
        const std::optional<uint16_t> recipientVersion = in.U16();
        if (!recipientVersion) return false;
        if (*recipientVersion != kVersion) {
            message.Recipients().emplace_back();
            continue;
        }
        const std::optional<std::string> recipientName = in.Text(CMailRecipient::kNameLimit);
        if (!recipientName) return false;
        const std::optional<std::string> recipientAddress = in.Text(CMailRecipient::kAddressLimit);
        if (!recipientAddress) return false;
        const std::optional<uint16_t> recipientClass = in.U16();
        const std::optional<uint16_t> refused = recipientClass ? in.U16() : std::nullopt;
        if (!refused) return false;
        CMailRecipient recipient(*recipientName, *recipientAddress, *recipientClass);
        recipient.refused = *refused != 0 ? 1 : 0;
        message.Recipients().push_back(std::move(recipient));
    }
    return true;
}

}  // namespace

CMailRecipient::CMailRecipient(std::string_view name, std::string_view address, uint16_t recipientClass)
    : name(Cut(name, kNameLimit)), address(Cut(address, kAddressLimit)), recipientClass(recipientClass) {}

void CMailMessage::SetSubject(std::string_view text) { subject_ = Cut(text, kSubjectLimit); }

void CMailMessage::SetBody(std::string_view text) { body_ = std::string(text); }

void CMailMessage::SetSender(std::string_view name, std::string_view address) {
    senderName_ = Cut(name, kSenderLimit);
    senderAddress_ = Cut(address, kSenderLimit);
}

bool CMailMessage::AddRecipient(std::string_view name, std::string_view address, uint16_t recipientClass) {
    if (recipients_.size() >= kMaxRecipients) return false;
    recipients_.emplace_back(name, address, recipientClass);
    return true;
}

size_t CMailMessage::RecordSize() const {
    size_t size = 2 + 2 + senderAddress_.size() + 2 + senderName_.size() + 2 + subject_.size() + 4 +
                  body_.size() + 2;
    for (const CMailRecipient& recipient : recipients_) size += 2 + 2 + recipient.name.size() + 2 + recipient.address.size() + 4;
    return size;
}

void CMailMessage::Write(std::vector<uint8_t>& out) const {
    PutU16(out, kVersion);
    PutText(out, senderAddress_);
    PutText(out, senderName_);
    PutText(out, subject_);
    PutU32(out, static_cast<uint32_t>(body_.size()));
    out.insert(out.end(), body_.begin(), body_.end());
    PutU16(out, static_cast<uint16_t>(recipients_.size()));
    for (const CMailRecipient& recipient : recipients_) {
        PutU16(out, kVersion);
        PutText(out, recipient.name);
        PutText(out, recipient.address);
        PutU16(out, recipient.recipientClass);
        PutU16(out, recipient.refused);
    }
}

bool CMailMessage::operator==(const CMailMessage& other) const {
    return senderAddress_ == other.senderAddress_ && senderName_ == other.senderName_ &&
           body_ == other.body_ && subject_ == other.subject_ && recipients_ == other.recipients_;
}

std::string MailQueueFolder(std::string* why) {
    return platform::PrivateTemporaryFolder("korrin-" + std::to_string(::geteuid()), why);
}

bool CMailQueue::Append(std::unique_ptr<CMailMessage> message) {
    if (message == nullptr) return false;
    std::lock_guard lock(mutex_);
    if (messages_.size() >= kMaxMessages) return false;
    messages_.push_back(std::move(message));
    count_.store(static_cast<uint32_t>(messages_.size()), std::memory_order_relaxed);
    return true;
}

std::unique_ptr<CMailMessage> CMailQueue::TakeFirst() {
    std::lock_guard lock(mutex_);
    if (messages_.empty()) return nullptr;
    std::unique_ptr<CMailMessage> first = std::move(messages_.front());
    messages_.pop_front();
    count_.store(static_cast<uint32_t>(messages_.size()), std::memory_order_relaxed);
    return first;
}

void CMailQueue::PushFront(std::unique_ptr<CMailMessage> message) {
    if (message == nullptr) return;
    std::lock_guard lock(mutex_);
    // A message taken from this queue always has its place back, even in a full queue: losing
    // it would be worse than one more than the file can count (the save then keeps the first
    // kMaxMessages).
    messages_.push_front(std::move(message));
    count_.store(static_cast<uint32_t>(messages_.size()), std::memory_order_relaxed);
}

void CMailQueue::RemoveAll() {
    std::deque<std::unique_ptr<CMailMessage>> gone;
    {
        std::lock_guard lock(mutex_);
        gone.swap(messages_);
        count_.store(0, std::memory_order_relaxed);
    }
}

std::vector<CMailMessage> CMailQueue::Snapshot() const {
    std::lock_guard lock(mutex_);
    std::vector<CMailMessage> copy;
    copy.reserve(messages_.size());
    for (const auto& message : messages_) copy.push_back(*message);
    return copy;
}

std::string CMailQueue::FilePath() const {
    std::lock_guard lock(mutex_);
    return path_;
}

void CMailQueue::WriteRecords(const std::function<void(std::span<const uint8_t>)>& put) const {
    constexpr size_t kPiece = 64 * 1024;
    std::lock_guard lock(mutex_);
    std::vector<uint8_t> piece;
    piece.reserve(kPiece + 4096);
    const size_t count = std::min<size_t>(messages_.size(), kMaxMessages);
    PutU16(piece, kVersion);
    PutU16(piece, static_cast<uint16_t>(count));
    for (size_t i = 0; i < count; ++i) {
        messages_[i]->Write(piece);
        if (piece.size() >= kPiece) {
            put(piece);
            piece.clear();
        }
    }
    piece.push_back(IsSendingEnabled() ? 1 : 0);
    put(piece);
}

std::vector<uint8_t> CMailQueue::WriteToBytes() const {
    std::vector<uint8_t> out;
    WriteRecords([&out](std::span<const uint8_t> piece) { out.insert(out.end(), piece.begin(), piece.end()); });
    return out;
}

namespace {

struct ReadRecords {
    std::vector<std::unique_ptr<CMailMessage>> messages;
    std::optional<uint8_t> enabled;
    bool whole = false;
};

ReadRecords ReadQueue(Reader& in) {
    ReadRecords read;
    const std::optional<uint16_t> version = in.U16();
    if (!version || *version != kVersion) return read;
    const std::optional<uint16_t> count = in.U16();
    if (!count) return read;
    read.whole = static_cast<uint64_t>(*count) * kMessageRecordMinimum <= in.Left();
    if (read.whole) read.messages.reserve(*count);
    for (uint16_t i = 0; read.whole && i < *count; ++i) {
        auto message = std::make_unique<CMailMessage>();
        read.whole = ReadMessage(in, *message);
        if (read.whole) read.messages.push_back(std::move(message));
    }
    if (read.whole) {
        read.enabled = in.U8();
        read.whole = read.enabled.has_value();
    }
    return read;
}

}  // namespace

void CMailQueue::Adopt(std::vector<std::unique_ptr<CMailMessage>> read, std::optional<uint8_t> enabled,
                       bool keepStoredState) {
    {
        std::lock_guard lock(mutex_);
        for (auto& message : read) {
            if (messages_.size() >= kMaxMessages) break;
            messages_.push_back(std::move(message));
        }
        count_.store(static_cast<uint32_t>(messages_.size()), std::memory_order_relaxed);
    }
    if (enabled && keepStoredState) SetSendingEnabled(*enabled != 0);
}

bool CMailQueue::ReadFromBytes(std::span<const uint8_t> bytes, bool keepStoredState) {
    Reader in(bytes);
    ReadRecords read = ReadQueue(in);
    Adopt(std::move(read.messages), read.enabled, keepStoredState);
    return read.whole;
}

void CMailQueue::LoadFromTempFile(std::string_view fileName, bool keepStoredState) {
    SetSendingEnabled(true);
    std::string why;
    const std::string folder = MailQueueFolder(&why);
    {
        std::lock_guard lock(mutex_);
        path_ = folder.empty() ? std::string() : folder + std::string(fileName);
    }
    if (folder.empty()) {
        std::fprintf(stderr, "The mail queue folder cannot be used: %s\n", why.c_str());
        return;
    }
    const std::string path = FilePath();
    ReadRecords read;
    try {
        platform::File file = platform::File::OpenPrivate(path, platform::OpenMode::ReadOnly);
        Reader in(file, file.Size());
        read = ReadQueue(in);
    } catch (const platform::FileException&) {
        return;  // no file: nothing was left unsent
    }
    const bool whole = read.whole;
    Adopt(std::move(read.messages), read.enabled, keepStoredState);
    try {
        if (whole) {
            platform::RemoveFile(path);
        } else {
            platform::RenameFile(path, path + ".bad");
        }
    } catch (const platform::FileException&) {
        // A file that stays would be read again at the next open and its mail sent twice; there
        // is nothing better to do than to say so.
        std::fprintf(stderr, "The mail queue file %s could not be removed.\n", path.c_str());
    }
}

bool CMailQueue::SaveToTempFile() {
    if (GetCount() == 0) return true;
    const std::string path = FilePath();
    if (path.empty()) return false;
    const std::string temporary = path + ".tmp";
    try {
        try {
            platform::RemoveFile(temporary);
        } catch (const platform::FileException&) {
        }
        platform::File file = platform::File::OpenPrivate(temporary, platform::OpenMode::CreateNew);
        try {
            // A piece at a time: the file is never held whole in memory beside the queue.
            uint64_t offset = 0;
            WriteRecords([&](std::span<const uint8_t> piece) {
                file.WriteAt(offset, piece.data(), piece.size());
                offset += piece.size();
            });
            file.Sync();
            file.Close();
        } catch (const platform::FileException&) {
            platform::RemoveFile(temporary);
            throw;
        }
        platform::RenameFile(temporary, path);
    } catch (const platform::FileException&) {
        return false;
    }
    return true;
}
