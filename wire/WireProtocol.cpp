/*
 * Tests a command byte and a table code against fixed lists, keeping no state; a value in neither
 * list yields false.
 */
#include "wire/WireProtocol.h"

namespace wire {

bool IsServedCode(uint8_t code) {
    if (code >= 1 && code <= 4) return true;
    if (code >= 6 && code <= 10) return true;
    if (code >= 12 && code <= 22) return true;
    if (code >= 107 && code <= 114) return true;
    if (code >= 200 && code <= 204) return true;
    // 205 has no named command, so the range breaks there.
    if (code >= 206 && code <= 212) return true;
    switch (code) {
        // Each record kind repeats one pattern: load for add or edit, save, cancel and add are
        // served, as 41, 42, 44, 45 and 49 for customers. Updates are served just at 38, 88 and
        // 98.
        case 26: case 29: case 31: case 32: case 34: case 35: case 38: case 39: case 41: case 42:
        case 44: case 45: case 49: case 51: case 52: case 54: case 55: case 59: case 61: case 62:
        case 64: case 65: case 69: case 71: case 72: case 74: case 75: case 79: case 81: case 82:
        case 84: case 85: case 88: case 89: case 91: case 92: case 94: case 95: case 98: case 99:
        case 105:
            return true;
        default:
            return false;
    }
}

// Expects the decoded integer: 0x64666374 matches, its byte-swapped form does not.
bool IsWireTableCode(uint32_t code) {
    switch (code) {
        case kDefectTableCode: case kCustomerTableCode: case kUserTableCode: case kGroupTableCode:
        case kTestConfigTableCode: case kFilterTableCode: case kReportTableCode: case kTaskTableCode:
            return true;
        default:
            return false;
    }
}

}  // namespace wire
