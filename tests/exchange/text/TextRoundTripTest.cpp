// Defects exported with headings and imported into a new project with the numbers read come
// back as they went out: every history of a few workflow steps, and lines an import made by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/containers/CountedString.h"
#include "core/containers/Dates.h"
#include "core/store/FileFormat.h"
#include "core/store/RecordStore.h"
#include "document/DBDoc.h"
#include "exchange/text/DelimitedImport.h"
#include "exchange/text/ExportSettings.h"
#include "exchange/text/FieldMapEntry.h"
#include "exchange/text/HeadingLine.h"
#include "exchange/text/ImportSettings.h"
#include "exchange/text/TextExport.h"
#include "fakes/FakeServices.h"
#include "platform/Clock.h"
#include "records/defects/DefectEvent.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ReportedByEntry.h"
#include "records/project/UserRecord.h"
#include "records/project/UserTable.h"
#include "support/ScriptedPromptService.h"
#include "support/TempDir.h"
#include "TextFiles.h"

namespace {

constexpr uint32_t kDefects = FourCharCode("dfct");
constexpr uint32_t kDay = 24 * 60 * 60;

// The steps a history is made of, one a day: A assign to Lee; F fix by Ann, with notes and a
// version; P verification passed, X failed, C close, N close with notes, R re-open, each by Bo.
constexpr char kSteps[] = "AFPXCNR";

uint32_t AddPerson(CDBDoc& document, const std::string& first, const std::string& last) {
    auto person = std::make_unique<CUserRecord>(&document);
    person->SetFirstName(first);
    person->SetLastName(last);
    EXPECT_EQ(document.Users().AddRecord(person.get()), dbNoError);
    return person.release()->Id();
}

std::string FieldText(CDefectRecord& defect, int32_t code) {
    std::string text;
    CCountedString longText;
    longText.SetText("");
    defect.GetFieldText(uint16_t(code), text, &longText);
    if (text.empty() && longText.GetText() != nullptr) text = longText.GetText();
    return text;
}

// The status and every field the import map fills, by name.
std::vector<std::pair<std::string, int32_t>> ComparedFields() {
    std::vector<std::pair<std::string, int32_t>> fields = {{"Status", 6}};
    for (const FieldMapEntry& row : InitialImportMap()) {
        if (row.fieldCode > 0) fields.emplace_back(std::string(row.Name()), row.fieldCode);
    }
    return fields;
}

// The import's history as the kinds of its events in order: "AFRA".
std::string EventKinds(const CDefectRecord& defect) {
    std::string kinds;
    for (uint32_t n = 1; n <= defect.GetEventCount(); ++n) {
        switch (defect.GetEvent(n)->GetType()) {
            case kEventAssign: kinds += 'A'; break;
            case kEventFix: kinds += 'F'; break;
            case kEventVerify: kinds += 'V'; break;
            case kEventClose: kinds += 'C'; break;
            case kEventReopen: kinds += 'R'; break;
            default: kinds += '.'; break;
        }
    }
    return kinds;
}

class TextRoundTripTest : public testing::Test {
protected:
    void SetUp() override { prompts_.AllowUnscripted(); }

    std::unique_ptr<CDBDoc> NewProject(const std::string& name) {
        auto document = std::make_unique<CDBDoc>(clock_);
        EXPECT_TRUE(document->CreateProject(dir_.File(name), 0));
        return document;
    }
    // Every defect of document exported with headings, as the Export dialog does by default.
    std::string Export(CDBDoc& document, const std::string& name) {
        ExportRequest request;
        request.document = &document;
        request.path = dir_.File(name);
        request.tableCode = kDefects;
        request.rows = ExportRowsOfTable(document.Defects());
        request.fieldDelimiter = ',';
        request.headings = true;
        EXPECT_EQ(ExportRecords(request), document.Defects().Count());
        return request.path;
    }
    // The file imported into document with the first record ignored and the numbers read, the
    // columns arranged by its heading line.
    ImportResult Import(CDBDoc& document, const std::string& path) {
        ImportSettings settings;
        settings.fieldDelimiter = ',';
        std::vector<std::string> headings;
        EXPECT_TRUE(ReadFirstLineValues(path, settings, headings));
        std::array<FieldMapEntry, kImportMapRows> map = InitialImportMap();
        for (FieldMapEntry& row : map) {
            if (row.fieldCode == 1) row.enabled = 1;
        }
        EXPECT_TRUE(ArrangeMapByHeadings(document.Defects(), headings, map));
        return ImportDelimitedFile(document, path, map.data(), map.size(), ',', '\r', 0, true, true);
    }
    static std::map<int32_t, CDefectRecord*> ByNumber(CDBDoc& document) {
        std::map<int32_t, CDefectRecord*> numbered;
        for (uint32_t i = 1; i <= document.Defects().Count(); ++i) {
            auto* defect = static_cast<CDefectRecord*>(document.Defects().RecordAt(i));
            numbered[defect->GetNumber()] = defect;
        }
        return numbered;
    }

    TempDir dir_;
    fakes::FakeServices services_;
    platform::ManualClock clock_;
    ScriptedPromptService prompts_;
    ScopedPromptService installed_{prompts_};
};

// Every history of one to four steps, each a defect of its own, goes out and comes back twice
// with the same status and the same value in each field the map fills.
TEST_F(TextRoundTripTest, EveryHistoryOfAFewStepsComesBackAsItWentOut) {
    auto original = NewProject("Original.knr");
    const uint32_t lee = AddPerson(*original, "Lee", "");
    const uint32_t ann = AddPerson(*original, "Ann", "Fixer");
    const uint32_t bo = AddPerson(*original, "Bo", "Checker");
    const uint32_t firstDay = DateToSeconds(2024, 3, 1, 0, 0, 0);

    std::map<int32_t, std::string> histories;
    int32_t number = 0;
    // One exclusive access for all the adds: the file is synced once, not once a defect.
    CExclusiveAccess access(*original->GetRecordStore(), true);
    ASSERT_EQ(access.Status(), dbNoError);
    for (size_t length = 1; length <= 4; ++length) {
        size_t count = 1;
        for (size_t i = 0; i < length; ++i) count *= 7;
        for (size_t index = 0; index < count; ++index) {
            std::string steps;
            for (size_t i = 0, rest = index; i < length; ++i, rest /= 7) steps += kSteps[rest % 7];
            auto defect = std::make_unique<CDefectRecord>(original.get());
            defect->SetNumber(++number);
            defect->SetSummary("History " + steps);
            defect->SetDateEntered(firstDay);
            auto entry = std::make_unique<CReportedByEntry>(original.get());
            entry->SetDateFound(firstDay);
            defect->AddReportedByEntry(std::move(entry));
            defect->UpdateFoundBySummary();
            for (size_t i = 0; i < steps.size(); ++i) {
                const uint32_t day = firstDay + uint32_t(i + 1) * kDay;
                const std::string n = std::to_string(i + 1);
                switch (steps[i]) {
                    case 'A': defect->AddEvent(std::make_unique<CAssignEvent>(lee, day)); break;
                    case 'F':
                        defect->AddEvent(std::make_unique<CFixEvent>(ann, day, ("Fixed in step " + n).c_str(),
                                                                     kHoursNotGiven, 0, 0, 0, "2." + n));
                        break;
                    case 'P':
                        defect->AddEvent(std::make_unique<CVerifyEvent>(bo, day, nullptr, kVerifyPassed));
                        break;
                    case 'X':
                        defect->AddEvent(std::make_unique<CVerifyEvent>(bo, day, nullptr, kVerifyFailed));
                        break;
                    case 'C': defect->AddEvent(std::make_unique<CCloseEvent>(bo, day, nullptr, 0)); break;
                    case 'N':
                        defect->AddEvent(
                            std::make_unique<CCloseEvent>(bo, day, ("Closed in step " + n).c_str(), 0));
                        break;
                    case 'R': defect->AddEvent(std::make_unique<CReopenEvent>(bo, day)); break;
                }
            }
            ASSERT_EQ(original->Defects().AddRecord(defect.get()), dbNoError);
            defect.release();
            std::string named;
            for (char step : steps) named += std::string(named.empty() ? "" : " ") + step;
            histories[number] = named;
        }
    }
    ASSERT_EQ(number, 7 + 49 + 343 + 2401);
    ASSERT_EQ(access.End(true), dbNoError);

    const auto fields = ComparedFields();
    const auto compare = [&](CDBDoc& back, const char* pass) {
        const auto numbered = ByNumber(back);
        const auto originals = ByNumber(*original);
        std::vector<std::string> differences;
        size_t differing = 0;
        for (const auto& [n, history] : histories) {
            CDefectRecord* before = originals.at(n);
            const auto found = numbered.find(n);
            if (found == numbered.end()) {
                differences.push_back(history + ": missing");
                continue;
            }
            bool differs = false;
            for (const auto& [name, code] : fields) {
                const std::string a = FieldText(*before, code);
                const std::string b = FieldText(*found->second, code);
                if (a == b) continue;
                differs = true;
                if (differences.size() < 40) {
                    differences.push_back(history + ", " + name + ": \"" + a + "\" came back \"" + b + "\"");
                }
            }
            differing += differs;
        }
        EXPECT_EQ(differing, 0u) << pass;
        for (const std::string& difference : differences) ADD_FAILURE() << pass << ": " << difference;
    };

    const std::string first = Export(*original, "first.csv");
    auto copy = NewProject("Copy.knr");
    const ImportResult imported = Import(*copy, first);
    EXPECT_EQ(imported.added, uint32_t(number));
    compare(*copy, "first import");

    const std::string second = Export(*copy, "second.csv");
    auto third = NewProject("Third.knr");
    EXPECT_EQ(Import(*third, second).added, uint32_t(number));
    compare(*third, "second import");
    third->Close();
    copy->Close();
    original->Close();
}

// Lines made by hand go through the import, the export and the import into a new project: each
// defect comes back in the same state, with the same assignee and closer and the same kinds of
// events in the same order. Among them events the first import made with no person or day: a
// close whose date does not read, a passed verification whose date does not read, a fix made of
// a flag alone, and a close with a resolution and no fix.
TEST_F(TextRoundTripTest, WhatAnImportMadeComesBackFromItsExport) {
    auto scratch = NewProject("Scratch.knr");
    const std::vector<FieldMapEntry> rows = ExportRowsOfTable(scratch->Defects());
    scratch->Close();
    std::vector<std::string> headings;
    for (const FieldMapEntry& row : rows) headings.emplace_back(row.Name());

    using Values = std::vector<std::pair<std::string, std::string>>;
    const auto line = [&](const std::string& summary, const Values& values) {
        std::vector<std::string> row(headings.size());
        row[size_t(std::find(headings.begin(), headings.end(), "Summary") - headings.begin())] = summary;
        for (const auto& [heading, value] : values) {
            const auto at = std::find(headings.begin(), headings.end(), heading);
            EXPECT_NE(at, headings.end()) << heading;
            if (at != headings.end()) row[size_t(at - headings.begin())] = value;
        }
        std::string text;
        for (size_t i = 0; i < row.size(); ++i) {
            if (i != 0) text += ',';
            text += row[i].find(',') == std::string::npos ? row[i] : "\"" + row[i] + "\"";
        }
        return text + "\r\n";
    };
    struct Case {
        std::string summary;
        Values values;
    };
    const Values fixedByLee = {{"Fixed By", "Lee"}, {"Date Fixed", "01/03/2024"}, {"Version Fixed", "2.1"}};
    const auto with = [](Values values, const Values& more) {
        values.insert(values.end(), more.begin(), more.end());
        return values;
    };
    const std::vector<Case> cases = {
        {"A close on a day that does not read", with(fixedByLee, {{"Date Closed", "2024-01-04"}})},
        {"A close on a day that does not read beside a passed verification",
         with(fixedByLee,
              {{"Verified By", "Ann"}, {"Date Verified", "01/04/2024"}, {"Date Closed", "2024-01-05"}})},
        {"A passed verification on a day that does not read",
         with(fixedByLee, {{"Verified By", "Ann"}, {"Date Verified", "2024-01-04"}})},
        {"A flag alone", {{"Affects Doc?", "Yes"}}},
        {"A close with a resolution and no fix",
         {{"Closed By", "Ann"}, {"Date Closed", "01/04/2024"}, {"Close Resolution", "Won't fix"}}},
        {"A failed verification as the status says",
         with(fixedByLee, {{"Verified By", "Ann"}, {"Date Verified", "01/04/2024"},
                           {"Status", "Failed verification, not assigned"}})},
        {"Re-opened and assigned as the status says",
         {{"Version Fixed", "2.1"}, {"Fix Notes", "Undone"}, {"Close Notes", "Too early"},
          {"Assigned To", "Lee"}, {"Date Assigned", "01/05/2024"}, {"Status", "Re-opened, assigned to Lee"}}},
        {"Closed with notes, then verified",
         with(fixedByLee, {{"Verified By", "Ann"}, {"Date Verified", "01/04/2024"}, {"Closed By", "Ann"},
                           {"Date Closed", "01/04/2024"}, {"Close Notes", "Closed before"},
                           {"Status", "Passed verification, closed"}})},
        {"Assigned without a day", {{"Assigned To", "Lee"}}},
    };
    std::string file;
    for (size_t i = 0; i < headings.size(); ++i) file += (i == 0 ? "" : ",") + headings[i];
    file += "\r\n";
    for (const Case& c : cases) file += line(c.summary, c.values);
    const std::string hand = WriteTextFile(dir_, "hand.csv", file);

    auto first = NewProject("First.knr");
    ASSERT_EQ(Import(*first, hand).added, cases.size());
    const std::string exported = Export(*first, "first.csv");
    auto second = NewProject("Second.knr");
    ASSERT_EQ(Import(*second, exported).added, cases.size());

    const auto numbered = ByNumber(*second);
    for (uint32_t i = 1; i <= first->Defects().Count(); ++i) {
        auto* before = static_cast<CDefectRecord*>(first->Defects().RecordAt(i));
        SCOPED_TRACE(before->GetSummary());
        ASSERT_EQ(numbered.count(before->GetNumber()), 1u);
        CDefectRecord* after = numbered.at(before->GetNumber());
        EXPECT_EQ(FieldText(*after, 6), FieldText(*before, 6));
        EXPECT_EQ(FieldText(*after, 41), FieldText(*before, 41));
        EXPECT_EQ(EventKinds(*after), EventKinds(*before));
    }
    second->Close();
    first->Close();
}


// Histories of one to three steps out of a wider set, each step after the first on the next day
// or on the same day as the one before it, with fixes, verifications and closes by different people: each comes
// back with the same status and the same value in each field the map fills, twice. Steps of one
// day keep the order they were made in, which the export does not write; a verification that
// passes and waits for the customer's leaves the state as it was.
TEST_F(TextRoundTripTest, StepsOfOneDayAndOtherPeopleComeBackAsTheyWentOut) {
    auto original = NewProject("Original.knr");
    const uint32_t lee = AddPerson(*original, "Lee", "");
    const uint32_t ann = AddPerson(*original, "Ann", "Fixer");
    const uint32_t bo = AddPerson(*original, "Bo", "Checker");
    const uint32_t cy = AddPerson(*original, "Cy", "Closer");
    const uint32_t firstDay = DateToSeconds(2024, 3, 1, 0, 0, 0);
    // A assign to Lee; F fix by Ann; G fix by Cy with a resolution, hours and a flag; P
    // verification passed, X failed, W passed with the customer still to verify, each by Bo; C
    // close by Bo; D close by Cy; N close by Bo with notes; E close by Cy with a resolution; R
    // re-open by Bo; M comment by Cy.
    const std::string steps = "AFGPXWCDNERM";
    // Two verifications the export shows as one: the close of the first pass and the second's
    // day, or a verifier that a re-opening before it cleared. A W whose last step before it,
    // leaving out assignments, comments and other such verifications, is a pass or a re-opening:
    // "P W", "R W", "P A W". The state and assignee come back.
    const auto showsOneVerification = [](const std::string& history) {
        char before = 0;
        for (char step : history) {
            if (step == 'W' && (before == 'P' || before == 'R')) return true;
            if (step != ' ' && step != '=' && step != 'A' && step != 'M' && step != 'W') before = step;
        }
        return false;
    };

    std::map<int32_t, std::string> histories;
    int32_t number = 0;
    CExclusiveAccess access(*original->GetRecordStore(), true);
    ASSERT_EQ(access.Status(), dbNoError);
    const auto add = [&](const std::string& history) {
        auto defect = std::make_unique<CDefectRecord>(original.get());
        defect->SetNumber(++number);
        defect->SetSummary("History " + history);
        defect->SetDateEntered(firstDay);
        auto entry = std::make_unique<CReportedByEntry>(original.get());
        entry->SetDateFound(firstDay);
        defect->AddReportedByEntry(std::move(entry));
        defect->UpdateFoundBySummary();
        uint32_t day = firstDay;
        for (size_t i = 0; i < history.size(); ++i) {
            if (history[i] == ' ' || history[i] == '=') continue;
            if (i == 0 || history[i - 1] == ' ') day += kDay;
            const std::string n = std::to_string(i + 1);
            switch (history[i]) {
                case 'A': defect->AddEvent(std::make_unique<CAssignEvent>(lee, day)); break;
                case 'F':
                    defect->AddEvent(std::make_unique<CFixEvent>(ann, day, ("Fixed in step " + n).c_str(),
                                                                 kHoursNotGiven, 0, 0, 0, "2." + n));
                    break;
                case 'G':
                    defect->AddEvent(std::make_unique<CFixEvent>(cy, day, nullptr, 1.5, 1, 0, 1, "3." + n));
                    break;
                case 'P': defect->AddEvent(std::make_unique<CVerifyEvent>(bo, day, nullptr, kVerifyPassed)); break;
                case 'X': defect->AddEvent(std::make_unique<CVerifyEvent>(bo, day, nullptr, kVerifyFailed)); break;
                case 'W':
                    defect->AddEvent(
                        std::make_unique<CVerifyEvent>(bo, day, nullptr, kVerifyPassedCustomerToVerify));
                    break;
                case 'C': defect->AddEvent(std::make_unique<CCloseEvent>(bo, day, nullptr, 0)); break;
                case 'D': defect->AddEvent(std::make_unique<CCloseEvent>(cy, day, nullptr, 0)); break;
                case 'N':
                    defect->AddEvent(std::make_unique<CCloseEvent>(bo, day, ("Closed in step " + n).c_str(), 0));
                    break;
                case 'E': defect->AddEvent(std::make_unique<CCloseEvent>(cy, day, nullptr, 2)); break;
                case 'R': defect->AddEvent(std::make_unique<CReopenEvent>(bo, day)); break;
                case 'M': defect->AddEvent(std::make_unique<CCommentEvent>(cy, day, ("Said in step " + n).c_str())); break;
            }
        }
        ASSERT_EQ(original->Defects().AddRecord(defect.get()), dbNoError);
        defect.release();
        histories[number] = history;
    };
    // Every history of one or two steps, and of three out of the fixes, verifications, closes
    // and re-openings, each step after the first on the next day (' ') or on the same day ('=')
    // as the one before it.
    const std::string thirdSteps = "FGPXCDNER";
    const auto grow = [&](const auto& self, const std::string& history) -> void {
        add(history);
        if (history.size() >= 5) return;
        const bool third = history.size() == 3;
        if (third && (thirdSteps.find(history[0]) == std::string::npos ||
                      thirdSteps.find(history[2]) == std::string::npos)) {
            return;
        }
        for (char step : third ? thirdSteps : steps) {
            self(self, history + ' ' + step);
            self(self, history + '=' + step);
        }
    };
    for (char first : steps) grow(grow, std::string(1, first));
    ASSERT_EQ(access.End(true), dbNoError);

    const auto fields = ComparedFields();
    const auto compare = [&](CDBDoc& back, const char* pass) {
        const auto numbered = ByNumber(back);
        const auto originals = ByNumber(*original);
        for (const auto& [n, history] : histories) {
            const auto found = numbered.find(n);
            if (found == numbered.end()) {
                ADD_FAILURE() << pass << ": " << history << ": missing";
                continue;
            }
            for (const auto& [name, code] : fields) {
                if (showsOneVerification(history) && code != 6) continue;
                const std::string a = FieldText(*originals.at(n), code);
                const std::string b = FieldText(*found->second, code);
                EXPECT_EQ(a, b) << pass << ": " << history << ", " << name;
            }
        }
    };
    const std::string first = Export(*original, "first.csv");
    auto copy = NewProject("Copy.knr");
    EXPECT_EQ(Import(*copy, first).added, uint32_t(number));
    compare(*copy, "first import");
    const std::string second = Export(*copy, "second.csv");
    auto third = NewProject("Third.knr");
    EXPECT_EQ(Import(*third, second).added, uint32_t(number));
    compare(*third, "second import");
    third->Close();
    copy->Close();
    original->Close();
}

}  // namespace
