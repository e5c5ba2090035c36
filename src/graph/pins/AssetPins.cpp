#include "graph/pins/AssetPins.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "graph/GraphLinks.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/PinPropertyIds.h"
#include "graph/pins/ValuePins.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <cstring>

namespace
{
constexpr int32_t kAssetColourSlot = 38;

std::vector<VXObject*> ListOf(const std::function<std::vector<VXObject*>()>& list)
{
    return list ? list() : std::vector<VXObject*>{};
}

int32_t KindOf(VXObject* asset)
{
    const AssetKindQuery& kindOf = GetAssetKindQuery();
    return asset && kindOf ? kindOf(asset) : 0;
}

// The asset a removal announces: a plain object payload, else the asset library's reading.
VXObject* AnnouncedAsset(const RemovalPayload& payload)
{
    if (const auto* object = std::any_cast<VXObject*>(&payload)) return *object;
    const AssetPinLinks& links = GetAssetPinLinks();
    return links.announcedAsset ? links.announcedAsset(payload) : nullptr;
}

bool Matches(VXObject* asset, const ObjectRef& ref)
{
    if (!asset) return false;
    if (ref.byId) return ref.id >= 0 && asset->VXId() == static_cast<uint32_t>(ref.id);
    return ref.key && std::strncmp(asset->Key(), ref.key, kObjectKeyLength) == 0 && asset->Key()[0] != '\0';
}

// The first asset of the scene root's asset list, then of its other assets collection, that the
// stored reference names. Without the asset lists (the graph on its own) the object list
// answers.
VXObject* FindStoredAsset(const ObjectRef& ref)
{
    const AssetPinLinks& links = GetAssetPinLinks();
    if (!links.repositoryAssets && !links.dispersedAssets) return FindObjectByRef(ref);
    for (const auto* list : {&links.repositoryAssets, &links.dispersedAssets})
        for (VXObject* asset : ListOf(*list))
            if (Matches(asset, ref)) return asset;
    return nullptr;
}
}  // namespace

AssetPinLinks& GetAssetPinLinks()
{
    static AssetPinLinks links;
    return links;
}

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
    : VObjectReferenceInputBase(PinDataType_Asset, kAssetColourSlot, pinName, owner),
      reference(owner, NodePinPropertyId(PinSlot_Value, index), nullptr, ReferenceChanged())
{
    AttachPinProperties(mPropertyOwner, {&reference});
}

VAssetInput::VAssetInput(PinOwnerVariable* owner)
    : VObjectReferenceInputBase(PinDataType_Asset, kAssetColourSlot, owner),
      reference(PropertyOwnerOf(owner), VariablePinPropertyId(PinSlot_Value), nullptr, ReferenceChanged())
{
    AttachPinProperties(mPropertyOwner, {&reference});
}

PropertyCallback VAssetInput::ReferenceChanged()
{
    return [this](VXCallbackPropertyBase& property, void* change, int flags) {
        RecordPropertyChange(property, change, flags);
        // A reference set from a record (undo, redo, a peer's edit) is a new asset to every
        // reader as much as a pick is: readers notice it only by the counters.
        if (flags & PropFlag_FromRecord) MarkNewAsset();
    };
}

void VAssetInput::MarkNewAsset()
{
    version = NextChangeCounter(version);
    changeCount = NextChangeCounter(changeCount);
}

VAssetInput::~VAssetInput() { DetachPinProperties(mPropertyOwner, {&reference}); }

VXObject* VAssetInput::GetObject() const
{
    if (connections.empty()) return reference.current;
    const auto* out = dynamic_cast<const VAssetOutput*>(connections.front());
    return out ? out->object : nullptr;
}

int32_t VAssetInput::SourceVersion() const
{
    if (!connections.empty())
        if (const auto* out = dynamic_cast<const VAssetOutput*>(connections.front())) return out->version;
    return version;
}

void VAssetInput::TakeOnlyKind(int32_t assetKind)
{
    filter = assetKind;
    kind = assetKind;
}

void VAssetInput::Pick(VXObject* asset)
{
    reference.Set(asset);
    MarkNewAsset();
}

bool VAssetInput::OnObjectRemoved(RemovalPayload payload)
{
    VXObject* removed = AnnouncedAsset(payload);
    if (!removed || reference.current != removed) return false;
    reference.Set(nullptr);
    return true;
}

void VAssetInput::RebuildPickList()
{
    pickList.Clear();
    pickList.AddItem({nullptr, "None", true});
    const AssetPinLinks& links = GetAssetPinLinks();
    const std::vector<VXObject*> assets = ListOf(links.repositoryAssets);
    if (filter == kVideoAssetKind)
    {
        // The video player's list: still images and moving pictures apart, each in list order.
        SearchableListGroup images{{}, "Images:", true}, videos{{}, "Videos:", true};
        for (VXObject* asset : assets)
        {
            if (KindOf(asset) != kVideoAssetKind) continue;
            const bool still = links.isStillImage && links.isStillImage(asset);
            (still ? images : videos).items.push_back(ItemOf(asset));
        }
        if (!images.items.empty()) pickList.AddItems(images);
        if (!videos.items.empty()) pickList.AddItems(videos);
    }
    else
    {
        for (VXObject* asset : assets)
            if (KindOf(asset) & filter) pickList.AddItem(ItemOf(asset));
    }
    FinishPickList();
}

void VAssetInput::WriteData(JsonWriter& w)
{
    w.StartObject();
    WriteParent(w);
    w.Key("Filter");
    w.Int(filter);
    w.EndObject();
}

void VAssetInput::ReadData(const JsonValue& data)
{
    if (!data.IsObject()) return;
    const JsonValue* parent = FindJsonMember("Parent", data);
    const ObjectRef ref = parent ? ReadObjectRefValue(*parent) : ObjectRef{};
    if (ref.valid)
    {
        kind = 0;
        VXObject* asset = FindStoredAsset(ref);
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
            ReportUnresolvedParent(*parent);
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

VAssetOutput::VAssetOutput(const std::string& pinName, VLayerNode* owner)
    : VObjectReferenceOutputBase(PinDataType_Asset, pinName, owner)
{
    displayType = kAssetColourSlot;
}

void VAssetOutput::AdoptValue(VNodeInputOutput* other)
{
    const auto* input = dynamic_cast<const VAssetInput*>(other);
    if (!input) return;
    kind = input->kind;
    object = input->reference.current;
}

bool VAssetOutput::OnObjectRemoved(RemovalPayload payload)
{
    VXObject* removed = AnnouncedAsset(payload);
    if (!removed || !object || removed != object) return false;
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

std::string VAssetOutput::WatchText() const
{
    if (!object) return "File: None";
    const AssetPinLinks& links = GetAssetPinLinks();
    const std::pair<std::string, std::string> lines =
        links.watchLines ? links.watchLines(object) : std::pair<std::string, std::string>{"No data", "No data"};
    return "File: " + lines.first + "\n" + lines.second;
}

bool ConvertAssetToTexture(VAssetInput& input, VTextureOutput& output)
{
    VXObject* asset = input.GetObject();
    const int32_t counter = input.SourceVersion();
    const AssetPinLinks& links = GetAssetPinLinks();
    if (!asset || KindOf(asset) != kVideoAssetKind)
    {
        output.SetValueWithCounter(nullptr, counter);
        return false;
    }
    NodeTextureRef texture = links.assetTexture ? links.assetTexture(asset) : nullptr;
    // The same texture object at the same counter: nothing new to hand on.
    if (output.texture == texture && output.changeCounter == counter) return true;
    output.SetValueWithCounter(std::move(texture), counter);
    return true;
}

bool ConvertAssetToAudio(VAssetInput& input, VAudioBufferOutput& output)
{
    if (input.kind != kAudioAssetKind) return false;
    VXObject* asset = input.GetObject();
    const AssetPinLinks& links = GetAssetPinLinks();
    output.buffer = asset && links.assetAudio ? links.assetAudio(asset) : nullptr;
    return true;
}
