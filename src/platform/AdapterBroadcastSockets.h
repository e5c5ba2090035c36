// The broadcasts of one network adapter, for a receiver bound to one of the adapter's own
// addresses. Linux hands a datagram to a socket only when the socket's bound address is the
// datagram's destination (or the wildcard), so a socket bound to 10.0.1.5 never hears
// 10.0.1.255 or 255.255.255.255. Binding the wildcard instead would hear every adapter and
// take the port from receivers of the other adapters; so the receiver keeps its socket on the
// adapter's address (unicast, from other hosts and from this one) and adds two more on the
// same port:
// - one bound to the adapter's directed broadcast address (10.0.1.255), which only that
//   network's broadcasts reach;
// - one bound to the limited broadcast address 255.255.255.255 and tied to the adapter's
//   interface (SO_BINDTODEVICE, which needs no privilege on Linux 5.7 and later while the
//   socket is not tied to a device yet), so that limited broadcasts arriving on other
//   adapters stay with the receivers of those adapters; sockets tied to different interfaces
//   share the port without any reuse option.
#pragma once

#include <cstdint>
#include <string>

namespace vxplatform
{
struct AdapterBroadcastSockets
{
    int subnet = -1;   // bound to the directed broadcast address at the port, -1 when none
    int limited = -1;  // bound to 255.255.255.255 at the port on the adapter's interface, or -1
    std::string interfaceName;  // the adapter holding the address; empty when none does
    std::string broadcast;      // its directed broadcast address, dotted; empty when none
    // Why a socket the adapter should have is missing (a bind or option that failed), for the
    // log; empty when nothing is missing.
    std::string problem;
};

// Opens the broadcast sockets (blocking, close-on-exec) of the adapter that holds the IPv4
// address, at the port. None, with no problem, for the wildcard address, a loopback or
// point-to-point adapter, an adapter without broadcast and an address that no adapter holds.
// The caller owns the descriptors it gets.
AdapterBroadcastSockets OpenAdapterBroadcastSockets(const std::string& address, uint16_t port);
}  // namespace vxplatform
