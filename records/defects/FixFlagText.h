// A fix's flags as a file carries them. The column texts of Affects Doc? (20) and Affects Test
// Plan? (21) show the flags only beside the fix's day (CDefectRecord::GetFieldText), which a
// re-opening clears and a fix made of its flags alone never had; an export writes them wherever
// the history holds a fix, so that an import reads them back.
//
//   std::string text = FixFlagText(defect, kAffectsDocField);   // "Yes", "No", or empty without a fix
#pragma once

#include <cstdint>
#include <string>

class CDefectRecord;

// The field codes of the fix's two flags: Affects Doc? and Affects Test Plan?.
inline constexpr uint16_t kAffectsDocField = 20;
inline constexpr uint16_t kAffectsTestPlanField = 21;

// "Yes" or "No" for kAffectsDocField or kAffectsTestPlanField while the defect's history holds a
// fix; empty otherwise.
std::string FixFlagText(const CDefectRecord& defect, uint16_t fieldId);
