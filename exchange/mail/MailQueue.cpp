#include "exchange/mail/MailQueue.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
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

// Reads the file's bytes front to back; a read past the end fails and leaves the reader failed.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t Left() const { return bytes_.size() - at_; }

    std::optional<uint16_t> U16() {
        if (Left() < 2) return std::nullopt;
        const uint16_t value = static_cast<uint16_t>(bytes_[at_] << 8 | bytes_[at_ + 1]);
        at_ += 2;
        return value;
    }
    std::optional<uint32_t> U32() {
        if (Left() < 4) return std::nullopt;
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = value << 8 | bytes_[at_ + i];
        at_ += 4;
        return value;
    }
    std::optional<uint8_t> U8() {
        if (Left() < 1) return std::nullopt;
        return bytes_[at_++];
    }
    std::optional<std::string_view> Bytes(size_t length) {
        if (Left() < length) return std::nullopt;
        std::string_view text(reinterpret_cast<const char*>(bytes_.data()) + at_, length);
        at_ += length;
        return text;
    }
    std::optional<std::string> Text(size_t limit) {
        const std::optional<uint16_t> length = U16();
        if (!length) return std::nullopt;
        const std::optional<std::string_view> text = Bytes(*length);
        if (!text) return std::nullopt;
        return Cut(*text, limit);
    }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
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
    const std::optional<std::string_view> body = in.Bytes(*bodyLength);
    if (!body) return false;
    message.SetBody(*body);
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

std::vector<uint8_t> CMailQueue::WriteToBytes() const {
    std::lock_guard lock(mutex_);
    std::vector<uint8_t> out;
    const size_t count = std::min<size_t>(messages_.size(), kMaxMessages);
    // The exact size first: a file of thousands of messages is built without moving it again.
    size_t size = 5;
    for (size_t i = 0; i < count; ++i) size += messages_[i]->RecordSize();
    out.reserve(size);
    PutU16(out, kVersion);
    PutU16(out, static_cast<uint16_t>(count));
    for (size_t i = 0; i < count; ++i) messages_[i]->Write(out);
    out.push_back(IsSendingEnabled() ? 1 : 0);
    return out;
}

bool CMailQueue::ReadFromBytes(std::span<const uint8_t> bytes, bool keepStoredState) {
    Reader in(bytes);
    const std::optional<uint16_t> version = in.U16();
    if (!version || *version != kVersion) return false;
    const std::optional<uint16_t> count = in.U16();
    if (!count) return false;
    bool whole = static_cast<size_t>(*count) * kMessageRecordMinimum <= in.Left();
    std::vector<std::unique_ptr<CMailMessage>> read;
    for (uint16_t i = 0; whole && i < *count; ++i) {
        auto message = std::make_unique<CMailMessage>();
        whole = ReadMessage(in, *message);
        if (whole) read.push_back(std::move(message));
    }
    std::optional<uint8_t> enabled;
    if (whole) {
        enabled = in.U8();
        whole = enabled.has_value();
    }
    {
        std::lock_guard lock(mutex_);
        for (auto& message : read) {
            if (messages_.size() >= kMaxMessages) break;
            messages_.push_back(std::move(message));
        }
        count_.store(static_cast<uint32_t>(messages_.size()), std::memory_order_relaxed);
    }
    if (enabled && keepStoredState) SetSendingEnabled(*enabled != 0);
    return whole;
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
    std::vector<uint8_t> bytes;
    try {
        platform::File file = platform::File::OpenPrivate(path, platform::OpenMode::ReadOnly);
        bytes.resize(file.Size());
        bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
    } catch (const platform::FileException&) {
        return;  // no file: nothing was left unsent
    }
    const bool whole = ReadFromBytes(bytes, keepStoredState);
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
    const std::vector<uint8_t> bytes = WriteToBytes();
    const std::string temporary = path + ".tmp";
    try {
        try {
            platform::RemoveFile(temporary);
        } catch (const platform::FileException&) {
        }
        platform::File file = platform::File::OpenPrivate(temporary, platform::OpenMode::CreateNew);
        try {
            file.WriteAt(0, bytes.data(), bytes.size());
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
