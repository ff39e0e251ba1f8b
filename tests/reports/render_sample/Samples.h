// The records render_sample writes, in page order, with the name of their files and the mode of
// the project they are rendered in. The program and its test share the list, so that the test
// can render each record again in the same project and compare.
#pragma once

#include <vector>

#include "core/Record.h"
#include "records/RenderingFixture.h"

namespace rendering {

struct Sample {
    const char* name;  // <name>.txt and <name>.html
    CRecord* record;
    bool multiUser;    // a user's login and a group's command sections show only then
};

inline std::vector<Sample> Samples(Project& project) {
    return {
        {"defect-full", project.full, false},
        {"defect-bare", project.bare, false},
        {"user-oneil", project.oneil, true},
        {"customer-dee", project.customer, true},
        {"group-dev", project.group, true},
        {"config-lab", project.lab, false},
        {"task-own", project.task.get(), false},
    };
}

}  // namespace rendering
