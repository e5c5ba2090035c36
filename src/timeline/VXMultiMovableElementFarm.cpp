// The multi-selection editor of a timeline's elements.
#include "timeline/VXMultiMovableElementFarm.h"

#include "core/object/VXTimelineElement.h"

VXMultiMovableElementFarm::VXMultiMovableElementFarm() { BuildOptions(options); }
VXMultiMovableElementFarm::~VXMultiMovableElementFarm()
{
    selection.clear();
    options.clear();
}
void VXMultiMovableElementFarm::AddToSelection(VXTimelineElement* element)
{
    if (!element || Contains(element)) return;
    element->selected = true;
    selection.push_back(element);
    RefreshOptions();
}
void VXMultiMovableElementFarm::RemoveFromSelection(VXTimelineElement* element)
{
    if (!element || !Contains(element)) return;
    element->selected = false;
    Remove(element);
    RefreshOptions();
}
void VXMultiMovableElementFarm::BuildOptions(std::vector<std::unique_ptr<VXPropertyOption>>&) {}
void VXMultiMovableElementFarm::RefreshOptions() {}
void VXMultiMovableElementFarm::ApplyOption(VXPropertyOption&) {}
VXPropertyOption* VXMultiMovableElementFarm::FindOption(const std::string& label, int propertyId) const
{
    for (const auto& o : options)
        if (o->label == label && o->propertyId == propertyId) return o.get();
    return nullptr;
}
void VXStringPropertyOption::Draw() {}
void VXColorPropertyOption::Draw() {}
void VXColorPropertyOption::SetValue(const void* value)
{
    if (!value) return Reset();
    const float* c = static_cast<const float*>(value);
    color[0] = c[0];
    color[1] = c[1];
    color[2] = c[2];
    color[3] = 1.0f;
}
void VXBooleanPropertyOption::Draw() {}
void VXFloatPropertyOption::Draw() {}
void VCrossFadePropertyOption::Draw() {}
void DrawMultiObjectEdit() {}
