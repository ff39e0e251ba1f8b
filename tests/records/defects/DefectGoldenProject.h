// The project of the defect-loading golden file (tests/records/golden/defects-40.knr): a project
// of the tables `kntool records` reads, with 40 defects that between them set every field, hold
// empty texts and texts of the 32,767-byte limit, 256 reported-by entries in one defect and every
// kind of event. MakeDefectGoldenProject writes it through the tables as the program stores
// records; the golden file was made with it by the code landed before issue 28 (its test,
// DefectLoadEqualityTest.DISABLED_MakeGoldenFile, tells how) and is kept as made.
//
//   DefectGoldenProject project;
//   std::string problem = MakeDefectGoldenProject(project, path);
//   ... project.defects holds the 40 defects ...
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/RecordTable.h"
#include "core/services/TableDoc.h"
#include "core/store/RecordStore.h"
#include "records/defects/DefectTable.h"
#include "records/defects/ListItem.h"
#include "records/project/SystemRecord.h"
#include "records/project/UserTable.h"

namespace goldendefects {

inline constexpr uint32_t kDefectCount = 40;

// The pick lists `kntool records` reads, with the string list that fills each (0: items of the
// project's own).
struct GoldenList {
    uint32_t code;
    int defaults;
    const char* name;
};
inline constexpr GoldenList kLists[] = {
    {FourCharCode("type"), 20600, "Types"},     {FourCharCode("prio"), 20700, "Priorities"},
    {FourCharCode("reso"), 20900, "Resolutions"}, {FourCharCode("rpro"), 23100, "Reproducibility"},
    {FourCharCode("sevr"), 24500, "Severities"}, {FourCharCode("usta"), 25100, "Dispositions"},
    {FourCharCode("prod"), 0, "Products"},       {FourCharCode("comp"), 0, "Components"},
};
inline constexpr uint32_t kConfigurations = FourCharCode("scfg");

// A project's tables in memory, registered with the document and attached to the store (as
// kntool's records command holds them).
struct DefectGoldenProject {
    CRecordStore store;
    CTableDoc document{&store};
    CListItemTable states{CListItemTable::kStateList, &document};
    std::vector<std::unique_ptr<CListItemTable>> lists;
    CUserTable people{&document};
    CSystemTable configurations{&document};
    CDefectTable defects{&document};

    DefectGoldenProject() {
        states.AddStateItems();
        document.AddTable(states);
        for (const GoldenList& list : kLists) {
            auto table = std::make_unique<CListItemTable>(list.code, &document);
            table->SetStore(&store);
            document.AddTable(*table);
            lists.push_back(std::move(table));
        }
        for (CRecordTable* table : std::initializer_list<CRecordTable*>{
                 &people, &configurations, &defects}) {
            table->SetStore(&store);
            document.AddTable(*table);
        }
    }

    CListItemTable& List(uint32_t code) {
        return *static_cast<CListItemTable*>(document.GetTable(code));
    }

    // Every table but the states, in the order they are loaded.
    std::vector<CRecordTable*> Tables() {
        std::vector<CRecordTable*> tables;
        for (const auto& list : lists) tables.push_back(list.get());
        tables.push_back(&people);
        tables.push_back(&configurations);
        tables.push_back(&defects);
        return tables;
    }
};

// Makes the project at path (a new file); a problem, or an empty text.
std::string MakeDefectGoldenProject(DefectGoldenProject& project, const std::string& path);

// Opens path and loads every table with LoadAll; a problem, or an empty text.
std::string OpenDefectGoldenProject(DefectGoldenProject& project, const std::string& path);

// A defect's plain text as `kntool records show` prints it (CR LF turned into LF).
std::string PlainText(CDefectRecord& defect);

}  // namespace goldendefects
