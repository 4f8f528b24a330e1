// The stations of a network battle agreeing on one that fell silent: the notes' bytes, the
// decider's choice of frame and inputs, and a follower taking a decision where it stands.
#include <gtest/gtest.h>

#include <thread>

#include "fake_segment.h"
#include "link/ring/departures.h"
#include "link/ring/ringnotes.h"

namespace {

using namespace fakenet;

TEST(RingNotes, EveryKindGoesThroughItsBytesAndBrokenOnesAreRefused) {
    NoteRecord record{true, {{1, 0x50, 0, false}, {3, 0, 0, true}, {16, 0x7F, 'm', false}}};
    RingNote status{RingNoteKind::Status, 2, 812, 0, 0, record, 0};
    RingNote decision{RingNoteKind::Decision, 3, 160, 0x8004, 2, record, 0};
    RingNote bare{RingNoteKind::Decision, 1, 7, 0x0004, 1, {}, 0};
    RingNote hash{RingNoteKind::Hash, 0, 70, 0, 0, {}, 0x29a7e5b65bf34870};
    RingNote apart{RingNoteKind::Apart, 0, 140, 0, 0, {}, 0};
    RingNote left{RingNoteKind::JoinLeft, 0, 0, 0, 4, {}, 0};
    for (const RingNote& n : {status, decision, bare, hash, apart, left}) {
        const std::vector<std::uint8_t> bytes = EncodeRingNote(n);
        EXPECT_LE(bytes.size(), RingNoteMost);
        RingNote back;
        ASSERT_TRUE(DecodeRingNote(bytes.data(), bytes.size(), back)) << static_cast<char>(n.Kind);
        EXPECT_EQ(back, n) << static_cast<char>(n.Kind);
        // Cut short, or one byte too many: refused.
        EXPECT_FALSE(DecodeRingNote(bytes.data(), bytes.size() - 1, back));
        std::vector<std::uint8_t> longer = bytes;
        longer.push_back(0);
        EXPECT_FALSE(DecodeRingNote(longer.data(), longer.size(), back));
    }
    // A record naming slot 0, slot 17 or one slot twice; an opener given up or out of range.
    auto refused = [](std::vector<std::uint8_t> b) {
        RingNote n;
        return !DecodeRingNote(b.data(), b.size(), n);
    };
    EXPECT_FALSE(refused({'S', 0, 0, 0, 0, 1, 1, 1, 0, 0}));
    EXPECT_TRUE(refused({'S', 0, 0, 0, 0, 1, 1, 0, 0, 0}));
    EXPECT_TRUE(refused({'S', 0, 0, 0, 0, 1, 1, 17, 0, 0}));
    EXPECT_TRUE(refused({'S', 0, 0, 0, 0, 1, 1, 0x91, 0, 0}));
    EXPECT_TRUE(refused({'S', 0, 0, 0, 0, 1, 2, 1, 0, 0, 0x81, 0, 0}));
    EXPECT_TRUE(refused({'S', 0, 0, 0, 0, 1, 17, 1, 0, 0}));
    EXPECT_TRUE(refused({'D', 1, 3, 0, 4, 0, 0, 0, 9, 0xFF}));
    EXPECT_TRUE(refused({'D', 1, 0, 0, 4, 0, 0, 0, 9, 0xFF}));
    EXPECT_TRUE(refused({'D', 1, 17, 0, 4, 0, 0, 0, 9, 0xFF}));
    EXPECT_FALSE(refused({'D', 1, 2, 0, 4, 0, 0, 0, 9, 0xFF}));
    EXPECT_TRUE(refused({'J', 0}));
    EXPECT_TRUE(refused({'J', 17}));
    EXPECT_TRUE(refused({'X', 0, 0, 0, 0}));
    EXPECT_TRUE(refused({}));
}

constexpr std::uint32_t Game = 0x51A2B300;
const Node Two = MakeNode(0x20);
const Node Three = MakeNode(0x30);

// Three stations on the fake segment, this one player `me`: the roster stands.
class Departures : public NetTest {
  protected:
    void Seat(int me) {
        const Node* nodes[3];
        int k = 0;
        for (int s = 1; s <= 3; ++s) nodes[s - 1] = s == me ? &Station : (k++ == 0 ? &Two : &Three);
        One = nodes[0];
        Others[0] = nodes[1];
        Others[1] = nodes[2];
        for (int s = 1; s <= 3; ++s) StationClaim(s, nodes[s - 1]->Id);
        ASSERT_EQ(StationsStand(3), 0);
        NetLinkSetup();
        KeepToGame(Game);
        machine::Options.LinkTimeoutSec = 1; // silence is half a second
        DeparturesStart(Game, me, 3);
        for (int s = 1; s <= 3; ++s) All[s] = true;
    }
    void TearDown() override {
        DeparturesStop();
        NetTest::TearDown();
    }
    const Node& Of(int slot) const { return slot == 1 ? *One : *Others[slot - 2]; }
    void Say(int slot, const RingNote& n, std::uint8_t round = 0) {
        Net.NoteFrom(Of(slot), EncodeRingNote(n), Game | round);
    }
    static RingNote Status(std::uint8_t round, std::uint32_t frame, NoteRecord r = {}) {
        return {RingNoteKind::Status, round, frame, 0, 0, r, 0};
    }
    std::vector<RingNote> Sent(RingNoteKind kind) const {
        std::vector<RingNote> out;
        for (const auto& b : Net.NotesSent) {
            RingNote n;
            if (DecodeRingNote(b.data(), b.size(), n) && n.Kind == kind) out.push_back(n);
        }
        return out;
    }
    // Turns of a wait for `micros` of real time, player `talker` telling its standing every
    // 50 ms; the first outcome that is not Done, or Done.
    // With `heardOnly` the talker sends packets but says nothing of where it stands.
    LinkOutcome Wait(std::uint64_t micros, int talker, const RingNote& standing, bool heardOnly = false) {
        const std::uint64_t start = machine::RealTimeMicros();
        for (;;) {
            const std::uint64_t quiet = machine::RealTimeMicros() - start;
            if (talker != 0 && heardOnly) DeparturesHeard(Of(talker).Id, Game);
            if (talker != 0 && !heardOnly) Say(talker, standing, standing.Round);
            if (const LinkOutcome e = DeparturesTend(quiet); e != LinkOutcome::Done) return e;
            if (quiet >= micros) return LinkOutcome::Done;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    const Node* One = nullptr;
    const Node* Others[2] = {};
    RingMembers All{};
};

NoteRecord Inputs(std::uint8_t bits) {
    return {true, {{1, bits, 0, false}, {2, 0, 0, false}, {3, 0, 0, false}}};
}

TEST_F(Departures, TheLowestMemberHeardGivesUpTheSilentOneAtTheLatestFrame) {
    Seat(1);
    DeparturesGathering(10, All);
    DeparturesGathered(10, Inputs(0x50)); // this station is on frame 11
    // Player 2 still gathers frame 10 and says so; player 3 says nothing.
    ASSERT_EQ(Wait(2000000, 2, Status(0, 10)), LinkOutcome::Rearranged);
    const std::vector<RingNote> d = Sent(RingNoteKind::Decision);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].Round, 1);
    EXPECT_EQ(d[0].Opener, 1);
    EXPECT_EQ(d[0].Gone, 0x0004);
    EXPECT_EQ(d[0].Frame, 11u);
    EXPECT_EQ(d[0].Record, Inputs(0x50)); // frame 10 for player 2, who never had it whole
    EXPECT_EQ(DeparturesLeavingAt(11), 0x0004);
    EXPECT_EQ(DeparturesLeavingAt(10), 0);
    EXPECT_EQ(KeptGame(), Game | 1);
    EXPECT_FALSE(DeparturesRoundAdmits(Game));
    EXPECT_TRUE(DeparturesRoundAdmits(Game | 1));
    // The ring is freed once player 2 is in the new round, and not before: till then the
    // decision goes out again.
    Net.Sent.clear();
    EXPECT_EQ(Wait(300000, 2, Status(0, 10)), LinkOutcome::Done);
    EXPECT_TRUE(Net.SentMessages().empty());
    EXPECT_GT(Sent(RingNoteKind::Decision).size(), 1u);
    EXPECT_EQ(Wait(100000, 2, Status(1, 10)), LinkOutcome::Done);
    EXPECT_EQ(Net.SentMessages(), (std::vector<LinkMessage>{{RingFree, RingFree, RingFree}}));
}

TEST_F(Departures, NobodyIsGivenUpBeforeTheOthersHaveSaidWhereTheyStand) {
    Seat(1);
    DeparturesGathering(5, All);
    // Player 2 is heard (a packet), but has not said where it stands.
    EXPECT_EQ(Wait(1200000, 2, {}, true), LinkOutcome::Done);
    EXPECT_TRUE(Sent(RingNoteKind::Decision).empty());
    EXPECT_EQ(DeparturesGone(), 0);
}

TEST_F(Departures, AStationThatHearsNoOtherMemberGivesNobodyUp) {
    Seat(1);
    DeparturesGathering(5, All);
    EXPECT_EQ(Wait(1200000, 0, {}), LinkOutcome::Done);
    EXPECT_TRUE(Sent(RingNoteKind::Decision).empty());
    EXPECT_FALSE(Sent(RingNoteKind::Status).empty()); // it says where it stands all the same
}

TEST_F(Departures, AFollowerTakesTheDecisionWhereItStands) {
    struct Case {
        std::uint32_t Gathering, Frame;
        std::uint16_t Gone;
        bool WithRecord;
        LinkOutcome Outcome;
    };
    for (const Case c : {Case{10, 10, 0x0004, false, LinkOutcome::Rearranged},
                         Case{10, 11, 0x0004, true, LinkOutcome::Rearranged},
                         Case{10, 11, 0x0004, false, LinkOutcome::Lost}, // behind with nothing to go on
                         Case{10, 12, 0x0004, true, LinkOutcome::Lost},
                         Case{10, 9, 0x0004, true, LinkOutcome::Lost},
                         Case{10, 10, 0x0002, false, LinkOutcome::Lost}}) { // this station given up
        Seat(2);
        DeparturesGathering(c.Gathering, All);
        RingNote d{RingNoteKind::Decision, 1, c.Frame, c.Gone, 1, {}, 0};
        if (c.WithRecord) d.Record = Inputs(0x10);
        Say(1, d);
        EXPECT_EQ(DeparturesTend(0), c.Outcome) << c.Gathering << " " << c.Frame << " " << c.Gone;
        if (c.Outcome == LinkOutcome::Rearranged) {
            NoteRecord r;
            EXPECT_EQ(DeparturesSettled(c.Gathering, r), c.WithRecord);
            if (c.WithRecord) {
                EXPECT_EQ(r, Inputs(0x10));
            }
            EXPECT_EQ(DeparturesLeavingAt(c.Frame), 0x0004);
            // It tells the decider at once that it is in the new round.
            EXPECT_EQ(DeparturesTend(0), LinkOutcome::Done);
            const std::vector<RingNote> s = Sent(RingNoteKind::Status);
            ASSERT_FALSE(s.empty());
            EXPECT_EQ(s.back().Round, 1);
        }
        DeparturesStop();
        StationsForget();
        Net.NotesSent.clear();
    }
}

TEST_F(Departures, ADecisionFromOutsideTheRosterOrAnOldRoundIsIgnored) {
    Seat(2);
    DeparturesGathering(10, All);
    const RingNote d{RingNoteKind::Decision, 1, 10, 0x0004, 1, {}, 0};
    Net.NoteFrom(MakeNode(0x77), EncodeRingNote(d), Game); // a stranger
    Net.NoteFrom(*One, EncodeRingNote(d), 0x61000000);     // another game
    const RingNote old{RingNoteKind::Decision, 0, 10, 0x0004, 1, {}, 0};
    Say(1, old);
    EXPECT_EQ(DeparturesTend(0), LinkOutcome::Done);
    EXPECT_EQ(DeparturesGone(), 0);
}

} // namespace
