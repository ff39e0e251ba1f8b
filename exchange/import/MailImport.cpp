#include "exchange/import/MailImport.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <optional>
#include <system_error>

#include "document/DBDoc.h"
#include "core/containers/Dates.h"
#include "core/containers/LineEnds.h"
#include "core/containers/Messages.h"
#include "core/services/IDBDoc.h"
#include "core/services/IMailExchange.h"
#include "core/services/Services.h"
#include "exchange/MailExchange.h"
#include "exchange/import/Acknowledgement.h"
#include "exchange/import/AttachmentStore.h"
#include "exchange/import/ImportedDefect.h"
#include "exchange/import/MailDate.h"
#include "exchange/import/FennickReport.h"
#include "exchange/import/MimeMessage.h"
#include "exchange/import/Pop3Session.h"
#include "exchange/mail/EncodedWords.h"
#include "exchange/mail/MailQueue.h"
#include "platform/File.h"
#include "platform/PromptService.h"
#include "platform/Utf8.h"
#include "records/defects/Attachment.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

constexpr const char* kConnectFailedText =
    "Could not connect to POP3 server. Check the POP server address and your TCP/IP network connection.";
constexpr int16_t kInternetMail = 1;
constexpr size_t kMaxHeaderValue = 255;
// What of a header field is read before its encoded words are decoded: ample for any 255 bytes of
// text, however encoded, and a bound on what a hostile header makes the import copy.
constexpr size_t kMaxRawHeaderValue = 8192;
constexpr size_t kMaxAddressPart = 63;

enum Pop3Step : int {
    kStepConnect = 1,
    kStepGreeting = 2,
    kStepUser = 3,
    kStepPass = 4,
    kStepStat = 5,
    kStepList = 6,
    kStepRetr = 7,
    kStepReceive = 8,
    kStepProcess = 9,
};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(text[i]) != Lower(prefix[i])) return false;
    }
    return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && StartsWithNoCase(a, b); }

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string Cut(std::string_view text, size_t limit) { return std::string(platform::CutAtCharBoundary(text, limit)); }

// Every LF that no CR comes before gets one.
std::string WithCrLf(std::string text) {
    size_t bare = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ++bare;
    }
    if (bare == 0) return text;
    std::string out;
    out.reserve(text.size() + bare);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

// The header block: to the first empty line, or the whole text when it has none.
std::string_view HeaderBlock(std::string_view text) {
    if (text.substr(0, 2) == "\r\n") return std::string_view();
    const size_t end = text.find("\r\n\r\n");
    return end == std::string_view::npos ? text : text.substr(0, end + 2);
}

// The first field called name at a line start of header, folded lines joined by a blank.
bool HeaderField(std::string_view header, std::string_view name, std::string& value) {
    size_t at = 0;
    while (at < header.size()) {
        size_t end = header.find("\r\n", at);
        if (end == std::string_view::npos) end = header.size();
        const std::string_view line = header.substr(at, end - at);
        if (StartsWithNoCase(line, name) && line.size() > name.size() && line[name.size()] == ':') {
            value = std::string(line.substr(name.size() + 1, kMaxRawHeaderValue));
            size_t next = end + 2;
            while (next < header.size() && (header[next] == ' ' || header[next] == '\t')) {
                size_t nextEnd = header.find("\r\n", next);
                if (nextEnd == std::string_view::npos) nextEnd = header.size();
                if (value.size() < kMaxRawHeaderValue) {
                    value += ' ';
                    value += TrimBlanks(header.substr(next, std::min(nextEnd - next, kMaxRawHeaderValue)));
                }
                next = nextEnd + 2;
            }
            value = std::string(TrimBlanks(value));
            return true;
        }
        at = end + 2;
    }
    return false;
}

// A header text as its sender wrote it: encoded words decoded, on one line (a control byte that
// a word brought becomes a blank).
std::string ReadableText(std::string_view raw) {
    std::string text = DecodeEncodedWords(raw);
    for (char& c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = ' ';
    }
    return std::string(TrimBlanks(text));
}

// A description as stored: CR line ends, at most kMaxDescription bytes.
std::string StoredText(std::string text) {
    ConvertLineEndsToCR(text);
    return Cut(text, kMaxDescription);
}

void RemoveQuietly(const std::string& path) {
    try {
        platform::RemoveFile(path);
    } catch (const platform::FileException&) {
    }
}

bool MakeMailDefect(CDBDoc& document, std::string_view subject, std::string_view name, std::string_view address,
                    std::string_view text, std::vector<std::unique_ptr<CAttachment>> attachments,
                    CImportTrail& trail);

// The first live customer whose address or "First Last" name is the sender's; empty texts match
// nothing. A From line is anyone's to write: a staff member's name or address gets a customer.
CUserRecord* FindSender(CDBDoc& document, std::string_view name, std::string_view address) {
    CUserTable& users = document.Users();
    std::string text, last;
    for (uint32_t i = 1; i <= users.Count(); ++i) {
        auto* person = dynamic_cast<CUserRecord*>(users.RecordAt(i));
        if (person == nullptr || person->IsDeleted() || !person->IsCustomer()) continue;
        if (!address.empty()) {
            person->GetEmailAddress(text);
            if (text == address) return person;
        }
        if (!name.empty()) {
            person->GetFirstName(text);
            person->GetLastName(last);
            if (!last.empty()) text += " " + last;
            if (text == name) return person;
        }
    }
    return nullptr;
}

// The customer a sender not found becomes, not stored yet.
std::unique_ptr<CUserRecord> NewCustomer(CDBDoc& document, std::string_view name, std::string_view address) {
    std::unique_ptr<CUserRecord> customer(static_cast<CUserRecord*>(document.Users().CreateRecord()));
    if (customer == nullptr) return nullptr;
    std::string first, last;
    if (!name.empty()) {
        if (!SplitPersonName(name, first, last)) first = std::string(name);
    } else if (!address.empty()) {
        first = std::string(address);
    } else {
        first = "Unknown";
    }
    customer->SetFirstName(Cut(first, CUserRecord::kNameLimit));
    customer->SetLastName(Cut(last, CUserRecord::kNameLimit));
    customer->SetEmailAddress(address);
    customer->SetEmailType(kInternetMail);
    customer->SetCustomer(true);
    return customer;
}

CUserRecord* AddCustomer(CDBDoc& document, std::unique_ptr<CUserRecord> customer) {
    if (document.Users().AddRecord(customer.get()) != dbNoError) {
        LeaveFailedAdd(document, CUserTable::kTableCode, *customer);
        return nullptr;
    }
    return customer.release();
}

// A new temporary file of the mail import in the private folder, listed in files before anything
// is written to it, so that whichever way the mail ends none of them stays; throws when none can
// be made.
std::string NewTemporaryFile(std::vector<std::string>& files) {
    const std::string folder = MailQueueFolder();
    if (folder.empty()) throw platform::FileException(platform::FileError::AccessDenied, EACCES, "");
    files.reserve(files.size() + 1);  // so that once the file exists, listing it cannot fail
    platform::File file = platform::CreateTemporaryFile(folder);
    files.push_back(file.Path());
    return files.back();
}

// Decodes part index of message into the file at path. A part the codec could not write whole
// (a full disk, an I/O error) fails the mail: its file may hold some of its bytes, and a part is
// never attached, nor a text read, short.
void ExtractWholePart(CMimeMessage& message, int index, const std::string& path) {
    if (message.ExtractPart(index, path) == -2) throw platform::FileException(platform::FileError::Other, 0, path);
}

std::string ReadWholeText(const std::string& path) {
    platform::File file = platform::File::Open(path, platform::OpenMode::ReadOnly);
    const uint64_t size = file.Size();
    std::string data(size_t(std::min<uint64_t>(size, CMimeMessage::kMaxInputSize)), '\0');
    data.resize(file.ReadAt(0, data.data(), data.size()));
    return data;
}

struct MailPart {
    std::string name;
    std::string path;  // its extracted contents
    bool report = false;
};

// The MIME path: what ProcessReceivedMail answers, or nothing when the text is no MIME message
// the codec can split. Plain text is told from MIME in memory, so that a write that fails is
// always a failure of the mail, never a reason to read a MIME message as plain text.
std::optional<int> ProcessMimeMail(CDBDoc& document, const std::string& text) {
    if (!CMimeMessage::IsMimeText(text)) return std::nullopt;

    CMimeMessage message;
    std::vector<std::string> temporaries;
    auto cleanUp = [&] {
        message.CloseInput();
        for (const std::string& path : temporaries) RemoveQuietly(path);
        temporaries.clear();
    };
    std::vector<MailPart> attachments;
    std::vector<std::unique_ptr<FennickReport>> reports;
    std::vector<std::unique_ptr<CAttachment>> made;
    // Everything the mail stores, from its attachments to its defects, goes on the trail: the
    // mail is stored whole or not at all, so a mail that ends without all of its defects, by an
    // answer 0 or a throw, takes all of it back (the message stays on the server, and every
    // poll would leave another copy behind), and nobody hears of it.
    RemoveLeftovers(document);
    CImportTrail trail(document);
    auto unstore = [&] { trail.TakeBack(); };
    try {
        const std::string messagePath = NewTemporaryFile(temporaries);
        {
            platform::File file = platform::File::Open(messagePath, platform::OpenMode::ReadWrite);
            file.WriteAt(0, text.data(), text.size());
            file.Close();
        }
        if (message.OpenInput(messagePath) != 0 || message.IsRecognised() == 0 || message.Parse() != 0) {
            cleanUp();
            return std::nullopt;
        }

        std::string subject, name, address;
        GetMailHeaderFields(text, subject, name, address);
        std::string collected, plain;
        bool hasPlain = false;
        const int count = message.GetPartCount();
        for (int i = 0; i < count; ++i) {
            std::string partName, type;
            message.GetPartName(i, partName);
            message.GetPartContentType(i, type);
            const std::string path = NewTemporaryFile(temporaries);
            const bool isText = partName.empty() && StartsWithNoCase(type, "text/");
            if (isText) {
                ExtractWholePart(message, i, path);
                const std::string data = ReadWholeText(path);
                RemoveQuietly(path);
                if (!collected.empty()) collected += "\r\n";
                collected += data;
                if (EqualsNoCase(type, "text/plain")) {
                    if (hasPlain) plain += "\r\n";
                    plain += data;
                    hasPlain = true;
                }
                if (collected.size() > 4 * kMaxDescription) collected.resize(4 * kMaxDescription);
                if (plain.size() > 4 * kMaxDescription) plain.resize(4 * kMaxDescription);
                continue;
            }
            MailPart part;
            part.name = partName;
            part.path = path;
            ExtractWholePart(message, i, path);
            part.report = IsFennickFile(path);
            attachments.push_back(std::move(part));
        }
        const std::string messageText = StoredText(hasPlain ? plain : collected);
        // A report that gives no date found was found by the time its message was sent.
        std::string sent;
        const uint32_t sentDate =
            HeaderField(HeaderBlock(text), "Date", sent) ? ParseMailDate(sent) : kDateNotSet;

        const bool allReports = !attachments.empty() &&
                                std::all_of(attachments.begin(), attachments.end(), [](const MailPart& p) { return p.report; });

        // The mail is stored whole or not at all: every attachment and every report's attached
        // file is stored first, and a defect is made only once all of them were. A store that
        // fails (its alert says why) stores nothing of the mail, and the message stays on the
        // server for the next poll, never kept there as well as made a defect.
        reports.resize(attachments.size());
        bool whole = true;
        for (size_t i = 0; whole && i < attachments.size(); ++i) {
            if (!attachments[i].report) continue;
            auto report = std::make_unique<FennickReport>();
            switch (PrepareMailedReport(document, attachments[i].path, *report)) {
                case MailedReportState::kReady:
                    reports[i] = std::move(report);
                    if (reports[i]->attachment.GetStorage() != CAttachment::kNotStored) {
                        trail.StoredAttachment(reports[i]->attachment);
                    }
                    break;
                case MailedReportState::kNotRead: break;
                case MailedReportState::kNotStored: whole = false; break;
            }
        }
        // Every attachment ends as an imported report or an attachment of the message's own
        // defect: a report that does not read (damaged, or refused) is attached there.
        const bool ownDefect = !allReports || std::any_of(reports.begin(), reports.end(), [](const auto& r) { return !r; });
        for (size_t i = 0; whole && ownDefect && i < attachments.size(); ++i) {
            if (reports[i] != nullptr) continue;
            auto attachment = std::make_unique<CAttachment>(attachments[i].path);
            attachment->SetName(attachments[i].name.empty() ? std::string("Unknown") : attachments[i].name);
            attachment->SetTemporarySource(true);
            made.insert(made.begin(), std::move(attachment));
        }
        for (auto& attachment : made) {
            if (!whole) break;
            StoreAttachment(document, *attachment);
            whole = attachment->GetStorage() != CAttachment::kNotStored;
            if (whole) trail.StoredAttachment(*attachment);
        }
        if (!whole) {
            unstore();
            cleanUp();
            return 0;
        }

        uint32_t now = 0;
        GetNowSeconds(&now, document.Clock());
        for (size_t i = 0; i < reports.size(); ++i) {
            if (reports[i] == nullptr) continue;
            CDefectEvent* comment = allReports ? new CCommentEvent(0, now, messageText.c_str()) : nullptr;
            if (ImportPreparedReport(document, *reports[i], comment, trail, sentDate) == nullptr) {
                // The project file would not take the defect: nothing of the mail stays, and the
                // message stays on the server.
                unstore();
                cleanUp();
                return 0;
            }
        }
        if (ownDefect && !MakeMailDefect(document, subject, name, address, messageText, std::move(made), trail)) {
            unstore();
            cleanUp();
            return 0;
        }
        // Whole: its notices and acknowledgements go to the queue now, and only now.
        cleanUp();
        trail.Keep();
        return 1;
    } catch (...) {
        unstore();
        cleanUp();
        throw;
    }
}

}  // namespace

void SplitMailAddress(std::string_view value, std::string& name, std::string& address) {
    name.clear();
    address.clear();
    std::string word;
    bool quoted = false;
    auto endWord = [&](bool atBlank) {
        if (word.empty()) return;
        if (word.find('@') != std::string::npos) {
            address = word;
        } else {
            name += word;
            if (atBlank) name += ' ';
        }
        word.clear();
    };
    for (char c : value) {
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted) {
            word += c;
            continue;
        }
        if (c == ' ' || c == '\t') {
            endWord(true);
            continue;
        }
        if (c == '(' || c == ')' || c == '<' || c == '>' || c == '\\') continue;
        word += c;
    }
    endWord(false);
    name = Cut(ReadableText(name), kMaxAddressPart);
    address = Cut(address, kMaxAddressPart);
}

void GetMailHeaderFields(std::string_view text, std::string& subject, std::string& name, std::string& address) {
    subject.clear();
    name.clear();
    address.clear();
    const std::string_view header = HeaderBlock(text);
    if (HeaderField(header, "Subject", subject)) subject = Cut(ReadableText(subject), kMaxHeaderValue);
    std::string from;
    if (HeaderField(header, "From", from)) SplitMailAddress(from, name, address);
    if (name.empty()) name = address;
}

bool CreateDefectFromMail(CDBDoc& document, std::string_view subject, std::string_view name,
                          std::string_view address, std::string_view text,
                          std::vector<std::unique_ptr<CAttachment>> attachments) {
    // Should the defect not be stored, nothing of the mail stays: its attachments' contents go,
    // whether the store answered or threw.
    RemoveLeftovers(document);
    CImportTrail trail(document);
    for (const auto& attachment : attachments) trail.StoredAttachment(*attachment);
    if (!MakeMailDefect(document, subject, name, address, text, std::move(attachments), trail)) {
        trail.TakeBack();
        return false;
    }
    trail.Keep();
    return true;
}

namespace {

// The defect of a mail, its customer found or made, with what it changes, its notices and its
// acknowledgement on the trail. False when the customer, a counter or the defect could not be
// written: a defect with no reporter would lose who sent it once the message is gone from the
// server.
bool MakeMailDefect(CDBDoc& document, std::string_view subject, std::string_view name, std::string_view address,
                    std::string_view text, std::vector<std::unique_ptr<CAttachment>> attachments,
                    CImportTrail& trail) {
    uint32_t now = 0;
    GetNowSeconds(&now, document.Clock());
    auto defect = std::make_unique<CDefectRecord>(&document);
    if (!subject.empty()) defect->SetSummary(subject);
    if (document.IsMultiUser()) defect->SetEnteredBy(document.GetCurrentUserId());
    defect->SetDateEntered(now);
    defect->SetAddedTime(now);
    defect->SetLastChangeTime(now);

    bool made = false;
    CUserRecord* customer = FindSender(document, name, address);
    if (customer == nullptr) {
        std::unique_ptr<CUserRecord> sender = NewCustomer(document, name, address);
        if (sender == nullptr) return false;
        // A mail that names nobody takes up what a try that could not be taken back left of such
        // a sender, in every detail the one it would make, so that a fault that lasts makes at
        // most one "Unknown".
        if (name.empty() && address.empty()) customer = FindUnclaimedCustomer(document, *sender);
        if (customer == nullptr) {
            customer = AddCustomer(document, std::move(sender));
            if (customer == nullptr) return false;
            made = true;
            trail.MadeCustomer(*customer);
        }
    }

    auto entry = std::make_unique<CReportedByEntry>(&document);
    const std::string description = StoredText(std::string(text));
    entry->SetDescription(description.c_str());
    entry->SetContact(address);
    entry->SetReporter(customer->Id());
    entry->SetDateFound(now);
    for (auto& attachment : attachments) entry->AddAttachment(std::move(attachment));
    if (!defect->AddReportedByEntry(std::move(entry))) return false;
    defect->UpdateFoundBySummary();

    std::string sequence;
    CDefectRecord* added = StoreImportedDefect(document, std::move(defect), document.GetNumbering().numberMailImports != 0,
                                               document.GetAssignMailImportSeqNum(), sequence, customer, made, trail);
    if (added == nullptr) return false;
    if (document.GetAckMailSubmitter()) {
        trail.Announce([&document, added, customer, sequence, description] {
            if (IMailExchange* mail = Services().mail) {
                AcknowledgeImport(document, *mail, *added, *customer, sequence, description);
            }
        });
    }
    return true;
}

}  // namespace

int ProcessReceivedMail(CDBDoc& document, std::string text) {
    text = WithCrLf(std::move(text));
    if (const std::optional<int> result = ProcessMimeMail(document, text)) return *result;
    // A MIME message the codec declined is taken as plain text.
    std::string subject, name, address;
    GetMailHeaderFields(text, subject, name, address);
    std::string_view body = text;
    size_t start = text.find("\r\n\r\n");
    if (start != std::string::npos) {
        body.remove_prefix(start + 4);
    } else if ((start = text.find("\r\r")) != std::string::npos) {
        body.remove_prefix(start + 2);
    }
    return CreateDefectFromMail(document, subject, name, address, body, {}) ? 1 : 0;
}

namespace {

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// The first number after the first blank of text; 0 when there is none.
uint64_t NumberAfterFirstBlank(std::string_view text, size_t skipWords = 0) {
    for (size_t word = 0; word <= skipWords; ++word) {
        const size_t blank = text.find(' ');
        if (blank == std::string_view::npos) return 0;
        text.remove_prefix(blank);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    }
    uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

void Alert(const std::string& text) { AlertBox(text); }

// What the poll says of a mail it could not store: the step and the failure's code (an errno, -1
// for memory or another throw, 0 for a store that would not write without a failed write, such
// as a counter another station holds), and the system's words for an errno.
std::string MailNotStoredText(int failure) {
    char text[96];
    std::snprintf(text, sizeof text, "An error occured while talking to the POP3 server: %d %d", int(kStepProcess),
                  failure);
    if (failure <= 0) return text;
    return std::string(text) + " (" + std::error_code(failure, std::generic_category()).message() + ")";
}

void AlertCode(const char* format, int code) {
    char text[64];
    std::snprintf(text, sizeof text, format, code);
    AlertBox(text);
}

}  // namespace

bool ImportPop3Mail(CDBDoc& document, std::string_view host, std::string_view account, std::string_view password) {
    const int timeout = std::clamp(CurrentMailSettings().MailTimeout, 1, kMaxWaitSeconds);
    CPop3Session session{std::chrono::seconds(timeout)};
    bool result = false;
    int step = kStepConnect;
    int code = 0;
    int status = 0;
    std::string reply;

    auto finish = [&] {
        session.Close();
        if (IMailExchange* mail = Services().mail) mail->DeliverQueuedMail();
    };
    auto abort = [&](int atStep, int withCode, bool sayQuit) {
        if (sayQuit && session.IsConnected()) {
            int quitStatus = 0;
            std::string quitReply;
            session.Command("QUIT", quitStatus, quitReply);
        }
        char text[96];
        std::snprintf(text, sizeof text, "An error occured while talking to the POP3 server: %d %d", atStep, withCode);
        AlertBox(text);
        finish();
    };

    if (!session.Connect(host)) {
        Alert(kConnectFailedText);
        finish();
        return false;
    }
    step = kStepGreeting;
    if (!session.ReadReply(status, reply)) {
        abort(step, 1, false);
        return false;
    }
    if (status != 1) {
        Alert(reply);
        abort(step, 0, true);
        return false;
    }

    struct Logon {
        int step;
        const char* verb;
        const char* failed;
        std::string_view value;
    };
    const Logon logon[] = {{kStepUser, "USER ", "USER failed: %d", account},
                           {kStepPass, "PASS ", "PASS failed: %d", password},
                           {kStepStat, "STAT", "STAT failed: %d", std::string_view()}};
    for (const Logon& line : logon) {
        step = line.step;
        if (HasLineBreak(account) || HasLineBreak(password)) {
            // A line break would let the value speak commands of its own: nothing is sent.
            AlertCode(line.failed, CPop3Session::kSendFailed);
            abort(kStepUser, CPop3Session::kSendFailed, true);
            return false;
        }
        code = session.Command(std::string(line.verb) + std::string(line.value), status, reply);
        if (code != CPop3Session::kOk) {
            AlertCode(line.failed, code);
            abort(step, code, false);
            return false;
        }
        if (status != 1) {
            Alert(reply);
            abort(step, 0, true);
            return false;
        }
    }

    const uint64_t count = std::min<uint64_t>(NumberAfterFirstBlank(reply), kMaxMessages);
    result = count > 0;
    bool toldWhy = false;
    for (uint64_t i = 1; i <= count; ++i) {
        step = kStepList;
        code = session.Command("LIST " + std::to_string(i), status, reply);
        if (code != CPop3Session::kOk) {
            AlertCode("LIST failed: %d", code);
            abort(step, code, false);
            return result;
        }
        if (status != 1) {
            Alert(reply);
            abort(step, 0, true);
            return result;
        }
        const uint64_t size = NumberAfterFirstBlank(reply, 1);
        if (size == 0) continue;
        if (size > kMaxMessageSize) {
            std::fprintf(stderr, "Mail import: message %llu of %llu bytes left on the server\n",
                         static_cast<unsigned long long>(i), static_cast<unsigned long long>(size));
            continue;
        }
        step = kStepRetr;
        code = session.Command("RETR " + std::to_string(i), status, reply);
        if (code != CPop3Session::kOk) {
            AlertCode("RETR failed: %d", code);
            abort(step, code, false);
            return result;
        }
        if (status != 1) {
            Alert(reply);
            abort(step, 0, true);
            return result;
        }
        step = kStepReceive;
        std::string text;
        code = session.ReceiveMessage(text, size);
        if (code != CPop3Session::kOk) {
            AlertCode("ReceiveData failed: %d", code);
            abort(step, code, false);
            return result;
        }
        bool stored = false;
        if (!text.empty()) {
            int failure = 0;
            bool thrown = false;
            platform::WriteFailureNote note;
            const uint64_t prompts = platform::PromptsPutOnThisThread();
            try {
                stored = ProcessReceivedMail(document, std::move(text)) == 1;
            } catch (const platform::FileException& e) {
                failure = e.Errno() != 0 ? e.Errno() : -1;
                thrown = true;
            } catch (const std::exception&) {
                failure = -1;
                thrown = true;
            }
            // A mail not stored stays on the server, and the poll says why, once however many
            // stay: in the words of the write that failed, unless the import said it itself.
            if (!stored && !toldWhy && (thrown || platform::PromptsPutOnThisThread() == prompts)) {
                if (failure <= 0 && note.Errno() != 0) failure = note.Errno();
                AlertBox(MailNotStoredText(failure));
                toldWhy = true;
            }
        }
        if (!stored) continue;
        code = session.Command("DELE " + std::to_string(i), status, reply);
        if (code != CPop3Session::kOk) {
            AlertCode("DELE failed: %d", code);
        } else if (status != 1) {
            Alert(reply);
        }
    }
    session.Command("QUIT", status, reply);
    finish();
    return result;
}
