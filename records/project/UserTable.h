// The table 'user', which holds the users and the customers of a project (CUserRecord), and the
// small look-ups that find a person by log-in name or by a name typed as text.
//
//   CUserTable people(document);
//   people.SetStore(&store);
//   people.LoadAll(true);                       // sorted by display name to begin with
//   CUserRecord* ann = people.FindByLoginName("ANN");
//
//   std::string first, last;
//   if (SplitPersonName("Lee, Ann", first, last)) {       // "Ann", "Lee"
//       CUserRecord* found = FindUserByName(&people, first, last);
//   }
//
// Columns. The table describes eight columns of the user list; the customer list shows the same
// column ids through its own column list (company 5, address 6, beta site 7):
//
//   position  name              flags  column id
//   1         Name              0x82   1  display name
//   2         Group             0x81   2  group name ("None" without one)
//   3         Phone 1           0x81   3
//   4         Phone 2           0x81   4
//   5         e-mail Type       0x81   8
//   6         e-mail Address    0x81   9
//   7         Found             0x82   10 defects reported (statistics)
//   8         Assigned          0x82   11 defects currently assigned (statistics)
//
// GetFieldName and GetFieldDescriptor take the position (1..8), CompareByField the column id.
//
// Order. The primary sort column (1 to begin with); on a tie the secondary column when one is
// set, else the display name unless the primary column is the display name; all reversed when
// descending; people alike in every key by record id, ascending either way. Texts compare without ASCII case: a phone as its type text followed directly by
// its number, the address on one line (every CR and LF a ";"). The beta site ranks a clear flag
// before a set one. Columns 10 and 11 compare the counts of the person's statistics, which walk
// every defect of the project: a sort (Sort, InsertSorted, CloneWithSort) works them out at most
// once per person, however many comparisons it makes. Sort takes every key (display names
// included) once per person, and people that rank equal keep their order.
//
// Only the GUI thread uses people.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/RecordTable.h"
#include "core/services/IRecordWindows.h"
#include "core/store/FileFormat.h"
#include "records/project/UserRecord.h"

class CUserTable : public CRecordTable {
public:
    static constexpr uint32_t kTableCode = FourCharCode("user");
    static constexpr uint16_t kFieldCount = 8;

    // Column ids.
    static constexpr uint16_t kColumnName = 1;
    static constexpr uint16_t kColumnGroup = 2;
    static constexpr uint16_t kColumnPhone1 = 3;
    static constexpr uint16_t kColumnPhone2 = 4;
    static constexpr uint16_t kColumnCompany = 5;
    static constexpr uint16_t kColumnAddress = 6;
    static constexpr uint16_t kColumnBetaSite = 7;
    static constexpr uint16_t kColumnEmailType = 8;
    static constexpr uint16_t kColumnEmailAddress = 9;
    static constexpr uint16_t kColumnReported = 10;
    static constexpr uint16_t kColumnAssigned = 11;

    // Sorted by display name, ascending, no secondary column; owns its records; no store yet.
    explicit CUserTable(IDBDoc* owner);
    ~CUserTable() override;

    int CompareItems(void* a, void* b) const override;
    void Sort() override;
    void InsertSorted(void* value) override;
    std::unique_ptr<CRecordTable> CloneWithSort(uint16_t primaryField,
                                                uint16_t direction) override;

    // Null without a body.
    CRecord* CreateRecordFromBuffer(const uint8_t* body, size_t length) override;
    // A new person of this table's owner; throws kRecordMemoryFailure when none can be made.
    CRecord* CreateRecord() override;

    // The name of the column at position 1..8; false with an empty text for another position.
    bool GetFieldName(uint16_t position, std::string& text) const override;
    uint16_t GetFieldCount() const override;
    // The descriptor at position 1..8; an empty name and zeros for another position.
    void GetFieldDescriptor(uint16_t position, FieldDescriptor& descriptor) const override;
    // -1, 0 or 1 by the column id (1..11); 0 for another column. A null person sorts first.
    int CompareByField(uint16_t column, CRecord* a, CRecord* b) const override;

    // The first person in table order, not marked deleted, whose log-in name equals text without
    // regard to ASCII case; null when none. An empty text finds nobody: customers, and users
    // who were never given one, have an empty log-in name, and an empty name typed at a log-in
    // must not sign in as one of them.
    CUserRecord* FindByLoginName(std::string_view text) const;

    // Opens the window of the first record of selection: the customer window when it is a
    // customer, else the user window, in mode, stepping through selection from position (from
    // 1); the form keeps value. Nothing for an empty selection, or without the record-window
    // service, an owner, or a document behind the owner.
    void OpenRecordWindow(RecordWindowMode mode, std::vector<CRecord*> selection,
                          int32_t position, int32_t value);

private:
    struct Counts {
        int32_t reported = 0;
        int32_t assigned = 0;
    };
    using CountsCache = std::unordered_map<const CRecord*, Counts>;
    // Keeps each person's counts for the length of one sort.
    class CountsScope;
    // The keys people are ranked by: CompareByField and SortList both compare through them.
    class SortKeys;

    // The reported and assigned counts of a person, from the running sort's cache when one is
    // open.
    Counts CountsOf(const CUserRecord& person) const;
    // What column orders person by, for CompareByField and SortList alike: the number of a
    // number column (IsNumberColumn), else 0 with text set to the column's text (empty for no
    // such column, so that every person ranks equal there).
    int32_t SortValue(uint16_t column, CUserRecord& person, std::string& text) const;
    // Orders list as CompareItems does, each person's keys worked out once rather than on
    // every comparison; people that rank equal keep their order.
    void SortList(CObjectList& list) const;

    mutable CountsCache* counts_ = nullptr;
};

// Two people by display name without ASCII case; a null person sorts before any other and two
// nulls rank equal. Answers -1, 0 or 1. The tables of other kinds order their user columns with
// it.
int CompareUsersByDisplayName(const CUserRecord* a, const CUserRecord* b);

// Splits a person's name as typed into a first and a last name of at most 32 bytes each (cut
// without splitting a UTF-8 character). Both start empty.
//  - "Unknown" (in any case) and an empty text are no name: false.
//  - A comma after the first character: "Last, First". The last name is the text before the
//    comma up to its first space; the first name is the rest after the comma and the spaces
//    that follow it, spaces inside it kept ("Lee, Ann Marie": "Ann Marie", "Lee").
//  - Otherwise "First Last": the first word is the first name, the next word (after any number
//    of spaces) the last name; further words are dropped ("Ann Lee Jr": "Ann", "Lee").
// True in both forms, also when one of the names stays empty (",x" gives the first name ",x").
// Only the first 255 bytes of text are looked at.
bool SplitPersonName(std::string_view text, std::string& firstName, std::string& lastName);

// The first person of table, in table order and not marked deleted, whose first and last names
// both equal the given ones without regard to ASCII case; null when none or for a null table.
CUserRecord* FindUserByName(const CUserTable* table, std::string_view firstName,
                            std::string_view lastName);

// As FindUserByName, among the customers only: the person a report from outside may be filed
// under, since such a report changes the record it finds.
CUserRecord* FindCustomerByName(const CUserTable* table, std::string_view firstName,
                                std::string_view lastName);
