#include "devicenodes/DeviceControlNodesRegistration.h"

#include "graph/nodes/NodeFactories.h"
#include "devicenodes/DeviceControlNodes.h"
#include "devicenodes/KeyTimecodeNodes.h"

#include <utility>

namespace
{
constexpr std::pair<int, LayerNodeMaker> kMakers[] = {
    {kGetAudioNodeType, &MakeGetAudioNode},
    {kSetAudioNodeType, &MakeSetAudioNode},
    {kKeyDownNodeType, &MakeKeyDownNode},
    {kGetCapturePropertiesNodeType, &MakeGetCapturePropertiesNode},
    {kSetCapturePropertiesNodeType, &MakeSetCapturePropertiesNode},
    {kGetDeviceStatusNodeType, &MakeGetDeviceStatusNode},
    {kSetDeviceStatusNodeType, &MakeSetDeviceStatusNode},
    {kGetTimecodeNodeType, &MakeGetTimecodeNode},
    {kSetNdiStreamNodeType, &MakeSetNdiStreamNode},
    {kDeviceByIndexNodeType, &MakeDeviceByIndexNode},
    {kSendPJLinkCommandNodeType, &MakeSendPJLinkCommandNode},
};
}

void RegisterDeviceControlNodes()
{
    for (const auto& [type, maker] : kMakers) RegisterLayerNodeMaker(type, maker);
}

void UnregisterDeviceControlNodes()
{
    for (const auto& [type, maker] : kMakers) UnregisterLayerNodeMaker(type, maker);
}
