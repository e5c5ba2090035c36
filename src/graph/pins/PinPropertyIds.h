// Property ids of the value properties a pin adds to its owner. Undo records and cluster live
// edits name a property by (owner id, property id), so no two pins of one node may share one.
// The first 25 inputs of a node use the long-standing ids (slot base + index); from the 26th
// input on, every slot of every pin takes an id from a range of its own, far above the others.
// The ids are never written to project files; only undo records and live edits carry them.
#pragma once

#include <cstdint>
#include <initializer_list>

class VXCallbackPropertyBase;
class VXObject;

enum PinPropertySlot : int32_t
{
    PinSlot_Value = 0,
    PinSlot_Minimum,
    PinSlot_Maximum,
    PinSlot_DragRate,
    PinSlot_Mode,
    PinSlot_Default,
    // A seventh slot (625 + i) for pins whose six usual numbers are all taken.
    PinSlot_Extra,
    PinSlot_Count
};

// Inputs below this index keep the ids 1000 + i, 500 + i, 525 + i, 550 + i, 575 + i, 600 + i,
// 625 + i.
inline constexpr int32_t kPinClassicIdInputs = 25;
// The first id of the range that inputs from kPinClassicIdInputs on use, 8 ids per input.
inline constexpr uint32_t kPinExtendedIdBase = 1000000;
inline constexpr uint32_t kPinExtendedIdStride = 8;

// The id of a slot of the node input at index.
uint32_t NodePinPropertyId(PinPropertySlot slot, int32_t index);
// The fixed id of a slot of a variable's pin (the value is 147; the others as for index 0).
uint32_t VariablePinPropertyId(PinPropertySlot slot);

// Appends the properties to the owner's list in the order given (no owner: nothing).
void AttachPinProperties(VXObject* owner, std::initializer_list<VXCallbackPropertyBase*> properties);
// Removes each property from the owner's list, in the order given.
void DetachPinProperties(VXObject* owner, std::initializer_list<VXCallbackPropertyBase*> properties);
