// The user group list. A copy of a group starts with no members (a person belongs to one group
// at a time), and every Duplicate says so. In a multi-user project the list refuses to delete
// every group, and to delete a group that still has members: its members would be left without
// the rights a group gives. In a single-user project a deleted group's members belong to no
// group afterwards, each stored.
#pragma once

#include <vector>

#include "ui/framework/lists/TableListFrame.h"

const TableListSpec& UserGroupListSpec();

class CUserGroupListView : public CTableListView {
public:
    explicit CUserGroupListView(QWidget* parent = nullptr)
        : CTableListView(UserGroupListSpec(), parent) {}
};

class CUserGroupButtonPane : public CTableButtonPane {
public:
    explicit CUserGroupButtonPane(QWidget* parent = nullptr)
        : CTableButtonPane(UserGroupListSpec(), parent) {}
};

class CUserGroupListFrame : public CTableListFrame {
public:
    static constexpr const char* kNoMembersNote =
        "Note: Users will not appear in the resulting duplicated groups because a user can only "
        "belong to one group at a time.";

    explicit CUserGroupListFrame(QWidget* parent = nullptr)
        : CTableListFrame(UserGroupListSpec(), parent) {}

    void DuplicateItems() override;

protected:
    bool RefusesDeleting(const std::vector<CRecord*>& selected) override;
    bool RefusesRemaining(const std::vector<CRecord*>& records) override;
    void AfterDeleted(CRecord* record) override;
};
