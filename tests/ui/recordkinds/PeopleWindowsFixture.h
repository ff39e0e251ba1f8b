// The user and customer windows' tests: the record-kind windows' project and station (alice's store
// beside the demo's document) with the user, customer and defect openers, and the people,
// groups and stored records they look at.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "StationWindowsFixture.h"
#include "document/DBDoc.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/AccessControl.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "ui/framework/RecordPopup.h"
#include "ui/records/CustomerForm.h"
#include "ui/records/DefectForm.h"
#include "ui/records/CustomerFrame.h"
#include "ui/records/DefectFrame.h"
#include "ui/records/UserForm.h"
#include "ui/records/UserFrame.h"

// Adds people, groups and their windows to the station fixture. Records are created and announced
// through demo's document, while the Stored helpers decode fresh objects from what alice's store
// reads in the file, so a test can compare the two sides. The window helpers go through the base's
// Open and then take the newest standing frame of their own type.
inline constexpr uint32_t kUserTable = FourCharCode("user");
inline constexpr uint32_t kGroupTable = FourCharCode("ugrp");

class PeopleWindowsFixture : public StationWindowsFixture {
protected:
    // The base constructor has already installed the window service and the openers for tasks,
    // test configurations and groups; these three add to them. An opener must be set before a test
    // asks for that kind of window.
    PeopleWindowsFixture() {
        windows_.SetOpener(RecordWindowKind::kUser, OpenUserWindow);
        windows_.SetOpener(RecordWindowKind::kCustomer, OpenCustomerWindow);
        windows_.SetOpener(RecordWindowKind::kDefect, OpenDefectWindow);
    }

    // Null when the service refuses the request or no user window is standing afterwards, so
    // callers check the form before using it.
    CUserForm* OpenUser(RecordWindowMode mode, std::vector<CRecord*> records, int32_t position = 1) {
        if (!Open(RecordWindowKind::kUser, mode, std::move(records), position)) return nullptr;
        CUserFrame* frame = LastFrame<CUserFrame>();
        return frame != nullptr ? &frame->UserForm() : nullptr;
    }
    CCustomerForm* OpenCustomer(RecordWindowMode mode, std::vector<CRecord*> records) {
        if (!Open(RecordWindowKind::kCustomer, mode, std::move(records))) return nullptr;
        CCustomerFrame* frame = LastFrame<CCustomerFrame>();
        return frame != nullptr ? &frame->CustomerForm() : nullptr;
    }
    CUserRecord* Person(uint32_t id) { return static_cast<CUserRecord*>(Doc().Users().FindById(id)); }
    CUserRecord* Named(const std::string& first, const std::string& last) {
        CUserTable& people = Doc().Users();
        // Tables are walked from 1 to Count() inclusive. A person marked deleted is still met on
        // the way, so the match below has to rule that out.
        for (uint32_t n = 1; n <= people.Count(); ++n) {
            auto* person = static_cast<CUserRecord*>(people.RecordAt(n));
            std::string f, l;
            person->GetFirstName(f);
            person->GetLastName(l);
            if (f == first && l == last && !person->IsDeleted()) return person;
        }
        return nullptr;
    }
    // Searches by name on each call and gives the document's own record, so a change made through
    // one result is seen through the next. Null when no group has that name.
    CUserGroupRecord* Developers() {
        CUserGroupTable& groups = Doc().UserGroups();
        for (uint32_t n = 1; n <= groups.Count(); ++n) {
            auto* group = static_cast<CUserGroupRecord*>(groups.RecordAt(n));
            std::string name;
            group->GetName(name);
            if (name == "Developers") return group;
        }
        return nullptr;
    }
    CUserGroupRecord* AddGroup(const char* name) {
        auto group = std::make_unique<CUserGroupRecord>(&Doc());
        group->SetName(name);
        EXPECT_EQ(Doc().UserGroups().AddRecord(group.get()), dbNoError);
        Doc().NotifyUserGroupAdded(group.get());
        // Gives up ownership only after the add, so that the unique_ptr does not destroy a record
        // the table and the test go on using.
        return group.release();
    }
    // A person stored with a first and last name (and a login in a multi-user file).
    CUserRecord* AddPerson(const char* first, const char* last, bool customer = false) {
        auto person = std::make_unique<CUserRecord>(&Doc());
        person->SetFirstName(first);
        person->SetLastName(last);
        // Set before the add, so that the first stored body already says whether this is a
        // customer.
        person->SetCustomer(customer);
        EXPECT_EQ(Doc().Users().AddRecord(person.get()), dbNoError);
        Doc().NotifyUserAdded(person.get());
        return person.release();
    }
    // Takes rights from the demo's developers (alice and bob), stored.
    void WithholdFromDevelopers(std::initializer_list<uint32_t> rights) {
        CUserGroupRecord* developers = Developers();
        for (uint32_t right : rights) {
            // Appends the right from its address; 4 is the size of the uint32_t it points to. The
            // change is in memory only until UpdateRecord below writes the group.
            developers->GetDisabledRights().InsertAt(1, CDynamicArray::kEndIndex, &right, 4);
        }
        ASSERT_EQ(Doc().UserGroups().UpdateRecord(developers), dbNoError);
    }
    // The result is a separate object owned by the caller. Changing it leaves the document's group
    // alone, which lets a test prepare another station's write from it.
    std::unique_ptr<CUserGroupRecord> StoredGroup(uint32_t id) {
        const std::vector<uint8_t> body = Stored(kGroupTable, id);
        return std::make_unique<CUserGroupRecord>(body.data(), body.size(), &Doc());
    }
    std::unique_ptr<CUserRecord> StoredPerson(uint32_t id) {
        const std::vector<uint8_t> body = Stored(kUserTable, id);
        return std::make_unique<CUserRecord>(&Doc(), body.data(), body.size());
    }
    // Sets the text directly, which makes QLineEdit emit textChanged but not textEdited. A test
    // that needs the signals of real typing has to send key presses instead.
    static void Type(QLineEdit* edit, const std::string& text) { edit->setText(QString::fromStdString(text)); }
    // A null widget, or one that is neither a label nor a line edit, gives an empty string, the
    // same as a control with no text.
    static std::string Shown(QWidget* widget) {
        if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
        return {};
    }
};

