// Getting lost datagrams back: the request datagram, the order a sender's packets reach the
// game in, the answers a station gives and the repeats of its last packet.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "machine/ipx/detail/envelope.h"
#include "machine/ipx/detail/resend.h"

using namespace machine::detail;

namespace {

constexpr std::uint16_t Socket = 0x4321;
const std::uint8_t Me[6] = {0x02, 1, 1, 1, 1, 1};
const std::uint8_t Peer[6] = {0x06, 2, 2, 2, 2, 2};
const std::uint8_t Other[6] = {0x0A, 3, 3, 3, 3, 3};

// A station's resend rules with what it sends and what it hands to the game written down.
struct Bench {
    IpxResend Rules;
    std::vector<std::vector<std::uint8_t>> Sent;
    std::vector<int> Delivered; // the first data byte of each packet handed over

    Bench() { Rules.Start(Me, Socket, Record, this); }
    static void Record(const std::uint8_t* data, std::size_t size, void* self) {
        static_cast<Bench*>(self)->Sent.emplace_back(data, data + size);
    }
    static void Take(const std::uint8_t packet[33], std::uint32_t game, void* self) {
        // Held or not, a packet keeps the game its envelope named.
        EXPECT_EQ(game, 1000u + packet[30]);
        static_cast<Bench*>(self)->Delivered.push_back(packet[30]);
    }
    void Hear(const std::uint8_t* from, std::uint32_t sequence, std::uint64_t now) {
        std::uint8_t packet[33] = {};
        packet[30] = static_cast<std::uint8_t>(sequence);
        Rules.Heard(from, sequence, packet, 1000u + packet[30], now, Take, this);
    }
    void Tend(std::uint64_t now) { Rules.Tend(now, Take, this); }
    // This station sends packet `sequence` (its first data byte the number).
    void Send(std::uint32_t sequence, std::uint64_t now) {
        std::uint8_t packet[33] = {}, wire[IpxDatagramBytes];
        packet[30] = static_cast<std::uint8_t>(sequence);
        IpxSeal(Me, 0, sequence, packet, wire);
        Rules.Sent(sequence, wire, sizeof wire, now);
    }
    // The requests sent so far, opened.
    std::vector<IpxRequest> Requests() const {
        std::vector<IpxRequest> out;
        for (const auto& d : Sent) {
            IpxRequest r;
            if (IpxOpenRequest(d.data(), d.size(), Socket, r)) out.push_back(r);
        }
        return out;
    }
    // The sequence numbers of the game datagrams sent so far (answers and repeats).
    std::vector<std::uint32_t> Datagrams() const {
        std::vector<std::uint32_t> out;
        // The sequence number is the envelope's last field, high byte first.
        constexpr std::size_t At = IpxEnvelopeBytes - 4;
        for (const auto& d : Sent)
            if (d.size() == IpxDatagramBytes)
                out.push_back(static_cast<std::uint32_t>(d[At] << 24 | d[At + 1] << 16 | d[At + 2] << 8 | d[At + 3]));
        return out;
    }
};

IpxRequest Asking(const std::uint8_t* asker, const std::uint8_t* asked, std::uint32_t first,
                  std::uint32_t mask) {
    IpxRequest r;
    std::memcpy(r.Asker, asker, 6);
    std::memcpy(r.Asked, asked, 6);
    r.Socket = Socket;
    r.First = first;
    r.Mask = mask;
    return r;
}

} // namespace

TEST(IpxResendRequest, IsReadBackAsWrittenAndOnlyWhenWellFormed) {
    std::uint8_t wire[IpxRequestBytes];
    IpxSealRequest(Asking(Peer, Me, 0xFFFFFFF0u, 0x80000001u), wire);
    IpxRequest r;
    ASSERT_TRUE(IpxOpenRequest(wire, sizeof wire, Socket, r));
    EXPECT_EQ(0, std::memcmp(r.Asker, Peer, 6));
    EXPECT_EQ(0, std::memcmp(r.Asked, Me, 6));
    EXPECT_EQ(0xFFFFFFF0u, r.First);
    EXPECT_EQ(0x80000001u, r.Mask);

    struct Case {
        const char* What;
        std::size_t Size;
        int At;
        std::uint8_t Value;
    };
    const Case refused[] = {
        {"one byte short", IpxRequestBytes - 1, -1, 0},
        {"one byte long", IpxRequestBytes + 1, -1, 0},
        {"another magic", IpxRequestBytes, 3, 'u'},
        {"an asker that is a group", IpxRequestBytes, 4, 0x03},
        {"asking a sender that is not of our kind", IpxRequestBytes, 10, 0x00},
        {"another socket", IpxRequestBytes, 17, 0x22},
        {"asking for nothing", IpxRequestBytes, -2, 0},
        {"asking itself", IpxRequestBytes, -3, 0},
    };
    for (const Case& c : refused) {
        std::uint8_t bad[IpxRequestBytes + 1] = {};
        IpxSealRequest(Asking(Peer, Me, 7, 1), bad);
        if (c.At >= 0) bad[c.At] = c.Value;
        if (c.At == -2) IpxSealRequest(Asking(Peer, Me, 7, 0), bad);
        if (c.At == -3) IpxSealRequest(Asking(Me, Me, 7, 1), bad);
        EXPECT_FALSE(IpxOpenRequest(bad, c.Size, Socket, r)) << c.What;
    }
}

TEST(IpxResendOrder, APacketBehindAHoleWaitsForItAndTheHoleIsAskedFor) {
    Bench b;
    b.Hear(Peer, 1, 1000);
    b.Hear(Peer, 2, 1010);
    b.Hear(Peer, 4, 1020); // 3 lost
    b.Hear(Peer, 6, 1030); // 5 lost
    EXPECT_EQ((std::vector<int>{1, 2}), b.Delivered);
    auto asked = b.Requests();
    ASSERT_EQ(1u, asked.size()); // at once, on the first hole
    EXPECT_EQ(0, std::memcmp(asked[0].Asked, Peer, 6));
    EXPECT_EQ(0, std::memcmp(asked[0].Asker, Me, 6));
    EXPECT_EQ(3u, asked[0].First);

    // Not yet answered: asked again after a while, for both holes.
    b.Tend(1020 + IpxAskEveryMicros - 1);
    EXPECT_EQ(1u, b.Requests().size());
    b.Tend(1020 + IpxAskEveryMicros);
    asked = b.Requests();
    ASSERT_EQ(2u, asked.size());
    EXPECT_EQ(3u, asked[1].First);
    EXPECT_EQ(0b101u, asked[1].Mask);

    b.Hear(Peer, 3, 5000);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), b.Delivered);
    b.Hear(Peer, 5, 5100);
    b.Hear(Peer, 7, 5200);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 7}), b.Delivered);
    // Nothing left to ask for.
    const auto before = b.Requests().size();
    b.Tend(900000);
    EXPECT_EQ(before, b.Requests().size());
}

TEST(IpxResendOrder, AHoleNeverFilledIsGivenUpAndWhatWaitedGoesOnInOrder) {
    Bench b;
    b.Hear(Peer, 1, 100);
    b.Hear(Peer, 3, 200);
    b.Hear(Peer, 4, 300);
    b.Hear(Other, 1, 400); // came after the hole: it waits too, so the order stays as it came
    EXPECT_EQ((std::vector<int>{1}), b.Delivered);
    b.Tend(200 + IpxGiveUpMicros - 1);
    EXPECT_EQ(1u, b.Delivered.size());
    b.Tend(200 + IpxGiveUpMicros);
    EXPECT_EQ((std::vector<int>{1, 3, 4, 1}), b.Delivered);
    b.Hear(Peer, 2, 2000000); // late: new all the same, handed over
    b.Hear(Peer, 5, 2000001);
    EXPECT_EQ((std::vector<int>{1, 3, 4, 1, 2, 5}), b.Delivered);
}

TEST(IpxResendOrder, WhatFillsAHoleGoesBeforeItsSendersLaterPacketsNotBeforeOthers) {
    // Arrivals: peer 1, other 1, peer 3, other 2, other 4, (peer 2 and other 3 lost), then the
    // two answers, other's first. The game sees them as if nothing had been lost.
    Bench b;
    b.Hear(Peer, 1, 10);
    b.Hear(Other, 1, 20);
    b.Hear(Peer, 3, 30);
    b.Hear(Other, 2, 40);
    b.Hear(Other, 4, 50);
    b.Hear(Me, 7, 60); // sent after all of that
    EXPECT_EQ((std::vector<int>{1, 1}), b.Delivered);
    b.Hear(Other, 3, 70);
    EXPECT_EQ((std::vector<int>{1, 1}), b.Delivered); // the peer's hole comes first
    b.Hear(Peer, 2, 80);
    EXPECT_EQ((std::vector<int>{1, 1, 2, 3, 2, 3, 4, 7}), b.Delivered);
}

TEST(IpxResendOrder, ASenderIsFirstHeardWhereItStandsAndWhatCameBeforeIsNotAskedFor) {
    Bench b;
    b.Hear(Peer, 3, 100);
    b.Hear(Peer, 4, 200);
    b.Hear(Peer, 2, 300); // a late one from before: new to this station, handed over
    EXPECT_EQ((std::vector<int>{3, 4, 2}), b.Delivered);
    EXPECT_TRUE(b.Requests().empty());
}

TEST(IpxResendOrder, NumbersFarAheadUnderARealSendersAddressHoldNothingUp) {
    Bench b;
    for (std::uint32_t k = 1; k <= 10; ++k) b.Hear(Peer, k, k);
    b.Hear(Peer, 100000, 20); // a stranger's, twice
    b.Hear(Peer, 200000, 21);
    b.Hear(Peer, 11, 30);
    b.Hear(Peer, 13, 31);
    b.Hear(Peer, 12, 32);
    const std::vector<int> wanted{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 100000 & 0xFF, 200000 & 0xFF, 11, 12, 13};
    EXPECT_EQ(wanted, b.Delivered);
}

// A station that reads late (a watcher that fell behind the ring) meets a hole and then the
// sender's next few hundred packets, and other senders', before the answer: what it hands
// over keeps each sender's order, the missing one in its place.
TEST(IpxResendOrder, ALateReadersBacklogWaitsInOrderForTheAnswerThatComesAfterIt) {
    Bench b;
    b.Hear(Peer, 1, 1);
    for (std::uint32_t k = 3; k <= 300; ++k) {
        b.Hear(Peer, k, 10 + k);
        b.Hear(Other, k, 10 + k);
    }
    EXPECT_EQ((std::vector<int>{1}), b.Delivered);
    b.Hear(Peer, 2, 900);
    ASSERT_EQ(b.Delivered.size(), 1u + 1u + 2u * 298u);
    std::vector<int> wanted{1, 2};
    for (std::uint32_t k = 3; k <= 300; ++k) {
        wanted.push_back(static_cast<std::uint8_t>(k));
        wanted.push_back(static_cast<std::uint8_t>(k));
    }
    EXPECT_EQ(wanted, b.Delivered);
}

TEST(IpxResendOrder, OwnPacketsAreHandedOverAsTheyCome) {
    Bench b;
    b.Hear(Me, 5, 1);
    b.Hear(Me, 9, 2);
    EXPECT_EQ((std::vector<int>{5, 9}), b.Delivered);
    EXPECT_TRUE(b.Sent.empty());
}

TEST(IpxResendAnswers, WhatIsKeptIsSentAgainOnceAMomentForWhoeverAsks) {
    Bench b;
    for (std::uint32_t k = 1; k <= 600; ++k) b.Send(k, k);
    b.Rules.Asked(Asking(Peer, Me, 598, 0b111), 1000); // 598, 599, 600
    EXPECT_EQ((std::vector<std::uint32_t>{598, 599, 600}), b.Datagrams());
    // The same numbers from someone else just after: one answer serves every station.
    b.Rules.Asked(Asking(Other, Me, 599, 0b11), 1000 + IpxAnswerAgainMicros - 1);
    EXPECT_EQ(3u, b.Datagrams().size());
    b.Rules.Asked(Asking(Other, Me, 599, 0b11), 1000 + IpxAnswerAgainMicros);
    EXPECT_EQ(5u, b.Datagrams().size());
    // No longer kept (only the last 512 are), or never sent, or another station's.
    b.Rules.Asked(Asking(Peer, Me, 80, 1), 10000);
    b.Rules.Asked(Asking(Peer, Me, 601, 0xFFFFFFFFu), 10000);
    b.Rules.Asked(Asking(Peer, Other, 598, 0b111), 10000);
    EXPECT_EQ(5u, b.Datagrams().size());
    // The datagram as first sent, byte for byte.
    std::uint8_t packet[33] = {}, wire[IpxDatagramBytes];
    packet[30] = static_cast<std::uint8_t>(600);
    IpxSeal(Me, 0, 600, packet, wire);
    EXPECT_EQ(std::vector<std::uint8_t>(wire, wire + sizeof wire), b.Sent[2]);
}

TEST(IpxResendAnswers, AStrangerAskingWithoutEndGetsAFewAnswersNotAFlood) {
    Bench b;
    for (std::uint32_t k = 1; k <= 512; ++k) b.Send(k, 0);
    // A second's worth of requests for 32 packets each, ten thousand of them.
    for (int r = 0; r < 10000; ++r)
        b.Rules.Asked(Asking(Other, Me, 1 + static_cast<std::uint32_t>(r % 16) * 32, 0xFFFFFFFFu),
                      static_cast<std::uint64_t>(r) * 100);
    // The burst (what the sends earned is capped by it) and a hundred for the second: far
    // fewer than the 320 000 asked.
    EXPECT_LE(b.Datagrams().size(), static_cast<std::size_t>(IpxAnswerBurst + 100 + 1));
    EXPECT_GE(b.Datagrams().size(), static_cast<std::size_t>(IpxAnswerBurst));
}

TEST(IpxResendRepeats, TheLastPacketIsRepeatedWhileNothingNewIsHeardBackingOff) {
    Bench b;
    b.Send(1, 0);
    b.Send(2, 10);
    b.Tend(10 + IpxRepeatFirstMicros - 1);
    EXPECT_TRUE(b.Datagrams().empty());
    b.Tend(10 + IpxRepeatFirstMicros);
    EXPECT_EQ((std::vector<std::uint32_t>{2}), b.Datagrams());
    // The next one twice as late.
    b.Tend(10 + IpxRepeatFirstMicros * 3 - 1);
    EXPECT_EQ(1u, b.Datagrams().size());
    EXPECT_EQ(10 + IpxRepeatFirstMicros * 3, b.Rules.NextDue());
    b.Tend(10 + IpxRepeatFirstMicros * 3);
    EXPECT_EQ(2u, b.Datagrams().size());
    // Something new from another station starts the silence again.
    b.Hear(Peer, 1, 20000);
    b.Tend(20000 + IpxRepeatFirstMicros - 1);
    EXPECT_EQ(2u, b.Datagrams().size());
    b.Tend(20000 + IpxRepeatFirstMicros);
    EXPECT_EQ(3u, b.Datagrams().size());
    // A double of something already heard is no news (the duplicate filter keeps those out).
    // Long after the send, the link has gone: no more repeats.
    for (std::uint64_t t = 30000; t < 2 * IpxRepeatForMicros; t += 1000) b.Tend(t);
    const auto repeats = b.Datagrams().size();
    EXPECT_LT(repeats, 3u + 30u);
    for (std::uint64_t t = 2 * IpxRepeatForMicros; t < 3 * IpxRepeatForMicros; t += 1000) b.Tend(t);
    EXPECT_EQ(repeats, b.Datagrams().size());
    EXPECT_EQ(~std::uint64_t{0}, b.Rules.NextDue());
}

TEST(IpxResendRepeats, AStationThatNeverSentRepeatsNothing) {
    Bench b;
    b.Hear(Peer, 1, 1);
    for (std::uint64_t t = 0; t < 100000; t += 500) b.Tend(t);
    EXPECT_TRUE(b.Sent.empty());
}
