#include "graph/pins/PinPropertyIds.h"

#include "core/object/VXProperty.h"

#include <algorithm>

namespace
{
constexpr uint32_t kClassicBase[PinSlot_Count] = {1000, 500, 525, 550, 575, 600, 625};
}

uint32_t NodePinPropertyId(PinPropertySlot slot, int32_t index)
{
    if (index < 0) index = 0;
    if (index < kPinClassicIdInputs) return kClassicBase[slot] + static_cast<uint32_t>(index);
    return kPinExtendedIdBase + static_cast<uint32_t>(index - kPinClassicIdInputs) * kPinExtendedIdStride +
           static_cast<uint32_t>(slot);
}

uint32_t VariablePinPropertyId(PinPropertySlot slot)
{
    return slot == PinSlot_Value ? 147u : kClassicBase[slot];
}

void AttachPinProperties(VXObject* owner, std::initializer_list<VXCallbackPropertyBase*> properties)
{
    if (!owner) return;
    for (VXCallbackPropertyBase* p : properties) owner->AddProperty(p);
}

void DetachPinProperties(VXObject* owner, std::initializer_list<VXCallbackPropertyBase*> properties)
{
    if (!owner) return;
    for (VXCallbackPropertyBase* p : properties)
    {
        auto it = std::find(owner->Properties.begin(), owner->Properties.end(), p);
        if (it != owner->Properties.end()) owner->Properties.erase(it);
    }
}
