/*
 * Finds the records a report runs over and the names it prints for them. A subject number is
 * turned into a table code, the code into the project's table, and the table's records are then
 * sifted by one membership test. Defects go another way: the defect table collects them itself,
 * calling back a test for each candidate, either the chosen filter or a plain check for the
 * deleted mark. Failures on the way to a table or a defect list are thrown as
 * kRecordMemoryFailure.
 */
#include "reports/model/SubjectRecords.h"

#include "core/containers/Messages.h"
#include "core/containers/Numbers.h"
#include "core/services/IDBDoc.h"
#include "core/store/FileFormat.h"
#include "records/defects/DefectTable.h"
#include "records/project/FilterRecord.h"
#include "records/project/UserRecord.h"

namespace {

// Users and customers get the same code, so the table alone does not tell them apart; IsOfSubject
// does. An unknown subject gives 0, which SubjectTable turns into a throw.
uint32_t SubjectTableCode(uint16_t subject) {
    switch (static_cast<ReportSubject>(subject)) {
        case ReportSubject::kDefects: return FourCharCode("dfct");
        case ReportSubject::kUsers:
        case ReportSubject::kCustomers: return FourCharCode("user");
        case ReportSubject::kUserGroups: return FourCharCode("ugrp");
        case ReportSubject::kTestConfigs: return FourCharCode("scfg");
    }
    return 0;
}

bool LiveDefect(CRecord* defect, void*, void*) {
    return defect != nullptr && !defect->IsDeleted();
}

}  // namespace

CRecordTable& SubjectTable(IDBDoc* owner, uint16_t subject) {
    const uint32_t code = SubjectTableCode(subject);
    CRecordTable* table = owner != nullptr && code != 0 ? owner->GetTable(code) : nullptr;
    if (table == nullptr) throw kRecordMemoryFailure;
    return *table;
}

bool IsOfSubject(CRecord* record, uint16_t subject) {
    if (record == nullptr || record->IsDeleted()) return false;
    const auto kind = static_cast<ReportSubject>(subject);
    if (kind != ReportSubject::kUsers && kind != ReportSubject::kCustomers) return true;
    auto* person = dynamic_cast<CUserRecord*>(record);
    // Both sides are booleans: a customer passes only for kCustomers, anyone else only for kUsers.
    return person != nullptr && person->IsCustomer() == (kind == ReportSubject::kCustomers);
}

std::vector<CRecord*> LiveSubjectRecords(const CRecordTable& table, uint16_t subject) {
    std::vector<CRecord*> records;
    // Positions run from 1 to Count() inclusive. A null entry needs no check here because
    // IsOfSubject refuses it.
    for (uint32_t i = 1; i <= table.Count(); ++i) {
        CRecord* record = table.RecordAt(i);
        if (IsOfSubject(record, subject)) records.push_back(record);
    }
    return records;
}

std::string SubjectRecordName(CRecord& record) {
    std::string name;
    if (auto* person = dynamic_cast<CUserRecord*>(&record)) {
        person->GetFirstLastName(name);
    } else {
        record.GetName(name);
    }
    return name;
}

std::unique_ptr<CObjectList> CollectReportDefects(CReportRecord& report, uint32_t filterId,
                                                  uint32_t userId) {
    // SubjectTable throws on a null owner, so report.Owner() can be dereferenced below without
    // another test.
    auto* defects = dynamic_cast<CDefectTable*>(&SubjectTable(report.Owner(), 0));
    if (defects == nullptr) throw kRecordMemoryFailure;
    CFilterRecord* filter =
        filterId != 0 ? dynamic_cast<CFilterRecord*>(
                            report.Owner()->FindRecord(FourCharCode("dflt"), filterId))
                      : nullptr;
    std::unique_ptr<CObjectList> chosen;
    if (filter != nullptr) {
        // Relative dates must be fixed before the first defect is tested, since the collecting
        // below uses this same filter object.
        filter->ResolveDateRestrictions(report.RunClock());
        chosen = defects->CollectMatching(&PassesFilterUnlessDeleted, filter, userId);
    } else {
        chosen = defects->CollectMatching(&LiveDefect, nullptr, userId);
    }
    if (chosen == nullptr) throw kRecordMemoryFailure;
    return chosen;
}

std::string ReportFilterName(IDBDoc* owner, uint32_t filterId) {
    std::string name;
    CRecord* filter =
        owner != nullptr && filterId != 0 ? owner->FindRecord(FourCharCode("dflt"), filterId)
                                          : nullptr;
    if (filter != nullptr) {
        filter->GetName(name);
    } else {
        LoadIndexedString(name, kYesNoNoneList, 3);
    }
    return name;
}

std::string SubjectName(int list, uint16_t subject) {
    std::string name;
    // List entries count from 1 and subjects from 0, so subject 0 reads entry 1.
    if (subject <= kLastReportSubject) LoadIndexedString(name, list, subject + 1);
    return name;
}

int32_t PostedNumber(const std::string& text) {
    int32_t value = 0;
    ParseLong(text.c_str(), &value);
    return value;
}
