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
#include "records/defects/DefectEventList.h"
#include "records/defects/DefectRecord.h"
#include "records/defects/DefectTable.h"
#include "records/defects/FixFlagText.h"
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
    // The fix's flags as the export writes them.
    if (text.empty()) text = FixFlagText(defect, uint16_t(code));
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

// The import's history as the kinds of its events in order: "AFRA" (M a comment, L release
// notes).
std::string EventKinds(const CDefectRecord& defect) {
    std::string kinds;
    for (uint32_t n = 1; n <= defect.GetEventCount(); ++n) {
        switch (defect.GetEvent(n)->GetType()) {
            case kEventAssign: kinds += 'A'; break;
            case kEventFix: kinds += 'F'; break;
            case kEventVerify: kinds += 'V'; break;
            case kEventClose: kinds += 'C'; break;
            case kEventReopen: kinds += 'R'; break;
            case kEventComment: kinds += 'M'; break;
            case kEventReleaseNotes: kinds += 'L'; break;
            default: kinds += '.'; break;
        }
    }
    return kinds;
}

// A line as the export writes it: values holding the delimiter or a quote in quotes.
std::string CsvLine(const std::vector<std::string>& values) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i != 0) text += ',';
        const std::string& value = values[i];
        text += value.find_first_of(",\"") == std::string::npos ? value : "\"" + value + "\"";
    }
    return text + "\r\n";
}

// Every line of a comma-delimited file, split into its values as the import takes them.
std::vector<std::vector<std::string>> ReadRows(const std::string& path) {
    CBufferedReader file = OpenText(path);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    for (;;) {
        const int status = ReadDelimitedLine(file, '\r', line, true);
        if (!line.empty()) rows.push_back(FieldsOf(line, ','));
        if (status == kDelimitedEndOfFile) break;
    }
    return rows;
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
    // Every history of one to four of kSteps, a defect each numbered from 1 in the order of the
    // histories, one day a step; each number's history as its steps read ("X A").
    std::map<int32_t, std::string> AddEveryHistoryOfAFewSteps(CDBDoc& document) {
        const uint32_t lee = AddPerson(document, "Lee", "");
        const uint32_t ann = AddPerson(document, "Ann", "Fixer");
        const uint32_t bo = AddPerson(document, "Bo", "Checker");
        const uint32_t firstDay = DateToSeconds(2024, 3, 1, 0, 0, 0);
        std::map<int32_t, std::string> histories;
        int32_t number = 0;
        // One exclusive access for all the adds: the file is synced once, not once a defect.
        CExclusiveAccess access(*document.GetRecordStore(), true);
        EXPECT_EQ(access.Status(), dbNoError);
        for (size_t length = 1; length <= 4; ++length) {
            size_t count = 1;
            for (size_t i = 0; i < length; ++i) count *= 7;
            for (size_t index = 0; index < count; ++index) {
                std::string steps;
                for (size_t i = 0, rest = index; i < length; ++i, rest /= 7) steps += kSteps[rest % 7];
                auto defect = std::make_unique<CDefectRecord>(&document);
                defect->SetNumber(++number);
                defect->SetSummary("History " + steps);
                defect->SetDateEntered(firstDay);
                auto entry = std::make_unique<CReportedByEntry>(&document);
                entry->SetDateFound(firstDay);
                defect->AddReportedByEntry(std::move(entry));
                defect->UpdateFoundBySummary();
                for (size_t i = 0; i < steps.size(); ++i) {
                    const uint32_t day = firstDay + uint32_t(i + 1) * kDay;
                    const std::string n = std::to_string(i + 1);
                    switch (steps[i]) {
                        case 'A': defect->AddEvent(std::make_unique<CAssignEvent>(lee, day)); break;
                        case 'F':
                            defect->AddEvent(std::make_unique<CFixEvent>(
                                ann, day, ("Fixed in step " + n).c_str(), kHoursNotGiven, 0, 0, 0, "2." + n));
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
                EXPECT_EQ(document.Defects().AddRecord(defect.get()), dbNoError);
                defect.release();
                std::string named;
                for (char step : steps) named += std::string(named.empty() ? "" : " ") + step;
                histories[number] = named;
            }
        }
        EXPECT_EQ(number, 7 + 49 + 343 + 2401);
        EXPECT_EQ(access.End(true), dbNoError);
        return histories;
    }
    // The file imported into a new project with the numbers read, and the export of that into
    // another; each import adds count defects, and compare(project, pass) looks at each.
    template <class Compare>
    void ImportTwice(const std::string& path, uint32_t count, const Compare& compare) {
        auto copy = NewProject("Copy.knr");
        EXPECT_EQ(Import(*copy, path).added, count);
        compare(*copy, "first import");
        auto third = NewProject("Third.knr");
        EXPECT_EQ(Import(*third, Export(*copy, "second.csv")).added, count);
        compare(*third, "second import");
        third->Close();
        copy->Close();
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
    const std::map<int32_t, std::string> histories = AddEveryHistoryOfAFewSteps(*original);
    const int32_t number = int32_t(histories.size());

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

    ImportTwice(Export(*original, "first.csv"), uint32_t(number), compare);
    original->Close();
}

// Every history of one to three steps goes out with release notes made on the day of each of its
// steps, before or after it, or on a day of their own, and comes back with the rest of its events
// as the same history without release notes does: the notes' day does not decide whether the
// import makes the re-opening that cleared a close or a fix.
TEST_F(TextRoundTripTest, ReleaseNotesLeaveTheRestOfAnExportedHistoryAsItComesBackWithoutThem) {
    auto original = NewProject("Original.knr");
    const uint32_t lee = AddPerson(*original, "Lee", "");
    const uint32_t ann = AddPerson(*original, "Ann", "Fixer");
    const uint32_t bo = AddPerson(*original, "Bo", "Checker");
    const uint32_t firstDay = DateToSeconds(2024, 3, 1, 0, 0, 0);
    // Each defect's steps, and where its release notes were made: -1 nowhere, 2i before step i on
    // its day, 2i + 1 after it, 6 on a day after every step.
    std::map<int32_t, std::pair<std::string, int>> made;
    int32_t number = 0;
    CExclusiveAccess access(*original->GetRecordStore(), true);
    ASSERT_EQ(access.Status(), dbNoError);
    for (size_t length = 1; length <= 3; ++length) {
        size_t count = 1;
        for (size_t i = 0; i < length; ++i) count *= 7;
        for (size_t index = 0; index < count; ++index) {
            std::string steps;
            for (size_t i = 0, rest = index; i < length; ++i, rest /= 7) steps += kSteps[rest % 7];
            std::vector<int> places = {-1, 6};
            for (int i = 0; i < int(length); ++i) places.insert(places.end(), {2 * i, 2 * i + 1});
            for (const int place : places) {
                auto defect = std::make_unique<CDefectRecord>(original.get());
                defect->SetNumber(++number);
                defect->SetSummary("History " + steps);
                defect->SetDateEntered(firstDay);
                auto entry = std::make_unique<CReportedByEntry>(original.get());
                entry->SetDateFound(firstDay);
                defect->AddReportedByEntry(std::move(entry));
                defect->UpdateFoundBySummary();
                const auto release = [&](uint32_t day) {
                    defect->AddEvent(std::make_unique<CReleaseNotesEvent>(lee, day, "In the release", "9.1"));
                };
                for (size_t i = 0; i < steps.size(); ++i) {
                    const uint32_t day = firstDay + uint32_t(i + 1) * kDay;
                    if (place == int(2 * i)) release(day);
                    switch (steps[i]) {
                        case 'A': defect->AddEvent(std::make_unique<CAssignEvent>(lee, day)); break;
                        case 'F':
                            defect->AddEvent(std::make_unique<CFixEvent>(ann, day, "Fixed", kHoursNotGiven, 0, 0, 0, "2.1"));
                            break;
                        case 'P': defect->AddEvent(std::make_unique<CVerifyEvent>(bo, day, nullptr, kVerifyPassed)); break;
                        case 'X': defect->AddEvent(std::make_unique<CVerifyEvent>(bo, day, nullptr, kVerifyFailed)); break;
                        case 'C': defect->AddEvent(std::make_unique<CCloseEvent>(bo, day, nullptr, 0)); break;
                        case 'N': defect->AddEvent(std::make_unique<CCloseEvent>(bo, day, "Closed", 0)); break;
                        case 'R': defect->AddEvent(std::make_unique<CReopenEvent>(bo, day)); break;
                    }
                    if (place == int(2 * i + 1)) release(day);
                }
                if (place == 6) release(firstDay + 5 * kDay);
                EXPECT_EQ(original->Defects().AddRecord(defect.get()), dbNoError);
                defect.release();
                made[number] = {steps, place};
            }
        }
    }
    ASSERT_EQ(access.End(true), dbNoError);
    auto copy = NewProject("Copy.knr");
    ASSERT_EQ(Import(*copy, Export(*original, "notes.csv")).added, uint32_t(number));
    // The events but the release notes, each as its kind and day.
    const auto rest = [&](const CDefectRecord& defect) {
        std::string events;
        const std::string kinds = EventKinds(defect);
        for (uint32_t n = 1; n <= defect.GetEventCount(); ++n) {
            if (kinds[n - 1] == 'L') continue;
            const uint32_t day = defect.GetEvent(n)->GetDate();
            events += kinds.substr(n - 1, 1) + (day == kDateNotSet ? "-" : std::to_string((day - firstDay) / kDay)) + " ";
        }
        return events;
    };
    const auto numbered = ByNumber(*copy);
    std::map<std::string, std::string> withoutNotes;
    size_t differing = 0;
    for (const auto& [n, history] : made) {
        const std::string back = rest(*numbered.at(n));
        if (history.second == -1) {
            withoutNotes[history.first] = back;
        } else if (back != withoutNotes.at(history.first) && ++differing <= 20) {
            ADD_FAILURE() << history.first << " with release notes at " << history.second << ": " << back
                          << "where without them " << withoutNotes.at(history.first);
        }
    }
    EXPECT_EQ(differing, 0u);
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
        return CsvLine(row);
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
    std::string file = CsvLine(headings);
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
    ImportTwice(Export(*original, "first.csv"), uint32_t(number), compare);
    original->Close();
}

// A file another tool wrote from an export keeps the Status column but may leave out any of the
// columns the history fills. Every exported history of a few steps is written again once for each
// choice among the groups of columns it fills (the whole line among them), emptied as a user
// trims a spreadsheet: the fix (Fixed By, Date Fixed, Version Fixed), the Resolution, the
// verification (Verified By, Date Verified) and the close (Closed By, Date Closed). Imported into
// a new project with the numbers read, and its export once more into another, every value such a
// line gives comes back, and the defect ends in the status the line names: some sequence of an
// export's events keeps both, whatever columns are left out.
// The lines are many: each quarter of the histories is a test of its own, so that they run side by
// side.
class TextRoundTripQuarterTest : public TextRoundTripTest, public testing::WithParamInterface<int> {};

TEST_P(TextRoundTripQuarterTest, EveryHistoryWithColumnsLeftOutKeepsWhatItGivesAndReachesItsStatus) {
    auto original = NewProject("Original.knr");
    const std::map<int32_t, std::string> histories = AddEveryHistoryOfAFewSteps(*original);
    const std::vector<std::vector<std::string>> rows = ReadRows(Export(*original, "first.csv"));
    original->Close();
    ASSERT_EQ(rows.size(), histories.size() + 1);
    const std::vector<std::string>& headings = rows.front();
    // The field of each column, by the heading line.
    auto scratch = NewProject("Scratch.knr");
    const std::vector<int32_t> codes = HeadingLineFields(scratch->Defects(), headings);
    scratch->Close();
    const auto column = [&](int32_t code) {
        const auto at = std::find(codes.begin(), codes.end(), code);
        EXPECT_NE(at, codes.end()) << code;
        return size_t(at - codes.begin());
    };
    struct Group {
        const char* name;
        std::vector<size_t> columns;
    };
    const std::vector<Group> groups = {
        {"fix", {column(17), column(16), column(18)}},  // Fixed By, Date Fixed, Version Fixed
        {"resolution", {column(7)}},
        {"verification", {column(23), column(22)}},  // Verified By, Date Verified
        {"close", {column(41), column(40)}},         // Closed By, Date Closed
    };
    const size_t numberColumn = column(1);
    struct Written {
        std::string history;
        std::string emptied;
        std::vector<std::string> values;
        // The columns the line left empty.
        std::vector<size_t> left;
    };
    std::map<int32_t, Written> written;
    std::string file = CsvLine(headings);
    int32_t number = 0;
    size_t lines = 0;
    for (size_t r = 1; r < rows.size(); ++r) {
        const std::vector<std::string>& row = rows[r];
        std::vector<size_t> filled;
        for (size_t g = 0; g < groups.size(); ++g) {
            // A person's "Unknown" names nobody: emptied, the line reads the same.
            const auto gives = [&](size_t c) { return !row[c].empty() && row[c] != "Unknown"; };
            if (std::any_of(groups[g].columns.begin(), groups[g].columns.end(), gives)) filled.push_back(g);
        }
        lines += size_t(1) << filled.size();
        if (r % 4 != size_t(GetParam())) continue;
        for (size_t choice = 0; choice < (size_t(1) << filled.size()); ++choice) {
            Written line{histories.at(std::stoi(row[numberColumn])), "", row};
            for (size_t i = 0; i < filled.size(); ++i) {
                if ((choice >> i & 1) == 0) continue;
                for (size_t c : groups[filled[i]].columns) {
                    line.values[c].clear();
                    line.left.push_back(c);
                }
                line.emptied += std::string(line.emptied.empty() ? "" : " and ") + groups[filled[i]].name;
            }
            if (line.emptied.empty()) line.emptied = "nothing";
            line.values[numberColumn] = std::to_string(++number);
            file += CsvLine(line.values);
            written[number] = std::move(line);
        }
    }
    EXPECT_EQ(lines, 11256u);
    const std::string trimmed = WriteTextFile(dir_, "trimmed.csv", file);

    // The columns of the fields the map fills, and the status.
    std::set<int32_t> compared;
    for (const auto& [name, code] : ComparedFields()) compared.insert(code);

    const auto compare = [&](CDBDoc& back, const char* pass) {
        const auto numbered = ByNumber(back);
        std::vector<std::string> differences;
        size_t differing = 0;
        for (const auto& [n, line] : written) {
            const std::string named = line.history + ", " + line.emptied + " left out";
            const auto found = numbered.find(n);
            if (found == numbered.end()) {
                ++differing;
                if (differences.size() < 40) differences.push_back(named + ": missing");
                continue;
            }
            bool differs = false;
            for (size_t c = 0; c < line.values.size() && c < codes.size(); ++c) {
                if (line.values[c].empty() || compared.count(codes[c]) == 0) continue;
                const std::string back = FieldText(*found->second, codes[c]);
                if (back == line.values[c]) continue;
                differs = true;
                if (differences.size() < 40) {
                    differences.push_back(named + ", " + headings[c] + ": \"" + line.values[c] +
                                          "\" came back \"" + back + "\"");
                }
            }
            // A cell the line left empty shows nothing the line did not give: no person, version
            // or resolution, and no day but one of the line's own. A pass the status names closes
            // the defect in the name of the verifier the line gives, and is made by the closer it
            // gives, as an export writes it.
            const bool passes = line.values[column(6)].rfind("Passed verification", 0) == 0;
            for (size_t c : line.left) {
                const std::string back = FieldText(*found->second, codes[c]);
                if (back.empty() || back == "Unknown" || back == "<not set>") continue;
                if (passes && codes[c] == 41 && back == line.values[column(23)]) continue;
                if (passes && codes[c] == 23 && back == line.values[column(41)]) continue;
                const bool givenDay = ParseDateText(back) != kDateNotSet &&
                                      std::any_of(line.values.begin(), line.values.end(), [&](const std::string& v) {
                                          return !v.empty() && ParseDateText(v) == ParseDateText(back);
                                      });
                if (givenDay) continue;
                differs = true;
                if (differences.size() < 40) {
                    differences.push_back(named + ", " + headings[c] + " left empty came back \"" + back + "\"");
                }
            }
            differing += differs;
        }
        EXPECT_EQ(differing, 0u) << pass;
        for (const std::string& difference : differences) ADD_FAILURE() << pass << ": " << difference;
    };

    ImportTwice(trimmed, uint32_t(number), compare);
}

INSTANTIATE_TEST_SUITE_P(Quarters, TextRoundTripQuarterTest, testing::Range(0, 4));

// Lines the generated tables cannot make, each through the import, its export and the import of
// that into a new project: every value the line gives comes back both times, the defect ends in
// the status the line names, and the second import files the same kinds of events in the same
// order as the first. A comment or release note of the day of a fix, verification or close is
// filed after it. Three shapes give a value that cannot come back: a flag that says "No" on a
// line that shows no fix otherwise and names no re-opening makes no fix, and a fix's flags show
// only beside a fix; a value ends at its first NUL byte, so one led by it is stored empty and is
// no content either; and where the values rule out the status ("Open" beside a close), the values
// win and the state comes as near as they allow.
TEST_F(TextRoundTripTest, LinesMadeByHandKeepWhatTheyGiveAndReachTheirStatus) {
    auto scratch = NewProject("Scratch.knr");
    const std::vector<FieldMapEntry> rows = ExportRowsOfTable(scratch->Defects());
    scratch->Close();
    std::vector<std::string> headings;
    for (const FieldMapEntry& row : rows) headings.emplace_back(row.Name());
    const auto codeOf = [&](const std::string& heading) {
        const auto at = std::find(headings.begin(), headings.end(), heading);
        EXPECT_NE(at, headings.end()) << heading;
        return at == headings.end() ? int32_t(-1) : rows[size_t(at - headings.begin())].fieldCode;
    };

    using Values = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        std::string summary;
        Values values;
        // The kinds of events the first import files (EventKinds).
        std::string kinds;
        // The values that cannot come back, by heading, with what comes back in their place.
        std::map<std::string, std::string> lost = {};
        // The line makes no defect.
        bool none = false;
        // The status the line ends in where it gives none; empty for any.
        std::string state = "";
    };
    const Values fix = {{"Fixed By", "Ann"}, {"Date Fixed", "03/04/2024"}};
    const Values release = {{"Version Released", "2.0"}, {"Release Notes", "Out now"},
                            {"Date Released", "03/05/2024"}, {"Released By", "Ann"}};
    const auto with = [](Values values, const Values& more) {
        values.insert(values.end(), more.begin(), more.end());
        return values;
    };
    const std::string nul(1, '\0');
    const std::vector<Case> cases = {
        {"An assignment alone",
         {{"Assigned To", "Lee"}, {"Date Assigned", "03/05/2024"}, {"Status", "Open, assigned to Lee"}}, "A"},
        {"An assignment alone without a status", {{"Assigned To", "Lee"}, {"Date Assigned", "03/05/2024"}}, "A"},
        {"A comment with its date",
         {{"Comments", "Seen"}, {"Date Commented", "03/05/2024"}, {"Comment By", "Ann"},
          {"Status", "Open, not assigned"}},
         "M"},
        {"A comment without its date", {{"Comments", "Seen"}, {"Comment By", "Ann"}, {"Status", "Open, not assigned"}}, "M"},
        {"A comment without its date beside a re-opening and an assignment",
         {{"Comments", "Seen"}, {"Comment By", "Ann"}, {"Version Fixed", "2.1"}, {"Assigned To", "Lee"},
          {"Date Assigned", "03/06/2024"}, {"Status", "Re-opened, assigned to Lee"}},
         "FRAM"},
        {"A comment on the day of a fix",
         with(fix, {{"Comments", "Seen"}, {"Date Commented", "03/04/2024"}, {"Comment By", "Ann"},
                    {"Status", "Fixed, not assigned"}}),
         "FM"},
        {"A release note on the day of a fix",
         with(release, {{"Fixed By", "Ann"}, {"Date Fixed", "03/05/2024"}, {"Status", "Fixed, not assigned"}}), "FL"},
        {"A release note on the day of a verification",
         with(with(fix, release), {{"Verified By", "Bo"}, {"Date Verified", "03/05/2024"}, {"Closed By", "Bo"},
                                   {"Date Closed", "03/05/2024"}, {"Status", "Passed verification, closed"}}),
         "FVL"},
        {"A release note on the day of a close",
         with(with(fix, release), {{"Closed By", "Bo"}, {"Date Closed", "03/05/2024"}, {"Status", "Closed"}}),
         "FCL"},
        {"A fix known by its version alone", {{"Version Fixed", "2.1"}, {"Status", "Fixed, not assigned"}}, "F"},
        {"A fix known by its version alone, then a verification without its day",
         {{"Version Fixed", "2.1"}, {"Verified By", "Bo"}, {"Status", "Failed verification, not assigned"}}, "FV"},
        {"A fix of its flags alone",
         {{"Affects Doc?", "Yes"}, {"Affects Test Plan?", "Yes"}, {"Status", "Fixed, not assigned"}}, "F"},
        {"A fix of one flag alone, without a status", {{"Affects Test Plan?", "Yes"}}, "F"},
        {"Flags that say No", {{"Affects Doc?", "No"}, {"Affects Test Plan?", "No"}}, "", {{"Affects Doc?", ""}, {"Affects Test Plan?", ""}}},
        {"A flag that says No beside a fix",
         with(fix, {{"Affects Doc?", "No"}, {"Affects Test Plan?", "Yes"}, {"Status", "Fixed, not assigned"}}), "F"},
        {"A re-opened fix with its flags",
         {{"Version Fixed", "2.1"}, {"Fix Notes", "Undone"}, {"Affects Doc?", "Yes"}, {"Affects Test Plan?", "No"},
          {"Status", "Re-opened, not assigned"}},
         "FR"},
        {"", {{"Description", nul + "Hidden"}, {"Steps to Reproduce", nul + "x"}}, "", {}, true},
        {"Values led by a NUL byte",
         {{"Description", nul + "Hidden"}, {"Version Found", nul + "1.0"}, {"Workaround", nul + "None"}},
         "",
         {{"Description", ""}, {"Version Found", ""}, {"Workaround", ""}}},
        {"Open as the status says, with a close", {{"Closed By", "Bo"}, {"Date Closed", "03/05/2024"}, {"Status", "Open, not assigned"}},
         "C", {{"Status", "Closed"}}},
        {"Closed as the status says, with nothing else", {{"Status", "Closed"}}, "C"},
        {"Fixed as the status says, with nothing else", {{"Status", "Fixed, not assigned"}}, "F"},
        {"Passed as the status says, with nothing else", {{"Status", "Passed verification, closed"}}, "V"},
        {"Failed as the status says, with nothing else", {{"Status", "Failed verification, not assigned"}}, "V"},
        {"Re-opened as the status says, with nothing else", {{"Status", "Re-opened, not assigned"}}, "R"},
        // An export writes a closed defect's Resolution as its close's.
        {"Closed with a resolution", {{"Status", "Closed"}, {"Resolution", "Fixed"}}, "C"},
        {"Closed with a resolution after a fix",
         with(fix, {{"Version Fixed", "2.0"}, {"Status", "Closed"}, {"Resolution", "Fixed"}}), "FC"},
        // An export writes a pass's closing in the close columns, in its verifier's name.
        {"Passed with a closer and no verifier",
         with(fix, {{"Closed By", "Bo"}, {"Date Closed", "03/05/2024"}, {"Status", "Passed verification, closed"}}),
         "FV"},
        // A fix or close made on the assignment's day, before it, keeps the assignee; the values
        // rule the status out.
        {"Open and assigned, with a fix without its day",
         {{"Version Fixed", "2.0"}, {"Assigned To", "Lee"}, {"Date Assigned", "03/05/2024"},
          {"Status", "Open, assigned to Lee"}},
         "FA", {{"Status", "Fixed, assigned to Lee"}}},
        {"Open and assigned, with a fix",
         with(fix, {{"Assigned To", "Lee"}, {"Date Assigned", "03/05/2024"}, {"Status", "Open, assigned to Lee"}}),
         "FA", {{"Status", "Fixed, assigned to Lee"}}},
        {"Open and assigned, with a close without its day",
         {{"Closed By", "Bo"}, {"Assigned To", "Lee"}, {"Date Assigned", "03/05/2024"},
          {"Status", "Open, assigned to Lee"}},
         "CA", {{"Status", "Closed, assigned to Lee"}}},
        {"Re-opened and assigned, with a closer without a day",
         {{"Closed By", "Bo"}, {"Assigned To", "Lee"}, {"Date Assigned", "03/05/2024"},
          {"Status", "Re-opened, assigned to Lee"}},
         "CA", {{"Status", "Closed, assigned to Lee"}}},
        // What a re-opening leaves of a fix with nothing but its flags.
        {"A re-opened fix of flags that say No",
         {{"Affects Doc?", "No"}, {"Affects Test Plan?", "No"}, {"Status", "Re-opened, not assigned"}}, "FR"},
        {"Values with a NUL byte inside",
         {{"Description", "Hid" + nul + "den"}, {"Version Found", "1.0 " + nul + "beta"}, {"Workaround", "No" + nul + "ne"}},
         "",
         {{"Description", "Hid"}, {"Version Found", "1.0"}, {"Workaround", "No"}}},
        // The number and the status end at a NUL byte too: what follows names no defect, state or
        // assignee, and the assignee the line gives stays, as the values win over the status.
        {"A number and a status with a NUL byte inside",
         with(fix, {{"No.", "900" + nul + "3"}, {"Assigned To", "Lee"}, {"Date Assigned", "03/04/2024"},
                    {"Status", "Fixed" + nul + ", assigned to Lee"}}),
         "FA", {{"No.", "900"}, {"Status", "Fixed, assigned to Lee"}}},
        {"A status cut to a state by a NUL byte", {{"Closed By", "Bo"}, {"Status", "Closed" + nul + "x"}}, "C",
         {{"Status", "Closed"}}},
        // A line without a status is one sequence, whatever its comment: a fix without a day before
        // a close of a day ends closed; steps of one day go in the course of the kinds, the
        // assignment last.
        {"A fix without a day before a close of a day, with a comment of that day",
         {{"Fixed By", "Ann"}, {"Version Fixed", "2.0"}, {"Comments", "Seen"}, {"Date Commented", "03/05/2024"},
          {"Comment By", "Ann"}, {"Date Closed", "03/05/2024"}, {"Closed By", "Bo"}},
         "FCM", {}, false, "Closed"},
        {"An assignment, fix, verification and close of one day, without a status",
         {{"Assigned To", "Lee"}, {"Date Assigned", "03/05/2024"}, {"Fixed By", "Ann"}, {"Date Fixed", "03/05/2024"},
          {"Verified By", "Bo"}, {"Date Verified", "03/05/2024"}, {"Closed By", "Cy"}, {"Date Closed", "03/05/2024"}},
         "FVCA", {}, false, "Closed, assigned to Lee"},
        // A close without a day stands before the fix the status names.
        {"A close with a Close Resolution and no day under Fixed",
         with(fix, {{"Closed By", "Bo"}, {"Close Resolution", "Won't fix"}, {"Status", "Fixed, not assigned"}}), "CF"},
        // An estimate without a day undoes nothing.
        {"Re-opened and assigned, with a fix's version and an estimate without a day",
         {{"Version Fixed", "2.0"}, {"Estimated By", "Ann"}, {"Assigned To", "Lee"}, {"Date Assigned", "01/06/2024"},
          {"Status", "Re-opened, assigned to Lee"}},
         "FRA."},
        {"Open and assigned, with a closer and an estimate",
         {{"Closed By", "Bo"}, {"Estimated By", "Ann"}, {"Assigned To", "Lee"}, {"Date Assigned", "03/05/2024"},
          {"Status", "Open, assigned to Lee"}},
         "CA.", {{"Status", "Closed, assigned to Lee"}}},
        {"Fixed and assigned, with an Assigned To without a day",
         with(fix, {{"Assigned To", "Lee"}, {"Status", "Fixed, assigned to Lee"}}), "FA"},
        // A pass closes in its verifier's name: a closer who is not the verifier rules the status
        // out, and the closer and the Resolution stay.
        {"Passed, with a closer other than the verifier, a Resolution and no close day",
         with(fix, {{"Resolution", "Fixed"}, {"Verified By", "Bo"}, {"Date Verified", "03/05/2024"}, {"Closed By", "Cy"},
                    {"Status", "Passed verification, closed"}}),
         "CFV", {{"Status", "Failed verification, not assigned"}}},
        // A re-opening clears the fix's and the close's days and the close's resolution as it
        // clears their people: a re-opened line giving one of them ends as its fix or close does,
        // while a verification after the re-opening waits for the customer's.
        {"Re-opened, with a Date Closed alone", {{"Date Closed", "01/05/2024"}, {"Status", "Re-opened, not assigned"}},
         "C", {{"Status", "Closed"}}},
        {"Re-opened, with a Close Resolution alone",
         {{"Close Resolution", "Fixed"}, {"Status", "Re-opened, not assigned"}}, "C", {{"Status", "Closed"}}},
        {"Re-opened, with a Date Fixed alone", {{"Date Fixed", "01/05/2024"}, {"Status", "Re-opened, not assigned"}},
         "F", {{"Status", "Fixed, not assigned"}}},
        {"Re-opened, with a Date Verified alone",
         {{"Date Verified", "01/05/2024"}, {"Status", "Re-opened, not assigned"}}, "RV"},
        // A passed line whose verifier closed on an earlier day: his pass of that day closed the
        // defect, and the line's verification waited for the customer's.
        {"Passed, its verifier closing on an earlier day",
         {{"Fixed By", "Ann"}, {"Date Fixed", "01/03/2024"}, {"Resolution", "Code Change"}, {"Verified By", "Bo"},
          {"Date Verified", "01/10/2024"}, {"Closed By", "Bo"}, {"Date Closed", "01/04/2024"},
          {"Status", "Passed verification, closed"}},
         "FVV"},
        // Under a failed status such a close with nothing of its own is his pass of its day, which
        // leaves the fix's Resolution as a close would not.
        {"Failed, its verifier closing on an earlier day",
         {{"Fixed By", "Ann"}, {"Date Fixed", "01/03/2024"}, {"Resolution", "Code Change"}, {"Verified By", "Bo"},
          {"Date Verified", "01/10/2024"}, {"Closed By", "Bo"}, {"Date Closed", "01/04/2024"},
          {"Status", "Failed verification, not assigned"}},
         "FVV"},
    };
    std::string file = CsvLine(headings);
    for (const Case& c : cases) {
        std::vector<std::string> row(headings.size());
        for (const auto& [heading, value] : with(c.values, {{"Summary", c.summary}})) {
            const auto at = std::find(headings.begin(), headings.end(), heading);
            ASSERT_NE(at, headings.end()) << heading;
            row[size_t(at - headings.begin())] = value;
        }
        file += CsvLine(row);
    }
    const std::string hand = WriteTextFile(dir_, "hand.csv", file);
    const size_t made = size_t(std::count_if(cases.begin(), cases.end(), [](const Case& c) { return !c.none; }));

    auto first = NewProject("First.knr");
    EXPECT_EQ(Import(*first, hand).added, made);
    auto second = NewProject("Second.knr");
    EXPECT_EQ(Import(*second, Export(*first, "first.csv")).added, made);
    const auto bySummary = [](CDBDoc& document) {
        std::map<std::string, CDefectRecord*> found;
        for (uint32_t i = 1; i <= document.Defects().Count(); ++i) {
            auto* defect = static_cast<CDefectRecord*>(document.Defects().RecordAt(i));
            found[defect->GetSummary()] = defect;
        }
        return found;
    };
    const auto once = bySummary(*first);
    const auto twice = bySummary(*second);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        if (c.none) {
            EXPECT_EQ(once.count(c.summary), 0u);
            continue;
        }
        ASSERT_EQ(once.count(c.summary), 1u);
        ASSERT_EQ(twice.count(c.summary), 1u);
        EXPECT_EQ(EventKinds(*once.at(c.summary)), c.kinds);
        if (!c.state.empty()) EXPECT_EQ(FieldText(*once.at(c.summary), 6), c.state);
        EXPECT_EQ(EventKinds(*twice.at(c.summary)), EventKinds(*once.at(c.summary)));
        for (const auto& [heading, value] : c.values) {
            CDefectRecord* const back[] = {once.at(c.summary), twice.at(c.summary)};
            for (CDefectRecord* defect : back) {
                const std::string text = FieldText(*defect, codeOf(heading));
                if (c.lost.count(heading) != 0) {
                    EXPECT_EQ(text, c.lost.at(heading)) << heading;
                } else {
                    EXPECT_EQ(text, value) << heading;
                }
            }
        }
    }
    second->Close();
    first->Close();
}

// A passed line whose verifier closed on an earlier day: the pass of that day closed the defect
// and the verification of the line's day waited for the customer's, as an export of such a
// history writes it. The close's own resolution or notes come back with the rest, and the defect
// ends passed.
TEST_F(TextRoundTripTest, APassedLineWhoseVerifierClosedEarlierKeepsTheClosesOwnValues) {
    auto document = NewProject("Passed.knr");
    const std::vector<std::string> headings = {"No.",         "Summary",     "Status",           "Verified By",
                                               "Date Verified", "Closed By", "Date Closed", "Close Resolution",
                                               "Close Notes", "Fixed By",    "Date Fixed"};
    const std::string passed = "Passed verification, closed";
    // The close's resolution, its notes, and a fix of the day before.
    const std::vector<std::vector<std::string>> lines = {
        {"1", "S", passed, "Bo", "03/05/2024", "Bo", "03/04/2024", "", "", "", ""},
        {"2", "S", passed, "Bo", "03/05/2024", "Bo", "03/04/2024", "Duplicate", "", "", ""},
        {"3", "S", passed, "Bo", "03/05/2024", "Bo", "03/04/2024", "", "Closed before", "", ""},
        {"4", "S", passed, "Bo", "03/05/2024", "Bo", "03/04/2024", "Duplicate", "Closed before", "Ann", "03/03/2024"},
    };
    std::string file = CsvLine(headings);
    for (const auto& line : lines) file += CsvLine(line);
    EXPECT_EQ(Import(*document, WriteTextFile(dir_, "passed.csv", file)).added, lines.size());
    const auto fields = ComparedFields();
    const auto numbered = ByNumber(*document);
    for (const auto& line : lines) {
        CDefectRecord& defect = *numbered.at(std::stoi(line[0]));
        SCOPED_TRACE("line " + line[0] + ", events " + EventKinds(defect));
        for (size_t i = 2; i < headings.size(); ++i) {
            if (line[i].empty()) continue;
            const auto field = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == headings[i]; });
            ASSERT_NE(field, fields.end()) << headings[i];
            EXPECT_EQ(FieldText(defect, field->second), line[i]) << headings[i];
        }
    }
    document->Close();
}

// Hand-made lines whose fix, verification, close and assignment are left out, given without a
// day, or fall on one of three days, under every status (and none), assigned or not, the fix
// given by its fixer, by a Resolution alone, or by a flag alone; the comment columns come first
// in the file, and each line comments on the day of its first fix, verification or close. An
// independent search over the sequences of the line's events (tried on a defect of its own: the
// days the line gives in order, each event without a day anywhere among them, every result of
// the verification, and the event of the status's kind added without a person where the line
// gives none of that kind) says which lines some sequence keeps whole: every value and the
// status. Where some sequence keeps every value the import keeps them all, whatever the status
// says, and reaches the status too where some sequence keeps both; the lines no sequence keeps
// whole are exactly the shapes the README names, and the README states every rule the search and
// the shapes follow, in the words below. The comment is filed after the events of its day. The
// lines are many: each kind of fix is a test of its own, with and without an estimate that gives
// no day.
class TextRoundTripDaysTest : public TextRoundTripTest, public testing::WithParamInterface<int> {};

// The README's words for each shape it names as one no sequence keeps whole, and for each reading
// and addition the import makes to reach a status: the days table judges by these rules, so each
// must stand in the README's text import section as written here.
constexpr const char* kAssignmentUndone = "an assignment with a fix, verification or close of a later day";
constexpr const char* kResolutionReplaced =
    "a fix's Resolution with a close of a later day than the fix (a close sets its own), but under \"Closed\", "
    "where the Resolution is the close's, and under \"Passed verification\" or \"Failed verification\" where the "
    "verifier closed on the day of his verification or an earlier one and the close gives no Close Resolution or "
    "notes";
constexpr const char* kAssigneeUnnamed =
    "a status that names an assignee where the line gives no Assigned To, or names none where it gives one";
constexpr const char* kOpenMoved = "\"Open\" with a fix or a close";
constexpr const char* kReopeningClears =
    "\"Re-opened\" with a fixer, a Date Fixed, a Resolution, a closer, a Date Closed or a Close Resolution (a "
    "re-opening clears each of them";
constexpr const char* kReopenedVerification = "so a Verified By or Date Verified alone stays Re-opened";
constexpr const char* kFixedClosedLater = "\"Fixed\" with a close of a later day than the fix";
constexpr const char* kClosedFixedLater = "\"Closed\" with a fix of a later day than the close";
constexpr const char* kVerifiedBeforeMore =
    "\"Passed verification\" or \"Failed verification\" with a fix or a close of a later day than the verification";
constexpr const char* kOtherCloser = "\"Passed verification\" with a closer who is not the verifier";
constexpr const char* kDroppedClose = "drop the close a passed verification made";
constexpr const char* kMadeEvent = "add an event of the status's kind without a person";
constexpr const char* kAddedPass =
    "Under \"Passed verification\", where the verifier also closed, on an earlier day than his verification, the "
    "import adds a pass by him on the close's day, and the line's own verification becomes a pass with the "
    "customer still to verify: a pass closes in its verifier's name on its day";
constexpr const char* kOwnCloseStays = "a close that gives a Close Resolution or notes of its own stays too";
constexpr const char* kFailedAfterAPass =
    "Under \"Failed verification\" a close by the verifier on the day of his verification or an earlier one that "
    "gives nothing of its own is read as his pass of that day";
constexpr const char* kCloserVerified =
    "under \"Passed verification\" a line that names the closer but no verifier names him as the verifier too, "
    "on the close's day";
constexpr const char* kClosedResolution =
    "under \"Closed\" the Resolution and the Close Resolution are one value";

// The README's text import section, its lines joined by single spaces as a reader takes them.
std::string ReadmeTextImport() {
    const std::string readme = ReadWholeFile(std::string(KORRIN_SOURCE_DIR) + "/README.md");
    const size_t start = readme.find("## Text import and export");
    const size_t end = readme.find("\n## ", start == std::string::npos ? 0 : start + 1);
    if (start == std::string::npos) return "";
    std::string text;
    for (const char c : readme.substr(start, end == std::string::npos ? std::string::npos : end - start)) {
        const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (!space) {
            text += c;
        } else if (!text.empty() && text.back() != ' ') {
            text += ' ';
        }
    }
    return text;
}

TEST_P(TextRoundTripDaysTest, LinesOfFewDaysKeepEveryValueSomeOrderOfTheirEventsKeeps) {
    const std::string readme = ReadmeTextImport();
    for (const char* rule : {kAssignmentUndone, kResolutionReplaced, kAssigneeUnnamed, kOpenMoved, kReopeningClears,
                             kReopenedVerification, kFixedClosedLater, kClosedFixedLater, kVerifiedBeforeMore,
                             kOtherCloser, kDroppedClose, kMadeEvent, kAddedPass, kOwnCloseStays, kFailedAfterAPass,
                             kCloserVerified, kClosedResolution}) {
        EXPECT_TRUE(readme.find(rule) != std::string::npos)
            << "the README's text import section does not say: " << rule;
    }
    auto document = NewProject("Days.knr");
    const std::vector<FieldMapEntry> rows = ExportRowsOfTable(document->Defects());
    std::vector<std::string> headings;
    std::vector<int32_t> codes;
    // The comment's columns first, so that the comment is made before the events of its day.
    for (const bool notes : {true, false}) {
        for (const FieldMapEntry& row : rows) {
            const bool note = row.fieldCode == 205 || row.fieldCode == 206 || row.fieldCode == 207;
            if (note != notes) continue;
            headings.emplace_back(row.Name());
            codes.push_back(row.fieldCode);
        }
    }
    const auto at = [&](const std::string& heading) {
        const auto found = std::find(headings.begin(), headings.end(), heading);
        EXPECT_NE(found, headings.end()) << heading;
        return size_t(found - headings.begin());
    };
    const auto codeOf = [&](const std::string& heading) { return codes[at(heading)]; };
    const size_t numberColumn = size_t(std::find(codes.begin(), codes.end(), 1) - codes.begin());
    ASSERT_LT(numberColumn, codes.size());
    const char* const states[] = {"",           "Open",     "Fixed", "Closed", "Passed verification, closed",
                                  "Failed verification", "Re-opened"};
    struct Step {
        const char* by;
        const char* date;
        const char* who;
    };
    // The fix, verification, close and assignment, each left out, without a day, or on the 4th,
    // 5th or 6th.
    const Step steps[] = {{"Fixed By", "Date Fixed", "Ann"},
                          {"Verified By", "Date Verified", "Bo"},
                          {"Closed By", "Date Closed", "Lee"},
                          {"Assigned To", "Date Assigned", "Kim"}};
    // The kinds of fix of this test: by its fixer (left out, without a day, or on a day as
    // above), or one known by a Resolution alone, a flag that says Yes, or one that says No.
    const int fixKind = GetParam() % 8;
    // From 8 on, every line gives an estimate without a day too.
    const bool estimated = GetParam() >= 8;
    const char* const dates[] = {"", "", "03/04/2024", "03/05/2024", "03/06/2024"};
    std::vector<std::vector<std::string>> lines;
    std::string file = CsvLine(headings);
    for (int others = 0; others < 5 * 5 * 5; ++others) {
        for (const std::string state : states) {
            for (const bool assigned : {false, true}) {
                if (state.empty() && assigned) continue;
                std::vector<std::string> row(headings.size());
                row[numberColumn] = std::to_string(lines.size() + 1);
                row[at("Summary")] = "Days";
                const int choices[] = {fixKind <= 4 ? fixKind : 0, others % 5, others / 5 % 5, others / 25};
                std::string firstDay;
                for (int s = 0; s < 4; ++s) {
                    if (choices[s] == 0) continue;
                    row[at(steps[s].by)] = steps[s].who;
                    row[at(steps[s].date)] = dates[choices[s]];
                    if (s < 3 && choices[s] >= 2 && (firstDay.empty() || ParseDateText(dates[choices[s]]) <
                                                                             ParseDateText(firstDay))) {
                        firstDay = dates[choices[s]];
                    }
                }
                if (fixKind == 5) row[at("Resolution")] = "Fixed";
                if (fixKind == 6) row[at("Affects Doc?")] = "Yes";
                if (fixKind == 7) row[at("Affects Doc?")] = "No";
                if (estimated) row[at("Estimated By")] = "Jo";
                if (!firstDay.empty()) {
                    row[at("Comments")] = "Seen";
                    row[at("Date Commented")] = firstDay;
                    row[at("Comment By")] = "Cy";
                }
                const bool closes = state.rfind("Passed", 0) == 0 || state == "Closed";
                if (!state.empty()) {
                    row[at("Status")] = state + (assigned ? ", assigned to Kim" : closes ? "" : ", not assigned");
                }
                file += CsvLine(row);
                lines.push_back(row);
            }
        }
    }
    // Lines the steps above do not make, with the tests whose fix is left out: a re-opened line
    // giving a single value of a fix, verification or close but its person, and a passed line whose
    // verifier closed on an earlier day (with a Close Resolution of its own or without), the same
    // day or a later one, or whose closer is another, each with the fix's Resolution and without,
    // and the same under a failed status.
    if (fixKind == 0) {
        const std::vector<std::pair<std::string, std::string>> alone = {
            {"Date Closed", "01/05/2024"}, {"Close Resolution", "Fixed"}, {"Date Fixed", "01/05/2024"},
            {"Date Verified", "01/05/2024"}};
        for (const auto& [heading, value] : alone) {
            std::vector<std::string> row(headings.size());
            row[numberColumn] = std::to_string(lines.size() + 1);
            row[at("Summary")] = "A3";
            row[at("Status")] = "Re-opened, not assigned";
            row[at(heading)] = value;
            if (estimated) row[at("Estimated By")] = "Jo";
            file += CsvLine(row);
            lines.push_back(row);
        }
        struct Closing {
            const char* by;
            const char* day;
            const char* resolution;
        };
        const Closing closings[] = {{"Bo", "01/04/2024", ""},  {"Bo", "01/10/2024", ""}, {"Bo", "01/11/2024", ""},
                                    {"Cy", "01/04/2024", ""},  {"Bo", "01/04/2024", "Duplicate"}};
        for (size_t i = 0; i < 4 * std::size(closings); ++i) {
            const Closing& closing = closings[i / 4];
            std::vector<std::string> row(headings.size());
            row[numberColumn] = std::to_string(lines.size() + 1);
            row[at("Summary")] = "B1";
            row[at("Status")] = i / 2 % 2 == 0 ? "Passed verification, closed" : "Failed verification, not assigned";
            row[at("Fixed By")] = "Ann";
            row[at("Date Fixed")] = "01/03/2024";
            row[at("Resolution")] = i % 2 == 0 ? "Code Change" : "";
            row[at("Verified By")] = "Bo";
            row[at("Date Verified")] = "01/10/2024";
            row[at("Closed By")] = closing.by;
            row[at("Date Closed")] = closing.day;
            row[at("Close Resolution")] = closing.resolution;
            if (estimated) row[at("Estimated By")] = "Jo";
            file += CsvLine(row);
            lines.push_back(row);
        }
    }
    // The values a line gives of its events, by heading.
    const auto given = [&](const std::vector<std::string>& row) {
        std::vector<std::string> named;
        for (const Step& step : steps) {
            for (const char* heading : {step.by, step.date}) {
                if (!row[at(heading)].empty()) named.emplace_back(heading);
            }
        }
        if (!row[at("Resolution")].empty()) named.emplace_back("Resolution");
        if (!row[at("Close Resolution")].empty()) named.emplace_back("Close Resolution");
        if (!row[at("Estimated By")].empty()) named.emplace_back("Estimated By");
        // A flag that says No makes no fix, but beside a re-opened status, where it is what the
        // re-opening left of one: on a line that shows no fix otherwise it does not come back.
        const std::string& flag = row[at("Affects Doc?")];
        if (flag == "Yes" || (flag == "No" && (!row[at("Fixed By")].empty() || !row[at("Resolution")].empty() ||
                                               row[at("Status")].rfind("Re-opened", 0) == 0))) {
            named.emplace_back("Affects Doc?");
        }
        return named;
    };
    const auto person = [&](const std::string& name) {
        if (name.empty()) return 0u;
        std::string first, last;
        SplitPersonName(name, first, last);
        CUserRecord* user = FindUserByName(&document->Users(), first, last);
        return user != nullptr ? user->Id() : 0u;
    };
    // Whether some sequence of the line's events and some result of its verification keep every
    // value the line gives (first) and reach its status too (second). The event of the status's
    // kind is added without a person where the line gives none of that kind (kMadeEvent); a passed
    // line whose verifier closed on an earlier day gets his pass of that day (kAddedPass); a close
    // that repeats a pass may go (kDroppedClose). A flag that says No makes a fix only under a
    // re-opened status.
    std::string keeping;  // the history some sequence made that keeps every value
    const auto someSequenceKeeps = [&](const std::vector<std::string>& row) {
        keeping.clear();
        const std::string status = row[at("Status")];
        const auto names = [&](const char* state) { return status.rfind(state, 0) == 0; };
        const bool assigned = status.find("assigned to") != std::string::npos;
        const auto resolutionOf = [&](const char* heading) {
            return row[at(heading)].empty() ? 0u : document->FindRecordIdByName(FourCharCode("reso"), row[at(heading)]);
        };
        const uint32_t resolution = resolutionOf("Resolution");
        const uint32_t closeResolution = resolutionOf("Close Resolution");
        const std::string flag = row[at("Affects Doc?")];
        const bool fixGiven = !row[at("Fixed By")].empty() || !row[at("Date Fixed")].empty() || resolution != 0 ||
                              flag == "Yes" || (flag == "No" && names("Re-opened"));
        // A verification or close given by any of its values.
        const auto givesStep = [&](int s) {
            return !row[at(steps[s].by)].empty() || !row[at(steps[s].date)].empty() ||
                   (s == 2 && closeResolution != 0);
        };
        // 0 fix, 1 verification, 2 close, 3 assignment, 4 status's event, 5 the added pass
        std::vector<int> kinds;
        // A pass closes the defect in its verifier's name: a Passed line that names a closer and no
        // verifier names the closer as its verifier, on the close's day, as an export writes it.
        const bool closerVerified = names("Passed") && row[at("Verified By")].empty() && !row[at("Closed By")].empty();
        for (int s = 0; s < 4; ++s) {
            if (s == 0 ? fixGiven : givesStep(s) || (s == 1 && closerVerified)) kinds.push_back(s);
        }
        const auto dayOf = [&](int k) {
            return ParseDateText(row[at(steps[k == 1 && closerVerified ? 2 : k].date)]);
        };
        const bool madeNeeded = names("Re-opened") || (names("Fixed") && !fixGiven) ||
                                (names("Closed") && !givesStep(2)) ||
                                ((names("Passed") || names("Failed")) && !givesStep(1) && !closerVerified);
        // Each kind's day and person, and the values to keep, looked up once.
        uint32_t dayOfKind[6] = {kDateNotSet, kDateNotSet, kDateNotSet, kDateNotSet, kDateNotSet, kDateNotSet};
        uint32_t whoOfKind[6] = {0, 0, 0, 0, 0, 0};
        for (const int k : kinds) {
            dayOfKind[k] = dayOf(k);
            whoOfKind[k] = person(row[at(steps[k == 1 && closerVerified ? 2 : k].by)]);
        }
        // The verifier closed too: on an earlier day than his verification under a passed status,
        // his pass of that day closed the defect (kAddedPass); under a failed one, on that day or
        // an earlier one, a close of nothing of its own may be his pass (kFailedAfterAPass).
        const bool verifierClosed = !row[at("Verified By")].empty() && row[at("Verified By")] == row[at("Closed By")] &&
                                    dayOfKind[1] != kDateNotSet && dayOfKind[2] != kDateNotSet;
        const bool passAdded =
            verifierClosed && ((names("Passed") && dayOfKind[2] < dayOfKind[1]) ||
                               (names("Failed") && closeResolution == 0 && dayOfKind[2] <= dayOfKind[1]));
        if (passAdded) {
            dayOfKind[5] = dayOfKind[2];
            whoOfKind[5] = whoOfKind[2];
        }
        // The close a pass made, the line's or the added one, may go where it gives nothing of its
        // own (kDroppedClose).
        const bool closeOfAPass = closeResolution == 0 && (passAdded || (names("Passed") && verifierClosed &&
                                                                          dayOfKind[2] == dayOfKind[1]));
        std::vector<std::pair<int32_t, std::string>> wanted;
        for (const std::string& heading : given(row)) wanted.emplace_back(codeOf(heading), row[at(heading)]);
        const bool reopened = names("Re-opened"), fixed = names("Fixed"), closed = names("Closed"),
                   failed = names("Failed"), passed = names("Passed");
        const uint32_t firstTableDay = ParseDateText(dates[2]);
        std::pair<bool, bool> found = {false, false};
        // Without the event of the status's kind first, and first with the close each gives.
        for (int variant = 0; variant < 4; ++variant) {
            const bool withMade = variant >= 2, dropClose = variant % 2 == 1;
            if ((withMade && !madeNeeded) || (dropClose && !closeOfAPass)) continue;
            std::vector<int> order;
            for (const int k : kinds) {
                if (k != 2 || !dropClose) order.push_back(k);
            }
            if (passAdded) order.push_back(5);
            if (withMade) order.push_back(4);
            std::sort(order.begin(), order.end());
            const bool verifies = std::find(order.begin(), order.end(), 1) != order.end();
            do {
                // A sequence keeps the days the line gives in order; an event without one stands
                // anywhere among them.
                bool inOrder = true;
                uint32_t latest = kDateNotSet;
                for (const int k : order) {
                    if (k == 4 || dayOfKind[k] == kDateNotSet) continue;
                    if (latest != kDateNotSet && dayOfKind[k] < latest) inOrder = false;
                    latest = dayOfKind[k];
                }
                if (!inOrder) continue;
                for (const uint8_t result : {kVerifyPassed, kVerifyFailed, kVerifyPassedCustomerToVerify}) {
                    if (!verifies && result != kVerifyPassed) continue;
                    std::vector<std::unique_ptr<CDefectEvent>> events;
                    // An estimate sets nothing the steps do: it may stand anywhere.
                    if (estimated) {
                        events.push_back(std::make_unique<CEstimateEvent>(person("Jo"), kDateNotSet, nullptr,
                                                                          kHoursNotGiven, kDateNotSet, ""));
                    }
                    for (const int k : order) {
                        const uint32_t day = k == 4 ? kDateNotSet : dayOfKind[k];
                        const uint32_t who = whoOfKind[k];
                        std::unique_ptr<CDefectEvent> event;
                        if (k == 0) {
                            auto fix = std::make_unique<CFixEvent>(who, day, nullptr, kHoursNotGiven, 0, 0, 0, "");
                            fix->SetResolution(resolution);
                            fix->SetAffectsDocumentation(flag == "Yes" ? 1 : 0);
                            event = std::move(fix);
                        }
                        if (k == 1) event = std::make_unique<CVerifyEvent>(who, day, nullptr, result);
                        // Under Closed the Resolution is the close's too, as an export writes it.
                        if (k == 2) {
                            event = std::make_unique<CCloseEvent>(
                                who, day, nullptr, closeResolution != 0 ? closeResolution : closed ? resolution : 0);
                        }
                        if (k == 5) event = std::make_unique<CVerifyEvent>(who, day, nullptr, kVerifyPassed);
                        if (k == 3) event = std::make_unique<CAssignEvent>(who, day);
                        if (k == 4 && reopened) event = std::make_unique<CReopenEvent>(0, day);
                        if (k == 4 && fixed) event = std::make_unique<CFixEvent>();
                        if (k == 4 && closed) event = std::make_unique<CCloseEvent>(0, day, nullptr, resolution);
                        if (k == 4 && (passed || failed)) {
                            event = std::make_unique<CVerifyEvent>(0, day, nullptr, failed ? kVerifyFailed : kVerifyPassed);
                        }
                        events.push_back(std::move(event));
                    }
                    CDefectRecord trial(document.get());
                    trial.SetEvents(std::move(events));
                    bool keeps = true;
                    for (const auto& [code, value] : wanted) keeps = keeps && FieldText(trial, code) == value;
                    if (!keeps) continue;
                    if (!found.first) {
                        keeping = EventKinds(trial) + " (days";
                        for (uint32_t n = 1; n <= trial.GetEventCount(); ++n) {
                            const uint32_t day = trial.GetEvent(n)->GetDate();
                            const int64_t days = (int64_t(day) - firstTableDay) / kDay;
                            keeping += " " + (day == kDateNotSet ? std::string("none") : std::to_string(days));
                        }
                        keeping += ")";
                    }
                    found.first = true;
                    std::string state;
                    trial.GetFieldText(6, state, nullptr);
                    const bool reaches = state.rfind(status.substr(0, status.find(',')), 0) == 0 &&
                                         (state.find("assigned to") != std::string::npos) == assigned;
                    if (reaches) {
                        found.second = true;
                        return found;
                    }
                }
            } while (std::next_permutation(order.begin(), order.end()));
        }
        return found;
    };
    // The shapes the README names as those no sequence keeps whole, each by its rule in the
    // README's words; null for a line that some sequence keeps whole.
    const auto namedShape = [&](const std::vector<std::string>& row) -> const char* {
        const std::string& status = row[at("Status")];
        const auto names = [&](const char* state) { return status.rfind(state, 0) == 0; };
        const auto dayOfStep = [&](int s) { return ParseDateText(row[at(steps[s].date)]); };
        // The step's person, and any of its values: a re-opening clears a day or a close's
        // resolution as it clears a person.
        const auto personOf = [&](int s) -> const std::string& { return row[at(steps[s].by)]; };
        const auto gives = [&](int s) {
            return !personOf(s).empty() || !row[at(steps[s].date)].empty() ||
                   (s == 2 && !row[at("Close Resolution")].empty());
        };
        const bool resolution = !row[at("Resolution")].empty();
        const bool fixGiven = gives(0) || resolution || row[at("Affects Doc?")] == "Yes" ||
                              (row[at("Affects Doc?")] == "No" && names("Re-opened"));
        // s came on a day after t: both given with their days.
        const auto later = [&](int s, int t) {
            return gives(s) && gives(t) && dayOfStep(s) != kDateNotSet && dayOfStep(t) != kDateNotSet &&
                   dayOfStep(s) > dayOfStep(t);
        };
        // The verifier closed on the day of his verification or an earlier one, with nothing of
        // the close's own: a pass's close, which leaves the fix's Resolution.
        const bool closeOfAPass = (names("Passed") || names("Failed")) && !personOf(1).empty() &&
                                  personOf(1) == personOf(2) && row[at("Close Resolution")].empty() &&
                                  dayOfStep(1) != kDateNotSet && dayOfStep(2) != kDateNotSet &&
                                  dayOfStep(2) <= dayOfStep(1);
        // Values no sequence keeps.
        if (later(0, 3) || later(1, 3) || later(2, 3)) return kAssignmentUndone;
        if (resolution && gives(2) && !names("Closed") && !closeOfAPass && later(2, 0)) return kResolutionReplaced;
        // Values that rule the status out.
        if ((status.find("assigned to") != std::string::npos) != gives(3)) return kAssigneeUnnamed;
        if (names("Open") && (fixGiven || gives(2))) return kOpenMoved;
        if (names("Re-opened") && (gives(0) || resolution || gives(2))) return kReopeningClears;
        if (names("Fixed") && later(2, 0)) return kFixedClosedLater;
        if (names("Closed") && later(0, 2)) return kClosedFixedLater;
        // A Passed line without a verifier takes its closer as the verifier, on the close's day.
        const int verification = names("Passed") && personOf(1).empty() ? 2 : 1;
        if ((names("Passed") || names("Failed")) && (later(0, verification) || later(2, verification))) {
            return kVerifiedBeforeMore;
        }
        if (names("Passed") && !personOf(1).empty() && !personOf(2).empty() && personOf(1) != personOf(2)) {
            return kOtherCloser;
        }
        return nullptr;
    };
    const std::string path = WriteTextFile(dir_, "days.csv", file);
    {
        ImportSettings settings;
        settings.fieldDelimiter = ',';
        std::array<FieldMapEntry, kImportMapRows> map = InitialImportMap();
        for (FieldMapEntry& row : map) {
            if (row.fieldCode == 1) row.enabled = 1;
        }
        ASSERT_TRUE(ArrangeMapByHeadings(document->Defects(), headings, map));
        EXPECT_EQ(ImportDelimitedFile(*document, path, map.data(), map.size(), ',', '\r', 0, true, true).added,
                  lines.size());
    }
    const auto numbered = ByNumber(*document);
    size_t kept = 0, lost = 0, missed = 0, misfiled = 0, misnamed = 0;
    for (const std::vector<std::string>& row : lines) {
        CDefectRecord& defect = *numbered.at(std::stoi(row[numberColumn]));
        std::string shape = (row[at("Status")].empty() ? std::string("no status") : row[at("Status")]) + ":";
        for (const Step& step : steps) shape += std::string(" ") + step.who + " " + row[at(step.by)] + row[at(step.date)];
        shape += " " + row[at("Resolution")] + row[at("Affects Doc?")];
        if (!row[at("Close Resolution")].empty()) shape += " closing " + row[at("Close Resolution")];
        // The comment after every fix, verification and close of its day.
        if (!row[at("Comments")].empty()) {
            const uint32_t day = ParseDateText(row[at("Date Commented")]);
            bool commented = false;
            for (uint32_t n = 1; n <= defect.GetEventCount(); ++n) {
                const CDefectEvent* event = defect.GetEvent(n);
                if (event->GetType() == kEventComment) commented = true;
                const bool ofTheDay = event->GetType() == kEventFix || event->GetType() == kEventVerify ||
                                      event->GetType() == kEventClose;
                if (commented && ofTheDay && event->GetDate() == day) {
                    if (++misfiled <= 10) ADD_FAILURE() << shape << " -> the comment before " << EventKinds(defect);
                    break;
                }
            }
        }
        if (row[at("Status")].empty()) continue;
        std::string differences;
        for (const std::string& heading : given(row)) {
            const std::string& value = row[at(heading)];
            const std::string back = FieldText(defect, codeOf(heading));
            if (back != value) differences += " " + heading + " came back \"" + back + "\";";
        }
        std::string state;
        defect.GetFieldText(6, state, nullptr);
        const std::string& status = row[at("Status")];
        const bool reached = state == status;
        kept += differences.empty() && reached;
        const std::pair<bool, bool> some = someSequenceKeeps(row);
        // The README names exactly the lines no sequence keeps whole.
        const char* const named = namedShape(row);
        if ((named == nullptr) != some.second && ++misnamed <= 20) {
            ADD_FAILURE() << shape << ": " << (named == nullptr ? "no sequence keeps it whole, and the README names no such shape"
                                                              : std::string("the README names it (") + named +
                                                                    "), where " + keeping + " keeps it whole");
        }
        if (!differences.empty() && some.first) {
            if (++lost <= 20) {
                ADD_FAILURE() << shape << " ->" << differences << " events " << EventKinds(defect) << ", where "
                              << keeping << " keeps them";
            }
        } else if (!reached && some.second) {
            if (++missed <= 20) ADD_FAILURE() << shape << " -> came back \"" << state << "\", events " << EventKinds(defect);
        }
    }
    EXPECT_EQ(lost, 0u);
    EXPECT_EQ(missed, 0u);
    EXPECT_EQ(misfiled, 0u);
    EXPECT_EQ(misnamed, 0u);
    // Many lines keep everything; the rest give values no history holds at once.
    EXPECT_GT(kept, lines.size() / 16);
    document->Close();
}

INSTANTIATE_TEST_SUITE_P(FixLeftOut, TextRoundTripDaysTest, testing::Values(0));
INSTANTIATE_TEST_SUITE_P(FixWithoutADay, TextRoundTripDaysTest, testing::Values(1));
INSTANTIATE_TEST_SUITE_P(FixOnTheFirstDay, TextRoundTripDaysTest, testing::Values(2));
INSTANTIATE_TEST_SUITE_P(FixOnTheSecondDay, TextRoundTripDaysTest, testing::Values(3));
INSTANTIATE_TEST_SUITE_P(FixOnTheThirdDay, TextRoundTripDaysTest, testing::Values(4));
INSTANTIATE_TEST_SUITE_P(FixOfAResolution, TextRoundTripDaysTest, testing::Values(5));
INSTANTIATE_TEST_SUITE_P(FixOfAYesFlag, TextRoundTripDaysTest, testing::Values(6));
INSTANTIATE_TEST_SUITE_P(FixOfANoFlag, TextRoundTripDaysTest, testing::Values(7));
INSTANTIATE_TEST_SUITE_P(EstimatedFixLeftOut, TextRoundTripDaysTest, testing::Values(8));
INSTANTIATE_TEST_SUITE_P(EstimatedFixWithoutADay, TextRoundTripDaysTest, testing::Values(9));
INSTANTIATE_TEST_SUITE_P(EstimatedFixOnTheFirstDay, TextRoundTripDaysTest, testing::Values(10));
INSTANTIATE_TEST_SUITE_P(EstimatedFixOnTheSecondDay, TextRoundTripDaysTest, testing::Values(11));
INSTANTIATE_TEST_SUITE_P(EstimatedFixOnTheThirdDay, TextRoundTripDaysTest, testing::Values(12));
INSTANTIATE_TEST_SUITE_P(EstimatedFixOfAResolution, TextRoundTripDaysTest, testing::Values(13));
INSTANTIATE_TEST_SUITE_P(EstimatedFixOfAYesFlag, TextRoundTripDaysTest, testing::Values(14));
INSTANTIATE_TEST_SUITE_P(EstimatedFixOfANoFlag, TextRoundTripDaysTest, testing::Values(15));

// Hand-made lines without a status: a fix, verification, close and assignment, each left out,
// given without a day or on one of three days, written in three orders of the columns (the
// Import dialog's, reversed, and the notes' columns first) and each with no note, a comment on
// one of the days or without one, or release notes on a day or without one. Every line of the
// same steps files them alike: the same kinds on the same days in the same sequence, whatever
// the order of the columns and the note. A note stands after every step of its day. The lines
// are many: each choice of the fix is a test of its own.
class TextRoundTripWithoutStatusTest : public TextRoundTripTest, public testing::WithParamInterface<int> {};

TEST_P(TextRoundTripWithoutStatusTest, ALineIsFiledAsOneSequenceWhateverItsColumnOrderAndNotes) {
    auto scratch = NewProject("Scratch.knr");
    const std::vector<FieldMapEntry> rows = ExportRowsOfTable(scratch->Defects());
    scratch->Close();
    std::vector<std::string> exported;
    for (const FieldMapEntry& row : rows) {
        if (row.fieldCode != 6) exported.emplace_back(row.Name());
    }
    const auto isNote = [](const std::string& heading) {
        return heading == "Comments" || heading == "Date Commented" || heading == "Comment By" ||
               heading == "Release Notes" || heading == "Date Released" || heading == "Released By" ||
               heading == "Version Released";
    };
    std::vector<std::string> reversed(exported.rbegin(), exported.rend());
    std::vector<std::string> notesFirst;
    for (const bool notes : {true, false}) {
        for (const std::string& heading : exported) {
            if (isNote(heading) == notes) notesFirst.push_back(heading);
        }
    }
    const std::vector<std::vector<std::string>> orders = {exported, reversed, notesFirst};

    struct Step {
        const char* by;
        const char* date;
        const char* who;
    };
    const Step steps[] = {{"Fixed By", "Date Fixed", "Ann"},
                          {"Verified By", "Date Verified", "Bo"},
                          {"Closed By", "Date Closed", "Lee"},
                          {"Assigned To", "Date Assigned", "Kim"}};
    const char* const dates[] = {"", "", "03/04/2024", "03/05/2024", "03/06/2024"};
    // No note; a comment on each day or without one; release notes on the middle day or without one.
    struct Note {
        const char* text;
        const char* date;
        const char* by;
        const char* day;
    };
    const Note notes[] = {{nullptr, nullptr, nullptr, ""},
                          {"Comments", "Date Commented", "Comment By", "03/04/2024"},
                          {"Comments", "Date Commented", "Comment By", "03/05/2024"},
                          {"Comments", "Date Commented", "Comment By", "03/06/2024"},
                          {"Comments", "Date Commented", "Comment By", ""},
                          {"Release Notes", "Date Released", "Released By", "03/05/2024"},
                          {"Release Notes", "Date Released", "Released By", ""}};
    using Values = std::map<std::string, std::string>;
    std::vector<Values> lines;
    for (int others = 0; others < 5 * 5 * 5; ++others) {
        const int choices[] = {GetParam(), others % 5, others / 5 % 5, others / 25};
        for (const Note& note : notes) {
            Values values = {{"No.", std::to_string(lines.size() + 1)}, {"Summary", "Steps"}};
            for (int s = 0; s < 4; ++s) {
                if (choices[s] == 0) continue;
                values[steps[s].by] = steps[s].who;
                if (choices[s] >= 2) values[steps[s].date] = dates[choices[s]];
            }
            if (note.text != nullptr) {
                values[note.text] = "Noted";
                values[note.by] = "Cy";
                if (note.day[0] != '\0') values[note.date] = note.day;
                if (std::string(note.text) == "Release Notes") values["Version Released"] = "9.1";
            }
            lines.push_back(values);
        }
    }
    const size_t variants = std::size(notes);

    // The steps as filed: each kind with its day, the notes left out.
    const auto filedSteps = [](const CDefectRecord& defect) {
        std::string filed;
        const std::string kinds = EventKinds(defect);
        for (uint32_t n = 1; n <= defect.GetEventCount(); ++n) {
            if (kinds[n - 1] == 'M' || kinds[n - 1] == 'L') continue;
            const uint32_t day = defect.GetEvent(n)->GetDate();
            filed += kinds.substr(n - 1, 1) + (day == kDateNotSet ? std::string("-") : std::to_string(day / kDay % 100)) + " ";
        }
        return filed;
    };
    std::vector<std::string> first(lines.size());
    size_t differing = 0, misfiled = 0;
    for (size_t o = 0; o < orders.size(); ++o) {
        const std::vector<std::string>& headings = orders[o];
        std::string file = CsvLine(headings);
        for (const Values& values : lines) {
            std::vector<std::string> row;
            for (const std::string& heading : headings) {
                const auto found = values.find(heading);
                row.push_back(found == values.end() ? "" : found->second);
            }
            file += CsvLine(row);
        }
        auto document = NewProject("Order" + std::to_string(o) + ".knr");
        ASSERT_EQ(Import(*document, WriteTextFile(dir_, "order" + std::to_string(o) + ".csv", file)).added, lines.size());
        const auto numbered = ByNumber(*document);
        for (size_t i = 0; i < lines.size(); ++i) {
            const CDefectRecord& defect = *numbered.at(int32_t(i + 1));
            const std::string filed = filedSteps(defect);
            // Every line of the same steps against the first, with no note, in the first order.
            const size_t plain = i - i % variants;
            if (o == 0 && i == plain) first[i] = filed;
            if (filed != first[plain] && ++differing <= 20) {
                std::string shape;
                for (const auto& [heading, value] : lines[i]) shape += heading + "=" + value + " ";
                ADD_FAILURE() << "column order " << o << ", " << shape << "-> " << filed << "where without a note "
                              << first[plain];
            }
            // A note after every step of its day.
            bool noted = false;
            uint32_t noteDay = kDateNotSet;
            for (uint32_t n = 1; n <= defect.GetEventCount(); ++n) {
                const CDefectEvent* event = defect.GetEvent(n);
                const int16_t type = event->GetType();
                if (type == kEventComment || type == kEventReleaseNotes) {
                    noted = true;
                    noteDay = event->GetDate();
                } else if (noted && noteDay != kDateNotSet && event->GetDate() == noteDay && ++misfiled <= 10) {
                    ADD_FAILURE() << "column order " << o << ", line " << i + 1 << ": the note before a step of its day, "
                                  << EventKinds(defect);
                }
            }
        }
        document->Close();
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(misfiled, 0u);
}

INSTANTIATE_TEST_SUITE_P(FixLeftOutWithoutStatus, TextRoundTripWithoutStatusTest, testing::Values(0));
INSTANTIATE_TEST_SUITE_P(FixWithoutADayWithoutStatus, TextRoundTripWithoutStatusTest, testing::Values(1));
INSTANTIATE_TEST_SUITE_P(FixOnTheFirstDayWithoutStatus, TextRoundTripWithoutStatusTest, testing::Values(2));
INSTANTIATE_TEST_SUITE_P(FixOnTheSecondDayWithoutStatus, TextRoundTripWithoutStatusTest, testing::Values(3));
INSTANTIATE_TEST_SUITE_P(FixOnTheThirdDayWithoutStatus, TextRoundTripWithoutStatusTest, testing::Values(4));

}  // namespace
