#pragma once

#include <string>
#include <vector>

#include "report/Outcomes.h"

namespace report {

/// One slot of a list as a test gives it; an empty number leaves the slot empty.
struct Slot {
    std::string tel;
    Code code;
    std::string note;
};

/// A table of these slots, five a row, the last row filled as far as they go.
phonelist::PhoneTable tableOf(const std::vector<Slot>& given);

}  // namespace report
