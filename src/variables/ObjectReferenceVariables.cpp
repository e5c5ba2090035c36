// Object-reference variables: construction defaults, the object curve, the DMX pick, removal
// of the referenced object and the copies to variables and from pins.
#include "variables/ObjectReferenceVariables.h"

#include "core/object/UndoController.h"
#include "core/object/UpwardClasses.h"
#include "core/util/RandomFloat.h"
#include "graph/pins/IntegerPins.h"
#include "variables/TypedVariableSteps.h"
#include "variables/VVariableSubList.h"

#include <type_traits>

namespace
{
constexpr float kMappingColour[3] = {0.0f, 0.8f, 1.0f};
constexpr float kStageObjectColour[3] = {0.75f, 0.4f, 0.2f};
constexpr float kCanvasColour[3] = {0.0f, 0.8f, 1.0f};
constexpr float kDeviceColour[3] = {1.0f, 0.0f, 1.0f};
constexpr float kAssetColour[3] = {0.02f, 0.98f, 0.33f};

// False also when no undo controller exists, so a removal handled then clears its references
// silently.
bool TransactionOpen()
{
    UndoController* undo = GetUndoController();
    return undo && undo->InTransaction();
}

// A reference property of any of the inputs: the object stored as the class it holds.
template <class T>
void StoreReference(VXObjectRefProperty<T>& reference, VXObject* object, bool silent)
{
    // An object that is not a T ends up as null here, so storing one of the wrong class clears the
    // reference instead of keeping the old one.
    T* value = object ? ObjectCaster<T>::Cast(object) : nullptr;
    if (silent)
        reference.SetSilently(value);
    else
        reference.Set(value);
}

// A typed pointer payload of an upward class, read as the object it is.
template <class T>
VXObject* PayloadAs(const RemovalPayload& payload)
{
    // The pointer form of any_cast yields null on a mismatch instead of throwing, and it matches
    // only the exact stored type: a payload holding a VCanvas* is not found as a ViewportActor*.
    // Callers therefore try each pointer type in turn. ToObject gives the VXObject pointer that
    // can be compared with the stored reference.
    if (const auto* p = std::any_cast<T*>(&payload)) return *p ? ObjectCaster<T>::ToObject(*p) : nullptr;
    return nullptr;
}

VXObject* PlainObject(const RemovalPayload& payload)
{
    const auto* p = std::any_cast<VXObject*>(&payload);
    return p ? *p : nullptr;
}

// Null both when nothing matches and when the stage has not set the lookup.
VXObject* FindByDmx(int32_t index, int32_t kind, int32_t assetKind)
{
    const auto& find = GetStagePinLinks().findByDmxIndex;
    return find ? find(index, kind, assetKind) : nullptr;
}

// What a pin delivers: its first connection's object, else its own. A device pin holds a
// device node, which the object pins' reader does not know.
template <class Pin>
VXObject* DeliveredObject(const Pin& pin)
{
    return GetInputObject(&pin);
}
// For a VDeviceInput overload resolution prefers this non-template function to the template above,
// so the shared bodies can call DeliveredObject for every pin class.
VXObject* DeliveredObject(const VDeviceInput& pin)
{
    VDeviceNode* device = GetInputDevice(&pin);
    return device ? ObjectCaster<VDeviceNode>::ToObject(device) : nullptr;
}

// Only asset pins narrow the DMX pick by kind; the template below hands 0 to the lookup for the
// others.
int32_t AssetKindOfInput(const VAssetInput& pin) { return pin.kind; }
template <class Pin>
int32_t AssetKindOfInput(const Pin&)
{
    return 0;
}

}  // namespace

const char* AssetKindLabel(int32_t kind)
{
    // Kinds are single bits and are matched whole: a mask of two kinds, such as 1 + 2 = 3, is
    // labelled "Unknown".
    switch (kind)
    {
    case 1: return "Image";
    case 2: return "Video";
    case 4: return "3D model";
    case 8: return "Audio";
    case 16: return "Script";
    case 32: return "Notch";
    case 64: return "Unreal";
    case 128: return "Point cloud";
    case 256: return "Collection";
    case 1024: return "TouchDesigner component";
    default: return "Unknown";
    }
}

// ---- the shared bodies --------------------------------------------------------------------

template <class Pin>
VObjectReferenceVariable<Pin>::VObjectReferenceVariable(uint32_t id, int32_t dataType, VVariableSubList* group,
                                                        bool createCurves, const char* defaultName,
                                                        const float colour[3])
    : VGenericVariable<Pin>(id, dataType, group)
{
    for (int i = 0; i < 3; ++i) curveColour[i] = colour[i];
    this->lastDmxCounter = 0;
    // One 16-bit value selects the object.
    this->VarSize.SetSilently(1);
    if (group) this->Name.SetText(group->MakeUniqueName(defaultName));
    auto curves = std::make_unique<VariableCurveSet>();
    if (createCurves) CreateComponentCurves(*curves, {0.5f}, dataType);
    // A set that is already there goes through DestroyCurveList before the assignment below
    // replaces it. Without createCurves the new set stays empty but is still installed.
    if (this->curveSet) DestroyCurveList(*this->curveSet);
    this->curveSet = std::move(curves);
    // Has to come after the colour copy and the new curve set, since it reads the one and paints
    // the other.
    ApplyCurveColors();
}

// Stores the reference only. Callers follow it with ValueChanged, without which an asset
// variable's counters would stand still.
template <class Pin>
void VObjectReferenceVariable<Pin>::SetObject(VXObject* object, bool silent)
{
    StoreReference(this->input->reference, object, silent);
}

template <class Pin>
void VObjectReferenceVariable<Pin>::Update()
{
    // Curve and DMX values are stored silently, because they are written during playback and must
    // not become undo steps.
    if (this->CurvesDriveValue())
    {
        const V1Curve* curve = this->CurveAt(0);
        // A missing curve, or one whose lastObject is null, clears the reference; the previous
        // object is not held.
        SetObject(curve ? curve->lastObject : nullptr, true);
        this->lastCurveFrame = CurrentVariableFrame();
        ValueChanged();
    }
    // DMX decides in every frame in which the universe changed, after the curve.
    if (!TakeDmxPacket(*this, this->lastDmxCounter)) return;
    double raw = 0.0;
    // VarSize holds the channel count less one: the constructor's 1 means two channels, as
    // DmxChannelCount also reports. When the read fails, the value the curve may have set above
    // stays.
    if (!ReadDmxNumber(this->VarOffset, this->VarSize.Value() + 1, raw)) return;
    // Only the low 16 bits select the object, even if more channels are read: a raw value of 65541
    // gives index 5.
    const int32_t index = static_cast<int32_t>(static_cast<uint32_t>(raw) & 0xFFFFu);
    // An index that no object carries stores null, so DMX can also clear the reference.
    SetObject(FindByDmx(index, this->dataType, AssetKindOfInput(*this->input)), true);
    this->lastDmxFrame = CurrentVariableFrame();
    ValueChanged();
}

template <class Pin>
bool VObjectReferenceVariable<Pin>::OnObjectRemoved(const RemovalPayload& removed)
{
    VXObject* gone = AnnouncedObject(removed);
    // False means the payload names no object this class recognises. In all other cases the result
    // is true, even if neither the reference nor a key held the object.
    if (!gone) return false;
    if (Object() == gone)
    {
        // Inside the removal's transaction the clearing belongs to its history entry.
        SetObject(nullptr, !TransactionOpen());
        ValueChanged();
    }
    if (V1Curve* curve = this->CurveAt(0))
    {
        bool carried = false;
        // The keys are searched first so that a curve without the object gets no change record.
        for (size_t i = 0; i < curve->KeyCount(); ++i) carried = carried || curve->KeyAt(i).object == gone;
        if (carried)
        {
            // A point edit under way (a drag in the curve editor) keeps the state it began from,
            // without the gone object, so that it stays one edit of its own after this record.
            const bool editUnderWay = curve->Points.snapshotTaken;
            std::vector<V1Curve::PointsProperty::SnapshotKey> editStart = curve->Points.snapshot;
            for (auto& k : editStart)
                if (k.object == gone) k.object = nullptr;
            // Must run before the loop below empties the keys, so that the state before the change
            // still names the object and undo can bring it back.
            curve->Points.SnapshotKeys();
            // Affected keys keep their time and height and lose only their object, so the curve's
            // shape is unchanged.
            for (size_t i = 0; i < curve->KeyCount(); ++i)
                if (curve->KeyAt(i).object == gone) curve->KeyAt(i).object = nullptr;
            curve->Points.Changed(PropFlag_Edit);
            // The removal's own snapshot was for this record only: kept, it would still name the
            // gone object and stand as the "before" of the next point edit.
            curve->Points.snapshot = editUnderWay ? std::move(editStart) : decltype(editStart){};
            curve->Points.snapshotTaken = editUnderWay;
            curve->polyline.clear();
            // Otherwise the next Update driven by the curve would store the removed object in the
            // reference again.
            curve->lastObject = nullptr;
        }
    }
    return true;
}

template <class Pin>
void VObjectReferenceVariable<Pin>::ApplyCurveColors()
{
    this->ColorFirstCurve(curveColour[0], curveColour[1], curveColour[2]);
}

template <class Pin>
void VObjectReferenceVariable<Pin>::CreateCurves()
{
    if (!this->curveSet) this->curveSet = std::make_unique<VariableCurveSet>();
    CreateComponentCurves(*this->curveSet, {0.5f}, this->dataType);
    ApplyCurveColors();
}

template <class Pin>
void VObjectReferenceVariable<Pin>::RecordCurveKey(double time)
{
    V1Curve* curve = this->CurveAt(0);
    if (!curve) return;
    // The height only spreads the keys apart in the curve editor; the key carries the object.
    const double key[2] = {time, 0.1 + 0.8 * static_cast<double>(RandomFloat())};
    // The key takes what the pin delivers, so with a connection it records the connected object.
    // Null is recorded too, as a key that selects nothing.
    curve->SetKey(key, DeliveredObject(*this->input));
}

template <class Pin>
bool VObjectReferenceVariable<Pin>::CopyValueTo(VVariable* destination)
{
    // The cast demands the same pin class and the next line the same data type; on a mismatch the
    // destination is left untouched.
    auto* other = dynamic_cast<VObjectReferenceVariable<Pin>*>(destination);
    if (!other || destination->dataType != this->dataType) return false;
    // Copies the value alone, null included; kinds and accepted types stay the destination's own,
    // whereas SetFromInput takes them over as well.
    other->SetObject(Object(), true);
    other->ValueChanged();
    return true;
}

template <class Pin>
bool VObjectReferenceVariable<Pin>::SetFromInput(VNodeInput* from, bool silent)
{
    auto* pin = dynamic_cast<Pin*>(from);
    // A null input fails the cast, so the test returns before from is dereferenced.
    if (!pin || from->DataTypeId() != this->dataType) return false;
    SetObject(DeliveredObject(*pin), silent);
    CopySettingsFrom(*pin, silent);
    ValueChanged();
    return true;
}

// ---- the classes ----------------------------------------------------------------------------

VXMappingVariable::VXMappingVariable(uint32_t id, VVariableSubList* group, bool createCurves)
    : VObjectReferenceVariable(id, VariableType_Mapping, group, createCurves, "Mapping", kMappingColour)
{
}

VXObject* VXMappingVariable::AnnouncedObject(const RemovalPayload& removed) const
{
    if (VXObject* o = PayloadAs<ViewportActor>(removed)) return o;
    if (VXObject* o = PayloadAs<VCanvas>(removed)) return o;
    return PlainObject(removed);
}

VFullElementVariable::VFullElementVariable(uint32_t id, VVariableSubList* group, bool createCurves)
    : VObjectReferenceVariable(id, VariableType_ViewportObject, group, createCurves, "Object", kStageObjectColour)
{
}

VXObject* VFullElementVariable::AnnouncedObject(const RemovalPayload& removed) const
{
    if (VXObject* o = PayloadAs<ViewportActor>(removed)) return o;
    return PlainObject(removed);
}

// The silent flag goes unused, as the accepted types are assigned directly in both cases.
void VFullElementVariable::CopySettingsFrom(VFullElementInput& pin, bool)
{
    input->acceptedTypes = pin.acceptedTypes;
}

VCanvasVariable::VCanvasVariable(uint32_t id, VVariableSubList* group, bool createCurves)
    : VObjectReferenceVariable(id, VariableType_Canvas, group, createCurves, "Canvas", kCanvasColour)
{
}

VXObject* VCanvasVariable::AnnouncedObject(const RemovalPayload& removed) const
{
    // Canvases leave the stage as stage objects.
    if (VXObject* o = PayloadAs<ViewportActor>(removed)) return o;
    if (VXObject* o = PayloadAs<VCanvas>(removed)) return o;
    return PlainObject(removed);
}

VDeviceVariable::VDeviceVariable(uint32_t id, VVariableSubList* group, bool createCurves)
    : VObjectReferenceVariable(id, VariableType_Device, group, createCurves, "Device", kDeviceColour)
{
}

VXObject* VDeviceVariable::AnnouncedObject(const RemovalPayload& removed) const
{
    if (VXObject* o = PayloadAs<VDeviceNode>(removed)) return o;
    return PlainObject(removed);
}

void VDeviceVariable::CopySettingsFrom(VDeviceInput& pin, bool)
{
    input->acceptedDeviceTypes = pin.acceptedDeviceTypes;
}

VAssetVariable::VAssetVariable(uint32_t id, VVariableSubList* group, bool createCurves)
    : VObjectReferenceVariable(id, VariableType_Asset, group, createCurves, "Asset", kAssetColour)
{
}

// Named after the input's kind, not the referenced asset, so the label is the same while the
// variable is empty.
std::string VAssetVariable::GetTypeName() { return AssetKindLabel(input->kind); }

void VAssetVariable::SetAsset(VXObject* asset, bool silent)
{
    SetObject(asset, silent);
    ValueChanged();
}

// Leaves the referenced asset and both change counters as they are. The kind set here also narrows
// the DMX pick in Update.
void VAssetVariable::SetAssetKind(int32_t kind)
{
    input->kind = kind;
    input->filter = kind;
}

VXObject* VAssetVariable::AnnouncedObject(const RemovalPayload& removed) const
{
    if (VXObject* o = PayloadAs<VAsset>(removed)) return o;
    return PlainObject(removed);
}

// Runs after each store, even if the asset is the same one: while a curve drives the value, both
// counters move on in every Update.
void VAssetVariable::ValueChanged()
{
    input->version = NextChangeCounter(input->version);
    input->changeCount = NextChangeCounter(input->changeCount);
}

void VAssetVariable::CopySettingsFrom(VAssetInput& pin, bool)
{
    // Kind and filter are copied separately because a pin may accept other kinds than the one it
    // stands for; SetAssetKind makes them equal.
    input->kind = pin.kind;
    input->filter = pin.filter;
}

VXObjectVariable::VXObjectVariable(uint32_t id, VVariableSubList* group)
    : VGenericVariable<VXObjectInput>(id, VariableType_VXObject, group)
{
    lastDmxCounter = 0;
    input->kindFilter.SetSilently(kAnyObjectKind);
    if (group) Name.SetText(group->MakeUniqueName("Object"));
}

bool VXObjectVariable::OnObjectRemoved(const RemovalPayload& removed)
{
    VXObject* referenced = input->reference.current;
    if (!referenced) return false;
    if (ObjectRemovalDropsReference(referenced, ObjectAnnouncedByRemoval(removed)))
    {
        if (TransactionOpen())
            input->reference.Set(nullptr);
        else
            input->reference.SetSilently(nullptr);
    }
    // True only when this call emptied the reference; one that was already empty returned false
    // above.
    return input->reference.current == nullptr;
}

bool VXObjectVariable::CopyValueTo(VVariable* destination)
{
    auto* other = dynamic_cast<VXObjectVariable*>(destination);
    if (!other || destination->dataType != VariableType_VXObject) return false;
    // The kind filter is not part of the value and stays as the destination has it.
    other->input->reference.SetSilently(input->reference.current);
    return true;
}

bool VXObjectVariable::SetFromInput(VNodeInput* from, bool silent)
{
    auto* pin = dynamic_cast<VXObjectInput*>(from);
    if (!pin || from->DataTypeId() != VariableType_VXObject) return false;
    // The pin's own reference counts only while nothing is connected; a connection replaces it,
    // even with null.
    VXObject* value = pin->reference.current;
    if (!pin->connections.empty())
    {
        // Only an object-carrying output hands its object on.
        const VNodeOutput* source = pin->connections.front();
        const int32_t type = source ? source->DataTypeId() : 0;
        // Accepted are VX Object (23), canvas (17), Mapping (89) and stage object (16) outputs.
        // Any other, such as an asset output (19), or a null first connection, which reads as type
        // 0, stores null.
        value = type == 23 || type == 17 || type == 89 || type == 16 ? GetInputObject(pin) : nullptr;
    }
    if (silent)
    {
        input->reference.SetSilently(value);
        input->kindFilter.SetSilently(pin->kindFilter.current);
    }
    else
    {
        input->reference.Set(value);
        input->kindFilter.Set(pin->kindFilter.current);
    }
    return true;
}

// The template bodies are defined in this .cpp, so each pin class used elsewhere needs its
// instantiation here; a new one without it would fail to link.
template class VObjectReferenceVariable<VXMappingInput>;
template class VObjectReferenceVariable<VFullElementInput>;
template class VObjectReferenceVariable<VCanvasInput>;
template class VObjectReferenceVariable<VDeviceInput>;
template class VObjectReferenceVariable<VAssetInput>;
