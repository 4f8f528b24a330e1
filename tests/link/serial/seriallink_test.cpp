// The serial link protocol: the byte coding, the start handshake either way round and its
// tie, the class and name exchange and the battle frames, against a scripted other machine.
#include <gtest/gtest.h>

#include <cstring>

#include "heard.h"
#include "link/serial/seriallink.h"
#include "link/serial/serialstart.h"
#include "link_fixture.h"
#include "services/keyboard.h"

namespace {

// The other machine as a script: every byte this machine sends makes the other send its
// next reply (if it has one).
struct Replies {
    std::vector<std::vector<std::uint8_t>> Queue;
    std::size_t Next = 0;
};

void Answer(machine::detail::MemoryLine& line, Replies& r) {
    line.OnWrite = [&r](machine::detail::MemoryLine& l, std::uint8_t) {
        if (r.Next < r.Queue.size()) {
            for (std::uint8_t b : r.Queue[r.Next]) l.ToGame.push_back(b);
            ++r.Next;
        }
    };
}

std::vector<std::uint8_t> Coded(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v + 1));
    return out;
}

// A 21-byte name record as it travels, coded.
std::vector<std::vector<std::uint8_t>> CodedName(const std::string& name) {
    std::uint8_t record[21];
    NameRecord(name, record);
    std::vector<std::vector<std::uint8_t>> out;
    for (std::uint8_t b : record) out.push_back({static_cast<std::uint8_t>(b + 1)});
    return out;
}

} // namespace

TEST_F(LinkTest, BytesTravelAsValuePlusOne) {
    OpenSerialLink(1, 9600);
    for (int v : {0, 1, 122, 254, 255}) SendLinkByte(static_cast<std::uint8_t>(v));
    EXPECT_EQ(Line->FromGame, (std::vector<std::uint8_t>{1, 2, 123, 255, 0}));
    Line->ToGame = {0, 1, 124};
    EXPECT_EQ(ReceiveLinkByte(), 255); // 255 travels as 0
    EXPECT_EQ(ReceiveLinkByte(), 0);
    EXPECT_EQ(ReceiveLinkByte(), 123);
    EXPECT_FALSE(SerialLinkLost());
}

TEST_F(LinkTest, NameRecordsAreAlways21Bytes) {
    std::uint8_t r[21];
    NameRecord("", r);
    EXPECT_EQ(r[0], 0);
    for (int k = 1; k <= 20; ++k) EXPECT_EQ(r[k], ' ');
    NameRecord("A name much longer than twenty", r);
    EXPECT_EQ(r[0], 20);
    EXPECT_EQ(NameFromRecord(r), "A name much longer t");
    // A received length is outside input: never more than the 20 characters there are.
    r[0] = 200;
    EXPECT_EQ(NameFromRecord(r).size(), 20u);
    r[0] = 3;
    EXPECT_EQ(NameFromRecord(r), "A n");
}

TEST_F(LinkTest, HandshakeEitherWayRound) {
    struct Case {
        const char* Peer; // what the other machine sends after our "C"
        bool Master;
        const char* Sent;
    };
    for (const Case c : {Case{"C", true, "CR"}, Case{"R", false, "C"}, Case{"x\x01?R", false, "C"},
                         Case{"zC", true, "CR"}}) {
        Line->FromGame.clear();
        OpenSerialLink(1, 9600);
        Send(c.Peer);
        bool master = !c.Master;
        EXPECT_EQ(SerialStartHandshake(master), LinkOutcome::Done) << c.Peer;
        EXPECT_EQ(master, c.Master) << c.Peer;
        EXPECT_EQ(std::string(Line->FromGame.begin(), Line->FromGame.end()), c.Sent) << c.Peer;
    }
}

TEST_F(LinkTest, HandshakeWaitsForEscWithNothingOnTheLine) {
    OpenSerialLink(1, 9600);
    KeyAt(4000, 'a'); // other keys are dropped
    KeyAt(5000, 27);
    bool master = false;
    EXPECT_EQ(SerialStartHandshake(master), LinkOutcome::Left);
    EXPECT_GE(machine::TimeMicros() - AgendaStart, 5000000u);
}

TEST_F(LinkTest, ExchangeSendsClassThenAll21NameBytes) {
    OpenSerialLink(1, 9600);
    Replies peer;
    peer.Queue.push_back(Coded({7}));
    for (auto& b : CodedName("Vessa")) peer.Queue.push_back(b);
    Answer(*Line, peer);
    std::uint8_t theirClass = 0;
    std::string theirName;
    EXPECT_EQ(ExchangePlayers(4, "", theirClass, theirName), LinkOutcome::Done);
    EXPECT_EQ(theirClass, 7);
    EXPECT_EQ(theirName, "Vessa");
    // Class 4, then a name of length 0 and 20 blanks, each plus one.
    std::vector<std::uint8_t> want = {5, 1};
    want.insert(want.end(), 20, ' ' + 1);
    EXPECT_EQ(Line->FromGame, want);
}

TEST_F(LinkTest, AClassOutsideTheTableIsRefused) {
    // Raw bytes: classes 0 and 10, and the stray "R" of a crossed handshake.
    for (const std::uint8_t raw :
         {std::uint8_t{1}, std::uint8_t{11}, std::uint8_t{0}, std::uint8_t{'R'}, std::uint8_t{200}}) {
        OpenSerialLink(1, 9600);
        Line->FromGame.clear();
        Line->ToGame = {raw};
        std::uint8_t theirClass = 0;
        std::string theirName = "unchanged";
        EXPECT_EQ(ExchangePlayers(3, "Me", theirClass, theirName), LinkOutcome::Refused) << int(raw);
        EXPECT_EQ(theirClass, 0);
        EXPECT_EQ(theirName, "unchanged");
        EXPECT_EQ(Line->FromGame.size(), 1u); // no name byte goes after a refused class
    }
}

// The whole start: a refused class is a broken partner for player 2 and on a modem line, but
// a crossed handshake for player 1 on the cable, which starts again until it has crossed
// TieAttempts times.
TEST_F(LinkTest, TheStartTellsATieFromABrokenPartner) {
    struct Case {
        const char* What;
        bool Handshake;
        const char* Peer; // after each of our "C"s (nothing on a modem line)
        int Handshakes;   // "C"s we send
        const char* Says;
    };
    for (const Case c :
         {Case{"cable, player 2", true, "R", 1, "The other side sent an unknown ship"},
          Case{"modem, player 1", false, "", 0, "The other side sent an unknown ship"},
          Case{"cable, crossed", true, "C", TieAttempts, "Both machines took player 1: try again"}}) {
        OpenSerialLink(1, 9600);
        Line->FromGame.clear();
        Line->ToGame.clear();
        int cs = 0;
        Line->OnWrite = [&](machine::detail::MemoryLine& l, std::uint8_t b) {
            if (b == 'C') {
                ++cs;
                for (const char* p = c.Peer; *p; ++p) l.ToGame.push_back(static_cast<std::uint8_t>(*p));
            }
            // Our class byte (class 5): the other side's first byte after the handshake, a
            // stray "R" when it crossed, class 0 otherwise.
            if (b == 5 + 1) l.ToGame.push_back(static_cast<std::uint8_t>(c.Peer[0] == 'C' ? 'R' : 0 + 1));
        };
        bool master = c.Peer[0] != 'R';
        SerialPlayer other{0, "unchanged"};
        Heard heard;
        EXPECT_EQ(SerialStart(c.Handshake, master, {5, "Ana"}, other, heard.Listener()), LinkOutcome::Refused)
            << c.What;
        EXPECT_EQ(heard.Events, (std::vector<LinkEvent>{{LinkEventKind::Refused, c.Says}})) << c.What;
        EXPECT_EQ(cs, c.Handshakes) << c.What;
        EXPECT_EQ(other.Class, 0) << c.What;
        Line->OnWrite = nullptr;
    }
}

TEST_F(LinkTest, TieIsClearedAndTheHandshakeStartsAgain) {
    OpenSerialLink(1, 9600);
    // Both sent "C" at once: each reads the other's "C", answers "R" and sends its class.
    Send("C");
    bool master = false;
    ASSERT_EQ(SerialStartHandshake(master), LinkOutcome::Done);
    ASSERT_TRUE(master);
    Line->ToGame.push_back('R');
    Line->ToGame.push_back(2 + 1);
    std::uint8_t theirClass = 0;
    std::string theirName;
    ASSERT_EQ(ExchangePlayers(5, "Ana", theirClass, theirName), LinkOutcome::Refused);

    // The other side backs off too and starts again first: its new "C" arrives during our
    // pause and is dropped; then it answers our "C" with "R" and plays player 1.
    Agenda.push_back({50000, [this] { Line->ToGame.push_back('C'); }});
    const std::uint64_t t0 = machine::TimeMicros();
    RecoverFromTie();
    EXPECT_GE(machine::TimeMicros() - t0, 250000u + 100000u);
    EXPECT_EQ(SerialReadChar(1), 0);

    Line->FromGame.clear();
    Replies peer;
    peer.Queue.push_back({'R'});
    peer.Queue.push_back(Coded({2}));
    for (auto& b : CodedName("Bo")) peer.Queue.push_back(b);
    Answer(*Line, peer);
    EXPECT_EQ(SerialStartHandshake(master), LinkOutcome::Done);
    EXPECT_FALSE(master);
    EXPECT_EQ(ExchangePlayers(5, "Ana", theirClass, theirName), LinkOutcome::Done);
    EXPECT_EQ(theirClass, 2);
    EXPECT_EQ(theirName, "Bo");
    EXPECT_EQ(Line->FromGame.front(), 'C');
    EXPECT_EQ(Line->FromGame.size(), 1u + 1u + 21u);
}

TEST_F(LinkTest, ASilentPeerLosesTheExchange) {
    OpenSerialLink(1, 9600);
    std::uint8_t theirClass = 0;
    std::string theirName;
    const std::uint64_t t0 = machine::RealTimeMicros();
    EXPECT_EQ(ExchangePlayers(1, "Me", theirClass, theirName), LinkOutcome::Lost);
    EXPECT_GE(machine::RealTimeMicros() - t0, 1000000u);
    EXPECT_TRUE(SerialLinkLost());
    EXPECT_EQ(SerialLossEvent(), (LinkEvent{LinkEventKind::Lost, SerialPortName(1), 1}));
    // A new link starts afresh.
    OpenSerialLink(1, 9600);
    EXPECT_FALSE(SerialLinkLost());
}

// A line whose carrier falls (the other machine's connection closed) ends the wait at once,
// after the bytes that came before; a line that never had a carrier waits out the time-out.
TEST_F(LinkTest, AFallenCarrierLosesTheLinkAtOnce) {
    machine::Options.LinkTimeoutSec = 5;
    struct Case {
        std::uint8_t LinesBefore;
        bool HungUp;
    };
    for (const Case c :
         {Case{machine::detail::LineCts | machine::detail::LineDsr | machine::detail::LineDcd, true},
          Case{0, false}}) {
        Line->Lines = c.LinesBefore;
        OpenSerialLink(1, 9600);
        Line->ToGame.clear();
        Agenda.clear();
        AgendaStart = machine::TimeMicros();
        SendAt(100, "\x21");
        Agenda.push_back({200000, [this] { Line->Lines = 0; }});
        std::uint8_t bits = 99, key = 99;
        const std::uint64_t t0 = machine::RealTimeMicros();
        SerialFrameExchange(0, 0, bits, key);
        const std::uint64_t waited = machine::RealTimeMicros() - t0;
        EXPECT_TRUE(SerialLinkLost());
        EXPECT_EQ(SerialCarrierLost, c.HungUp);
        if (c.HungUp) {
            EXPECT_LT(waited, 500000u);
            EXPECT_EQ(SerialLossEvent(), LinkClosedEvent(SerialPortName(1)));
        } else {
            EXPECT_GE(waited, 5000000u);
            EXPECT_EQ(SerialLossEvent(), LinkSilentEvent(SerialPortName(1)));
        }
    }
}

TEST_F(LinkTest, FramesCarryBitsThenKeyEachWay) {
    OpenSerialLink(1, 9600);
    Replies peer;
    peer.Queue.push_back({});
    peer.Queue.push_back(Coded({0x48, 'm'}));
    Answer(*Line, peer);
    std::uint8_t bits = 99, key = 99;
    SerialFrameExchange(0x10, 0, bits, key);
    EXPECT_EQ(bits, 0x48);
    EXPECT_EQ(key, 'm');
    // A frame with no key held and nothing typed is two bytes of value 1 on the line.
    EXPECT_EQ(Line->FromGame, (std::vector<std::uint8_t>{0x11, 1}));
    // A peer that stops half-way: the frame gives zeros and the link is lost.
    Line->OnWrite = nullptr;
    Line->ToGame = {0x21};
    SerialFrameExchange(0, 0, bits, key);
    EXPECT_TRUE(SerialLinkLost());
    EXPECT_EQ(bits, 0);
    EXPECT_EQ(key, 0);
}

// A wait that gives up ends the start as a lost link either way; the event tells the silence
// (with its seconds, for the report) from the player's Esc on a slow partner.
TEST_F(LinkTest, ALostStartSaysWhetherTheLineFellSilentOrThePlayerGaveUp) {
    InstallKeyboardHandler();
    machine::Options.LinkTimeoutSec = 3; // long enough for the Esc to come first
    for (const bool esc : {false, true}) {
        OpenSerialLink(1, 9600);
        Agenda.clear();
        if (esc) {
            const std::uint64_t now = machine::TimeMicros() - AgendaStart;
            Agenda.push_back({now + 300000, [] { machine::PostKey(1, true); }});
        }
        bool master = true;
        SerialPlayer other;
        Heard heard;
        EXPECT_EQ(SerialStart(false, master, {5, "Ana"}, other, heard.Listener()), LinkOutcome::Lost) << esc;
        machine::PostKey(1, false);
        machine::TakeInEvents();
        const LinkEvent want = esc ? LinkEvent{LinkEventKind::Lost, SerialPortName(1), 0}
                                   : LinkEvent{LinkEventKind::Lost, SerialPortName(1), 3};
        EXPECT_EQ(heard.Events, std::vector<LinkEvent>{want}) << esc;
        EXPECT_EQ(SerialWaits, esc ? LinkOutcome::Left : LinkOutcome::Lost) << esc;
    }
}
