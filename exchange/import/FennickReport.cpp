#include "exchange/import/FennickReport.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <tuple>

#include "core/FileCopy.h"
#include "core/RecordNames.h"
#include "core/containers/Dates.h"
#include "core/containers/LineEnds.h"
#include "core/containers/Messages.h"
#include "core/services/IMailExchange.h"
#include "core/services/Services.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "document/prefs/Preferences.h"
#include "exchange/import/Acknowledgement.h"
#include "exchange/import/AttachmentStore.h"
#include "exchange/import/ImportedDefect.h"
#include "platform/File.h"
#include "platform/PromptService.h"
#include "platform/Utf8.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ProjectInfo.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/SystemRecord.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

constexpr uint32_t kUserTableCode = FourCharCode("user");
constexpr int16_t kInternetMail = 1;
constexpr uint16_t kNewDefectToEnteredBy = 1;
constexpr uint16_t kNewDefectToNamedUser = 2;

// The largest report file read: far above any report with a screenshot attached, and a bound on
// what a planted file can make the program read into memory.
constexpr uint64_t kMaxFennickFileSize = 64ull << 20;

constexpr const char* kCorruptQuestion = "Fennick file %s is corrupt. Import it it anyway?";
constexpr const char* kLoadFailedText = "Could not load bug report.";
constexpr const char* kSameFolderText =
    "The destination folder for imported files matches the source folder. They will remain in their current folder.";
constexpr const char* kBadFolderText =
    "The destination folder for imported files is not valid. They will remain in their current folder.";
constexpr const char* kAttachmentFileText =
    "Could not create the attachment file. Do you have permission to write to the attachments folder?";

// A text from a report, fit to show as a name: no '/', no control bytes.
std::string DisplayName(std::string text) {
    for (char& c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || u < 0x20 || u == 0x7F) c = '_';
    }
    return text;
}

// Big-endian reading over the file's bytes; any read past the end marks the reader short, after
// which every read gives nothing.
class ReportReader {
public:
    explicit ReportReader(std::string_view data) : data_(data) {}

    bool Short() const { return short_; }
    size_t Left() const { return short_ ? 0 : data_.size() - at_; }

    uint32_t U32() { return Take(4); }
    uint16_t U16() { return uint16_t(Take(2)); }
    uint32_t Tag() { return Take(4); }

    // A P-string: always consumes its length byte and every byte it counts; keeps the first kept.
    std::string PString(size_t kept) {
        const size_t length = Take(1);
        if (short_ || length > Left()) {
            short_ = true;
            return std::string();
        }
        std::string text(data_.substr(at_, std::min(length, kept)));
        at_ += length;
        return std::string(platform::CutAtCharBoundary(text, kept));
    }

    // A counted string; a length of 0x8000 or more is no length a report writes.
    std::string Counted(bool& corrupt) {
        const uint16_t length = U16();
        if (short_) return std::string();
        if (length >= 0x8000 || length > Left()) {
            corrupt = true;
            short_ = true;
            return std::string();
        }
        std::string text(data_.substr(at_, length));
        at_ += length;
        return text;
    }

    // count bytes, never more than the file still holds.
    std::string_view Bytes(size_t count) {
        if (short_ || count > Left()) {
            short_ = true;
            return std::string_view();
        }
        std::string_view bytes = data_.substr(at_, count);
        at_ += count;
        return bytes;
    }

private:
    uint32_t Take(size_t count) {
        if (short_ || data_.size() - at_ < count) {
            short_ = true;
            return 0;
        }
        uint32_t value = 0;
        for (size_t i = 0; i < count; ++i) value = (value << 8) | static_cast<unsigned char>(data_[at_ + i]);
        at_ += count;
        return value;
    }

    std::string_view data_;
    size_t at_ = 0;
    bool short_ = false;
};

void ReadPerson(ReportReader& in, FennickPerson& person) {
    if (in.U16() != 1) return;
    person.firstName = in.PString(63);
    person.lastName = in.PString(63);
    person.company = in.PString(63);
    person.address = in.PString(255);
    person.phone1Type = int16_t(in.U16());
    person.phone1 = in.PString(33);
    person.phone2Type = int16_t(in.U16());
    person.phone2 = in.PString(33);
    person.emailType = int16_t(in.U16());
    person.email = in.PString(63);
}

bool ReadComputer(ReportReader& in, FennickComputer& computer) {
    if (in.U16() != 1) return false;
    computer.model = in.PString(255);
    computer.brand = in.PString(255);
    computer.cpuType = in.PString(32);
    computer.cpuSpeed = in.PString(32);
    computer.hardDiskType = in.PString(255);
    computer.hardDiskSize = in.PString(32);
    computer.ram = in.PString(32);
    computer.operatingSystem = in.PString(63);
    computer.osVersion = in.PString(32);
    computer.videoController = in.PString(64);
    computer.multipleMonitors = (in.U16() & 0xFF) != 0;
    computer.cdRomPresent = (in.U16() & 0xFF) != 0;
    computer.cdRom = in.PString(63);
    computer.scannerPresent = (in.U16() & 0xFF) != 0;
    computer.scanner = in.PString(63);
    computer.modemPresent = (in.U16() & 0xFF) != 0;
    computer.modem = in.PString(63);
    computer.printerPresent = (in.U16() & 0xFF) != 0;
    computer.printer = in.PString(63);
    computer.otherHardware = in.PString(255);
    computer.virtualMemory = (in.U16() & 0xFF) != 0;
    return true;
}

void ReadBug(ReportReader& in, FennickBug& bug, bool& corrupt) {
    const uint16_t version = in.U16();
    if (version < 1 || version > 3) return;
    bug.version = version;
    bug.dateFound = in.PString(255);
    bug.summary = in.PString(255);
    bug.product = in.PString(63);
    bug.versionFound = in.PString(63);
    bug.type = in.PString(63);
    bug.severity = in.PString(63);
    bug.reproduced = in.PString(63);
    bug.description = in.Counted(corrupt);
    if (version >= 2) bug.steps = in.Counted(corrupt);
    if (version >= 3) bug.component = in.PString(63);
}

void ReadAttachment(ReportReader& in, FennickReport& report, bool& corrupt) {
    CAttachment attachment;
    attachment.SetName(DisplayName(in.PString(CAttachment::kMaxNameLength)));
    attachment.SetKind(int16_t(in.U16()));
    in.U16();  // reserved
    attachment.SetFlags(0);
    attachment.SetFileType(in.U32());
    attachment.SetCreator(in.U32());
    attachment.SetCreatedDate(in.U32());
    attachment.SetModifiedDate(in.U32());
    attachment.SetSize(in.U32());
    const uint32_t length = in.U32();
    if (in.Short()) return;
    if (length > in.Left()) {
        corrupt = true;
        in.Bytes(in.Left() + 1);  // the rest is no section
        return;
    }
    const std::string_view bytes = in.Bytes(length);
    report.attachment = attachment;
    report.contents.assign(bytes.begin(), bytes.end());
    report.hasAttachment = true;
}

// Reads the whole file into data: false for a file that cannot be read or is too large.
bool ReadWhole(const std::string& path, std::string& data) {
    try {
        platform::File file = platform::File::Open(path, platform::OpenMode::ReadOnly);
        const uint64_t size = file.Size();
        if (size > kMaxFennickFileSize) return false;
        data.resize(size_t(size));
        return file.ReadAt(0, data.data(), data.size()) == data.size();
    } catch (const platform::FileException&) {
        return false;
    }
}

enum class ReadResult { kFailed, kRead, kCorrupt };

// Reads the report without asking: kCorrupt leaves in report what could be read.
ReadResult ReadReport(const std::string& path, FennickReport& report) {
    report = FennickReport();
    std::string data;
    if (!ReadWhole(path, data)) return ReadResult::kFailed;
    ReportReader in(data);
    // Any letter case: a mark written in part is a file the scan imports again.
    const uint32_t type = in.Tag() | 0x20202020u;
    const uint16_t version = in.U16();
    if (in.Short() || type != FourCharCode("fnck") || version != 1) return ReadResult::kFailed;
    bool corrupt = false;
    for (;;) {
        const uint32_t tag = in.Tag();
        if (in.Short()) {
            corrupt = true;
            break;
        }
        if (tag == FourCharCode("****")) break;
        switch (tag) {
            case FourCharCode("pinf"): ReadPerson(in, report.person); break;
            case FourCharCode("cinf"): report.hasComputer = ReadComputer(in, report.computer) || report.hasComputer; break;
            case FourCharCode("binf"): ReadBug(in, report.bug, corrupt); break;
            case FourCharCode("ainf"): ReadAttachment(in, report, corrupt); break;
            default: corrupt = true; break;
        }
        if (corrupt || in.Short()) {
            corrupt = true;
            break;
        }
    }
    return corrupt ? ReadResult::kCorrupt : ReadResult::kRead;
}

bool AskImportCorrupt(const std::string& path) {
    std::string question = kCorruptQuestion;
    question.replace(question.find("%s"), 2, path);
    return platform::Ask(question, std::string(kApplicationTitle), platform::PromptIcon::Question,
                         platform::PromptButtons::YesNo, platform::PromptAnswer::No) == platform::PromptAnswer::Yes;
}

// The corrupt files a folder scan was told No about, by path, size and modification time: a file
// that changes is asked about again.
using FileMark = std::tuple<std::string, uint64_t, int64_t>;
std::set<FileMark>& RefusedFiles() {
    static std::set<FileMark> refused;
    return refused;
}

bool MarkOf(const std::string& path, FileMark& mark) {
    platform::FileStatus status;
    if (!platform::GetFileStatus(path, status)) return false;
    mark = FileMark(path, status.size, status.modifiedTime);
    return true;
}

// The id of the pick-list item named text, added to the list when there is none; 0 for no text.
uint32_t ListItemFor(CDBDoc& document, uint32_t code, const std::string& text) {
    if (text.empty()) return 0;
    if (const CRecord* item = FindRecordByName(document.GetTable(code), text)) return item->Id();
    return document.AddListItem(code, text);
}

void CopyComputer(const FennickComputer& from, CSystemRecord& to) {
    to.SetModel(from.model);
    to.SetBrand(from.brand);
    to.SetCpuType(from.cpuType);
    to.SetCpuSpeed(from.cpuSpeed);
    to.SetHardDiskType(from.hardDiskType);
    to.SetHardDiskSize(from.hardDiskSize);
    to.SetRam(from.ram);
    to.SetOperatingSystem(from.operatingSystem);
    to.SetOsVersion(from.osVersion);
    to.SetVideoController(from.videoController);
    to.SetMultipleMonitors(from.multipleMonitors);
    to.SetCdRom(from.cdRomPresent, from.cdRom);
    to.SetScanner(from.scannerPresent, from.scanner);
    to.SetModem(from.modemPresent, from.modem);
    to.SetPrinter(from.printerPresent, from.printer);
    to.SetOtherHardware(from.otherHardware);
    to.SetVirtualMemory(from.virtualMemory);
}

// What a computer configuration holds of the report's values, to put back with CopyComputer.
FennickComputer ComputerOf(const CSystemRecord& from) {
    FennickComputer to;
    from.GetModel(to.model);
    from.GetBrand(to.brand);
    from.GetCpuType(to.cpuType);
    from.GetCpuSpeed(to.cpuSpeed);
    from.GetHardDiskType(to.hardDiskType);
    from.GetHardDiskSize(to.hardDiskSize);
    from.GetRam(to.ram);
    from.GetOperatingSystem(to.operatingSystem);
    from.GetOsVersion(to.osVersion);
    from.GetVideoController(to.videoController);
    to.multipleMonitors = from.HasMultipleMonitors();
    from.GetCdRom(to.cdRomPresent, to.cdRom);
    from.GetScanner(to.scannerPresent, to.scanner);
    from.GetModem(to.modemPresent, to.modem);
    from.GetPrinter(to.printerPresent, to.printer);
    from.GetOtherHardware(to.otherHardware);
    to.virtualMemory = from.HasVirtualMemory();
    return to;
}

// Stores the report's attachment: a new 'atch' record, or a numbered file of the attachments
// folder. False when it could not be stored (the attachment is dropped then).
bool StoreReportAttachment(CDBDoc& document, FennickReport& report) {
    CAttachment& attachment = report.attachment;
    if (document.AttachmentsInDatabase()) {
        CRecordStore* store = document.GetRecordStore();
        uint32_t id = 0;
        if (store == nullptr) return false;
        if (store->AddRecord(kAttachmentTable, report.contents.data(), uint32_t(report.contents.size()), &id) !=
            dbNoError) {
            LeaveFailedAdd(document, kAttachmentTable, report.contents.data(), report.contents.size());
            return false;
        }
        if (id == CAttachment::kNotStored || id == CAttachment::kStoredInFolder) return false;
        attachment.SetStorage(id);
        return true;
    }
    std::string name;
    const std::string folder = document.GetAttachmentFolder();
    auto removeNumbered = [&] {
        if (name.empty()) return;
        try {
            platform::RemoveFile(folder + name);
        } catch (const platform::FileException&) {
        }
    };
    bool written = false;
    DBStatus created = dbNoError;
    // The numbered file goes with a write that fails, whether it answers or throws (memory
    // running out): nothing would ever name it.
    try {
        created = CreateNumberedAttachmentFile(document, folder, name);
        written = created == dbNoError &&
                  attachment.WriteContents(folder + name, report.contents.data(), report.contents.size()) == 0;
    } catch (...) {
        removeNumbered();
        throw;
    }
    if (!written) {
        removeNumbered();
        AlertBox(created == dbRecordLocked ? kAttachmentCounterInUseText : kAttachmentFileText);
        return false;
    }
    attachment.SetFolderFileName(name);
    attachment.SetStorage(CAttachment::kStoredInFolder);
    return true;
}

// The customer a report names: found by name among the customers, or made. made tells which.
// Anyone can drop or mail a report, so one that names a staff member gets a customer of that name
// and never changes the staff member's record. Null when the customer could not be written: the
// report is not imported then, as a defect without its reporter would lose who reported it. What
// was written goes on the trail.
CUserRecord* CustomerFor(CDBDoc& document, const FennickReport& report, bool& made, CImportTrail& trail) {
    made = false;
    const FennickPerson& person = report.person;
    std::string firstName(platform::CutAtCharBoundary(person.firstName, CUserRecord::kNameLimit));
    std::string lastName(platform::CutAtCharBoundary(person.lastName, CUserRecord::kNameLimit));
    const bool anonymous = firstName.empty() && lastName.empty();
    if (anonymous) {
        firstName = "Unknown";
    } else if (CUserRecord* found = FindCustomerByName(&document.Users(), firstName, lastName)) {
        if (report.hasComputer) {
            CSystemRecord& computer = found->GetConfiguration();
            FennickComputer before = ComputerOf(computer);
            CopyComputer(report.computer, computer);
            if (document.Users().UpdateRecord(found) != dbNoError) {
                CopyComputer(before, computer);
                return nullptr;
            }
            if (document.IsMultiUser()) document.PostRecordChange(kRecordChangedMessage, kUserTableCode, found->Id());
            trail.ChangedCustomer(*found, [&computer, before] { CopyComputer(before, computer); });
        }
        return found;
    }
    auto* customer = static_cast<CUserRecord*>(document.Users().CreateRecord());
    if (customer == nullptr) return nullptr;
    std::unique_ptr<CUserRecord> owned(customer);
    customer->SetFirstName(firstName);
    customer->SetLastName(lastName);
    customer->SetCompany(person.company);
    customer->SetAddress(person.address);
    customer->SetPhoneType(0, person.phone1Type);
    customer->SetPhoneNumber(0, person.phone1);
    customer->SetPhoneType(1, person.phone2Type);
    customer->SetPhoneNumber(1, person.phone2);
    customer->SetEmailAddress(person.email);
    customer->SetEmailType(person.emailType);
    if (report.hasComputer) CopyComputer(report.computer, customer->GetConfiguration());
    customer->SetCustomer(true);
    // What an import that could not be taken back left of this very reporter is taken up again,
    // so that a fault that lasts makes no second "Unknown"; a reporter of other details gets her
    // own.
    if (anonymous) {
        if (CUserRecord* left = FindUnclaimedCustomer(document, *customer)) return left;
    }
    if (document.Users().AddRecord(customer) != dbNoError) {
        LeaveFailedAdd(document, CUserTable::kTableCode, *customer);
        return nullptr;
    }
    owned.release();
    made = true;
    trail.MadeCustomer(*customer);
    return customer;
}

// What reading a file for an import comes to, the corrupt question asked as the caller says.
enum class CorruptPolicy { kAsk, kAskOnceInScan };

bool ReadForImport(const std::string& path, FennickReport& report, CorruptPolicy policy) {
    const ReadResult result = ReadReport(path, report);
    if (result == ReadResult::kRead) return true;
    if (result == ReadResult::kFailed) return false;
    if (policy == CorruptPolicy::kAskOnceInScan) {
        FileMark mark;
        const bool marked = MarkOf(path, mark);
        if (marked && RefusedFiles().count(mark) != 0) return false;
        if (AskImportCorrupt(path)) return true;
        if (marked) RefusedFiles().insert(mark);
        return false;
    }
    return AskImportCorrupt(path);
}

// Whether the report has an attached file with contents, which its defect is to carry.
bool HasContents(const FennickReport& report) { return report.hasAttachment && !report.contents.empty(); }

// Makes the defect of a report read, whose attached file was stored already. The defect added, or
// null; what it changed is on the trail, and so are its notices and acknowledgement, which go out
// once the trail is kept.
CDefectRecord* MakeReportDefect(CDBDoc& document, FennickReport* report, std::unique_ptr<CDefectEvent> commentEvent,
                                uint32_t dateIfNone, CImportTrail& trail) {
    bool madeCustomer = false;
    CUserRecord* customer = CustomerFor(document, *report, madeCustomer, trail);
    if (customer == nullptr) return nullptr;
    uint32_t now = 0;
    GetNowSeconds(&now, document.Clock());

    auto defect = std::make_unique<CDefectRecord>(&document);
    if (document.IsMultiUser()) defect->SetEnteredBy(document.GetCurrentUserId());
    defect->SetSummary(report->bug.summary);
    defect->SetDateEntered(now);
    defect->SetAddedTime(now);
    defect->SetLastChangeTime(now);
    defect->SetType(ListItemFor(document, FourCharCode("type"), report->bug.type));
    defect->SetSeverity(ListItemFor(document, FourCharCode("sevr"), report->bug.severity));
    defect->SetProduct(ListItemFor(document, FourCharCode("prod"), report->bug.product));
    defect->SetComponent(ListItemFor(document, FourCharCode("comp"), report->bug.component));

    auto entry = std::make_unique<CReportedByEntry>(&document);
    entry->SetVersionFound(report->bug.versionFound);
    entry->SetContact(report->person.email);
    entry->SetReporter(customer->Id());
    const uint32_t found = report->bug.dateFound.empty() ? kDateNotSet : ParseDateText(report->bug.dateFound);
    entry->SetDateFound(found != kDateNotSet ? found : dateIfNone);
    entry->SetReproduced(ListItemFor(document, FourCharCode("rpro"), report->bug.reproduced));
    std::string steps = report->bug.steps;
    ConvertLineEndsToCR(steps);
    entry->SetStepsToReproduce(steps.c_str());
    std::string description = report->bug.description;
    ConvertLineEndsToCR(description);
    entry->SetDescription(description.c_str());
    if (HasContents(*report) && report->attachment.GetStorage() != CAttachment::kNotStored) {
        entry->AddAttachment(std::make_unique<CAttachment>(report->attachment));
    }
    if (!defect->AddReportedByEntry(std::move(entry))) return nullptr;
    defect->UpdateFoundBySummary();
    if (commentEvent != nullptr) {
        commentEvent->SetUser(customer->Id());
        defect->AddEvent(std::move(commentEvent));
    }

    const CProjectInfo& info = document.ProjectInfo();
    uint32_t assignee = 0;
    switch (info.NewDefectAssignment()) {
        case kNewDefectToEnteredBy: assignee = defect->GetEnteredBy(); break;
        case kNewDefectToNamedUser: assignee = info.NewDefectAssignee(); break;
        default: break;
    }
    if (assignee != 0) defect->AddEvent(std::make_unique<CAssignEvent>(assignee, now));

    std::string sequence;
    const bool sequenced = gPreferences == nullptr || gPreferences->AssignFennickImportSeqNum != 0;
    CDefectRecord* stored = StoreImportedDefect(document, std::move(defect), document.GetNumbering().numberFennickImports != 0,
                                                sequenced, sequence, customer, madeCustomer, trail);
    if (stored == nullptr) return nullptr;

    trail.Announce([&document, stored, customer, sequence, description = report->bug.description] {
        IMailExchange* mail = Services().mail;
        if (mail == nullptr) return;
        CDefectRecord& added = *stored;
        if (CUserRecord* assigned = added.GetAssignedToRecord()) mail->NotifyAssignee(document, *assigned, added, nullptr);
        if (gPreferences != nullptr && gPreferences->AckFennickSubmitter != 0 &&
            customer->GetEmailType() == kInternetMail) {
            std::string address;
            customer->GetEmailAddress(address);
            if (!address.empty()) AcknowledgeImport(document, *mail, added, *customer, sequence, description);
        }
        mail->NotifyNewDefect(document, added, nullptr);
    });
    return stored;
}

// Imports one report file whole or not at all: its attached file with all its bytes, its customer,
// its defect with its numbers, and, where whole (also done() answers true: the scan's mark), its
// notices. A report that is not stored whole leaves no trace, and the file is there for the next
// try.
bool ImportReport(CDBDoc& document, const std::string& path, bool showErrors,
                  std::unique_ptr<CDefectEvent> commentEvent, CorruptPolicy policy,
                  uint32_t dateIfNone = kDateNotSet, const std::function<bool()>& done = {}) {
    auto report = std::make_unique<FennickReport>();
    if (!ReadForImport(path, *report, policy)) {
        if (showErrors) AlertBox(kLoadFailedText);
        return false;
    }
    RemoveLeftovers(document);
    CImportTrail trail(document);
    if (HasContents(*report)) {
        if (!StoreReportAttachment(document, *report)) return false;
        trail.StoredAttachment(report->attachment);
    }
    if (MakeReportDefect(document, report.get(), std::move(commentEvent), dateIfNone, trail) == nullptr ||
        (done && !done())) {
        trail.TakeBack();
        return false;
    }
    trail.Keep();
    return true;
}

bool IsNewReport(const std::string& path);

// Writes "FNCK" over the first four bytes of an imported file; false when the file is not marked.
// A mark written in part is put back where it can be, and any mark but a whole one reads as not
// imported (IsNewReport), so that the file is imported again. A write or a close that answers a
// failure may have marked the file all the same: what the next scan will read decides, so that
// the report is imported once all told, never lost to a mark that stands.
bool MarkImported(const std::string& path) {
    try {
        platform::File file = platform::File::Open(path, platform::OpenMode::ReadWrite);
        try {
            file.WriteAt(0, "FNCK", 4);
        } catch (const platform::FileException&) {
            file.WriteAt(0, "fnck", 4);
            throw;
        }
        file.Close();
        return true;
    } catch (const platform::FileException&) {
        return !IsNewReport(path);
    }
}

// Whether the four bytes are "fnck" in any letter case but the whole mark "FNCK".
bool IsUnmarkedHead(const char* head) {
    if (std::memcmp(head, "FNCK", 4) == 0) return false;
    for (int i = 0; i < 4; ++i) {
        if ((head[i] | 0x20) != "fnck"[i]) return false;
    }
    return true;
}

// Moves a file into another folder without replacing anything there; across file systems it is
// copied, then deleted. False, the file left where it is, when the name is taken or the move fails.
bool MoveWithoutReplacing(const std::string& from, const std::string& to) {
    try {
        return platform::RenameFileNoReplace(from, to);
    } catch (const platform::FileException& e) {
        if (e.Errno() != EXDEV) return false;
    }
    try {
        platform::File::Open(to, platform::OpenMode::CreateNew);
    } catch (const platform::FileException&) {
        return false;
    }
    if (CopyFileContents(from, to) != dbNoError) {
        try {
            platform::RemoveFile(to);
        } catch (const platform::FileException&) {
        }
        return false;
    }
    try {
        platform::RemoveFile(from);
    } catch (const platform::FileException&) {
    }
    return true;
}

bool SameFolder(const std::string& a, const std::string& b) {
    try {
        return platform::RealPath(a) == platform::RealPath(b);
    } catch (const platform::FileException&) {
        return false;
    }
}

bool IsNewReport(const std::string& path) {
    try {
        platform::File file = platform::File::Open(path, platform::OpenMode::ReadOnly);
        char head[6];
        if (file.ReadAt(0, head, sizeof head) != sizeof head) return false;
        return IsUnmarkedHead(head) && head[4] == 0 && head[5] == 1;
    } catch (const platform::FileException&) {
        return false;
    }
}

}  // namespace

bool IsFennickFile(const std::string& path) {
    try {
        platform::File file = platform::File::Open(path, platform::OpenMode::ReadOnly);
        char head[6];
        if (file.ReadAt(0, head, sizeof head) != sizeof head) return false;
        return (std::memcmp(head, "fnck", 4) == 0 || std::memcmp(head, "FNCK", 4) == 0) && head[4] == 0 &&
               head[5] == 1;
    } catch (const platform::FileException&) {
        return false;
    }
}

bool ReadFennickFile(const std::string& path, FennickReport& report) {
    return ReadForImport(path, report, CorruptPolicy::kAsk);
}

bool ImportFennickReport(CDBDoc& document, const std::string& path, bool showErrors,
                         CDefectEvent* commentEvent, uint32_t dateIfNone) {
    return ImportReport(document, path, showErrors, std::unique_ptr<CDefectEvent>(commentEvent), CorruptPolicy::kAsk,
                        dateIfNone);
}

MailedReportState PrepareMailedReport(CDBDoc& document, const std::string& path, FennickReport& report) {
    if (!ReadForImport(path, report, CorruptPolicy::kAsk)) return MailedReportState::kNotRead;
    if (HasContents(report) && !StoreReportAttachment(document, report)) return MailedReportState::kNotStored;
    return MailedReportState::kReady;
}

CDefectRecord* ImportPreparedReport(CDBDoc& document, FennickReport& report, CDefectEvent* commentEvent,
                                    CImportTrail& trail, uint32_t dateIfNone) {
    return MakeReportDefect(document, &report, std::unique_ptr<CDefectEvent>(commentEvent), dateIfNone, trail);
}

int16_t ImportFennickFolder(CDBDoc& document, const std::string& source, const std::string& destination,
                            int32_t mode) {
    const std::string from = source.empty() ? std::string(".") : source;
    const std::string to = destination.empty() ? std::string(".") : destination;
    if (mode == 2) {
        if (SameFolder(from, to)) {
            AlertBox(kSameFolderText);
            mode = 1;
        } else if (!platform::IsDirectory(to)) {
            AlertBox(kBadFolderText);
            mode = 1;
        }
    }
    int16_t count = 0;
    for (const std::string& name : platform::ListRegularFiles(from)) {
        const std::string path = from + "/" + name;
        if (!IsNewReport(path)) continue;
        // A corrupt file refused before is passed over without a word until it changes.
        FileMark mark;
        if (MarkOf(path, mark) && RefusedFiles().count(mark) != 0) continue;
        // A file is imported once it is marked: a report whose mark cannot be written is taken
        // back, so that the next scan imports it once, not twice.
        if (!ImportReport(document, path, true, nullptr, CorruptPolicy::kAskOnceInScan, kDateNotSet,
                          [&] { return MarkImported(path); })) {
            continue;
        }
        if (count < INT16_MAX) ++count;
        if (mode == 2) {
            MoveWithoutReplacing(path, to + "/" + name);
        } else if (mode == 3) {
            try {
                platform::RemoveFile(path);
            } catch (const platform::FileException&) {
            }
        }
    }
    if (IMailExchange* mail = Services().mail) mail->DeliverQueuedMail();
    return count;
}
