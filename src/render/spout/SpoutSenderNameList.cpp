#include "render/spout/SpoutSenderNameList.h"

#include "platform/SharedMemory.h"
#include "platform/sdk/spout/SpoutLibrary.h"

#include <algorithm>
#include <cstring>

std::set<std::string> ParseSpoutSenderNames(const uint8_t* bytes, size_t length, int maxSenders)
{
    std::set<std::string> names;
    if (!bytes || maxSenders <= 0) return names;
    const size_t slotBytes = size_t(vxspout::kSpoutNameSlotBytes);
    for (size_t i = 0; i < size_t(maxSenders); ++i)
    {
        const size_t at = i * slotBytes;
        if (at >= length) break;
        const uint8_t* slot = bytes + at;
        // A first byte of 0, or of 0x80 and above, is an empty slot: the list ends there.
        if (slot[0] == 0 || slot[0] > 127) break;
        const size_t available = std::min(slotBytes - 1, length - at);
        const void* end = std::memchr(slot, 0, available);
        const size_t n = end ? size_t(static_cast<const uint8_t*>(end) - slot) : available;
        names.insert(std::string(reinterpret_cast<const char*>(slot), n));
    }
    return names;
}

bool ReadSpoutSenderTexture(const std::string& senderName, SpoutSenderTexture& out)
{
    if (senderName.empty()) return false;
    // Only the words read are mapped, so a reader grows no sender's block past them.
    const size_t needed = vxspout::kSpoutInfoFormatOffset + sizeof(uint32_t);
    const auto block = vxplatform::SharedMemory::OpenOrCreate(vxspout::SpoutSenderInfoBlock(senderName), needed);
    // Made here, the block was not there: the name goes again when it is let go below.
    if (!block || block->CreatedHere()) return false;
    SpoutSenderTexture t;
    if (!block->ReadBytes(vxspout::kSpoutInfoWidthOffset, &t.width, sizeof t.width) ||
        !block->ReadBytes(vxspout::kSpoutInfoHeightOffset, &t.height, sizeof t.height) ||
        !block->ReadBytes(vxspout::kSpoutInfoFormatOffset, &t.format, sizeof t.format))
        return false;
    out = t;
    return true;
}

SpoutSenderNameList::SpoutSenderNameList(int maxSenders) : maxSenders(maxSenders > 0 ? maxSenders : 0) {}

bool SpoutSenderNameList::GetSenderNames(std::set<std::string>& names)
{
    const size_t size = size_t(maxSenders) * size_t(vxspout::kSpoutNameSlotBytes);
    if (size == 0) return false;
    const auto block = vxplatform::SharedMemory::OpenOrCreate(vxspout::SpoutSenderNamesBlock(), size);
    if (!block) return false;
    const std::string copy = block->ReadAll();  // under the block's lock, released at once
    if (copy.empty()) return false;              // the lock stayed taken: the list is not known
    names = ParseSpoutSenderNames(reinterpret_cast<const uint8_t*>(copy.data()), std::min(copy.size(), size), maxSenders);
    return true;
}
