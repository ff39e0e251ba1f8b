#include "exchange/text/DelimitedImport.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/containers/Dates.h"
#include "core/containers/Messages.h"
#include "core/services/Services.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "exchange/text/DelimitedLine.h"
#include "exchange/text/HeadingLine.h"
#include "exchange/text/ImportSettings.h"
#include "exchange/text/LineHistory.h"
#include "platform/Utf8.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectEventList.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ListItem.h"
#include "records/defects/ProjectInfo.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

constexpr uint32_t kMisc = FourCharCode("misc");
constexpr uint64_t kProgressTicks = 6;  // ten times a second
constexpr size_t kSummaryFromDescription = 125;
// The texts of ImportSummaryText.
constexpr int kSummaryTexts = 24200;
// The defect's status, which the export writes and no row of the import map fills: "Re-opened,
// assigned to bob". Its first part is the state's text.
constexpr uint16_t kStatusField = 6;
constexpr int kStateTexts = 23200;
constexpr int kNotAssignedText = 21201;  // ", not assigned"

std::string Folded(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return out;
}

std::string Cut(std::string_view text, size_t limit) {
    return std::string(platform::CutAtCharBoundary(text, limit));
}

// Leading white space, an optional sign, digits; 0 when there are none. Saturates.
int64_t DecimalValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value < (int64_t(1) << 40)) value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// A decimal number as written in the C locale, whatever locale the program runs under; 0 when
// the text does not begin with one.
double FloatingValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    double value = 0;
    const auto result = std::from_chars(text.data() + i, text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0.0;
}

// What one line gives besides the defect's own fields: the entry, the events and the people,
// kept apart until the line is stored, since people made by the import get their ids only then.
// Every stored text ends at its first NUL byte, so a value is what stands before it, its spaces
// trimmed as a value's are: what the defect keeps and an export writes back.
void CutAtNul(std::string& text) {
    const size_t nul = text.find('\0');
    if (nul == std::string::npos) return;
    text.resize(nul);
    TrimSpaces(text);
}

// A read of the project file that failed while a line was converted: it stops the import, told
// as what it is.
struct ReadFailure {
    DBStatus status;
};

void ThrowIfNotRead(DBStatus status) {
    if (status != dbNoError) throw ReadFailure{status};
}

struct LineData {
    uint32_t line = 0;
    // The defect the line fills: a new one, or a copy of the existing one, owned until stored.
    CDefectRecord* defect = nullptr;
    std::unique_ptr<CDefectRecord> fresh;
    // The existing defect of the table, which takes the copy's values once they are stored.
    CDefectRecord* live = nullptr;
    bool existing = false;
    std::unique_ptr<CReportedByEntry> entry;
    bool entryUsed = false;
    LineEvents events;
    // A flag column said Yes or No.
    bool flagGiven = false;
    CUserRecord* foundBy = nullptr;
    CUserRecord* enteredBy = nullptr;
    CUserRecord* assignedTo = nullptr;
    CUserRecord* estimatedBy = nullptr;
    CUserRecord* fixedBy = nullptr;
    CUserRecord* commentBy = nullptr;
    CUserRecord* verifiedBy = nullptr;
    CUserRecord* closedBy = nullptr;
    CUserRecord* releasedBy = nullptr;
};

class CDelimitedImport {
public:
    CDelimitedImport(CDBDoc& document, const FieldMapEntry* map, size_t rows, char fieldDelimiter,
                     bool handleQuotes)
        : document_(document),
          store_(*document.GetRecordStore()),
          clock_(document.Clock()),
          map_(map),
          rows_(rows),
          handleQuotes_(handleQuotes) {
        fields_.SetDelimiter(fieldDelimiter);
        multiUser_ = document.IsMultiUser();
        currentUser_ = document.GetCurrentUserId();
        numberNew_ = document.GetNumbering().numberTextImports != 0;
        for (int16_t state = kStateOpen; state <= kStateReopened; ++state) {
            stateTexts_.push_back(Folded(IndexedText(kStateTexts, state)));
        }
        notAssignedText_ = Folded(IndexedText(kNotAssignedText));
        BuildMaps();
    }

    ImportResult Run(CBufferedReader& file, char recordDelimiter, uint32_t lineCount, bool ignoreFirst);

private:
    void BuildMaps();
    // Reads, converts and stores one run; false once the file is done or the import failed.
    bool RunOnce(CBufferedReader& file, char recordDelimiter);
    bool MoreLines() const { return held_ || !fileDone_; }
    // Converts the line in line_; a LineData to store, or null (holdBack_ set when the line
    // waits for the next run).
    std::unique_ptr<LineData> Convert(uint32_t lineNumber);
    void ConvertField(LineData& data, int32_t code, const std::string& text, bool& content);
    // Stores one converted line; false on a failure of the store.
    bool Store(LineData& data);
    // After a run whose exclusive access ended in a failure: its adds were provisional, and
    // those the file does not name are forgotten here and not counted. An update that answered
    // 0 stands, and so does an add that an update of the run settled.
    void ForgetAddsNotStored();
    // The live defect takes what its stored copy holds.
    void TakeStored(CDefectRecord& live, CDefectRecord& stored);
    uint32_t PickListItem(uint32_t code, const std::string& text);
    CUserRecord* Person(const std::string& text, std::vector<CUserRecord*>& madeHere);
    void ShowProgress(bool last);
    void FindStatusColumn();
    void Finish();
    // The state a status text names, 0 for none: its text, alone or before a comma.
    int16_t StateOfStatus(const std::string& status) const;

    template <class Event>
    Event& EventOf(std::unique_ptr<Event>& event) {
        if (!event) event = std::make_unique<Event>();
        return *event;
    }

    CDBDoc& document_;
    CRecordStore& store_;
    platform::Clock& clock_;
    const FieldMapEntry* map_;
    size_t rows_;
    bool handleQuotes_;
    // The column of the file that holds the status, as its ignored heading line names it.
    std::optional<size_t> statusColumn_;
    // The status texts of the states kStateOpen.. in order, folded.
    std::vector<std::string> stateTexts_;
    std::string notAssignedText_;  // ", not assigned", folded
    bool multiUser_ = false;
    uint32_t currentUser_ = 0;
    bool numberNew_ = true;

    CDelimitedLine fields_;
    std::string line_;
    bool fileDone_ = false;
    // A line naming a defect that an earlier line of the running run converted waits for the
    // next run: its copy must start from what the earlier line stored.
    std::unordered_set<const CDefectRecord*> touched_;
    bool holdBack_ = false;
    bool held_ = false;
    std::string heldLine_;
    uint32_t heldNumber_ = 0;
    uint32_t lineCounter_ = 0;
    uint32_t lineCount_ = 0;
    uint32_t next_ = 1;        // the next defect number of the running run
    // Now, taken once a run: the local time costs a look at the time zone each time.
    uint32_t now_ = 0;
    ImportResult result_;
    bool failed_ = false;
    bool mailQueued_ = false;

    // The defects and people the running run added, in the order added.
    std::vector<CRecord*> runAdds_;
    std::unordered_map<int64_t, CDefectRecord*> numbers_;
    std::unordered_map<uint32_t, std::unordered_map<std::string, uint32_t>> pickLists_;
    std::unordered_map<std::string, CUserRecord*> people_;
    // The people this import made, by folded name; owned until stored.
    std::unordered_map<std::string, std::unique_ptr<CUserRecord>> made_;
    std::unordered_map<std::string, CUserRecord*> madeStored_;

    // The people the line being converted made.
    std::vector<CUserRecord*> madeHere_;

    std::unique_ptr<IStatusWindow> progress_;
    uint64_t progressShownAt_ = 0;
    bool progressPending_ = false;
};

std::string PersonKey(const std::string& first, const std::string& last) {
    return Folded(first) + '\x1f' + Folded(last);
}

void CDelimitedImport::BuildMaps() {
    CDefectTable& defects = document_.Defects();
    for (uint32_t i = 1; i <= defects.Count(); ++i) {
        auto* defect = static_cast<CDefectRecord*>(defects.RecordAt(i));
        if (defect == nullptr || defect->IsDeleted() || defect->GetNumber() == 0) continue;
        numbers_[defect->GetNumber()] = defect;  // the last one in table order wins
    }
    CUserTable& users = document_.Users();
    std::string first, last;
    for (uint32_t i = 1; i <= users.Count(); ++i) {
        auto* person = static_cast<CUserRecord*>(users.RecordAt(i));
        if (person == nullptr || person->IsDeleted()) continue;
        person->GetFirstName(first);
        person->GetLastName(last);
        people_.emplace(PersonKey(first, last), person);  // the first one wins
    }
}

uint32_t CDelimitedImport::PickListItem(uint32_t code, const std::string& text) {
    const std::string name = Cut(text, CListItem::kMaxNameLength);
    auto found = pickLists_.find(code);
    if (found == pickLists_.end()) {
        auto& names = pickLists_[code];
        if (CRecordTable* list = document_.GetTable(code)) {
            std::string itemName;
            for (uint32_t i = 1; i <= list->Count(); ++i) {
                CRecord* item = list->RecordAt(i);
                if (item == nullptr || item->IsDeleted()) continue;
                itemName.clear();
                item->GetName(itemName);
                names[Folded(itemName)] = item->Id();  // the last one wins
            }
        }
        found = pickLists_.find(code);
    }
    const std::string key = Folded(name);
    const auto item = found->second.find(key);
    if (item != found->second.end()) return item->second;
    const uint32_t id = document_.AddListItem(code, name);
    if (id != 0) found->second[key] = id;
    return id;
}

CUserRecord* CDelimitedImport::Person(const std::string& text, std::vector<CUserRecord*>& madeHere) {
    std::string first, last;
    if (!SplitPersonName(text, first, last)) return nullptr;
    const std::string key = PersonKey(first, last);
    if (const auto found = people_.find(key); found != people_.end()) return found->second;
    if (const auto found = madeStored_.find(key); found != madeStored_.end()) return found->second;
    if (const auto found = made_.find(key); found != made_.end()) return found->second.get();
    auto person = std::make_unique<CUserRecord>(&document_);
    person->SetFirstName(first);
    person->SetLastName(last);
    CUserRecord* made = person.get();
    made_.emplace(key, std::move(person));
    madeHere.push_back(made);
    return made;
}

void CDelimitedImport::ConvertField(LineData& data, int32_t code, const std::string& text,
                                    bool& content) {
    CDefectRecord& defect = *data.defect;
    std::vector<CUserRecord*>& made = madeHere_;
    // A text is cut at its first NUL byte (CutAtNul), so one that begins with it is empty: no
    // content, no event.
    const bool empty = text.empty();
    // Date Found and Date Entered take an empty text as "not set"; every other field ignores it.
    if (empty && code != 8 && code != 27) return;
    const auto date = [&] { return ParseDateText(text); };
    const auto whole = [&] { return std::string(CutWholeText(text)); };
    // A flag that is set makes the fix; one that is clear says no more than a fix's default, so
    // it makes none: an export writes "No" beside every fix.
    const auto flag = [&](auto setter) {
        const char c = text[0];
        if (c == '0' || c == 'N' || c == 'n') {
            if (data.events.fix) setter(*data.events.fix, 0);
            data.flagGiven = true;
        }
        if (c == '1' || c == 'Y' || c == 'y') {
            data.events.fixShown = true;
            setter(EventOf(data.events.fix), 1);
        }
    };
    switch (code) {
        case 1:
            break;  // taken by the number search
        case 2:
            defect.SetSummary(Cut(text, CDefectRecord::kMaxSummaryLength));
            content = true;
            break;
        case 200:
            data.entry->SetDescription(whole().c_str());
            data.entryUsed = content = true;
            break;
        case 4: defect.SetType(PickListItem(FourCharCode("type"), text)); break;
        case 5: defect.SetPriority(PickListItem(FourCharCode("prio"), text)); break;
        case 11:
            data.entry->SetReproduced(PickListItem(FourCharCode("rpro"), text));
            data.entryUsed = true;
            break;
        case 3: defect.SetProduct(PickListItem(FourCharCode("prod"), text)); break;
        case 24: defect.SetComponent(PickListItem(FourCharCode("comp"), text)); break;
        case 25:
            defect.SetReference(Cut(text, CDefectRecord::kMaxReferenceLength));
            content = true;
            break;
        case 9:
            if ((data.foundBy = Person(text, made))) data.entryUsed = true;
            break;
        case 8:
            data.entry->SetDateFound(empty ? kDateNotSet : date());
            data.entryUsed = true;
            break;
        case 12:
            data.entry->SetVersionFound(Cut(text, 32));
            data.entryUsed = content = true;
            break;
        case 7: EventOf(data.events.fix).SetResolution(PickListItem(FourCharCode("reso"), text)); break;
        case 33: defect.SetSeverity(PickListItem(FourCharCode("sevr"), text)); break;
        case 28: data.enteredBy = Person(text, made); break;
        case 27: defect.SetDateEntered(empty ? kDateNotSet : date()); break;
        case 15:
            if ((data.assignedTo = Person(text, made))) EventOf(data.events.assign);
            break;
        case 14: EventOf(data.events.assign).SetDate(date()); break;
        case 30:
            if ((data.estimatedBy = Person(text, made))) EventOf(data.events.estimate);
            break;
        case 29: EventOf(data.events.estimate).SetDate(date()); break;
        case 32: EventOf(data.events.estimate).SetCompletionDate(date()); break;
        case 31: EventOf(data.events.estimate).SetHours(FloatingValue(text)); break;
        case 17:
            if ((data.fixedBy = Person(text, made))) EventOf(data.events.fix), data.events.fixShown = true;
            break;
        case 16: EventOf(data.events.fix).SetDate(date()), data.events.fixShown = true; break;
        case 18: EventOf(data.events.fix).SetVersion(Cut(text, 32)), data.events.fixShown = true; break;
        case 19: EventOf(data.events.fix).SetHours(FloatingValue(Cut(text, 10))), data.events.fixShown = true; break;
        case 20: flag([](CFixEvent& fix, uint8_t on) { fix.SetAffectsDocumentation(on); }); break;
        case 21: flag([](CFixEvent& fix, uint8_t on) { fix.SetAffectsTestPlan(on); }); break;
        case 203: EventOf(data.events.fix).SetNotes(whole().c_str()), data.events.fixShown = true; break;
        case 23:
            if ((data.verifiedBy = Person(text, made))) EventOf(data.events.verify);
            break;
        case 22: EventOf(data.events.verify).SetDate(date()); break;
        case 36: EventOf(data.events.release).SetVersion(Cut(text, 32)); break;
        case 202: EventOf(data.events.release).SetNotes(whole().c_str()); break;
        case 201:
            defect.SetWorkaround(whole().c_str());
            break;
        case 204:
            data.entry->SetStepsToReproduce(whole().c_str());
            data.entryUsed = content = true;
            break;
        case 205: EventOf(data.events.comment).SetNotes(whole().c_str()); break;
        case 206: EventOf(data.events.comment).SetDate(date()); break;
        case 207:
            if ((data.commentBy = Person(text, made))) EventOf(data.events.comment);
            break;
        case 40: EventOf(data.events.close).SetDate(date()); break;
        case 41:
            if ((data.closedBy = Person(text, made))) EventOf(data.events.close);
            break;
        case 208: EventOf(data.events.close).SetNotes(whole().c_str()); break;
        case 42: EventOf(data.events.close).SetResolution(PickListItem(FourCharCode("reso"), text)); break;
        case 38: EventOf(data.events.estimate).SetVersion(Cut(text, 32)); break;
        case 43: defect.SetDisposition(PickListItem(FourCharCode("usta"), text)); break;
        case 46: EventOf(data.events.release).SetDate(date()); break;
        case 47:
            if ((data.releasedBy = Person(text, made))) EventOf(data.events.release);
            break;
        default:
            break;
    }
}

std::unique_ptr<LineData> CDelimitedImport::Convert(uint32_t lineNumber) {
    fields_.Split(line_.data(), line_.size(), handleQuotes_);
    madeHere_.clear();
    auto data = std::make_unique<LineData>();
    data->line = lineNumber;

    // The number search: the first enabled "Defect Number" column with a number. A number in an
    // unticked one is counted, for the user who meant to read it.
    std::string text;
    int64_t number = 0;
    bool numberNotRead = false;
    for (size_t column = 0; column < fields_.Count() && column < rows_; ++column) {
        const FieldMapEntry& row = map_[column];
        if (row.fieldCode != 1) continue;
        text.assign(fields_.Field(column));
        CleanField(text, handleQuotes_);
        CutAtNul(text);
        if (text.empty()) continue;
        const int64_t value = DecimalValue(Cut(text, 32));
        if (value <= 0 || value > 0x7FFFFFFF) continue;
        if (!row.enabled) {
            numberNotRead = true;
            continue;
        }
        number = value;
        if (const auto found = numbers_.find(number); found != numbers_.end()) {
            data->live = found->second;
            data->existing = true;
        }
        break;
    }
    if (number == 0 && numberNotRead) ++result_.numbersNotRead;
    if (data->existing) {
        if (touched_.count(data->live) != 0) {
            holdBack_ = true;
            return nullptr;
        }
        // A lock table that cannot be read says nothing of who holds the defect: the import
        // stops rather than write over another station's edit.
        bool locked = false;
        ThrowIfNotRead(store_.IsRecordLocked(CDefectTable::kTableCode, data->live->Id(), locked, nullptr));
        if (locked) {
            ++result_.skippedLocked;
            return nullptr;
        }
        // Another station may have changed the defect since this one last looked, and a look
        // that could not read it kept the older copy: the copy starts from what the file holds.
        if (multiUser_) ThrowIfNotRead(document_.Defects().ReloadRecord(data->live));
        // The line fills a copy: a run that stops before its store leaves the live defect as the
        // file has it.
        data->fresh = data->live->Clone();
        if (!data->fresh) throw dbOutOfMemory;
        data->fresh->SetId(data->live->Id());
        data->defect = data->fresh.get();
    } else {
        data->fresh = std::make_unique<CDefectRecord>(&document_);
        data->defect = data->fresh.get();
        data->defect->SetDateEntered(now_);
        if (multiUser_ && currentUser_ != 0) data->defect->SetEnteredBy(currentUser_);
    }
    data->entry = std::make_unique<CReportedByEntry>(&document_);

    bool content = !data->existing && number != 0;
    fields_.Rewind();
    for (size_t column = 0; column < rows_ && fields_.NextField(text); ++column) {
        const FieldMapEntry& row = map_[column];
        if (!row.enabled || row.fieldCode < 0) continue;
        CleanField(text, handleQuotes_);
        CutAtNul(text);
        ConvertField(*data, row.fieldCode, text, content);
    }
    if (statusColumn_ && *statusColumn_ < fields_.Count()) {
        text.assign(fields_.Field(*statusColumn_));
        CleanField(text, handleQuotes_);
        CutAtNul(text);
        data->events.status = StateOfStatus(text);
        if (data->events.status != 0) {
            // What follows the state's text, whose own comma ("Passed verification, closed")
            // names no assignee.
            const size_t comma = text.find(',', stateTexts_[size_t(data->events.status - kStateOpen)].size());
            data->events.statusAssigned =
                comma != std::string::npos && Folded(text.substr(comma)) != notAssignedText_;
        }
        // A re-opening clears a fix's person, day and resolution but not its flags, which an
        // export writes wherever the history holds a fix: flags beside a re-opened status are
        // what the re-opening left of the fix.
        if (data->events.status == kStateReopened && data->flagGiven && !data->events.fix) {
            data->events.fix = std::make_unique<CFixEvent>();
        }
    }

    if (!content && !data->existing) {
        ++result_.withoutContent;
        // Nothing to keep: the people this line made are forgotten with it.
        for (CUserRecord* person : madeHere_) {
            for (auto it = made_.begin(); it != made_.end(); ++it) {
                if (it->second.get() == person) {
                    made_.erase(it);
                    break;
                }
            }
        }
        return nullptr;
    }

    // Numbering: a given number is taken as it stands and pushes the next one past it.
    if (!data->existing) {
        if (number != 0) {
            data->defect->SetNumber(int32_t(number));
            if (uint32_t(number) >= next_) next_ = uint32_t(number) + 1;
        } else if (numberNew_) {
            data->defect->SetNumber(int32_t(next_++));
        }
        if (data->defect->GetNumber() != 0) numbers_[data->defect->GetNumber()] = data->defect;
    }
    touched_.insert(data->existing ? data->live : data->defect);
    return data;
}

bool CDelimitedImport::Store(LineData& data) {
    CDefectRecord& defect = *data.defect;
    CUserTable& users = document_.Users();
    // People first: those this import made are stored the first time a stored line names them.
    auto idOf = [&](CUserRecord* person) -> uint32_t {
        if (person == nullptr) return 0;
        if (person->Id() != 0) return person->Id();
        std::string first, last;
        person->GetFirstName(first);
        person->GetLastName(last);
        const std::string key = PersonKey(first, last);
        const auto owned = made_.find(key);
        if (owned == made_.end()) return 0;
        person->SetCustomer(false);
        if (users.AddRecord(person) != dbNoError) throw dbFileError;
        owned->second.release();
        made_.erase(owned);
        madeStored_[key] = person;
        ++result_.usersAdded;
        runAdds_.push_back(person);
        document_.NotifyUserAdded(person);
        return person->Id();
    };
    if (data.foundBy) {
        data.entry->SetReporter(idOf(data.foundBy));
        data.entryUsed = true;
    }
    if (data.enteredBy) defect.SetEnteredBy(idOf(data.enteredBy));
    if (data.events.assign) data.events.assign->SetUser(idOf(data.assignedTo));
    if (data.events.estimate) data.events.estimate->SetUser(idOf(data.estimatedBy));
    if (data.events.fix) data.events.fix->SetUser(idOf(data.fixedBy));
    if (data.events.comment) data.events.comment->SetUser(idOf(data.commentBy));
    if (data.events.verify) data.events.verify->SetUser(idOf(data.verifiedBy));
    if (data.events.close) data.events.close->SetUser(idOf(data.closedBy));
    if (data.events.release) data.events.release->SetUser(idOf(data.releasedBy));

    const bool isNew = !data.existing;
    if (data.existing) {
        defect.SetChanged(true);
    } else {
        defect.SetNew(true);
    }
    if (data.entryUsed || defect.GetReportedByCount() == 0) {
        defect.AddReportedByEntry(std::move(data.entry));
        defect.UpdateFoundBySummary();
    }
    // The line's history, its assignment among it; for a new defect without one, the project's
    // rule.
    const bool assigned = data.events.assign != nullptr;
    uint32_t assignee = assigned ? data.events.assign->GetUser() : 0;
    FileLineHistory(defect, data.events);
    if (!assigned && !data.existing) {
        const uint16_t rule = document_.ProjectInfo().NewDefectAssignment();
        if (rule == 1) assignee = defect.GetEnteredBy();
        if (rule == 2) assignee = document_.ProjectInfo().NewDefectAssignee();
        if (assignee != 0) defect.AddEvent(std::make_unique<CAssignEvent>(assignee, now_));
    }

    if (defect.GetSummary().empty()) {
        if (CReportedByEntry* first = defect.GetReportedByEntry(1)) {
            const char* stored = first->GetDescription().GetText();
            const std::string_view description = stored != nullptr ? stored : "";
            if (!description.empty()) {
                const size_t cr = description.find('\r');
                std::string summary;
                if (cr != std::string_view::npos && cr <= kSummaryFromDescription) {
                    summary = description.substr(0, cr);
                } else if (description.size() > kSummaryFromDescription) {
                    summary = Cut(description, kSummaryFromDescription) + "...";
                } else {
                    summary = description;
                }
                defect.SetSummary(summary);
            }
        }
    }

    if (isNew) {
        if (document_.Defects().AddRecord(&defect) != dbNoError) return false;
        data.fresh.release();
        ++result_.added;
        runAdds_.push_back(&defect);
        document_.NotifyDefectAdded(&defect);
    } else {
        // The copy carries the live defect's id and stands in no list, so the table only writes
        // it; the live defect changes once the file holds the change.
        if (document_.Defects().UpdateRecord(&defect) != dbNoError) return false;
        TakeStored(*data.live, defect);
        ++result_.updated;
        if (multiUser_) document_.PostRecordChange(kRecordChangedMessage, CDefectTable::kTableCode, data.live->Id());
        document_.NotifyDefectChanged(data.live, 0);
    }

    if (assignee != 0 && Services().mail != nullptr) {
        if (auto* person = dynamic_cast<CUserRecord*>(users.FindById(assignee))) {
            auto* sender = dynamic_cast<CUserRecord*>(users.FindById(currentUser_));
            Services().mail->NotifyAssignee(document_, *person, isNew ? defect : *data.live, sender);
            mailQueued_ = true;
        }
    }
    return true;
}

int16_t CDelimitedImport::StateOfStatus(const std::string& status) const {
    const std::string folded = Folded(status);
    for (size_t i = 0; i < stateTexts_.size(); ++i) {
        const std::string& text = stateTexts_[i];
        if (folded.compare(0, text.size(), text) == 0 &&
            (folded.size() == text.size() || folded[text.size()] == ',')) {
            return int16_t(kStateOpen + i);
        }
    }
    return 0;
}

void CDelimitedImport::ForgetAddsNotStored() {
    for (CRecord* record : runAdds_) {
        const bool person = dynamic_cast<CUserRecord*>(record) != nullptr;
        CRecordTable& table = person ? static_cast<CRecordTable&>(document_.Users())
                                     : static_cast<CRecordTable&>(document_.Defects());
        uint32_t length = 0;
        // Only a record the file does not hold is taken for absent; one that cannot be looked at
        // now may stand, and stays.
        if (store_.GetRecordLength(table.TableCode(), record->Id(), &length) != dbNoSuchRecord) continue;
        table.ForgetRecord(record);
        --(person ? result_.usersAdded : result_.added);
    }
    runAdds_.clear();
}

void CDelimitedImport::TakeStored(CDefectRecord& live, CDefectRecord& stored) {
    std::vector<uint8_t> stream;
    stored.SerializeToMemory(stream);
    CMemoryFile file(stream.data(), stream.size());
    live.ReadStream(file);
    live.SetChanged(true);
    document_.Defects().MoveToSortedPlace(&live);
    live.NotifyChanged();
}

void CDelimitedImport::ShowProgress(bool last) {
    if (!progress_) return;
    const uint64_t now = clock_.Ticks();
    if (!last && now - progressShownAt_ < kProgressTicks) {
        progressPending_ = true;
        return;
    }
    if (last && !progressPending_) return;
    progressShownAt_ = now;
    progressPending_ = false;
    const uint32_t shown = std::min(lineCounter_, std::max(lineCount_, 1u));
    char text[96];
    std::snprintf(text, sizeof text, "Importing record %u of %u...", shown, lineCount_);
    progress_->SetText(text);
}

bool CDelimitedImport::RunOnce(CBufferedReader& file, char recordDelimiter) {
    CExclusiveAccess access(store_, true);
    if (access.Status() != dbNoError) {
        failed_ = true;
        result_.failedAtRecord = held_ ? heldNumber_ : lineCounter_ + 1;
        return false;
    }
    ++result_.runs;
    // Only a project that holds no counter starts from 0. A counter that could not be read says
    // nothing of the numbers in use: the run numbers nothing and writes no counter.
    uint32_t counter = 0;
    const DBStatus read = document_.ReadCounter(kMisc, kMiscDefectNumberCounter, counter);
    if (read != dbNoError && read != dbNoSuchRecord) {
        failed_ = true;
        result_.failedAtRecord = held_ ? heldNumber_ : lineCounter_ + 1;
        result_.failedStatus = read;
        access.End(false);
        return false;
    }
    if (read == dbNoSuchRecord) counter = 0;
    next_ = counter + 1;
    GetNowSeconds(&now_, clock_);

    const uint64_t start = clock_.Ticks();
    std::vector<std::unique_ptr<LineData>> converted;
    uint32_t taken = 0;
    uint32_t failedLine = 0;
    const ImportSettings& settings = GetImportSettings();
    touched_.clear();
    while (MoreLines() && taken < kImportRunLines && clock_.Ticks() - start < kImportRunTicks) {
        uint32_t lineNumber = heldNumber_;
        if (held_) {
            held_ = false;
            line_.swap(heldLine_);
        } else {
            const int status = ReadDelimitedLine(file, recordDelimiter, line_, handleQuotes_,
                                                 settings.mapVerticalTab);
            if (status == kDelimitedEndOfFile) {
                fileDone_ = true;
                if (line_.empty()) break;
            }
            lineNumber = ++lineCounter_;
            ShowProgress(false);
            if (status == kDelimitedLineTooLong) {
                ++taken;
                ++result_.skippedLong;
                continue;
            }
        }
        ++taken;
        try {
            if (auto data = Convert(lineNumber)) converted.push_back(std::move(data));
        } catch (const ReadFailure& failure) {
            failedLine = lineNumber;
            result_.failedStatus = failure.status;
            break;
        } catch (...) {
            failedLine = lineNumber;
            break;
        }
        if (holdBack_) {
            holdBack_ = false;
            held_ = true;
            heldNumber_ = lineNumber;
            heldLine_.swap(line_);
            break;
        }
    }

    // The counter covers every number this run gives before any of them is stored.
    DBStatus status = dbNoError;
    if (next_ - 1 > counter) {
        status = document_.WriteCounter(kMisc, kMiscDefectNumberCounter, next_ - 1);
    }
    runAdds_.clear();
    if (status != dbNoError && !converted.empty()) failedLine = converted.front()->line;
    for (auto& data : converted) {
        if (status != dbNoError) break;
        bool stored = false;
        try {
            stored = Store(*data);
        } catch (...) {
            stored = false;
        }
        if (!stored) {
            failedLine = data->line;
            break;
        }
    }
    const DBStatus ended = access.End(failedLine == 0);
    if (ended != dbNoError) {
        if (failedLine == 0) failedLine = converted.empty() ? lineCounter_ : converted.front()->line;
        ForgetAddsNotStored();
    }
    if (failedLine != 0) {
        failed_ = true;
        result_.failedAtRecord = failedLine;
        return false;
    }
    return MoreLines();
}

ImportResult CDelimitedImport::Run(CBufferedReader& file, char recordDelimiter, uint32_t lineCount,
                                   bool ignoreFirst) {
    result_.opened = true;
    lineCount_ = lineCount;
    const ImportSettings& settings = GetImportSettings();
    if (ignoreFirst) {
        const int status = ReadDelimitedLine(file, recordDelimiter, line_, handleQuotes_,
                                             settings.mapVerticalTab);
        if (status == kDelimitedEndOfFile) fileDone_ = true;
        // An empty file has no first record to pass over.
        if (!fileDone_ || !line_.empty()) {
            ++lineCounter_;
            result_.firstIgnored = true;
            FindStatusColumn();
        }
    }
    char text[96];
    std::snprintf(text, sizeof text, "Importing record %u of %u...", lineCounter_ + 1, lineCount_);
    progress_ = ShowStatusWindow(text);
    progressShownAt_ = clock_.Ticks();

    while (MoreLines() && !failed_ && RunOnce(file, recordDelimiter)) {
    }
    result_.lines = lineCounter_;
    Finish();
    return result_;
}

// An export's heading line names its status column, the one sign on a line that the defect was
// re-opened; a first line that is no heading line names none.
void CDelimitedImport::FindStatusColumn() {
    fields_.Split(line_.data(), line_.size(), handleQuotes_);
    std::vector<std::string> values;
    for (std::string value; fields_.NextField(value);) {
        CleanField(value, handleQuotes_);
        values.push_back(std::move(value));
    }
    const std::vector<int32_t> fields = HeadingLineFields(document_.Defects(), values);
    const auto status = std::find(fields.begin(), fields.end(), int32_t(kStatusField));
    if (status != fields.end()) statusColumn_ = size_t(status - fields.begin());
}

void CDelimitedImport::Finish() {
    // The people made for lines that were never stored go with the import.
    made_.clear();
    if (mailQueued_ && Services().mail != nullptr) Services().mail->DeliverQueuedMail();
    if (IRecordListFrame* list = document_.GetListFrame(ListWindowKind::kDefects)) list->Refresh(true);
    ShowProgress(true);
    progress_.reset();
    if (result_.skippedLocked != 0) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "%u records were not imported because they are in use by another user.",
                      result_.skippedLocked);
        AlertBox(text);
    }
    if (failed_) {
        char text[192];
        if (result_.failedStatus != dbNoError) {
            std::snprintf(text, sizeof text,
                          "The import stopped at record %u because the project file could not be "
                          "read (error %d); the records before it were imported.",
                          result_.failedAtRecord, int(result_.failedStatus));
        } else {
            std::snprintf(text, sizeof text,
                          "The import stopped at record %u because of an error; the records before "
                          "it were imported.",
                          result_.failedAtRecord);
        }
        AlertBox(text);
    }
}

}  // namespace

std::string ImportSummaryText(const ImportResult& result) {
    const auto text = [](int index) { return IndexedText(kSummaryTexts, index); };
    // A count and its noun as English has it: "1 line", "2 lines".
    const auto count = [&](uint32_t n, int one, int many) {
        return std::to_string(n) + text(n == 1 ? one : many);
    };
    const uint32_t ignored = result.firstIgnored ? 1 : 0;
    std::string summary = count(result.lines, 1, 2);
    if (ignored != 0) summary += ", " + std::to_string(ignored) + text(3);
    summary += ": " + count(result.added, 4, 5) + ", " + std::to_string(result.updated) + text(6) +
               ", " + count(result.usersAdded, 7, 8) + ".";
    if (result.added == 0 && result.updated == 0) summary += "\n" + text(9);
    const uint32_t accounted = result.added + result.updated + ignored;
    if (result.lines > accounted) {
        std::vector<std::string> reasons;
        if (result.withoutContent != 0) {
            reasons.push_back(std::to_string(result.withoutContent) + text(12));
        }
        if (result.skippedLong != 0) {
            reasons.push_back(std::to_string(result.skippedLong) + text(13));
        }
        if (result.skippedLocked != 0) {
            reasons.push_back(std::to_string(result.skippedLocked) + text(14));
        }
        summary += "\n" + count(result.lines - accounted, 10, 11);
        for (size_t i = 0; i < reasons.size(); ++i) summary += (i == 0 ? ": " : ", ") + reasons[i];
        summary += '.';
    }
    return summary;
}

std::string NumbersNotReadText(const ImportResult& result, std::string_view howToRead) {
    if (result.numbersNotRead == 0) return {};
    return std::to_string(result.numbersNotRead) +
           (result.numbersNotRead == 1 ? " line carried" : " lines carried") +
           " a Defect Number that was not read (" + std::string(howToRead) + ").";
}

ImportResult ImportDelimitedFile(CDBDoc& document, const std::string& path, const FieldMapEntry* map,
                                 size_t rows, char fieldDelimiter, char recordDelimiter,
                                 uint32_t lineCount, bool ignoreFirstRecord, bool handleQuotes) {
    ImportResult result;
    if (document.GetRecordStore() == nullptr || !document.GetRecordStore()->IsOpen()) return result;
    std::unique_ptr<CBufferedReader> file;
    try {
        file = std::make_unique<CBufferedReader>(platform::File::Open(path, platform::OpenMode::ReadOnly));
    } catch (const platform::FileException&) {
        AlertBox("Cannot open file " + path);
        return result;
    }
    CDelimitedImport import(document, map, rows, fieldDelimiter, handleQuotes);
    return import.Run(*file, recordDelimiter, lineCount, ignoreFirstRecord);
}
