// CRecordPopup: the drop-down list through which a window picks one record of a table (the
// assignee, a defect's type or priority, a user's group, a test configuration), optionally headed
// by an entry that stands for no record.
//
//   auto* group = dialog->GetDlgItem<CRecordPopup>(1130);   // a template's "custom:KNRecordPopup"
//   group->Fill(&document->UserGroups(), true, "No Group");
//   group->SelectKeeping(user->GetGroupId());                // shown even when marked deleted
//   group->SetOnChange([&](CRecord* chosen) { ... });      // the user picked another entry
//   ...
//   user->SetGroupId(group->GetSelectedRecordId());          // 0 for "No Group"
//
// Entries keep the collection's order: the no-record entry first when asked for, then every
// record AcceptRecord takes, by its display name (GetName, at most 255 characters), each entry
// holding its record. A subclass lists fewer records by overriding AcceptRecord, calling the
// base's first, which refuses null and records marked deleted.
//
// The popup does not watch the collection: its entries point at the records it was filled with,
// so its window fills it again (or goes) before those records are freed. SelectRecordId and
// SelectRecord select listed records only: selecting one not listed (deleted, refused, or of
// another collection) clears the selection.
//
// A window that shows a stored reference selects it with SelectKeeping: a record the list leaves
// out but the collection still holds (marked deleted, another user's private filter) is shown by
// an entry of its own, so that the window shows what it loaded and an OK that did not touch the
// choice stores the reference as it was, not "none". A fill again on a notice reselects with
// Reselect, which keeps that stored reference and no other.
//
// Only the user's own pick (Qt's activated) is a change; selecting from code tells nobody.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QComboBox>

class CRecord;
class CRecordTable;

class CRecordPopup : public QComboBox {
public:
    // The window class templates name: "custom:KNRecordPopup".
    static constexpr const char* kClassName = "KNRecordPopup";
    static constexpr const char* kDefaultNotSetText = "<< not set >>";

    explicit CRecordPopup(QWidget* parent = nullptr);
    ~CRecordPopup() override;

    // Keeps collection and showNotSet and forgets the current record. A null collection stops
    // there: the entries already listed stay. Otherwise every entry is replaced: the no-record
    // entry (text, or "<< not set >>" for null) when showNotSet, then the accepted records.
    // strict is kept for a type-ahead field, which no popup has.
    void Fill(CRecordTable* collection, bool showNotSet, const char* text = nullptr,
              bool strict = false);
    // Fill with what filled shows, read from its entries rather than from the records: a window
    // with two popups over one table formats the names once. filled must be of this class and
    // unchanged since its Fill; a popup of another class is filled from filled's collection.
    void FillLike(const CRecordPopup& filled);

    // Selects the entry of the record with that id. Id 0 selects the no-record entry when there
    // is one and clears the selection otherwise; an id no entry has clears it.
    void SelectRecordId(uint32_t id);
    // As SelectRecordId, but a record of the collection that no entry lists gets one after the
    // others, selected, which stays until the next fill or SelectKeeping; an id the collection
    // does not hold clears the selection.
    void SelectKeeping(uint32_t id);
    // After a fill: the user's choice (chosen; 0 for the no-record entry) while the list still
    // offers it, else SelectKeeping(loaded), the reference the window loaded. Only what the
    // record held is kept though the list leaves it out: a choice made since, then deleted, is
    // no longer shown, so that an OK never stores it.
    void Reselect(uint32_t chosen, uint32_t loaded);
    // Takes record's entry out of the list. Another station's deletion is told while the record
    // is still whole and in its collection, so a fill on that notice lists it: the window drops
    // it after the fill.
    void Drop(const CRecord* record);
    // Selects the first entry whose record has the id of record; null, or no such entry, clears
    // the selection (also where a no-record entry is listed). The current record becomes record
    // either way.
    void SelectRecord(CRecord* record);
    // The record of the selected entry; null for the no-record entry or no selection. It also
    // becomes the current record.
    CRecord* GetSelectedRecord();
    // Its id; 0 for the no-record entry or no selection.
    uint32_t GetSelectedRecordId();

    CRecordTable* Collection() const { return collection_; }
    CRecord* CurrentRecord() const { return currentRecord_; }
    const std::string& NotSetText() const { return notSetText_; }
    bool ShowsNotSet() const { return showNotSet_; }
    bool IsStrict() const { return strict_; }
    // The record of entry index (0-based); null for the no-record entry or outside the list.
    CRecord* RecordAt(int index) const;

    // Called with the picked record (null for the no-record entry) whenever the user picks an
    // entry; null takes the handler out.
    void SetOnChange(std::function<void(CRecord*)> onChange) { onChange_ = std::move(onChange); }

protected:
    // Whether record is listed; the base takes every record that is not null and not marked
    // deleted.
    virtual bool AcceptRecord(CRecord* record);

private:
    class EntryModel;
    struct Entry {
        QString text;
        CRecord* record = nullptr;
    };

    void Replace(std::vector<Entry> entries);

    // The box's model once a fill was too long for the box's own; owned by the box.
    EntryModel* entries_ = nullptr;
    CRecordTable* collection_ = nullptr;
    CRecord* currentRecord_ = nullptr;
    std::string notSetText_ = kDefaultNotSetText;
    bool showNotSet_ = false;
    bool strict_ = false;
    // The last entry is one SelectKeeping added.
    bool holdsKeptEntry_ = false;
    std::function<void(CRecord*)> onChange_;
};

// Makes templates' "custom:KNRecordPopup", "custom:KNDateEdit" and "custom:KNCheckableItemList"
// controls of this framework's classes. Once at start-up, before any template is built.
void RegisterFrameworkControlClasses();
