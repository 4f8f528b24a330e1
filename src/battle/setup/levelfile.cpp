/*
 * Loads a level file whole, cuts out the fixed-size record of one level and decodes it by byte
 * offset. Decoding takes the numbers as they come; ReadLevel then tests those that later serve as
 * indexes or positions and answers with a text for the player. The caller's record is assigned
 * only after the last test.
 */
#include "battle/setup/levelfile.h"

#include <string>
#include <vector>

#include "machine/files/files.h"
#include "machine/files/folders.h"
#include "services/settings.h"

namespace {

// Put together in unsigned arithmetic, so a high top byte can be shifted into the sign bit: FE FF
// FF FF gives -2 whatever the machine's own byte order.
std::int32_t Int32At(const std::uint8_t* b, int offset) {
    const std::uint32_t v =
        static_cast<std::uint32_t>(b[offset]) | (static_cast<std::uint32_t>(b[offset + 1]) << 8) |
        (static_cast<std::uint32_t>(b[offset + 2]) << 16) | (static_cast<std::uint32_t>(b[offset + 3]) << 24);
    return static_cast<std::int32_t>(v);
}

std::int16_t Int16At(const std::uint8_t* b, int offset) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[offset] | (b[offset + 1] << 8)));
}

} // namespace

LevelRecord DecodeLevelRecord(const std::uint8_t* bytes) {
    LevelRecord r;
    for (int line = 1; line <= 5; ++line) {
        const int at = (line - 1) * 101;
        const int length = bytes[at] > 100 ? 100 : bytes[at];
        r.Briefing[line].assign(reinterpret_cast<const char*>(bytes + at + 1),
                                static_cast<std::size_t>(length));
    }
    r.ComputerShips = bytes[505];
    r.PilotMode = bytes[506];
    // Slots count from 1, so each base lies one element before its field: StartX of slot 1 is at
    // 538, and StartY of slot 1 at 602.
    for (int s = 1; s <= 16; ++s) {
        r.ShipClass[s] = bytes[506 + s];
        // The allegiance of slot 1 would overlay slot 16's class; slot 1 is the player.
        r.Hostile[s] = s >= 2 ? bytes[521 + s] : 0;
        r.StartX[s] = Int32At(bytes, 534 + 4 * s);
        r.StartY[s] = Int32At(bytes, 598 + 4 * s);
        r.StartHeading[s] = Int16At(bytes, 664 + 2 * s);
    }
    r.EnemyHomeworld = bytes[698];
    r.MissionKind = bytes[699];
    r.MissionFlag = bytes[700];
    return r;
}

std::string ReadLevel(const std::string& name, int level, LevelRecord& record) {
    std::string file, why;
    if (!machine::ReadOutsideFile(machine::ReadPath(name), machine::DataFileLimit, file, why)) {
        machine::ReportDataFile(name, "cannot be read: " + why);
        return "The level file " + name + " cannot be read";
    }
    // Comes before the subtraction below, where level 0 would become a huge offset.
    if (level < 1) return "There is no level " + std::to_string(level);
    const std::size_t at = static_cast<std::size_t>(level - 1) * LevelRecordBytes;
    // Level 3 starts at byte 1402 and needs a file of at least 2103 bytes.
    if (file.size() < at + LevelRecordBytes) {
        machine::ReportDataFile(name, "is short: " + std::to_string(file.size()) + " bytes hold no level " +
                                          std::to_string(level));
        return "The level file holds no level " + std::to_string(level);
    }
    const LevelRecord r = DecodeLevelRecord(reinterpret_cast<const std::uint8_t*>(file.data()) + at);
    const std::string which = "Level " + std::to_string(level);
    // Fifteen ships fill slots 2 to 16. This test comes first because the number bounds the slot
    // loops below.
    if (r.ComputerShips > 15) return which + " asks for more ships than there are slots";
    // Slots beyond the ships in use are not tested, and the level's layout does not read them.
    for (int s = 1; s <= r.ComputerShips + 1; ++s)
        if (r.ShipClass[s] < 1 || r.ShipClass[s] > 9) return which + " names an unknown ship class";
    if (r.EnemyHomeworld > 9) return which + " names an unknown homeworld";
    // Far-flung starts overflow the camera's and the star field's 32-bit arithmetic.
    auto far = [](std::int32_t v) { return v < -FarthestStart || v > FarthestStart; };
    for (int s = 1; s <= r.ComputerShips + 1; ++s)
        if (far(r.StartX[s]) || far(r.StartY[s])) return which + " places a ship outside the field";
    record = r;
    return {};
}

std::string SubstituteShipNames(const std::string& line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A lone "%" at the end and "%0" are copied unchanged. An inserted name is not searched
        // again, so a "%" inside it stays.
        if (line[i] == '%' && i + 1 < line.size() && line[i + 1] >= '1' && line[i + 1] <= '9') {
            out += Settings.ShipName[line[i + 1] - '0'];
            ++i;
        } else {
            out += line[i];
        }
    }
    return out;
}
