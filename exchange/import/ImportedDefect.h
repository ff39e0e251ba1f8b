// What every import of a received mail or a report file shares: the trail of what it changed in
// the project, kept until the import is whole, and the last steps with each defect it makes (the
// counters, the add).
//
//   CImportTrail trail(document);
//   CDefectRecord* defect = StoreImportedDefect(document, std::move(made), numbered, sequenced,
//                                               sequence, customer, madeCustomer, trail);
//   trail.Announce([&] { ... queue the acknowledgement ... });
//   if (defect != nullptr && everythingElseStored) trail.Keep(); else trail.TakeBack();
//
// An import is stored whole or leaves no trace. Whatever it changes on its way (a customer made, a
// customer's computer written, a counter taken, a defect added) is put on the trail with the way
// to take it back; the notices of the document and the queued mail wait on the trail until the
// import is whole. Keep runs the notices in the order they were asked for. TakeBack undoes what
// was changed, newest first, and drops the notices: nobody hears of a defect that was taken
// back, and no number is used. A trail neither kept nor taken back is taken back when it goes
// (an import ended by a throw).
//
// A take-back writes too, and where writes fail from some point on it fails as well. What stays
// then belongs to that import alone, and the next import of the project finds it and uses it or
// removes it. A customer stays a live customer and is found again by her address or name (one
// whose delete stood though it answered a failure leaves the document at the next import); an
// anonymous one ("Unknown", no address) whom no defect names is taken up again only by an import
// that would make her in every detail as she was left (FindUnclaimedCustomer), so that every
// defect names a reporter with its own import's details. A counter value that cannot be given
// back is a skipped number. A defect that cannot be deleted leaves the document's list at once
// (nothing shows or counts it) and is deleted from the file by the next import of the project
// (RemoveLeftovers), when the file still holds it as it was stored; the attachments it names stay
// with it, their files and records deleted only after it. An attachment record that cannot be
// deleted goes the same way, once nothing names it; a numbered file of the attachments folder
// that nothing names is removed at once, without a write.
//
// What is left so is kept by the project's document (CDBDoc::ImportLeftovers) and ends with it: a
// project closed before the next import keeps in its file what the take-back could not delete,
// with everything that names.
//
// In a multi-user project every stored change taken back is posted (1003 for a record deleted,
// 1002 for a customer written back); adds post nothing.
//
// Only the GUI thread uses it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CAttachment;
class CDBDoc;
class CRecord;
class CDefectRecord;
class CUserRecord;

class CImportTrail {
public:
    explicit CImportTrail(CDBDoc& document);
    ~CImportTrail();
    CImportTrail(const CImportTrail&) = delete;
    CImportTrail& operator=(const CImportTrail&) = delete;

    // A customer the import added to the project: deleted again on a take-back.
    void MadeCustomer(CUserRecord& customer);
    // A customer whose stored record the import wrote: restore puts back what it held, in memory,
    // and the record is written again on a take-back.
    void ChangedCustomer(CUserRecord& customer, std::function<void()> restore);
    // A value the import took from a counter of the 'misc' table: given back on a take-back,
    // unless a defect may still bear it in the file (KeepNumbers, or an undo newer than the take
    // that failed), when it is skipped.
    void TookCounter(uint32_t id, uint32_t value);
    // The values taken are not given back: a defect that bears them may stand in the file.
    void KeepNumbers();
    // A defect the import added to the project: deleted again on a take-back, and then the
    // attachment records it names; one that cannot be deleted is left for RemoveLeftovers with
    // the attachments it names.
    void MadeDefect(CDefectRecord& defect);
    // The stored contents of an attachment (a numbered file or an 'atch' record): deleted again,
    // unless a defect left in the file names them (they go with it), and a delete that fails is
    // written to standard error with the file's name.
    void StoredAttachment(const CAttachment& attachment);

    // A notice (of the document, or queued mail) that only a whole import gives.
    void Announce(std::function<void()> notice);

    // The import is whole: its notices run, in order, and nothing is taken back any more. A notice
    // that throws is written to standard error and the rest still run.
    void Keep();
    // The import is not stored: what it changed is undone, newest first; its notices are dropped.
    // True when all of it was undone.
    bool TakeBack();

private:
    CDBDoc& document_;
    std::vector<std::function<bool()>> undo_;
    std::vector<std::function<void()>> notices_;
    bool numbersBorne_ = false;
};

// The defect's number where numbered (the defect number counter) and, where sequenced, the next
// import sequence number as its reference (its text in sequence), taken just before the defect
// is stored; then the add. The stored defect; null when a counter or the add failed (what was
// taken is on the trail). The trail announces the customer (added when madeCustomer, else
// changed) and the defect as added once it is kept.
CDefectRecord* StoreImportedDefect(CDBDoc& document, std::unique_ptr<CDefectRecord> defect, bool numbered,
                                   bool sequenced, std::string& sequence, CUserRecord* customer,
                                   bool madeCustomer, CImportTrail& trail);

// A live customer that no defect names and that an import of this project made and could not
// take back, still as it left her, who is in every detail the customer wouldMake (made by the
// caller, not stored): what such an import left of an anonymous sender. A customer a user made or
// changed never is, nor one an import of other details left. Null when there is none.
CUserRecord* FindUnclaimedCustomer(CDBDoc& document, CUserRecord& wouldMake);

// After an add the project file answered with a failure (a customer, a defect, an attachment's
// contents): where a fault that lasts kept the store from undoing its writes, the file may still
// name the record, as the newest of its table that nothing of the project names. It is left for
// RemoveLeftovers when the file holds exactly body there; in a multi-user project, where that
// record may be another station's, it stays in the file.
void LeaveFailedAdd(CDBDoc& document, uint32_t table, const void* body, size_t length);
// The same for a record a table would not add, its stream as the table would have stored it.
void LeaveFailedAdd(CDBDoc& document, uint32_t table, CRecord& record);

// Deletes from the project file the defects and attachment records earlier imports of this
// project could not take back (a fault that lasted), each only while the file still holds it as
// it was stored and nothing of the project names it; the attachments a deleted defect names go
// after it.
void RemoveLeftovers(CDBDoc& document);
