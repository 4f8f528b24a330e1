// The cost of one hop between stations: the host's own UDP floor and the IPX stand-in over
// it, measured in the benchmark's own run. The network game's ring benchmark divides its
// frame time by these.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "machine/ipx/ipx.h"
#include "machine/pc/clock.h"
#include "support/ipx_measure.h"

namespace ipxbench {

// A hop from one program to another on this host: UDP on the loopback, the receiver asleep
// in poll until the datagram wakes it (half a round trip between two threads, median).
inline double RawLoopbackHopMicros(int samples = 2000, std::uint16_t port = 43050) {
    return machine::MeasureUdpHopMicros(machine::UdpPath::LoopbackUnicast, true, samples, port);
}

namespace detail {

// A packet from this station to every station on socket `s`, carrying (t, a, b).
inline void FillPacket(std::uint16_t s, std::uint8_t t, std::uint8_t a, std::uint8_t b,
                       std::uint8_t packet[33]) {
    std::uint8_t address[10];
    machine::IpxGetAddress(address);
    std::memset(packet, 0, 33);
    packet[0] = packet[1] = 0xFF;
    std::memset(packet + 10, 0xFF, 6);
    packet[16] = packet[28] = static_cast<std::uint8_t>(s >> 8);
    packet[17] = packet[29] = static_cast<std::uint8_t>(s);
    std::memcpy(packet + 22, address + 4, 6);
    packet[30] = t;
    packet[31] = a;
    packet[32] = b;
}

inline double Median(std::vector<double>& times) {
    if (times.empty()) return -1;
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2),
                     times.end());
    return times[times.size() / 2];
}

} // namespace detail

// Between two stations (two programs, or two machines): one answers every 'P' packet of
// another station with an 'E' for `seconds`; the other measures half of each round trip
// (median of `samples`; negative if no answer came). Both on `socket`, over the --ipx option.
inline void StandInEcho(std::uint16_t socket, double seconds) {
    std::uint16_t s = socket;
    if (machine::IpxOpenSocket(s) != 0) return;
    std::uint8_t own[10], heard[33], answer[33];
    machine::IpxGetAddress(own);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        machine::IpxWaitPacket(machine::TimeMicros() + 100000);
        while (machine::IpxReceivePacket(heard))
            if (heard[30] == 'P' && std::memcmp(heard + 22, own + 4, 6) != 0) {
                detail::FillPacket(s, 'E', heard[31], heard[32], answer);
                machine::IpxSendPacket(answer);
            }
    }
    machine::IpxCloseSocket(s);
}

inline double StandInPingHopMicros(int samples, std::uint16_t socket) {
    std::uint16_t s = socket;
    if (machine::IpxOpenSocket(s) != 0) return -1;
    std::vector<double> times;
    std::uint8_t packet[33], heard[33];
    for (int n = 0; n < samples; ++n) {
        const std::uint8_t lo = static_cast<std::uint8_t>(n), hi = static_cast<std::uint8_t>(n >> 8);
        detail::FillPacket(s, 'P', lo, hi, packet);
        const auto t0 = std::chrono::steady_clock::now();
        machine::IpxSendPacket(packet);
        bool got = false;
        while (!got && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(1)) {
            machine::IpxWaitPacket(machine::TimeMicros() + 100000);
            while (machine::IpxReceivePacket(heard))
                got = got || (heard[30] == 'E' && heard[31] == lo && heard[32] == hi);
        }
        if (!got) break;
        times.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / 2);
    }
    machine::IpxCloseSocket(s);
    return detail::Median(times);
}

// The stand-in's own hop: IpxSendPacket until the same station's IpxReceivePacket has the
// packet (median of `samples`), on `socket`, over the interfaces the --ipx option gives.
// Negative when no socket can be opened. The socket is closed again afterwards.
inline double StandInHopMicros(int samples = 2000, std::uint16_t socket = 43052) {
    std::uint16_t s = socket;
    if (machine::IpxOpenSocket(s) != 0) return -1;
    std::uint8_t packet[33], heard[33];
    detail::FillPacket(s, 0, 0, 0, packet);
    std::vector<double> times;
    machine::IpxDiscardWaiting();
    for (int n = 0; n < samples; ++n) {
        packet[30] = static_cast<std::uint8_t>(n);
        const auto t0 = std::chrono::steady_clock::now();
        machine::IpxSendPacket(packet);
        bool got = false;
        const auto end = t0 + std::chrono::seconds(1);
        while (!got && std::chrono::steady_clock::now() < end) {
            got = machine::IpxReceivePacket(heard);
            if (!got) machine::IpxWaitPacket(machine::TimeMicros() + 1000000);
        }
        if (!got) break;
        times.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        while (machine::IpxReceivePacket(heard)) {
        } // a copy by a second interface is not ours to count
    }
    machine::IpxCloseSocket(s);
    return detail::Median(times);
}

} // namespace ipxbench
