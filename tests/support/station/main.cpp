// korrin_station: another station of a project, in a process of its own, for the tests of what
// stations do to each other. It opens the project with a document of its own as any program
// does (OpenProject, logged in as the user given) and then runs one command per line of its
// standard input, answering one line each:
//
//   korrin_station PROJECT LOGIN [PASSWORD]
//     (start)                      "ready", or "error open 0" when the project does not open
//                                  or the user cannot log in, and exit 1
//     increment CODE ID N          N times IncrementCounter: the values, or "E<status>" for a
//                                  failed one, separated by spaces
//     write CODE ID VALUE          WriteCounter: its status
//     rewrite CODE ID N            N times ReadCounter, then WriteCounter of the value read: the
//                                  first failing status of each pair (0 when none)
//     read CODE ID                 ReadCounter: "<status> <value>"
//     pauses                       how often the document paused for a locked counter so far
//     sessions N                   adds N web sessions of the logged-in user: the number held.
//                                  Each counts the notices it is given and, told of a change,
//                                  tries to post it to the other stations (the document must
//                                  not let it)
//     add-filter                   stores a new public filter: "<status> <id>"
//     add-customer                 stores a new customer: "<status> <id>"
//     add-defect SUMMARY ASSIGNEE [numbered]
//                                  stores a new defect assigned to the user of login name
//                                  ASSIGNEE: "<status> <id>"; with "numbered" it takes the next
//                                  number from the defect number counter first, as an import
//                                  that numbers what it adds does
//     change CODE ID               stores the record again, tells the document's notices and
//                                  posts 1002: "<status of the store> <status of the post>"
//     delete CODE ID               deletes the record from the file, tells the notices and
//                                  posts 1003: "<status of the delete> <status of the post>"
//     post KIND HEX                PostChangeMessage of the bytes HEX: its status
//     check                        one CheckForUpdates: "loaded <records the tables gained>
//                                  read <messages read> sessions <notices the sessions got>
//                                  posts <messages added to the file>"
//     msgs                         the next record id of the file's 'msgs' table
//     lock CODE ID                 a record lock of the record held for the logged-in user
//                                  (LockRecord): its status
//     unlock CODE ID               lets go of the record's lock (UnlockRecord): its status
//     go                           "go": a start barrier; the answer leaves once the line is read
//     quit                         ends the program (so does the end of the input)
// A line it cannot parse answers "?"; a record that is not there answers "missing".
//
// The answers are flushed line by line. The document runs on the system clock, through a clock
// that counts the counter's pauses: sleeps of 6 ticks (100 ms), a length the record store's own
// waits never sleep (their steps are 1 ms doubled up to 500 ms).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/RecordTable.h"
#include "core/containers/Dates.h"
#include "core/services/IWebServer.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

class PauseCountingClock : public platform::Clock {
public:
    int64_t UnixNow() const override { return system_.UnixNow(); }
    uint64_t Ticks() const override { return system_.Ticks(); }
    void SleepMilliseconds(uint32_t milliseconds) override {
        if (milliseconds == TicksToMilliseconds(6)) ++pauses;
        system_.SleepMilliseconds(milliseconds);
    }

    uint64_t pauses = 0;

private:
    platform::Clock& system_ = platform::SystemClock();
};

// A web session that counts what it is told and, told of a change, posts it to the other
// stations as the request server's sessions once did: the document must hold such a post back,
// or two stations with sessions would echo one change between them without end.
class EchoingSession : public IWebSession {
public:
    EchoingSession(CDBDoc& document, uint32_t userId, uint64_t& notices)
        : document_(document), userId_(userId), notices_(notices) {}

    uint32_t GetUserId() const override { return userId_; }
    uint64_t GetLastActivityTicks() const override { return document_.Clock().Ticks(); }
    void OnRecordAdded(uint32_t, CRecord*) override { ++notices_; }
    void OnRecordChanged(uint32_t tableCode, CRecord* record) override {
        ++notices_;
        if (record != nullptr) {
            document_.PostRecordChange(kRecordChangedMessage, tableCode, record->Id());
        }
    }
    void OnRecordDeleted(uint32_t, CRecord*) override { ++notices_; }
    bool SaveUserRecord() override { return true; }

private:
    CDBDoc& document_;
    uint32_t userId_;
    uint64_t& notices_;
};

bool ParseCode(const std::string& text, uint32_t& code) {
    if (text.size() != 4) return false;
    code = 0;
    for (char c : text) code = (code << 8) | uint8_t(c);
    return true;
}

bool ParseNumber(const std::string& text, uint32_t& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, 10);
    if (*end != '\0' || parsed > 0xFFFFFFFFull) return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

bool ParseHex(const std::string& text, std::vector<uint8_t>& bytes) {
    if (text.size() % 2 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(i, 2);
        const unsigned long value = std::strtoul(pair.c_str(), &end, 16);
        if (*end != '\0') return false;
        bytes.push_back(uint8_t(value));
    }
    return true;
}

void Answer(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// The tables whose records the stations add, change and delete.
constexpr uint32_t kWatchedTables[] = {
    FourCharCode("dfct"), FourCharCode("dflt"), FourCharCode("rprt"), FourCharCode("scfg"),
    FourCharCode("task"), FourCharCode("ugrp"), FourCharCode("user"),
};

class Station {
public:
    Station(CDBDoc& document, PauseCountingClock& clock) : document_(document), clock_(clock) {}

    // One command line; false for "quit".
    bool Run(const std::string& line);

private:
    std::string Counters(const std::vector<std::string>& words);
    std::string AddSessions(uint32_t count);
    std::string AddFilter();
    std::string AddCustomer();
    std::string AddDefect(const std::string& summary, const std::string& assignee, bool numbered);
    std::string Change(uint32_t code, uint32_t id);
    std::string Delete(uint32_t code, uint32_t id);
    std::string Check();

    // Stores a new record in its table and tells the document; "<status> <id>".
    std::string Add(CRecordTable& table, CRecord* record, void (CDBDoc::*notice)(CRecord*));
    // How many stored records the tables hold (the to-do list's mirrors not counted).
    uint64_t RecordCount();
    uint32_t MessagesNextId();

    CDBDoc& document_;
    PauseCountingClock& clock_;
    uint64_t notices_ = 0;
    uint32_t added_ = 0;
};

bool Station::Run(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    if (words.empty()) {
        Answer("?");
        return true;
    }
    const std::string& verb = words[0];
    const size_t count = words.size();
    if (verb == "quit") return false;

    uint32_t code = 0, number = 0;
    std::string out = "?";
    if (verb == "go" && count == 1) {
        out = "go";
    } else if (verb == "pauses" && count == 1) {
        out = std::to_string(clock_.pauses);
    } else if (verb == "increment" || verb == "write" || verb == "rewrite" || verb == "read") {
        out = Counters(words);
    } else if (verb == "sessions" && count == 2 && ParseNumber(words[1], number)) {
        out = AddSessions(number);
    } else if (verb == "add-filter" && count == 1) {
        out = AddFilter();
    } else if (verb == "add-customer" && count == 1) {
        out = AddCustomer();
    } else if (verb == "add-defect" && (count == 3 || (count == 4 && words[3] == "numbered"))) {
        out = AddDefect(words[1], words[2], count == 4);
    } else if ((verb == "change" || verb == "delete") && count == 3 && ParseCode(words[1], code) &&
               ParseNumber(words[2], number)) {
        out = verb == "change" ? Change(code, number) : Delete(code, number);
    } else if (verb == "post" && count == 3 && ParseNumber(words[1], number)) {
        std::vector<uint8_t> bytes;
        if (ParseHex(words[2], bytes)) {
            out = std::to_string(document_.PostChangeMessage(
                number, bytes.data(), uint32_t(bytes.size())));
        }
    } else if (verb == "check" && count == 1) {
        out = Check();
    } else if ((verb == "lock" || verb == "unlock") && count == 3 && ParseCode(words[1], code) &&
               ParseNumber(words[2], number)) {
        CRecordStore& store = *document_.GetRecordStore();
        out = std::to_string(verb == "lock" ? store.LockRecord(code, number, document_.GetCurrentUserId())
                                            : store.UnlockRecord(code, number));
    } else if (verb == "msgs" && count == 1) {
        out = std::to_string(MessagesNextId());
    }
    Answer(out);
    return true;
}

std::string Station::Counters(const std::vector<std::string>& words) {
    uint32_t code = 0, id = 0, number = 0;
    const bool target = words.size() >= 3 && ParseCode(words[1], code) && ParseNumber(words[2], id);
    const bool counted = target && words.size() == 4 && ParseNumber(words[3], number);
    const std::string& verb = words[0];
    std::string out;
    if (verb == "increment" && counted) {
        for (uint32_t n = 0; n < number; ++n) {
            uint32_t value = 0;
            const DBStatus status = document_.IncrementCounter(code, id, value);
            if (!out.empty()) out += ' ';
            out += status == dbNoError ? std::to_string(value) : "E" + std::to_string(status);
        }
    } else if (verb == "write" && counted) {
        out = std::to_string(document_.WriteCounter(code, id, number));
    } else if (verb == "rewrite" && counted) {
        for (uint32_t n = 0; n < number; ++n) {
            uint32_t value = 0;
            DBStatus status = document_.ReadCounter(code, id, value);
            if (status == dbNoError) status = document_.WriteCounter(code, id, value);
            if (!out.empty()) out += ' ';
            out += std::to_string(status);
        }
    } else if (verb == "read" && target && words.size() == 3) {
        uint32_t value = 0;
        const DBStatus status = document_.ReadCounter(code, id, value);
        out = std::to_string(status) + " " + std::to_string(value);
    } else {
        out = "?";
    }
    return out;
}

std::string Station::AddSessions(uint32_t count) {
    for (uint32_t n = 0; n < count; ++n) {
        document_.AddWebSession(
            std::make_unique<EchoingSession>(document_, document_.GetCurrentUserId(), notices_));
    }
    return std::to_string(document_.WebSessions().size());
}

std::string Station::Add(CRecordTable& table, CRecord* record,
                         void (CDBDoc::*notice)(CRecord*)) {
    const DBStatus status = table.AddRecord(record);
    if (status != dbNoError) {
        delete record;
        return std::to_string(status) + " 0";
    }
    (document_.*notice)(record);
    return "0 " + std::to_string(record->Id());
}

std::string Station::AddFilter() {
    auto* filter = new CFilterRecord(&document_);
    filter->SetName("Station filter " + std::to_string(++added_));
    filter->SetSharing(CFilterRecord::kSharingPublic);
    return Add(document_.Filters(), filter, &CDBDoc::NotifyFilterAdded);
}

std::string Station::AddCustomer() {
    auto* customer = new CUserRecord(&document_);
    customer->SetFirstName("Customer");
    customer->SetLastName(std::to_string(++added_));
    customer->SetCustomer(true);
    return Add(document_.Users(), customer, &CDBDoc::NotifyUserAdded);
}

std::string Station::AddDefect(const std::string& summary, const std::string& assignee,
                               bool numbered) {
    CUserRecord* person = document_.Users().FindByLoginName(assignee);
    if (person == nullptr) return "missing";
    uint32_t number = 0;
    if (numbered) {
        const DBStatus taken = document_.IncrementCounter(FourCharCode("misc"),
                                                          kMiscDefectNumberCounter, number);
        if (taken != dbNoError) return std::to_string(taken) + " 0";
    }
    auto* defect = new CDefectRecord(&document_);
    if (numbered) defect->SetNumber(number);
    defect->SetSummary(summary);
    uint32_t now = 0;
    GetNowSeconds(&now, clock_);
    defect->AddEvent(std::make_unique<CAssignEvent>(person->Id(), now));
    return Add(document_.Defects(), defect, &CDBDoc::NotifyDefectAdded);
}

std::string Station::Change(uint32_t code, uint32_t id) {
    CRecordTable* table = document_.GetTable(code);
    CRecord* record = table != nullptr ? table->FindById(id) : nullptr;
    if (record == nullptr) return "missing";
    const DBStatus stored = table->UpdateRecord(record);
    switch (code) {
        case FourCharCode("dfct"): document_.NotifyDefectChanged(record, 0); break;
        case FourCharCode("dflt"): document_.NotifyFilterChanged(record, true); break;
        case FourCharCode("rprt"): document_.NotifyReportChanged(record, true); break;
        case FourCharCode("scfg"): document_.NotifyTestConfigChanged(record, true); break;
        case FourCharCode("task"): document_.NotifyTaskChanged(record); break;
        case FourCharCode("ugrp"): document_.NotifyUserGroupChanged(record, true); break;
        case FourCharCode("user"): document_.NotifyUserChanged(record, true); break;
        default: break;
    }
    const DBStatus posted = stored == dbNoError
                                ? document_.PostRecordChange(kRecordChangedMessage, code, id)
                                : dbNoError;
    return std::to_string(stored) + " " + std::to_string(posted);
}

std::string Station::Delete(uint32_t code, uint32_t id) {
    CRecordTable* table = document_.GetTable(code);
    CRecord* record = table != nullptr ? table->FindById(id) : nullptr;
    if (record == nullptr) return "missing";
    const DBStatus deleted = table->DeleteRecord(record, false);
    if (deleted != dbNoError) return std::to_string(deleted) + " 0";
    const auto* person = dynamic_cast<const CUserRecord*>(record);
    document_.NotifyRecordDeleted(person != nullptr && person->IsCustomer() ? FourCharCode("cust")
                                                                           : code,
                                  record);
    return "0 " + std::to_string(document_.PostRecordChange(kRecordDeletedMessage, code, id));
}

std::string Station::Check() {
    const uint64_t records = RecordCount();
    const uint32_t read = document_.GetRecordStore()->NextMessageId();
    const uint64_t notices = notices_;
    const uint32_t messages = MessagesNextId();
    document_.CheckForUpdates();
    return "loaded " + std::to_string(RecordCount() - records) + " read " +
           std::to_string(document_.GetRecordStore()->NextMessageId() - read) + " sessions " +
           std::to_string(notices_ - notices) + " posts " +
           std::to_string(MessagesNextId() - messages);
}

uint64_t Station::RecordCount() {
    uint64_t count = 0;
    for (uint32_t code : kWatchedTables) {
        const CRecordTable* table = document_.GetTable(code);
        for (uint32_t i = 1; table != nullptr && i <= table->Count(); ++i) {
            // Mirror items have ids from the top of the range down.
            if (table->RecordAt(i)->Id() < 0x80000000u) ++count;
        }
    }
    return count;
}

uint32_t Station::MessagesNextId() {
    TableEntry entry;
    if (document_.GetRecordStore()->GetTableEntry(FourCharCode("msgs"), entry) != dbNoError) {
        return 0;
    }
    return entry.nextId;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fputs("usage: korrin_station PROJECT LOGIN [PASSWORD]\n", stderr);
        return 2;
    }
    PauseCountingClock clock;
    CDBDoc document(clock);
    // No password given: the user has none.
    const std::string password = argc == 4 ? argv[3] : "";
    if (!document.OpenProject(argv[1], std::string_view(argv[2]), std::string_view(password))) {
        Answer("error open 0");
        return 1;
    }
    Answer("ready");
    Station station(document, clock);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!station.Run(line)) break;
    }
    return 0;
}
