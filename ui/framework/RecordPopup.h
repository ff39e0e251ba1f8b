// CRecordPopup: a drop-down list of the records of one collection by their display names,
// optionally headed by an entry that stands for "no record".
//
//   auto* type = new CRecordPopup(dialog);            // or made by a template's factory
//   type->Fill(document.GetTable('type'), true, nullptr, false);   // "<< not set >>" first
//   type->SelectRecordId(defect.GetType());
//   uint32_t chosen = type->GetSelectedRecordId();    // 0 for "no record" or nothing
//
// Entries follow the collection's order; a deriving list narrows what is listed through
// AcceptRecord (calling the base first). The list does not watch the collection: its owner fills
// it again (or goes away) before records of the collection are freed.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include <QComboBox>

class CRecord;
class CRecordTable;

class CRecordPopup : public QComboBox {
public:
    explicit CRecordPopup(QWidget* parent = nullptr);

    // Whether a record is listed: the base takes any record without the deleted mark.
    virtual bool AcceptRecord(CRecord* record);

    // Rebuilds the list from collection, headed by notSetText ("<< not set >>" for null) when
    // showNotSet. A null collection keeps the entries and forgets the current record. strict is
    // kept for a type-ahead field, which no list of the program has.
    void Fill(CRecordTable* collection, bool showNotSet, const char* notSetText, bool strict);

    // Selects the record of id; 0 selects the "no record" entry where there is one, else
    // nothing. An id the list lacks selects nothing.
    void SelectRecordId(uint32_t id);
    // Selects the entry of the record with record's id; null or a record the list lacks selects
    // nothing.
    void SelectRecord(const CRecord* record);
    // The selected record; null for the "no record" entry or no selection.
    CRecord* GetSelectedRecord();
    uint32_t GetSelectedRecordId();

    CRecordTable* Collection() const { return collection_; }
    CRecord* CurrentRecord() const { return current_; }

private:
    CRecord* RecordOf(int index) const;

    CRecordTable* collection_ = nullptr;
    CRecord* current_ = nullptr;
    std::string notSetText_ = "<< not set >>";
    bool showNotSet_ = false;
    bool strict_ = false;
};
