/*
 * Turns one posted bug report into a stored defect of the open project, finds or creates the
 * customer who reported it, and then queues mail. ReportBugCommand drives the whole path: it
 * decodes the request, applies the rate limit and lets ApplyReportFields split the tagged values
 * between the defect and a BugSubmitter. Reporter, summary, numbers and assignment are settled on
 * a defect that the command still owns, and one AddRecord then puts it in the project. New
 * customers are stored before the defect, so MadeCustomers takes them back unless Keep is called.
 * Notifications and mail follow only after that.
 */
#include "server/ReportBug.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/RecordNames.h"
#include "core/containers/Dates.h"
#include "core/containers/LineEnds.h"
#include "core/services/IDBDoc.h"
#include "core/services/IMailExchange.h"
#include "core/services/Services.h"
#include "core/store/FileFormat.h"
#include "document/DBDoc.h"
#include "document/prefs/Preferences.h"
#include "platform/Utf8.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ProjectInfo.h"
#include "records/defects/ReportedByEntry.h"
#include "records/defects/TemplateExpander.h"
#include "records/project/SystemRecord.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "server/CommandSupport.h"
#include "server/GatewayConnection.h"
#include "server/GatewaySocket.h"
#include "server/RequestServerState.h"
#include "wire/ReportBugMessages.h"
#include "wire/WireProtocol.h"

namespace {

using wire::WireStatus;

constexpr uint32_t kUserTableCode = FourCharCode("user");

// The e-mail template kind of the acknowledgement, and the e-mail and phone type a report's
// customer gets ("Internet", "Work").
constexpr int kAcknowledgementTemplate = 1;
constexpr int16_t kInternetMail = 1;
constexpr int32_t kWorkPhone = 1;

// The pick-list item names that stand for no choice.
constexpr std::string_view kPleaseSelect = "Please Select...";

// Lines end in CR here, so line ends have to be converted before this is called. Without a CR,
// find gives npos and the whole text comes back.
std::string_view FirstLine(std::string_view text) { return text.substr(0, text.find('\r')); }

std::string Cut(std::string_view text, size_t limit) {
    return std::string(platform::CutAtCharBoundary(text, limit));
}

// The id of the live item of the list that the name names; 0 when the list has none. An
// anonymous report never adds an item.
uint32_t ListItemIdByName(CDBDoc& document, uint32_t listCode, std::string_view name) {
    // Trimming comes first, so that a name of blanks alone counts as no choice and a padded
    // "Please Select..." is still recognised.
    name = TrimBlanks(name);
    if (name.empty() || name == kPleaseSelect) return 0;
    const CRecord* item = FindRecordByName(document.GetTable(listCode), name);
    return item != nullptr ? item->Id() : 0;
}

// Sets the defect's fields from the report's tags (see ReportBug.h); the submitter data and the
// reporter FNDB names are handed back.
void ApplyReportFields(CDBDoc& document, CDefectRecord& defect, const wire::TaggedRecord& record,
                       BugSubmitter& submitter, std::optional<std::string>& namedReporter) {
    for (const wire::TaggedRecord::Field& field : record.fields) {
        std::string value = field.value;
        // Must come before the switch: FirstLine looks for CR alone, so a summary with LF line
        // ends would otherwise keep all its lines.
        ConvertLineEndsToCR(value);
        switch (field.tag) {
            // The continue statements in this switch go on with the next field of the report. A
            // report therefore cannot say who entered the defect, and FNDB is only remembered;
            // when it comes twice, the last one counts.
            case FourCharCode("ENTB"): continue;
            case FourCharCode("FNDB"): namedReporter = std::move(value); continue;
            case FourCharCode("SUMM"): value = std::string(FirstLine(value)); break;
            default: break;
        }
        // Pick-list fields are set by record id, not by name. A name the list lacks leaves the
        // field as it was and does not fail the report.
        if (const uint32_t listCode = PickListOfTag(field.tag)) {
            const uint32_t id = ListItemIdByName(document, listCode, value);
            if (id != 0) defect.SetDefectFieldByCode(field.tag, std::to_string(id), 1, true);
            continue;
        }
        // A result of 1 hands the value on to the submitter data. The answer of KeepSubmitterValue
        // is not looked at, so a tag that neither side knows is dropped without failing the
        // report.
        if (defect.SetDefectFieldByCode(field.tag, value, 1, false) == 1) {
            KeepSubmitterValue(submitter, field.tag, value);
        }
    }
}

// The customers a report made. Unless the report was stored, they are marked deleted again when
// it ends, and the other stations told, so that a report that failed leaves no one behind.
class MadeCustomers {
public:
    explicit MadeCustomers(CDBDoc& document) : document_(document) {}
    // Also runs while a thrown WireStatus unwinds ReportBugCommand. A second exception leaving a
    // destructor at that moment would end the process, which is why each customer has its own
    // catch; it also lets the loop go on to the next customer.
    ~MadeCustomers() {
        if (kept_) return;
        for (CUserRecord* customer : customers_) {
            try {
                // The other stations are told only of a deletion that succeeded.
                if (document_.Users().DeleteRecord(customer, true) == dbNoError) {
                    document_.PostRecordChange(kRecordDeletedMessage, kUserTableCode,
                                               customer->Id());
                }
            } catch (...) {
                // The customer stays as stored; the report has failed either way.
            }
        }
    }
    MadeCustomers(const MadeCustomers&) = delete;
    MadeCustomers& operator=(const MadeCustomers&) = delete;

    // Adds a new customer built by fill; throws wire::WireStatus::DatabaseError when it cannot
    // be stored.
    template <typename Fill>
    CUserRecord& Add(Fill&& fill) {
        CUserTable& users = document_.Users();
        // Until the table has taken the record, this pointer owns it, so a throw from fill or a
        // failed AddRecord frees it.
        std::unique_ptr<CUserRecord> customer(static_cast<CUserRecord*>(users.CreateRecord()));
        fill(*customer);
        customer->SetCustomer(true);
        // Room is made before the record is stored, so that push_back below cannot throw.
        // Otherwise a customer could be in the table without being listed here, and the destructor
        // would not take it back.
        customers_.reserve(customers_.size() + 1);
        if (users.AddRecord(customer.get()) != dbNoError) throw WireStatus::DatabaseError;
        customers_.push_back(customer.release());
        return *customers_.back();
    }
    // Compares addresses, not ids or names. The list holds no null, so a null person gives false.
    bool Made(const CUserRecord* person) const {
        for (const CUserRecord* customer : customers_) {
            if (customer == person) return true;
        }
        return false;
    }
    const std::vector<CUserRecord*>& Customers() const { return customers_; }
    // To be called once the defect is stored; from then on its reported-by entry may refer to
    // these customers.
    void Keep() { kept_ = true; }

private:
    CDBDoc& document_;
    std::vector<CUserRecord*> customers_;
    bool kept_ = false;
};

// A customer made from the submitter data: names, work phone, Internet address and computer.
void FillSubmitter(CUserRecord& customer, const BugSubmitter& submitter) {
    customer.SetFirstName(submitter.firstName);
    customer.SetLastName(submitter.lastName);
    // The type and the number share index 0, the first of the record's phone entries.
    customer.SetPhoneType(0, kWorkPhone);
    customer.SetPhoneNumber(0, submitter.phone);
    customer.SetEmailAddress(submitter.email);
    customer.SetEmailType(kInternetMail);
    CSystemRecord& computer = customer.GetConfiguration();
    computer.SetModel(submitter.model);
    computer.SetBrand(submitter.brand);
    computer.SetOperatingSystem(submitter.operatingSystem);
    computer.SetOsVersion(submitter.osVersion);
    computer.SetCpuType(submitter.cpuType);
    computer.SetCpuSpeed(submitter.cpuSpeed);
    computer.SetRam(submitter.ram);
    computer.SetRom(submitter.rom);
    computer.SetVideoController(submitter.videoController);
    computer.SetHardDiskType(submitter.hardDiskType);
    computer.SetHardDiskSize(submitter.hardDiskSize);
    // The form sends no separate flag for these four devices: a device counts as present when its
    // text is not empty.
    computer.SetCdRom(!submitter.cdRom.empty(), submitter.cdRom);
    computer.SetModem(!submitter.modem.empty(), submitter.modem);
    computer.SetPrinter(!submitter.printer.empty(), submitter.printer);
    computer.SetScanner(!submitter.scanner.empty(), submitter.scanner);
    computer.SetOtherHardware(submitter.otherHardware);
}

// The live customer a reporter's name names, or a new customer of that name; null for a text that
// names nobody. Anyone may post the form, so a staff member's name gives a customer of it.
CUserRecord* FindOrAddNamedReporter(CDBDoc& document, MadeCustomers& made,
                                    std::string_view name) {
    std::string firstName;
    std::string lastName;
    if (!SplitPersonName(TrimBlanks(name), firstName, lastName)) return nullptr;
    // The two halves are trimmed again after the split, so that blanks around the separator
    // neither spoil the lookup nor end up in a new customer's name.
    firstName = std::string(TrimBlanks(firstName));
    lastName = std::string(TrimBlanks(lastName));
    if (firstName.empty() && lastName.empty()) return nullptr;
    // Only customers are searched, and a hit is returned without changing the record.
    if (CUserRecord* found = FindCustomerByName(&document.Users(), firstName, lastName)) return found;
    return &made.Add([&](CUserRecord& customer) {
        customer.SetFirstName(firstName);
        customer.SetLastName(lastName);
    });
}

// Takes the next value of a 'misc' counter; throws wire::WireStatus::DatabaseError when it
// cannot be taken.
uint32_t TakeCounter(CDBDoc& document, uint32_t counter) {
    // A number taken here is not given back when the report fails later, so the numbers of stored
    // defects may have gaps.
    uint32_t value = 0;
    if (document.IncrementCounter(FourCharCode("misc"), counter, value) != dbNoError) {
        throw WireStatus::DatabaseError;
    }
    return value;
}

// Whether a report may be served now; when so, its time is kept as the last one let through.
bool LetReportThrough(CDBDoc& document) {
    RequestServerState& state = RequestServerStateOf(document);
    const uint64_t now = document.Clock().Ticks();
    // The first report passes because no time is kept yet. If the interval were 500 ticks and the
    // last report passed at 1000, one at 1400 would be refused and one at 1500 let through.
    if (state.lastBugReportTicks && now - *state.lastBugReportTicks < kBugReportIntervalTicks) {
        return false;
    }
    // Only a report let through moves the time, so refused attempts do not prolong the wait. A
    // report that passes here and fails later still uses up its turn.
    state.lastBugReportTicks = now;
    return true;
}

// Without loaded preferences no acknowledgement is sent, whereas AssignsSequenceNumber below
// answers true in that case.
bool AcknowledgesSubmitter() {
    return gPreferences != nullptr && gPreferences->AckFennickSubmitter != 0;
}

bool AssignsSequenceNumber() {
    return gPreferences == nullptr || gPreferences->AssignFennickImportSeqNum != 0;
}

// A text of the report's own after a template's placeholders were filled: the placeholder and
// what replaces its first appearance.
struct Filling {
    // The text is held by reference, so the string must outlive the Filling; a temporary would
    // dangle.
    const char* placeholder;
    const std::string& text;
};

// The template text expanded with the defect, then each filling put in; nothing when memory ran
// out.
std::optional<std::string> Expanded(CDBDoc& document, CDefectRecord& defect,
                                    const std::string& text, std::span<const Filling> fillings) {
    CTemplateExpander expander(document.Clock());
    // The zero appended after the expansion ends the text, because the buffer is read back as a C
    // string below.
    if (expander.ExpandTemplate(&defect, text.data(), static_cast<uint32_t>(text.size())) !=
            CTemplateExpander::kDone ||
        expander.AppendChar(0) != CTemplateExpander::kDone) {
        return std::nullopt;
    }
    // Fillings go in after the expansion, so the template step never sees placeholders inside
    // them. They are applied in the order given, each at one place only.
    for (const Filling& filling : fillings) {
        if (expander.ReplaceText(filling.placeholder, filling.text.c_str()) !=
            CTemplateExpander::kDone) {
            return std::nullopt;
        }
    }
    return std::string(expander.GetBuffer());
}

// Queues the acknowledgement of the stored report to its submitter.
void Acknowledge(CDBDoc& document, IMailExchange& mail, CDefectRecord& defect,
                 CUserRecord& submitter, const std::string& sequence) {
    std::string subject;
    std::string body;
    // A project without this template sends no acknowledgement; the report itself is already
    // stored.
    if (!mail.LoadMailTemplate(document, kAcknowledgementTemplate, subject, body)) return;
    std::string quoted;
    const CReportedByEntry* entry = defect.GetReportedByEntry(1);
    mail.QuoteMailText(entry != nullptr ? entry->GetDescription().GetText() : "", quoted);
    // The order matters: the sequence number goes in before the quoted description, so a "%SEQN%"
    // that the submitter typed in the description is not replaced through the quote.
    const Filling bodyFillings[] = {{"%SEQN%", sequence}, {"%MAIL%", quoted}};
    const std::optional<std::string> expandedSubject = Expanded(document, defect, subject, {});
    const std::optional<std::string> expandedBody =
        Expanded(document, defect, body, bodyFillings);
    if (!expandedSubject || !expandedBody) return;
    // May be null: the cast gives null when the current user id finds no user record.
    auto* sender =
        dynamic_cast<CUserRecord*>(document.Users().FindById(document.GetCurrentUserId()));
    CUserRecord* const recipients[] = {&submitter};
    mail.SendNotificationMail(*expandedSubject, *expandedBody, recipients, sender, nullptr);
}

}  // namespace

// Matches the tag against a table of member pointers and writes the value through the one that
// fits. A tag that comes twice overwrites the earlier value; false means the tag is none of the
// submitter's.
bool KeepSubmitterValue(BugSubmitter& submitter, uint32_t tag, std::string_view value) {
    struct Slot {
        uint32_t tag;
        std::string BugSubmitter::*field;
        size_t limit;
    };
    // The limits are in bytes. OSTP and OTYP share one field, so when a report has both, the later
    // one stays.
    static constexpr Slot kSlots[] = {
        {FourCharCode("FNAM"), &BugSubmitter::firstName, 63},
        {FourCharCode("LNAM"), &BugSubmitter::lastName, 63},
        {FourCharCode("EMAL"), &BugSubmitter::email, 255},
        {FourCharCode("PHON"), &BugSubmitter::phone, 63},
        {FourCharCode("MODL"), &BugSubmitter::model, 255},
        {FourCharCode("BRND"), &BugSubmitter::brand, 255},
        {FourCharCode("OSTP"), &BugSubmitter::operatingSystem, 63},
        {FourCharCode("OTYP"), &BugSubmitter::operatingSystem, 63},
        {FourCharCode("OSVR"), &BugSubmitter::osVersion, 32},
        {FourCharCode("CPUT"), &BugSubmitter::cpuType, 32},
        {FourCharCode("CPUS"), &BugSubmitter::cpuSpeed, 32},
        {FourCharCode("RAMS"), &BugSubmitter::ram, 32},
        {FourCharCode("ROMS"), &BugSubmitter::rom, 32},
        {FourCharCode("VIDC"), &BugSubmitter::videoController, 63},
        {FourCharCode("HDTP"), &BugSubmitter::hardDiskType, 255},
        {FourCharCode("HDSZ"), &BugSubmitter::hardDiskSize, 32},
        {FourCharCode("CDMD"), &BugSubmitter::cdRom, 63},
        {FourCharCode("MDMD"), &BugSubmitter::modem, 63},
        {FourCharCode("PRMD"), &BugSubmitter::printer, 63},
        {FourCharCode("SCMD"), &BugSubmitter::scanner, 63},
    };
    // The one submitter value that keeps all its lines and its full length.
    if (tag == FourCharCode("ADHW")) {
        submitter.otherHardware = std::string(value);
        return true;
    }
    for (const Slot& slot : kSlots) {
        if (slot.tag != tag) continue;
        // The line is taken before the cut, so the limit applies to the first line alone.
        submitter.*slot.field = Cut(FirstLine(value), slot.limit);
        return true;
    }
    return false;
}

// Walks the table once and returns the first live customer that matches by name or by e-mail
// address. Neither kind of match has priority: an address match at row 3 wins over a name match at
// row 7.
CUserRecord* FindBugSubmitter(const CUserTable& users, const BugSubmitter& submitter) {
    const bool byName = !submitter.firstName.empty() || !submitter.lastName.empty();
    const bool byEmail = !submitter.email.empty();
    // Without this, a submitter with no name and no address could match a customer whose own
    // fields are empty.
    if (!byName && !byEmail) return nullptr;
    // The wanted values are cut to the limits of the user record, so an overlong name is compared
    // by its first kNameLimit bytes at most.
    const std::string firstName = Cut(submitter.firstName, CUserRecord::kNameLimit);
    const std::string lastName = Cut(submitter.lastName, CUserRecord::kNameLimit);
    const std::string email = Cut(submitter.email, CUserRecord::kMediumLimit);
    std::string text;
    for (uint32_t i = 1; i <= users.Count(); ++i) {
        auto* person = dynamic_cast<CUserRecord*>(users.RecordAt(i));
        if (person == nullptr || person->IsDeleted() || !person->IsCustomer()) continue;
        if (byName) {
            person->GetFirstName(text);
            const bool same = NamesEqualNoCase(text, firstName);
            person->GetLastName(text);
            // Both halves must agree. A submitter who gave only a last name is compared with an
            // empty first name, and so does not match a customer who has one.
            if (same && NamesEqualNoCase(text, lastName)) return person;
        }
        if (byEmail) {
            person->GetEmailAddress(text);
            if (NamesEqualNoCase(text, email)) return person;
        }
    }
    return nullptr;
}

// For example, "Crash\rDetails" gives "Crash", because the first line is whole and a CR follows
// it. "Crash" alone gives "Crash...", because no CR ends it, and a first line over
// kBugSummaryLimit is cut and gets the dots too.
std::string BugReportSummary(std::string_view description) {
    if (description.empty()) return std::string(kNoSummaryText);
    const std::string_view line = FirstLine(description);
    const std::string_view taken = platform::CutAtCharBoundary(line, kBugSummaryLimit);
    std::string summary(taken);
    // Only a first line taken whole and ended by a CR goes without the dots.
    const bool endedByLineEnd = taken.size() == line.size() && line.size() < description.size();
    if (!endedByLineEnd) summary += "...";
    return summary;
}

// Model "X1" and RAM "64 MB" give "Computer Model: X1\rRAM: 64 MB\r"; empty values leave no line.
// The other hardware follows last, without a caption or a closing CR.
std::string BugReportComputerText(const BugSubmitter& submitter) {
    const std::pair<const char*, const std::string*> lines[] = {
        {"Computer Model: ", &submitter.model},
        {"Computer Brand: ", &submitter.brand},
        {"Operating System: ", &submitter.operatingSystem},
        {"OS Version: ", &submitter.osVersion},
        {"CPU Type: ", &submitter.cpuType},
        {"CPU Speed: ", &submitter.cpuSpeed},
        {"RAM: ", &submitter.ram},
        {"ROM: ", &submitter.rom},
        {"Video Controller: ", &submitter.videoController},
        {"Hard Disk Type: ", &submitter.hardDiskType},
        {"Hard Disk Size: ", &submitter.hardDiskSize},
        {"CD-ROM: ", &submitter.cdRom},
        {"Modem: ", &submitter.modem},
        {"Printer: ", &submitter.printer},
        {"Scanner: ", &submitter.scanner},
    };
    std::string text;
    for (const auto& [caption, value] : lines) {
        if (value->empty()) continue;
        text += caption;
        text += *value;
        text += '\r';
    }
    text += submitter.otherHardware;
    return text;
}

void ReportBugCommand(CGatewaySocket& socket) {
    wire::ReportBugRequest request;
    socket.Receive([&](wire::ByteSource& in) { return request.Decode(in); });
    CDBDoc& document = RequireOpenProject();
    // Checked only after the request is decoded and a project is open, so a request that fails
    // earlier does not use up the interval.
    if (!LetReportThrough(document)) throw WireStatus::OtherError;

    // One time serves all the dates below, so entry, change, found and assignment times of the
    // defect agree exactly.
    const uint32_t now = Now(document);
    auto defect = std::make_unique<CDefectRecord>(&document);
    defect->SetNew(true);
    defect->SetDateEntered(now);
    defect->SetAddedTime(now);
    defect->SetLastChangeTime(now);
    auto newEntry = std::make_unique<CReportedByEntry>(&document);
    newEntry->SetDateFound(now);
    // Taken before the move, which leaves newEntry empty. The reporter, contact and description
    // are reached through this reference further down.
    CReportedByEntry& entry = *newEntry;
    // The entry has to be attached before ApplyReportFields, which is given only the defect, while
    // the description is read from the entry afterwards.
    if (!defect->AddReportedByEntry(std::move(newEntry))) throw WireStatus::OtherError;

    BugSubmitter submitter;
    std::optional<std::string> namedReporter;
    ApplyReportFields(document, *defect, request.record, submitter, namedReporter);

    // Who reported it: the submitter, else the person FNDB names.
    MadeCustomers made(document);
    CUserRecord* reporter = nullptr;
    // After this branch reporter is never null for a named submitter: either the search found one
    // or Add returned one or threw. The notification and the acknowledgement below rely on that.
    if (submitter.IsNamed()) {
        reporter = FindBugSubmitter(document.Users(), submitter);
        if (reporter == nullptr) {
            reporter = &made.Add([&](CUserRecord& customer) { FillSubmitter(customer, submitter); });
        }
    } else if (namedReporter) {
        reporter = FindOrAddNamedReporter(document, made, *namedReporter);
    }
    if (reporter != nullptr) entry.SetReporter(reporter->Id());
    // The address is kept as the contact even when no reporter could be found or made.
    entry.SetContact(submitter.email);
    entry.SetOtherHardware(BugReportComputerText(submitter).c_str());
    // Needs the fields applied first: a summary sent with the report wins, and the description is
    // used only when there is none.
    if (defect->GetSummary().empty()) {
        defect->SetSummary(BugReportSummary(entry.GetDescription().GetText()));
    }
    defect->UpdateFoundBySummary();

    // A number that came with the report is kept, and no counter value is spent on it.
    if (defect->GetNumber() == 0 && document.GetNumbering().numberFennickImports != 0) {
        const uint32_t number = TakeCounter(document, kMiscDefectNumberCounter);
        // SetNumber takes a signed 32-bit value, so 2,147,483,647 is the highest number accepted;
        // a larger one would turn negative in the cast.
        if (number == 0 || number > 0x7FFFFFFFu) throw WireStatus::DatabaseError;
        defect->SetNumber(static_cast<int32_t>(number));
    }
    // Stays empty when no sequence number is assigned, and "%SEQN%" in the acknowledgement is then
    // filled with nothing.
    std::string sequence;
    if (AssignsSequenceNumber()) {
        sequence = std::to_string(TakeCounter(document, kMiscImportSequenceCounter));
        defect->SetReference(sequence);
    }

    const CProjectInfo& info = document.ProjectInfo();
    uint32_t assignee = 0;
    switch (info.NewDefectAssignment()) {
        case kNewDefectToEnteredBy: assignee = defect->GetEnteredBy(); break;
        case kNewDefectToNamedUser: assignee = info.NewDefectAssignee(); break;
        default: break;
    }
    // An assignee of 0 means nobody, so the defect then starts without an assignment event.
    if (assignee != 0) defect->AddEvent(std::make_unique<CAssignEvent>(assignee, now));

    // The defect is released only after AddRecord succeeded. On a failure the throw frees it, and
    // made marks the new customers deleted again.
    if (document.Defects().AddRecord(defect.get()) != dbNoError) throw WireStatus::DatabaseError;
    CDefectRecord& added = *defect.release();
    // Comes directly after the defect is stored, so that a throw from the notifications or the
    // mail cannot delete the reporter of a defect that stays.
    made.Keep();
    document.NotifyDefectAdded(&added);
    for (CUserRecord* customer : made.Customers()) document.NotifyUserAdded(customer);
    // A customer made by this report was announced as added just above; only one that existed
    // before is announced as changed. A reporter found through FNDB is not announced.
    if (submitter.IsNamed() && !made.Made(reporter)) document.NotifyUserChanged(reporter, false);

    // Without a mail service the report is complete at this point.
    if (IMailExchange* mail = Services().mail) {
        if (CUserRecord* assigned = added.GetAssignedToRecord()) {
            mail->NotifyAssignee(document, *assigned, added, nullptr);
        }
        // A reporter known only through FNDB gets no acknowledgement. An existing customer is
        // written to at the address in their record, which may differ from the one in the report.
        if (submitter.IsNamed() && AcknowledgesSubmitter() &&
            reporter->GetEmailType() == kInternetMail) {
            std::string address;
            reporter->GetEmailAddress(address);
            if (!address.empty()) Acknowledge(document, *mail, added, *reporter, sequence);
        }
        mail->NotifyNewDefect(document, added, nullptr);
        NoteMailQueued();
    }
    // Reports that the defect was stored; an acknowledgement that was skipped does not show in the
    // status.
    socket.SendStatus(WireStatus::NoError);
}
