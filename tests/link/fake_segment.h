// A network segment of the tests' own making under the IPX driver: what the station sends
// comes back to it (as every broadcast does), and scripted stations on the same segment
// answer as the test wants, by node address.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "link/net/netdriver.h"
#include "link/net/netstations.h"
#include "link/ring/netring.h"
#include "machine/machine.h"
#include "machine/options.h"
#include "machine/pc/clock.h"
#include "machine/pc/console.h"
#include "machine/pc/input.h"
#include "services/keyboard.h"

namespace fakenet {

struct Packet {
    std::uint8_t Bytes[machine::IpxPacketBytes];
    std::uint32_t Game = 0; // the game its sender kept to
    LinkMessage Message() const { return {Bytes[30], Bytes[31], Bytes[32]}; }
    const std::uint8_t* Node() const { return Bytes + 22; }
};

struct Node {
    std::uint8_t Id[6];
};
inline Node MakeNode(std::uint8_t last) {
    return Node{{0x02, 0, 0, 0, 0, last}};
}
// The station under test: in the middle, so that other nodes can lie above or below it.
inline const Node Station = MakeNode(0x80);

struct Segment {
    bool Installed = true;
    std::uint8_t OpenResult = 0;
    std::vector<std::uint16_t> Opened, Closed;
    std::deque<Packet> Queue;          // what the station has still to take
    std::vector<Packet> Sent;          // everything the station sent
    std::vector<Packet> OnWire;        // everything on the segment, in order
    std::vector<std::uint32_t> KeptTo; // every game the station was told to keep to, in order
    std::uint32_t LastGame = 0;
    std::deque<machine::IpxNote> Notes;     // notes for the station to take
    std::vector<std::vector<std::uint8_t>> NotesSent; // every note the station sent
    // Called for every packet put on the segment (the station's and the fakes' own).
    std::function<void(const LinkMessage&, const std::uint8_t* node)> React;
    // Called whenever the station pauses in a wait (real time goes on meanwhile).
    std::function<void()> Idle;
    bool Reacting = false;
    std::deque<Packet> ToReact;

    void Put(const Packet& p) {
        Queue.push_back(p);
        OnWire.push_back(p);
        ToReact.push_back(p);
        if (Reacting) return;
        Reacting = true;
        while (!ToReact.empty()) {
            const Packet q = ToReact.front();
            ToReact.pop_front();
            if (React) React(q.Message(), q.Node());
        }
        Reacting = false;
    }
    // A note from another station.
    void NoteFrom(const Node& n, const std::vector<std::uint8_t>& bytes, std::uint32_t game) {
        machine::IpxNote note;
        std::memcpy(note.Sender, n.Id, 6);
        note.Game = game;
        note.Size = static_cast<std::uint8_t>(bytes.size());
        std::memcpy(note.Data, bytes.data(), bytes.size());
        Notes.push_back(note);
    }
    // A packet from another station (of game `game`; 0: it has none).
    void From(const Node& n, std::uint8_t t, std::uint8_t a, std::uint8_t b, std::uint32_t game = 0) {
        Packet p{};
        p.Game = game;
        std::memset(p.Bytes + 10, 0xFF, 6);
        std::memcpy(p.Bytes + 22, n.Id, 6);
        p.Bytes[30] = t;
        p.Bytes[31] = a;
        p.Bytes[32] = b;
        Put(p);
    }
    std::vector<LinkMessage> SentMessages() const {
        std::vector<LinkMessage> out;
        for (const Packet& p : Sent) out.push_back(p.Message());
        return out;
    }
};

inline Segment* Current = nullptr;

inline IpxServiceCalls Calls() {
    IpxServiceCalls c;
    c.Installed = [] { return Current->Installed; };
    c.GetAddress = [](std::uint8_t a[10]) {
        std::memset(a, 0, 4);
        std::memcpy(a + 4, Station.Id, 6);
    };
    c.OpenSocket = [](std::uint16_t& s) {
        Current->Opened.push_back(s);
        return Current->OpenResult;
    };
    c.CloseSocket = [](std::uint16_t s) { Current->Closed.push_back(s); };
    c.Send = [](const std::uint8_t* bytes) {
        Packet p;
        std::memcpy(p.Bytes, bytes, machine::IpxPacketBytes);
        p.Game = Current->KeptTo.empty() ? 0 : Current->KeptTo.back();
        Current->Sent.push_back(p);
        Current->Put(p);
    };
    c.Receive = [](std::uint8_t* bytes) {
        if (Current->Queue.empty()) return false;
        std::memcpy(bytes, Current->Queue.front().Bytes, machine::IpxPacketBytes);
        Current->LastGame = Current->Queue.front().Game;
        Current->Queue.pop_front();
        return true;
    };
    c.Waiting = [] { return !Current->Queue.empty(); };
    c.DiscardWaiting = [] { Current->Queue.clear(); };
    // The segment carries every game; the join's own checks are what is under test.
    c.LastGame = [] { return Current->LastGame; };
    c.KeepToGame = [](std::uint32_t game) { Current->KeptTo.push_back(game); };
    c.SendNote = [](const std::uint8_t* data, std::size_t size) {
        Current->NotesSent.emplace_back(data, data + size);
    };
    c.ReceiveNote = [](machine::IpxNote& note) {
        if (Current->Notes.empty()) return false;
        note = Current->Notes.front();
        Current->Notes.pop_front();
        return true;
    };
    c.Wait = [](std::uint64_t) {
        if (Current->Idle) Current->Idle();
        usleep(1000);
        machine::AdvanceVirtualTime(1000);
    };
    return c;
}

inline void KeepRunning() {
    machine::SetCloseHandler(KeepRunning);
}

// Every test: a headless machine (virtual retraces), a fresh segment, a closed driver.
class NetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static const bool started = [] {
            machine::Options.Headless = true;
            const bool ok = machine::MachineStart();
            InstallKeyboardHandler();
            machine::SetCloseHandler(KeepRunning);
            return ok;
        }();
        ASSERT_TRUE(started);
        Current = &Net;
        IpxService = Calls();
        NetworkReady = false;
        GameSocket = DefaultGameSocket;
        RingStart();
        StationsForget();
        machine::Options.LinkTimeoutSec = 15;
        machine::TakeInEvents();
        FlushKeyboard();
    }
    void TearDown() override {
        IpxService = MachineIpxService();
        NetworkReady = false;
        Current = nullptr;
    }
    static void TypeKey(std::uint8_t ch) {
        machine::PostKeystroke(ch, 0);
        machine::TakeInEvents();
    }
    // The text screen as one string, row by row.
    static std::string Screen() {
        std::string s;
        for (int r = 1; r <= machine::TextRows; ++r) s += machine::ConsoleRow(r) + "\n";
        return s;
    }
    Segment Net;
};

} // namespace fakenet
