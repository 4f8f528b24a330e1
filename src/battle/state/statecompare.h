// Comparing two states of one battle field by field: the first field, in the order of the
// state walk, whose value differs, with both values as the state dump writes them.
#pragma once

#include <string>

struct FieldDifference {
    bool Found = false;
    std::string Field; // e.g. "Object[3].X"
    std::string First;
    std::string Second;
};

// The first line of two state dumps (StateDump) that differs.
FieldDifference FirstDifference(const std::string& first, const std::string& second);
