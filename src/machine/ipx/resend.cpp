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

void IpxResend::Clear() {
    History.Clear();
    for (Sender& s : Table) s.Used = false;
    Clock = 0;
    Budget = IpxAnswerBurst;
    BudgetAt = 0;
    LastSend = 0;
    AnswersSent = RepeatsSent = RequestsSent = 0;
}

void IpxResend::Earn(std::uint64_t now, double tokens) {
    if (now > BudgetAt) Budget += static_cast<double>(now - BudgetAt) * AnswersPerMicro;
    BudgetAt = now;
    Budget += tokens;
    if (Budget > IpxAnswerBurst) Budget = IpxAnswerBurst;
}

void IpxResend::Quiet(std::uint64_t now) {
    RepeatGap = IpxRepeatFirstMicros;
    NextRepeat = now + RepeatGap;
}

bool IpxResend::Repeating() const {
    std::uint32_t newest = 0;
    return History.Newest(newest) && NextRepeat <= LastSend + IpxRepeatForMicros;
}

void IpxResend::Sent(std::uint32_t sequence, const std::uint8_t* datagram, std::size_t size,
                     std::uint64_t now) {
    History.Keep(sequence, datagram, size);
    Earn(now, 2);
    LastSend = now;
    Quiet(now);
}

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
    // A sender pushed out gives up what it held: nothing waits for a sender no longer kept.
    if (oldest->Used) ReleaseAll(*oldest, deliver, context);
    *oldest = Sender{};
    std::memcpy(oldest->Id, id, 6);
    oldest->LastHeard = Clock;
    return oldest;
}

void IpxResend::Drain(Sender& s, IpxDeliverPacket deliver, void* context) {
    for (;;) {
        Held& h = s.Slots[SlotOf(s.Expected, Hold)];
        if (!h.Used || h.Sequence != s.Expected) break;
        deliver(h.Packet, context);
        h.Used = false;
        --s.HeldCount;
        ++s.Expected;
    }
}

void IpxResend::ReleaseAll(Sender& s, IpxDeliverPacket deliver, void* context) {
    const std::uint32_t from = s.Expected;
    for (int k = 0; k < Hold && s.HeldCount > 0; ++k) {
        const std::uint32_t sequence = from + static_cast<std::uint32_t>(k);
        Held& h = s.Slots[SlotOf(sequence, Hold)];
        if (!h.Used || h.Sequence != sequence) continue;
        deliver(h.Packet, context);
        h.Used = false;
        --s.HeldCount;
        s.Expected = sequence + 1;
    }
    s.HeldCount = 0;
    s.HoleSince = 0;
}

void IpxResend::Ask(Sender& s, std::uint64_t now) {
    // The numbers missing between what the game has and the newest held, 32 at most.
    int highest = 0;
    for (int k = 1; k < Hold; ++k) {
        const std::uint32_t sequence = s.Expected + static_cast<std::uint32_t>(k);
        const Held& h = s.Slots[SlotOf(sequence, Hold)];
        if (h.Used && h.Sequence == sequence) highest = k;
    }
    IpxRequest r;
    std::memcpy(r.Asker, Own, 6);
    std::memcpy(r.Asked, s.Id, 6);
    r.Socket = Socket;
    r.First = s.Expected;
    for (int k = 0; k < highest && k < 32; ++k) {
        const std::uint32_t sequence = s.Expected + static_cast<std::uint32_t>(k);
        const Held& h = s.Slots[SlotOf(sequence, Hold)];
        if (!h.Used || h.Sequence != sequence) r.Mask |= std::uint32_t{1} << k;
    }
    s.NextAsk = now + IpxAskEveryMicros;
    if (r.Mask == 0 || !Send) return;
    std::uint8_t wire[IpxRequestBytes];
    IpxSealRequest(r, wire);
    Send(wire, sizeof wire, SendContext);
    ++RequestsSent;
}

void IpxResend::Heard(const std::uint8_t sender[6], std::uint32_t sequence, const std::uint8_t packet[33],
                      std::uint64_t now, IpxDeliverPacket deliver, void* context) {
    // This station's own packets are handed over as it sends them: in order, never lost.
    if (std::memcmp(sender, Own, 6) == 0) {
        deliver(packet, context);
        return;
    }
    Quiet(now);
    bool known = false;
    for (const Sender& s : Table) known = known || (s.Used && std::memcmp(s.Id, sender, 6) == 0);
    Sender& s = *Find(sender, deliver, context);
    if (!known) {
        s.Used = true;
        // Senders count from 1: one heard first a few packets into its stream has just begun,
        // and what it sent before is asked for like any hole. Anything later is joined where
        // it stands: what the sender said long ago is over.
        s.Expected = sequence != 0 && sequence <= static_cast<std::uint32_t>(Hold) ? 1 : sequence;
    }
    const std::int32_t ahead = static_cast<std::int32_t>(sequence - s.Expected);
    if (ahead < 0) {
        // Behind what the game has: a late arrival after a hole was given up. Its place in the
        // sender's order is past; the packet itself is new.
        deliver(packet, context);
        return;
    }
    if (ahead >= Hold) {
        // Far ahead: a stranger with a real station's address, or a sender this station lost
        // touch with. Neither may hold the sender's packets up; a run of them means the
        // sender really is there.
        s.FarRun = s.FarRun > 0 && sequence == s.FarLast + 1 ? s.FarRun + 1 : 1;
        s.FarLast = sequence;
        deliver(packet, context);
        if (s.FarRun >= 4) {
            ReleaseAll(s, deliver, context);
            s.Expected = sequence + 1;
            s.FarRun = 0;
        }
        return;
    }
    s.FarRun = 0;
    if (ahead == 0) {
        deliver(packet, context);
        ++s.Expected;
        Drain(s, deliver, context);
        // A hole left behind this one was in the same request; it is asked again in time.
        if (s.HeldCount == 0) s.HoleSince = 0;
        return;
    }
    Held& h = s.Slots[SlotOf(sequence, Hold)];
    if (h.Used && h.Sequence == sequence) return;
    h.Used = true;
    h.Sequence = sequence;
    std::memcpy(h.Packet, packet, 33);
    ++s.HeldCount;
    if (s.HoleSince == 0) {
        s.HoleSince = now ? now : 1;
        Ask(s, now);
    }
}

void IpxResend::Asked(const IpxRequest& request, std::uint64_t now) {
    if (std::memcmp(request.Asked, Own, 6) != 0 || !Send) return;
    Earn(now, 0);
    for (int k = 0; k < 32; ++k) {
        if (!(request.Mask & (std::uint32_t{1} << k))) continue;
        const std::uint32_t sequence = request.First + static_cast<std::uint32_t>(k);
        IpxSentHistory::Slot& slot = History.Slots[SlotOf(sequence, IpxSentHistory::Room)];
        if (!slot.Used || slot.Sequence != sequence) continue;
        if (slot.Answered && now - slot.AnsweredAt < IpxAnswerAgainMicros) continue;
        if (Budget < 1) return;
        Budget -= 1;
        slot.Answered = true;
        slot.AnsweredAt = now;
        Send(slot.Data, slot.Size, SendContext);
        ++AnswersSent;
    }
}

void IpxResend::Tend(std::uint64_t now, IpxDeliverPacket deliver, void* context) {
    for (Sender& s : Table) {
        if (!s.Used || s.HeldCount == 0) continue;
        if (now - s.HoleSince >= IpxGiveUpMicros) {
            ReleaseAll(s, deliver, context);
        } else if (now >= s.NextAsk) {
            Ask(s, now);
        }
    }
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

std::uint64_t IpxResend::NextDue() const {
    std::uint64_t next = ~std::uint64_t{0};
    for (const Sender& s : Table) {
        if (!s.Used || s.HeldCount == 0) continue;
        const std::uint64_t giveUp = s.HoleSince + IpxGiveUpMicros;
        const std::uint64_t t = s.NextAsk < giveUp ? s.NextAsk : giveUp;
        if (t < next) next = t;
    }
    if (Repeating() && NextRepeat < next) next = NextRepeat;
    return next;
}

} // namespace machine::detail
