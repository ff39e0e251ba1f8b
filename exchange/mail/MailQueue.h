// The two queues of outgoing mail and their files. Every mail the server sends waits in one of
// them: the MAPI queue (handed to the mail submission program) and the SMTP queue (sent by the
// SMTP client). Notices append; a sending pass takes from the head and, when a send fails and
// the user says so, puts the message back at the head.
//
//   auto message = std::make_unique<CMailMessage>();
//   message->SetSender("Ann Lee", "ann@example.com");
//   message->SetSubject("Defect 12 has changed");
//   message->SetBody("Defect 12 changed on Mar 04, 2001.\r");
//   message->AddRecipient("Bob", "bob@example.com", 1);
//   queue.Append(std::move(message));
//   ...
//   while (std::unique_ptr<CMailMessage> next = queue.TakeFirst()) { ... }
//
// Threads. The GUI thread and the mail thread share a queue; every operation that changes or
// walks the messages runs under the queue's own mutex. The count and the sending-enabled flag are
// also kept in atomics that GetCount and IsSendingEnabled read without the mutex: the mail thread
// and the menus tolerate an answer a moment stale.
//
// The file. Unsent mail outlives the program in "<name>" inside a folder of the temporary folder
// that only this user can enter (MailQueueFolder). The layout, all numbers big-endian, a text
// being a 16-bit length and that many bytes:
//
//   u16 version 256, u16 message count, the messages, u8 sending enabled
//   message:   u16 version 256, sender address, sender name, subject, u32 body length, the body,
//              u16 recipient count, the recipients
//   recipient: u16 version 256, name, address, u16 class, u16 refused
//
// Reading trusts nothing: a count or a length larger than the bytes left ends the reading with
// the whole messages read so far kept, and the file is set aside as "<name>.bad" for a person to
// look at rather than read again; so is a file whose version is not 256. A message record of
// another version is queued empty (the Mail Error prompt lets the user delete it) and reading
// goes on. Texts longer than their field are cut at a character boundary.
//
// Saving writes "<name>.tmp", puts it on the disk and renames it over "<name>", so a failed save
// leaves the file as it was.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One addressee of a message.
struct CMailRecipient {
    static constexpr size_t kNameLimit = 63;
    static constexpr size_t kAddressLimit = 63;

    CMailRecipient() = default;
    // The texts are cut to their limits.
    CMailRecipient(std::string_view name, std::string_view address, uint16_t recipientClass);

    std::string name;
    // For the MAPI queue what the mail system resolves ("SMTP:" and an Internet address); for
    // the SMTP queue a plain Internet address.
    std::string address;
    // 1, a primary recipient, for every recipient the system makes.
    uint16_t recipientClass = 1;
    // Set by the SMTP client when the server refused the recipient; such a recipient is left out
    // of the "To:" line.
    uint16_t refused = 0;

    bool operator==(const CMailRecipient&) const = default;
};

class CMailMessage {
public:
    static constexpr size_t kSenderLimit = 63;
    static constexpr size_t kSubjectLimit = 255;
    // The file keeps a 16-bit count.
    static constexpr size_t kMaxRecipients = 65535;

    CMailMessage() = default;
    virtual ~CMailMessage() = default;

    // The subject, cut to 255 bytes.
    void SetSubject(std::string_view text);
    void SetBody(std::string_view text);
    void SetBody(const char* text) { SetBody(std::string_view(text)); }
    void SetBody(std::string&& text) { body_ = std::move(text); }
    // Name and address, each cut to 63 bytes.
    void SetSender(std::string_view name, std::string_view address);
    // Appends a recipient; false (nothing added) when the message holds kMaxRecipients already.
    bool AddRecipient(std::string_view name, std::string_view address, uint16_t recipientClass);
    uint32_t GetRecipientCount() const { return static_cast<uint32_t>(recipients_.size()); }

    const std::string& SenderAddress() const { return senderAddress_; }
    const std::string& SenderName() const { return senderName_; }
    const std::string& Subject() const { return subject_; }
    const std::string& Body() const { return body_; }
    std::vector<CMailRecipient>& Recipients() { return recipients_; }
    const std::vector<CMailRecipient>& Recipients() const { return recipients_; }

    // Appends the message record to out.
    void Write(std::vector<uint8_t>& out) const;
    // The bytes Write appends.
    size_t RecordSize() const;

    bool operator==(const CMailMessage& other) const;

private:
    std::string senderAddress_;
    std::string senderName_;
    std::string body_;
    std::string subject_;
    std::vector<CMailRecipient> recipients_;
};

// The folder of the queue files, ending in "/": "korrin-<uid>" in the temporary folder. Empty
// when it cannot be had; why then tells the reason.
std::string MailQueueFolder(std::string* why = nullptr);

class CMailQueue {
public:
    // The file keeps a 16-bit count.
    static constexpr uint32_t kMaxMessages = 65535;

    CMailQueue() = default;
    CMailQueue(const CMailQueue&) = delete;
    CMailQueue& operator=(const CMailQueue&) = delete;
    virtual ~CMailQueue() = default;

    // Puts message at the end; false (message freed) for a null message or a queue that holds
    // kMaxMessages already.
    bool Append(std::unique_ptr<CMailMessage> message);
    // The first message, now the caller's; null when the queue is empty.
    std::unique_ptr<CMailMessage> TakeFirst();
    // Puts a message back at the head (a failed send that will be tried again); nothing for null.
    void PushFront(std::unique_ptr<CMailMessage> message);
    void RemoveAll();

    uint32_t GetCount() const { return count_.load(std::memory_order_relaxed); }
    bool IsSendingEnabled() const { return enabled_.load(std::memory_order_relaxed); }
    void SetSendingEnabled(bool enabled) { enabled_.store(enabled, std::memory_order_relaxed); }
    // Sending enabled and at least one message.
    bool HasWork() const { return IsSendingEnabled() && GetCount() > 0; }

    // A copy of every queued message, in order (for tests and the menus).
    std::vector<CMailMessage> Snapshot() const;

    // Enables sending, names the file fileName in MailQueueFolder for SaveToTempFile, appends
    // what that file holds and deletes it (or sets a damaged one aside as "<fileName>.bad"). With
    // keepStoredState the queue takes the paused state the file stored; without it (nobody to ask
    // whether to resume) it stays enabled. A missing file reads nothing and says nothing.
    void LoadFromTempFile(std::string_view fileName, bool keepStoredState = true);
    // Writes the queue to the file LoadFromTempFile named. True when it was written, or when
    // there was nothing to write (an empty queue writes no file). False when the file could not
    // be written; the file holds then what it held before.
    bool SaveToTempFile();
    // The file LoadFromTempFile named; empty before.
    std::string FilePath() const;

    // The queue file's bytes.
    std::vector<uint8_t> WriteToBytes() const;
    // Appends the messages of bytes and takes the stored sending-enabled byte (with
    // keepStoredState). False when the file was damaged: a version other than 256, or a record
    // that did not fit; the whole messages before it are appended all the same.
    bool ReadFromBytes(std::span<const uint8_t> bytes, bool keepStoredState = true);

private:
    // Hands the file's bytes to put in pieces of about a chunk (a message larger than that in one
    // piece), under the mutex.
    void WriteRecords(const std::function<void(std::span<const uint8_t>)>& put) const;
    // Appends read, then takes enabled (when read and keepStoredState).
    void Adopt(std::vector<std::unique_ptr<CMailMessage>> read, std::optional<uint8_t> enabled,
               bool keepStoredState);

    mutable std::mutex mutex_;
    std::deque<std::unique_ptr<CMailMessage>> messages_;
    std::atomic<uint32_t> count_{0};
    std::atomic<bool> enabled_{false};
    std::string path_;
};

// The text a failed save tells the user.
inline constexpr std::string_view kMailQueueSaveFailedText =
    "The mail queues could not be saved. Unsent e-mail notifications will be lost.";
