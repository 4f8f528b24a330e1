// What a link session reported, kept in order for a test to read: the events themselves, and
// the screen they make when a front end writes each line and character as it comes.
#pragma once

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "link/linkevents.h"

// For the failure messages.
inline void PrintTo(const LinkEvent& e, std::ostream* os) {
    *os << "{kind " << static_cast<int>(e.Kind) << ", \"" << e.Text << "\", " << e.Number << "}";
}

struct Heard {
    std::vector<LinkEvent> Events;

    LinkListener Listener() {
        return [this](const LinkEvent& e) { Events.push_back(e); };
    }
    // Lines end with a line break; a lost link is no words of the session's own.
    std::string Transcript() const {
        std::string s;
        for (const LinkEvent& e : Events) {
            if (e.Kind == LinkEventKind::Characters)
                s += e.Text;
            else if (e.Kind != LinkEventKind::Lost)
                s += e.Text + "\n";
        }
        return s;
    }
    bool Said(const std::string& words) const { return Transcript().find(words) != std::string::npos; }
    std::vector<LinkEvent> OfKind(LinkEventKind kind) const {
        std::vector<LinkEvent> out;
        std::copy_if(Events.begin(), Events.end(), std::back_inserter(out),
                     [kind](const LinkEvent& e) { return e.Kind == kind; });
        return out;
    }
};
