/*
 * Converts between a string and a fixed-size record, clamping the length to 20 both ways.
 */
#include "link/namerecord.h"

void NameRecord(const std::string& name, std::uint8_t record[21]) {
    const std::size_t n = name.size() < 20 ? name.size() : 20;
    record[0] = static_cast<std::uint8_t>(n);
    // "ANN" is stored as 3, its letters, then 17 blanks.
    for (std::size_t k = 0; k < 20; ++k) record[k + 1] = static_cast<std::uint8_t>(k < n ? name[k] : ' ');
}

std::string NameFromRecord(const std::uint8_t record[21]) {
    const std::size_t n = record[0] < 20 ? record[0] : 20;
    return std::string(reinterpret_cast<const char*>(record + 1), n);
}
