// Datagrams off the wire into the IPX stand-in's receive path: the envelope check, the
// sorting out of doubles and of other games, the holding back behind holes, requests to send
// packets again and the queue. The input is a run of datagrams, each a length byte then that
// many bytes (the last one takes what is left); an input of odd length is heard by a station
// that keeps to game 0x01020304, an even one by a station of no game yet. Notes come out as
// notes. A request is made
// out to this station, so that it answers from the few packets it sent.
#include <cstring>

#include "fuzz_support.h"
#include "machine/ipx/detail/envelope.h"
#include "machine/ipx/detail/ipx.h"
#include "machine/ipx/detail/notes.h"
#include "machine/ipx/detail/resend.h"
#include "machine/ipx/ipx.h"
#include "machine/options.h"

namespace {

constexpr std::uint16_t Socket = 43040;

void OpenOnce() {
    static bool open = false;
    if (open) return;
    machine::Options.Ipx = "lan:127.0.0.1";
    std::uint16_t socket = Socket;
    if (machine::IpxOpenSocket(socket) != 0) std::abort();
    std::uint8_t packet[33] = {};
    packet[3] = 33;
    std::memset(packet + 10, 0xFF, 6);
    packet[16] = Socket >> 8;
    packet[17] = Socket & 0xFF;
    for (int k = 0; k < 40; ++k) machine::IpxSendPacket(packet);
    open = true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    OpenOnce();
    machine::IpxDiscardWaiting();
    constexpr std::uint32_t Game = 0x01020304;
    const std::uint32_t keptTo = size % 2 ? Game : 0;
    machine::IpxKeepToGame(keptTo);
    std::uint8_t own[10];
    machine::IpxGetAddress(own);

    // The whole input as one datagram: the pure check on its own.
    machine::detail::IpxDatagram whole;
    if (machine::detail::IpxOpen(data, size, Socket, own + 4, whole) &&
        size != machine::detail::IpxDatagramBytes)
        fuzz::Broken("took a datagram of the wrong length");

    machine::IpxNote note;
    if (machine::detail::IpxOpenNote(data, size, Socket, note) &&
        (note.Size == 0 || note.Size != size - machine::detail::IpxNoteHeadBytes))
        fuzz::Broken("took a note whose length is not what came");

    machine::detail::IpxRequest request;
    if (machine::detail::IpxOpenRequest(data, size, Socket, request) &&
        size != machine::detail::IpxRequestBytes)
        fuzz::Broken("took a request of the wrong length");

    int offered = 0;
    for (std::size_t at = 0; at < size;) {
        std::size_t length = data[at++];
        if (length > size - at) length = size - at;
        std::uint8_t copy[256];
        std::memcpy(copy, data + at, length);
        if (length == machine::detail::IpxRequestBytes && std::memcmp(copy, "IPXr", 4) == 0)
            std::memcpy(copy + 10, own + 4, 6);
        const std::uint64_t answered = machine::detail::IpxAnswersSent();
        machine::detail::IpxTakeDatagram(copy, length);
        if (machine::detail::IpxAnswersSent() - answered > 32)
            fuzz::Broken("one request got more than 32 answers");
        at += length;
        ++offered;
    }
    int taken = 0;
    std::uint8_t p[33];
    static const std::uint8_t broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    int notes = 0;
    while (machine::IpxReceiveNote(note))
        if (++notes > offered) fuzz::Broken("more notes out than datagrams in");
    while (machine::IpxReceivePacket(p)) {
        if (++taken > offered || taken > 256) fuzz::Broken("more packets out than datagrams in");
        if (p[2] != 0 || p[3] != 33) fuzz::Broken("a packet whose length is not 33");
        if ((p[16] << 8 | p[17]) != Socket) fuzz::Broken("a packet for another socket");
        if (std::memcmp(p + 10, broadcast, 6) != 0 && std::memcmp(p + 10, own + 4, 6) != 0)
            fuzz::Broken("a packet for another station");
        const std::uint32_t game = machine::IpxLastPacketGame();
        if (!machine::detail::IpxGameAdmits(keptTo, game)) fuzz::Broken("a packet of another game");
    }
    return 0;
}
