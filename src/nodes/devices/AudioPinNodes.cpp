#include "nodes/devices/AudioPinNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/PinConversion.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"
#include "nodes/logic/NodePinEdits.h"
#include "nodes/texture/TextureBridgeNodes.h"

#include <rapidjson/document.h>

namespace
{
constexpr int32_t kDevice = 18;
constexpr int32_t kAsset = 19;
constexpr uint32_t kWildcardDynamic = 0x1001;
constexpr int kBindAudioPropertyId = 998;

// The conversion of an input type to Audio when none was stored.
int32_t AudioConversionOf(int32_t type)
{
    switch (type)
    {
    case PinDataType_Audio: return PinConversion_SameType;
    case kDevice: return PinConversion_DeviceToAudio;
    case kAsset: return PinConversion_AssetToAudio;
    default: return PinConversion_None;
    }
}

void SetStatus(VLayerNode& node, uint32_t bits)
{
    if (node.statusBits == bits) return;
    if (node.statusBits) node.ClearStatusBits(node.statusBits);
    if (bits) node.SetStatusBits(bits);
}
}  // namespace

// ---- Get audio -------------------------------------------------------------------------------

VGetAudioNode::VGetAudioNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kGetAudioNodeType, position)
{
    nodeFlags |= kWildcardDynamic;
    if (startingPins) AddInput(PinDataType_Float, "Input");
}

bool VGetAudioNode::RebuildPins(int32_t fromType, int32_t toType)
{
    (void)toType;
    if (!CatalogueAllowsInputType(kGetAudioNodeType, fromType)) return false;
    ClearPinsForRetyping(*this, true);
    if (auto* asset = dynamic_cast<VAssetInput*>(AddInput(fromType, "Input"))) asset->filter = kAudioAssetKind;
    AddOutput(PinDataType_Audio, "Result");
    conversion = GetPinConversion(fromType, PinDataType_Audio, fromType == kAsset ? kAudioAssetKind : 0);
    nodeFlags &= ~uint32_t(1);
    return true;
}

void VGetAudioNode::RefreshStatus()
{
    uint32_t bits = 0;
    VNodeInput* input = inputs.empty() ? nullptr : inputs.front();
    if (input && input->DataTypeId() == kDevice)
    {
        VDeviceNode* device = GetInputDevice(input);
        if (device && device->DeviceType() != DeviceType_NdiReceiver && device->DeviceType() != DeviceType_AudioReceiver)
            bits = NodeStatus_IncompatibleDevice;
    }
    else if (auto* asset = dynamic_cast<VAssetInput*>(input))
    {
        VXObject* object = asset->GetObject();
        const auto& kindOf = GetAssetKindQuery();
        if (object && kindOf && kindOf(object) != kAudioAssetKind) bits = NodeStatus_IncompatibleDataType;
    }
    SetStatus(*this, bits);
}

void VGetAudioNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (statusBits || inputs.empty() || outputs.empty()) return;
    if (conversion == PinConversion_None)
    {
        conversion = AudioConversionOf(inputs.front()->DataTypeId());
        if (conversion == PinConversion_None) return;
    }
    ConvertPinValue(inputs.front(), outputs.front(), static_cast<PinConversion>(conversion));
}

void VGetAudioNode::WriteData(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("Converter");
    writer.Int(conversion);
    writer.EndObject();
}

void VGetAudioNode::ReadData(const JsonValue& value)
{
    int kind = 0;
    if (value.IsObject() && ReadJsonInt("Converter", value, kind) && kind >= 0 && kind <= 49) conversion = kind;
    if (!outputs.empty()) nodeFlags &= ~uint32_t(1);
}

// ---- Set audio -------------------------------------------------------------------------------

VSetAudioNode::VSetAudioNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kSetAudioNodeType, position)
{
    nodeFlags |= kWildcardDynamic;
    CreateInLife();
    CreateOutLife();
    if (startingPins) AddInput(PinDataType_Float, "Input");
}

bool VSetAudioNode::RebuildPins(int32_t fromType, int32_t toType)
{
    (void)toType;
    if (!CatalogueAllowsInputType(kSetAudioNodeType, fromType)) return false;
    ClearPinsForRetyping(*this, false);
    if (auto* device = dynamic_cast<VDeviceInput*>(AddInput(fromType, "Input")))
        device->acceptedDeviceTypes = {DeviceType_NdiSender};
    audioInput = AddInput(PinDataType_Audio, "Audio");
    nodeFlags &= ~uint32_t(1);
    return true;
}

void VSetAudioNode::OnPropertyChanged(int propertyId)
{
    // A stored node gets its pins from the file: it binds its Audio input afterwards.
    if (propertyId == kBindAudioPropertyId) audioInput = inputs.size() > 1 ? inputs[1] : nullptr;
}

void VSetAudioNode::RefreshStatus()
{
    uint32_t bits = 0;
    VNodeInput* input = inputs.empty() ? nullptr : inputs.front();
    if (input && input->DataTypeId() == kDevice)
        if (VDeviceNode* device = GetInputDevice(input); device && device->DeviceType() != DeviceType_NdiSender)
            bits = NodeStatus_IncompatibleDevice;
    SetStatus(*this, bits);
}

VLayerNode* MakeGetAudioNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VGetAudioNode>(requestedId, position, startingPins);
}

VLayerNode* MakeSetAudioNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VSetAudioNode>(requestedId, position, startingPins);
}

void RegisterAudioPinNodeMakers()
{
    RegisterLayerNodeMaker(kGetAudioNodeType, &MakeGetAudioNode);
    RegisterLayerNodeMaker(kSetAudioNodeType, &MakeSetAudioNode);
}
