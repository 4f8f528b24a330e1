// A player's name as it travels over every kind of link: 21 bytes, its length (at most 20),
// then 20 characters, blanks after the name.
#pragma once

#include <cstdint>
#include <string>

void NameRecord(const std::string& name, std::uint8_t record[21]);

// The received record as a name, cut to 20 characters whatever its length byte says.
std::string NameFromRecord(const std::uint8_t record[21]);
