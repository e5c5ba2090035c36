#include "graph/pins/DevicePins.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonWriter.h"
#include "graph/GraphLinks.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/PinPropertyIds.h"

#include <imgui.h>
#include <rapidjson/document.h>

VDeviceInput::VDeviceInput(const std::string& pinName, VLayerNode* owner, int32_t index)
    : VNodeInput(PinDataType_Device, pinName, owner),
      reference(owner, NodePinPropertyId(PinSlot_Value, index), nullptr, RecordPropertyChange), mPropertyOwner(owner)
{
    displayType = 53;
    widgetWidth = 120.0f;
    AttachPinProperties(mPropertyOwner, {&reference});
}

VDeviceInput::~VDeviceInput() { DetachPinProperties(mPropertyOwner, {&reference}); }

VXObject* VDeviceInput::GetObject() const
{
    if (!connections.empty())
        if (const auto* out = dynamic_cast<const VDeviceOutput*>(connections.front())) return out->object;
    return reference.Value();
}

bool VDeviceInput::OnObjectRemoved(RemovalPayload payload)
{
    const auto* object = std::any_cast<VXObject*>(&payload);
    if (!object || !*object || reference.Value() != *object) return false;
    reference.Set(nullptr);
    return true;
}

void VDeviceInput::WriteData(JsonWriter& w)
{
    w.StartObject();
    if (VXObject* device = reference.Value(); device && !(gLayerTemplateWriteDepth > 0 && ownerVariable))
    {
        w.Key("Parent");
        w.Uint(device->VXId());
    }
    w.EndObject();
}

void VDeviceInput::ReadData(const JsonValue& data)
{
    // An absent or unusable "Parent" clears the reference.
    VXObject* device = nullptr;
    if (data.IsObject() && data.HasMember("Parent")) device = FindObjectByRef(ReadObjectRefValue(data["Parent"]));
    reference.SetSilently(device);
}

void VDeviceInput::DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags)
{
    (void)drawFlags;
    if (drawList) ImGui::SetCursorScreenPos(position);
    VXObject* device = reference.Value();
    const char* name = device ? device->GetName() : nullptr;
    ImGui::TextUnformatted(name && *name ? name : "None");
}

VDeviceOutput::VDeviceOutput(const std::string& pinName, VLayerNode* owner)
    : VNodeOutput(PinDataType_Device, pinName, owner)
{
    displayType = 53;
}

void VDeviceOutput::AdoptValue(VNodeInputOutput* other)
{
    if (const auto* input = dynamic_cast<const VDeviceInput*>(other)) object = input->reference.Value();
}

bool VDeviceOutput::OnObjectRemoved(RemovalPayload payload)
{
    const auto* removed = std::any_cast<VXObject*>(&payload);
    if (!removed || !object || *removed != object) return false;
    object = nullptr;
    return true;
}
