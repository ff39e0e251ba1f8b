// The customer list: the people of the user-and-customer table who carry the customer flag
// (CPeopleListFrame has what it shares with the user list).
#pragma once

#include "ui/lists/PeopleListFrame.h"

const TableListSpec& CustomerListSpec();

class CCustomerListView : public CTableListView {
public:
    explicit CCustomerListView(QWidget* parent = nullptr)
        : CTableListView(CustomerListSpec(), parent) {}
};

class CCustomerButtonPane : public CTableButtonPane {
public:
    explicit CCustomerButtonPane(QWidget* parent = nullptr)
        : CTableButtonPane(CustomerListSpec(), parent) {}
};

class CCustomerListFrame : public CPeopleListFrame {
public:
    explicit CCustomerListFrame(QWidget* parent = nullptr)
        : CPeopleListFrame(CustomerListSpec(), true, parent) {}
};
