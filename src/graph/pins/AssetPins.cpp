#include "graph/pins/AssetPins.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "graph/GraphLinks.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/PinPropertyIds.h"

#include <imgui.h>
#include <rapidjson/document.h>

AssetKindQuery& GetAssetKindQuery()
{
    static AssetKindQuery query;
    return query;
}

int32_t AssetKindOfFilter(int32_t filter)
{
    if (filter & 3) return 2;
    for (int32_t bit : {4, 8, 16, 32, 64, 128, 1024})
        if (filter & bit) return bit;
    return 0;
}

VAssetInput::VAssetInput(const std::string& pinName, VLayerNode* owner, int32_t index)
    : VNodeInput(PinDataType_Asset, pinName, owner),
      reference(owner, NodePinPropertyId(PinSlot_Value, index), nullptr, RecordPropertyChange), mPropertyOwner(owner)
{
    displayType = 38;
    widgetWidth = 120.0f;
    AttachPinProperties(mPropertyOwner, {&reference});
}

VAssetInput::~VAssetInput() { DetachPinProperties(mPropertyOwner, {&reference}); }

VXObject* VAssetInput::GetObject() const
{
    if (!connections.empty())
        if (const auto* out = dynamic_cast<const VAssetOutput*>(connections.front())) return out->object;
    return reference.Value();
}

void VAssetInput::Pick(VXObject* asset)
{
    reference.Set(asset);
    version = NextChangeCounter(version);
    changeCount = NextChangeCounter(changeCount);
}

bool VAssetInput::OnObjectRemoved(RemovalPayload payload)
{
    const auto* object = std::any_cast<VXObject*>(&payload);
    if (!object || !*object || reference.Value() != *object) return false;
    reference.Set(nullptr);
    return true;
}

void VAssetInput::WriteData(JsonWriter& w)
{
    w.StartObject();
    if (VXObject* asset = reference.Value(); asset && !(gLayerTemplateWriteDepth > 0 && ownerVariable))
    {
        w.Key("Parent");
        w.Uint(asset->VXId());
    }
    w.Key("Filter");
    w.Int(filter);
    w.EndObject();
}

void VAssetInput::ReadData(const JsonValue& data)
{
    if (!data.IsObject()) return;
    const ObjectRef ref = data.HasMember("Parent") ? ReadObjectRefValue(data["Parent"]) : ObjectRef{};
    if (ref.valid)
    {
        kind = 0;
        VXObject* asset = FindObjectByRef(ref);
        const AssetKindQuery& kindOf = GetAssetKindQuery();
        const int32_t assetKind = asset && kindOf ? kindOf(asset) : 0;
        if (asset && (!kindOf || assetKind != 0))
        {
            kind = assetKind;
            reference.SetSilently(asset);
            version = 0;
        }
        else
        {
            ReportUnresolvedStoredReference(*this, data["Parent"]);
        }
    }
    else
    {
        reference.SetSilently(nullptr);
    }
    int32_t stored = 0;
    if (!ReadJsonInt("Filter", data, stored))
    {
        if (kind != 0) filter = kind;
        return;
    }
    filter = stored;
    if (kind == 0) kind = AssetKindOfFilter(filter & 2047);
}

void VAssetInput::DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags)
{
    (void)drawFlags;
    if (drawList) ImGui::SetCursorScreenPos(position);
    VXObject* asset = reference.Value();
    const char* name = asset ? asset->GetName() : nullptr;
    ImGui::TextUnformatted(name && *name ? name : "None");
}

VAssetOutput::VAssetOutput(const std::string& pinName, VLayerNode* owner) : VNodeOutput(PinDataType_Asset, pinName, owner)
{
    displayType = 38;
}

void VAssetOutput::AdoptValue(VNodeInputOutput* other)
{
    const auto* input = dynamic_cast<const VAssetInput*>(other);
    if (!input) return;
    kind = input->kind;
    object = input->reference.Value();
}

bool VAssetOutput::OnObjectRemoved(RemovalPayload payload)
{
    const auto* removed = std::any_cast<VXObject*>(&payload);
    if (!removed || !object || *removed != object) return false;
    object = nullptr;
    return true;
}

void VAssetOutput::WriteData(JsonWriter& w)
{
    w.StartObject();
    w.Key("Kind");
    w.Int(kind);
    w.EndObject();
}

void VAssetOutput::ReadData(const JsonValue& data)
{
    if (!data.IsObject()) return;
    ReadJsonInt("Kind", data, kind);
    if (kind == 1) kind = 2;
}
