#include "link/serial/serialstart.h"

#include "link/serial/seriallink.h"

LinkOutcome SerialStart(bool handshake, bool& linkMaster, const SerialPlayer& own, SerialPlayer& other,
                        const LinkListener& report) {
    for (int attempt = 1;; ++attempt) {
        if (handshake)
            if (const LinkOutcome hs = SerialStartHandshake(linkMaster); hs != LinkOutcome::Done) return hs;
        const LinkOutcome got = ExchangePlayers(own.Class, own.Name, other.Class, other.Name);
        if (got == LinkOutcome::Lost) report(SerialLossEvent());
        if (got != LinkOutcome::Refused) return got;
        // Both sides answered the other's "C" and both are player 1: the first byte each reads
        // is the other's stray "R", never a class. Player 2 reading one has a broken partner.
        const bool tie = handshake && linkMaster;
        if (tie && attempt < TieAttempts) {
            RecoverFromTie();
            continue;
        }
        report({LinkEventKind::Refused,
                tie ? "Both machines took player 1: try again" : "The other side sent an unknown ship"});
        return LinkOutcome::Refused;
    }
}
