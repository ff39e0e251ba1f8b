// Pick lists: the entries a defect's type, priority, resolution, product, component,
// reproducibility, severity, disposition and state are chosen from. A defect stores the record id
// of the entry, never its name, so renaming an entry renames it in every defect.
//
// Each list is a table of its own in the project file, named by its list code ('type', 'prio',
// 'reso', 'prod', 'comp', 'rpro', 'sevr', 'usta'); its entries are CListItem records, held in
// memory by one CListItemTable per list code and kept in the order of their order numbers.
//
//   CListItemTable types(FourCharCode("type"), document);
//   types.SetStore(&store);
//   types.AddDefaultItems(20600);   // a new project: "Crash - Data Loss" ... "Feature Request"
//   ...
//   types.LoadAll(true);            // an opened project
//
// The state list ('stat') is different: its six entries are fixed, and their ids are the defect
// states themselves (1 "Open" ... 6 "Re-opened"). It lives in memory only. AddStateItems makes it
// without reading or writing the file, and the project document never loads or stores the state
// table, so whatever a file holds under 'stat' is never seen: every project shows the same six
// states.
//
// Stream of an entry (the record stream convention of core/containers/ValueStream.h):
//   version   u16, 257 (256 is still read; it has no deleted flag)
//   deleted   u8, 1 when the entry carries the deleted mark
//   name      short string
//   order     32 bits, signed
// Names are UTF-8 and at most 255 bytes, cut on a character boundary.
//
// Only the GUI thread uses pick lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Record.h"
#include "core/RecordTable.h"
#include "core/store/DBStatus.h"
#include "core/store/FileFormat.h"

class IDBDoc;

// One entry of a pick list.
class CListItem : public CRecord {
public:
    static constexpr uint16_t kStreamVersion = 257;
    static constexpr uint16_t kOldestStreamVersion = 256;
    // The most bytes a name keeps: what a short string holds.
    static constexpr size_t kMaxNameLength = 255;

    // An empty name, order 0.
    explicit CListItem(IDBDoc* owner);
    // An entry read from a stored body; the body stays the caller's. A null body gives an
    // empty entry.
    CListItem(const uint8_t* body, size_t length, IDBDoc* owner);

    // Writes the newest stream. A failure of the file is thrown, so that a half-written entry
    // is never stored.
    void Write(CFileStream& file) override;
    // Reads a stream of version 256 or 257. Any other version leaves the entry exactly as it
    // was; so does a field whose bytes the stream lacks, and reading stops there. A NUL among
    // a stored name's bytes reads as a space.
    void Read(CFileStream& file) override;
    bool SerializeToMemory(std::vector<uint8_t>& stream) override;
    // An entry has no window of its own: the lists are edited in their set-up dialogs.
    void OpenEditWindow() override;
    // The name.
    void GetName(std::string& text) override;

    const std::string& Name() const { return name_; }
    // Keeps name up to its first NUL, cut to kMaxNameLength bytes without splitting a UTF-8
    // character.
    void SetName(std::string_view name);
    int32_t GetOrder() const { return order_; }
    void SetOrder(int32_t order) { order_ = order; }

private:
    std::string name_;
    int32_t order_ = 0;
};

// The entries of one pick list, ordered by their order numbers, smallest first. Like every
// table it deletes its entries when destroyed only while it owns them: a view of a list frees
// nothing.
class CListItemTable : public CRecordTable {
public:
    // The state list's code.
    static constexpr uint32_t kStateList = FourCharCode("stat");

    // A table of the list listCode, owning its entries, with no store yet.
    CListItemTable(uint32_t listCode, IDBDoc* owner);

    // By order: -1 when a's order is smaller (signed), 1 when larger, 0 when they are equal,
    // the signs swapped in a descending table.
    int CompareItems(void* a, void* b) const override;
    // A new entry read from body; null for a null body.
    CRecord* CreateRecordFromBuffer(const uint8_t* body, size_t length) override;
    // A new empty entry (empty name, order 0, id 0), the caller's until added. Throws
    // kRecordMemoryFailure when memory runs out.
    CRecord* CreateRecord() override;

    // Fills a new project's list from the string list stringList: for n = 1, 2, ... while the
    // indexed text (stringList, n) exists and is not empty, stores an entry of order n with that
    // name (AddRecord gives it its id). Stops at the first entry that cannot be stored and
    // answers that status (the entries stored before it stay); dbNoError when every one was.
    DBStatus AddDefaultItems(int stringList);
    // Puts an entry with that name, order and id at its sorted place, in memory only: nothing
    // is stored.
    void AddItem(std::string_view name, int32_t order, uint32_t id);
    // Puts the six states into the table, in memory only: "Open" (id 1, order 1), "Fixed" (2),
    // "Verify Failed" (3), "Verify Passed" (4), "Closed" (5), "Re-opened" (6), each with its id
    // as its order. The file is neither read nor written; the document calls it once on the
    // fresh state table of every project it creates or opens.
    void AddStateItems();
};
