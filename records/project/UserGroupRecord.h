// User groups: CUserGroupRecord bundles users and decides three things for its members: which of
// the access rights (AccessControl.h) they lose, which defects they may see (a defect-security
// filter, and optionally only the defects they reported themselves), and whether they appear in
// the pick lists of users. Groups live in the table 'ugrp' (UserGroupTable.h); a user record names
// at most one group by id (CUserRecord::GetGroupRecord).
//
//   CUserGroupRecord* testers = new CUserGroupRecord(document);
//   testers->SetName("Testers");
//   testers->SetFieldByCode(FourCharCode("SCMD"), "1,2,3");   // members keep only rights 1-3
//   testers->SetFilterId(filter->Id());           // and see only what that filter passes
//   if (groups.AddRecord(testers) != dbNoError) delete testers;   // still the caller's
//   else testers->AddUser(ann->Id());            // first in the list, stored at once
//
// Lists. The members are user record ids in list order (AddUser puts a new member first); the
// disabled rights are right numbers, and every right the list does not hold is enabled. Both are
// 4-byte CSerializableArrays the group owns.
//
// Stream, version 259, big-endian (P: a short string, one length byte; from: the version that
// added the item, which an older stream lacks):
//
//   u16 version
//   u8 deleted mark                                                      from 257
//   P name | P description | P notes
//   members: u32 element size (written 4), u32 count, count x u32 user id
//   disabled rights: u32 element size (written 4), u32 count, count x u32 right number
//   u16 INCL, the members appear in the pick lists of users              from 258
//   u32 FILT, the record id of the defect-security filter, 0 none        from 259
//   u16 DAUS, members see only the defects they reported                 from 259
//
// Reading. Read takes versions 256 to 259; the items a version lacks keep their values (a group
// built from a stored body starts with INCL 1, FILT 0, DAUS 0). A stream of another version
// changes nothing at all, both lists included: a group that a newer station wrote must never
// lose its disabled rights and so give its members every right. Texts longer than their field
// are read whole and cut without splitting a UTF-8 character. The element size stored with a
// list is not used: every id is four bytes. A body that cannot be read whole (one cut short, a
// list count larger than the bytes left) ends the read where it failed, nothing allocated for
// the bad list, which keeps what it held; the group is then marked damaged (IsDamaged). Members
// of a damaged group log in without any right and see only their own defects, since what the
// group withholds is no longer known.
//
// Writing. Write lets a failure of the file pass on, so that a half-written group is never taken
// for a whole one: SerializeToMemory throws, the table then stores nothing (1005) and Clone gives
// null.
//
// No setter checks access rights; the request server checks them before it applies a form.
//
// Only the GUI thread uses groups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Record.h"
#include "core/services/IRecordWindows.h"
#include "core/store/DBStatus.h"
#include "records/defects/SerializableArray.h"

class CFilterRecord;

class CUserGroupRecord : public CRecord {
public:
    static constexpr uint16_t kStreamVersion = 259;
    static constexpr uint16_t kOldestStreamVersion = 256;

    // Limits in bytes.
    static constexpr size_t kNameLimit = 32;
    static constexpr size_t kDescriptionLimit = 255;
    static constexpr size_t kNotesLimit = 255;

    // Empty texts and lists, INCL 1, no filter, DAUS 0.
    explicit CUserGroupRecord(IDBDoc* owner);
    // A group read from a stored body (length bytes at body; the body stays the caller's); the
    // table's factory. A null body gives a new group.
    CUserGroupRecord(const uint8_t* body, size_t length, IDBDoc* owner);
    ~CUserGroupRecord() override;

    // ---- Stream form ----------------------------------------------------------------------

    void Write(CFileStream& file) override;
    void Read(CFileStream& file) override;
    bool SerializeToMemory(std::vector<uint8_t>& stream) override;
    // A new group of the same owner read back from this one's stream, with this one's damaged
    // mark and no id; null when writing or building it failed.
    std::unique_ptr<CUserGroupRecord> Clone();
    // Set when the last Read could not read its body whole.
    bool IsDamaged() const { return damaged_; }

    // ---- Fields as the lists and forms see them ---------------------------------------------

    // Columns 1 the name, 2 the description, 3 INCL as "Yes" or "No"; false with an empty text
    // for any other column.
    bool GetFieldText(uint16_t fieldId, std::string& text, CCountedString* longText) override;
    // Form codes, answering 3 for an empty text and 0 for any other unless said:
    //   'NAME', 'DESC', 'NOTE'  the text, cut to its limit
    //   'INCL', 'DAUS'          set when the text begins with the digit 1, else clear
    //   'FILT'                  the filter id the text's leading number gives; an empty text or a
    //                           number below 1 changes nothing and answers 2
    //   'SCMD'                  the comma-separated numbers of the enabled rights: the disabled
    //                           list becomes every right from 1 to 67 that the text does not name,
    //                           in rising order (pieces that are empty, 0 or outside 1..67 name
    //                           none, so an empty text disables every right)
    //   'AVAL', 'INGP'          accepted and ignored
    // Any other code changes nothing and answers 1.
    int16_t SetFieldByCode(uint32_t fieldCode, const std::string& text) override;
    // Page 1 clears INCL, page 3 clears DAUS (a browser posts nothing for a cleared box); other
    // pages change nothing.
    void ClearFormFlags(int16_t formPage) override;

    // ---- Windows ------------------------------------------------------------------------------

    // Open the group window on this group alone, in edit (kEdit) or view (kView) mode. Nothing
    // without the record-window service, an owner, or a document behind the owner.
    void OpenEditWindow() override;
    void OpenViewWindow() override;

    // ---- Renderings ---------------------------------------------------------------------------

    // The group for a report page, a text file or a web page: name, description, notes, the
    // display names of the members whose user record exists (three to a line or row), and then,
    // only in a multi-user project and only for a reader who may see security settings
    // (IDBDoc::ViewerHasRight of kRightSeeSecurityTab: the desktop user, or the viewer of a
    // CViewerScope), the names of the enabled rights and of the disabled ones, four to a line or
    // row ("None" when no right is disabled; a stored number outside 1..67 has an empty name).
    // The plain text ends lines with CR LF; the printed form puts the member names in columns
    // at 0, 3920 and 7840 twips and the right names at 0, 2160, 4320 and 6480; the HTML escapes
    // every name and text and fills each row's empty columns with one spanning cell.
    void Print(ILayoutSink& page, int32_t& top) override;
    void GetPlainText(CFileStream& file) override;
    void GetHtml(CFileStream& file) override;

    // ---- Accessors --------------------------------------------------------------------------

    void GetName(std::string& text) override;
    void SetName(std::string_view text);                   // 32
    void GetDescription(std::string& text) const { text = description_; }
    void SetDescription(std::string_view text);            // 255
    // The notes end their lines with a single CR.
    void GetNotes(std::string& text) const { text = notes_; }
    void SetNotes(std::string_view text);                  // 255

    // Members pick the group's users in popups (INCL).
    bool GetIncludeInPopups() const { return includeInPopups_ != 0; }
    void SetIncludeInPopups(bool on) { includeInPopups_ = on ? 1 : 0; }
    // Members see only the defects whose first reporter they are (DAUS).
    bool IsLimitedToOwnDefects() const { return ownDefectsOnly_ != 0; }
    void SetLimitedToOwnDefects(bool on) { ownDefectsOnly_ = on ? 1 : 0; }
    // The record id of the defect-security filter (FILT); 0 none.
    uint32_t GetFilterId() const { return filterId_; }
    void SetFilterId(uint32_t id) { filterId_ = id; }
    // The 'dflt' record whose id is the filter id, from the owner's filter table; null without an
    // owner, a filter table or such a record.
    CFilterRecord* GetFilterRecord();

    // ---- Members and rights -----------------------------------------------------------------

    // The user ids of the members, in list order.
    const CSerializableArray& GetMembers() const { return *members_; }
    // The list itself, for a change that is not stored at once (a page's edit before its save).
    CSerializableArray& GetMembers() { return *members_; }
    // The numbers of the rights the members do not have, in list order.
    const CSerializableArray& GetDisabledRights() const { return *disabledRights_; }
    CSerializableArray& GetDisabledRights() { return *disabledRights_; }

    bool IsMember(uint32_t userId) const;
    // Nothing (0) when the user is a member already. Otherwise puts the id first in the member
    // list and stores the group through the 'ugrp' table's UpdateRecord, answering its status
    // (1013 without an owner or a group table); when that fails the id leaves the list again.
    // Posts no message to other stations: the caller posts for the group it changed.
    DBStatus AddUser(uint32_t userId);
    // True when the id was a member and has left the list; the group is not stored (the caller
    // does that).
    bool RemoveUser(uint32_t userId);
    // Empties the member list; not stored.
    void RemoveAllUsers();

private:
    // False when the body could not be read whole.
    bool ReadBody(CFileStream& file);
    void OpenWindow(RecordWindowMode mode);

    std::string name_;
    std::string description_;
    std::string notes_;
    std::unique_ptr<CSerializableArray> members_;
    std::unique_ptr<CSerializableArray> disabledRights_;
    uint16_t includeInPopups_ = 1;
    uint32_t filterId_ = 0;
    uint16_t ownDefectsOnly_ = 0;
    bool damaged_ = false;
};
