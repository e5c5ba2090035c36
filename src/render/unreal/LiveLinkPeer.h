// The LiveLink network peer: pose datagrams out over UDP and a capped TCP acceptor whose
// connections hear heartbeats. Runs its own network threads.
#pragma once

class LiveLinkPeer
{
public:
    LiveLinkPeer() = default;
    ~LiveLinkPeer() = default;
};
