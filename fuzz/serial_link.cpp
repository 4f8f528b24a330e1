// What the other machine sends down a serial line is outside input: the modem terminal, the
// start handshake, the class and name exchange and the battle frames take it byte by byte,
// and every received key is applied to the battle as its input step does. The first byte of
// the input picks a modem game (terminal first) or a cable game; the rest is the line. When
// it runs out the far side goes on with a 7, an "R" and coded zeros, over and over, so that every run comes
// to an end without waiting for a time-out.
#include <memory>
#include <string>
#include <vector>

#include "battle/io/input.h"
#include "battle/state/state.h"
#include "battle_support.h"
#include "fuzz_support.h"
#include "graphics/modes.h"
#include "link/serial/modemterminal.h"
#include "link/serial/seriallink.h"
#include "link/serial/serialport.h"
#include "machine/serial/detail/uart.h"

namespace {

class FuzzLine final : public machine::detail::ComLine {
  public:
    FuzzLine(const std::uint8_t* data, std::size_t size) : Data(data), Size(size) {}
    void Poll(std::vector<std::uint8_t>& in) override {
        // The far side talks once the game has raised DTR: what came before would only be
        // lost in the port's loopback test.
        if (!Dtr) return;
        // A few bytes at a time, as a line delivers them: sometimes more than the ring holds.
        const std::size_t burst = Pos < Size ? 1 + Data[Pos] % 13 : 1;
        for (std::size_t k = 0; k < burst; ++k) {
            if (Pos < Size)
                in.push_back(Data[Pos++]);
            else
                in.push_back(Filler[FillerPos++ % sizeof Filler]);
        }
    }
    void Write(std::uint8_t) override {}
    void SetFormat(std::uint32_t, int, char, int) override {}
    void SetControl(bool dtr, bool) override { Dtr = dtr; }
    std::uint8_t Status() override { return machine::detail::LineCts | machine::detail::LineDsr | machine::detail::LineDcd; }
    int WaitDescriptor() override { return -1; }
    std::string Describe() const override { return "fuzz line"; }

  private:
    const std::uint8_t* Data;
    std::size_t Size;
    std::size_t Pos = 0;
    // Again and again, in case a full ring drops one of them.
    static constexpr std::uint8_t Filler[8] = {7, 'R', 1, 1, 1, 1, 1, 1};
    std::size_t FillerPos = 0;
    bool Dtr = false;
};

void Exchange(std::uint8_t bits, std::uint8_t key, std::uint8_t& otherBits, std::uint8_t& otherKey) {
    SerialFrameExchange(bits, key, otherBits, otherKey);
    if (SerialLinkLost()) BattleLink.Lost = true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::EnterPrivateFolder();
    fuzz::StartHeadlessMachine();
    fuzz::PrepareBattle();
    machine::Options.LinkTimeoutSec = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool modem = data[0] & 1;
    machine::detail::ResetPorts();
    machine::detail::AttachComLine(1, std::make_unique<FuzzLine>(data + 1, size - 1));
    SerialStartup();

    bool master = false;
    OpenSerialLink(1, 9600);
    if (modem) {
        SetTextMode();
        if (ModemTerminal(master, [](const LinkEvent&) {}) != LinkOutcome::Done)
            fuzz::Broken("the terminal left without a key");
    } else {
        if (SerialStartHandshake(master) != LinkOutcome::Done)
            fuzz::Broken("the handshake settled on no player");
    }
    std::uint8_t theirClass = 0;
    std::string theirName;
    if (ExchangePlayers(1, "Fuzz", theirClass, theirName) != LinkOutcome::Done) return 0;
    if (theirClass < 1 || theirClass > 9) fuzz::Broken("a class outside the table was taken");
    if (theirName.size() > 20) fuzz::Broken("a name longer than 20 characters was taken");

    // A serial battle of the two: the other machine's bits and keys for 64 frames.
    for (int i = 1; i <= Objects; ++i) ObjectTable[i] = BattleObject{};
    BattleState.GameKind = SerialCable;
    BattleState.LocalSlot = master ? 1 : 2;
    const int other = master ? 2 : 1;
    PlaceHomeworlds();
    ObjectTable[BattleState.LocalSlot].Class = 1;
    ObjectTable[other].Class = theirClass;
    ObjectTable[other].Name = theirName;
    for (int s = 1; s <= 2; ++s) {
        ObjectTable[s].Hull = ObjectTable[s].Engine = ObjectTable[s].Weapons = 100;
        ObjectTable[s].Controller = s == BattleState.LocalSlot ? LocalPlayer : EnemyHuman;
    }
    for (int s = 1; s <= 2; ++s) BattleState.ChatOpen[s] = false, BattleState.ChatLine[s].clear();
    BattleLink = BattleLinkPort{};
    BattleLink.Exchange = Exchange;
    for (int f = 0; f < 64 && !BattleLink.Lost; ++f) {
        ReadControlsAndCommands();
        if (BattleState.ChatLine[other].size() > 255) fuzz::Broken("a chat line past 255 characters");
        if (ObjectTable[other].Target > Objects) fuzz::Broken("a target outside the table");
    }
    BattleLink = BattleLinkPort{};
    return 0;
}
