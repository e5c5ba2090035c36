#include "graph/pins/VNodeInputOutput.h"

#include "core/object/MasterObjectList.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "graph/GraphLinks.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/StructuralPins.h"

#include <algorithm>
#include <cstring>
#include <rapidjson/document.h>

namespace
{
bool ReadTrue(const char* key, const JsonValue& value, bool& out)
{
    const JsonValue* m = FindJsonMember(key, value);
    if (!m) return false;
    out = m->IsBool() && m->GetBool();
    return true;
}

// A stored id is in use by another pin or object: 16 bytes, zero-padded as the set keeps them.
bool StoredIdInUse(const std::string& text)
{
    char id[kUniqueIdLength] = {};
    std::memcpy(id, text.data(), std::min(text.size(), kUniqueIdLength));
    return IsUniqueIdInUse(id);
}

// Only 16 letters make a pin id; anything else in a file would leave the pin without one.
bool IsPinId(const std::string& text)
{
    if (text.size() != kUniqueIdLength) return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}
} // namespace

VNodeInputOutput::VNodeInputOutput(int32_t dataTypeId, std::string pinName, VLayerNode* owner)
    : dataType(FindPinDataType(dataTypeId)), name(std::move(pinName)), ownerNode(owner),
      mDataTypeId(dataTypeId)
{
    AssignNewUniqueId(uid, idText);
}

VNodeInputOutput::VNodeInputOutput(int32_t dataTypeId, std::string pinName, PinOwnerVariable* owner)
    : dataType(FindPinDataType(dataTypeId)), name(std::move(pinName)), ownerVariable(owner),
      mDataTypeId(dataTypeId)
{
    AssignNewUniqueId(uid, idText);
}

std::atomic<uint64_t> VNodeInputOutput::destroyedCount{0};
std::atomic<uint64_t> VNodeInputOutput::inputWiringCount{0};

// The holder releases uid.
VNodeInputOutput::~VNodeInputOutput() { destroyedCount.fetch_add(1, std::memory_order_relaxed); }

void VNodeInputOutput::AppendHeldItems(std::vector<VDragDropItem*>& items) const
{
    if (ownerNode) ownerNode->AppendHeldItemsOf(*this, items);
}

int32_t VNodeInputOutput::DataTypeId() const { return dataType ? dataType->id : mDataTypeId; }

void VNodeInputOutput::WriteData(JsonWriter& writer)
{
    writer.StartObject();
    writer.EndObject();
}

void VNodeInputOutput::SetIdString(const std::string& text) { idText = text.empty() ? uid.Text() : text; }

void VNodeInputOutput::WriteJson(JsonWriter& w)
{
    w.StartObject();
    w.Key("VXType");
    w.Int(26);
    if (ownerNode)
    {
        w.Key("Parent");
        w.Uint(ownerNode->VXId());
    }
    w.Member("ID", uid.Text());
    w.Key("Type");
    w.Int(DataTypeId());
    w.Member("Description", name);
    if (!isOutput && group)
        w.Member("Group", group->uid.Text());
    if (isOutput && outputGroup)
        w.Member("OGroup", outputGroup->uid.Text());
    w.Key("IsOutput");
    w.Bool(isOutput);
    w.Key("Watch");
    w.Bool(gLayerTemplateWriteDepth > 0 ? false : watch);
    w.Key("Flags");
    w.Int(static_cast<int32_t>(flags));
    if (!tooltip.empty()) w.Member("Tooltip", tooltip);
    if (!attribute.empty()) w.Member("Attribute", attribute);
    w.Key("Data");
    WriteData(w);
    w.EndObject();
}

void VNodeInputOutput::ReadJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    std::string stored;
    if (ReadJsonString("ID", value, stored))
    {
        idText = stored;
        // A malformed stored id keeps the pin's own uid; idText still holds what was stored.
        if (stored != uid.Text() && IsPinId(stored))
        {
            // Another pin or object holds the stored id: this pin keeps a fresh one, and
            // idText still lets wires of the same document find it.
            if (StoredIdInUse(stored))
            {
                std::string fresh;
                AssignNewUniqueId(uid, fresh);
                RecordPinIdRemap(stored, uid.Text());
            }
            else
                RegisterUniqueId(uid, stored);
        }
    }
    ReadJsonString("Group", value, pendingGroupId);
    ReadJsonString("OGroup", value, pendingGroupId);
    // The side of a pin is its class's: the window joins pins as the classes their flag names,
    // so a record that names the other side (a damaged or hand-edited file) must not turn an
    // output into an "input" that a wire is then cast to.
    bool storedOutput = isOutput;
    if (ReadTrue("IsOutput", value, storedOutput) && storedOutput != isOutput)
        LogMessage("Node", LogLevel_Warning, "The record of pin \"%s\" names it an %s; it stays an %s.", name.c_str(),
                   storedOutput ? "output" : "input", isOutput ? "output" : "input");
    ReadTrue("Watch", value, watch);
    int legacy = 0;
    if (ReadJsonInt("IOFlags", value, legacy))
    {
        flags = static_cast<uint32_t>(legacy) & ~static_cast<uint32_t>(PinFlag_Warning);
        if (flags & PinFlag_LegacyWarning) flags |= PinFlag_Warning;
    }
    else
    {
        int f = 0;
        if (ReadJsonInt("Flags", value, f)) flags = static_cast<uint32_t>(f);
    }
    ReadJsonString("Tooltip", value, tooltip);
    ReadJsonString("Attribute", value, attribute);
    if (const JsonValue* data = FindJsonMember("Data", value))
        if (data->IsObject() || data->IsArray()) ReadData(*data);
}

// ---- inputs ----------------------------------------------------------------------------------

void VNodeInput::Connect(VNodeOutput* output)
{
    inputWiringCount.fetch_add(1, std::memory_order_relaxed);
    if (DataTypeId() != PinDataType_Lifeline) connections.clear();
    connections.push_back(output);
}

void VNodeInput::Disconnect(VNodeOutput* output)
{
    inputWiringCount.fetch_add(1, std::memory_order_relaxed);
    if (DataTypeId() == PinDataType_Lifeline && output)
    {
        auto it = std::find(connections.begin(), connections.end(), output);
        if (it != connections.end()) connections.erase(it);
        return;
    }
    connections.clear();
}

void VNodeInput::Pull(VLayerNode* loopSource)
{
    if (DataTypeId() == PinDataType_Lifeline) return;
    if (connections.empty()) return;
    VNodeOutput* source = connections.front();
    if (source && source->ownerNode) source->ownerNode->ExecuteForPull(loopSource);
}

void VNodeInput::RemoveConnections()
{
    if (!ownerNode) return;
    if (DataTypeId() == PinDataType_Lifeline)
    {
        std::vector<VNodeOutput*> copy = connections;
        for (VNodeOutput* output : copy) ownerNode->RemoveConnectionOfPin(output);
        return;
    }
    ownerNode->RemoveConnectionOfPin(this);
}


// ---- outputs ---------------------------------------------------------------------------------

VNodeOutput::VNodeOutput(int32_t dataTypeId, std::string pinName, VLayerNode* owner)
    : VNodeInputOutput(dataTypeId, std::move(pinName), owner)
{
    isOutput = true;
}

VNodeOutput::VNodeOutput(int32_t dataTypeId, std::string pinName, PinOwnerVariable* owner)
    : VNodeInputOutput(dataTypeId, std::move(pinName), owner)
{
    isOutput = true;
}

void VNodeOutput::AddConnection(VNodeInput* input)
{
    if (DataTypeId() == PinDataType_Lifeline) connections.clear();
    connections.push_back(input);
}

void VNodeOutput::Disconnect(VNodeInput* input)
{
    if (DataTypeId() == PinDataType_Lifeline)
    {
        if (input) input->Disconnect(this);
        connections.clear();
        return;
    }
    if (input)
    {
        auto it = std::find(connections.begin(), connections.end(), input);
        if (it != connections.end()) connections.erase(it);
        return;
    }
    connections.clear();
}

void VNodeOutput::RemoveConnections()
{
    if (!ownerNode) return;
    if (DataTypeId() == PinDataType_Lifeline)
    {
        ownerNode->RemoveConnectionOfPin(this);
        return;
    }
    std::vector<VNodeInput*> copy = connections;
    for (VNodeInput* input : copy) ownerNode->RemoveConnectionOfPin(input);
}

