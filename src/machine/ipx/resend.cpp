/*
 * Puts numbered packets back in their senders' order and gets lost ones sent again. Heard compares
 * a packet's number with its sender's Expected; a gap makes Ask send a request, and the packet
 * waits in one line, shared by the senders, until the hole is filled or given up. For this
 * station's own packets, Sent files datagrams in History, from which Asked answers requests and
 * Tend repeats the newest. Start comes first: it sets the node and the send function. After that
 * Tend must run as time passes, at the latest when NextDue says, or holes hold up the line.
 */
#include "machine/ipx/detail/resend.h"

#include <cstring>

#include "machine/ipx/detail/envelope.h"

namespace machine::detail {

namespace {

constexpr std::uint8_t RequestMagic[4] = {'I', 'P', 'X', 'r'};
// Answers earned per second of time, besides the two per packet sent.
constexpr double AnswersPerMicro = 100e-6;

void Put32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

std::uint32_t Get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

int SlotOf(std::uint32_t sequence, int room) {
    return static_cast<int>(sequence % static_cast<std::uint32_t>(room));
}

} // namespace

void IpxSealRequest(const IpxRequest& request, std::uint8_t out[IpxRequestBytes]) {
    std::memcpy(out, RequestMagic, 4);
    std::memcpy(out + 4, request.Asker, 6);
    std::memcpy(out + 10, request.Asked, 6);
    out[16] = static_cast<std::uint8_t>(request.Socket >> 8);
    out[17] = static_cast<std::uint8_t>(request.Socket);
    Put32(out + 18, request.First);
    Put32(out + 22, request.Mask);
}

bool IpxOpenRequest(const std::uint8_t* data, std::size_t size, std::uint16_t socket, IpxRequest& out) {
    if (data == nullptr || size != IpxRequestBytes || std::memcmp(data, RequestMagic, 4) != 0) return false;
    if (!IpxNodeIsLocal(data + 4) || !IpxNodeIsLocal(data + 10) || std::memcmp(data + 4, data + 10, 6) == 0)
        return false;
    if ((data[16] << 8 | data[17]) != socket) return false;
    // Bit k of the mask asks for number First + k, so an empty mask asks for nothing.
    const std::uint32_t mask = Get32(data + 22);
    if (mask == 0) return false;
    std::memcpy(out.Asker, data + 4, 6);
    std::memcpy(out.Asked, data + 10, 6);
    out.Socket = socket;
    out.First = Get32(data + 18);
    out.Mask = mask;
    return true;
}

void IpxSentHistory::Keep(std::uint32_t sequence, const std::uint8_t* datagram, std::size_t size) {
    if (size > sizeof Slots[0].Data) return;
    Slot& s = Slots[SlotOf(sequence, Room)];
    // Clearing the slot also forgets when its former datagram was answered, which would otherwise
    // hold back the first answer for this one.
    s = {};
    s.Used = true;
    s.Sequence = sequence;
    s.Size = static_cast<std::uint8_t>(size);
    std::memcpy(s.Data, datagram, size);
    Any = true;
    Last = sequence;
}

const std::uint8_t* IpxSentHistory::Find(std::uint32_t sequence, std::size_t& size) const {
    const Slot& s = Slots[SlotOf(sequence, Room)];
    // Numbers a multiple of Room apart share a slot, so the stored number tells whether this one
    // has been overwritten.
    if (!s.Used || s.Sequence != sequence) return nullptr;
    size = s.Size;
    return s.Data;
}

bool IpxSentHistory::Newest(std::uint32_t& sequence) const {
    sequence = Last;
    return Any;
}

void IpxSentHistory::Clear() {
    for (Slot& s : Slots) s.Used = false;
    Any = false;
}

void IpxResend::Start(const std::uint8_t ownNode[6], std::uint16_t socket, IpxSendDatagram send,
                      void* context) {
    Clear();
    std::memcpy(Own, ownNode, 6);
    Socket = socket;
    Send = send;
    SendContext = context;
}

// Packets still in line are dropped undelivered. The node, socket and send function stay. The
// repeat times may stay too, because Repeating is false while History is empty.
void IpxResend::Clear() {
    History.Clear();
    for (Sender& s : Table) s.Used = false;
    InLine = 0;
    Clock = 0;
    Budget = IpxAnswerBurst;
    BudgetAt = 0;
    LastSend = 0;
    AnswersSent = RepeatsSent = RequestsSent = 0;
}

// Budget counts the answers Asked may send. At 0.0001 per microsecond, 10000 microseconds earn
// one; the cap keeps a long silence from saving up more than IpxAnswerBurst.
void IpxResend::Earn(std::uint64_t now, double tokens) {
    if (now > BudgetAt) Budget += static_cast<double>(now - BudgetAt) * AnswersPerMicro;
    BudgetAt = now;
    Budget += tokens;
    if (Budget > IpxAnswerBurst) Budget = IpxAnswerBurst;
}

// Starts the repeat schedule over at its shortest gap. Sending does this, and so does hearing
// another station, so repeats go out only when both have paused.
void IpxResend::Quiet(std::uint64_t now) {
    RepeatGap = IpxRepeatFirstMicros;
    NextRepeat = now + RepeatGap;
}

// Repeats end once the next one would fall more than IpxRepeatForMicros after the last packet
// sent.
bool IpxResend::Repeating() const {
    std::uint32_t newest = 0;
    return History.Newest(newest) && NextRepeat <= LastSend + IpxRepeatForMicros;
}

void IpxResend::Sent(std::uint32_t sequence, const std::uint8_t* datagram, std::size_t size,
                     std::uint64_t now) {
    History.Keep(sequence, datagram, size);
    Earn(now, 4);
    LastSend = now;
    Quiet(now);
}

// Returns the sender's entry, or a reset one, taken from an unused entry or else from the sender
// heard longest ago. Heard must then set Used and Expected, and must find out beforehand whether
// the sender was known.
IpxResend::Sender* IpxResend::Find(const std::uint8_t id[6], IpxDeliverPacket deliver, void* context) {
    ++Clock;
    Sender* oldest = &Table[0];
    for (Sender& s : Table) {
        if (s.Used && std::memcmp(s.Id, id, 6) == 0) {
            s.LastHeard = Clock;
            return &s;
        }
        if (!s.Used || (oldest->Used && s.LastHeard < oldest->LastHeard)) oldest = &s;
    }
    // A sender pushed out gives up its holes: nothing waits for a sender no longer kept.
    const int index = static_cast<int>(oldest - Table);
    // Without this the old sender's packets would be measured against the new sender's Expected,
    // since they name the entry by index.
    for (int k = 0; k < InLine; ++k)
        if (Waiting[k].From == index) Waiting[k].From = -1;
    Release(deliver, context);
    *oldest = Sender{};
    std::memcpy(oldest->Id, id, 6);
    oldest->LastHeard = Clock;
    return oldest;
}

// Bit k of Arrived stands for number Expected + k. With Expected 10 and 12 and 14 in, bits 2 and 4
// are set; five shifts empty the set and Expected becomes 15. The caller runs Release afterwards
// to let the freed packets out.
void IpxResend::GiveUp(Sender& s) {
    while (s.Arrived.any()) {
        ++s.Expected;
        s.Arrived >>= 1;
    }
    s.HoleSince = 0;
}

// Delivers from the front up to the first packet that still has a hole before it. Packets of other
// senders behind that one wait too, which keeps the order across senders. `deliver` must not call
// back into this object, as the line is closed up only after the loop.
void IpxResend::Release(IpxDeliverPacket deliver, void* context) {
    int done = 0;
    while (done < InLine) {
        const Queued& q = Waiting[done];
        // The signed difference keeps working when numbers wrap: 2 against an Expected of
        // 0xFFFFFFFF gives 3, still ahead.
        if (q.From >= 0 && static_cast<std::int32_t>(q.Sequence - Table[q.From].Expected) >= 0) break;
        deliver(q.Packet, q.Game, context);
        ++done;
    }
    if (done == 0) return;
    std::memmove(Waiting, Waiting + done, static_cast<std::size_t>(InLine - done) * sizeof Waiting[0]);
    InLine -= done;
}

void IpxResend::Queue(int from, std::uint32_t sequence, const std::uint8_t packet[33], std::uint32_t game,
                      IpxDeliverPacket deliver, void* context) {
    // Nothing is in line and no hole lies before this packet, so it can go straight out. Heard has
    // already moved Expected past a packet that came in turn.
    if (InLine == 0 && (from < 0 || static_cast<std::int32_t>(sequence - Table[from].Expected) < 0)) {
        deliver(packet, game, context);
        return;
    }
    if (InLine == Line) {
        // Full: the hole at the front is given up.
        if (Waiting[0].From >= 0) GiveUp(Table[Waiting[0].From]);
        Release(deliver, context);
        if (InLine == Line) {
            deliver(Waiting[0].Packet, Waiting[0].Game, context);
            Waiting[0].From = -1;
            Release(deliver, context);
        }
    }
    // Before the first packet its sender sent after it, or at the end.
    int at = InLine;
    // Own packets (from -1) go to the end. With A14, B3 in line, a late A12 goes in before A14 and
    // so also before B3.
    if (from >= 0)
        for (int k = 0; k < InLine; ++k)
            if (Waiting[k].From == from && static_cast<std::int32_t>(Waiting[k].Sequence - sequence) > 0) {
                at = k;
                break;
            }
    std::memmove(Waiting + at + 1, Waiting + at, static_cast<std::size_t>(InLine - at) * sizeof Waiting[0]);
    Waiting[at].From = from;
    Waiting[at].Sequence = sequence;
    std::memcpy(Waiting[at].Packet, packet, 33);
    Waiting[at].Game = game;
    ++InLine;
    Release(deliver, context);
}

void IpxResend::Ask(Sender& s, std::uint64_t now) {
    // The numbers missing between the first hole and the newest that came, 32 at most.
    IpxRequest r;
    std::memcpy(r.Asker, Own, 6);
    std::memcpy(r.Asked, s.Id, 6);
    r.Socket = Socket;
    r.First = s.Expected;
    // With Expected 10 and 11 and 13 in, bits 1 and 3 are set and newest is 3; bits 0 and 2 are
    // missing, so Mask is 5 and asks for 10 and 12.
    int newest = 0;
    for (int k = 1; k < Hold; ++k)
        if (s.Arrived[static_cast<std::size_t>(k)]) newest = k;
    for (int k = 0; k < 32 && k < newest; ++k)
        if (!s.Arrived[static_cast<std::size_t>(k)]) r.Mask |= std::uint32_t{1} << k;
    // Set before the return below, so that Tend keeps its pace even when no request goes out.
    s.NextAsk = now + IpxAskEveryMicros;
    if (r.Mask == 0 || !Send) return;
    std::uint8_t wire[IpxRequestBytes];
    IpxSealRequest(r, wire);
    Send(wire, sizeof wire, SendContext);
    ++RequestsSent;
}

// Duplicates are not detected here: a number behind Expected is delivered as a late packet.
// Repeats and answers carry their old number, so the caller must pass in each number of a sender
// once.
void IpxResend::Heard(const std::uint8_t sender[6], std::uint32_t sequence, const std::uint8_t packet[33],
                      std::uint32_t game, std::uint64_t now, IpxDeliverPacket deliver, void* context) {
    // This station's own packets are never lost and come after everything it heard before.
    if (std::memcmp(sender, Own, 6) == 0) {
        Queue(-1, sequence, packet, game, deliver, context);
        return;
    }
    Quiet(now);
    bool known = false;
    // Looked up before Find, which may hand back another sender's former entry.
    for (const Sender& s : Table) known = known || (s.Used && std::memcmp(s.Id, sender, 6) == 0);
    Sender& s = *Find(sender, deliver, context);
    const int from = static_cast<int>(&s - Table);
    if (!known) {
        s.Used = true;
        // Joined where it stands: what a sender said before this station heard it belongs to
        // before (a join's offers handed over late would be taken for new ones).
        s.Expected = sequence;
    }
    const std::int32_t ahead = static_cast<std::int32_t>(sequence - s.Expected);
    if (ahead >= Hold) {
        // Far ahead: a stranger with a real station's address, or a sender this station lost
        // touch with. Neither may hold anything up; a run of them means the sender really
        // is there.
        s.FarRun = s.FarRun > 0 && sequence == s.FarLast + 1 ? s.FarRun + 1 : 1;
        s.FarLast = sequence;
        deliver(packet, game, context);
        if (s.FarRun >= 4) {
            // Arrived is counted from Expected, so it has to be emptied before Expected jumps.
            GiveUp(s);
            s.Expected = sequence + 1;
            s.FarRun = 0;
            Release(deliver, context);
        }
        return;
    }
    s.FarRun = 0;
    // With Expected 10 and 11 and 12 waiting, the arrival of 10 moves Expected to 13 and empties
    // Arrived; Queue then puts 10 before 11 and all three go out.
    if (ahead == 0) {
        ++s.Expected;
        s.Arrived >>= 1;
        while (s.Arrived[0]) {
            ++s.Expected;
            s.Arrived >>= 1;
        }
        // If another hole remains, HoleSince keeps its old time, so the wait is not extended by
        // each hole filled.
        if (s.Arrived.none()) s.HoleSince = 0;
    } else if (ahead > 0) {
        s.Arrived.set(static_cast<std::size_t>(ahead));
        if (s.HoleSince == 0) {
            // 0 means "no hole", so a hole opened at time 0 is noted as 1. The first request goes
            // out at once; later ones come from Tend.
            s.HoleSince = now ? now : 1;
            Ask(s, now);
        }
    }
    // Behind what is in (ahead < 0): late, after its hole was given up; new all the same.
    Queue(from, sequence, packet, game, deliver, context);
}

void IpxResend::Asked(const IpxRequest& request, std::uint64_t now) {
    if (std::memcmp(request.Asked, Own, 6) != 0 || !Send) return;
    Earn(now, 0);
    for (int k = 0; k < 32; ++k) {
        if (!(request.Mask & (std::uint32_t{1} << k))) continue;
        const std::uint32_t sequence = request.First + static_cast<std::uint32_t>(k);
        IpxSentHistory::Slot& slot = History.Slots[SlotOf(sequence, IpxSentHistory::Room)];
        if (!slot.Used || slot.Sequence != sequence) continue;
        // Stations that miss the same packet ask for it at nearly the same time; one answer within
        // IpxAnswerAgainMicros serves them.
        if (slot.Answered && now - slot.AnsweredAt < IpxAnswerAgainMicros) continue;
        // With the budget used up the remaining numbers go unanswered, and a later request can ask
        // for them again.
        if (Budget < 1) return;
        Budget -= 1;
        slot.Answered = true;
        slot.AnsweredAt = now;
        Send(slot.Data, slot.Size, SendContext);
        ++AnswersSent;
    }
}

void IpxResend::Tend(std::uint64_t now, IpxDeliverPacket deliver, void* context) {
    bool gaveUp = false;
    for (Sender& s : Table) {
        // Expected itself is always missing, so a set bit in Arrived means there is a hole before
        // it.
        if (!s.Used || s.Arrived.none()) continue;
        if (now - s.HoleSince >= IpxGiveUpMicros) {
            GiveUp(s);
            gaveUp = true;
        } else if (now >= s.NextAsk) {
            Ask(s, now);
        }
    }
    if (gaveUp) Release(deliver, context);
    // A lost last packet leaves no hole for its receivers to see until a higher number comes.
    // Repeating the newest one shows them what they miss; the gap doubles each time up to
    // IpxRepeatMostMicros.
    if (Repeating() && now >= NextRepeat) {
        std::uint32_t newest = 0;
        std::size_t size = 0;
        const std::uint8_t* data = History.Newest(newest) ? History.Find(newest, size) : nullptr;
        if (data && Send) {
            Send(data, size, SendContext);
            ++RepeatsSent;
            RepeatGap = RepeatGap * 2 > IpxRepeatMostMicros ? IpxRepeatMostMicros : RepeatGap * 2;
            NextRepeat = now + RepeatGap;
        }
    }
}

// Throws the line away undelivered. GiveUp still moves Expected past the dropped numbers, so they
// are not asked for again; History and the budget are left alone.
void IpxResend::DropHeld() {
    for (Sender& s : Table)
        if (s.Used) GiveUp(s);
    InLine = 0;
}

// The earliest time at which Tend has something to do: a request, a hole to give up or a repeat.
// It is the highest 64-bit value when nothing is due, and may already lie in the past.
std::uint64_t IpxResend::NextDue() const {
    std::uint64_t next = ~std::uint64_t{0};
    for (const Sender& s : Table) {
        if (!s.Used || s.Arrived.none()) continue;
        const std::uint64_t giveUp = s.HoleSince + IpxGiveUpMicros;
        const std::uint64_t t = s.NextAsk < giveUp ? s.NextAsk : giveUp;
        if (t < next) next = t;
    }
    if (Repeating() && NextRepeat < next) next = NextRepeat;
    return next;
}

} // namespace machine::detail
