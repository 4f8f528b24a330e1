// How the IPX stand-in gets back what the segment lost. A station keeps what it sent lately;
// a receiver that sees a hole in a sender's sequence numbers asks that sender for the missing
// ones (a request datagram of its own kind, below) and holds back what comes after until the
// hole is filled, so the game gets the packets in the order they came, the missing one in its
// place before the rest of its sender's, as if nothing had been lost;
// every station that sent lately and then hears nothing new from anyone sends its newest packet
// again (a lost last packet leaves no hole for anyone to see, and which station's was lost
// nobody knows: each of them may have heard a packet the others lost). Doubles of all this are the duplicate
// filter's business. Pure: times come in as arguments, sending goes out through callbacks.
//
// The request datagram:
//   offset  size  field
//        0     4  magic "IPXr"
//        4     6  the asker's node address
//       10     6  the node address of the sender asked
//       16     2  the socket, high byte first
//       18     4  first sequence number asked for, high byte first
//       22     4  which of first .. first + 31 are asked for: bit k is first + k
// One request asks for 32 numbers at most; the sender answers with the datagrams as first sent.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>

namespace machine::detail {

constexpr std::size_t IpxRequestBytes = 26;

struct IpxRequest {
    std::uint8_t Asker[6] = {};
    std::uint8_t Asked[6] = {};
    std::uint16_t Socket = 0;
    std::uint32_t First = 0;
    std::uint32_t Mask = 0;
};

void IpxSealRequest(const IpxRequest& request, std::uint8_t out[IpxRequestBytes]);
// True for a request of the right size and magic, both nodes of our kind and the asker not
// the sender asked, on `socket`, asking for something.
bool IpxOpenRequest(const std::uint8_t* data, std::size_t size, std::uint16_t socket, IpxRequest& out);

// The timings, in microseconds. A hop between two stations takes tens of microseconds; a
// ring's frame stalls for as long as a lost packet goes unnoticed, so the first repeat comes
// soon and later ones back off (a segment that is quiet on purpose costs a few repeats).
constexpr std::uint64_t IpxRepeatFirstMicros = 2000;
constexpr std::uint64_t IpxRepeatMostMicros = 200000;
// Repeats stop this long after the send: a link silent for longer has gone, not lost a packet.
constexpr std::uint64_t IpxRepeatForMicros = 3000000;
constexpr std::uint64_t IpxAskEveryMicros = 3000;
// A hole still open after this is given up: what was held behind it goes to the game.
constexpr std::uint64_t IpxGiveUpMicros = 1000000;
// Answers a station may owe at once; each packet it sends earns four more, and time a few.
constexpr int IpxAnswerBurst = 512;
// The same datagram is sent again at most this often, however many ask for it.
constexpr std::uint64_t IpxAnswerAgainMicros = 2000;

// What this process's station has sent again since its socket opened: answers to requests.
std::uint64_t IpxAnswersSent();

using IpxSendDatagram = void (*)(const std::uint8_t* data, std::size_t size, void* context);
// A packet handed to the game, with the game number its envelope carried.
using IpxDeliverPacket = void (*)(const std::uint8_t packet[33], std::uint32_t game, void* context);

// The last datagrams a station sent, by sequence number.
class IpxSentHistory {
  public:
    static constexpr int Room = 512;
    void Keep(std::uint32_t sequence, const std::uint8_t* datagram, std::size_t size);
    // The datagram sent as `sequence` and its size; nullptr when it is not kept (any more).
    const std::uint8_t* Find(std::uint32_t sequence, std::size_t& size) const;
    bool Newest(std::uint32_t& sequence) const;
    void Clear();

  private:
    struct Slot {
        bool Used = false;
        std::uint32_t Sequence = 0;
        std::uint8_t Size = 0;
        std::uint8_t Data[64] = {};
        std::uint64_t AnsweredAt = 0;
        bool Answered = false;
    };
    Slot Slots[Room];
    bool Any = false;
    std::uint32_t Last = 0;
    friend class IpxResend;
};

// The whole of it for one station.
class IpxResend {
  public:
    static constexpr int Senders = 32;
    // How far past a hole a sender's packets are kept in order: as far back as the sender
    // can answer. A station that reads late (a watcher that fell behind the ring, a busy
    // machine) meets a hole and the next few hundred of the sender's packets in one go, and
    // the answer comes after them all.
    static constexpr int Hold = IpxSentHistory::Room;
    // Packets held behind holes, of all senders: a late reader's whole backlog (sixteen
    // stations send 272 packets a frame; the host's buffer holds a few thousand).
    static constexpr int Line = 8192;

    void Start(const std::uint8_t ownNode[6], std::uint16_t socket, IpxSendDatagram send, void* context);
    void Clear();

    // This station sends `datagram` as `sequence` at `now`.
    void Sent(std::uint32_t sequence, const std::uint8_t* datagram, std::size_t size, std::uint64_t now);
    // A game packet heard for the first time (the duplicate filter let it through): handed to
    // `deliver` at once, or held until the holes before it are filled.
    void Heard(const std::uint8_t sender[6], std::uint32_t sequence, const std::uint8_t packet[33],
               std::uint32_t game, std::uint64_t now, IpxDeliverPacket deliver, void* context);
    // A request for this station's packets (already opened): answered from the history.
    void Asked(const IpxRequest& request, std::uint64_t now);
    // Whatever is due at `now`: requests, a repeat, holes given up.
    void Tend(std::uint64_t now, IpxDeliverPacket deliver, void* context);
    // Throws away what is held and gives up every hole (the game starts afresh).
    void DropHeld();
    // When Tend has something to do next (~0 when nothing waits).
    std::uint64_t NextDue() const;
    // Packets held behind holes now (at most Line): each may go to the game at any moment.
    int Held() const { return InLine; }

    std::uint64_t Answers() const { return AnswersSent; }
    std::uint64_t Repeats() const { return RepeatsSent; }
    std::uint64_t Requests() const { return RequestsSent; }

  private:
    struct Sender {
        bool Used = false;
        std::uint8_t Id[6] = {};
        std::uint64_t LastHeard = 0;
        std::uint32_t Expected = 0; // the lowest number not yet in
        std::bitset<Hold> Arrived;  // bit k: Expected + k is in (bit 0 never: it would not be Expected)
        std::uint64_t HoleSince = 0;
        std::uint64_t NextAsk = 0;
        std::uint32_t FarLast = 0; // a run of packets far ahead: the sender moved on
        int FarRun = 0;
    };
    // A packet that came after one that waits for a hole to be filled: the game gets packets
    // in the order they came, what was missing put back before the rest of its sender's.
    struct Queued {
        int From = -1; // the sender's entry; -1: nothing holds it
        std::uint32_t Sequence = 0;
        std::uint8_t Packet[33] = {};
        std::uint32_t Game = 0;
    };
    Sender* Find(const std::uint8_t id[6], IpxDeliverPacket deliver, void* context);
    void Queue(int from, std::uint32_t sequence, const std::uint8_t packet[33], std::uint32_t game,
               IpxDeliverPacket deliver, void* context);
    void Release(IpxDeliverPacket deliver, void* context);
    // Gives up the sender's holes: what came after them may go.
    void GiveUp(Sender& s);
    void Ask(Sender& s, std::uint64_t now);
    void Earn(std::uint64_t now, double tokens);
    // Something new was sent or heard at `now`: the silence that calls for a repeat starts.
    void Quiet(std::uint64_t now);
    bool Repeating() const;

    std::uint8_t Own[6] = {};
    std::uint16_t Socket = 0;
    IpxSendDatagram Send = nullptr;
    void* SendContext = nullptr;
    IpxSentHistory History;
    Sender Table[Senders];
    Queued Waiting[Line];
    int InLine = 0;
    std::uint64_t Clock = 0;
    double Budget = IpxAnswerBurst;
    std::uint64_t BudgetAt = 0;
    std::uint64_t LastSend = 0;
    std::uint64_t NextRepeat = 0;
    std::uint64_t RepeatGap = 0;
    std::uint64_t AnswersSent = 0, RepeatsSent = 0, RequestsSent = 0;
};

} // namespace machine::detail
