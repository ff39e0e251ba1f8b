// Finding a record of a table by its name, as the imports do when a report or a line names a
// pick-list entry, a person or a configuration by text rather than by record id.
//
//   CRecord* type = FindRecordByName(document->GetTable(FourCharCode("type")), "Crash");
//   if (type == nullptr) ... add an entry of that name ...
//
// Names compare without regard to ASCII letter case ("crash" finds "Crash"); other bytes, UTF-8
// sequences included, must match exactly. Records carrying the deleted mark are never found.
//
// Only the GUI thread uses it.
#pragma once

#include <string_view>

class CRecord;
class CRecordTable;

// The first record of table, in table order, whose name (CRecord::GetName) equals name without
// regard to case and that carries no deleted mark; null when none, and for a null or empty table.
CRecord* FindRecordByName(const CRecordTable* table, std::string_view name);

// Whether a and b are the same text when A-Z count as a-z. Texts of different lengths never are.
bool NamesEqualNoCase(std::string_view a, std::string_view b);
