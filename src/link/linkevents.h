// The link folder holds the game's links to other machines: the serial port driver and the
// link protocol on it (serialport, seriallink, serialstart), the modem terminal, the IPX
// driver (netdriver), the network join (netjoin), who plays from which address (netstations),
// the ring (netring), and their waits (linkwait, netwait). It draws nothing and writes nothing
// on the console.
//
// What a link session (the serial start, the modem terminal, the network join, a broadcast on
// the ring) comes to, and what it has to say on the way. A session neither draws nor writes
// on the console: it hands each event to its listener the moment it happens, and the front
// end puts it on whatever screen it shows, so the words appear exactly when they always did.
#pragma once

#include <functional>
#include <string>

// How a session ended.
enum class LinkOutcome {
    Done,    // it did what it was for: the game starts, the values went round, ...
    Left,    // the player left with Esc before anything was under way
    Lost,    // the other side fell silent, or the player gave up on it (a Lost event says which)
    Refused, // the game cannot be played: what was said makes no sense, the game had started,
             // the socket would not open (a Refused event says why where there is something to say)
    Rearranged, // a network battle's ring changed under the wait (a station left it): what the
                // frame had gathered is void, and the frame is gathered again
};

enum class LinkEventKind {
    Line,        // Text: a whole line of the session's screen
    Characters,  // Text: shown as it comes, without ending the line
    PlayerFound, // Text: the line; Number: the player who has just joined
    TimedOut,    // Text: the line; Number: the seconds the session waited for an answer
    Refused,     // Text: why the session cannot go on, a line the player needs time to read
    Lost,        // Text: what fell silent; Number: its seconds of silence, 0 when the player
                 // gave up with Esc while it was slow to answer, LinkClosed when the line
                 // said the other side had gone
};

struct LinkEvent {
    LinkEventKind Kind = LinkEventKind::Line;
    std::string Text;
    int Number = 0;
    bool operator==(const LinkEvent&) const = default;
};

// Called with every event of a session, in order, while the session runs.
using LinkListener = std::function<void(const LinkEvent&)>;

// The Number of a Lost event whose line was closed at the other end.
constexpr int LinkClosed = -1;

// The loss of `what` after the link time-out, the player giving up on it, and its line closed.
LinkEvent LinkSilentEvent(const std::string& what);
LinkEvent LinkGivenUpEvent(const std::string& what);
LinkEvent LinkClosedEvent(const std::string& what);
