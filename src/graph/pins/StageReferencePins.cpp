#include "graph/pins/StageReferencePins.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXObject.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LegacySettingsFlag.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/PinPropertyIds.h"
#include "graph/pins/ValuePins.h"

#include <rapidjson/document.h>

#include <algorithm>

namespace
{
constexpr int32_t kViewportObjectSlot = 51;
constexpr int32_t kCanvasSlot = 52;
constexpr int32_t kDeviceSlot = 53;
// "Select" holds one bit per type; files know the first twenty types.
constexpr int32_t kSelectBits = 20;
// The "Render texture" node's catalogue type: its mapping input may name a projector only in
// legacy projects.
constexpr int32_t kRenderTextureNodeTypeId = 5;

// The object a stage removal announces: a stage object, or a canvas removed in the canvas maps
// window.
VXObject* StageRemoval(const RemovalPayload& payload)
{
    if (const auto* actor = std::any_cast<ViewportActor*>(&payload)) return ObjectCaster<ViewportActor>::ToObject(*actor);
    if (const auto* canvas = std::any_cast<VCanvas*>(&payload)) return ObjectCaster<VCanvas>::ToObject(*canvas);
    return nullptr;
}

VXObject* DeviceRemoval(const RemovalPayload& payload)
{
    if (const auto* device = std::any_cast<VDeviceNode*>(&payload)) return ObjectCaster<VDeviceNode>::ToObject(*device);
    return nullptr;
}

// The referenced object against an announced one; both known and the same.
bool Announces(VXObject* removed, VXObject* referenced) { return removed && referenced && removed == referenced; }

template <class T>
std::vector<VXObject*> AsObjects(const std::vector<T*>& list)
{
    std::vector<VXObject*> objects;
    for (T* t : list)
        if (VXObject* o = ObjectCaster<T>::ToObject(t)) objects.push_back(o);
    return objects;
}

std::vector<VXObject*> ActorsOfType(int32_t type)
{
    const StagePinLinks& links = GetStagePinLinks();
    return links.collectActorsOfTypes ? AsObjects(links.collectActorsOfTypes({type})) : std::vector<VXObject*>{};
}

std::vector<VXObject*> Canvases()
{
    const StagePinLinks& links = GetStagePinLinks();
    return links.canvases ? AsObjects(links.canvases()) : std::vector<VXObject*>{};
}

// A canvas reference as the stage object it is.
ViewportActor* CanvasAsActor(VCanvas* canvas)
{
    return ObjectCaster<ViewportActor>::Cast(ObjectCaster<VCanvas>::ToObject(canvas));
}
}  // namespace

VXObject* StageOrDeviceOfRemoval(const RemovalPayload& payload)
{
    if (VXObject* stage = StageRemoval(payload)) return stage;
    return DeviceRemoval(payload);
}

VDeviceNode* GetInputDevice(const VNodeInput* input)
{
    const auto* pin = dynamic_cast<const VDeviceInput*>(input);
    if (!pin) return nullptr;
    if (pin->connections.empty()) return pin->reference.current;
    const auto* source = dynamic_cast<const VDeviceOutput*>(pin->connections.front());
    return source ? source->object : nullptr;
}

StagePinLinks& GetStagePinLinks()
{
    static StagePinLinks links;
    return links;
}

std::vector<int32_t>& DefaultStageObjectTypes()
{
    static std::vector<int32_t> types = {3, 1, 11, 15, 12, 4, 14, 9, 16, 13, 6, 7, 18, 17, 19};
    return types;
}

bool& LegacyProjectorMode()
{
    static bool legacy = false;
    return legacy;
}

// ---- the typed bases ----------------------------------------------------------------------

template <class T>
VTypedReferenceInput<T>::VTypedReferenceInput(int32_t dataTypeId, int32_t colourSlot, const std::string& pinName,
                                              VLayerNode* owner, int32_t index)
    : VObjectReferenceInputBase(dataTypeId, colourSlot, pinName, owner),
      reference(owner, NodePinPropertyId(PinSlot_Value, index), nullptr, RecordPropertyChange)
{
    AttachPinProperties(mPropertyOwner, {&reference});
}

template <class T>
VTypedReferenceInput<T>::VTypedReferenceInput(int32_t dataTypeId, int32_t colourSlot, PinOwnerVariable* owner)
    : VObjectReferenceInputBase(dataTypeId, colourSlot, owner),
      reference(PropertyOwnerOf(owner), VariablePinPropertyId(PinSlot_Value), nullptr, RecordPropertyChange)
{
    AttachPinProperties(mPropertyOwner, {&reference});
}

template <class T>
VTypedReferenceInput<T>::~VTypedReferenceInput()
{
    DetachPinProperties(mPropertyOwner, {&reference});
}

template <class T>
void VTypedReferenceInput<T>::PickValue(const void* value)
{
    reference.Set(ObjectCaster<T>::Cast(static_cast<VXObject*>(const_cast<void*>(value))), PropFlag_Edit);
}

template <class T>
void VTypedReferenceInput<T>::WriteData(JsonWriter& w)
{
    w.StartObject();
    WriteParent(w);
    w.EndObject();
}

template <class T>
void VTypedReferenceInput<T>::ReadParentByIdOrKey(const JsonValue& data)
{
    VXObject* found = nullptr;
    if (const JsonValue* parent = data.IsObject() ? FindJsonMember("Parent", data) : nullptr)
    {
        const ObjectRef ref = ReadObjectRefValue(*parent);
        if (ref.valid && ref.byId)
            found = FindObjectById(static_cast<uint32_t>(ref.id));
        else if (ref.valid && ref.key)
            found = FindObjectByKey(ref.key);
        if (!ObjectCaster<T>::Cast(found)) ReportUnresolvedParent(*parent);
    }
    reference.SetSilently(ObjectCaster<T>::Cast(found));
}

template <class T>
VTypedReferenceOutput<T>::VTypedReferenceOutput(int32_t dataTypeId, int32_t colourSlot, const std::string& pinName,
                                                VLayerNode* owner)
    : VObjectReferenceOutputBase(dataTypeId, pinName, owner)
{
    displayType = colourSlot;
}

template class VTypedReferenceInput<ViewportActor>;
template class VTypedReferenceInput<VCanvas>;
template class VTypedReferenceInput<VDeviceNode>;
template class VTypedReferenceOutput<ViewportActor>;
template class VTypedReferenceOutput<VDeviceNode>;

// ---- Mapping ------------------------------------------------------------------------------

VXMappingInput::VXMappingInput(const std::string& pinName, VLayerNode* owner, int32_t index)
    : VTypedReferenceInput(PinDataType_Mapping, kCanvasSlot, pinName, owner, index)
{
}
VXMappingInput::VXMappingInput(PinOwnerVariable* owner) : VTypedReferenceInput(PinDataType_Mapping, kCanvasSlot, owner)
{
}

void VXMappingInput::RebuildPickList()
{
    pickList.Clear();
    pickList.AddItem({nullptr, "None", true});
    auto addGroup = [this](const char* header, const std::vector<VXObject*>& objects) {
        if (objects.empty()) return;
        SearchableListGroup group{{}, header, true};
        for (VXObject* o : objects) group.items.push_back(ItemOf(o));
        pickList.AddItems(group);
    };
    addGroup("Screens:", ActorsOfType(kStageTypeVideoScreen));
    addGroup("Throwers:", ActorsOfType(kStageTypeThrower));
    addGroup("3D objects:", ActorsOfType(kStageType3DModel));
    addGroup("Canvases:", Canvases());
    if (LegacyProjectorMode()) addGroup("Projectors:", ActorsOfType(kStageTypeProjector));
    addGroup("Fixtures:", ActorsOfType(kStageTypeFixture));
    FinishPickList();
}

void VXMappingInput::ReadData(const JsonValue& data)
{
    VXObject* found = nullptr;
    if (const JsonValue* parent = data.IsObject() ? FindJsonMember("Parent", data) : nullptr)
    {
        // Only a number names the target here; a key finds nothing.
        const ObjectRef ref = ReadObjectRefValue(*parent);
        if (ref.valid && ref.byId) found = FindObjectById(static_cast<uint32_t>(ref.id));
        if (!ObjectCaster<ViewportActor>::Cast(found)) ReportUnresolvedParent(*parent);
    }
    ViewportActor* actor = ObjectCaster<ViewportActor>::Cast(found);
    reference.SetSilently(actor);
    const StagePinLinks& links = GetStagePinLinks();
    if (actor && links.actorType && links.actorType(actor) == kStageTypeProjector && ownerNode &&
        ownerNode->TypeId() == kRenderTextureNodeTypeId)
    {
        LegacyProjectorMode() = true;
        RaiseLegacySettingsFlag();
    }
}

bool VXMappingInput::OnObjectRemoved(RemovalPayload payload)
{
    if (!Announces(StageRemoval(payload), ReferencedObject())) return false;
    reference.Set(nullptr, PropFlag_Edit);
    return true;
}

VXMappingOutput::VXMappingOutput(const std::string& pinName, VLayerNode* owner)
    : VTypedReferenceOutput(PinDataType_Mapping, kCanvasSlot, pinName, owner)
{
}

void VXMappingOutput::AdoptValue(VNodeInputOutput* other)
{
    if (auto* in = dynamic_cast<VXMappingInput*>(other)) object = in->reference.current;
}

bool VXMappingOutput::OnObjectRemoved(RemovalPayload payload)
{
    if (!Announces(StageRemoval(payload), HeldObject())) return false;
    Drop();
    return true;
}

// ---- Viewport object ----------------------------------------------------------------------

VFullElementInput::VFullElementInput(const std::string& pinName, VLayerNode* owner, int32_t index)
    : VTypedReferenceInput(PinDataType_ViewportObject, kViewportObjectSlot, pinName, owner, index)
{
}
VFullElementInput::VFullElementInput(PinOwnerVariable* owner)
    : VTypedReferenceInput(PinDataType_ViewportObject, kViewportObjectSlot, owner)
{
}

void VFullElementInput::RebuildPickList()
{
    pickList.Clear();
    pickList.AddItem({nullptr, "None", true});
    const StagePinLinks& links = GetStagePinLinks();
    if (links.collectActorsOfTypes)
        for (VXObject* o : AsObjects(links.collectActorsOfTypes(acceptedTypes.empty() ? DefaultStageObjectTypes()
                                                                                       : acceptedTypes)))
            pickList.AddItem(ItemOf(o));
    FinishPickList();
}

void VFullElementInput::WriteData(JsonWriter& w)
{
    w.StartObject();
    WriteParent(w);
    if (!acceptedTypes.empty())
    {
        uint32_t bits = 0;
        for (int32_t t : acceptedTypes) bits |= 1u << (static_cast<uint32_t>(t) % 32u);
        w.Key("Select");
        w.Int(static_cast<int32_t>(bits));
    }
    w.EndObject();
}

void VFullElementInput::ReadData(const JsonValue& data)
{
    if (!data.IsObject())
    {
        reference.SetSilently(nullptr);
        return;
    }
    int value = 0;
    // Older files name one type; the accepted types are added to what the node set. A number
    // that names no stage-object type adds nothing, as a "Select" bit from 20 on: kept, it would
    // be written as the bit of another type (its value modulo 32) and read back as that type.
    if (ReadJsonInt("Filter", data, value))
    {
        if (value >= 0 && value < kSelectBits) acceptedTypes.push_back(value);
    }
    else if (ReadJsonInt("Select", data, value))
        for (int32_t bit = 0; bit < kSelectBits; ++bit)
            if (static_cast<uint32_t>(value) & (1u << bit)) acceptedTypes.push_back(bit);
    ReadParentByIdOrKey(data);
}

bool VFullElementInput::OnObjectRemoved(RemovalPayload payload)
{
    if (!Announces(StageRemoval(payload), ReferencedObject())) return false;
    reference.Set(nullptr, PropFlag_Edit);
    return true;
}

VFullElementOutput::VFullElementOutput(const std::string& pinName, VLayerNode* owner)
    : VTypedReferenceOutput(PinDataType_ViewportObject, kViewportObjectSlot, pinName, owner)
{
}

void VFullElementOutput::AdoptValue(VNodeInputOutput* other)
{
    if (auto* in = dynamic_cast<VFullElementInput*>(other)) object = in->reference.current;
}

bool VFullElementOutput::OnObjectRemoved(RemovalPayload payload)
{
    if (!Announces(StageRemoval(payload), HeldObject())) return false;
    Drop();
    return true;
}

// ---- Canvas -------------------------------------------------------------------------------

VCanvasInput::VCanvasInput(const std::string& pinName, VLayerNode* owner, int32_t index)
    : VTypedReferenceInput(PinDataType_Canvas, kCanvasSlot, pinName, owner, index)
{
}
VCanvasInput::VCanvasInput(PinOwnerVariable* owner) : VTypedReferenceInput(PinDataType_Canvas, kCanvasSlot, owner) {}

void VCanvasInput::RebuildPickList()
{
    pickList.Clear();
    pickList.AddItem({nullptr, "None", true});
    for (VXObject* o : Canvases()) pickList.AddItem(ItemOf(o));
    FinishPickList();
}

void VCanvasInput::ReadData(const JsonValue& data) { ReadParentByIdOrKey(data); }

bool VCanvasInput::OnObjectRemoved(RemovalPayload payload)
{
    if (!Announces(StageRemoval(payload), ReferencedObject())) return false;
    reference.Set(nullptr, PropFlag_Edit);
    return true;
}

VCanvasOutput::VCanvasOutput(const std::string& pinName, VLayerNode* owner)
    : VTypedReferenceOutput(PinDataType_Canvas, kCanvasSlot, pinName, owner)
{
}

void VCanvasOutput::AdoptValue(VNodeInputOutput* other)
{
    if (auto* in = dynamic_cast<VCanvasInput*>(other)) object = CanvasAsActor(in->reference.current);
}

bool VCanvasOutput::OnObjectRemoved(RemovalPayload payload)
{
    if (!Announces(StageRemoval(payload), HeldObject())) return false;
    Drop();
    return true;
}

// ---- Device -------------------------------------------------------------------------------

VDeviceInput::VDeviceInput(const std::string& pinName, VLayerNode* owner, int32_t index)
    : VTypedReferenceInput(PinDataType_Device, kDeviceSlot, pinName, owner, index)
{
}
VDeviceInput::VDeviceInput(PinOwnerVariable* owner) : VTypedReferenceInput(PinDataType_Device, kDeviceSlot, owner) {}

void VDeviceInput::RebuildPickList()
{
    pickList.Clear();
    pickList.AddItem({nullptr, "None", true});
    const StagePinLinks& links = GetStagePinLinks();
    std::vector<VDeviceNode*> devices = links.deviceNodes ? links.deviceNodes() : std::vector<VDeviceNode*>{};
    auto typeOf = [&links](VDeviceNode* d) { return links.deviceType ? links.deviceType(d) : 0; };
    if (!acceptedDeviceTypes.empty())
        std::erase_if(devices, [&](VDeviceNode* d) {
            return std::find(acceptedDeviceTypes.begin(), acceptedDeviceTypes.end(), typeOf(d)) ==
                   acceptedDeviceTypes.end();
        });
    std::stable_sort(devices.begin(), devices.end(),
                     [&](VDeviceNode* a, VDeviceNode* b) { return typeOf(a) < typeOf(b); });
    for (VXObject* o : AsObjects(devices)) pickList.AddItem(ItemOf(o));
    FinishPickList();
}

void VDeviceInput::ReadData(const JsonValue& data) { ReadParentByIdOrKey(data); }

bool VDeviceInput::OnObjectRemoved(RemovalPayload payload)
{
    if (!Announces(DeviceRemoval(payload), ReferencedObject())) return false;
    reference.Set(nullptr, PropFlag_Edit);
    return true;
}

VDeviceOutput::VDeviceOutput(const std::string& pinName, VLayerNode* owner)
    : VTypedReferenceOutput(PinDataType_Device, kDeviceSlot, pinName, owner)
{
}

void VDeviceOutput::AdoptValue(VNodeInputOutput* other)
{
    if (auto* in = dynamic_cast<VDeviceInput*>(other)) object = in->reference.current;
}

bool VDeviceOutput::OnObjectRemoved(RemovalPayload payload)
{
    if (!Announces(DeviceRemoval(payload), HeldObject())) return false;
    Drop();
    return true;
}
