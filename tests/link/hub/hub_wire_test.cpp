// The hub's messages: every kind through its bytes and back, the bytes of a few written out,
// and a table of byte strings that must be refused.
#include <gtest/gtest.h>

#include <string>

#include "link/hub/wire.h"
#include "link/namerecord.h"

using namespace hub;

namespace {

using Bytes = std::vector<std::uint8_t>;

// NameRecord writes through a bare pointer straight into p.Name, so that array has to be as long
// as the record NameRecord produces.
HubPlayer Player(std::uint8_t cls, const std::string& name) {
    HubPlayer p;
    p.Class = cls;
    NameRecord(name, p.Name.data());
    return p;
}

// Bit k of present and gone stands for slot k + 1. The caller keeps the two masks disjoint,
// because the decoder refuses a set with a slot in both.
HubSet Set(std::uint8_t delay, std::uint16_t present, std::uint16_t gone) {
    HubSet s;
    s.Delay = delay;
    s.Present = present;
    s.Gone = gone;
    // Index k gets the pair (3k + 1, k), so index 5 holds (16, 5) and two slots mixed up on the
    // way would show. Slots that are not present keep the default, which is also what the decoder
    // gives back for them; any other value there would break the comparison after a round trip.
    for (int k = 0; k < HubPlayersMost; ++k)
        if (present >> k & 1) s.Slot[static_cast<std::size_t>(k)] = {static_cast<std::uint8_t>(k * 3 + 1), static_cast<std::uint8_t>(k)};
    return s;
}

// Way belongs to the sample because the direction decides the layout as well as whether a kind is
// accepted. Message must hold defaults in each field that its kind does not carry in that
// direction, or the decoded copy would not equal it.
struct Sample {
    const char* Name;
    HubDirection Way;
    HubMessage Message;
};

std::vector<Sample> Samples() {
    std::vector<Sample> out;
    HubMessage m;
    m.Kind = HubKind::Challenge;
    // The salt counts up from 1 and the nonce counts down from 0xF0, so bytes that changed place
    // within or between the two fields would be noticed.
    for (std::size_t k = 0; k < HubSaltBytes; ++k) m.Salt[k] = static_cast<std::uint8_t>(k + 1);
    for (std::size_t k = 0; k < HubNonceBytes; ++k) m.Nonce[k] = static_cast<std::uint8_t>(0xF0 - k);
    m.PasswordAsked = true;
    out.push_back({"challenge", HubDirection::ToStation, m});
    m.PasswordAsked = false;
    out.push_back({"challenge without password", HubDirection::ToStation, m});

    // One message object is reused for the samples. It is cleared between kinds with different
    // fields, since a salt left in a join would not travel and the comparison would fail.
    m = {};
    m.Kind = HubKind::Join;
    // The name is 20 characters long and the class is 9, the highest accepted: class 10 is refused
    // further down.
    m.Player = Player(9, "Zed of the twenty ch");
    m.ComputerShips = 2;
    m.Proof.fill(0xA5);
    out.push_back({"join", HubDirection::ToHub, m});

    for (HubKind k : {HubKind::Welcome, HubKind::Found, HubKind::JoinLeft}) {
        m = {};
        m.Kind = k;
        // 16 is the highest slot number; NonsenseIsRefused tries 0 and 17 on either side of the
        // range.
        m.SlotNumber = 16;
        out.push_back({"slot message", HubDirection::ToStation, m});
    }
    m = {};
    m.Kind = HubKind::Close;
    out.push_back({"close", HubDirection::ToHub, m});
    m.Kind = HubKind::Ready;
    out.push_back({"ready", HubDirection::ToHub, m});
    m.Kind = HubKind::Go;
    out.push_back({"go", HubDirection::ToStation, m});

    m = {};
    m.Kind = HubKind::Roster;
    m.ComputerShips = 1;
    m.Draw = 0xC3;
    m.Delay = 7;
    // k % 9 + 1 keeps the classes within 1 to 9: players p0 to p8 get 1 to 9, and p9 to p15 get 1
    // to 7.
    for (int k = 0; k < HubPlayersMost; ++k) m.Players.push_back(Player(static_cast<std::uint8_t>(k % 9 + 1), "p" + std::to_string(k)));
    out.push_back({"roster of sixteen", HubDirection::ToStation, m});
    m.Players.resize(1);
    out.push_back({"roster of one", HubDirection::ToStation, m});

    m = {};
    m.Kind = HubKind::Inputs;
    // The first frame is 0xFFFFFFE0, so 32 inputs end exactly on 0xFFFFFFFF. One more frame would
    // run past the 32-bit number, which the decoder refuses.
    m.First = 0xFFFFFFFFu - 31;
    for (std::size_t k = 0; k < HubInputsMost; ++k) m.Inputs.push_back({static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(200 + k)});
    out.push_back({"inputs up to the last frame", HubDirection::ToHub, m});

    m = {};
    m.Kind = HubKind::Sets;
    m.Lead = -1234;
    m.First = 1;
    // The three sets cover everyone present, a mix (slots 1 and 3 present, slot 2 gone), and
    // nobody present with slot 16 gone, so the sets differ in length within one message.
    m.Sets = {Set(3, 0xFFFF, 0), Set(4, 0x0005, 0x0002), Set(30, 0, 0x8000)};
    out.push_back({"sets", HubDirection::ToStation, m});
    m.Sets.assign(HubSetsMost, Set(1, 0x8001, 0));
    // The lead travels as a signed 16-bit number; this is its largest value, and the sample before
    // has a negative one.
    m.Lead = 32767;
    out.push_back({"sixteen sets", HubDirection::ToStation, m});

    m = {};
    m.Kind = HubKind::Hash;
    m.Frame = 70;
    m.Hash = 0x0123456789ABCDEFull;
    // SlotNumber is still at its default here on purpose: a hash to the hub carries no slot, so a
    // number set now would be lost and the round trip would not compare equal.
    out.push_back({"hash to the hub", HubDirection::ToHub, m});
    m.SlotNumber = 5;
    out.push_back({"hash from the hub", HubDirection::ToStation, m});
    return out;
}

TEST(HubWire, EveryKindComesBackAsItWentAndIsRefusedTheOtherWayAndCut) {
    for (const Sample& s : Samples()) {
        SCOPED_TRACE(s.Name);
        const Bytes b = EncodeHubMessage(s.Message, s.Way);
        HubMessage back;
        // An assertion, since the checks below need a decoded message; a failure ends the whole
        // test, and the trace names the sample it stopped at.
        ASSERT_TRUE(DecodeHubMessage(b.data(), b.size(), s.Way, back));
        EXPECT_EQ(back, s.Message);
        EXPECT_EQ(EncodeHubMessage(back, s.Way), b);
        // Every message is whole: one byte less, or one more, is not a message.
        EXPECT_FALSE(DecodeHubMessage(b.data(), b.size() - 1, s.Way, back));
        Bytes longer = b;
        longer.push_back(0);
        EXPECT_FALSE(DecodeHubMessage(longer.data(), longer.size(), s.Way, back));
        EXPECT_EQ(back, HubMessage{}) << "a refused message leaves nothing behind";
        // Only the hash goes both ways (and then it reads differently).
        const HubDirection other = s.Way == HubDirection::ToHub ? HubDirection::ToStation : HubDirection::ToHub;
        if (s.Message.Kind != HubKind::Hash) {
            EXPECT_FALSE(DecodeHubMessage(b.data(), b.size(), other, back));
        }
        EXPECT_LE(b.size(), 1200u) << "an unreliable message would be split";
    }
}

TEST(HubWire, TheBytesAreHighByteFirstAndOnlyPresentSlotsTravel) {
    HubMessage m;
    m.Kind = HubKind::Sets;
    m.Lead = -2;
    m.First = 0x01020304;
    HubSet s;
    s.Delay = 5;
    s.Present = 0x0101; // slots 1 and 9
    s.Gone = 0x0002;
    s.Slot[0] = {0x11, 0x22};
    s.Slot[1] = {0x77, 0x77}; // not present: does not travel
    s.Slot[8] = {0x33, 0x44};
    m.Sets = {s};
    // In order: kind, lead in two bytes (-2 is 0xFFFE), first frame in four, number of sets, then
    // for the set its delay, present mask, gone mask and one pair per present slot. That makes 13
    // bytes and two pairs, 17 in all.
    EXPECT_EQ(EncodeHubMessage(m, HubDirection::ToStation),
              (Bytes{'S', 0xFF, 0xFE, 1, 2, 3, 4, 1, 5, 0x01, 0x01, 0x00, 0x02, 0x11, 0x22, 0x33, 0x44}));
    HubMessage back;
    const Bytes b = EncodeHubMessage(m, HubDirection::ToStation);
    ASSERT_TRUE(DecodeHubMessage(b.data(), b.size(), HubDirection::ToStation, back));
    EXPECT_EQ(back.Sets[0].Slot[1], HubInput{});

    HubMessage h;
    h.Kind = HubKind::Hash;
    h.SlotNumber = 3;
    h.Frame = 0x00000046;
    h.Hash = 0x1122334455667788ull;
    // The slot number 3 set above is left out towards the hub, giving 13 bytes; towards a station
    // it follows the kind and makes 14.
    EXPECT_EQ(EncodeHubMessage(h, HubDirection::ToHub), (Bytes{'H', 0, 0, 0, 0x46, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
    EXPECT_EQ(EncodeHubMessage(h, HubDirection::ToStation),
              (Bytes{'H', 3, 0, 0, 0, 0x46, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));

    HubMessage in;
    in.Kind = HubKind::Inputs;
    in.First = 9;
    in.Inputs = {{1, 2}, {3, 0}};
    EXPECT_EQ(EncodeHubMessage(in, HubDirection::ToHub), (Bytes{'I', 0, 0, 0, 9, 2, 1, 2, 3, 0}));
}

// The encoder does the cutting: it writes no more entries than the limit and a count to match, so
// the result still decodes. Had it written the full count, the decoder would have refused the
// message.
TEST(HubWire, CountsPastTheMostAreCut) {
    HubMessage m;
    m.Kind = HubKind::Inputs;
    m.First = 1;
    // 37 inputs go in and 32 come back. They are all alike, so the test fixes how many survive,
    // not which.
    m.Inputs.assign(HubInputsMost + 5, HubInput{1, 1});
    Bytes b = EncodeHubMessage(m, HubDirection::ToHub);
    HubMessage back;
    ASSERT_TRUE(DecodeHubMessage(b.data(), b.size(), HubDirection::ToHub, back));
    EXPECT_EQ(back.Inputs.size(), HubInputsMost);

    m = {};
    m.Kind = HubKind::Sets;
    m.First = 1;
    m.Sets.assign(HubSetsMost + 1, HubSet{});
    b = EncodeHubMessage(m, HubDirection::ToStation);
    ASSERT_TRUE(DecodeHubMessage(b.data(), b.size(), HubDirection::ToStation, back));
    EXPECT_EQ(back.Sets.size(), HubSetsMost);

    m = {};
    m.Kind = HubKind::Roster;
    m.Players.assign(HubPlayersMost + 2, Player(1, "x"));
    b = EncodeHubMessage(m, HubDirection::ToStation);
    ASSERT_TRUE(DecodeHubMessage(b.data(), b.size(), HubDirection::ToStation, back));
    EXPECT_EQ(back.Players.size(), static_cast<std::size_t>(HubPlayersMost));
}

// Takes a good message's bytes and changes one of them.
Bytes With(Bytes b, std::size_t at, std::uint8_t v) {
    // The bytes came in by value, so the good message stays intact for the next case. at() throws
    // on an offset past the end instead of writing outside the vector.
    b.at(at) = v;
    return b;
}

// Encodes six good messages, then offers the decoder damaged copies, hand-written bytes and good
// bytes sent the wrong way. The offsets in the table follow the wire layout, so a change of layout
// means changing them too.
TEST(HubWire, NonsenseIsRefused) {
    HubMessage join;
    join.Kind = HubKind::Join;
    join.Player = Player(1, "a");
    // Byte 1 is the class and byte 23 the number of computer ships, with the name between them.
    // The proof is left at its default, and the join still decodes.
    const Bytes j = EncodeHubMessage(join, HubDirection::ToHub);
    HubMessage roster;
    roster.Kind = HubKind::Roster;
    roster.Players = {Player(1, "a"), Player(2, "b")};
    const Bytes r = EncodeHubMessage(roster, HubDirection::ToStation);
    HubMessage sets;
    sets.Kind = HubKind::Sets;
    sets.First = 1;
    sets.Sets = {Set(1, 0x0001, 0)};
    // Byte 6 is the low byte of the first frame, byte 7 the number of sets, bytes 9 and 10 the
    // present mask, 11 and 12 the gone mask. Writing 0x80 at 9 turns present into 0x8001, which
    // calls for a second pair that is not there; writing 1 at 12 marks slot 1 as gone too.
    const Bytes s = EncodeHubMessage(sets, HubDirection::ToStation);
    HubMessage inputs;
    inputs.Kind = HubKind::Inputs;
    inputs.First = 1;
    inputs.Inputs = {{0, 0}};
    const Bytes i = EncodeHubMessage(inputs, HubDirection::ToHub);
    HubMessage challenge;
    challenge.Kind = HubKind::Challenge;
    const Bytes c = EncodeHubMessage(challenge, HubDirection::ToStation);
    HubMessage hash;
    hash.Kind = HubKind::Hash;
    hash.SlotNumber = 1;
    hash.Frame = 1;
    // Byte 1 is the slot and bytes 2 to 5 the frame. As the frame is 1, clearing byte 5 alone
    // makes it frame 0.
    const Bytes h = EncodeHubMessage(hash, HubDirection::ToStation);

    struct Case {
        const char* Why;
        HubDirection Way;
        Bytes Data;
    };
    const Case cases[] = {
        {"nothing", HubDirection::ToHub, {}},
        {"an unknown kind", HubDirection::ToHub, {'Q'}},
        {"a lower-case kind", HubDirection::ToHub, {'x'}},
        {"class 0", HubDirection::ToHub, With(j, 1, 0)},
        {"class 10", HubDirection::ToHub, With(j, 1, 10)},
        {"three computer ships", HubDirection::ToHub, With(j, 23, 3)},
        {"welcome to slot 0", HubDirection::ToStation, {'W', 0}},
        {"found slot 17", HubDirection::ToStation, {'F', 17}},
        {"left without a slot", HubDirection::ToStation, {'E'}},
        {"challenge flags past the password bit", HubDirection::ToStation, With(c, 33, 2)},
        {"a roster of none", HubDirection::ToStation, {'R', 0, 0, 0, 1}},
        {"a roster of seventeen", HubDirection::ToStation, With(r, 1, 17)},
        {"a roster counting more players than it has", HubDirection::ToStation, With(r, 1, 3)},
        {"a roster with three computer ships", HubDirection::ToStation, With(r, 2, 3)},
        {"a roster player of class 0", HubDirection::ToStation, With(r, 5, 0)},
        {"inputs from frame 0", HubDirection::ToHub, With(i, 4, 0)},
        {"no inputs", HubDirection::ToHub, {'I', 0, 0, 0, 1, 0}},
        {"33 inputs", HubDirection::ToHub, With(i, 5, 33)},
        {"inputs past the last frame", HubDirection::ToHub, {'I', 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0}},
        {"sets from frame 0", HubDirection::ToStation, With(s, 6, 0)},
        {"no sets", HubDirection::ToStation, {'S', 0, 0, 0, 0, 0, 1, 0}},
        {"17 sets", HubDirection::ToStation, With(s, 7, 17)},
        {"a slot both present and gone", HubDirection::ToStation, With(s, 12, 1)},
        {"a set with more present than carried", HubDirection::ToStation, With(s, 9, 0x80)},
        {"a hash of frame 0", HubDirection::ToStation, With(h, 5, 0)},
        {"a hash from slot 0", HubDirection::ToStation, With(h, 1, 0)},
        {"a hash to the hub with the hub's slot byte", HubDirection::ToHub, h},
        {"a join going to a station", HubDirection::ToStation, j},
        {"sets going to the hub", HubDirection::ToHub, s},
        {"close with a byte after it", HubDirection::ToHub, {'X', 0}},
    };
    for (const Case& k : cases) {
        HubMessage m;
        // The message is filled beforehand so that the comparison below proves the decoder cleared
        // it; an empty one would pass even if the decoder had not touched it.
        m.Kind = HubKind::Inputs;
        m.First = 77;
        EXPECT_FALSE(DecodeHubMessage(k.Data.data(), k.Data.size(), k.Way, m)) << k.Why;
        EXPECT_EQ(m, HubMessage{}) << k.Why;
    }
    // and the good ones they were made from pass
    HubMessage m;
    // If a good message were refused as well, the cases made from it would prove nothing about the
    // byte they change.
    EXPECT_TRUE(DecodeHubMessage(j.data(), j.size(), HubDirection::ToHub, m));
    EXPECT_TRUE(DecodeHubMessage(r.data(), r.size(), HubDirection::ToStation, m));
    EXPECT_TRUE(DecodeHubMessage(s.data(), s.size(), HubDirection::ToStation, m));
    EXPECT_TRUE(DecodeHubMessage(i.data(), i.size(), HubDirection::ToHub, m));
    EXPECT_TRUE(DecodeHubMessage(c.data(), c.size(), HubDirection::ToStation, m));
    EXPECT_TRUE(DecodeHubMessage(h.data(), h.size(), HubDirection::ToStation, m));
}

} // namespace
