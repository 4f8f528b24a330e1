/*
 * Packs the game's notes into datagrams, unpacks those that arrive, and holds them in a ring until
 * they are taken. IpxSealNote and IpxOpenNote share one byte layout, numbers high byte first, so
 * an offset changed in one must change in the other. Nothing is written to the caller's note until
 * the whole datagram has passed its checks.
 */
#include "machine/ipx/detail/notes.h"

#include <cstring>

#include "machine/ipx/detail/envelope.h"

namespace machine::detail {

namespace {

constexpr std::uint8_t Magic[4] = {'I', 'P', 'X', 'n'};

} // namespace

// A longer note is cut to IpxNoteMost; size 0 makes a datagram that IpxOpenNote refuses. `out`
// needs room for IpxNoteHeadBytes plus the note.
std::size_t IpxSealNote(const std::uint8_t sender[6], std::uint32_t game, std::uint16_t socket,
                        const std::uint8_t* note, std::size_t size, std::uint8_t* out) {
    if (size > IpxNoteMost) size = IpxNoteMost;
    std::memcpy(out, Magic, 4);
    std::memcpy(out + 4, sender, 6);
    out[10] = static_cast<std::uint8_t>(game >> 24);
    out[11] = static_cast<std::uint8_t>(game >> 16);
    out[12] = static_cast<std::uint8_t>(game >> 8);
    out[13] = static_cast<std::uint8_t>(game);
    out[14] = static_cast<std::uint8_t>(socket >> 8);
    out[15] = static_cast<std::uint8_t>(socket);
    out[16] = static_cast<std::uint8_t>(size);
    std::memcpy(out + IpxNoteHeadBytes, note, size);
    return IpxNoteHeadBytes + size;
}

bool IpxOpenNote(const std::uint8_t* data, std::size_t size, std::uint16_t socket, IpxNote& out) {
    if (data == nullptr || size <= IpxNoteHeadBytes || size > IpxNoteDatagramMost) return false;
    if (std::memcmp(data, Magic, 4) != 0) return false;
    if (!IpxNodeIsLocal(data + 4)) return false;
    if ((data[14] << 8 | data[15]) != socket) return false;
    const std::size_t length = data[16];
    // A note of 5 bytes must arrive as exactly IpxNoteHeadBytes + 5, so a cut or padded datagram
    // is refused.
    if (length == 0 || length != size - IpxNoteHeadBytes) return false;
    std::memcpy(out.Sender, data + 4, 6);
    out.Game = static_cast<std::uint32_t>(data[10]) << 24 | static_cast<std::uint32_t>(data[11]) << 16 |
               static_cast<std::uint32_t>(data[12]) << 8 | data[13];
    out.Size = static_cast<std::uint8_t>(length);
    std::memcpy(out.Data, data + IpxNoteHeadBytes, length);
    return true;
}

bool IpxNoteQueue::Push(const IpxNote& note) {
    // A full queue refuses the newcomer; the older notes stay.
    if (Used == Room) return false;
    Slots[(Head + Used) % Room] = note;
    ++Used;
    return true;
}

bool IpxNoteQueue::Pop(IpxNote& note) {
    if (Used == 0) return false;
    note = Slots[Head];
    Head = (Head + 1) % Room;
    --Used;
    return true;
}

} // namespace machine::detail
