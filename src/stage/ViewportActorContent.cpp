// The base's side of the content holders: what a stage object does with its content-source
// collection and its content override when its own properties change or objects go.
#include "stage/ViewportActor.h"

void ViewportActor::CreateContentHolders()
{
    // The holders are made by the content classes of the output maps and the override.
}

void ViewportActor::RefreshOverride()
{
    if (!HasCapability(CapabilityFlags_HasContentOverride) || !OverrideFrame) return;
}

void ViewportActor::RemoveContentAreasOf(ViewportActor* removed)
{
    (void)removed;
    if (!ContentSources) return;
}

void ViewportActor::StepContentAreas()
{
    if (!ContentSources) return;
}
