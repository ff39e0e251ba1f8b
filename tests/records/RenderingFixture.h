// What the rendering tests share: a small project whose records hold the characters HTML must
// escape, and the helpers that capture a record's three renderings and read the hand-written
// golden files of tests/records/golden/.
//
// The project (build it while the time zone is UTC: the last log-out is stamped from a clock):
//   pick lists   one item each; product "Korrin & Co"
//   users        1 <O'Neil & "Sons"> (a user of group 1, login "oneil"), 2 a reporter whose
//                display name is 45 characters long, 3 a customer of "Dee <Inc>", 4 Lee, Bo
//                and 5 Kim, Cy
//   group 1      "Dev <Core>": members 1, 4, 99 (no such user), 5, 2; rights 4, 12 and 99
//                disabled
//   'scfg' 1     "Lab <1>", every field set
//   defect 42    every field set, two entries (kind 2 with an attachment, kind 3) and one event
//                of each kind
//   defect 43    bare: no entry, no event, resolution 0
//   a task       an own task of user 1
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "core/Record.h"
#include "core/RecordTable.h"
#include "core/containers/Dates.h"
#include "core/containers/FileStream.h"
#include "core/store/FileFormat.h"
#include "fakes/FakeDBDoc.h"
#include "fakes/FakePrinting.h"
#include "platform/Clock.h"
#include "records/defects/Attachment.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/ListItem.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/AccessControl.h"
#include "records/project/SystemRecord.h"
#include "records/project/TaskRecord.h"
#include "records/project/UserGroupRecord.h"
#include "records/project/UserGroupTable.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/ByteBuilder.h"
#include "support/Environment.h"

namespace rendering {

// ---- Capturing renderings ------------------------------------------------------------------

inline std::string Text(const CMemoryFile& file) {
    return std::string(reinterpret_cast<const char*>(file.GetData()), file.GetLength());
}

inline std::string PlainText(CRecord& record) {
    CMemoryFile file;
    record.GetPlainText(file);
    return Text(file);
}

inline std::string Html(CRecord& record) {
    CMemoryFile file;
    record.GetHtml(file);
    return Text(file);
}

// A text with its line ends and backslashes spelled out, so that one item stays on one line.
inline std::string Spelled(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\\': out += "\\\\"; break;
            default: out += c; break;
        }
    }
    return out;
}

// The items of a page, one line each: kind (2 text, 3 block, 4 rule), x, top, minimum height,
// font, and the text in brackets; a rule has "-" for the font and its line count in brackets.
inline std::string Items(const fakes::FakeLayoutSink& page) {
    std::ostringstream out;
    for (const fakes::FakeLayoutSink::Item& item : page.items) {
        if (const auto* text = std::get_if<CLayoutText>(&item)) {
            out << "2 " << text->x << ' ' << text->y << ' ' << text->minHeight << ' '
                << text->font << " [" << Spelled(text->text) << "]\n";
        } else if (const auto* block = std::get_if<CLayoutTextBlock>(&item)) {
            out << "3 " << block->x << ' ' << block->y << ' ' << block->minHeight << ' '
                << block->font << " [" << Spelled(block->text) << "]\n";
        } else if (const auto* rule = std::get_if<CLayoutRule>(&item)) {
            out << "4 0 " << rule->y << ' ' << rule->minHeight << " - [" << rule->lineCount
                << "]\n";
        }
    }
    return out.str();
}

// The items a record prints from the top of a page, and where it leaves the position.
struct Printed {
    std::string items;
    int32_t end = 0;
};

inline Printed Print(CRecord& record) {
    fakes::FakeLayoutSink page;
    Printed printed;
    record.Print(page, printed.end);
    printed.items = Items(page);
    return printed;
}

// The bytes of a golden text file of tests/records/golden/.
inline std::string Golden(const std::string& name) {
    const std::string path = std::string(KORRIN_SOURCE_DIR) + "/tests/records/golden/" + name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- The project ---------------------------------------------------------------------------

inline constexpr uint32_t kUsers = FourCharCode("user");
inline constexpr uint32_t kGroups = FourCharCode("ugrp");
inline constexpr uint32_t kConfigurations = FourCharCode("scfg");
inline constexpr uint32_t kDefects = FourCharCode("dfct");

inline uint32_t Day(int month, int day, int hour = 9, int minute = 15) {
    return DateToSeconds(2000, month, day, hour, minute, 0);
}

template <typename Table, typename Record>
Record* Insert(Table& table, Record* record, uint32_t id) {
    record->SetId(id);
    CRecord* base = record;
    table.InsertAt(1, CObjectList::kEndIndex, &base);
    return record;
}

// A group's stored body: the lists can only be stored through a table, so the fixture reads
// them the way the project does.
inline std::vector<uint8_t> GroupBody(const std::vector<uint32_t>& members,
                                      const std::vector<uint32_t>& disabled) {
    ByteBuilder body;
    body.U16(259).U8(0).PString("Dev <Core>").PString("Developers & \"testers\"");
    body.PString("Line 1\rLine 2");
    body.U32(4).U32(static_cast<uint32_t>(members.size()));
    for (const uint32_t id : members) body.U32(id);
    body.U32(4).U32(static_cast<uint32_t>(disabled.size()));
    for (const uint32_t right : disabled) body.U32(right);
    body.U16(1).U32(0).U16(0);
    return body.Take();
}

class Project {
public:
    Project() {
        document.projectName = "Renderings";
        document.accessControl = &access;
        for (CListItemTable* list : {&types, &priorities, &products, &components, &resolutions,
                                     &reproducibility, &severities, &dispositions}) {
            document.AddTable(*list);
        }
        document.AddTable(users);
        document.AddTable(groups);
        document.AddTable(configurations);
        document.AddTable(defects);
        AddItem(types, "Crash");
        AddItem(priorities, "High");
        AddItem(products, "Korrin & Co");
        AddItem(components, "Editor <core>");
        AddItem(resolutions, "Fixed");
        AddItem(reproducibility, "Always");
        AddItem(severities, "Major");
        AddItem(dispositions, "Open");
        MakeConfiguration();
        MakePeople();
        const std::vector<uint8_t> body = GroupBody({1, 4, 99, 5, 2}, {4, 12, 99});
        group = Insert(groups, new CUserGroupRecord(body.data(), body.size(), &document), 1);
        full = Insert(defects, MakeFullDefect(), 42);
        bare = Insert(defects, new CDefectRecord(&document), 43);
        bare->SetNumber(43);
        MakeTask();
    }

    void SetMultiUser(bool on) {
        access.SetMode(on ? CAccessControl::kMultiUser : CAccessControl::kSingleUser);
    }

    fakes::FakeDBDoc document;
    CAccessControl access{&document};
    CListItemTable types{FourCharCode("type"), &document};
    CListItemTable priorities{FourCharCode("prio"), &document};
    CListItemTable products{FourCharCode("prod"), &document};
    CListItemTable components{FourCharCode("comp"), &document};
    CListItemTable resolutions{FourCharCode("reso"), &document};
    CListItemTable reproducibility{FourCharCode("rpro"), &document};
    CListItemTable severities{FourCharCode("sevr"), &document};
    CListItemTable dispositions{FourCharCode("usta"), &document};
    CUserTable users{&document};
    CUserGroupTable groups{&document};
    CSystemTable configurations{&document};
    CRecordTable defects{kDefects, &document};

    CSystemRecord* lab = nullptr;
    CUserRecord* oneil = nullptr;
    CUserRecord* reporter = nullptr;
    CUserRecord* customer = nullptr;
    CUserGroupRecord* group = nullptr;
    CDefectRecord* full = nullptr;
    CDefectRecord* bare = nullptr;
    std::unique_ptr<CTaskRecord> task;

private:
    void AddItem(CListItemTable& list, const char* name) {
        auto* item = new CListItem(&document);
        item->SetName(name);
        item->SetOrder(1);
        Insert(list, item, 1);
    }

    void MakeConfiguration() {
        lab = Insert(configurations, new CSystemRecord(&document), 1);
        lab->SetName("Lab <1>");
        lab->SetModel("Power Mac 7100");
        lab->SetBrand("Apple & Co");
        lab->SetOperatingSystem("System 7.5");
        lab->SetOsVersion("7.5.3");
        lab->SetCpuType("PowerPC 601");
        lab->SetCpuSpeed("66");
        lab->SetRam("16");
        lab->SetRom("4");
        lab->SetVideoController("\"HPV\" card");
        lab->SetHardDiskType("SCSI");
        lab->SetHardDiskSize("500");
        lab->SetMultipleMonitors(true);
        lab->SetCdRom(true, "AppleCD 600i");
        lab->SetModem(false, "Global Village");
        lab->SetPrinter(true, "LaserWriter <Pro>");
        lab->SetScanner(false, "");
        lab->SetOtherHardware("Ethernet card\rZip & Jaz drives");
    }

    void MakePeople() {
        oneil = Insert(users, new CUserRecord(&document), 1);
        oneil->SetLastName("<O'Neil & \"Sons\">");
        oneil->SetLoginName("oneil");
        oneil->SetGroupId(1);
        oneil->SetPhoneNumber(0, "555-0100");
        oneil->SetPhoneType(1, 2);
        oneil->SetPhoneNumber(1, "555-0199");
        oneil->SetEmailType(1);
        oneil->SetEmailAddress("oneil@example.com");
        oneil->SetNotes("Tea & \"biscuits\"\rNo <meetings>");
        oneil->GetConfiguration().SetName("Desk");
        oneil->GetConfiguration().SetCpuSpeed("25");
        platform::ManualClock clock(1'000'000'000);  // 09/09/2001 1:46:40 AM in UTC
        oneil->StampLastLogout(clock);               // no store: only the time is kept

        reporter = Insert(users, new CUserRecord(&document), 2);
        reporter->SetLastName("Montgomery-Featherstonehaugh");
        reporter->SetFirstName("Bartholomew Jr.");

        customer = Insert(users, new CUserRecord(&document), 3);
        customer->SetCustomer(true);
        customer->SetFirstName("Ann");
        customer->SetLastName("Dee");
        customer->SetCompany("Dee <Inc>");
        customer->SetBetaSite(true);
        customer->SetAddress("1 Main St\rSpringfield");
        customer->SetPhoneType(0, 3);
        customer->SetPhoneNumber(0, "555-0123");
        customer->SetEmailType(2);
        customer->SetEmailAddress("ann@dee.example");

        CUserRecord* lee = Insert(users, new CUserRecord(&document), 4);
        lee->SetLastName("Lee");
        lee->SetFirstName("Bo");
        CUserRecord* kim = Insert(users, new CUserRecord(&document), 5);
        kim->SetLastName("Kim");
        kim->SetFirstName("Cy");
    }

    CDefectRecord* MakeFullDefect() {
        auto* defect = new CDefectRecord(&document);
        defect->SetNumber(42);
        defect->SetType(1);
        defect->SetPriority(1);
        defect->SetProduct(1);
        defect->SetComponent(1);
        defect->SetSeverity(1);
        defect->SetDisposition(1);
        defect->SetSummary("<b> & ' \"");
        defect->SetReference("REF-7 & <x>");
        defect->SetDuplicate(1);
        defect->SetEnteredBy(1);
        defect->SetDateEntered(Day(3, 1));
        defect->SetWorkaround("Restart\rthen retry");

        auto first = std::make_unique<CReportedByEntry>(&document);
        first->SetReporter(3);
        first->SetContact("ann@dee.example");
        first->SetDateFound(Day(2, 28));
        first->SetVersionFound("2.0b1");
        first->SetDescription("Crashes on <save> & quits\rEvery time");
        first->SetReproduced(1);
        first->SetStepsToReproduce("Open\rSave");
        first->SetConfigurationKind(CReportedByEntry::kStandardConfiguration);
        first->SetStandardConfiguration(1);
        first->SetOtherHardware("SCSI & USB");
        auto attachment = std::make_unique<CAttachment>();
        attachment->SetKind(CAttachment::kPlainFile);
        attachment->SetName("log <1>.txt");
        first->AddAttachment(std::move(attachment));
        defect->AddReportedByEntry(std::move(first));

        auto second = std::make_unique<CReportedByEntry>(&document);
        second->SetReporter(2);
        second->SetReproduced(99);
        second->SetConfigurationKind(CReportedByEntry::kCustomConfiguration);
        auto* custom = new CSystemRecord(&document);
        custom->SetName("Custom box");
        second->SetCustomConfiguration(custom);
        defect->AddReportedByEntry(std::move(second));
        defect->UpdateFoundBySummary();

        defect->AddEvent(std::make_unique<CAssignEvent>(1, Day(3, 2), "Please look"));
        defect->AddEvent(
            std::make_unique<CEstimateEvent>(4, Day(3, 3), "About a day", 8.0, 0, "2.1"));
        defect->AddEvent(std::make_unique<CReopenEvent>(5, Day(3, 4), "Seen again"));
        defect->AddEvent(std::make_unique<CCommentEvent>(1, Day(3, 5), "First line\rsecond line"));
        defect->AddEvent(std::make_unique<CFixEvent>(1, Day(3, 6), "Null check", kHoursNotGiven,
                                                     1, 1, 1, "2.1"));
        defect->AddEvent(std::make_unique<CVerifyEvent>(4, Day(3, 7), "Looks good",
                                                        kVerifyPassedCustomerToVerify));
        defect->AddEvent(std::make_unique<CCloseEvent>(4, Day(3, 8), "Done", 1));
        defect->AddEvent(
            std::make_unique<CReleaseNotesEvent>(1, Day(3, 9), "Fixed the <crash> & more", "2.1"));
        return defect;
    }

    void MakeTask() {
        task = std::make_unique<CTaskRecord>(&document);
        task->SetId(7);
        task->SetKind(CTaskRecord::kReminder);
        task->SetToDoText("Write notes & <docs>");
        task->SetPriority(1);
        task->SetDateEntered(Day(3, 2));
        task->SetStatus(CTaskRecord::kOpen);
        task->SetDateNeeded(Day(3, 15, 0, 0));
        task->SetVersionNeeded("2.1");
        task->SetDescription("First\rSecond");
        task->SetUserId(1);
    }
};

// Every rendering test runs in the C locale and in UTC, with the project built there.
class RenderingTest : public CLocaleTest {
protected:
    void SetUp() override {
        CLocaleTest::SetUp();
        project = std::make_unique<Project>();
    }
    void TearDown() override {
        project.reset();
        CLocaleTest::TearDown();
    }

    ScopedTimeZone zone{"UTC"};
    std::unique_ptr<Project> project;
};

// The one fixture of the suite RecordRenderingTest, whose tests live in more than one file.
class RecordRenderingTest : public RenderingTest {
protected:
    // The three renderings of record against the goldens name.txt, name.html and name.items,
    // and where its print leaves the position. A kind without HTML of its own writes nothing.
    void ExpectGoldens(CRecord& record, const std::string& name, int32_t end,
                       bool hasHtml = true) {
        EXPECT_EQ(PlainText(record), Golden(name + ".txt"));
        EXPECT_EQ(Html(record), hasHtml ? Golden(name + ".html") : std::string());
        const Printed printed = Print(record);
        EXPECT_EQ(printed.items, Golden(name + ".items"));
        EXPECT_EQ(printed.end, end);
    }
};

}  // namespace rendering
