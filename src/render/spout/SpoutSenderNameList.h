// The names of the Spout senders running on this machine, read from the shared-memory block in
// which Spout programs publish them: maximum senders x 256 bytes, one terminated name per slot,
// used slots first; the first slot whose first byte is 0 (or not a 7-bit character) ends the
// list. One read copies the block under its lock and parses the copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

// The names of a block's first maxSenders slots (fewer when the bytes end first); duplicates
// collapse. Pure over the bytes, so any input is safe.
std::set<std::string> ParseSpoutSenderNames(const uint8_t* bytes, size_t length, int maxSenders);

// The size and DXGI format a sender shares, read from its own block; false when the sender has
// no block (it is gone, or never shared), which is then left as it was.
struct SpoutSenderTexture
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;
};
bool ReadSpoutSenderTexture(const std::string& senderName, SpoutSenderTexture& out);

class SpoutSenderNameList
{
public:
    // The device-source list reads 16 slots.
    explicit SpoutSenderNameList(int maxSenders = 16);

    // Opens (or creates) the names block and reads it into names; false, names untouched,
    // when the block cannot be opened.
    bool GetSenderNames(std::set<std::string>& names);

private:
    int maxSenders;
};
