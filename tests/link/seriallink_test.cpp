// The serial link protocol: the byte coding, the start handshake either way round and its
// tie, the class and name exchange and the battle frames, against a scripted other machine.
#include <gtest/gtest.h>

#include <cstring>

#include "link/seriallink.h"
#include "link_fixture.h"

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
        int Want;
        const char* Sent;
    };
    for (const Case c :
         {Case{"C", 1, "CR"}, Case{"R", 2, "C"}, Case{"x\x01?R", 2, "C"}, Case{"zC", 1, "CR"}}) {
        Line->FromGame.clear();
        OpenSerialLink(1, 9600);
        Send(c.Peer);
        EXPECT_EQ(SerialStartHandshake(), c.Want) << c.Peer;
        EXPECT_EQ(std::string(Line->FromGame.begin(), Line->FromGame.end()), c.Sent) << c.Peer;
    }
}

TEST_F(LinkTest, HandshakeWaitsForEscWithNothingOnTheLine) {
    OpenSerialLink(1, 9600);
    KeyAt(4000, 'a'); // other keys are dropped
    KeyAt(5000, 27);
    EXPECT_EQ(SerialStartHandshake(), 27);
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
    EXPECT_EQ(ExchangePlayers(false, 4, "", theirClass, theirName), PlayerExchange::Done);
    EXPECT_EQ(theirClass, 7);
    EXPECT_EQ(theirName, "Vessa");
    // Class 4, then a name of length 0 and 20 blanks, each plus one.
    std::vector<std::uint8_t> want = {5, 1};
    want.insert(want.end(), 20, ' ' + 1);
    EXPECT_EQ(Line->FromGame, want);
}

TEST_F(LinkTest, AClassOutsideTheTableIsRefused) {
    struct Case {
        bool Master;
        std::uint8_t Raw;
        PlayerExchange Want;
    };
    // Player 2 reading a bad class: the other side is broken. Player 1 reading one: both took
    // player 1, and the byte is the other's stray "R".
    for (const Case c : {Case{false, 1, PlayerExchange::BadClass}, Case{false, 11, PlayerExchange::BadClass},
                         Case{false, 0, PlayerExchange::BadClass}, Case{true, 'R', PlayerExchange::Tie},
                         Case{true, 200, PlayerExchange::Tie}}) {
        OpenSerialLink(1, 9600);
        Line->FromGame.clear();
        Line->ToGame = {c.Raw};
        std::uint8_t theirClass = 0;
        std::string theirName = "unchanged";
        EXPECT_EQ(ExchangePlayers(c.Master, 3, "Me", theirClass, theirName), c.Want) << int(c.Raw);
        EXPECT_EQ(theirClass, 0);
        EXPECT_EQ(theirName, "unchanged");
        EXPECT_EQ(Line->FromGame.size(), 1u); // no name byte goes after a refused class
    }
}

TEST_F(LinkTest, TieIsClearedAndTheHandshakeStartsAgain) {
    OpenSerialLink(1, 9600);
    // Both sent "C" at once: each reads the other's "C", answers "R" and sends its class.
    Send("C");
    ASSERT_EQ(SerialStartHandshake(), 1);
    Line->ToGame.push_back('R');
    Line->ToGame.push_back(2 + 1);
    std::uint8_t theirClass = 0;
    std::string theirName;
    ASSERT_EQ(ExchangePlayers(true, 5, "Ana", theirClass, theirName), PlayerExchange::Tie);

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
    EXPECT_EQ(SerialStartHandshake(), 2);
    EXPECT_EQ(ExchangePlayers(false, 5, "Ana", theirClass, theirName), PlayerExchange::Done);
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
    EXPECT_EQ(ExchangePlayers(true, 1, "Me", theirClass, theirName), PlayerExchange::Lost);
    EXPECT_GE(machine::RealTimeMicros() - t0, 1000000u);
    EXPECT_TRUE(SerialLinkLost());
    // A new link starts afresh.
    OpenSerialLink(1, 9600);
    EXPECT_FALSE(SerialLinkLost());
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
