// The base's side of the content holders: the content-source collection and the content
// override a stage object owns as its capabilities ask, kept in step with its own properties
// and with objects that go.
#include "stage/ViewportActor.h"

#include "devices/video/ContentOverride.h"
#include "outputs/ContentSource.h"

#include <algorithm>

void ViewportActor::CreateContentHolders()
{
    if (HasCapability(CapabilityFlags_ReceivesContent) && !ContentSources)
        ContentSources = std::make_shared<ContentSourceCollection>(this, nullptr);
    if (HasCapability(CapabilityFlags_HasContentOverride) && !OverrideFrame)
        OverrideFrame = std::make_shared<ContentOverride>(this, nullptr, nullptr);
}

void ViewportActor::RefreshOverride()
{
    if (!HasCapability(CapabilityFlags_HasContentOverride) || !OverrideFrame) return;
    OverrideFrame->ReleaseSourceFrame();
}

void ViewportActor::RemoveContentAreasOf(ViewportActor* removed)
{
    if (!ContentSources || !removed) return;
    ContentSources->RemoveAreasOfObject(removed);
}

void ViewportActor::RemoveContentAreas(const std::vector<OutputContentArea*>& areas)
{
    if (!ContentSources || areas.empty()) return;
    bool removed = false;
    for (OutputContentArea* area : areas)
    {
        const auto& held = ContentSources->Blocks;
        if (std::find(held.begin(), held.end(), area) == held.end()) continue;
        ContentSources->RemoveArea(area);
        removed = true;
    }
    if (removed) ContentSources->RelabelAreas();
}

void ViewportActor::StepContentAreas()
{
    // The areas' node windows come with the output maps' area layouts; nothing to apply yet.
}
