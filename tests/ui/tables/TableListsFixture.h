// The customer, user, user group and filter lists on a copy of the demo project opened as
// "demo" (multi-user), with alice's station beside it: a second store of the same file that
// holds record locks and reads what is posted.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/store/RecordStore.h"
#include "platform/File.h"
#include "records/project/FilterRecord.h"
#include "records/project/FilterTable.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "ui/framework/ListWindowFixture.h"
#include "ui/lists/CustomerListFrame.h"
#include "ui/lists/FilterListFrame.h"
#include "ui/lists/UserGroupListFrame.h"
#include "ui/lists/UserListFrame.h"

// Gives tests two views of one project file: the document, whose list windows are shown and whose
// records are looked up and changed, and a second store opened on the same path under alice's user
// id. Tests act through the document and its frames, then check the outcome through the second
// store, either as messages it receives or as records it reads back from the file. Setup empties
// alice's message queue, so what a test reads later comes from its own actions. A write hook can
// make saving fail, and teardown removes it before anything closes.
class TableListsFixture : public ListWindowFixture {
protected:
    static constexpr uint32_t kUser = FourCharCode("user");
    static constexpr uint32_t kUgrp = FourCharCode("ugrp");
    static constexpr uint32_t kDflt = FourCharCode("dflt");

    void SetUp() override {
        ListWindowFixture::SetUp();
        // A fatal failure in the base class only returns from the base SetUp, so without this
        // check the lines below would use a document that may not be open.
        if (HasFatalFailure()) return;
        aliceId = Person("alice")->Id();
        ASSERT_EQ(alice.Open(Path()), dbNoError);
        ASSERT_EQ(alice.RegisterUser(aliceId), dbNoError);
        // Drains what is already waiting, so the first AliceReads in a test returns only later
        // messages.
        AliceReads();
    }
    void TearDown() override {
        // The hook is set outside the fixture object and would otherwise still fail writes while
        // the stores close and in later tests.
        platform::SetWriteHook(nullptr);
        alice.Close();
        ListWindowFixture::TearDown();
    }

    template <class Frame>
    Frame* Show(ListWindowKind kind) {
        document->ShowListWindow(kind);
        // Null when the frame is not of the type asked for.
        return dynamic_cast<Frame*>(document->GetListFrame(kind));
    }
    CUserListFrame* Users() { return Show<CUserListFrame>(ListWindowKind::kUsers); }
    CCustomerListFrame* Customers() { return Show<CCustomerListFrame>(ListWindowKind::kCustomers); }
    CUserGroupListFrame* Groups() { return Show<CUserGroupListFrame>(ListWindowKind::kUserGroups); }
    CFilterListFrame* Filters() { return Show<CFilterListFrame>(ListWindowKind::kFilters); }

    CUserRecord* Person(const char* login) { return document->Users().FindByLoginName(login); }
    CUserRecord* Customer(const std::string& lastName) {
        // Records are numbered from 1, so Count() itself is a valid index. Users who are not
        // customers are passed over even if the last name matches, and null means no customer has
        // it.
        for (uint32_t i = 1; i <= document->Users().Count(); ++i) {
            auto* person = static_cast<CUserRecord*>(document->Users().RecordAt(i));
            std::string text;
            person->GetLastName(text);
            if (person->IsCustomer() && text == lastName) return person;
        }
        return nullptr;
    }
    CUserGroupRecord* Group(const char* name) {
        return static_cast<CUserGroupRecord*>(document->FindRecordByName(kUgrp, name));
    }
    // A stored customer, announced.
    CUserRecord* AddCustomer(const char* first, const char* last) {
        auto person = std::make_unique<CUserRecord>(document.get());
        person->SetFirstName(first);
        person->SetLastName(last);
        person->SetCustomer(true);
        EXPECT_EQ(document->Users().AddRecord(person.get()), dbNoError);
        // Released without deletion, so the record outlives this function and the pointer stays
        // usable for the notification and the caller.
        CUserRecord* stored = person.release();
        document->NotifyUserAdded(stored);
        return stored;
    }
    void Select(CRecordListFrame* frame, const std::vector<CRecord*>& records) {
        frame->ClearSelection();
        frame->SelectRecords(records, false);
    }
    void AliceLocks(uint32_t table, CRecord* record) {
        // A failure here returns from this helper only; the calling test carries on unless it
        // checks for it.
        ASSERT_EQ(alice.LockRecord(table, record->Id(), aliceId), dbNoError);
    }
    // What alice reads from now on: (message, table code, record id).
    struct Read {
        uint32_t kind;
        uint32_t table;
        uint32_t id;
        bool operator==(const Read&) const = default;
    };
    std::vector<Read> AliceReads() {
        std::vector<Read> read;
        UserMessage message;
        // Takes messages until the store returns anything but dbNoError, so a second call gives
        // only what was posted in between.
        while (alice.GetNextUserMessage(message) == dbNoError) {
            const auto& d = message.data;
            // Messages of any other length are dropped and never show up in the result.
            if (d.size() == 8) {
                // Both numbers are stored high byte first: 00 00 01 02 gives id 258. The cast
                // keeps each expression unsigned, as brace initialisation of a uint32_t rejects a
                // narrowing from int.
                read.push_back({message.kind,
                                (uint32_t(d[0]) << 24) | (d[1] << 16) | (d[2] << 8) | d[3],
                                (uint32_t(d[4]) << 24) | (d[5] << 16) | (d[6] << 8) | d[7]});
            }
            CRecordStore::FreeUserMessage(message);
        }
        return read;
    }
    // Every write to the project file fails from now until the hook is cleared.
    void FailWrites() {
        const std::string project = Path();
        // The path is captured by value because the hook runs after this function has returned. It
        // matches by path alone, so alice's own writes to the project fail too.
        platform::SetWriteHook([project](const platform::WriteHookCall& call) {
            platform::WriteHookDecision decision;
            if (call.path == project) decision.action = platform::WriteHookDecision::Fail;
            return decision;
        });
    }
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (const platform::Prompt& prompt : prompts.Shown()) texts.push_back(prompt.text);
        return texts;
    }
    // The person as a fresh reader of the file sees it.
    std::unique_ptr<CUserRecord> StoredPerson(uint32_t id) {
        std::vector<uint8_t> body;
        EXPECT_EQ(alice.ReadRecord(kUser, id, body), dbNoError);
        // Built from the stored bytes with no document, so unsaved changes in the open project
        // don't show.
        return std::make_unique<CUserRecord>(nullptr, body.data(), body.size());
    }
    std::unique_ptr<CUserGroupRecord> StoredGroup(uint32_t id) {
        std::vector<uint8_t> body;
        EXPECT_EQ(alice.ReadRecord(kUgrp, id, body), dbNoError);
        return std::make_unique<CUserGroupRecord>(body.data(), body.size(), nullptr);
    }
    static std::string Title(CRecordListFrame* frame) {
        return frame->windowTitle().toStdString();
    }
    static uint32_t Members(const CUserGroupRecord& group, uint32_t index) {
        // Stays 0 if GetAt writes nothing, as its result is not checked.
        uint32_t id = 0;
        group.GetMembers().GetAt(index, &id);
        return id;
    }

    uint32_t aliceId = 0;
    CRecordStore alice;
};
