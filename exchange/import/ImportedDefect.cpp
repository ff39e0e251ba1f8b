#include "exchange/import/ImportedDefect.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <set>

#include "core/services/IDBDoc.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "exchange/import/AttachmentStore.h"
#include "records/defects/Attachment.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"

namespace {

// A record (a defect, a person, an attachment's contents) an import could not take back, as the
// project file held it then.
struct Leftover {
    uint32_t table = 0;
    uint32_t id = 0;  // 0: an add that answered a failure, looked for as the newest of its table
    std::vector<uint8_t> body;
    // Of a defect: the stored attachments it names. Their contents go with it, never before it.
    std::vector<CAttachment> attachments;
};

// A customer an import made and could not delete again, with her record as the import left it:
// the only one a later import may take up as its own (FindUnclaimedCustomer).
struct Stray {
    uint32_t id = 0;
    std::vector<uint8_t> body;
};

// What the imports of one project could not take back. Its document holds it (ImportLeftovers),
// so it is never another project's, nor another document's of the same file, and it ends with
// the document.
struct ImportLeftovers {
    std::vector<Leftover> records;
    std::vector<Stray> strays;
};

ImportLeftovers* LeftoversIfAny(CDBDoc& document) {
    return static_cast<ImportLeftovers*>(document.ImportLeftovers().get());
}

ImportLeftovers& LeftoversOf(CDBDoc& document) {
    std::shared_ptr<void>& held = document.ImportLeftovers();
    if (held == nullptr) held = std::make_shared<ImportLeftovers>();
    return *static_cast<ImportLeftovers*>(held.get());
}

bool Serialized(CRecord& record, std::vector<uint8_t>& body) {
    try {
        return record.SerializeToMemory(body);
    } catch (...) {
        return false;
    }
}

// Where an attachment's contents are stored: a numbered file of the attachments folder, or an
// 'atch' record; neither for contents not stored.
struct Place {
    std::string file;
    uint32_t record = 0;
    bool Stored() const { return !file.empty() || record != 0; }
    bool operator==(const Place&) const = default;
};

Place PlaceOf(const CAttachment& attachment) {
    Place place;
    if (attachment.IsStoredInFolder()) {
        place.file = attachment.GetFolderFileName();
    } else if (attachment.IsStoredInProjectFile()) {
        place.record = attachment.GetStorage();
    }
    return place;
}

// The attachments of defect whose contents are stored, copied.
std::vector<CAttachment> StoredAttachmentsOf(const CDefectRecord& defect) {
    std::vector<CAttachment> stored;
    for (uint32_t e = 1; e <= defect.GetReportedByCount(); ++e) {
        const CReportedByEntry* entry = defect.GetReportedByEntry(e);
        for (uint32_t a = 1; entry != nullptr && a <= entry->GetAttachmentCount(); ++a) {
            const CAttachment* attachment = entry->GetAttachment(a);
            if (attachment != nullptr && PlaceOf(*attachment).Stored()) stored.push_back(*attachment);
        }
    }
    return stored;
}

bool DefectNames(const CDefectRecord& defect, const Place& place) {
    for (uint32_t e = 1; e <= defect.GetReportedByCount(); ++e) {
        const CReportedByEntry* entry = defect.GetReportedByEntry(e);
        for (uint32_t a = 1; entry != nullptr && a <= entry->GetAttachmentCount(); ++a) {
            const CAttachment* attachment = entry->GetAttachment(a);
            if (attachment != nullptr && PlaceOf(*attachment) == place) return true;
        }
    }
    return false;
}

// Whether a defect an import left in the file names the place.
bool LeftDefectNames(CDBDoc& document, const Place& place) {
    const ImportLeftovers* left = LeftoversIfAny(document);
    if (left == nullptr) return false;
    for (const Leftover& record : left->records) {
        for (const CAttachment& attachment : record.attachments) {
            if (PlaceOf(attachment) == place) return true;
        }
    }
    return false;
}

// Whether a defect of the project names the place: one the document holds, or one an import
// left in the file.
bool Named(CDBDoc& document, const Place& place) {
    CDefectTable& defects = document.Defects();
    for (uint32_t d = 1; d <= defects.Count(); ++d) {
        auto* defect = static_cast<CDefectRecord*>(defects.RecordAt(d));
        if (defect != nullptr && DefectNames(*defect, place)) return true;
    }
    return LeftDefectNames(document, place);
}

// The 'atch' records the defects of the project name: those the document holds, and those imports
// left in the file.
std::set<uint32_t> NamedAttachmentRecords(CDBDoc& document) {
    std::set<uint32_t> named;
    auto add = [&named](const CDefectRecord& defect) {
        for (const CAttachment& attachment : StoredAttachmentsOf(defect)) {
            if (attachment.IsStoredInProjectFile()) named.insert(attachment.GetStorage());
        }
    };
    CDefectTable& defects = document.Defects();
    for (uint32_t d = 1; d <= defects.Count(); ++d) {
        if (auto* defect = static_cast<CDefectRecord*>(defects.RecordAt(d))) add(*defect);
    }
    if (const ImportLeftovers* left = LeftoversIfAny(document)) {
        for (const Leftover& record : left->records) {
            for (const CAttachment& attachment : record.attachments) {
                if (attachment.IsStoredInProjectFile()) named.insert(attachment.GetStorage());
            }
        }
    }
    return named;
}

// The newest record of table in the project file that nothing of the project names and that
// holds exactly body: what an add that answered a failure may have left. Its id; 0 when there is
// none; nothing when the file cannot tell. In a project of one user only what imports left is
// named by nothing, so the walk reads few records.
std::optional<uint32_t> UnnamedNewestHolding(CDBDoc& document, uint32_t table, const std::vector<uint8_t>& body) {
    CRecordStore* store = document.GetRecordStore();
    if (store == nullptr) return std::nullopt;
    std::vector<uint32_t> ids;
    if (store->GetRecordIds(table, 1, 0xFFFFFFFFu, ids) != dbNoError) return std::nullopt;
    std::set<uint32_t> namedRecords;
    if (table == kAttachmentTable && !ids.empty()) namedRecords = NamedAttachmentRecords(document);
    std::vector<uint8_t> stored;
    for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
        bool named = true;
        if (table == CDefectTable::kTableCode) {
            named = document.Defects().FindById(*id) != nullptr;
        } else if (table == CUserTable::kTableCode) {
            named = document.Users().FindById(*id) != nullptr;
        } else if (table == kAttachmentTable) {
            named = namedRecords.count(*id) != 0;
        }
        if (named) continue;
        if (store->ReadRecord(table, *id, stored) != dbNoError) return std::nullopt;
        if (stored == body) return *id;
    }
    return 0;
}

// Whether the file may name defect after an add of it that answered a failure, or cannot tell.
bool MayStandInFile(CDBDoc& document, CDefectRecord& defect) {
    std::vector<uint8_t> stream;
    if (!Serialized(defect, stream)) return true;
    const std::optional<uint32_t> newest = UnnamedNewestHolding(document, CDefectTable::kTableCode, stream);
    return !newest.has_value() || *newest != 0;
}

void PostIfShared(CDBDoc& document, uint32_t message, uint32_t table, uint32_t id) {
    if (document.IsMultiUser()) document.PostRecordChange(message, table, id);
}

// Keeps a record the file still holds for RemoveLeftovers, with the body it holds (or, where the
// store cannot read it while writes fail, the body it was stored with, given), and for a defect
// the attachments it names. Nothing when the file holds no such record.
void LeaveForLater(CDBDoc& document, uint32_t table, uint32_t id, std::vector<uint8_t> stored = {},
                   std::vector<CAttachment> attachments = {}) {
    CRecordStore* store = document.GetRecordStore();
    if (store == nullptr) return;
    std::vector<uint8_t> body;
    const DBStatus read = store->ReadRecord(table, id, body);
    if (read == dbNoSuchRecord) return;
    // A record the store cannot read is kept all the same where it names attachments: they stay
    // until it is known to be gone.
    if (read != dbNoError) body = std::move(stored);
    if (body.empty() && attachments.empty()) return;
    LeftoversOf(document).records.push_back({table, id, std::move(body), std::move(attachments)});
}

}  // namespace

CImportTrail::CImportTrail(CDBDoc& document) : document_(document) {}

CImportTrail::~CImportTrail() {
    try {
        TakeBack();
    } catch (...) {
    }
}

void CImportTrail::MadeCustomer(CUserRecord& customer) {
    CUserRecord* made = &customer;
    undo_.push_back([this, made] {
        const uint32_t id = made->Id();
        if (document_.Users().DeleteRecord(made, false) != dbNoError) {
            if (std::vector<uint8_t> body; Serialized(*made, body)) {
                LeftoversOf(document_).strays.push_back({id, std::move(body)});
            }
            return false;
        }
        PostIfShared(document_, kRecordDeletedMessage, CUserTable::kTableCode, id);
        return true;
    });
}

void CImportTrail::ChangedCustomer(CUserRecord& customer, std::function<void()> restore) {
    CUserRecord* changed = &customer;
    undo_.push_back([this, changed, restore = std::move(restore)] {
        restore();
        if (document_.Users().UpdateRecord(changed) != dbNoError) return false;
        PostIfShared(document_, kRecordChangedMessage, CUserTable::kTableCode, changed->Id());
        return true;
    });
}

void CImportTrail::TookCounter(uint32_t id, uint32_t value) {
    undo_.push_back([this, id, value] {
        // A value a defect still bears in the file is never given back: it would be taken again.
        if (numbersBorne_) return false;
        return document_.GiveBackCounter(FourCharCode("misc"), id, value) == dbNoError;
    });
}

void CImportTrail::MadeDefect(CDefectRecord& defect) {
    CDefectRecord* made = &defect;
    undo_.push_back([this, made] {
        const uint32_t id = made->Id();
        // The defect goes first and the attachment records it names after it: a deletion cut
        // short never leaves it naming a record that is gone.
        if (document_.Defects().DeleteRecord(made, false) == dbNoError) {
            PostIfShared(document_, kRecordDeletedMessage, CDefectTable::kTableCode, id);
            return true;
        }
        // Nothing shows or counts a defect the import did not keep: it leaves the list now, and
        // the file, where it still holds it, when the next import can write again. Until then
        // it keeps the attachments it names.
        std::vector<uint8_t> stream;
        if (!Serialized(*made, stream)) stream.clear();
        LeaveForLater(document_, CDefectTable::kTableCode, id, std::move(stream), StoredAttachmentsOf(*made));
        document_.Defects().ForgetRecord(made);
        return false;
    });
}

void CImportTrail::StoredAttachment(const CAttachment& attachment) {
    // A record's bytes are kept to tell it again should it have to wait for RemoveLeftovers: a
    // store that could not write may not read it back either until it can.
    std::vector<uint8_t> body;
    if (CRecordStore* store = document_.GetRecordStore(); store != nullptr && attachment.IsStoredInProjectFile()) {
        store->ReadRecord(kAttachmentTable, attachment.GetStorage(), body);
    }
    undo_.push_back([this, kept = CAttachment(attachment), body = std::move(body)] {
        // Contents that a defect left in the file names go with that defect (RemoveLeftovers).
        if (LeftDefectNames(document_, PlaceOf(kept))) return false;
        if (DeleteStoredAttachment(document_, kept)) return true;
        std::string name;
        if (kept.IsStoredInFolder()) {
            if (!kept.GetFolderFilePath(document_.GetAttachmentFolder(), name)) {
                name = document_.GetAttachmentFolder() + kept.GetFolderFileName();
            }
        } else {
            name = "attachment record " + std::to_string(kept.GetStorage()) + " of " + document_.GetPathName();
            LeaveForLater(document_, kAttachmentTable, kept.GetStorage(), body);
        }
        // The contents stay where nothing names them: said where someone may read it, as the
        // import runs when nobody may be there to answer a box.
        std::fprintf(stderr, "Mail import: %s could not be deleted\n", name.c_str());
        return false;
    });
}

void CImportTrail::KeepNumbers() { numbersBorne_ = true; }

void CImportTrail::Announce(std::function<void()> notice) { notices_.push_back(std::move(notice)); }

void CImportTrail::Keep() {
    undo_.clear();
    std::vector<std::function<void()>> notices;
    notices.swap(notices_);
    // The import is stored: a notice that cannot be given (memory running out) must neither keep
    // the later ones from being given nor make the caller take the import for a failure, which
    // would leave its message on the server to be imported a second time.
    for (const auto& notice : notices) {
        try {
            notice();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "A notice of an imported defect could not be given: %s\n", error.what());
        } catch (...) {
            std::fprintf(stderr, "A notice of an imported defect could not be given\n");
        }
    }
}

bool CImportTrail::TakeBack() {
    notices_.clear();
    bool all = true;
    while (!undo_.empty()) {
        const std::function<bool()> undo = std::move(undo_.back());
        undo_.pop_back();
        // What could not be undone may bear the numbers taken before it (a defect not deleted).
        if (!undo()) {
            all = false;
            numbersBorne_ = true;
        }
    }
    return all;
}

namespace {

// After an add of a record that answered a failure: the record is left for RemoveLeftovers with
// its stream, and a defect with the stored attachments it names (where it may stand in the file).
void LeaveAdd(CDBDoc& document, uint32_t table, std::vector<uint8_t> body, std::vector<CAttachment> attachments) {
    // Whether the file names it is known only once the store reads the file afresh, at the next
    // import: a failed write leaves its loaded state to be read again.
    LeftoversOf(document).records.push_back({table, 0, std::move(body), std::move(attachments)});
}

}  // namespace

CDefectRecord* StoreImportedDefect(CDBDoc& document, std::unique_ptr<CDefectRecord> defect, bool numbered,
                                   bool sequenced, std::string& sequence, CUserRecord* customer,
                                   bool madeCustomer, CImportTrail& trail) {
    sequence.clear();
    defect->SetNew(true);
    // A counter write that fails fails the import: a defect is never stored without the number
    // or the reference its project gives it. Both are taken only now, so that an import that
    // fails earlier uses none.
    // A value whose write stood in a take that failed all the same is given back with the rest.
    auto take = [&](uint32_t id, uint32_t& number) {
        uint32_t written = 0;
        const DBStatus status = document.IncrementCounter(FourCharCode("misc"), id, number, &written);
        if (written != 0) trail.TookCounter(id, written);
        return status == dbNoError && number != 0;
    };
    if (numbered) {
        uint32_t number = 0;
        if (!take(kMiscDefectNumberCounter, number)) return nullptr;
        if (number <= 0x7FFFFFFFu) defect->SetNumber(int32_t(number));
    }
    if (sequenced) {
        uint32_t number = 0;
        if (!take(kMiscImportSequenceCounter, number)) return nullptr;
        sequence = std::to_string(number);
        defect->SetReference(sequence);
    }
    if (document.Defects().AddRecord(defect.get()) != dbNoError) {
        // In a shared project such a defect stays in the file should it stand there after all
        // (RemoveLeftovers), and its numbers and attachments with it: the numbers are not given
        // back, the attachments' contents not deleted. In a project of one user it stays until
        // the next import, and only that import removes it: a defect the user makes before, or
        // a project closed before, would take its number again.
        const bool mayStand = document.IsMultiUser() || MayStandInFile(document, *defect);
        std::vector<uint8_t> body;
        if (Serialized(*defect, body)) {
            LeaveAdd(document, CDefectTable::kTableCode, std::move(body),
                     mayStand ? StoredAttachmentsOf(*defect) : std::vector<CAttachment>());
        } else if (mayStand) {
            LeaveAdd(document, CDefectTable::kTableCode, {}, StoredAttachmentsOf(*defect));
        }
        if (mayStand) trail.KeepNumbers();
        return nullptr;
    }
    CDefectRecord* added = defect.release();
    trail.MadeDefect(*added);
    trail.Announce([&document, added, customer, madeCustomer] {
        if (customer != nullptr) {
            if (madeCustomer) {
                document.NotifyUserAdded(customer);
            } else {
                document.NotifyUserChanged(customer, false);
            }
        }
        document.NotifyDefectAdded(added);
    });
    return added;
}

CUserRecord* FindUnclaimedCustomer(CDBDoc& document, CUserRecord& wouldMake) {
    // Only a customer an import of this project made and could not take back, as it left her,
    // and in every detail the one the caller would make: a customer of the same name a user
    // made, kept or changed is theirs, and one an import of other details left is that import's.
    ImportLeftovers* left = LeftoversIfAny(document);
    if (left == nullptr || left->strays.empty()) return nullptr;
    std::vector<uint8_t> wanted;
    if (!Serialized(wouldMake, wanted)) return nullptr;
    std::vector<uint8_t> body;
    for (const Stray& stray : left->strays) {
        if (stray.body != wanted) continue;
        auto* person = dynamic_cast<CUserRecord*>(document.Users().FindById(stray.id));
        if (person == nullptr || person->IsDeleted() || !person->IsCustomer()) continue;
        if (!Serialized(*person, body) || body != stray.body) continue;
        bool named = false;
        CDefectTable& defects = document.Defects();
        for (uint32_t d = 1; !named && d <= defects.Count(); ++d) {
            auto* defect = static_cast<CDefectRecord*>(defects.RecordAt(d));
            named = defect != nullptr && defect->NamesReporter(stray.id);
        }
        if (!named) return person;
    }
    return nullptr;
}

void LeaveFailedAdd(CDBDoc& document, uint32_t table, const void* body, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(body);
    LeaveAdd(document, table, std::vector<uint8_t>(bytes, bytes + length), {});
}

void LeaveFailedAdd(CDBDoc& document, uint32_t table, CRecord& record) {
    std::vector<uint8_t> body;
    if (Serialized(record, body)) LeaveAdd(document, table, std::move(body), {});
}

namespace {

// Drops the strays no import may take up any more: gone, changed, or named by a defect. A stray
// whose delete answered a failure but stood (the file no longer holds her) leaves the document
// too: found again by her name or address, she would fail every import of her reports, and a
// defect naming her would name nobody in the file.
void PruneStrays(CDBDoc& document, ImportLeftovers& left) {
    std::vector<uint8_t> body;
    CRecordStore* store = document.GetRecordStore();
    std::erase_if(left.strays, [&](const Stray& stray) {
        auto* person = dynamic_cast<CUserRecord*>(document.Users().FindById(stray.id));
        if (person == nullptr || person->IsDeleted() || !person->IsCustomer()) return true;
        if (!Serialized(*person, body)) return false;
        if (body != stray.body) return true;
        CDefectTable& defects = document.Defects();
        for (uint32_t d = 1; d <= defects.Count(); ++d) {
            auto* defect = static_cast<CDefectRecord*>(defects.RecordAt(d));
            if (defect != nullptr && defect->NamesReporter(stray.id)) return true;
        }
        if (store != nullptr && store->ReadRecord(CUserTable::kTableCode, stray.id, body) == dbNoSuchRecord) {
            document.Users().ForgetRecord(person);
            PostIfShared(document, kRecordDeletedMessage, CUserTable::kTableCode, stray.id);
            return true;
        }
        return false;
    });
}

// Whether the document holds the record again (loaded from the file since): it is the
// project's then, and so is what it names.
bool HeldByDocument(CDBDoc& document, uint32_t table, uint32_t id) {
    if (table == CDefectTable::kTableCode) return document.Defects().FindById(id) != nullptr;
    if (table == CUserTable::kTableCode) return document.Users().FindById(id) != nullptr;
    return false;
}

// Looks after one record left in the file: true when it needs no more looking after (deleted,
// gone, or not the import's any more). The attachments of a defect that is no longer in the
// file go to freed; those of a defect that stays in the file for good stay with it.
bool Settle(CDBDoc& document, CRecordStore& store, Leftover& record, std::vector<CAttachment>& freed) {
    if (record.id == 0) {
        // A failed add the file may name after all: the newest record of its table, when it
        // holds what the add wrote and nothing of the project names it. In a shared project
        // that record may as well be another station's, of the same bytes (the same sender,
        // the same file) and named by a defect this station has not read: it stays there.
        if (document.IsMultiUser()) return true;
        const std::optional<uint32_t> newest = UnnamedNewestHolding(document, record.table, record.body);
        if (!newest.has_value()) return false;
        if (*newest == 0) {
            // The add did not stand: what it would have named is named by nothing of its own.
            freed.insert(freed.end(), record.attachments.begin(), record.attachments.end());
            return true;
        }
        record.id = *newest;
    }
    if (record.table != kAttachmentTable && HeldByDocument(document, record.table, record.id)) return true;
    if (record.table == kAttachmentTable && Named(document, Place{std::string(), record.id})) return true;
    std::vector<uint8_t> body;
    const DBStatus read = store.ReadRecord(record.table, record.id, body);
    if (read == dbNoSuchRecord) {
        freed.insert(freed.end(), record.attachments.begin(), record.attachments.end());
        return true;
    }
    if (read != dbNoError) return false;            // the next import tries again
    if (body != record.body) return true;           // the id names another record now: not the import's
    if (store.DeleteRecord(record.table, record.id) != dbNoError) return false;
    if (record.table == CDefectTable::kTableCode || record.table == CUserTable::kTableCode) {
        PostIfShared(document, kRecordDeletedMessage, record.table, record.id);
    }
    freed.insert(freed.end(), record.attachments.begin(), record.attachments.end());
    return true;
}

}  // namespace

void RemoveLeftovers(CDBDoc& document) {
    ImportLeftovers* left = LeftoversIfAny(document);
    if (left == nullptr) return;
    PruneStrays(document, *left);
    if (left->records.empty()) return;
    CRecordStore* store = document.GetRecordStore();
    if (store == nullptr) return;
    std::vector<Leftover>& records = left->records;
    // Defects and people first: the attachments a deleted defect names go only after it, and
    // only where nothing else in the file names them.
    std::vector<CAttachment> freed;
    for (const bool attachments : {false, true}) {
        std::vector<bool> settled(records.size(), false);
        for (size_t i = 0; i < records.size(); ++i) {
            if ((records[i].table == kAttachmentTable) == attachments) settled[i] = Settle(document, *store, records[i], freed);
        }
        size_t i = 0;
        std::erase_if(records, [&](const Leftover&) { return settled[i++]; });
        if (attachments) break;
        for (const CAttachment& attachment : freed) {
            const Place place = PlaceOf(attachment);
            if (Named(document, place)) continue;
            std::vector<uint8_t> body;
            if (place.record != 0 && store->ReadRecord(kAttachmentTable, place.record, body) == dbNoSuchRecord) continue;
            if (DeleteStoredAttachment(document, attachment)) continue;
            if (place.record != 0) {
                records.push_back({kAttachmentTable, place.record, std::move(body), {}});  // tried again below
            } else {
                std::fprintf(stderr, "Mail import: %s could not be deleted\n",
                             (document.GetAttachmentFolder() + place.file).c_str());
            }
        }
    }
}
