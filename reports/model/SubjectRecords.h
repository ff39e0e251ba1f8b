// What the detail and list reports share: the records of a report's subject, and the defects a
// report's filter and the running person's restrictions let through.
//
//   CRecordTable& source = SubjectTable(owner, subject);   // throws for no such table
//   std::vector<CRecord*> people = LiveSubjectRecords(source, subject);
//   std::unique_ptr<CObjectList> defects = CollectReportDefects(report, filterId, userId);
//
// Users and customers share the 'user' table: a report on users takes the records that are not
// customers, a report on customers the customers. Records carrying the deleted mark are never
// taken.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/RecordTable.h"
#include "core/containers/ObjectList.h"
#include "reports/model/ReportRecord.h"

// The project's table of subject (0..4); throws kRecordMemoryFailure for another subject or a
// table the project lacks, so that the run making it ends without a view.
CRecordTable& SubjectTable(IDBDoc* owner, uint16_t subject);
// Whether record belongs to the subject: live, and for users not a customer, for customers one.
bool IsOfSubject(CRecord* record, uint16_t subject);
// Every record of table that belongs to subject, in table order.
std::vector<CRecord*> LiveSubjectRecords(const CRecordTable& table, uint16_t subject);
// The name of record as the reports list it: "First Last" for people, else its name.
std::string SubjectRecordName(CRecord& record);

// The live defects, in table order, that pass the filter filterId (none, or one the project no
// longer holds: every defect) for the person userId, and that the person may see: only their own
// when their group says so, and only those passing their group's filter. The filter's relative
// dates are worked out on the report's run clock first.
std::unique_ptr<CObjectList> CollectReportDefects(CReportRecord& report, uint32_t filterId,
                                                  uint32_t userId);
// The filter's name, or "None" when the project holds no filter filterId.
std::string ReportFilterName(IDBDoc* owner, uint32_t filterId);
// Entry subject + 1 of list (the subjects' names); empty for a subject outside 0..4.
std::string SubjectName(int list, uint16_t subject);
// The decimal value at the start of a posted text (0 for none).
int32_t PostedNumber(const std::string& text);
