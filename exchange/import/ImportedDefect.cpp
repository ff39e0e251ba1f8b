#include "exchange/import/ImportedDefect.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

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

// A record (a defect, an attachment's contents) an import could not take back, as the project
// file held it then.
struct Leftover {
    std::string project;
    uint32_t table = 0;
    uint32_t id = 0;  // 0: an add that answered a failure, looked for as the newest of its table
    std::vector<uint8_t> body;
};

std::vector<Leftover>& Leftovers() {
    static std::vector<Leftover> leftovers;
    return leftovers;
}

// A customer an import made and could not delete again, with her record as the import left it:
// the only one a later import may take up as its own (FindUnclaimedCustomer).
struct Stray {
    std::string project;
    uint32_t id = 0;
    std::vector<uint8_t> body;
};

std::vector<Stray>& Strays() {
    static std::vector<Stray> strays;
    return strays;
}

bool Serialized(CRecord& record, std::vector<uint8_t>& body) {
    try {
        return record.SerializeToMemory(body);
    } catch (...) {
        return false;
    }
}

// Whether the file may name defect after an add of it that answered a failure: the newest
// defect record holds its bytes and no loaded defect is that one, or the file cannot tell.
bool MayStandInFile(CDBDoc& document, CDefectRecord& defect) {
    constexpr uint32_t table = CDefectTable::kTableCode;
    std::vector<uint8_t> stream;
    if (!Serialized(defect, stream)) return true;
    CRecordStore* store = document.GetRecordStore();
    if (store == nullptr) return true;
    std::vector<uint32_t> ids;
    if (store->GetRecordIds(table, 1, 0xFFFFFFFFu, ids) != dbNoError) return true;
    if (ids.empty() || document.Defects().FindById(ids.back()) != nullptr) return false;
    std::vector<uint8_t> body;
    if (store->ReadRecord(table, ids.back(), body) != dbNoError) return true;
    return body == stream;
}

void PostIfShared(CDBDoc& document, uint32_t message, uint32_t table, uint32_t id) {
    if (document.IsMultiUser()) document.PostRecordChange(message, table, id);
}

// Keeps a record the file may still hold for RemoveLeftovers, with the body it holds (or, where
// the store cannot read it while writes fail, the body it was stored with, given).
void LeaveForLater(CDBDoc& document, uint32_t table, uint32_t id, std::vector<uint8_t> stored = {}) {
    std::vector<uint8_t> body;
    CRecordStore* store = document.GetRecordStore();
    if (store == nullptr) return;
    if (store->ReadRecord(table, id, body) == dbNoError) {
        Leftovers().push_back({document.GetPathName(), table, id, std::move(body)});
    } else if (!stored.empty()) {
        Leftovers().push_back({document.GetPathName(), table, id, std::move(stored)});
    }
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
                Strays().push_back({document_.GetPathName(), id, std::move(body)});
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
        if (document_.Defects().DeleteRecord(made, false) == dbNoError) {
            PostIfShared(document_, kRecordDeletedMessage, CDefectTable::kTableCode, id);
            return true;
        }
        // Nothing shows or counts a defect the import did not keep: it leaves the list now, and
        // the file, where it still holds it, when the next import can write again.
        std::vector<uint8_t> stream;
        if (!Serialized(*made, stream)) stream.clear();
        LeaveForLater(document_, CDefectTable::kTableCode, id, std::move(stream));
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
        LeaveFailedAdd(document, CDefectTable::kTableCode, *defect);
        // In a shared project such a defect stays in the file should it stand there after all
        // (RemoveLeftovers), and its numbers with it: they are not given back. In a project of
        // one user it stays until the next import, and only that import removes it: a defect
        // the user makes before, or a project closed before, would take its number again.
        if (document.IsMultiUser() || MayStandInFile(document, *defect)) {
            trail.KeepNumbers();
        }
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

CUserRecord* FindUnclaimedCustomer(CDBDoc& document, std::string_view first, std::string_view last,
                                   std::string_view address) {
    // Only a customer an import of this project made and could not take back, as it left her: a
    // customer of the same name a user made, kept or changed is theirs, named by a defect or not.
    std::string text;
    std::vector<uint8_t> body;
    for (const Stray& stray : Strays()) {
        if (stray.project != document.GetPathName()) continue;
        auto* person = dynamic_cast<CUserRecord*>(document.Users().FindById(stray.id));
        if (person == nullptr || person->IsDeleted() || !person->IsCustomer()) continue;
        person->GetFirstName(text);
        if (text != first) continue;
        person->GetLastName(text);
        if (text != last) continue;
        person->GetEmailAddress(text);
        if (text != address) continue;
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

namespace {

// Whether a stored defect of the project names the attachment record id.
bool NamedAttachment(CDBDoc& document, uint32_t id) {
    CDefectTable& defects = document.Defects();
    for (uint32_t d = 1; d <= defects.Count(); ++d) {
        auto* defect = static_cast<CDefectRecord*>(defects.RecordAt(d));
        for (uint32_t e = 1; defect != nullptr && e <= defect->GetReportedByCount(); ++e) {
            const CReportedByEntry* entry = defect->GetReportedByEntry(e);
            for (uint32_t a = 1; entry != nullptr && a <= entry->GetAttachmentCount(); ++a) {
                const CAttachment* attachment = entry->GetAttachment(a);
                if (attachment->IsStoredInProjectFile() && attachment->GetStorage() == id) return true;
            }
        }
    }
    return false;
}

}  // namespace

void LeaveFailedAdd(CDBDoc& document, uint32_t table, const void* body, size_t length) {
    // Whether the file names it is known only once the store reads the file afresh, at the next
    // import: a failed write leaves its loaded state to be read again.
    const auto* bytes = static_cast<const uint8_t*>(body);
    Leftovers().push_back({document.GetPathName(), table, 0, std::vector<uint8_t>(bytes, bytes + length)});
}

void LeaveFailedAdd(CDBDoc& document, uint32_t table, CRecord& record) {
    std::vector<uint8_t> body;
    try {
        if (!record.SerializeToMemory(body)) return;
    } catch (...) {
        return;
    }
    LeaveFailedAdd(document, table, body.data(), body.size());
}

void RemoveLeftovers(CDBDoc& document) {
    std::vector<Leftover>& leftovers = Leftovers();
    if (leftovers.empty()) return;
    CRecordStore* store = document.GetRecordStore();
    if (store == nullptr) return;
    const std::string& project = document.GetPathName();
    for (auto it = leftovers.begin(); it != leftovers.end();) {
        if (it->project != project) {
            ++it;
            continue;
        }
        if (it->id == 0) {
            // A failed add the file may name after all: the newest record of its table, when it
            // holds what the add wrote and nothing of the project names it. In a shared project
            // that record may as well be another station's, of the same bytes (the same sender,
            // the same file) and named by a defect this station has not read: it stays there.
            if (document.IsMultiUser()) {
                it = leftovers.erase(it);
                continue;
            }
            std::vector<uint32_t> ids;
            if (store->GetRecordIds(it->table, 1, 0xFFFFFFFFu, ids) != dbNoError) {
                ++it;
                continue;
            }
            const uint32_t newest = ids.empty() ? 0 : ids.back();
            bool named = newest == 0;
            if (!named && it->table == CDefectTable::kTableCode) {
                named = document.Defects().FindById(newest) != nullptr;
            } else if (!named && it->table == CUserTable::kTableCode) {
                named = document.Users().FindById(newest) != nullptr;
            } else if (!named) {
                named = NamedAttachment(document, newest);
            }
            if (named) {
                it = leftovers.erase(it);
                continue;
            }
            it->id = newest;
        }
        std::vector<uint8_t> body;
        const DBStatus read = store->ReadRecord(it->table, it->id, body);
        if (read == dbNoError && body != it->body) {
            it = leftovers.erase(it);  // the id names another record now: not the import's
            continue;
        }
        if (read == dbNoError && store->DeleteRecord(it->table, it->id) != dbNoError) {
            ++it;  // still not writable: the next import tries again
            continue;
        }
        if (read == dbNoError && (it->table == CDefectTable::kTableCode || it->table == CUserTable::kTableCode)) {
            PostIfShared(document, kRecordDeletedMessage, it->table, it->id);
        }
        it = leftovers.erase(it);
    }
}
