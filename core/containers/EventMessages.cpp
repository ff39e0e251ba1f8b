/*
 * Finds the sentence for an event's missing date by using its type code, less the first code, as
 * an index into a fixed table.
 */
#include "core/containers/EventMessages.h"

#include <array>
#include <cstddef>

namespace {

constexpr int kFirstEventType = 2;

// By type code from kFirstEventType on.
constexpr std::array<const char*, 8> kDateMessages{{
    "Please enter the date this defect was assigned.",
    "Please enter the date this defect was fixed.",
    "Please enter the date this defect was verified.",
    "Please enter the date this defect was closed.",
    "Please enter the date this defect was re-opened.",
    "Please enter the date this estimate was created.",
    "Please enter the date this comment was entered.",
    "Please enter the date these release notes were entered.",
}};

}  // namespace

const char* EventDateMessage(int eventType) {
    const int index = eventType - kFirstEventType;
    // Codes 2 to 9 give indexes 0 to 7; code 1 gives -1 and code 10 gives 8, and both answer null.
    if (index < 0 || index >= static_cast<int>(kDateMessages.size())) return nullptr;
    return kDateMessages[static_cast<std::size_t>(index)];
}
