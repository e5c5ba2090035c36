// Pins that carry a reference to a persistent object instead of a value. An input owns a
// reference property of its owner, picked in a combo box while nothing is wired to it (a pick is
// an undoable edit); an output carries the object its node produced. Objects that leave the
// project are announced to every pin, and a pin that refers to the announced object drops it.
//
// The family's shared bodies are the two bases below; the "VX Object" pins (data type 23) refer
// to timeline groups, timelines, sections, layers, markers and video outputs, with a kind filter
// and an optional restriction to the timeline of the pin's own layer, and they give a reference
// whose object does not exist yet at reading time a second chance in ResolveReferences.
#pragma once

#include "core/object/VXProperty.h"
#include "core/util/ObjectHousekeeping.h"
#include "graph/pins/VNodeInputOutput.h"
#include "ui/SearchableList.h"

#include <functional>
#include <string>
#include <vector>

inline constexpr int32_t PinDataType_ViewportObject = 16;
inline constexpr int32_t PinDataType_Canvas = 17;
inline constexpr int32_t PinDataType_Device = 18;
inline constexpr int32_t PinDataType_Asset = 19;
inline constexpr int32_t PinDataType_VXObject = 23;
inline constexpr int32_t PinDataType_Mapping = 89;

// One past the last object kind: a VX Object pin that accepts every kind it offers.
inline constexpr int32_t kAnyObjectKind = 50;
// The fixed ids of the first VX Object input's filter and restriction properties.
inline constexpr uint32_t kVXObjectFilterPropertyId = 220;
inline constexpr uint32_t kVXObjectLocalPropertyId = 221;

// ---- what the pins need of the libraries that own the objects -----------------------------
struct ObjectPinTimeline
{
    VXObject* timeline = nullptr;
    std::string name;
    std::vector<VXObject*> sections, layers, markers;  // each in the timeline's order
};

struct ObjectPinTimelineGroup
{
    VXObject* group = nullptr;
    std::string name;
    std::vector<ObjectPinTimeline> timelines;
};

// Filled by the timeline manager and the video outputs at start-up; an empty slot offers or
// finds nothing.
struct ObjectPinLinks
{
    // Every timeline group of the timeline manager with its timelines, in the manager's order.
    std::function<std::vector<ObjectPinTimelineGroup>()> timelineGroups;
    // Every video output of the video output registry.
    std::function<std::vector<VXObject*>()> videoOutputs;
    // The timeline that owns a section, layer or marker.
    std::function<VXObject*(VXObject*)> timelineOf;
    // The object a typed removal payload (VXTimeline*, VLayer*, ...) announces; payloads that
    // carry a VXObject* are read without it.
    std::function<VXObject*(const RemovalPayload&)> removedObject;
};
ObjectPinLinks& GetObjectPinLinks();

// The object a removal payload announces: a VXObject* payload directly, a typed one through
// the links; null when neither knows it.
VXObject* ObjectAnnouncedByRemoval(const RemovalPayload& payload);

// Whether the removal of `removed` takes a VX Object reference to `referenced` with it: the
// object itself, or for a timeline also its sections, layers and markers.
bool ObjectRemovalDropsReference(VXObject* referenced, VXObject* removed);

// ---- the family's bases -------------------------------------------------------------------
// The warning for a pin whose stored "Parent" names no object it can hold; the pin stays empty
// and the show would otherwise run without it unseen.
void ReportUnresolvedStoredReference(const VNodeInputOutput& pin, const JsonValue& parent);

class VObjectReferenceInputBase : public VNodeInput
{
public:
    VObjectReferenceInputBase(int32_t dataTypeId, int32_t colourSlot, const std::string& name, VLayerNode* owner);
    VObjectReferenceInputBase(int32_t dataTypeId, int32_t colourSlot, PinOwnerVariable* owner);

    bool IsUnconnected() const override { return connections.empty(); }
    // The own reference (wired or not), then what the owner node adds.
    void AppendHeldItems(std::vector<VDragDropItem*>& items) const override;
    // The combo box with the pick list; the list is rebuilt when the box is pressed.
    void DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags) override;

    // The input's own reference as an object; null when unset.
    virtual VXObject* ReferencedObject() const = 0;
    // Sets the own reference to a picked list value (null for "None") as an edit.
    virtual void PickValue(const void* value) = 0;
    virtual const char* ComboId() const = 0;
    virtual void RebuildPickList() = 0;
    // The name shown for the reference; "None" when there is none.
    std::string PreviewText() const;

    SearchableList pickList;

protected:
    // "Parent" with the reference's id, unless the reference is unset or a layer template is
    // being written for a variable's pin.
    void WriteParent(JsonWriter& writer) const;
    // ReportUnresolvedStoredReference for this pin.
    void ReportUnresolvedParent(const JsonValue& parent) const;
    // Current item, filter focus and filter text after a rebuild.
    void FinishPickList();
    // A row names its object by address and id; see IsLiveRow.
    static SearchableListItem ItemOf(VXObject* object);
    // Whether a row's object is still there: listed, and still the object the row was made for.
    static bool IsLiveRow(const SearchableListItem& row);

    VXObject* mPropertyOwner = nullptr;
};

class VObjectReferenceOutputBase : public VNodeOutput
{
public:
    using VNodeOutput::VNodeOutput;
    // The carried object, then what the owner node adds.
    void AppendHeldItems(std::vector<VDragDropItem*>& items) const override;
    // The carried object as an object; null when none.
    virtual VXObject* HeldObject() const = 0;
    // The carried object's name, or "None".
    std::string WatchText() const override;
};

// What an input of type 16, 17, 23 or 89 delivers: with no connection its own reference; with
// connections the object of the first connected output when that output is of one of those
// types, else null. An Asset input (19) delivers the asset its first connection carries (null
// from an output of another type), else its own reference. Null for any other pin.
VXObject* GetInputObject(const VNodeInput* input);

// ---- the VX Object pins -------------------------------------------------------------------

// Whether the going of the object is announced to the pins: timeline groups, timelines,
// sections, layers, markers and video outputs by their owners; stage objects, canvases, devices
// and assets by theirs. A node, a wire, a comment, a variable or a variable group is deleted
// without a word to the pins.
bool IsAnnouncedOnRemoval(const VXObject* object);

// The VX Object input's own reference: an undo step or a peer's edit that names an object whose
// going the pin would not hear of settles to null, as for an object that is not there.
class VXObjectPinReference : public VXObjectRefProperty<VXObject>
{
public:
    using VXObjectRefProperty<VXObject>::VXObjectRefProperty;

protected:
    VXObject* Resolve(uint32_t id) const override;
};

class VXObjectInput : public VObjectReferenceInputBase
{
public:
    VXObjectInput(const std::string& name, VLayerNode* owner, int32_t index);
    explicit VXObjectInput(PinOwnerVariable* owner);
    ~VXObjectInput() override;

    void ResolveReferences() override;
    // Binds a stored reference read before its object existed once the object is there; the
    // id stays pending while it is not (ResolveReferences binds or lets go of it for good).
    bool BindPendingWhenThere();
    bool OnObjectRemoved(RemovalPayload payload) override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    VXCallbackPropertyBase* GetValueProperty() override { return &reference; }
    int32_t AcceptedObjectKind() const override { return kindFilter.current; }

    VXObject* ReferencedObject() const override { return reference.current; }
    void PickValue(const void* value) override;
    const char* ComboId() const override { return "##objects"; }
    void RebuildPickList() override;

    VXObjectPinReference reference;
    int32_t pendingId = -1;
    bool pendingValid = false;
    VXProperty<int32_t> kindFilter;  // VXObjectType, kAnyObjectKind for all six kinds
    VXProperty<bool> local;

private:
    // The timeline of the layer whose node window holds the pin's node, while local is set.
    VXObject* LocalTimeline() const;
};

class VXObjectOutput : public VObjectReferenceOutputBase
{
public:
    VXObjectOutput(const std::string& name, VLayerNode* owner);

    void AdoptValue(VNodeInputOutput* other) override;
    bool OnObjectRemoved(RemovalPayload payload) override;
    int32_t AcceptedObjectKind() const override { return kind; }
    VXObject* HeldObject() const override { return object; }

    VXObject* object = nullptr;
    int32_t kind = kAnyObjectKind;  // the kind the node delivers
};
