// The user list: the people of the user-and-customer table without the customer flag
// (CPeopleListFrame has what it shares with the customer list). In a multi-user project it
// refuses to delete every user: nobody could open the project any more.
#pragma once

#include <vector>

#include "ui/lists/PeopleListFrame.h"

const TableListSpec& UserListSpec();

class CUserListView : public CTableListView {
public:
    explicit CUserListView(QWidget* parent = nullptr) : CTableListView(UserListSpec(), parent) {}
};

class CUserButtonPane : public CTableButtonPane {
public:
    explicit CUserButtonPane(QWidget* parent = nullptr)
        : CTableButtonPane(UserListSpec(), parent) {}
};

class CUserListFrame : public CPeopleListFrame {
public:
    explicit CUserListFrame(QWidget* parent = nullptr)
        : CPeopleListFrame(UserListSpec(), false, parent) {}

protected:
    // The selection holds every user that is not deleted.
    bool RefusesDeleting(const std::vector<CRecord*>& selected) override;
};
