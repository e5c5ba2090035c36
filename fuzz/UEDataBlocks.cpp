// Feeds arbitrary bytes to the Unreal Engine data receiver as the block Unreal writes, then
// reads every key it lists as the type it lists, writes those values out as the sender would
// and reads that text back. A listed key must read as its type; the sender's text must be
// one JSON object, and read back (when it fits the block) must give each value's type again.
#include "devices/unreal/UEDataDeviceNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "FuzzChecks.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{
UEDataReceiverNode* Receiver()
{
    static UEDataReceiverNode* receiver = [] {
        ReleaseAllObjects();
        CreateGlobalObject();
        return CreateObjectWithNewId<UEDataReceiverNode>(glm::vec2(0.0f));
    }();
    return receiver;
}

// The keys of the object that stand once, with their types.
std::map<std::string, int32_t> SingleKeys(const std::vector<std::pair<std::string, int32_t>>& keys)
{
    std::map<std::string, int> seen;
    for (const auto& key : keys) ++seen[key.first];
    std::map<std::string, int32_t> single;
    for (const auto& key : keys)
        if (seen[key.first] == 1) single[key.first] = key.second;
    return single;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    UEDataReceiverNode& receiver = *Receiver();
    receiver.ParseBlock(reinterpret_cast<const char*>(data), size);
    const auto keys = receiver.ListKeys();
    if (!receiver.DataValid() && !keys.empty()) std::abort();
    const auto single = SingleKeys(keys);
    std::vector<UEDataEntry> entries;
    for (const auto& [key, type] : single)
    {
        UEDataValue value;
        if (!receiver.LookupKey(key, type, value)) std::abort();
        entries.push_back(UEDataEntry{key, value, type});
    }
    const std::string text = UEDataSenderNode::BuildText(entries);
    fuzzchecks::CheckParses(text, "the sender's text");
    if (text.size() < kUEDataBlockSize && text.find('\0') == std::string::npos)
    {
        receiver.ParseBlock(text.data(), text.size());
        for (const UEDataEntry& entry : entries)
        {
            UEDataValue again;
            if (!receiver.LookupKey(entry.key, entry.dataType, again)) std::abort();
        }
    }
    return 0;
}
