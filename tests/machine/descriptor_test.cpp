// Bytes through one host descriptor, as every line behind a COM port moves them: a far end
// that stops reading loses the newest bytes past the limit and never garbles the older ones;
// a far end that goes away shows as a broken stream. Both kinds: a socket and a terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "machine/net/detail/descriptor.h"

using namespace machine::detail;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Two ends of one stream: `Near` is what the line owns, `Far` the other machine.
struct Pair {
    int Near = -1;
    int Far = -1;
    ~Pair() {
        if (Near >= 0) ::close(Near);
        if (Far >= 0) ::close(Far);
    }
};

void NonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
}

bool MakePair(Descriptor kind, Pair& p) {
    if (kind == Descriptor::Socket) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return false;
        p.Near = fds[0];
        p.Far = fds[1];
    } else {
        // A pseudo-terminal, raw as the pty line sets it: its master is the line's end.
        p.Near = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (p.Near < 0 || ::grantpt(p.Near) != 0 || ::unlockpt(p.Near) != 0) return false;
        p.Far = ::open(::ptsname(p.Near), O_RDWR | O_NOCTTY);
        if (p.Far < 0) return false;
        termios t{};
        if (::tcgetattr(p.Far, &t) != 0) return false;
        ::cfmakeraw(&t);
        if (::tcsetattr(p.Far, TCSANOW, &t) != 0) return false;
    }
    NonBlocking(p.Near);
    NonBlocking(p.Far);
    return true;
}

struct Kind {
    const char* Name;
    Descriptor Type;
};
const Kind Kinds[] = {{"socket", Descriptor::Socket}, {"terminal", Descriptor::Terminal}};

TEST(DescriptorStream, AFarEndThatStopsReadingLosesOnlyTheNewestBytes) {
    for (const Kind& k : Kinds) {
        SCOPED_TRACE(k.Name);
        Pair p;
        ASSERT_TRUE(MakePair(k.Type, p));
        Outbox out(k.Type);
        // Far more than the host's buffer and the outbox together, one byte at a time as the
        // UART hands them on, with nobody reading.
        const std::size_t sent = 8 * DescriptorLimit;
        for (std::size_t i = 0; i < sent; ++i) {
            const std::uint8_t byte = static_cast<std::uint8_t>(i * 7 + i / 251);
            ASSERT_TRUE(out.Send(p.Near, &byte, 1)) << "at byte " << i;
        }
        EXPECT_FALSE(out.Empty());
        // Now the far end reads: everything it gets is the start of what was sent, at least
        // the whole outbox's worth, and less than all of it.
        Bytes got;
        for (int rounds = 0; rounds < 100000 && !out.Empty(); ++rounds) {
            ASSERT_TRUE(ReadArrived(p.Far, k.Type, got));
            ASSERT_TRUE(out.Flush(p.Near));
        }
        ASSERT_TRUE(out.Empty());
        ASSERT_TRUE(ReadArrived(p.Far, k.Type, got));
        EXPECT_GE(got.size(), DescriptorLimit);
        EXPECT_LT(got.size(), sent);
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], static_cast<std::uint8_t>(i * 7 + i / 251)) << "at byte " << i;
    }
}

TEST(DescriptorStream, OneReadTakesNoMoreThanItsLimitAndLeavesTheRest) {
    for (const Kind& k : Kinds) {
        SCOPED_TRACE(k.Name);
        Pair p;
        ASSERT_TRUE(MakePair(k.Type, p));
        const Bytes message(3000, 0x5A);
        ASSERT_EQ(::write(p.Far, message.data(), message.size()), static_cast<ssize_t>(message.size()));
        Bytes got;
        ASSERT_TRUE(ReadArrived(p.Near, k.Type, got, 1000));
        EXPECT_EQ(got.size(), 1000u);
        for (int rounds = 0; rounds < 1000 && got.size() < message.size(); ++rounds)
            ASSERT_TRUE(ReadArrived(p.Near, k.Type, got));
        EXPECT_EQ(got, message);
        // Nothing more waiting is no break.
        EXPECT_TRUE(ReadArrived(p.Near, k.Type, got));
    }
}

TEST(DescriptorStream, AFarEndGoneIsABrokenStream) {
    for (const Kind& k : Kinds) {
        SCOPED_TRACE(k.Name);
        Pair p;
        ASSERT_TRUE(MakePair(k.Type, p));
        ::close(p.Far);
        p.Far = -1;
        Bytes got;
        EXPECT_FALSE(ReadArrived(p.Near, k.Type, got));
        EXPECT_TRUE(got.empty());
    }
    // A socket's peer gone: sending fails without a signal, and what waited is dropped.
    Pair p;
    ASSERT_TRUE(MakePair(Descriptor::Socket, p));
    ::close(p.Far);
    p.Far = -1;
    Outbox out(Descriptor::Socket);
    const Bytes frame(16, 0x41);
    bool broke = false;
    for (int tries = 0; tries < 4 && !broke; ++tries) broke = !out.Send(p.Near, frame.data(), frame.size());
    EXPECT_TRUE(broke);
    EXPECT_TRUE(out.Empty());
}

} // namespace
