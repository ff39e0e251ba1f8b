// CRuledTableListFrame: the table lists whose delete command has rules of its table beside the
// family's: the customer, user, user group and filter lists.
//
//   class CUserGroupListFrame : public CRuledTableListFrame {
//       bool RefusesDeleting(const std::vector<CRecord*>& selected) override;   // all of them
//       void AfterDeleted(CRecord* record) override;                             // the members
//   };
//
// Deleting, in this order: nothing selected does nothing; a list may refuse the selection as a
// whole (RefusesDeleting, multi-user only: deleting every user or group would leave the project
// without anyone to open it); records another station holds are left out with the list's
// message; the user confirms; a list may then refuse what remains (RefusesRemaining). Each
// record is stored first: its deletion mark is written, and only after the write succeeded the
// list's own bookkeeping runs (AfterDeleted), the document hears of the deletion and the other
// stations (multi-user) get 1003. A record whose write failed keeps its row and everything around
// it; one message after the loop says so. A record the list does not remove (Removes false) is
// neither written nor announced. The document hears of a change once, with the last record
// deleted, when one was.
//
// GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "ui/framework/lists/TableListFrame.h"

class CRuledTableListFrame : public CTableListFrame {
public:
    using CTableListFrame::CTableListFrame;

    void DeleteItems() override;

    // "Error #<status> occured while ... The item was not updated." and its add twin, shown once.
    static void AlertUpdateFailed(int status);
    static void AlertAddFailed(int status);
    // Text index of list 22900.
    static std::string DocumentText(int index);

protected:
    // Multi-user only, before anything else: true (after telling the user) stops the command.
    virtual bool RefusesDeleting(const std::vector<CRecord*>&) { return false; }
    // After the confirmation: true (after telling the user, if at all) stops the command.
    virtual bool RefusesRemaining(const std::vector<CRecord*>&) { return false; }
    // Whether the command removes record at all.
    virtual bool Removes(CRecord*) const { return true; }
    // What the list keeps in step once record is stored as deleted, before it is announced.
    virtual void AfterDeleted(CRecord*) {}
    bool IsMultiUser() const;
};
