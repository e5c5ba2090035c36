// The machine's network interfaces. ListNetworkInterfaces gives the IPv4 interfaces that are
// up as the cluster settings list them: one entry per address, the loopback entry "localhost"
// (127.0.0.1) last. ListNetworkAdapters gives every adapter once with its hardware address and
// all its addresses, for the device sources that choose an adapter.
#pragma once

#include <string>
#include <vector>

namespace vxplatform
{
struct NetworkInterfaceInfo
{
    std::string address;      // dotted IPv4 address
    std::string description;  // the adapter's name
};

std::vector<NetworkInterfaceInfo> ListNetworkInterfaces();

struct NetworkAdapterInfo
{
    std::string name;             // the interface name ("eth0")
    std::string mac;              // "%02X-%02X-%02X-%02X-%02X-%02X"; empty when it has none
    bool up = false;
    bool loopback = false;
    std::vector<std::string> ipv4;  // in the order the system lists them
    std::vector<std::string> ipv6;
};

// Every adapter the system lists, in the order of its first entry; none when the list cannot
// be read.
std::vector<NetworkAdapterInfo> ListNetworkAdapters();

// An IPv4 address of an adapter that is up and broadcasts (loopback never), with the directed
// broadcast address of its network: where a search reaches every host on that network.
struct Ipv4Broadcast
{
    std::string address;
    std::string broadcast;
};
std::vector<Ipv4Broadcast> ListIpv4Broadcasts();

// A dotted IPv4 address in 224.0.0.0/4: a group a socket may join or send to.
bool IsIpv4MulticastGroup(const std::string& text);
// Keeps a datagram socket bound to every address to the groups it joins itself (and to what is
// sent to its port directly): otherwise Linux hands it the datagrams of every group that any
// socket of this machine joined on the same port, another receiver's source among them. False
// with the system's reason in error when the socket refuses.
bool HearOnlyJoinedGroups(int socketHandle, std::string& error);
}  // namespace vxplatform
